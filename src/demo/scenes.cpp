// werb-scenes: the images of the demo show and of the quality benchmark,
// made here from nothing: a test card, a gradient, narrow and partial
// images, and scenes that look like photographs (a landscape, lit spheres,
// clouds, a sunset, marble). Written as PNG; the same bytes every time.
//
//   werb-scenes DIR               every image at its own size
//   werb-scenes --size WxH DIR    the photograph-like scenes only, all W x H
// Both also write palette.png, the 16 display colours in a row.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "image/colour.hpp"
#include "png_writer.hpp"
#include "screen.hpp"

namespace {

// Draws images by evaluating a colour function at points of the picture. A scene maps (u, v) and
// the aspect ratio to linear light, Render averages four such samples a pixel and encodes them as
// sRGB bytes, and Write passes the bytes to the PNG writer. TestCard fills its own pixels, one
// sample for each, so that stripes and frame stay sharp. Texture comes from noise hashed out of
// coordinates and fixed seeds, so no state passes between pixels and their order does not matter.
// main chooses the sizes and turns failed writes into the exit code.
struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Needs a vector other than zero: a length of 0 would turn the result into NaN.
Vec Normal(Vec a) {
  return a * (1 / sqrt(Dot(a, a)));
}
Vec Mix(Vec a, Vec b, double t) {
  return a * (1 - t) + b * t;
}
double Clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}
// Eases from 0 at e0 to 1 at e1 and stays flat outside; e0 and e1 must differ. Smooth(0.45, 0.75,
// 0.6) has t = 0.5 and gives 0.25 * 2 = 0.5.
double Smooth(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Value noise on an integer lattice, smoothly interpolated; fractal sums.
double Lattice(int x, int y, uint32_t seed) {
  // Unsigned arithmetic wraps, so negative coordinates and large products are well defined and
  // hash the same on every run.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFFFF) / double(0xFFFFFF);
}
double Noise(double x, double y, uint32_t seed) {
  // floor, not a plain cast: Clouds passes slightly negative coordinates, and truncating -0.05 to
  // 0 would leave a negative fraction.
  const int ix = static_cast<int>(floor(x)), iy = static_cast<int>(floor(y));
  double fx = x - ix, fy = y - iy;
  // The easing has no slope at lattice points, so neighbouring cells join without a crease.
  fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
  const double a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
  const double c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}
// Each octave has its own seed, about twice the frequency and half the weight of the one before.
// Dividing by the summed weights keeps the result in 0-1: three octaves weigh 0.5 + 0.25 + 0.125 =
// 0.875. Needs at least one octave, or it divides 0 by 0.
double Fbm(double x, double y, int octaves, uint32_t seed) {
  double sum = 0, amplitude = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * Noise(x, y, seed + static_cast<uint32_t>(i));
    norm += amplitude;
    x = x * 2.03 + 17.1, y = y * 1.97 + 3.7, amplitude *= 0.5;
  }
  return sum / norm;
}

// A scene gives the linear-light colour at (u, v): u across 0-1, v down 0-1;
// `aspect` is width / height.
using Scene = std::function<Vec(double u, double v, double aspect)>;

Vec Rgb(int r, int g, int b) {
  return {image::SrgbToLinear(static_cast<uint8_t>(r)),
          image::SrgbToLinear(static_cast<uint8_t>(g)),
          image::SrgbToLinear(static_cast<uint8_t>(b))};
}

