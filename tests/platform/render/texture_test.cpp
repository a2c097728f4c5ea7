// Textures: PNG round trips through stb (pixels, orientation, alpha), bad and truncated files failing
// cleanly, raw bytes, pixel access and the texture asset loader (images and render textures).
#include "platform/render/texture.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <fstream>

#include "platform/render/image_io.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "tests/platform/render/render_test_util.h"

namespace pf {
namespace {

// Sends a small known image through encoding, files, loading and decoding, and compares stored
// bytes and colours at both ends. sample() makes the image, and writeBytes() puts encoded or
// damaged bytes into a temporary folder, from which the loaders read them back. The loading
// functions report failure by a null result and an error text, loadImage() by false and a log
// line. The last test goes through a build list and the scene manager, so its files have to be on
// disk before the list is loaded.
class TextureTest : public rendertest::RenderTest {};

// The six pixels all differ, so a vertical flip, a mirrored row or swapped colour channels shows
// up when two textures are compared.
std::shared_ptr<Texture2D> sample() {
    // 3 x 2: bottom row red, green, blue; top row white, half-transparent black, clear.
    auto t = std::make_shared<Texture2D>(3, 2);
    t->setPixel(0, 0, Color::red());
    t->setPixel(1, 0, Color::green());
    t->setPixel(2, 0, Color::blue());
    t->setPixel(0, 1, Color::white());
    t->setPixel(1, 1, Color(0, 0, 0, 0.5f));
    t->setPixel(2, 1, Color::clear());
    return t;
}

// Binary mode keeps the bytes exact, and an empty vector still creates an empty file. The stream
// closes on return, so the file is complete when the caller loads it.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(TextureTest, PngRoundTripKeepsPixelsAndOrientation) {
    rendertest::TempDir dir;
    auto t = sample();
    const std::vector<uint8_t> png = t->encodeToPNG();
    ASSERT_GT(png.size(), 8u);
    writeBytes(dir.file("sample.png"), png);

    std::string error;
    auto back = Texture2D::loadFile(dir.file("sample.png"), error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->height(), 2);
    EXPECT_EQ(back->pixels(), t->pixels());
    // Alpha 0.5 is stored as a byte: 0.5 * 255 = 127.5 rounds to 128, so the value read back is
    // 128/255 and not exactly 0.5.
    EXPECT_EQ(back->getPixel(1, 1), Color(0, 0, 0, 128 / 255.0f));

    // In the file the top row comes first, as every image viewer expects.
    int w = 0, h = 0, n = 0;
    // The last argument asks stb for four channels whatever the file holds. A row is then 3 * 4 =
    // 12 bytes, so raw[12] starts the second row of the file, which is the texture's bottom row.
    stbi_uc* raw = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw[0], 255);  // white, top-left
    EXPECT_EQ(raw[1], 255);
    EXPECT_EQ(raw[12 + 0], 255);  // red, bottom-left
    EXPECT_EQ(raw[12 + 1], 0);
    stbi_image_free(raw);

    // The same bytes decode in memory, and into an existing texture (which takes the image's size).
    auto mem = Texture2D::decode(png.data(), png.size(), error);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem->pixels(), t->pixels());
    Texture2D other(16, 16);
    EXPECT_TRUE(other.loadImage(png.data(), png.size()));
    EXPECT_EQ(other.width(), 3);
    EXPECT_EQ(other.getPixel(2, 0), Color::blue());
}

