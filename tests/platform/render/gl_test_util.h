// A render test world drawing through the offscreen GL backend, skipped (with the reason) where EGL gives no
// OpenGL 3.3 core context, and reading of the presented pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/render/gl_backend.h"
#include "platform/render/light.h"
#include "tests/platform/render/render_test_util.h"

namespace pf::gltest {

struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
    bool near(Pixel o, int tol) const {
        return std::abs(r - o.r) <= tol && std::abs(g - o.g) <= tol && std::abs(b - o.b) <= tol &&
               std::abs(a - o.a) <= tol;
    }
};

inline std::ostream& operator<<(std::ostream& os, Pixel p) {
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

inline Pixel bytes(Color c) {
    return {colorByte(c.r), colorByte(c.g), colorByte(c.b), colorByte(c.a)};
}

// Pixel (x, y) of an RGBA8 buffer, bottom row first.
inline Pixel pixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const uint8_t* p =
        &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Why this machine has no offscreen GL, or empty when it has.
inline std::string offscreenUnavailableReason() {
    std::string error;
    auto b = GLRenderBackend::createOffscreen(4, 4, error);
    return b ? std::string() : error.empty() ? std::string("unknown error") : error;
}

class GLRenderTest : public rendertest::RenderTest {
  protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    // The background of makeGLCamera's cameras.
    static constexpr Color kBackground{0.1f, 0.2f, 0.4f, 1};

    void SetUp() override {
        RenderTest::SetUp();
        std::string error;
        auto b = GLRenderBackend::createOffscreen(kWidth, kHeight, error);
        if (!b) GTEST_SKIP() << "no offscreen OpenGL 3.3 core context from EGL: " << error;
        gl = b.get();
        rs().setBackend(std::move(b));
    }

    // A camera at the origin looking along +z that clears to kBackground.
    Camera* makeGLCamera(const std::string& name = "cam", Vec3 position = {}, Vec3 euler = {}) {
        Camera* c = makeCamera(name, position, euler);
        c->clearFlags = CameraClearFlags::SolidColor;
        c->backgroundColor = kBackground;
        return c;
    }
    // A directional light shining along the direction the euler angles turn +z to.
    Light* makeSun(Vec3 euler = {}, float intensity = 1, Color color = Color::white()) {
        Object* o = world.createObject("sun");
        o->transform().setEulerAngles(euler);
        Light* l = o->addComponent<Light>();
        l->type = LightType::Directional;
        l->intensity = intensity;
        l->color = color;
        return l;
    }
    std::shared_ptr<Material> material(const std::string& shader, Color c) {
        auto m = std::make_shared<Material>(shader);
        m->setName(shader);
        m->setColor(c);
        return m;
    }

    // One frame, then the presented image.
    void render() {
        frames(1);
        ASSERT_TRUE(gl->readPixels(pixels, width, height));
    }
    Pixel at(int x, int y) const { return pixelAt(pixels, width, x, y); }
    Pixel centre() const { return at(width / 2, height / 2); }

    GLRenderBackend* gl = nullptr;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};

}  // namespace pf::gltest
