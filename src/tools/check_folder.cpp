// werbpic check DIR: the show as it will play from a folder, before it plays.
// The show itself runs, headless, with Space at every key wait, so the
// number at which it stops is the show's own; what check adds is why, and
// what of the folder it never reaches.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "check.hpp"
#include "command.hpp"
#include "control/show.hpp"
#include "linux_platform.hpp"
#include "runner.hpp"
#include "scripted.hpp"
#include "show_dir.hpp"
#include "show_folder.hpp"

namespace tools {

namespace {

// One picture file's check, made while the show runs.
struct FileCheck {
  int number = 0;
  std::string path;
  bool done = false;
  std::string error, text;
  size_t findings = 0;
};

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Why the show could not open a picture file that is there.
std::string WhyNotOpened(const std::string& path, uint16_t number) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a directory, not a picture file";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    const std::string reason = strerror(errno);
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
      return "this user may not read it (" + reason + ")";
    }
    return "this user may read it but not write it (" + reason +
           "), and the show opens its pictures for reading and writing, as DOS does "
           "(chmod u+w it, or make a copy of the folder of your own)";
  }
  if (number > 1) {
    return "opens, but a read of picture " + std::to_string(number - 1) +
           " failed before it, and the show ends at the next open";
  }
  return "cannot be opened";
}

}  // namespace

