// The half of the file service that every target shares: the status that a
// failed operation leaves until the show takes it, and the watchers that the
// hosted file services tell of each operation.
#include "platform/platform.hpp"

WERB_STATE uint16_t IoStatus;

uint16_t TakeIoStatus() {
  const uint16_t status = IoStatus;
  IoStatus = 0;
  return status;
}

namespace {

struct Watch {
  FileWatcher watcher;
  void* context;
};
Watch g_watches[kFileWatcherLimit];
int g_watch_count;

}  // namespace

bool AddFileWatcher(FileWatcher watcher, void* context) {
  if (g_watch_count == kFileWatcherLimit) return false;
  g_watches[g_watch_count] = Watch{watcher, context};
  ++g_watch_count;
  return true;
}

void RemoveFileWatcher(FileWatcher watcher, void* context) {
  for (int i = 0; i < g_watch_count; ++i) {
    if (g_watches[i].watcher == watcher && g_watches[i].context == context) {
      for (int j = i + 1; j < g_watch_count; ++j) g_watches[j - 1] = g_watches[j];
      --g_watch_count;
      return;
    }
  }
}

bool FileOperationsWatched() {
  return g_watch_count != 0;
}

void TellFileWatchers(const FileOperation& operation) {
  // A copy: a watcher may add or remove watchers.
  Watch watches[kFileWatcherLimit];
  const int count = g_watch_count;
  for (int i = 0; i < count; ++i) watches[i] = g_watches[i];
  for (int i = 0; i < count; ++i) watches[i].watcher(operation, watches[i].context);
}
