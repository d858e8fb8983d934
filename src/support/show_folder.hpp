// A show in a temporary folder: picture files written or copied in as
// WERBnnn.PIC, the show run on it in this process, and the screen captured at
// every key wait. For werbpic and the tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "scripted.hpp"

namespace front {

// "WERB001.PIC" for 1.
std::string PictureFileName(uint16_t number);

// What CopyIn did: an empty error, or what went wrong and whether it went
// wrong in writing the copy (not in reading the source).
struct CopyResult {
  std::string error;
  bool writing = false;
};

// A fresh folder under $TMPDIR (or /tmp), removed with all it holds when the
// object goes, when the program exits, or when a signal ends it. It is
// locked while it is in use; one that a program killed outright (SIGKILL)
// left there is removed by the next program that makes one, when it holds
// nothing but pictures.
class ShowFolder {
 public:
  ShowFolder();
  ~ShowFolder();
  ShowFolder(const ShowFolder&) = delete;
  ShowFolder& operator=(const ShowFolder&) = delete;

  // False when the folder could not be made.
  bool ok() const { return !dir_.empty(); }
  // Why the folder could not be made, and where it was to be made.
  const std::string& error() const { return error_; }
  std::string TemporaryBase() const;
  const std::string& dir() const { return dir_; }
  // The path the show is started by: its pictures are looked up beside it.
  std::string ProgramPath() const { return dir_ + "/werbshow"; }
  std::string PicturePath(uint16_t number) const { return dir_ + "/" + PictureFileName(number); }

  // Writes picture `number`; false when it cannot be written.
  bool Put(uint16_t number, const std::vector<uint8_t>& bytes);
  // Makes picture `number` a copy of `source` as far as the show can read it,
  // with the same length. Only a regular file is copied; opening never
  // waits (a FIFO without a writer is refused).
  CopyResult CopyIn(uint16_t number, const std::string& source);

 private:
  std::string dir_;
  std::string error_;
  int cleanup_slot_ = -1;
  int lock_ = -1;
};

// What a show did: how it ended, and the 640 x 480 colour numbers of the
// screen each time it waited for a key.
struct ShowRecord {
  int exit_code = 0;
  std::vector<std::vector<uint8_t>> screens;
};

// Runs the show of `folder` on the modelled PC, typing `keys` one per wait
// (Space once they are used up).
ShowRecord RecordShow(const ShowFolder& folder, const std::vector<uint16_t>& keys);

}  // namespace front
