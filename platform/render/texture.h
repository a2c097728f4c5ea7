// Textures: Texture2D (decoded from PNG or JPEG, or built from RGBA bytes, with pixel access) and
// RenderTexture (a camera target whose pixels are readable after rendering). Both are assets of kind
// "texture". Pixels are RGBA8 with the bottom row first: (0, 0) is the bottom-left pixel, as texture
// coordinates have it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/render/render_resource.h"
#include "platform/scene/asset_library.h"

namespace pf {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Repeat, Clamp };

class Texture : public Asset, public RenderResource {
  public:
    static constexpr const char* kKind = "texture";
    const char* kind() const override { return kKind; }
    virtual int width() const = 0;   // pixels
    virtual int height() const = 0;  // pixels

    FilterMode filterMode() const { return filter_; }
    void setFilterMode(FilterMode f);
    WrapMode wrapMode() const { return wrap_; }
    void setWrapMode(WrapMode w);

  private:
    FilterMode filter_ = FilterMode::Bilinear;
    WrapMode wrap_ = WrapMode::Repeat;
};

class Texture2D : public Texture {
  public:
    // Largest side in pixels.
    static constexpr int kMaxSide = 16384;

    // Transparent black; a size outside 1..kMaxSide is logged and becomes 1x1.
    Texture2D(int width, int height);

    // Null (logged) when the byte count is not width * height * 4 or the size is out of range.
    static std::shared_ptr<Texture2D> fromRGBA(int width, int height, std::vector<uint8_t> rgba);
    // PNG or JPEG bytes; null with `error` set when they do not decode.
    static std::shared_ptr<Texture2D> decode(const uint8_t* data, size_t size, std::string& error);
    static std::shared_ptr<Texture2D> loadFile(const std::string& path, std::string& error);

    int width() const override { return width_; }
    int height() const override { return height_; }

    // Replaces size and pixels with a decoded PNG or JPEG; on a bad image the texture is left as it was,
    // and the reason is logged.
    bool loadImage(const uint8_t* data, size_t size);
    // Transparent black pixels of the new size.
    void resize(int width, int height);

    // Coordinates outside the texture are clamped to its edge.
    Color getPixel(int x, int y) const;
    // Channels are clamped to 0..1 and rounded to 8 bits; writes outside the texture are ignored.
    void setPixel(int x, int y, Color c);
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // False (logged) when the byte count is not width * height * 4.
    bool setPixels(std::vector<uint8_t> rgba);

    std::vector<uint8_t> encodeToPNG() const;

  private:
    int width_ = 1;
    int height_ = 1;
    std::vector<uint8_t> pixels_;
};

class RenderTexture : public Texture {
  public:
    // depthBits is 0, 16 or 24 (others are logged and become 24); sizes outside 1..16384 become 1.
    RenderTexture(int width, int height, int depthBits = 24);

    int width() const override { return width_; }
    int height() const override { return height_; }
    int depthBits() const { return depthBits_; }
    bool isPowerOfTwo() const;

    // What the last camera that rendered into it left, bottom row first; transparent black before that.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    Color getPixel(int x, int y) const;
    // Backends write the rendered image back here; false (logged) on a wrong byte count.
    bool setPixels(std::vector<uint8_t> rgba);
    // A backend may skip the read back of a target nobody reads (a minimap shown only on screen).
    bool readable = true;
    // Frames rendered into it, so a reader can tell fresh content.
    uint64_t renderCount() const { return renderCount_; }
    void markRendered() { ++renderCount_; }

  private:
    int width_;
    int height_;
    int depthBits_;
    std::vector<uint8_t> pixels_;
    uint64_t renderCount_ = 0;
};

// Bytes of a colour: channels clamped to 0..1 and rounded to the nearest of 256 steps.
uint8_t colorByte(float channel);
Color colorFromBytes(const uint8_t* rgba);

}  // namespace pf
