// Image files through stb: PNG and JPEG decoding, PNG encoding. Pixel buffers are RGBA8 with the bottom row
// first (the texture and framebuffer order used throughout rendering); files store the top row first, so
// both directions flip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, bottom row first
};

// False with `error` set when the bytes are not a PNG or JPEG image stb can read.
bool decodeImage(const uint8_t* data, size_t size, Image& out, std::string& error);
bool readImageFile(const std::string& path, Image& out, std::string& error);

// PNG bytes of an RGBA8 buffer (bottom row first); empty with `error` set on bad sizes.
std::vector<uint8_t> encodePng(int width, int height, const std::vector<uint8_t>& rgba, std::string& error);
bool writePngFile(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                  std::string& error);

}  // namespace pf