Vec Landscape(double u, double v, double aspect) {
  const double horizon = 0.58;
  const double x = u * aspect;
  const Vec sky_top = Rgb(40, 90, 170), sky_low = Rgb(190, 210, 225);
  const Vec sun_dir{0.72 * aspect, 0.22, 0};
  auto sky = [&](double vv) {
    Vec c = Mix(sky_top, sky_low, pow(Clamp01(vv / horizon), 1.6));
    const double d = hypot(x - sun_dir.x, vv - sun_dir.y);
    c = c + Rgb(255, 240, 200) * (0.9 * exp(-d * 9.0));
    if (d < 0.035) c = Rgb(255, 250, 235);
    return c;
  };
  if (v < horizon) {
    Vec c = sky(v);
    // Three ranges of mountains, paler with distance.
    for (int range = 0; range < 3; ++range) {
      // Drawn from far to near, so a nearer range covers the ones behind. The crests lie between v
      // 0.30 and 0.48 for range 0 and between 0.46 and 0.64 for range 2, which can thus dip below
      // the horizon and leave gaps.
      const double top = horizon - 0.28 + range * 0.08 +
                         0.18 * Fbm(x * (2.0 + range * 1.5), range * 10.0, 6, 11u + range);
      if (v > top) {
        const double haze = 0.65 - range * 0.28;
        const double shade = 0.55 + 0.45 * Fbm(x * 12, v * 12, 4, 40u + range);
        const Vec rock = range == 2 ? Rgb(60, 90, 45) : Rgb(95, 105, 120);
        c = Mix(rock * shade, sky_low, haze);
      }
    }
    return c;
  }
  if (v < horizon + 0.17) {
    // A lake mirroring the sky, with ripples.
    const double mirrored = 2 * horizon - v + 0.01 * (Noise(x * 40, v * 300, 7u) - 0.5);
    // Only the sky is mirrored, not the mountains; at v = 0.70 the lake shows the sky from about
    // 0.46.
    return sky(std::max(0.0, mirrored)) * 0.7 + Rgb(20, 50, 70) * 0.3;
  }
  // Grass in the foreground, with flowers.
  const double g = Fbm(x * 30, v * 60, 5, 99u);
  Vec c = Mix(Rgb(40, 80, 20), Rgb(130, 160, 50), g) * (0.6 + 0.6 * (v - horizon));
  if (Noise(x * 90, v * 90, 5u) > 0.93) c = Rgb(230, 200, 40);
  return c;
}

// A small ray tracer: spheres on a chequered floor under a sky, one light.
struct Sphere {
  Vec centre;
  double radius;
  Vec colour;
  double mirror;
};
// Each centre's height equals the radius, so the spheres rest on the floor at y = 0.
const Sphere kSpheres[] = {
    {{-1.3, 0.7, 1.0}, 0.7, Rgb(200, 40, 30), 0.0},
    {{0.2, 0.55, 0.2}, 0.55, Rgb(230, 230, 230), 0.6},
    {{1.4, 0.5, 0.8}, 0.5, Rgb(40, 160, 60), 0.1},
    {{0.6, 0.3, -0.9}, 0.3, Rgb(230, 170, 30), 0.0},
    {{-0.4, 0.25, -1.0}, 0.25, Rgb(60, 80, 210), 0.2},
};
// Points towards the light, which has no position, so shadows run parallel.
const Vec kLight = Normal({-0.5, 0.8, -0.4});

// Finds the nearest sphere closer than the t passed in; t and which change only on a hit, so the
// caller sets t to the farthest distance first. dir must have length 1, since the quadratic leaves
// out its leading factor. With a sphere of radius 1 centred 5 ahead, b = -5, c = 24 and disc = 1,
// so ti = 4.
bool HitSphere(Vec origin, Vec dir, double& t, int& which) {
  bool hit = false;
  // The bound must match the number of entries in kSpheres.
  for (int i = 0; i < 5; ++i) {
    const Vec oc = origin - kSpheres[i].centre;
    const double b = Dot(oc, dir), c = Dot(oc, oc) - kSpheres[i].radius * kSpheres[i].radius;
    const double disc = b * b - c;
    if (disc < 0) continue;
    const double ti = -b - sqrt(disc);
    if (ti > 1e-4 && ti < t) t = ti, which = i, hit = true;
  }
  return hit;
}

