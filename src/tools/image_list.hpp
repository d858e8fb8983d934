// The images of an encode batch: names as given, and folders taken as the
// images in them, in natural order.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace tools {

// Natural order: runs of digits compare by their value, so img2 comes
// before img10, and letters ignoring case, so apple.jpg comes before
// Zebra.jpg; names equal so far are then taken in byte order.
bool NaturalLess(const std::string& a, const std::string& b);

// Whether a file name ends in the extension of an image format that encode
// reads (ignoring case): .png, .jpg, .jpeg, .gif, .bmp, .pbm, .pgm, .ppm,
// .pnm, .pam, .webp, .tif, .tiff, .heic, .heif, .avif, .jxl.
bool HasImageExtension(const std::string& name);

// The images in folder `dir`: its files with an image extension, hidden
// ones left out, in natural order; with `recursive`, those of its
// subfolders too, each subfolder's at its place in that order. Returns an
// empty string, or what went wrong (and the folder it was in). Without
// `recursive`, the subfolders passed over are counted into `skipped`.
std::string ImagesInFolder(const std::string& dir, bool recursive, std::vector<std::string>& images,
                           std::string& where, size_t* skipped = nullptr);

}  // namespace tools
