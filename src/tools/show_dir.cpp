/*
 * Checks the folder a show is to run from and builds the program path werbshow gets there, and
 * reads picture numbers out of file names.
 */
#include "show_dir.hpp"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command.hpp"

namespace tools {

int ShowFolderPath(const std::string& dir, std::string& program_path) {
  struct stat st {};
  if (dir.empty()) {
    Error("show folder", "is empty");
    return kExitUsage;
  }
  if (stat(dir.c_str(), &st) != 0) {
    Error(dir, strerror(errno));
    return kExitNoInput;
  }
  if (!S_ISDIR(st.st_mode)) {
    Error(dir, "not a directory");
    return kExitNoInput;
  }
  std::string path = dir;
  if (path[0] != '/') {
    // With a null buffer getcwd allocates the string itself, hence the free. If it fails, the path
    // stays relative.
    char* cwd = getcwd(nullptr, 0);
    if (cwd != nullptr) {
      std::string absolute = cwd;
      free(cwd);
      if (absolute.back() != '/') absolute += '/';
      path = absolute + path;
    }
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The root keeps its one slash; "/a/b/" has lost its own by now and gives "/a/b/werbshow".
  program_path = path == "/" ? "/werbshow" : path + "/werbshow";
  return 0;
}

int PictureNumberOf(const std::string& name) {
  if (name.size() != 11) return -1;
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  if (upper.compare(0, 4, "WERB") != 0 || upper.compare(7, 4, ".PIC") != 0) return -1;
  // "werb042.pic" gives 42, and "WERB000.PIC" gives 0, not -1.
  int n = 0;
  for (int i = 4; i < 7; ++i) {
    if (upper[i] < '0' || upper[i] > '9') return -1;
    n = n * 10 + (upper[i] - '0');
  }
  return n;
}

}  // namespace tools