Vec Trace(Vec origin, Vec dir, int depth) {
  double t = 1e9;
  int which = -1;
  const bool sphere = HitSphere(origin, dir, t, which);
  // A ray that is level or rising never meets the floor. From the eye's height of 1.4, dir.y =
  // -0.2 reaches it at 7.
  const double floor_t = dir.y < -1e-6 ? -origin.y / dir.y : 1e9;
  if (!sphere && floor_t >= 1e9) {
    return Mix(Rgb(200, 215, 235), Rgb(70, 120, 200), pow(Clamp01(dir.y), 0.6));
  }
  Vec point, normal, colour;
  double mirror = 0;
  if (sphere && t < floor_t) {
    point = origin + dir * t;
    normal = Normal(point - kSpheres[which].centre);
    colour = kSpheres[which].colour;
    mirror = kSpheres[which].mirror;
  } else {
    point = origin + dir * floor_t;
    normal = {0, 1, 0};
    const bool odd = (static_cast<int>(floor(point.x)) + static_cast<int>(floor(point.z))) & 1;
    colour = odd ? Rgb(190, 180, 160) : Rgb(90, 70, 60);
    colour = Mix(colour, Rgb(200, 215, 235), Clamp01((floor_t - 4) / 20));
    mirror = 0.05;
  }
  double st = 1e9;
  int ignored;
  // The start is lifted off the surface so that rounding does not make a sphere shadow itself.
  const bool shadow = HitSphere(point + normal * 1e-3, kLight, st, ignored);
  const double diffuse = shadow ? 0 : std::max(0.0, Dot(normal, kLight));
  const Vec half = Normal(kLight - dir);
  const double specular = shadow ? 0 : pow(std::max(0.0, Dot(normal, half)), 60);
  Vec c = colour * (0.12 + 0.88 * diffuse) + Vec{1, 1, 1} * (0.6 * specular);
  // Depths 0 to 2 reflect, so a sample follows at most four rays through Trace and facing mirrors
  // cannot recurse for ever.
  if (mirror > 0 && depth < 3) {
    const Vec r = dir - normal * (2 * Dot(dir, normal));
    c = Mix(c, Trace(point + normal * 1e-3, r, depth + 1), mirror);
  }
  return c;
}

Vec Spheres(double u, double v, double aspect) {
  const Vec eye{0, 1.4, -4.2};
  // v runs down but y up, hence the minus; the 0.17 tilts the view down to the floor.
  const Vec dir = Normal({(u - 0.5) * aspect * 0.9, -(v - 0.5) * 0.9 - 0.17, 1});
  return Trace(eye, dir, 0);
}

Vec Clouds(double u, double v, double aspect) {
  const double x = u * aspect;
  const Vec sky = Mix(Rgb(30, 80, 180), Rgb(140, 185, 230), v);
  const double d = Fbm(x * 3, v * 3 + 0.3 * x, 7, 123u);
  const double cover = Smooth(0.45, 0.75, d);
  // Compares the density with that a little up and to the left, so both calls need the same seed
  // and octaves. Equal densities give 0.55 + 0.45 * 0.6 = 0.82.
  const double light =
      0.55 + 0.45 * Clamp01(1.5 * (Fbm(x * 3 - 0.03, v * 3 - 0.05, 7, 123u) - d) + 0.6);
  return Mix(sky, Rgb(250, 250, 252) * light, cover);
}

Vec Sunset(double u, double v, double aspect) {
  const double horizon = 0.55, x = u * aspect, sun_x = 0.4 * aspect;
  if (v < horizon) {
    const double t = v / horizon;
    // Both blends have the same colour at t = 0.6, so no seam shows.
    Vec c = t < 0.6 ? Mix(Rgb(40, 30, 90), Rgb(200, 80, 90), t / 0.6)
                    : Mix(Rgb(200, 80, 90), Rgb(255, 180, 70), (t - 0.6) / 0.4);
    const double d = hypot(x - sun_x, v - (horizon - 0.06));
    c = c + Rgb(255, 200, 120) * (0.6 * exp(-d * 6));
    if (d < 0.07) c = Rgb(255, 235, 170);
    // An island's dark shape.
    const double island = horizon - 0.05 * Smooth(0.6, 0.9, u) * (1 + Fbm(x * 8, 0, 4, 3u));
    if (v > island && u > 0.6) c = Rgb(25, 15, 30);
    return c;
  }
  const double depth = (v - horizon) / (1 - horizon);
  Vec c = Mix(Rgb(90, 40, 80), Rgb(15, 20, 50), depth);
  const double band = exp(-pow((x - sun_x) / (0.05 + 0.25 * depth), 2));
  const double glitter = Smooth(0.55, 0.8, Noise(x * 60, v * 400 / (0.2 + depth), 9u));
  return c + Rgb(255, 190, 100) * (band * glitter * 0.9);
}

