// The render system over the null backend: frustum visibility and its events, culling masks, the record of
// draws per camera in depth order, sprites and lines in the record, screen size, render textures and
// screenshots.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/image_io.h"
#include "platform/render/line_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/texture.h"
#include "tests/platform/render/render_test_util.h"

namespace pf {
namespace {

using rendertest::VisibilityProbe;

class RenderSystemTest : public rendertest::RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        registerComponent<VisibilityProbe>();
    }
};

TEST_F(RenderSystemTest, MovingOutOfViewSendsOneInvisibleEventAndBackOneVisible) {
    makeCamera("cam");
    MeshRenderer* box = makeBox("box", {0, 0, 10});
    auto* probe = box->object().addComponent<VisibilityProbe>();
    auto* other = box->object().addComponent<VisibilityProbe>();  // every component of the object hears it
    EXPECT_FALSE(box->isVisible());

    frames();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(probe->visible, 1);
    EXPECT_EQ(other->visible, 1);
    frames(3);
    EXPECT_EQ(probe->visible, 1);

    struct Step {
        Vec3 position;
        bool visible;
    };
    const Step steps[] = {
        {{0, 0, -10}, false},                           // behind the camera
        {{0, 0, 5}, true},      {{0, 0, 1500}, false},  // past the far plane
        {{30, 0, 10}, false},                           // off to the side: still out, no new event
        {{10.6f, 0, 10}, true},                         // the box's near edge just inside the right plane
        {{0, 0, 0}, true},  // around the camera, across the near plane: still in, no new event
    };
    int visible = 1, invisible = 0;
    for (const Step& s : steps) {
        const bool was = box->isVisible();
        box->transform().setPosition(s.position);
        frames(2);
        EXPECT_EQ(box->isVisible(), s.visible) << toString(s.position);
        if (s.visible && !was) ++visible;
        if (!s.visible && was) ++invisible;
        EXPECT_EQ(probe->visible, visible) << toString(s.position);
        EXPECT_EQ(probe->invisible, invisible) << toString(s.position);
    }
    EXPECT_EQ(probe->visible, 3);
    EXPECT_EQ(probe->invisible, 2);
    EXPECT_EQ(other->invisible, 2);
}

TEST_F(RenderSystemTest, VisibleByAnyCameraDisabledRenderersAndInactiveObjects) {
    Camera* front = makeCamera("front");
    Camera* back = makeCamera("back", {0, 0, 20}, {0, 180, 0});
    MeshRenderer* box = makeBox("box", {0, 0, -10});  // behind `front`, in front of `back`
    auto* probe = box->object().addComponent<VisibilityProbe>();
    frames();
    EXPECT_TRUE(box->isVisible());
    back->setEnabled(false);
    frames();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(probe->invisible, 1);
    box->transform().setPosition({0, 0, 10});
    frames();
    EXPECT_EQ(probe->visible, 2);

    // A disabled renderer is invisible (the object still hears it).
    box->setEnabled(false);
    frames();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(probe->invisible, 2);
    box->setEnabled(true);
    frames();
    EXPECT_EQ(probe->visible, 3);

    // An inactive object drops its visibility without callbacks; coming back in view tells it again.
    box->object().setActive(false);
    frames();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(probe->invisible, 2);
    box->object().setActive(true);
    frames();
    EXPECT_EQ(probe->visible, 4);

    // The culling mask hides layers from a camera.
    box->object().setLayer(5);
    front->cullingMask = ~(1u << 5);
    frames();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(probe->invisible, 3);
    front->cullingMask = 1u << 5;
    frames();
    EXPECT_TRUE(box->isVisible());
}

// Destroys its own object when it becomes invisible, as effect clean-up code does.
class DestroyWhenHidden : public Component {
    PF_COMPONENT(DestroyWhenHidden)
  public:
    static void reflect(TypeBuilder<DestroyWhenHidden>&) {}
    void onBecameInvisible() override { world().destroy(&object()); }
};

TEST_F(RenderSystemTest, HandlersMayDestroyTheObjectTheyAreTold) {
    registerComponent<DestroyWhenHidden>();
    makeCamera("cam");
    MeshRenderer* box = makeBox("box", {0, 0, 10});
    box->object().addComponent<DestroyWhenHidden>();
    auto* probe = box->object().addComponent<VisibilityProbe>();
    Ref<Object> handle(&box->object());
    frames();
    box->transform().setPosition({0, 0, -10});
    frames();
    EXPECT_FALSE(handle);
    (void)probe;  // destroyed with its object; it may or may not have heard the event first
    frames(2);
}

