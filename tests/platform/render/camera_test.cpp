// Cameras: world, viewport and screen conversions (centre, edges, round trips, viewport rects, orthographic,
// texture targets), rays, the projection's winding, the main camera rule and the render order.
#include "platform/render/camera.h"

#include <gtest/gtest.h>

#include "platform/render/texture.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "tests/platform/render/render_test_util.h"

namespace pf {
namespace {

using rendertest::expectNear;

// Sets camera fields directly and at once compares the results with values worked out by hand for
// a screen of 1280 by 720 pixels, so a conversion has to use the fields as they stand at the call.
// Screen and viewport points start at the bottom left, and their z is the distance in front of the
// camera. Conversions come first, since rays, winding and projection are then checked through
// them. The last tests cover which camera is picked from a world, in what order cameras are
// listed, and how their fields load from JSON.
class CameraTest : public rendertest::RenderTest {};

TEST_F(CameraTest, PointInFrontMapsToTheScreenCentre) {
    struct Case {
        Vec3 position, euler;
        float fov;
        bool ortho;
    };
    // Rolls, turns past 180 degrees and a different field of view must not matter: a point
    // straight ahead stays in the centre. The last case shows the same for a parallel view.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 60, false},
        {{3, 2, -7}, {20, 45, 0}, 60, false},
        {{-10, 5, 4}, {0, 270, 30}, 90, false},
        {{1, 1, 1}, {35, 120, 10}, 60, true},
    };
    for (const Case& c : cases) {
        Camera* cam = makeCamera("cam", c.position, c.euler);
        cam->fieldOfView = c.fov;
        cam->orthographic = c.ortho;
        // Ten metres along the camera's own forward, so z must read 10 however the camera is
        // turned.
        const Vec3 p = c.position + cam->transform().forward() * 10.0f;
        expectNear(cam->worldToScreenPoint(p), {640, 360, 10}, 1e-3f, "screen");
        expectNear(cam->worldToViewportPoint(p), {0.5f, 0.5f, 10}, 1e-5f, "viewport");
        // Removed at once, so the next case starts without this camera.
        world.destroyImmediate(&cam->object());
    }
}

TEST_F(CameraTest, EdgesOfTheFieldOfViewMapToTheScreenEdges) {
    Camera* cam = makeCamera("cam");
    const float h = 10.0f * std::tan(radians(30.0f));  // half height at 10 m for 60 degrees
    // The field of view is vertical and the width follows from the aspect: h is about 5.77 m and w
    // about 10.26 m.
    const float w = h * 1280.0f / 720.0f;
    // A point at height h lies on the top edge, so y is 720 and not 0: screen y grows upwards.
    expectNear(cam->worldToScreenPoint({0, h, 10}), {640, 720, 10}, 1e-2f);
    expectNear(cam->worldToScreenPoint({-w, -h, 10}), {0, 0, 10}, 1e-2f);
    expectNear(cam->worldToViewportPoint({w, 0, 10}), {1, 0.5f, 10}, 1e-5f);
    // A point behind the camera reads a negative distance.
    EXPECT_LT(cam->worldToScreenPoint({0, 0, -5}).z, 0);

    cam->orthographic = true;
    // The size is half the height of the view: at 5 the view is 10 m high, so y = 1 gives 0.5 + 1
    // / 10 = 0.6. The distance of 40 changes z but not x or y.
    cam->orthographicSize = 5;
    expectNear(cam->worldToViewportPoint({0, 1, 40}), {0.5f, 0.6f, 40}, 1e-5f);
    expectNear(cam->worldToViewportPoint({5 * 1280.0f / 720.0f, -5, 3}), {1, 0, 3}, 1e-5f);
}

TEST_F(CameraTest, ConversionsRoundTrip) {
    struct Case {
        Vec3 position, euler;
        Rect rect;
        bool ortho;
    };
    // The second case has an offset rect and the third a narrow one, so the conversions must undo
    // the rect's origin as well as its size.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 1, 1}, false},
        {{5, 3, -2}, {15, 200, 5}, {0.25f, 0.1f, 0.5f, 0.6f}, false},
        {{-4, 8, 9}, {60, 30, 0}, {0, 0, 0.3f, 1}, true},
    };
    // The third point lies outside a 60 degree view: at 3 m that reaches about 1.73 m up and 3.08
    // m sideways. Conversions must carry on past the edges instead of clamping, or the round trip
    // would lose it.
    const Vec3 points[] = {{0, 0, 10}, {3, -2, 25}, {-7, 4, 3}, {1, 1, 100}};
    for (const Case& c : cases) {
        Camera* cam = makeCamera("cam", c.position, c.euler);
        cam->rect = c.rect;
        cam->orthographic = c.ortho;
        for (Vec3 local : points) {
            // Taken as local to the camera, so the points stay in front of it in every case; z is
            // then also the expected distance.
            const Vec3 p = cam->transform().transformPoint(local);
            expectNear(cam->screenToWorldPoint(cam->worldToScreenPoint(p)), p, 2e-3f, "screen round trip");
            expectNear(cam->viewportToWorldPoint(cam->worldToViewportPoint(p)), p, 2e-3f,
                       "viewport round trip");
            // In the second case the rect starts at x = 0.25 * 1280 = 320, so this pixel is
            // outside the camera's own area and must still convert both ways.
            const Vec3 s{100, 200, 12};
            expectNear(cam->worldToScreenPoint(cam->screenToWorldPoint(s)), s, 2e-2f, "world round trip");
        }
        world.destroyImmediate(&cam->object());
    }
}

