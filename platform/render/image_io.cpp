/*
 * Converts between encoded images and raw pixels, in memory or on disk. The file functions are
 * thin wrappers: reading loads the whole file and passes it to the decoder, writing encodes first
 * and then stores the bytes. stb is built without its own file access, so streams do that work.
 * Failures come back as false or an empty vector, with the reason in `error`.
 */
#include "platform/render/image_io.h"

#include <cstring>
#include <fstream>
#include <iterator>

// The one place the stb implementations are compiled; through <stb/...> they are system headers, so their
// code does not trip the project's warning flags.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace pf {
namespace {

// Largest side accepted, in pixels: bigger images are almost certainly corrupt headers.
constexpr int kMaxImageSide = 16384;

// Row y lands at height - 1 - y: with three rows, 0 goes to 2, 1 stays and 2 goes to 0. The
// buffers must not overlap, since rows are copied straight across.
void flipRows(const uint8_t* src, uint8_t* dst, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + row * static_cast<size_t>(height - 1 - y), src + row * static_cast<size_t>(y), row);
}

// stb's write callback; `context` is the vector given by encodePng. Appending keeps the output
// right however many pieces stb delivers.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

// `out` is written only after the checks have passed, so a rejected image leaves its old contents
// in place.
bool decodeImage(const uint8_t* data, size_t size, Image& out, std::string& error) {
    if (!data || size == 0) {
        error = "empty image data";
        return false;
    }
    // stb takes the length as an int, so a larger size would not survive the cast below.
    if (size > static_cast<size_t>(INT32_MAX)) {
        error = "image data too large";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb return RGBA whatever the file stores, so `channels` plays no part in
    // the buffer size.
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) {
        const char* why = stbi_failure_reason();
        error = std::string("not a readable PNG or JPEG image (") + (why ? why : "unknown reason") + ")";
        return false;
    }
    // At the limit, 16384 x 16384 x 4 is 1 GiB. The pixels belong to stb and must be freed on this
    // path too.
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
        stbi_image_free(pixels);
        error = "image size " + std::to_string(w) + "x" + std::to_string(h) + " out of range";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    flipRows(pixels, out.rgba.data(), w, h);
    stbi_image_free(pixels);
    return true;
}

bool readImageFile(const std::string& path, Image& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!decodeImage(bytes.data(), bytes.size(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::vector<uint8_t> encodePng(int width, int height, const std::vector<uint8_t>& rgba, std::string& error) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        error = "image size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
        return out;
    }
    const size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // A 2x2 image needs exactly 16 bytes; a shorter buffer would be read past its end by flipRows.
    if (rgba.size() != expected) {
        error = "pixel buffer holds " + std::to_string(rgba.size()) + " bytes, expected " +
                std::to_string(expected);
        return out;
    }
    std::vector<uint8_t> topFirst(expected);
    flipRows(rgba.data(), topFirst.data(), width, height);
    if (!stbi_write_png_to_func(appendBytes, &out, width, height, 4, topFirst.data(), width * 4)) {
        error = "PNG encoding failed";
        // Drops partial output, because callers recognise failure by an empty result.
        out.clear();
    }
    return out;
}

bool writePngFile(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                  std::string& error) {
    // Encoding comes before opening, so bad input does not truncate an existing file.
    std::vector<uint8_t> png = encodePng(width, height, rgba, error);
    if (png.empty()) return false;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace pf
