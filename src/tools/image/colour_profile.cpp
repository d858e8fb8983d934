// Colours to sRGB with Little CMS: an embedded ICC profile, or a colour
// space given by primaries and a transfer curve (PNG's cHRM, CICP).
#include <lcms2.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "image/formats.hpp"

namespace image {

namespace {

constexpr double kD65[2] = {0.3127, 0.3290};
constexpr double kIlluminantC[2] = {0.310, 0.316};

void QuietLog(cmsContext, cmsUInt32Number, const char*) {}

bool Plausible(const double xy[2]) {
  return isfinite(xy[0]) && isfinite(xy[1]) && xy[0] >= 0 && xy[0] <= 1 && xy[1] > 0 && xy[1] <= 1;
}

cmsHPROFILE ProfileOfSpace(const RgbSpace& space) {
  for (const double* xy : {space.red, space.green, space.blue, space.white}) {
    if (!Plausible(xy)) return nullptr;
  }
  const cmsCIExyY white = {space.white[0], space.white[1], 1.0};
  const cmsCIExyYTRIPLE primaries = {{space.red[0], space.red[1], 1.0},
                                     {space.green[0], space.green[1], 1.0},
                                     {space.blue[0], space.blue[1], 1.0}};
  cmsToneCurve* curve = nullptr;
  if (space.transfer == RgbSpace::Transfer::kSrgb) {
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
  } else {
    const double gamma = space.transfer == RgbSpace::Transfer::kLinear ? 1.0 : space.gamma;
    if (!isfinite(gamma) || gamma < 0.1 || gamma > 10) return nullptr;
    curve = cmsBuildGamma(nullptr, gamma);
  }
  if (curve == nullptr) return nullptr;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return profile;
}

// Runs `transform` over the pixels in place, in bands on several threads
// for a large image (a transform made without a cache may be shared).
void TransformPixels(cmsHTRANSFORM transform, Image& im) {
  const size_t pixels = static_cast<size_t>(im.width) * static_cast<size_t>(im.height);
  const size_t threads = pixels < (size_t{1} << 20)
                             ? 1
                             : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  const size_t band = (pixels + threads - 1) / threads;
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) {
    const size_t first = t * band, count = std::min(band, pixels - std::min(pixels, first));
    if (count == 0) break;
    uint8_t* p = im.rgba.data() + first * 4;
    auto run = [=] { cmsDoTransform(transform, p, p, static_cast<cmsUInt32Number>(count)); };
    if (t + 1 == threads) {
      run();
    } else {
      workers.emplace_back(run);
    }
  }
  for (std::thread& w : workers) w.join();
}

}  // namespace

