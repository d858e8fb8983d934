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

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

bool ShowWindowWithoutWaiting(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) {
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

void SettleUnmanagedWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return;
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  if (w > 0 && h > 0) {
    XMoveResizeWindow(info.info.x11.display, info.info.x11.window, x, y, static_cast<unsigned>(w),
                      static_cast<unsigned>(h));
  }
  SDL_SetWindowInputFocus(window);
}

}  // namespace front
