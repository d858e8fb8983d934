// A bus that is declared only: the show's code is compiled against it to show
// that it needs nothing from a hosted environment.
#pragma once

namespace bus {

template <typename Body>
inline void Run(Body&& body) {
  body(Direct{});
}

}  // namespace bus
