// The show's files in a browser page: the pictures the page was given, kept
// in memory under their names in the show's one folder, and opened, read and
// closed with the same DOS codes and sticky status as files on disk.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace memory_files {

// The folder the show is started from; its program path is this folder
// followed by "werbshow".
constexpr char kShowFolder[] = "/show/";

// Puts a file into the show's folder under `name` (no folder part), in place
// of one of the same name. A file the show has open keeps what it had.
// False when the name cannot be a file of the folder.
bool Put(const std::string& name, std::vector<uint8_t> bytes);
// Forgets every file of the folder.
void Clear();
// The names of the files, in name order.
std::vector<std::string> Names();

}  // namespace memory_files
