// The show that werbpic show runs: a private folder that only this program
// writes, which the show plays from, so that a folder the user can only read
// plays, and an order of their own (shuffled, or from a given start) never
// touches their files. Its pictures come in the show's order from a folder
// of pictures (copied as the show reaches them) or from images, made into
// pictures on the other cores while the show is on the screen (and kept in
// the cache, picture_cache.hpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "picture_cache.hpp"
#include "picture_options.hpp"
#include "show_folder.hpp"

namespace tools {

class ShowView {
 public:
  ShowView() = default;
  ~ShowView();  // stops the work and removes the folder
  ShowView(const ShowView&) = delete;
  ShowView& operator=(const ShowView&) = delete;

  // The folder, or why it cannot be made.
  bool ok() const { return folder_.ok(); }
  const std::string& error() const { return folder_.error(); }
  std::string ProgramPath() const { return folder_.ProgramPath(); }

  // Picture n of the show is sources[n - 1]: picture files when `pictures`,
  // else images, made into pictures with `options` (through `cache`, which
  // may be null). The first image is made at once, on every core.
  void Start(std::vector<std::string> sources, bool pictures, const PictureOptions& options,
             PictureCache* cache);
  // Starts making the others, one image a core, at a lower priority than
  // the show: once the first picture is on the screen, so that they do not
  // slow its way there. (WaitFor starts them too.)
  void Release();

  // Waits until picture `number` of the show is in the folder, or is known
  // never to be; true when it is there. Gives up (false) on a user interrupt.
  bool WaitFor(size_t number);

  // When the show has ended: whether every source has been taken, and the
  // last picture number the folder holds.
  bool Complete();
  size_t Count();
  // The sources left out so far (images that cannot be made into pictures,
  // a picture that cannot be read), each with its reason; taken once.
  std::vector<ImageFailure> TakeFailures();
  // Where picture `number` came from.
  const std::string& SourceOf(size_t number) const { return sources_[number - 1]; }
  // Whether a picture file could not be copied: the show then stops there,
  // as it stops at a picture it cannot open.
  bool StoppedAtUnreadable() const { return stopped_unreadable_; }

 private:
  struct Made {
    bool done = false;
    std::vector<uint8_t> bytes;
    ImageFailure failure;
  };
  void Work();
  // Moves what is made into the folder, in order, as far as it can without
  // waiting. Called with `lock_` held.
  void Publish();

  front::ShowFolder folder_;
  std::vector<std::string> sources_;
  bool pictures_ = false;
  PictureOptions options_;
  PictureCache* cache_ = nullptr;

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Made> made_;
  size_t next_work_ = 0;  // the next source a worker takes
  size_t published_ = 0;  // sources moved into the folder or left out
  size_t count_ = 0;      // pictures in the folder
  bool stopping_ = false;
  bool stopped_unreadable_ = false;
  std::vector<ImageFailure> failures_;
  std::vector<std::thread> workers_;
  bool released_ = false;
};

}  // namespace tools
