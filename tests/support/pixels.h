#pragma once
// Brightness measures over rendered pictures, shared by the picture tests.

#include "platform/gl/gl.h"

namespace test_pixels {

// Relative luminance of a colour (sRGB weights), 0..1.
inline float luminance(engine::Color c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// Mean luminance over every pixel of `img`.
inline float meanLuminance(const engine::Bitmap& img) {
  double sum = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) sum += luminance(img.pixel(x, y));
  return static_cast<float>(sum / (img.width * img.height));
}

}  // namespace test_pixels
