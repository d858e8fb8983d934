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
// The names of the files, in name order (those announced but not yet
// brought too).
std::vector<std::string> Names();

// Announces a file that the page has but has not given yet: opening it asks
// the bringer for it first. A file already there stays as it is.
bool Announce(const std::string& name);
// Takes a file out of the folder.
void Forget(const std::string& name);
// The file the show gets for `name` (no folder part), as the show finds
// names on disk: the exact name, otherwise the first name in byte order
// that equals it ignoring the case of ASCII letters. Empty when none does.
std::string Lookup(const std::string& name);

// What an open asks of the page for a file of the folder that is announced
// but not given, or for a name that is not there: the page may give it (or
// take an announced one back) meanwhile. Returns 1 when the folder may have
// changed, so the open looks again; 0 when nothing will come for that name;
// -1 when the page is being left (the show ends as interrupted).
using Bringer = int (*)(const std::string& name);
void SetBringer(Bringer bringer);

}  // namespace memory_files