Vec Marble(double u, double v, double aspect) {
  const double x = u * aspect;
  const double turbulence = Fbm(x * 4, v * 4, 7, 77u);
  // Veins lie where the sine crosses zero; the power of 0.35 lifts 0.1 to about 0.45, which keeps
  // the dark lines thin.
  const double vein = pow(fabs(sin((x * 2 + v * 3 + 6 * turbulence) * 3.14159)), 0.35);
  Vec c = Mix(Rgb(90, 70, 60), Rgb(235, 225, 210), vein);
  c = Mix(c, Rgb(180, 120, 80), 0.3 * Fbm(x * 2, v * 2, 3, 5u));
  return c * (0.65 + 0.45 * (1 - hypot(u - 0.3, v - 0.3)));  // a soft light from the top left
}

Vec Gradient(double u, double v, double) {
  // Hue across, lightness down: a smooth sweep through every colour.
  const double h = u * 6;
  const double r = Clamp01(fabs(h - 3) - 1), g = Clamp01(2 - fabs(h - 2)),
               b = Clamp01(2 - fabs(h - 4));
  const Vec hue{r, g, b};
  const Vec c = v < 0.5 ? Mix(Vec{0, 0, 0}, hue, v * 2) : Mix(hue, Vec{1, 1, 1}, (v - 0.5) * 2);
  // The blends above are in sRGB values, while Render expects linear light.
  return {image::SrgbToLinear(static_cast<uint8_t>(lround(Clamp01(c.x) * 255))),
          image::SrgbToLinear(static_cast<uint8_t>(lround(Clamp01(c.y) * 255))),
          image::SrgbToLinear(static_cast<uint8_t>(lround(Clamp01(c.z) * 255)))};
}

// The test card, made at twice the screen's size: the 16 colours in bars,
// a grey ramp, gratings and a zone plate that show how well the scaling
// filters, and a frame at the edge.
std::vector<uint8_t> TestCard(int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      const double u = (x + 0.5) / w, v = (y + 0.5) / h;
      Vec c{0, 0, 0};
      bool direct = false;
      if (x < 4 || y < 4 || x >= w - 4 || y >= h - 4) {
        c = {1, 1, 1};
      } else if (v < 0.3) {
        const pc::Rgb& k =
            pc::kPalette[static_cast<size_t>(std::min(15, static_cast<int>(u * 16)))];
        // Copied as bytes, past the conversion below, so the palette colours come out exactly.
        p[0] = k.r, p[1] = k.g, p[2] = k.b;
        direct = true;
      } else if (v < 0.4) {
        c = Vec{1, 1, 1} * image::SrgbToLinear(static_cast<uint8_t>(lround(u * 255)));
      } else if (u < 0.5) {
        // Gratings: stripes 16, 8, 4 and 2 image pixels wide, in rows.
        const int band = std::min(3, static_cast<int>((v - 0.4) / 0.15));
        const int period = 32 >> band;
        c = (x % period) < period / 2 ? Vec{1, 1, 1} : Vec{0, 0, 0};
      } else {
        const double dx = (u - 0.75) * w, dy = (v - 0.7) * h;
        const double r2 = dx * dx + dy * dy;
        // Rings get finer outwards. At w = 1280 their period is 4 pixels at radius 288, the finest
        // that survives halving, so the outer ones test the filter.
        c = Vec{1, 1, 1} * (0.5 + 0.5 * cos(r2 * 3.14159 / (w * 0.9)));
      }
      if (!direct) {
        p[0] = image::LinearToSrgb(static_cast<float>(c.x));
        p[1] = image::LinearToSrgb(static_cast<float>(c.y));
        p[2] = image::LinearToSrgb(static_cast<float>(c.z));
      }
    }
  }
  return rgb;
}