RgbSpace SrgbSpace() {
  return RgbSpace{
      {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {kD65[0], kD65[1]}, RgbSpace::Transfer::kSrgb, 2.2};
}

bool SpaceFromCicp(int primaries, int transfer, RgbSpace& space) {
  struct Primaries {
    int code;
    double red[2], green[2], blue[2];
    const double* white;
  };
  static const Primaries kTable[] = {
      {1, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65},                // BT.709, sRGB
      {4, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, kIlluminantC},        // BT.470 M
      {5, {0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, kD65},                // BT.470 B, G
      {6, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, kD65},          // BT.601
      {7, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, kD65},          // SMPTE 240M
      {8, {0.681, 0.319}, {0.243, 0.692}, {0.145, 0.049}, kIlluminantC},  // film
      {9, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, kD65},          // BT.2020
      {11, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, nullptr},      // DCI-P3
      {12, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kD65},         // Display P3
      {22, {0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}, kD65},         // EBU 3213
  };
  static const double kDciWhite[2] = {0.314, 0.351};
  space = SrgbSpace();
  bool known = false;
  for (const Primaries& p : kTable) {
    if (p.code != primaries) continue;
    const double* white = p.white != nullptr ? p.white : kDciWhite;
    space = RgbSpace{{p.red[0], p.red[1]}, {p.green[0], p.green[1]},  {p.blue[0], p.blue[1]},
                     {white[0], white[1]}, RgbSpace::Transfer::kSrgb, 2.2};
    known = primaries != 1;
  }
  // The SDR video curves (BT.709, BT.601, BT.2020) are shown as sRGB, as
  // the common viewers do; PQ and HLG are not mapped down from HDR here.
  if (transfer == 8) {
    space.transfer = RgbSpace::Transfer::kLinear;
    known = true;
  } else if (transfer == 4 || transfer == 5) {
    space.transfer = RgbSpace::Transfer::kGamma;
    space.gamma = transfer == 4 ? 2.2 : 2.8;
    known = true;
  }
  return known;
}

namespace {

constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE;

// How far a profile's primaries (as XYZ, adapted to D50) and its curves (in
// linear light, 0 to 1) may lie from sRGB's and it still describe sRGB. The
// profiles store them as numbers with 16 bits after the point, and the sRGB
// profiles in use differ from the one Little CMS makes by up to 2.2e-4;
// Display P3's or Adobe RGB's primaries lie 0.02 and more away, and a curve
// of gamma 2.2 up to 0.004 from sRGB's.
constexpr double kColorantTolerance = 1e-3;
constexpr double kCurveTolerance = 1e-3;

double SrgbDecode(double v) {
  return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
}

// The test of ProfileIsSrgb on an open profile (`srgb` is Little CMS's own).
bool DescribesSrgb(cmsHPROFILE source, cmsHPROFILE srgb) {
  if (cmsGetColorSpace(source) != cmsSigRgbData || !cmsIsMatrixShaper(source)) return false;
  // A table is taken before the matrix and curves: such a profile may hold
  // anything.
  for (const cmsTagSignature table : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag,
                                      cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag}) {
    if (cmsIsTag(source, table)) return false;
  }
  const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                        cmsSigBlueColorantTag};
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int c = 0; c < 3; ++c) {
    const auto* ours = static_cast<const cmsCIEXYZ*>(cmsReadTag(source, colorants[c]));
    const auto* want = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, colorants[c]));
    if (ours == nullptr || want == nullptr || !(fabs(ours->X - want->X) <= kColorantTolerance) ||
        !(fabs(ours->Y - want->Y) <= kColorantTolerance) ||
        !(fabs(ours->Z - want->Z) <= kColorantTolerance)) {
      return false;
    }
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, curves[c]));
    if (curve == nullptr) return false;
    for (int code = 0; code < 256; ++code) {
      const double v = code / 255.0;
      const double linear = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v));
      if (!(fabs(linear - SrgbDecode(v)) <= kCurveTolerance)) return false;
    }
  }
  // What the conversion would make of sample colours: every level of each
  // channel alone and of greys, and a grid of 17 levels a channel. Each
  // must come out within one code value of itself.
  std::vector<uint8_t> samples;
  for (int level = 0; level < 256; ++level) {
    const uint8_t v = static_cast<uint8_t>(level);
    samples.insert(samples.end(), {v, 0, 0, 255, 0, v, 0, 255, 0, 0, v, 255, v, v, v, 255});
  }
  for (int r = 0; r <= 16; ++r) {
    for (int g = 0; g <= 16; ++g) {
      for (int b = 0; b <= 16; ++b) {
        samples.insert(samples.end(), {static_cast<uint8_t>(r * 255 / 16),
                                       static_cast<uint8_t>(g * 255 / 16),
                                       static_cast<uint8_t>(b * 255 / 16), 255});
      }
    }
  }
  cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGBA_8, srgb, TYPE_RGBA_8,
                                               INTENT_PERCEPTUAL, kFlags | cmsFLAGS_COPY_ALPHA);
  if (transform == nullptr) return false;
  std::vector<uint8_t> converted(samples.size());
  cmsDoTransform(transform, samples.data(), converted.data(),
                 static_cast<cmsUInt32Number>(samples.size() / 4));
  cmsDeleteTransform(transform);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (abs(samples[i] - converted[i]) > 1) return false;
  }
  return true;
}

}  // namespace

bool ProfileIsSrgb(const std::vector<uint8_t>& icc) {
  if (icc.empty()) return false;
  cmsSetLogErrorHandler(QuietLog);
  cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  if (source == nullptr) return false;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const bool is = srgb != nullptr && DescribesSrgb(source, srgb);
  if (srgb != nullptr) cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  return is;
}