TEST_F(CameraTest, ViewportRectPlacesTheCameraOnPartOfTheScreen) {
    Camera* cam = makeCamera("cam");
    // The right half and the lower half: x starts at 640, and y = 0 is the bottom of the screen.
    cam->rect = {0.5f, 0, 0.5f, 0.5f};
    EXPECT_EQ(cam->pixelRect(), Rect(640, 0, 640, 360));
    EXPECT_EQ(cam->pixelWidth(), 640);
    EXPECT_EQ(cam->pixelHeight(), 360);
    EXPECT_FLOAT_EQ(cam->aspect(), 640.0f / 360.0f);
    // Viewport points are relative to the rect, screen points to the whole screen.
    expectNear(cam->worldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10}, 1e-5f);
    // The middle of the rect: 640 + 640 / 2 = 960 and 360 / 2 = 180.
    expectNear(cam->worldToScreenPoint({0, 0, 10}), {960, 180, 10}, 1e-3f);

    // A rect reaching past the screen is clamped to it.
    cam->rect = {0.75f, -0.5f, 1, 1};
    // Clamping cuts the rect and does not shift it: x runs from 0.75 to 1, which is 320 pixels,
    // and y from 0 to 0.5, which is 360.
    EXPECT_EQ(cam->pixelRect(), Rect(960, 0, 320, 360));

    // Pixel rects (a minimap at the bottom-left, fractional pixels).
    cam->setPixelRect({10, 20, 200.5f, 150});
    EXPECT_NEAR(cam->pixelRect().x, 10, 1e-3f);
    EXPECT_NEAR(cam->pixelRect().width, 200.5f, 1e-3f);
    // A width of 200.5 counts as 201 whole pixels; it is not cut down to 200.
    EXPECT_EQ(cam->pixelWidth(), 201);

    // A texture target sets the pixel size.
    cam->rect = {0, 0, 1, 1};
    cam->targetTexture.ptr = std::make_shared<RenderTexture>(256, 128, 16);
    EXPECT_EQ(cam->pixelWidth(), 256);
    EXPECT_EQ(cam->pixelHeight(), 128);
    // With a target, screen points are in the texture's pixels, so the centre is (128, 64) instead
    // of (640, 360).
    expectNear(cam->worldToScreenPoint({0, 0, 10}), {128, 64, 10}, 1e-3f);
}

