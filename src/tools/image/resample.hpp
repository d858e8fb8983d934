// Fitting an image to the screen: which part of it is used and how large
// the picture becomes, then the scaling itself, in linear light, with a
// Lanczos-3 filter widened by the reduction factor. Where the picture lies on
// the screen is planned here too: centred by default, as image viewers show
// an image, or at the top left.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "image/colour.hpp"
#include "image/image_io.hpp"

namespace image {

// An allocator for large buffers that asks for transparent huge pages: a
// full-screen picture in linear light is 3.7 MB, and faulting it in 4 KB
// pages costs more than the work done in it.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(size_t n);
  void deallocate(T* p, size_t) { free(p); }
  bool operator==(const LargeAllocator&) const { return true; }
};

void* AllocateLarge(size_t bytes);

template <typename T>
T* LargeAllocator<T>::allocate(size_t n) {
  return static_cast<T*>(AllocateLarge(n * sizeof(T)));
}

// Linear light, composited over black, three floats a pixel.
struct LinearImage {
  int width = 0;
  int height = 0;
  std::vector<Linear, LargeAllocator<Linear>> pixels;
};

struct SizeWish {
  int box_width = 640;  // the widest image wanted on the screen (16 to 640)
  bool crop = false;    // fill the box and cut off what is over, instead of fitting
  bool enlarge = true;  // an image smaller than the box is made as large as fits
  bool centre = true;   // centred on the 640 x 480 screen, else at its top left
};

struct SizePlan {
  int width = 0, height = 0;  // of the scaled image
  // The part of the image that is scaled, in image pixels.
  double x0 = 0, y0 = 0, source_width = 0, source_height = 0;
  // The picture that holds the scaled image: its width (16 to 640), and
  // where the image lies in it; what is around the image is colour 0.
  int picture_width = 0, left = 0, top = 0;
};

// Plans the picture for an image of `width` x `height`. Every image gives a
// picture: one that is narrower than the format's 16 pixels is centred in
// 16. Returns an empty string, or why no picture can be made (an image
// without pixels).
std::string PlanSize(int width, int height, const SizeWish& wish, SizePlan& plan);

// The least scale at which an image of `width` x `height` may be decoded for
// the picture that `wish` plans of it (ReadOptions::least_scale).
double LeastDecodeScale(int width, int height, const SizeWish& wish);

// The planned part of `source`, scaled to the planned size, in linear light
// and composited over black, on up to `threads` threads (the same result
// for any number). A plan is made for the image's full size
// (Image::FullWidth), also when it was decoded smaller.
LinearImage Resample(const Image& source, const SizePlan& plan, int threads = 1);

}  // namespace image
