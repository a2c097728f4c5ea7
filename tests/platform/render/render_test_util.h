// A fresh world per test with the render components registered, and builders for the objects most tests
// need: a camera, a box with a material, a probe that counts visibility events.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/log.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/registration.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"

namespace pf::rendertest {

inline constexpr float kFrame = 1.0f / 60.0f;

// Counts the visibility events its object receives.
class VisibilityProbe : public Component {
    PF_COMPONENT(VisibilityProbe)
  public:
    int visible = 0;
    int invisible = 0;
    static void reflect(TypeBuilder<VisibilityProbe>&) {}
    void onBecameVisible() override { ++visible; }
    void onBecameInvisible() override { ++invisible; }
};

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetLogOnce();
        registerRenderComponents();
    }
    RenderSystem& rs() { return RenderSystem::install(world); }
    NullRenderBackend& backend() { return *rs().nullBackend(); }

    // A camera at `position` looking along +z (or turned by `euler` degrees).
    Camera* makeCamera(const std::string& name, Vec3 position = {}, Vec3 euler = {}) {
        Object* o = world.createObject(name);
        o->transform().setPosition(position);
        o->transform().setEulerAngles(euler);
        return o->addComponent<Camera>();
    }
    // A unit box with one material slot.
    MeshRenderer* makeBox(const std::string& name, Vec3 position,
                          const std::shared_ptr<Material>& mat = nullptr) {
        Object* o = world.createObject(name);
        o->transform().setPosition(position);
        o->addComponent<MeshFilter>()->setSharedMesh(boxMesh);
        auto* r = o->addComponent<MeshRenderer>();
        r->setSharedMaterial(mat ? mat : defaultMat);
        return r;
    }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) world.frame(kFrame);
    }

    World world{7};
    std::shared_ptr<Mesh> boxMesh = Mesh::primitive(PrimitiveType::Box);
    std::shared_ptr<Material> defaultMat = [] {
        auto m = std::make_shared<Material>();
        m->setName("Grey");
        return m;
    }();
};

// A directory under the system temp folder, removed at the end of the test.
class TempDir {
  public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ =
            std::filesystem::temp_directory_path() / ("render_test_" + std::string(info->test_suite_name()) +
                                                      "_" + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void expectNear(Vec3 a, Vec3 b, float tol, const std::string& what = {}) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

}  // namespace pf::rendertest
