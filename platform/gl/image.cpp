// PNG files through libpng's simplified API: it converts every colour type to RGBA for us.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/core/check.h"
#include "platform/core/log.h"
#include "platform/gl/gl.h"

namespace engine {

// Pixels are stored row by row, four bytes each: in an image 10 wide, x 2 and y 1 start at byte
// 48. Channels come back as 0 to 1.
Color Bitmap::pixel(int x, int y) const {
  KV_CHECK(x >= 0 && y >= 0 && x < width && y < height, "image pixel outside the image");
  const uint8_t* p =
      &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  return Color(p[0], p[1], p[2], p[3]) / 255.0f;
}

// The size check comes first because libpng gets only a pointer and trusts the dimensions; a short
// buffer would be read past its end. The row stride of 0 means tightly packed rows.
bool writePng(const std::string& path, const Bitmap& image) {
  if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) *
                                                static_cast<size_t>(image.height) * 4) {
    log("png: nothing to write to " + path + " (empty or malformed image)");
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
    log("png: cannot write " + path + " (" + png.message + ")");
    png_image_free(&png);
    return false;
  }
  return true;
}

// Reads in two steps: the header gives the dimensions, then the pixels fill a buffer of that size.
// A failure in either is logged and returns an empty bitmap.
Bitmap readPng(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    log("png: cannot read " + path + " (" + png.message + ")");
    png_image_free(&png);
    return {};
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the bytes per pixel from it.
  png.format = PNG_FORMAT_RGBA;
  Bitmap out;
  out.width = static_cast<int>(png.width);
  out.height = static_cast<int>(png.height);
  out.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr)) {
    log("png: cannot read " + path + " (" + png.message + ")");
    png_image_free(&png);
    return {};
  }
  return out;
}

}  // namespace engine