// Each pixel the mean of 2 x 2 samples, in linear light.
std::vector<uint8_t> Render(const Scene& scene, int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  const double aspect = double(w) / h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Vec sum{0, 0, 0};
      for (int s = 0; s < 4; ++s) {
        // Samples sit at 0.25 and 0.75 of the pixel; bit 0 of s picks the column and bit 1 the
        // row.
        const double u = (x + 0.25 + 0.5 * (s & 1)) / w, v = (y + 0.25 + 0.5 * (s >> 1)) / h;
        sum = sum + scene(u, v, aspect);
      }
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // Averaged before encoding: half black and half white gives 0.5 in linear light, about 188
      // in sRGB, not 128.
      p[0] = image::LinearToSrgb(static_cast<float>(sum.x / 4));
      p[1] = image::LinearToSrgb(static_cast<float>(sum.y / 4));
      p[2] = image::LinearToSrgb(static_cast<float>(sum.z / 4));
    }
  }
  return rgb;
}

struct Photo {
  const char* name;
  Scene scene;
  int width, height;  // the size of the demo's image
};

const Photo kPhotos[] = {
    {"landscape", Landscape, 960, 720}, {"spheres", Spheres, 640, 480},
    {"clouds", Clouds, 800, 600},       {"sunset", Sunset, 640, 480},
    {"marble", Marble, 640, 480},
};

bool Write(const std::string& dir, const char* name, const std::vector<uint8_t>& rgb, int w,
           int h) {
  const std::string path = dir + "/" + name + ".png";
  const std::string error = pc::WritePngFile(path, rgb.data(), w, h);
  if (!error.empty()) fprintf(stderr, "werb-scenes: %s: %s\n", path.c_str(), error.c_str());
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  int w = 0, h = 0;
  int arg = 1;
  if (argc == 4 && strcmp(argv[1], "--size") == 0) {
    if (sscanf(argv[2], "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 4096 || h > 4096) {
      fprintf(stderr, "werb-scenes: --size takes WxH, each 1 to 4096\n");
      return 64;
    }
    arg = 3;
  } else if (argc != 2) {
    fprintf(stderr, "usage: werb-scenes [--size WxH] DIR\n");
    return 64;
  }
  const std::string dir = argv[arg];
  bool ok = true;
  for (const Photo& p : kPhotos) {
    // w and h stay 0 without --size, which selects the scene's own size.
    const int pw = w ? w : p.width, ph = h ? h : p.height;
    // &= keeps an earlier failure while the remaining images are still written.
    ok &= Write(dir, p.name, Render(p.scene, pw, ph), pw, ph);
  }
  std::vector<uint8_t> palette;
  for (const pc::Rgb& c : pc::kPalette) palette.insert(palette.end(), {c.r, c.g, c.b});
  ok &= Write(dir, "palette", palette, 16, 1);
  // With --size the run ends here, as the images below have fixed sizes.
  if (w != 0) return ok ? 0 : 1;
  ok &= Write(dir, "testcard", TestCard(1280, 960), 1280, 960);
  ok &= Write(dir, "gradient", Render(Gradient, 640, 480), 640, 480);
  ok &= Write(dir, "narrow", Render(Spheres, 200, 480), 200, 480);
  ok &= Write(dir, "banner", Render(Sunset, 640, 160), 640, 160);
  ok &= Write(dir, "small", Render(Clouds, 320, 240), 320, 240);
  return ok ? 0 : 1;
}
