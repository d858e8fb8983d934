// The show folder that play, show and check take: werbshow run as if it had
// been started from DIR, so its pictures are looked up there.
#pragma once

#include <string>

namespace tools {

// Tells on stderr and returns kExitNoInput when DIR is not a folder that
// can be looked in; else 0, with the path werbshow would have been started
// by from DIR (made absolute against the current directory).
int ShowFolderPath(const std::string& dir, std::string& program_path);

// The picture number of a name that is WERBnnn.PIC ignoring case, else -1.
int PictureNumberOf(const std::string& name);

}  // namespace tools
