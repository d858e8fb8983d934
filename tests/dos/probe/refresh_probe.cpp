// What WERBPROB.COM records: how often the screen was off and on at display
// memory writes (the clear and the drawing) and at keyboard polls (the key
// wait), and how many pictures went from drawing to waiting. Written to
// REFRESH.TXT as "draw-off N draw-on N wait-off N wait-on N pictures N",
// then one line "picture K ticks T" for each of the first pictures: the BIOS
// timer ticks (18.2 a second) from its first display memory write to its
// first key poll, that is the time the clear and the drawing took.
#include "../text_line.hpp"
#include "dos_services.hpp"
#include "hardware/bus.hpp"

namespace {

constexpr uint16_t kTimedPictures = 16;

uint32_t DrawOff, DrawOn, WaitOff, WaitOn, Pictures;
bool Drawing;
uint32_t DrawStart;
uint32_t DrawTicks[kTimedPictures];

uint32_t Ticks() {
  return static_cast<uint32_t>(dos_bus::Read16(0x0040, 0x006E)) << 16 |
         dos_bus::Read16(0x0040, 0x006C);
}

bool ScreenOff() {
  dos_bus::Out8(0x3C4, 0x01);  // Sequencer Clocking Mode
  return (dos_bus::In8(0x3C5) & 0x20) != 0;
}

using Line = TextLine<800>;

void WriteRecord() {
  static const char kName[] = "REFRESH.TXT";
  Line line{};
  line.Add("draw-off ");
  line.Add(DrawOff);
  line.Add(" draw-on ");
  line.Add(DrawOn);
  line.Add(" wait-off ");
  line.Add(WaitOff);
  line.Add(" wait-on ");
  line.Add(WaitOn);
  line.Add(" pictures ");
  line.Add(Pictures);
  line.Add("\r\n");
  for (uint16_t k = 0; k < Pictures && k < kTimedPictures; ++k) {
    line.Add("picture ");
    line.Add(static_cast<uint32_t>(k + 1));
    line.Add(" ticks ");
    line.Add(DrawTicks[k]);
    line.Add("\r\n");
  }
  dos::Call create{0x3C00, 0, 0, dos::Near(kName)};
  if (dos::Int21(create)) return;
  const uint16_t handle = create.ax;
  dos::Call write{0x4000, handle, line.length, dos::Near(line.chars)};
  dos::Int21(write);
  dos::Call close{0x3E00, handle, 0, 0};
  dos::Int21(close);
}

}  // namespace

namespace refresh_probe {

void SampleDrawing() {
  if (!Drawing) DrawStart = Ticks();
  Drawing = true;
  if (ScreenOff()) {
    ++DrawOff;
  } else {
    ++DrawOn;
  }
}

void SampleWaiting() {
  if (Drawing) {
    if (Pictures < kTimedPictures) DrawTicks[Pictures] = Ticks() - DrawStart;
    ++Pictures;
  }
  Drawing = false;
  if (ScreenOff()) {
    ++WaitOff;
  } else {
    ++WaitOn;
  }
}

void ModeSet(uint16_t ax) {
  const uint8_t mode = bus::Low(ax) & 0x7F;
  if (mode <= 3 || mode == 7) WriteRecord();
}

}  // namespace refresh_probe
