// Writes 8-bit RGB images as PNG with libpng.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace pc {

// Writes `rgb` (width x height x 3 bytes) to `out`. Returns an empty string,
// or what went wrong.
std::string WritePng(FILE* out, const uint8_t* rgb, int width, int height);
// The same to a file, made beside `path` and moved into place; "-" is
// standard output. An existing file is replaced only with `replace`, and
// only when it is a regular file.
std::string WritePngFile(const std::string& path, const uint8_t* rgb, int width, int height,
                         bool replace = true);

}  // namespace pc