TEST_F(TextureTest, JpegDecodes) {
    // A flat 8 x 8 orange written by stb's JPEG encoder; lossy, so within a few steps.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 64; ++i) rgb.insert(rgb.end(), {240, 120, 16});
    std::vector<uint8_t> jpg;
    // stb may hand over the encoded data in several pieces, so each call appends. The lambda
    // captures nothing, because stb takes a plain function pointer; the vector travels through ctx
    // instead.
    auto append = [](void* ctx, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(ctx);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    ASSERT_NE(stbi_write_jpg_to_func(append, &jpg, 8, 8, 3, rgb.data(), 95), 0);
    std::string error;
    auto t = Texture2D::decode(jpg.data(), jpg.size(), error);
    ASSERT_NE(t, nullptr) << error;
    EXPECT_EQ(t->width(), 8);
    const Color c = t->getPixel(3, 4);
    EXPECT_NEAR(c.r, 240 / 255.0f, 4 / 255.0f);
    EXPECT_NEAR(c.g, 120 / 255.0f, 4 / 255.0f);
    EXPECT_NEAR(c.b, 16 / 255.0f, 4 / 255.0f);
    EXPECT_EQ(c.a, 1);
}

TEST_F(TextureTest, BadOrTruncatedImagesFailCleanly) {
    rendertest::TempDir dir;
    const std::vector<uint8_t> png = sample()->encodeToPNG();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The 8 bytes of "header-only.png" are the PNG signature alone, with no image chunk after it.
    // The text case has to stay first, since the reload check below uses cases[0].
    const Case cases[] = {
        {"text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}},
        {"truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"header-only.png", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"empty.png", {}},
    };
    for (const Case& c : cases) {
        writeBytes(dir.file(c.name), c.bytes);
        std::string error;
        EXPECT_EQ(Texture2D::loadFile(dir.file(c.name), error), nullptr) << c.name;
        EXPECT_NE(error.find(dir.file(c.name)), std::string::npos) << error;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_EQ(Texture2D::loadFile(dir.file("absent.png"), error), nullptr);
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;

    // A failed reload leaves the texture as it was and says why.
    auto t = sample();
    // loadImage() could resize or clear the texture before decoding fails, so both the pixels and
    // the width are compared with their old values.
    const auto before = t->pixels();
    LogCapture log;
    EXPECT_FALSE(t->loadImage(cases[0].bytes.data(), cases[0].bytes.size()));
    EXPECT_EQ(t->pixels(), before);
    EXPECT_EQ(t->width(), 3);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "not a readable PNG or JPEG"));
}

TEST_F(TextureTest, RawBytesAndPixelAccess) {
    std::vector<uint8_t> bytes = {10, 20, 30, 40, 50, 60, 70, 80};
    auto t = Texture2D::fromRGBA(2, 1, bytes);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPixel(1, 0), Color(50 / 255.0f, 60 / 255.0f, 70 / 255.0f, 80 / 255.0f));
    // Reads outside clamp to the edge; writes outside are ignored.
    EXPECT_EQ(t->getPixel(5, -3), t->getPixel(1, 0));
    // The version tells users of the texture that its pixels changed: an ignored write must leave
    // it alone, and a write that lands must raise it.
    const uint64_t v = t->version();
    t->setPixel(2, 0, Color::white());
    EXPECT_EQ(t->version(), v);
    // 2 clamps to 1 and is stored as 255, -1 clamps to 0, and 0.5 becomes 127.5 and rounds up to
    // 128.
    t->setPixel(0, 0, Color(2, -1, 0.5f, 1));  // clamped and rounded
    EXPECT_EQ(t->pixels()[0], 255);
    EXPECT_EQ(t->pixels()[1], 0);
    EXPECT_EQ(t->pixels()[2], 128);
    EXPECT_GT(t->version(), v);

    LogCapture log;
    // 2 x 2 needs 16 bytes and gets 8, a width of 0 is refused even with no bytes, and setPixels()
    // gets 3 bytes where 8 are needed. Of these three refusals, two log a message containing
    // "expected".
    EXPECT_EQ(Texture2D::fromRGBA(2, 2, bytes), nullptr);
    EXPECT_EQ(Texture2D::fromRGBA(0, 1, {}), nullptr);
    EXPECT_FALSE(t->setPixels({1, 2, 3}));
    EXPECT_EQ(log.count("expected"), 2);
    Texture2D fresh(4, 4);
    EXPECT_EQ(fresh.getPixel(3, 3), Color::clear());
}

TEST_F(TextureTest, TextureAssetsLoadImagesAndRenderTextures) {
    rendertest::TempDir dir;
    writeBytes(dir.file("logo.png"), sample()->encodeToPNG());
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before loadBuildList() reads it.
    std::ofstream(dir.file("minimap.json"))
        << R"({"renderTexture": {"width": 128, "height": 64, "depth": 16}})";
    std::ofstream(dir.file("build.json")) << R"({"format": "citygame-build", "scenes": [],
        "assets": [{"kind": "texture", "name": "logo", "file": "logo.png"},
                   {"kind": "texture", "name": "minimap", "file": "minimap.json"}]})";
    SceneManager& sm = SceneManager::install(world);
    ASSERT_EQ(sm.loadBuildList(dir.file("build.json")), std::nullopt);
    auto logo = sm.assets().get<Texture2D>("logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->getPixel(0, 0), Color::red());
    auto rt = sm.assets().get<RenderTexture>("minimap");
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->width(), 128);
    EXPECT_EQ(rt->depthBits(), 16);
    // The name exists, but as another type: the lookup gives null instead of a wrongly typed
    // pointer.
    EXPECT_EQ(sm.assets().get<RenderTexture>("logo"), nullptr);

    // A camera's target texture by name; a plain texture there is refused.
    const Json doc = Json::parse(R"({"objects": [{"id": 1, "name": "mini", "components": [
        {"type": "Camera", "fields": {"targetTexture": {"asset": "minimap"}}}]}]})");
    ASSERT_EQ(loadSceneDocument(world, doc, "mini.json", sm.assets()), std::nullopt);
    // The camera must hold the very object the asset table returned, not a second render texture
    // made from the same file.
    EXPECT_EQ(world.find("mini")->getComponent<Camera>()->targetTexture.ptr, rt);
    const Json bad = Json::parse(R"({"objects": [{"id": 1, "name": "mini", "components": [
        {"type": "Camera", "fields": {"targetTexture": {"asset": "logo"}}}]}]})");
    EXPECT_TRUE(loadSceneDocument(world, bad, "bad.json", sm.assets()).has_value());

    std::ofstream(dir.file("bad.json")) << R"({"renderTexture": {"width": 128, "depth": 8}})";
    std::ofstream(dir.file("build2.json")) << R"({"format": "citygame-build", "scenes": [],
        "assets": [{"kind": "texture", "name": "broken", "file": "bad.json"}]})";
    // The error comes from loading the list itself, before anyone asks for the texture, and it
    // names the asset.
    auto err = sm.loadBuildList(dir.file("build2.json"));
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("asset 'broken'"), std::string::npos) << *err;
}

}  // namespace
}  // namespace pf
