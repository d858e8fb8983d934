// Files in memory with DOS semantics: an open succeeds only for a file the
// page was given, a read delivers fewer bytes at the end, and every failure
// lands in the sticky status with its DOS code.
#include "memory_files.hpp"

#include <limits.h>

#include <map>
#include <memory>

#include "linux_platform.hpp"
#include "platform/platform.hpp"

namespace memory_files {

namespace {

// Null for a file announced but not given yet.
using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

std::map<std::string, Bytes>& Folder() {
  static std::map<std::string, Bytes> folder;
  return folder;
}

struct OpenFile {
  Bytes bytes;
  size_t position = 0;
};

// By handle; an empty slot is a closed handle.
std::vector<std::unique_ptr<OpenFile>>& Handles() {
  static std::vector<std::unique_ptr<OpenFile>> handles;
  return handles;
}

OpenFile* Find(const FileObject& file) {
  if (!file.open || file.handle < 0 || static_cast<size_t>(file.handle) >= Handles().size()) {
    return nullptr;
  }
  return Handles()[static_cast<size_t>(file.handle)].get();
}

// DOS codes.
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kInvalidHandle = 6;
// DOS gives a program 20 handles, five of them taken by the standard devices.
constexpr size_t kMaxOpenFiles = 15;
// How often one open asks the page for its file.
constexpr int kMaxAsks = 4000;

Bringer g_bringer = nullptr;

uint16_t g_fail_next_read = 0;
uint16_t g_fail_next_close = 0;

void CheckUserInterrupt() {
  if (linux_platform::UserInterruptRequested()) linux_platform::EndByUserInterrupt();
}

bool ValidName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

char FoldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The entry the show gets for `path`: the exact one, else the first in byte
// order (the folder's own order) equal ignoring case.
std::map<std::string, Bytes>::iterator FindEntry(const std::string& path) {
  auto& folder = Folder();
  const auto exact = folder.find(path);
  if (exact != folder.end()) return exact;
  for (auto it = folder.begin(); it != folder.end(); ++it) {
    if (it->first.size() == path.size() &&
        std::equal(it->first.begin(), it->first.end(), path.begin(),
                   [](char a, char b) { return FoldCase(a) == FoldCase(b); })) {
      return it;
    }
  }
  return folder.end();
}

}  // namespace

bool Put(const std::string& name, std::vector<uint8_t> bytes) {
  if (!ValidName(name)) return false;
  Folder()[kShowFolder + name] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return true;
}

bool Announce(const std::string& name) {
  if (!ValidName(name)) return false;
  Folder().emplace(kShowFolder + name, nullptr);
  return true;
}

void Forget(const std::string& name) {
  Folder().erase(kShowFolder + name);
}

std::string Lookup(const std::string& name) {
  const auto found = FindEntry(kShowFolder + name);
  return found == Folder().end() ? std::string() : found->first.substr(sizeof kShowFolder - 1);
}

void SetBringer(Bringer bringer) {
  g_bringer = bringer;
}

void Clear() {
  Folder().clear();
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& [path, bytes] : Folder()) names.push_back(path.substr(sizeof kShowFolder - 1));
  return names;
}

}  // namespace memory_files

// What the runner and the tests use of the Linux platform's file half.
namespace linux_platform {

void FailNextRead(uint16_t dos_code) {
  memory_files::g_fail_next_read = dos_code;
}
void FailNextClose(uint16_t dos_code) {
  memory_files::g_fail_next_close = dos_code;
}
void ClearFaults() {
  memory_files::g_fail_next_read = 0;
  memory_files::g_fail_next_close = 0;
}

int OpenFileCount() {
  int count = 0;
  for (const auto& h : memory_files::Handles()) count += h != nullptr;
  return count;
}

void ReleaseOpenFiles() {
  memory_files::Handles().clear();
}

}  // namespace linux_platform

