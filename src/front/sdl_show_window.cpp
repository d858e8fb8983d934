#include "sdl_show_window.hpp"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace front {

namespace {

// A window manager that keeps to the ICCCM owns the selection WM_Sn of the
// screen it manages.
bool ScreenHasWindowManager(Display* display, int screen) {
  char name[32];
  std::snprintf(name, sizeof name, "WM_S%d", screen);
  const Atom selection = XInternAtom(display, name, False);
  return XGetSelectionOwner(display, selection) != None;
}

}  // namespace

bool ShowWindowWithoutWaiting(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    SDL_ShowWindow(window);
    return false;
  }
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  XWindowAttributes attributes;
  const bool managed = XGetWindowAttributes(display, xwindow, &attributes) != 0 &&
                       ScreenHasWindowManager(display, XScreenNumberOfScreen(attributes.screen));
  XMapRaised(display, xwindow);
  XFlush(display);
  return !managed;
}

}  // namespace front
