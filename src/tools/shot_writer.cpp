#include "shot_writer.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "output_file.hpp"
#include "png_writer.hpp"
#include "screen.hpp"

namespace tools {

namespace {
constexpr size_t kScreenWords = static_cast<size_t>(pc::kScreenWidth) * pc::kScreenHeight / 8;
// Shots given and not yet in place, for each thread: enough to keep every
// thread busy while the show draws the next picture.
constexpr size_t kInHandPerThread = 4;
}  // namespace

struct ShotWriter::Shot {
  uint64_t number = 0;
  std::string path;
  bool replace = false;
  std::vector<uint32_t> planes;
  // Once made: the file, not yet in place, or what went wrong.
  std::unique_ptr<linux_platform::OutputFile> file;
  std::string error;
  bool opened = true;
};

unsigned ShotWriter::ThreadsForShow() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? std::min(cores - 1, 4u) : 0;
}

ShotWriter::ShotWriter(unsigned threads) {
  if (threads == 0) return;
  // The threads never take the signals that end the program: those stay
  // with the show's own thread and its handlers.
  sigset_t ending, saved;
  sigemptyset(&ending);
  for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU})
    sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &saved);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

ShotWriter::~ShotWriter() {
  Finish();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ShotWriter::Add(const std::string& path, const uint32_t* planes, bool replace) {
  std::unique_ptr<Shot> shot;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (failed_) return;
    if (!threads_.empty()) {
      room_.wait(lock, [&] { return in_hand_ < kInHandPerThread * threads_.size() || failed_; });
      if (failed_) return;
    }
    // A screen's copy is used again for a later one: nothing grows per shot.
    if (!spare_.empty()) {
      shot = std::move(spare_.back());
      spare_.pop_back();
    } else {
      shot = std::make_unique<Shot>();
      shot->planes.resize(kScreenWords);
    }
    shot->number = given_++;
    ++in_hand_;
  }
  shot->path = path;
  shot->replace = replace;
  std::copy(planes, planes + kScreenWords, shot->planes.begin());
  if (threads_.empty()) {
    Make(*shot, nibbles_);
    Finished(std::move(shot));
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(shot));
  }
  work_.notify_one();
}

void ShotWriter::Work() {
  // The show's own thread comes first where they share a core.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  std::vector<uint8_t> nibbles;
  for (;;) {
    std::unique_ptr<Shot> shot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
      if (waiting_.empty()) return;
      shot = std::move(waiting_.front());
      waiting_.pop_front();
    }
    Make(*shot, nibbles);
    Finished(std::move(shot));
  }
}

void ShotWriter::Make(Shot& shot, std::vector<uint8_t>& nibbles) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return;  // it would be dropped
  }
  nibbles.resize(kScreenWords * 4);
  pc::ScreenNibblesInto(shot.planes.data(), nibbles.data());
  shot.file = std::make_unique<linux_platform::OutputFile>();
  shot.error = shot.file->Open(shot.path, shot.replace);
  shot.opened = shot.error.empty();
  if (shot.opened) {
    shot.error = pc::WritePalettePngInto(*shot.file, nibbles.data(), pc::kScreenWidth,
                                         pc::kScreenHeight, pc::kPalette);
  }
}

void ShotWriter::Finished(std::unique_ptr<Shot> shot) {
  std::unique_lock<std::mutex> lock(mutex_);
  made_.emplace(shot->number, std::move(shot));
  // One thread at a time moves files into place, every one whose turn has
  // come; the others go on making theirs.
  if (committing_) return;
  committing_ = true;
  for (auto next = made_.find(committed_); next != made_.end(); next = made_.find(committed_)) {
    std::unique_ptr<Shot> s = std::move(next->second);
    made_.erase(next);
    if (!failed_) {
      std::string err = s->error;
      if (err.empty()) {
        lock.unlock();
        err = s->file->Commit();
        lock.lock();
      }
      if (!err.empty()) {
        failed_ = true;
        failure_ = Failure{s->path, err, s->opened};
      }
    }
    s->file.reset();  // a file not moved into place is removed
    s->error.clear();
    ++committed_;
    --in_hand_;
    spare_.push_back(std::move(s));
    room_.notify_one();  // the show's thread, if it waits
  }
  committing_ = false;
}

bool ShotWriter::Failed() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

bool ShotWriter::TakeFailure(Failure& failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!failed_ || failure_taken_) return false;
  failure_taken_ = true;
  failure = failure_;
  return true;
}

void ShotWriter::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return in_hand_ == 0; });
}

}  // namespace tools
