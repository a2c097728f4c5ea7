/*
 * Stores RGBA8 pixels for images and camera targets, and converts between bytes and float colours.
 * Sizes are checked before storage is allocated, and pixel replacements must match the current
 * size, because pixelAt() indexes the buffer from width and height alone. Texture2D calls touch()
 * after its edits, whereas a render target takes its pixels from the backend's read back without
 * it.
 */
#include "platform/render/texture.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/render/image_io.h"

namespace pf {
namespace {

bool validSide(int v) {
    return v >= 1 && v <= Texture2D::kMaxSide;
}

// Widened before multiplying, so the product is formed in size_t; the largest valid texture takes
// 2^30 bytes.
size_t byteCount(int w, int h) {
    return static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
}

// Needs both sides to be at least 1 for the clamps to be valid. In a 4 wide image, (1, 2) starts
// at byte (2 * 4 + 1) * 4 = 36.
Color pixelAt(const std::vector<uint8_t>& px, int w, int h, int x, int y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return colorFromBytes(
        &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4]);
}

}  // namespace

// Halves round up: 0.5 gives 127.5 and becomes 128. Infinity is caught by the upper test before
// the rounding.
uint8_t colorByte(float channel) {
    if (!(channel > 0.0f)) return 0;  // NaN reads as 0
    if (channel >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lround(channel * 255.0f));
}

// Reads four bytes from p. Feeding the result to colorByte() gives the same bytes back.
Color colorFromBytes(const uint8_t* p) {
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::setFilterMode(FilterMode f) {
    // An unchanged mode returns before touch(), so setting it again is not reported as a change.
    if (f == filter_) return;
    filter_ = f;
    touch();
}

void Texture::setWrapMode(WrapMode w) {
    if (w == wrap_) return;
    wrap_ = w;
    touch();
}

Texture2D::Texture2D(int width, int height) {
    resize(width, height);
}

// One bad side resets both: 20000x64 becomes 1x1. Old pixels are not kept, even when the size
// stays the same.
void Texture2D::resize(int width, int height) {
    if (!validSide(width) || !validSide(height)) {
        logWarning("Texture2D size " + std::to_string(width) + "x" + std::to_string(height) +
                   " out of range; using 1x1");
        width = height = 1;
    }
    width_ = width;
    height_ = height;
    pixels_.assign(byteCount(width, height), 0);
    touch();
}

std::shared_ptr<Texture2D> Texture2D::fromRGBA(int width, int height, std::vector<uint8_t> rgba) {
    // Checked before constructing, since the constructor would quietly fall back to 1x1 and no
    // longer match the supplied bytes.
    if (!validSide(width) || !validSide(height)) {
        logError("Texture2D::fromRGBA: size " + std::to_string(width) + "x" + std::to_string(height) +
                 " out of range");
        return nullptr;
    }
    if (rgba.size() != byteCount(width, height)) {
        logError("Texture2D::fromRGBA: " + std::to_string(rgba.size()) + " bytes for " +
                 std::to_string(width) + "x" + std::to_string(height) + " pixels (expected " +
                 std::to_string(byteCount(width, height)) + ")");
        return nullptr;
    }
    auto t = std::make_shared<Texture2D>(width, height);
    t->pixels_ = std::move(rgba);
    return t;
}

std::shared_ptr<Texture2D> Texture2D::decode(const uint8_t* data, size_t size, std::string& error) {
    Image img;
    if (!decodeImage(data, size, img, error)) return nullptr;
    return fromRGBA(img.width, img.height, std::move(img.rgba));
}

std::shared_ptr<Texture2D> Texture2D::loadFile(const std::string& path, std::string& error) {
    Image img;
    if (!readImageFile(path, img, error)) return nullptr;
    return fromRGBA(img.width, img.height, std::move(img.rgba));
}

bool Texture2D::loadImage(const uint8_t* data, size_t size) {
    // Decoding goes into a local image, so size and pixels change together and only after success.
    Image img;
    std::string error;
    if (!decodeImage(data, size, img, error)) {
        logWarning("Texture2D '" + name() + "': " + error);
        return false;
    }
    width_ = img.width;
    height_ = img.height;
    pixels_ = std::move(img.rgba);
    touch();
    return true;
}

Color Texture2D::getPixel(int x, int y) const {
    return pixelAt(pixels_, width_, height_, x, y);
}

void Texture2D::setPixel(int x, int y, Color c) {
    // Unlike getPixel(), which reads the edge pixel for (-1, 0), a write there is dropped.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p =
        &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    p[0] = colorByte(c.r);
    p[1] = colorByte(c.g);
    p[2] = colorByte(c.b);
    p[3] = colorByte(c.a);
    // Runs per pixel written; setPixels() replaces the whole image with one touch().
    touch();
}

bool Texture2D::setPixels(std::vector<uint8_t> rgba) {
    if (rgba.size() != byteCount(width_, height_)) {
        logError("Texture2D '" + name() + "': setPixels with " + std::to_string(rgba.size()) +
                 " bytes, expected " + std::to_string(byteCount(width_, height_)));
        return false;
    }
    pixels_ = std::move(rgba);
    touch();
    return true;
}

std::vector<uint8_t> Texture2D::encodeToPNG() const {
    std::string error;
    std::vector<uint8_t> png = encodePng(width_, height_, pixels_, error);
    // An empty result is taken as failure, and the caller receives it as such.
    if (png.empty()) logError("Texture2D '" + name() + "': " + error);
    return png;
}

// Each side is corrected on its own here, unlike Texture2D::resize(): 20000x64 becomes 1x64.
RenderTexture::RenderTexture(int width, int height, int depthBits)
    : width_(validSide(width) ? width : 1), height_(validSide(height) ? height : 1), depthBits_(depthBits) {
    if (width_ != width || height_ != height)
        logWarning("RenderTexture size " + std::to_string(width) + "x" + std::to_string(height) +
                   " out of range");
    if (depthBits != 0 && depthBits != 16 && depthBits != 24) {
        logWarning("RenderTexture depth of " + std::to_string(depthBits) + " bits; using 24");
        depthBits_ = 24;
    }
    pixels_.assign(byteCount(width_, height_), 0);
}

bool RenderTexture::isPowerOfTwo() const {
    // v & (v - 1) clears the lowest set bit, leaving zero for a single bit: 64 & 63 is 0, but 96 &
    // 95 is 64.
    auto pow2 = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    return pow2(width_) && pow2(height_);
}

Color RenderTexture::getPixel(int x, int y) const {
    return pixelAt(pixels_, width_, height_, x, y);
}

bool RenderTexture::setPixels(std::vector<uint8_t> rgba) {
    if (rgba.size() != byteCount(width_, height_)) {
        logError("RenderTexture '" + name() + "': setPixels with " + std::to_string(rgba.size()) +
                 " bytes, expected " + std::to_string(byteCount(width_, height_)));
        return false;
    }
    // Does not advance renderCount(); that is left to markRendered().
    pixels_ = std::move(rgba);
    return true;
}

}  // namespace pf