int CheckFolder(const std::string& dir, bool quiet) {
  std::string program_path;
  if (const int code = ShowFolderPath(dir, program_path)) return code;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    Error(dir, strerror(errno));
    return kExitNoInput;
  }
  // Every name that is a picture's ignoring case, by number, in byte order.
  std::map<int, std::vector<std::string>> names;
  errno = 0;
  while (const dirent* e = readdir(d)) {
    const int n = PictureNumberOf(e->d_name);
    if (n >= 0) names[n].push_back(e->d_name);
  }
  const int read_errno = errno;
  closedir(d);
  if (read_errno != 0) {
    Error(dir, strerror(read_errno));
    return kExitIo;
  }
  for (auto& entry : names) std::sort(entry.second.begin(), entry.second.end());

  const std::string folder = dir.back() == '/' ? dir : dir + "/";
  // The name the show opens for picture n: the exact one, else the first
  // in byte order that equals it ignoring case.
  auto opened_name = [&](int n) -> std::string {
    const std::string exact = front::PictureFileName(static_cast<uint16_t>(n));
    const auto it = names.find(n);
    if (it == names.end()) return exact;
    for (const std::string& name : it->second) {
      if (name == exact) return name;
    }
    return it->second.front();
  };

  // Each picture that is there is checked on another core while the show
  // runs, in number order; those past where the show stops are left. One
  // helper reads and checks the files in a fraction of the show's time.
  std::vector<FileCheck> checks;
  std::map<int, size_t> check_of;  // by number
  for (const auto& entry : names) {
    if (entry.first < 1) continue;
    check_of[entry.first] = checks.size();
    checks.emplace_back();
    checks.back().number = entry.first;
    checks.back().path = folder + opened_name(entry.first);
  }
  std::atomic<size_t> next_check{0};
  std::atomic<int> last_needed{999};
  const auto check_files = [&] {
    for (size_t i = next_check.fetch_add(1); i < checks.size(); i = next_check.fetch_add(1)) {
      FileCheck& c = checks[i];
      if (c.number > last_needed.load()) break;
      c.error = CheckToText(c.path, c.path, quiet, c.text, c.findings);
      c.done = true;
    }
  };
  std::vector<std::thread> checkers;
  const size_t helpers = std::min<size_t>(1, checks.size());
  for (size_t i = 0; i < helpers; ++i) {
    try {
      checkers.emplace_back(check_files);
    } catch (...) {
      break;  // no thread to be had: each file is checked below
    }
  }

  // The show, as werbshow would run started from DIR.
  std::vector<uint16_t> shown;
  front::ScriptedFrontEnd front;
  front.on_wait = [&shown](uint16_t number) { shown.push_back(number); };
  front::ShowSetup setup;
  setup.program_path = program_path;
  setup.front = &front;
  const int code = front::RunShow(setup);
  const uint16_t stop = PictureNumber;
  const uint16_t stop_width = PictureWidth;
  last_needed = shown.empty() ? 0 : shown.back();
  for (std::thread& t : checkers) t.join();
  if (code == ExitInterrupted) {
    Error(dir, "interrupted");
    return code;
  }

  size_t problems = 0;
  bool unreadable = false;
  auto finding = [&](const std::string& what, const std::string& text, bool problem) {
    printf("%s\n", ForTerminal(what + ": " + text, stdout).c_str());
    if (problem) ++problems;
  };
  auto case_findings = [&](int n) {
    const auto it = names.find(n);
    if (it == names.end()) return;
    const std::string exact = front::PictureFileName(static_cast<uint16_t>(n));
    const std::string used = opened_name(n);
    if (it->second.size() > 1) {
      std::string list;
      for (const std::string& name : it->second) {
        if (name != used) list += (list.empty() ? "" : ", ") + name;
      }
      finding(folder + used,
              "picture " + std::to_string(n) + " has several names that differ only in case; " +
                  "the show opens this one, never " + list,
              true);
    } else if (used != exact) {
      if (!quiet) {
        finding(folder + used,
                "named in another case than " + exact +
                    "; the show finds it, as DOS does, but other programs may not",
                false);
      }
    }
  };

  if (names.count(0) != 0) {
    for (const std::string& name : names[0]) {
      finding(folder + name, "number 000 is never shown: the show starts at WERB001.PIC", true);
    }
  }
  for (const uint16_t n : shown) {
    const std::string path = folder + opened_name(n);
    case_findings(n);
    const auto found = check_of.find(n);
    const FileCheck* c = found == check_of.end() ? nullptr : &checks[found->second];
    std::string err;
    if (c != nullptr && c->done && c->path == path) {
      fputs(c->text.c_str(), stdout);
      problems += c->findings;
      err = c->error;
    } else {
      err = CheckAndPrint(path, path, quiet, problems);
    }
    if (!err.empty()) {
      Error(path, err);
      unreadable = true;
    }
  }

  std::string end;
  const bool stopped = code == ExitNoPicture || code == ExitBadWidth;
  if (code == ExitNoPicture) {
    const std::string path = folder + opened_name(stop);
    if (names.count(stop) == 0) {
      const bool later = names.upper_bound(stop) != names.end();
      if (stop == 1 || later || !quiet) {
        finding(path,
                stop == 1 ? "missing: the show ends at once with exit code 3, showing nothing"
                          : "missing: the show ends here with exit code 3, after picture " +
                                std::to_string(stop - 1),
                stop == 1 || later);
      }
      end = "no " + front::PictureFileName(stop);
    } else {
      case_findings(stop);
      finding(path, WhyNotOpened(path, stop) + ": the show ends here with exit code 3", true);
      end = front::PictureFileName(stop) + " cannot be opened";
    }
  } else if (code == ExitBadWidth) {
    const std::string path = folder + opened_name(stop);
    case_findings(stop);
    finding(path,
            "width " + std::to_string(stop_width) +
                " is out of range (16 to 640): the show ends here with exit code 4",
            true);
    end = "a width out of range";
  }
  size_t never = 0;
  if (stopped) {
    for (auto it = names.upper_bound(stop); it != names.end(); ++it) {
      for (const std::string& name : it->second) {
        finding(folder + name,
                "picture " + std::to_string(it->first) + " is never shown: the show ends at " +
                    std::to_string(stop),
                true);
        ++never;
      }
    }
  }

  std::string summary = Plural(shown.size(), "picture", "pictures") + " shown";
  if (stopped) {
    summary += ", then the show ends at picture " + std::to_string(stop) + " with exit code " +
               std::to_string(code) + " (" + end + ")";
  } else {
    summary += ", to the end (exit code " + std::to_string(code) + ")";
  }
  if (never != 0) summary += "; " + Plural(never, "picture", "pictures") + " after it never shown";
  summary += problems == 0 ? "; all is well" : "; " + Plural(problems, "problem", "problems");
  printf("%s: %s\n", ForTerminal(dir, stdout).c_str(), summary.c_str());
  if (fflush(stdout) != 0) {
    Error("standard output", strerror(errno));
    return kExitIo;
  }
  if (unreadable) return kExitNoInput;
  return problems == 0 ? kExitOk : kExitData;
}

}  // namespace tools
