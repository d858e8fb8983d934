/*
 * Fills the show's private folder with numbered pictures, in the order of the sources. For images,
 * Start makes the first on the caller's thread and Release starts workers for the others; each
 * worker takes the next source, looks in the cache or makes the picture, and leaves it in made_.
 * WaitFor, on the show's side, calls Publish to move finished pictures into the folder. Once
 * workers run, lock_ guards the progress they share with the show, and changed_ wakes both sides.
 * Picture files need no workers: Publish copies them on demand.
 */
#include "show_view.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <new>

#include "command.hpp"
#include "linux_platform.hpp"

namespace tools {

namespace {

// Pictures made ahead of the show, at most: each is held in memory until the
// show comes near it.
constexpr size_t kAhead = 48;

}  // namespace

ShowView::~ShowView() {
  {
    // Set under the lock, so that a worker about to wait cannot miss it. A worker busy with an
    // image finishes it before its join returns, and Trim comes after the joins so that no worker
    // still adds to the cache.
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
  if (cache_ != nullptr) cache_->Trim();
}

void ShowView::Start(std::vector<std::string> sources, bool pictures, const PictureOptions& options,
                     PictureCache* cache) {
  sources_ = std::move(sources);
  pictures_ = pictures;
  options_ = options;
  cache_ = cache;
  // Sized once, before any worker starts: workers and Publish reach it by source index.
  made_.resize(sources_.size());
  if (pictures_ || sources_.empty()) return;
  // The first picture on every core, the rest one image a core behind it.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  {
    std::vector<std::vector<uint8_t>> made;
    std::vector<uint8_t> bytes;
    // Used without the lock, since no worker is running yet.
    Made& first = made_[0];
    first.failure = ReadImageBytes(sources_[0], false, bytes);
    std::string name;
    if (first.failure.code == 0 && cache_ != nullptr) {
      name = PictureCache::Name(bytes, PictureOptionsKey(options_));
      cache_->Find(name, first.bytes);
    }
    // Empty bytes mean that the cache had nothing or there is no cache.
    if (first.failure.code == 0 && first.bytes.empty()) {
      first.failure = MakePicturesOfBytes(bytes, sources_[0], options_, false, 1,
                                          static_cast<int>(std::min<size_t>(cores, 8)), made);
      if (first.failure.code == 0) {
        first.bytes = std::move(made[0]);
        if (cache_ != nullptr) cache_->Keep(name, first.bytes);
      }
    }
    first.done = true;
    next_work_ = 1;
    // No first picture: the show waits for the next that can be made.
    if (first.failure.code != 0) Release();
  }
}

void ShowView::Release() {
  if (released_ || pictures_ || sources_.size() < 2) return;
  released_ = true;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // One source is done already, so 8 cores and 5 images give 4 workers.
  const size_t workers = std::min(cores, sources_.size() - 1);
  for (size_t t = 0; t < workers; ++t) workers_.emplace_back([this] { Work(); });
}

void ShowView::Work() {
  // Behind the show, the window and the display server: only on a core
  // that nothing else wants.
  sched_param idle{};
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
  for (;;) {
    size_t i = 0;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // Keeps workers at most kAhead sources in front of Publish: with 10 published, indexes up to
      // 57 may be taken, and 58 waits until another is published.
      changed_.wait(hold, [&] {
        return stopping_ || next_work_ >= sources_.size() || next_work_ < published_ + kAhead;
      });
      if (stopping_ || next_work_ >= sources_.size()) return;
      // Taken under the lock, so no two workers get the same source. The slow work below runs
      // without it.
      i = next_work_++;
    }
    Made result;
    try {
      std::vector<uint8_t> bytes;
      result.failure = ReadImageBytes(sources_[i], false, bytes);
      std::string name;
      if (result.failure.code == 0 && cache_ != nullptr) {
        name = PictureCache::Name(bytes, PictureOptionsKey(options_));
        cache_->Find(name, result.bytes);
      }
      if (result.failure.code == 0 && result.bytes.empty()) {
        std::vector<std::vector<uint8_t>> made;
        // One thread for each image here, where Start uses up to 8, because the workers already
        // share out the cores.
        result.failure = MakePicturesOfBytes(bytes, sources_[i], options_, false, 1, 1, made);
        if (result.failure.code == 0) {
          result.bytes = std::move(made[0]);
          if (cache_ != nullptr) cache_->Keep(name, result.bytes);
        }
      }
    } catch (const std::bad_alloc&) {
      // An exception leaving a thread's function would end the whole program, so it becomes this
      // one image's failure.
      result.bytes.clear();
      result.failure = {kExitData, ImageName(sources_[i]), "out of memory"};
    }
    // Set for failures too; otherwise Publish would stop at this source for good.
    result.done = true;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      made_[i] = std::move(result);
    }
    changed_.notify_all();
  }
}

void ShowView::Publish() {
  while (published_ < sources_.size() && !stopped_unreadable_) {
    if (pictures_) {
      // A picture file is copied as it is; one that cannot be read ends the
      // show there, as the show ends at a picture it cannot open.
      const front::CopyResult copied =
          folder_.CopyIn(static_cast<uint16_t>(count_ + 1), sources_[published_]);
      if (!copied.error.empty()) {
        failures_.push_back({kExitNoInput, sources_[published_],
                             "cannot be read (" + copied.error + "): the show ended there"});
        // published_ is not moved on, so Complete stays false for a show cut short here.
        stopped_unreadable_ = true;
        return;
      }
      ++count_;
      ++published_;
      return;  // one at a time: the show asks for each
    }
    Made& m = made_[published_];
    // Later pictures may be done already, but they wait so that the order holds.
    if (!m.done) return;
    if (m.failure.code != 0) {
      failures_.push_back(m.failure);
    } else if (folder_.Put(static_cast<uint16_t>(count_ + 1), m.bytes)) {
      ++count_;
    } else {
      failures_.push_back({kExitCantCreate, ImageName(sources_[published_]),
                           "cannot be put into the show's folder " + folder_.dir()});
    }
    // Assigning a new vector gives the memory back, which clear() need not do. Moving published_
    // on then lets a waiting worker take another source.
    m.bytes = std::vector<uint8_t>();
    ++published_;
    changed_.notify_all();
  }
}

bool ShowView::WaitFor(size_t number) {
  // Before the lock is taken, as the new workers need it at once. Picture 1 does not start them.
  if (number > 1) Release();
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (count_ < number) Publish();
    if (count_ >= number) return true;
    if (published_ >= sources_.size() || stopped_unreadable_) return false;
    if (linux_platform::UserInterruptRequested()) return false;
    // An interrupt does not signal changed_, so the wait ends every 50 ms at the latest to look
    // for one.
    changed_.wait_for(hold, std::chrono::milliseconds(50));
  }
}

bool ShowView::Complete() {
  const std::lock_guard<std::mutex> hold(lock_);
  return published_ >= sources_.size();
}

size_t ShowView::Count() {
  const std::lock_guard<std::mutex> hold(lock_);
  return count_;
}

std::vector<ImageFailure> ShowView::TakeFailures() {
  const std::lock_guard<std::mutex> hold(lock_);
  // Leaves the list empty for the failures that Publish adds later.
  return std::move(failures_);
}

}  // namespace tools
