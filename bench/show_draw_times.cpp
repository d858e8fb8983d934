// werb-draw-times DIR [RUNS]: how long the show on the modelled PC keeps the
// screen dark for each picture of the show folder DIR (refresh off to
// refresh on: the clear, the decoding and the drawing), Space at every key
// wait, the show run RUNS times (5). Prints one line per picture: its number
// and the median in milliseconds. The same measure as the page's
// (bench/web-bench), for the same pictures.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "control/show.hpp"
#include "runner.hpp"
#include "scripted.hpp"

namespace {

class TimingFront : public front::ScriptedFrontEnd {
 public:
  std::map<uint16_t, std::vector<double>> times;
  void RefreshSet(bool on) override {
    const auto now = std::chrono::steady_clock::now();
    if (!on) {
      off_ = now;
    } else {
      times[PictureNumber].push_back(std::chrono::duration<double, std::milli>(now - off_).count());
    }
    ScriptedFrontEnd::RefreshSet(on);
  }

 private:
  std::chrono::steady_clock::time_point off_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: werb-draw-times DIR [RUNS]\n");
    return 64;
  }
  const int runs = argc == 3 ? atoi(argv[2]) : 5;
  TimingFront timing;
  for (int i = 0; i < runs; ++i) {
    front::ShowSetup setup;
    setup.program_path = std::string(argv[1]) + "/werbshow";
    setup.front = &timing;
    front::RunShow(setup);
  }
  for (auto& [number, ms] : timing.times) {
    std::sort(ms.begin(), ms.end());
    printf("%u %.4f\n", static_cast<unsigned>(number), ms[ms.size() / 2]);
  }
  return 0;
}