TEST_F(RenderSystemTest, DrawRecordsFollowCameraDepthThenSceneOrder) {
    Camera* late = makeCamera("late");
    late->depth = 1;
    Camera* early = makeCamera("early");
    early->depth = -1;
    Camera* rtCam = makeCamera("rt");
    rtCam->targetTexture.ptr = std::make_shared<RenderTexture>(64, 32);
    rtCam->depth = 9;
    rtCam->cullingMask = 1u << 3;  // sees nothing

    auto red = std::make_shared<Material>();
    red->setName("red");
    MeshRenderer* a = makeBox("a", {1, 2, 10});
    a->transform().setEulerAngles({0, 30, 0});
    MeshRenderer* b = makeBox("b", {-1, 0, 8}, red);
    b->setSharedMaterials({red, nullptr, defaultMat});  // one sub-mesh: slot 2 draws it again
    MeshRenderer* hidden = makeBox("hidden", {0, 0, -10});
    MeshRenderer* off = makeBox("off", {0, 0, 10});
    off->setEnabled(false);
    frames();

    NullRenderBackend& nb = backend();
    ASSERT_EQ(nb.cameras().size(), 3u);
    EXPECT_EQ(nb.cameras()[0].get(), rtCam);
    EXPECT_EQ(nb.cameras()[1].get(), early);
    EXPECT_EQ(nb.cameras()[2].get(), late);
    const auto& d = nb.draws();
    ASSERT_EQ(d.size(), 6u);
    const Camera* camOrder[] = {early, early, early, late, late, late};
    const Renderer* rendererOrder[] = {a, b, b, a, b, b};
    for (size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i].camera.get(), camOrder[i]) << i;
        EXPECT_EQ(d[i].renderer.get(), rendererOrder[i]) << i;
        EXPECT_EQ(d[i].mesh, boxMesh);
        EXPECT_EQ(d[i].kind, DrawKind::Mesh);
        EXPECT_EQ(d[i].subMesh, 0);
    }
    EXPECT_EQ(d[0].material, defaultMat);
    EXPECT_EQ(d[1].material, red);
    EXPECT_EQ(d[2].material, defaultMat);
    EXPECT_EQ(d[0].localToWorld, Mat4::TRS({1, 2, 10}, a->transform().rotation(), {1, 1, 1}));
    EXPECT_EQ(nb.drawCountOf(*hidden), 0);
    EXPECT_EQ(nb.drawCountOf(*off), 0);
    EXPECT_EQ(rtCam->targetTexture->renderCount(), 1u);

    // The record is of the last frame only.
    world.destroy(&a->object());
    frames();
    EXPECT_EQ(nb.draws().size(), 4u);
    EXPECT_EQ(nb.framesBegun(), 2u);
    EXPECT_EQ(nb.framesPresented(), 2u);
}

TEST_F(RenderSystemTest, ChildrenDrawWithTheFullTransformChain) {
    makeCamera("cam");
    Object* parent = world.createObject("parent");
    parent->transform().setPosition({0, 0, 20});
    parent->transform().setLocalScale({2, 2, 2});
    MeshRenderer* child = makeBox("child", {});
    child->transform().setParent(&parent->transform(), false);
    child->transform().setLocalPosition({1, 0, 0});
    frames();
    ASSERT_EQ(backend().draws().size(), 1u);
    const Mat4 m = backend().draws()[0].localToWorld;
    rendertest::expectNear(m.multiplyPoint3x4({0.5f, 0, 0}), {3, 0, 20}, 1e-5f);
    rendertest::expectNear(child->bounds()->size(), {2, 2, 2}, 1e-5f);
}