void ConvertToSrgb(Image& im, const ImageMeta& meta, bool even_srgb) {
  if (im.rgba.empty() || (meta.icc.empty() && !meta.has_space)) return;
  cmsSetLogErrorHandler(QuietLog);
  cmsHPROFILE source =
      !meta.icc.empty()
          ? cmsOpenProfileFromMem(meta.icc.data(), static_cast<cmsUInt32Number>(meta.icc.size()))
          : ProfileOfSpace(meta.space);
  if (source == nullptr) return;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const cmsUInt32Number flags = kFlags;
  const cmsColorSpaceSignature kind = cmsGetColorSpace(source);
  if (srgb != nullptr && kind == cmsSigRgbData && !even_srgb && DescribesSrgb(source, srgb)) {
    // sRGB already.
  } else if (srgb != nullptr && kind == cmsSigRgbData) {
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGBA_8, srgb, TYPE_RGBA_8,
                                                 INTENT_PERCEPTUAL, flags | cmsFLAGS_COPY_ALPHA);
    if (transform != nullptr) {
      TransformPixels(transform, im);
      cmsDeleteTransform(transform);
    }
  } else if (srgb != nullptr && kind == cmsSigGrayData) {
    // A grey image (read as RGB with equal channels): each level through a
    // table.
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, TYPE_GRAY_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, flags);
    if (transform != nullptr) {
      uint8_t levels[256], rgb[256 * 3];
      for (int i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(i);
      cmsDoTransform(transform, levels, rgb, 256);
      cmsDeleteTransform(transform);
      for (size_t i = 0; i < im.rgba.size(); i += 4) {
        for (int c = 0; c < 3; ++c) im.rgba[i + c] = rgb[im.rgba[i + c] * 3 + 1];
      }
    }
  }
  if (srgb != nullptr) cmsCloseProfile(srgb);
  cmsCloseProfile(source);
}

namespace {

void PlainCmykToRgb(Image& im, bool inverted) {
  for (size_t i = 0; i < im.rgba.size(); i += 4) {
    uint8_t* p = &im.rgba[i];
    int c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<uint8_t>((c * k + 127) / 255);
    p[1] = static_cast<uint8_t>((m * k + 127) / 255);
    p[2] = static_cast<uint8_t>((y * k + 127) / 255);
    p[3] = 255;
  }
}

bool ProfileCmykToSrgb(Image& im, bool inverted, const std::vector<uint8_t>& icc) {
  if (icc.empty() || im.rgba.empty()) return false;
  cmsSetLogErrorHandler(QuietLog);
  cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  if (source == nullptr) return false;
  cmsHTRANSFORM transform = nullptr;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (srgb != nullptr && cmsGetColorSpace(source) == cmsSigCmykData) {
    transform =
        cmsCreateTransform(source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_RGBA_8,
                           INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
  }
  if (transform != nullptr) {
    // Pixel by pixel, four bytes in and four out: in place is safe.
    TransformPixels(transform, im);
    cmsDeleteTransform(transform);
    for (size_t i = 3; i < im.rgba.size(); i += 4) im.rgba[i] = 255;
  }
  if (srgb != nullptr) cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  return transform != nullptr;
}

}  // namespace

bool IsCmykProfile(const std::vector<uint8_t>& icc) {
  if (icc.empty()) return false;
  cmsSetLogErrorHandler(QuietLog);
  cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  if (profile == nullptr) return false;
  const bool cmyk = cmsGetColorSpace(profile) == cmsSigCmykData;
  cmsCloseProfile(profile);
  return cmyk;
}

bool CmykToSrgb(Image& im, bool inverted, const std::vector<uint8_t>& icc) {
  if (ProfileCmykToSrgb(im, inverted, icc)) return true;
  PlainCmykToRgb(im, inverted);
  return false;
}

void Unpremultiply(Image& im) {
  for (size_t i = 0; i < im.rgba.size(); i += 4) {
    uint8_t* p = &im.rgba[i];
    const int a = p[3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c)
      p[c] = static_cast<uint8_t>(std::min(255, (p[c] * 255 + a / 2) / a));
  }
}

}  // namespace image
