#include "sdl_show_window.hpp"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>

namespace front {

namespace {

// The few Xlib calls this takes, from the Xlib that SDL has loaded (the show
// does not link Xlib itself).
struct Xlib {
  decltype(&XInternAtom) intern_atom = nullptr;
  decltype(&XGetSelectionOwner) get_selection_owner = nullptr;
  decltype(&XGetWindowAttributes) get_window_attributes = nullptr;
  decltype(&XScreenNumberOfScreen) screen_number_of_screen = nullptr;
  decltype(&XMapRaised) map_raised = nullptr;
  decltype(&XMoveResizeWindow) move_resize_window = nullptr;
  decltype(&XFlush) flush = nullptr;
  decltype(&XChangeProperty) change_property = nullptr;
  decltype(&XGetWindowProperty) get_window_property = nullptr;
  decltype(&XFree) free = nullptr;
};

template <typename F>
bool Find(void* library, const char* name, F& to) {
  to = reinterpret_cast<F>(dlsym(library, name));
  return to != nullptr;
}

// Whether `window` is on X and the calls were found.
bool OnX(SDL_Window* window, SDL_SysWMinfo& info, Xlib& x) {
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  const bool found =
      Find(library, "XInternAtom", x.intern_atom) &&
      Find(library, "XGetSelectionOwner", x.get_selection_owner) &&
      Find(library, "XGetWindowAttributes", x.get_window_attributes) &&
      Find(library, "XScreenNumberOfScreen", x.screen_number_of_screen) &&
      Find(library, "XMapRaised", x.map_raised) &&
      Find(library, "XMoveResizeWindow", x.move_resize_window) &&
      Find(library, "XFlush", x.flush) && Find(library, "XChangeProperty", x.change_property) &&
      Find(library, "XGetWindowProperty", x.get_window_property) && Find(library, "XFree", x.free);
  dlclose(library);  // SDL keeps it loaded
  return found;
}

// A window manager that keeps to the ICCCM owns the selection WM_Sn of the
// screen it manages.
bool ScreenHasWindowManager(const Xlib& x, Display* display, int screen) {
  char name[32];
  std::snprintf(name, sizeof name, "WM_S%d", screen);
  const Atom selection = x.intern_atom(display, name, False);
  return x.get_selection_owner(display, selection) != None;
}

// A window manager that keeps to the EWMH names its check window on the root
// window, and takes a window's full-screen state at the map.
bool ScreenHasEwmhWindowManager(const Xlib& x, Display* display, Window root) {
  const Atom check = x.intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool named = x.get_window_property(display, root, check, 0, 1, False, XA_WINDOW, &type,
                                           &format, &items, &after, &data) == Success &&
                     type == XA_WINDOW && items == 1;
  if (data != nullptr) x.free(data);
  return named;
}

}  // namespace

bool ShowWindowWithoutWaiting(SDL_Window* window, bool full_screen) {
  SDL_SysWMinfo info;
  Xlib x;
  if (!OnX(window, info, x)) {
    SDL_ShowWindow(window);
    return false;
  }
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  XWindowAttributes attributes;
  const bool managed =
      x.get_window_attributes(display, xwindow, &attributes) != 0 &&
      ScreenHasWindowManager(x, display, x.screen_number_of_screen(attributes.screen));
  if (full_screen && managed && !ScreenHasEwmhWindowManager(x, display, attributes.root)) {
    // An older window manager knows no full-screen state: SDL's own way,
    // a window of its own above the window manager's.
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else if (full_screen) {
    // Without a window manager the window is in place already (see
    // SettleUnmanagedWindow); with one that keeps to the EWMH, it is mapped
    // full screen when its _NET_WM_STATE says so as it is mapped.
    const Atom state = x.intern_atom(display, "_NET_WM_STATE", False);
    const Atom full = x.intern_atom(display, "_NET_WM_STATE_FULLSCREEN", False);
    x.change_property(display, xwindow, state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&full), 1);
  }
  x.map_raised(display, xwindow);
  x.flush(display);
  return !managed;
}

bool AskAgainToShow(SDL_Window* window) {
  SDL_SysWMinfo info;
  Xlib x;
  if (!OnX(window, info, x)) return false;  // shown by SDL_ShowWindow at once
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  XWindowAttributes attributes;
  if (x.get_window_attributes(display, xwindow, &attributes) == 0) return false;
  const bool managed =
      ScreenHasWindowManager(x, display, x.screen_number_of_screen(attributes.screen));
  if (attributes.map_state == IsUnmapped) {
    x.map_raised(display, xwindow);
    x.flush(display);
  }
  return !managed;
}

void SettleUnmanagedWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  Xlib x;
  if (!OnX(window, info, x)) return;
  int left = 0;
  int top = 0;
  int w = 0;
  int h = 0;
  SDL_GetWindowPosition(window, &left, &top);
  SDL_GetWindowSize(window, &w, &h);
  if (w > 0 && h > 0) {
    x.move_resize_window(info.info.x11.display, info.info.x11.window, left, top,
                         static_cast<unsigned>(w), static_cast<unsigned>(h));
  }
  SDL_SetWindowInputFocus(window);
}

}  // namespace front