TEST_F(RenderSystemTest, SpritesAndLinesDrawAsMeshes) {
    makeCamera("cam");
    auto tex = std::make_shared<Texture2D>(200, 100);
    Object* so = world.createObject("sprite");
    so->transform().setPosition({0, 0, 5});
    auto* sprite = so->addComponent<SpriteRenderer>();
    sprite->sprite = Sprite::create(tex, {0, 0, 100, 100}, {0.5f, 0}, 100);
    sprite->color = Color(1, 1, 1, 0.5f);
    sprite->flipX = true;

    Object* lo = world.createObject("line");
    auto* line = lo->addComponent<LineRenderer>();
    line->positions = {{-1, 0, 6}, {1, 0, 6}, {1, 1, 6}};
    line->width = 0.2f;
    line->color = Color::green();
    frames();

    const auto& d = backend().draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].kind, DrawKind::Sprite);
    EXPECT_EQ(d[0].material->mainTexture(), tex);
    EXPECT_EQ(d[0].material->color(), Color(1, 1, 1, 0.5f));
    EXPECT_EQ(d[0].material->shaderName(), "Sprites/Default");
    rendertest::expectNear(d[0].mesh->bounds().min(), {-0.5f, 0, 0}, 1e-6f);
    rendertest::expectNear(d[0].mesh->bounds().max(), {0.5f, 1, 0}, 1e-6f);
    EXPECT_EQ(d[0].mesh->uv()[0], Vec2(0.5f, 0));  // flipped: the left edge samples the rect's right
    EXPECT_TRUE(sprite->isVisible());

    EXPECT_EQ(d[1].kind, DrawKind::Line);
    EXPECT_EQ(d[1].mesh->triangleCount(), 4);
    EXPECT_EQ(d[1].mesh->colors()[0], Color::green());
    EXPECT_EQ(d[1].material->shaderName(), "Lines/Default");
    // The band turns to the camera: the first segment, seen straight on, spreads its width along y.
    const auto& lv = d[1].mesh->vertices();
    ASSERT_EQ(lv.size(), 8u);
    rendertest::expectNear(lv[0], {-1, -0.1f, 6}, 1e-6f);
    rendertest::expectNear(lv[1], {-1, 0.1f, 6}, 1e-6f);
    rendertest::expectNear(lv[2], {1, 0.1f, 6}, 1e-6f);
    rendertest::expectNear(lv[3], {1, -0.1f, 6}, 1e-6f);

    // Same sprite next frame: the same quad, no rebuild.
    const auto quad = d[0].mesh;
    const uint64_t version = quad->version();
    frames();
    EXPECT_EQ(backend().draws()[0].mesh, quad);
    EXPECT_EQ(quad->version(), version);
}

TEST_F(RenderSystemTest, ScreenSizeFramebufferAndScreenshots) {
    EXPECT_EQ(Screen::width(world), 1280);
    EXPECT_EQ(Screen::height(world), 720);
    backend().setScreenSize(64, 32);
    rendertest::TempDir dir;
    LogCapture log;
    EXPECT_FALSE(rs().captureScreenshot(dir.file("none.png")));
    EXPECT_TRUE(log.contains(LogLevel::Error, "no frame has been presented"));

    Camera* cam = makeCamera("cam");
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(1, 0, 0, 0);
    Camera* corner = makeCamera("corner");
    corner->depth = 1;
    corner->rect = {0, 0, 0.5f, 0.5f};
    corner->backgroundColor = Color(0, 0, 1, 1);
    frames();
    EXPECT_EQ(Screen::width(world), 64);
    EXPECT_EQ(cam->pixelWidth(), 64);

    ASSERT_TRUE(rs().captureScreenshot(dir.file("shot.png")));
    std::string error;
    auto shot = Texture2D::loadFile(dir.file("shot.png"), error);
    ASSERT_NE(shot, nullptr) << error;
    EXPECT_EQ(shot->width(), 64);
    EXPECT_EQ(shot->height(), 32);
    EXPECT_EQ(shot->getPixel(63, 31), Color(1, 0, 0, 1));  // the screen is opaque
    EXPECT_EQ(shot->getPixel(0, 0), Color(0, 0, 1, 1));    // the second camera's bottom-left quarter
    EXPECT_EQ(shot->getPixel(31, 15), Color(0, 0, 1, 1));
    EXPECT_EQ(shot->getPixel(32, 15), Color(1, 0, 0, 1));

    ASSERT_TRUE(rs().captureScreenshot(dir.file("big.png"), 2));
    auto big = Texture2D::loadFile(dir.file("big.png"), error);
    ASSERT_NE(big, nullptr) << error;
    EXPECT_EQ(big->width(), 128);
    EXPECT_EQ(big->height(), 64);
    EXPECT_EQ(big->getPixel(63, 31), Color(0, 0, 1, 1));
    EXPECT_EQ(big->getPixel(64, 31), Color(1, 0, 0, 1));

    auto asTexture = rs().captureScreenshotTexture(0);  // a factor below 1 is clamped, logged
    ASSERT_NE(asTexture, nullptr);
    EXPECT_EQ(asTexture->width(), 64);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "size factor 0"));

    EXPECT_FALSE(rs().captureScreenshot(dir.file("missing/dir/shot.png")));
    EXPECT_TRUE(log.contains(LogLevel::Error, "cannot write"));
}