namespace memory_files {

namespace {

void Open(FileObject& file, const FileNameText& name) {
  CheckUserInterrupt();
  file.name.Assign(name);
  file.open = false;
  file.record_size = 1;
  file.handle = -1;
  const std::string path(file.name.chars, file.name.length);
  if (path.rfind(kShowFolder, 0) != 0 ||
      path.find('/', sizeof kShowFolder - 1) != std::string::npos) {
    SetIoFailure(kPathNotFound);
    return;
  }
  // A file the page has not given yet is asked for, and so is a name not
  // there while the page may still give it.
  // Each answer of 1 changes the folder; a bound keeps a page that says so
  // wrongly from holding the show here.
  auto found = FindEntry(path);
  for (int asked = 0; found == Folder().end() || found->second == nullptr; ++asked) {
    const std::string wanted =
        (found == Folder().end() ? path : found->first).substr(sizeof kShowFolder - 1);
    const int brought = g_bringer != nullptr ? g_bringer(wanted) : 0;
    if (brought < 0) linux_platform::EndByUserInterrupt();
    if (brought == 0 || asked == kMaxAsks) {
      SetIoFailure(kFileNotFound);
      return;
    }
    found = FindEntry(path);
  }
  auto& handles = Handles();
  size_t slot = 0;
  while (slot < handles.size() && handles[slot] != nullptr) ++slot;
  if (slot >= kMaxOpenFiles) {
    SetIoFailure(kTooManyOpenFiles);
    return;
  }
  if (slot == handles.size()) handles.emplace_back();
  handles[slot] = std::make_unique<OpenFile>();
  handles[slot]->bytes = found->second;
  file.handle = static_cast<int32_t>(slot);
  file.open = true;
}

uint16_t Read(FileObject& file, uint8_t* buffer, uint16_t count) {
  CheckUserInterrupt();
  if (g_fail_next_read != 0) {
    SetIoFailure(g_fail_next_read);
    g_fail_next_read = 0;
    return 0;
  }
  OpenFile* open = Find(file);
  if (open == nullptr) {
    SetIoFailure(kInvalidHandle);
    return 0;
  }
  const std::vector<uint8_t>& bytes = *open->bytes;
  size_t n = count;
  if (open->position >= bytes.size()) {
    n = 0;
  } else if (n > bytes.size() - open->position) {
    n = bytes.size() - open->position;
  }
  for (size_t i = 0; i < n; ++i) buffer[i] = bytes[open->position + i];
  open->position += n;
  return static_cast<uint16_t>(n);
}

void Close(FileObject& file) {
  if (Find(file) == nullptr) {
    SetIoFailure(kInvalidHandle);
    return;
  }
  Handles()[static_cast<size_t>(file.handle)].reset();
  file.open = false;
  file.handle = -1;
  if (g_fail_next_close != 0) {
    SetIoFailure(g_fail_next_close);
    g_fail_next_close = 0;
  }
}

// Each operation tells the file service's watchers as it ends.
void Tell(FileOperation::Kind kind, const FileObject& file, uint16_t count = 0,
          const uint8_t* data = nullptr) {
  if (!FileOperationsWatched()) return;
  const OpenFile* open = kind == FileOperation::Kind::kOpen ? Find(file) : nullptr;
  const int64_t length = open != nullptr ? static_cast<int64_t>(open->bytes->size()) : -1;
  TellFileWatchers(FileOperation{kind, file.name.chars, file.name.length, file.open, IoStatus,
                                 count, data, length});
}

}  // namespace

}  // namespace memory_files

void OpenFile(FileObject& file, const FileNameText& name) {
  memory_files::Open(file, name);
  memory_files::Tell(FileOperation::Kind::kOpen, file);
}

uint16_t ReadBlock(FileObject& file, uint8_t* buffer, uint16_t count) {
  const uint16_t done = memory_files::Read(file, buffer, count);
  memory_files::Tell(FileOperation::Kind::kRead, file, done, buffer);
  return done;
}

int32_t FileLength(FileObject& file) {
  using namespace memory_files;
  CheckUserInterrupt();
  const memory_files::OpenFile* open = Find(file);
  if (open == nullptr) {
    SetIoFailure(kInvalidHandle);
    return 0;
  }
  // DOS lengths are 32-bit signed: a longer file reads as the largest.
  const size_t size = open->bytes->size();
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void CloseFile(FileObject& file) {
  memory_files::CheckUserInterrupt();
  memory_files::Close(file);
  memory_files::Tell(FileOperation::Kind::kClose, file);
}