TEST_F(CameraTest, RaysStartOnTheNearPlaneAndPassThroughThePixel) {
    Camera* cam = makeCamera("cam", {2, 1, -3}, {10, 30, 0});
    const Ray centre = cam->screenPointToRay({640, 360, 0});
    expectNear(centre.direction, cam->transform().forward(), 1e-5f);
    // The camera's near plane is at 0.3 here. The ray starts there and not at the camera's
    // position.
    expectNear(centre.origin, cam->transform().position() + cam->transform().forward() * 0.3f, 1e-4f);

    const Vec3 pixel{100, 650, 0};
    const Ray r = cam->screenPointToRay(pixel);
    EXPECT_NEAR(r.direction.length(), 1, 1e-5f);
    // Any distance along the ray must land on the same pixel. z is left out because d runs along
    // the slanted ray and is not the depth in front of the camera.
    for (float d : {1.0f, 20.0f, 300.0f}) {
        const Vec3 s = cam->worldToScreenPoint(r.getPoint(d));
        EXPECT_NEAR(s.x, pixel.x, 1e-2f);
        EXPECT_NEAR(s.y, pixel.y, 1e-2f);
    }
    expectNear(cam->viewportPointToRay({0.5f, 0.5f, 0}).direction, centre.direction, 1e-5f);

    // In a parallel view the direction is the same for different pixels and the origin moves
    // instead: here it sits at the top left corner, 0.3 m ahead.
    cam->orthographic = true;
    const Ray o = cam->viewportPointToRay({0, 1, 0});
    expectNear(o.direction, cam->transform().forward(), 1e-5f);
    expectNear(cam->worldToViewportPoint(o.origin), {0, 1, 0.3f}, 1e-4f);
}

TEST_F(CameraTest, FrontFacesWindClockwiseOnScreen) {
    // The quad primitive faces -z, so a camera behind it on -z looking +z sees its front.
    Camera* cam = makeCamera("cam", {0, 0, -3});
    auto quad = Mesh::primitive(PrimitiveType::Quad);
    // The vertices are used directly as world positions, as if the quad stood unscaled at the
    // origin, 3 m in front of the camera.
    const auto& v = quad->vertices();
    const auto& t = quad->triangles(0);
    ASSERT_FALSE(t.empty());
    // Three indices make one triangle. A flipped axis in the conversion would turn the sign below
    // for both of them.
    for (size_t i = 0; i < t.size(); i += 3) {
        const Vec3 a = cam->worldToScreenPoint(v[t[i]]), b = cam->worldToScreenPoint(v[t[i + 1]]),
                   c = cam->worldToScreenPoint(v[t[i + 2]]);
        // Signed area with y up: negative is clockwise.
        EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0);
    }
    // Through the projection matrix the same triangles stay clockwise in normalized device coordinates.
    const Mat4 clip = cam->projectionMatrix() * cam->worldToCameraMatrix();
    // The matrix takes a point to camera space first and projects it after that. It is checked
    // apart from the screen conversion because an axis could be flipped in one and not in the
    // other.
    const Vec3 a = clip.multiplyPoint(v[t[0]]), b = clip.multiplyPoint(v[t[1]]),
               c = clip.multiplyPoint(v[t[2]]);
    EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0);
    // The quad lies between the clip planes, so its depth stays inside -1 to 1.
    EXPECT_GT(a.z, -1);
    EXPECT_LT(a.z, 1);
}

TEST_F(CameraTest, ProjectionMapsTheClipPlanesToMinusOneAndOne) {
    Camera* cam = makeCamera("cam");
    cam->nearClipPlane = 0.5f;
    cam->farClipPlane = 200;
    for (bool ortho : {false, true}) {
        cam->orthographic = ortho;
        const Mat4 p = cam->projectionMatrix();
        // The matrix takes camera space with z positive ahead, so the near plane is at +0.5.
        EXPECT_NEAR(p.multiplyPoint({0, 0, 0.5f}).z, -1, 1e-4f);
        EXPECT_NEAR(p.multiplyPoint({0, 0, 200}).z, 1, 1e-4f);
    }
    // A far plane of 0 (a missing setting) is moved just past the near plane, logged once.
    LogCapture log;
    cam->orthographic = false;
    cam->farClipPlane = 0;
    // The near plane is still 0.5, so the far plane used is 0.5 + 0.01. The field itself stays 0.
    EXPECT_NEAR(cam->effectiveFar(), 0.51f, 1e-5f);
    // With the planes 1 cm apart depth changes by about 200 per metre here, which enlarges
    // rounding errors; hence the wider tolerance.
    EXPECT_NEAR(cam->projectionMatrix().multiplyPoint({0, 0, 0.51f}).z, 1, 1e-3f);
    // Both calls above met the bad value, yet there is one message.
    EXPECT_EQ(log.count("far clip plane"), 1);
}