TEST_F(RenderSystemTest, RenderTexturesHoldWhatTheirCameraCleared) {
    auto rt = std::make_shared<RenderTexture>(8, 4, 16);
    Camera* cam = makeCamera("minimap");
    cam->targetTexture.ptr = rt;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0, 1, 0, 0.5f);
    cam->rect = {0.5f, 0, 0.5f, 1};
    EXPECT_EQ(rt->getPixel(7, 3), Color(0, 0, 0, 0));
    frames();
    EXPECT_EQ(rt->renderCount(), 1u);
    EXPECT_EQ(rt->getPixel(7, 3), Color(0, 1, 0, 128 / 255.0f));
    EXPECT_EQ(rt->getPixel(0, 0), Color(0, 0, 0, 0));
    EXPECT_TRUE(rt->isPowerOfTwo());
    EXPECT_EQ(rt->depthBits(), 16);
}

TEST_F(RenderSystemTest, BackendsByName) {
    auto b = createRenderBackend("null");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name(), "null");
    LogCapture log;
    EXPECT_EQ(createRenderBackend("vulkan"), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "Unknown render backend 'vulkan'"));

    auto nb = std::make_unique<NullRenderBackend>(320, 200);
    rs().setBackend(std::move(nb));
    EXPECT_EQ(Screen::width(world), 320);
    rs().setBackend(nullptr);
    EXPECT_EQ(Screen::width(world), 1280);
}

// The headless screen keeps its clears and paints them only when read: what a read returns must be what
// painting every clear at once would have left, over many frames of partial and full clears.
TEST(NullBackendPixels, AReadShowsEveryClearSinceTheLastFullOne) {
    constexpr int W = 8, H = 4;
    NullRenderBackend nb(W, H);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_FALSE(nb.readPixels(px, w, h));
    std::vector<uint8_t> expected(W * H * 4, 0);
    auto clear = [&](int x, int y, int cw, int ch, Color c) {
        CameraView v;
        v.clearFlags = CameraClearFlags::SolidColor;
        v.pixelRect = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(cw),
                       static_cast<float>(ch)};
        v.backgroundColor = c;
        nb.drawCamera(v, {});
        for (int py = std::max(y, 0); py < std::min(y + ch, H); ++py)
            for (int pxl = std::max(x, 0); pxl < std::min(x + cw, W); ++pxl) {
                uint8_t* p = &expected[(static_cast<size_t>(py) * W + pxl) * 4];
                p[0] = colorByte(c.r), p[1] = colorByte(c.g), p[2] = colorByte(c.b), p[3] = 255;
            }
    };
    for (int frame = 0; frame < 200; ++frame) {
        SCOPED_TRACE(frame);
        nb.beginFrame({});
        // Partial clears only for long runs (more than the backend folds at once), a full one now and then,
        // and some partly off screen.
        clear(frame % 9 - 1, frame % 4, 3, 2, Color(static_cast<float>(frame % 200) / 200.f, 0.5f, 0, 0.5f));
        if (frame % 90 == 89) clear(0, 0, W, H, Color(0, 0, 1, 1));
        nb.present();
        if (frame % 13 == 0 || frame % 90 == 89) {
            ASSERT_TRUE(nb.readPixels(px, w, h));
            EXPECT_EQ(w, W);
            EXPECT_EQ(h, H);
            EXPECT_EQ(px, expected);
            ASSERT_TRUE(nb.readPixels(px, w, h));  // a second read of the same frame
            EXPECT_EQ(px, expected);
        }
    }
    // A new size starts from a black screen.
    nb.setScreenSize(2, 2);
    nb.beginFrame({});
    nb.present();
    ASSERT_TRUE(nb.readPixels(px, w, h));
    EXPECT_EQ(px, std::vector<uint8_t>(2 * 2 * 4, 0));
}

}  // namespace
}  // namespace pf
