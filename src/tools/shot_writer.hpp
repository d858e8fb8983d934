// The screens that `werbpic play --shots` keeps, written while the show goes
// on: each screen is copied when it is given, and made into a 4-bit palette
// PNG on other threads, each file written beside its target and moved into
// place. The files are moved into place in the order the screens were given,
// with the same bytes as when written one at a time; after the first shot
// that cannot be written, none of those given after it is.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tools {

class ShotWriter {
 public:
  // `threads` that make the files; with 0 each shot is written at once, on
  // the caller's thread.
  explicit ShotWriter(unsigned threads);
  ~ShotWriter();  // Finish()
  ShotWriter(const ShotWriter&) = delete;
  ShotWriter& operator=(const ShotWriter&) = delete;

  // The threads for a show: the cores beside the show's own, at most 4.
  static unsigned ThreadsForShow();

  // Takes the screen (the 38,400 plane words of rows 0-479) to be written to
  // `path`; a file there already is replaced only with `replace` (and only
  // a regular file), else the shot fails. Waits while a few shots are
  // already waiting to be written, so that memory stays bounded. Does
  // nothing once a shot has failed.
  void Add(const std::string& path, const uint32_t* planes, bool replace);

  // The first shot that could not be written, once known.
  struct Failure {
    std::string path;
    std::string message;
    bool opened = true;  // false: the file could not be made at all
  };
  // Whether a shot has failed by now; TakeFailure gives it out once.
  bool Failed();
  bool TakeFailure(Failure& failure);
  // Waits until every shot given is written or dropped.
  void Finish();

 private:
  struct Shot;
  void Work();
  // Makes one shot's file, not yet in place.
  void Make(Shot& shot, std::vector<uint8_t>& nibbles);
  // Moves the shots made into place, each in its turn.
  void Finished(std::unique_ptr<Shot> shot);

  std::mutex mutex_;
  std::condition_variable work_;  // a shot is waiting, or the threads stop
  std::condition_variable room_;  // a shot is in place or dropped
  std::deque<std::unique_ptr<Shot>> waiting_;
  std::map<uint64_t, std::unique_ptr<Shot>> made_;  // waiting for their turn
  std::vector<std::unique_ptr<Shot>> spare_;        // copies to use again
  std::vector<uint8_t> nibbles_;                    // where no thread is started
  std::vector<std::thread> threads_;
  uint64_t given_ = 0;       // shots given so far: the next one's number
  uint64_t committed_ = 0;   // shots before this number are in place or dropped
  size_t in_hand_ = 0;       // shots given and not yet in place or dropped
  bool committing_ = false;  // a thread is moving files into place
  bool stopping_ = false;
  bool failed_ = false;
  bool failure_taken_ = false;
  Failure failure_;
};

}  // namespace tools
