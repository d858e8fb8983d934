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
// whether the window should be given the keyboard once it is shown: on an X
// display that no window manager manages, nobody else gives it.
bool ShowWindowWithoutWaiting(SDL_Window* window);

}  // namespace front
