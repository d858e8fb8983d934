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
    char* cwd = getcwd(nullptr, 0);
    if (cwd != nullptr) {
      std::string absolute = cwd;
      free(cwd);
      if (absolute.back() != '/') absolute += '/';
      path = absolute + path;
    }
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  program_path = path == "/" ? "/werbshow" : path + "/werbshow";
  return 0;
}

}  // namespace tools
