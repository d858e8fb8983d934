// Runs the show on the modelled PC inside this process, as many times as
// wanted: each run starts from a freshly reset machine and ends when the show
// ends its program, with the exit code it ended with.
#pragma once

#include <stdint.h>

#include <string>

#include "machine.hpp"

namespace front {

struct ShowSetup {
  pc::Settings machine;
  // The path the show was started by; its pictures are looked up in that
  // path's directory. For a show folder DIR: DIR + "/werbshow".
  std::string program_path;
  pc::FrontEnd* front = nullptr;
  pc::AccessObserver* observer = nullptr;
};

// Runs one show to its end and returns its exit code (0-4, or 255). The show
// leaves through EndProgram, which jumps back here; code that calls into the
// show (front ends, observers) must hold no object with a destructor on its
// stack across that call.
int RunShow(const ShowSetup& setup);

}  // namespace front
