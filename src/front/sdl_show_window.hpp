// Putting the show's window on the screen without waiting for the window
// manager.
#pragma once

#include <SDL2/SDL.h>

namespace front {

// Asks for `window` (made hidden) to be shown and returns at once. On X, SDL's
// own SDL_ShowWindow maps the window and then waits, without a time limit,
// until it is mapped; under a window manager that is still starting, busy or
// hung, that is for ever, and deaf to Ctrl-C. Here the window is mapped and
// the show goes on: SDL takes the window as shown, and makes it full screen,
// when the map arrives among its events (SDL_WINDOWEVENT_SHOWN). Returns
// whether the window is on an X display that no window manager manages; then
// SettleUnmanagedWindow is to be called once it is shown. With `full_screen`,
// on X the window manager is asked for full screen by the window's state at
// the map, or, where it is older than the EWMH, SDL makes the window full
// screen its own way. (SDL's full-screen flag at the window's making is for
// the other drivers.)
bool ShowWindowWithoutWaiting(SDL_Window* window, bool full_screen);

// Asks again for `window`, which ShowWindowWithoutWaiting asked for, when it
// is still not mapped; returns as that does. A window manager may take a
// request in and not act on it until some other event reaches it: openbox
// reads the events that come while it starts into a queue of its own, and
// then sleeps on the X connection, so a window asked for in that time would
// never come. The request repeated is that other event; a window manager
// that is merely slow ignores it, as it does every request to map a window
// it manages already.
bool AskAgainToShow(SDL_Window* window);

// What a window manager would do for a shown window: give it the place and
// size SDL has given it (for a full-screen window, the whole display; SDL
// draws for that size but only asks a window manager for it) and the
// keyboard.
void SettleUnmanagedWindow(SDL_Window* window);

}  // namespace front
