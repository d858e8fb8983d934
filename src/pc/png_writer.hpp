// Writes images as PNG with libpng: 8-bit RGB, or colour numbers through a
// palette of 16 colours (4 bits a pixel), which is how screens are written.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "screen.hpp"

namespace linux_platform {
class OutputFile;
}

namespace pc {

// Writes `rgb` (width x height x 3 bytes) to `out`. Returns an empty string,
// or what went wrong.
std::string WritePng(FILE* out, const uint8_t* rgb, int width, int height);
// The same to a file, made beside `path` and moved into place; "-" is
// standard output. An existing file is replaced only with `replace`, and
// only when it is a regular file. `opened`, when given, tells whether the
// file could be made at all (else it could not be created).
std::string WritePngFile(const std::string& path, const uint8_t* rgb, int width, int height,
                         bool replace = true, bool* opened = nullptr);

// Writes `nibbles` (width x height colour numbers 0-15, two to a byte, the
// left one in the high four bits, each row starting on a byte) as a 4-bit
// palette PNG of `palette`: the same pixels as the RGB image, in a fraction
// of the time and the bytes.
std::string WritePalettePng(FILE* out, const uint8_t* nibbles, int width, int height,
                            const std::array<Rgb, 16>& palette);
// The same to a file, as WritePngFile.
std::string WritePalettePngFile(const std::string& path, const uint8_t* nibbles, int width,
                                int height, const std::array<Rgb, 16>& palette, bool replace = true,
                                bool* opened = nullptr);
// The same into an open output file, which the caller then commits (or not).
std::string WritePalettePngInto(linux_platform::OutputFile& file, const uint8_t* nibbles, int width,
                                int height, const std::array<Rgb, 16>& palette);
// Colour numbers, one to a byte, two to a byte as WritePalettePng takes them.
std::vector<uint8_t> PackNibbles(const std::vector<uint8_t>& colours, int width, int height);

}  // namespace pc