TEST_F(CameraTest, MainCameraIsTheFirstEnabledTaggedCameraInSceneOrder) {
    EXPECT_EQ(Camera::main(world), nullptr);
    Camera* untagged = makeCamera("untagged");
    Camera* disabled = makeCamera("disabled");
    disabled->object().setTag("MainCamera");
    disabled->setEnabled(false);
    Camera* inactive = makeCamera("inactive");
    inactive->object().setTag("MainCamera");
    inactive->object().setActive(false);
    // One camera lacks the tag, one is disabled and one has an inactive object: each reason alone
    // rules a camera out.
    EXPECT_EQ(Camera::main(world), nullptr);

    Camera* first = makeCamera("first");
    first->object().setTag("MainCamera");
    first->depth = 10;  // depth plays no part
    Camera* second = makeCamera("second");
    second->object().setTag("MainCamera");
    second->depth = -10;
    EXPECT_EQ(Camera::main(world), first);

    // It was made before "first", so once enabled it goes ahead of it: the choice is worked out
    // anew and not kept from the last call.
    disabled->setEnabled(true);
    EXPECT_EQ(Camera::main(world), disabled);
    inactive->object().setActive(true);
    EXPECT_EQ(Camera::main(world), disabled);
    world.destroy(&disabled->object());
    // No frame has run since the destroy, but the camera is already passed over.
    EXPECT_EQ(Camera::main(world), inactive);
    inactive->object().setTag("Untagged");
    EXPECT_EQ(Camera::main(world), first);
    (void)untagged;
    (void)second;
}

TEST_F(CameraTest, CamerasRenderTextureTargetsFirstThenByDepth) {
    Camera* a = makeCamera("a");
    a->depth = 2;
    Camera* b = makeCamera("b");
    b->depth = -1;
    Camera* c = makeCamera("c");
    c->depth = 2;
    Camera* rt = makeCamera("rt");
    rt->depth = 50;
    rt->targetTexture.ptr = std::make_shared<RenderTexture>(64, 64);
    Camera* off = makeCamera("off");
    off->setEnabled(false);
    // The texture camera leads in spite of its depth of 50. "a" and "c" share depth 2 and keep
    // their scene order, and the disabled camera is left out.
    EXPECT_EQ(Camera::allCameras(world), (std::vector<Camera*>{rt, b, a, c}));
    (void)off;
}

TEST_F(CameraTest, FieldsLoadFromAScene) {
    const Json doc = Json::parse(R"({
      "objects": [{"id": 1, "name": "cam", "tag": "MainCamera", "components": [
        {"type": "Camera", "fields": {"fieldOfView": 45, "nearClipPlane": 1, "farClipPlane": 500,
          "rect": [0, 0, 0.5, 1], "depth": 3, "clearFlags": "solidColor", "backgroundColor": [1, 0, 0],
          "cullingMask": 5, "orthographic": true, "orthographicSize": 12}}]}]})");
    AssetLibrary lib;
    // Loading returns nothing on success and a message on failure.
    ASSERT_EQ(loadSceneDocument(world, doc, "inline.json", lib), std::nullopt);
    Camera* cam = Camera::main(world);
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->fieldOfView, 45);
    EXPECT_EQ(cam->nearClipPlane, 1);
    EXPECT_EQ(cam->farClipPlane, 500);
    EXPECT_EQ(cam->rect, Rect(0, 0, 0.5f, 1));
    EXPECT_EQ(cam->depth, 3);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
    // Three numbers are enough for a colour; alpha is then 1.
    EXPECT_EQ(cam->backgroundColor, Color(1, 0, 0, 1));
    EXPECT_EQ(cam->cullingMask, 5u);
    EXPECT_TRUE(cam->orthographic);
    EXPECT_EQ(cam->orthographicSize, 12);
    // The mask 5 is binary 101, so it holds layers 0 and 2 but not 1.
    EXPECT_TRUE(cam->showsLayer(2));
    EXPECT_FALSE(cam->showsLayer(1));

    const Json bad = Json::parse(R"({"objects": [{"id": 1, "name": "cam", "components": [
        {"type": "Camera", "fields": {"clearFlags": "sky"}}]}]})");
    // An unknown flag name fails the load, and the message must name the field so the author of a
    // scene can find it.
    auto err = loadSceneDocument(world, bad, "bad.json", lib);
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("clearFlags"), std::string::npos) << *err;
}

}  // namespace
}  // namespace pf
