// The edit-time host: an edit-time component adds and removes objects under the injected cursor ray, records
// gizmos, and the saved scene, loaded again, shows the change; the gizmo overlay turns the records into lines
// for the render backend.
#include "platform/services/edit_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "platform/render/gl_backend.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/registration.h"
#include "platform/render/render_system.h"

namespace pf {
namespace {

namespace fs = std::filesystem;

// Clicking empty ground stamps a small box there (under this object); clicking a stamp removes it.
class Stamper : public Component, public EditTimeBehaviour {
    PF_COMPONENT(Stamper)
  public:
    float size = 0.5f;  // metres
    static void reflect(TypeBuilder<Stamper>& t) { t.PF_FIELD(size); }

    void onEditUpdate(EditContext& ctx) override {
        auto hit = ctx.raycastCursor(100);
        // No hit means there is no cursor ray or nothing lies under it; either way this update
        // changes nothing.
        if (!hit) return;
        Object& o = hit->collider->object();
        if (o.compareTag("Stamp")) {
            // The object is gone at once, so nothing after this may use o; hence the return.
            ctx.destroy(&o);
            return;
        }
        // Stamps become children of this object, which is how onDrawGizmos finds them and why they
        // come back under the tool after a reload.
        Object* s = ctx.createObject("Stamp", &transform());
        s->setTag("Stamp");
        // Raises the centre by half the size so the box rests on the surface: a hit at height 0
        // with size 0.5 puts it at 0.25.
        s->transform().setPosition(hit->point + Vec3{0, size / 2, 0});
        // The collider is what the next cursor ray hits. Without it a stamp could never be clicked
        // away.
        s->addComponent<BoxCollider>()->size = Vec3::one() * size;
    }
    void onDrawGizmos(GizmoRecorder& g) override {
        g.color = Color::cyan();
        for (Transform* c : transform().children()) g.drawWireSphere(c->position(), size);
    }
    void onDrawGizmosSelected(GizmoRecorder& g) override {
        g.color = Color::yellow();
        // Scales by two, then moves to this object. With the tool at height 3, the unit cube
        // becomes 2 wide at (0, 3, 0) and the line's end at height 1 lands at 3 + 2 = 5.
        g.matrix = Mat4::TRS(transform().position(), Quat::identity(), Vec3{2, 2, 2});
        g.drawWireCube({}, Vec3::one());
        g.drawLine({}, {0, 1, 0});
    }
};

// Throws on every edit update. It stands before the Stamper on the same object, so the tests can
// see that one failing hook does not stop the next.
class Faulty : public Component, public EditTimeBehaviour {
    PF_COMPONENT(Faulty)
  public:
    static void reflect(TypeBuilder<Faulty>&) {}
    void onEditUpdate(EditContext&) override { throw std::runtime_error("edit hook broke"); }
};

// The ground box is 1 high with its centre at -0.5, so its top lies at height 0 and it reaches 10
// to each side. The tool has no collider, so cursor rays pass through it.
const char* kScene = R"({
  "format": "citygame-scene", "version": 1, "name": "Yard",
  "objects": [
    {"id": 1, "name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 20]}}]},
    {"id": 2, "name": "Tool", "position": [0, 3, 0],
     "components": [{"type": "Faulty"}, {"type": "Stamper", "fields": {"size": 0.5}}]}
  ]
})";

struct Files {
    fs::path dir = fs::temp_directory_path() / ("pf_edit_" + std::to_string(::getpid()));
    Files() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the scene is fully written
        // before a test loads it.
        std::ofstream(dir / "yard.scene.json") << kScene;
    }
    ~Files() { fs::remove_all(dir); }
};

// Call this before loading: the scene names its components by type, and they have to be registered
// to be created.
void registerAll() {
    registerPhysicsComponents();
    registerComponent<Stamper>();
    registerComponent<Faulty>();
}

std::vector<Object*> stamps(World& w) {
    return w.findAllWithTag("Stamp");
}

// Starts at height 10, above everything in the scene, so it meets a stamp's top before the ground
// beneath it.
Ray down(float x, float z) {
    return Ray({x, 10, z}, Vec3::down());
}

TEST(EditHostTest, EditComponentAddsAndRemovesUnderTheCursorAndTheSavedSceneKeepsIt) {
    Files files;
    registerAll();
    fs::path saved = files.dir / "yard-edited.scene.json";
    {
        // The first world is destroyed at the end of this block, so what the second one shows can
        // only come from the saved file.
        World w;
        EditHost& host = EditHost::install(w);
        // load returns an error or nothing, so an empty optional means success.
        ASSERT_EQ(host.load((files.dir / "yard.scene.json").string()), std::nullopt);
        EXPECT_FALSE(host.context().isPlaying());

        LogCapture log;
        host.setCursorRay(down(2, 3));
        // The count includes the hook that threw.
        EXPECT_EQ(host.update(), 2);
        EXPECT_TRUE(log.contains("edit hook broke"));  // contained: the stamper still ran
        ASSERT_EQ(stamps(w).size(), 1u);
        EXPECT_EQ(stamps(w)[0]->transform().position(), (Vec3{2, 0.25f, 3}));

        // Through the scene camera: the middle of the view looks at the origin.
        CameraPose cam{{0, 10, -10}, Quat::lookRotation({0, -10, 10}), 60, 1.5f};
        host.setCamera(cam);
        // The camera stands at (0, 10, -10) and looks down at 45 degrees, so the ray through the
        // centre of the view meets the ground at the origin.
        host.setCursorRay(cam.viewportPointToRay({0.5f, 0.5f}));
        host.update();
        host.setCursorRay(down(-4, 1));
        host.update();
        ASSERT_EQ(stamps(w).size(), 3u);
        // The stamp's centre should be at (0, 0.25, 0), a length of 0.25; the rest is room for
        // rounding.
        EXPECT_LT(stamps(w)[1]->transform().position().length(), 0.3f);

        // Removal is immediate: gone before update returns, with no frame run.
        size_t before = w.objectCount();
        // The same ray that placed the first stamp now hits that stamp, so this click removes it.
        host.setCursorRay(down(2, 3));
        host.update();
        EXPECT_EQ(w.objectCount(), before - 1);
        ASSERT_EQ(stamps(w).size(), 2u);
        // Without a ray the hook still runs but finds no hit.
        host.setCursorRay(std::nullopt);
        host.update();
        EXPECT_EQ(stamps(w).size(), 2u);

        // The reference stays on the host's recorder, so after the next drawGizmos it shows the
        // new records.
        const GizmoRecorder& g = host.drawGizmos();
        EXPECT_EQ(g.count(GizmoRecord::Kind::WireSphere), 2u);
        for (const GizmoRecord& r : g.records()) {
            EXPECT_EQ(r.color, Color::cyan());
            // The owner is the object whose component drew the gizmo, the tool, and not the stamp
            // it surrounds.
            EXPECT_EQ(r.owner.get(), w.find("Tool"));
            EXPECT_FLOAT_EQ(r.radius, 0.5f);
        }
        host.selection = w.find("Tool");
        host.drawGizmos();
        // Two spheres, then the cube and the line from the selected hook, which come after the
        // ordinary ones.
        ASSERT_EQ(g.records().size(), 4u);
        const GizmoRecord& cube = g.records()[2];
        EXPECT_EQ(cube.kind, GizmoRecord::Kind::WireCube);
        EXPECT_TRUE(cube.selected);
        EXPECT_EQ(cube.color, Color::yellow());
        EXPECT_EQ(cube.a, (Vec3{0, 3, 0}));  // through the gizmo matrix
        EXPECT_EQ(cube.b, (Vec3{2, 2, 2}));
        EXPECT_EQ(g.records()[3].b, (Vec3{0, 5, 0}));

        ASSERT_TRUE(host.save(saved.string(), "Yard"));
    }
    World w;
    EditHost& host = EditHost::install(w);
    ASSERT_EQ(host.load(saved.string()), std::nullopt);
    auto kept = stamps(w);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_LT(kept[0]->transform().position().length(), 0.3f);
    EXPECT_EQ(kept[1]->transform().position(), (Vec3{-4, 0.25f, 1}));
    EXPECT_EQ(kept[1]->transform().parent(), &w.find("Tool")->transform());
    ASSERT_NE(kept[1]->getComponent<BoxCollider>(), nullptr);
    EXPECT_EQ(kept[1]->getComponent<BoxCollider>()->size, (Vec3{0.5f, 0.5f, 0.5f}));
    // The reloaded stamps are live colliders again: clicking one removes it.
    host.setCursorRay(down(-4, 1));
    host.update();
    EXPECT_EQ(stamps(w).size(), 1u);
}

TEST(EditHostTest, DisabledAndInactiveEditComponentsAreSkipped) {
    Files files;
    registerAll();
    World w;
    EditHost& host = EditHost::install(w);
    ASSERT_EQ(host.load((files.dir / "yard.scene.json").string()), std::nullopt);
    Object* tool = w.find("Tool");
    // The ray stays set between updates, so each update with the Stamper enabled acts as another
    // click on the same spot: the first stamps, the second removes.
    host.setCursorRay(down(1, 1));
    tool->getComponent<Faulty>()->setEnabled(false);
    EXPECT_EQ(host.update(), 1);
    EXPECT_EQ(stamps(w).size(), 1u);
    tool->getComponent<Stamper>()->setEnabled(false);
    EXPECT_EQ(host.update(), 0);
    EXPECT_TRUE(host.drawGizmos().records().empty());
    tool->getComponent<Stamper>()->setEnabled(true);
    EXPECT_EQ(host.update(), 1);
    EXPECT_TRUE(stamps(w).empty());  // the second click hit the stamp
    tool->setActive(false);
    EXPECT_EQ(host.update(), 0);
    EXPECT_TRUE(host.drawGizmos().records().empty());
}

// One gizmo of each shape in its own colour; the cube turned a quarter of a right angle by the matrix.
class Shapes : public Component, public EditTimeBehaviour {
    PF_COMPONENT(Shapes)
  public:
    // The three cube sizes differ, so the overlay test can tell from an edge's length whether it
    // belongs to the right axis.
    static constexpr Vec3 kCubeCentre{0, 1, 0}, kCubeSize{2, 1, 4}, kSphereCentre{0, 0, 3};
    static constexpr float kSphereRadius = 0.5f, kCubeYaw = 45;  // metres, degrees
    static void reflect(TypeBuilder<Shapes>&) {}
    void onDrawGizmos(GizmoRecorder& g) override {
        g.color = Color::red();
        g.drawLine({-1, 0, 0}, {1, 0, 0});
        g.color = Color::green();
        g.matrix = Mat4::TRS(kCubeCentre, Quat::euler(0, kCubeYaw, 0), Vec3::one());
        g.drawWireCube({}, kCubeSize);
        // The matrix stays in force until it is changed; without this the sphere would be turned
        // and moved along with the cube.
        g.matrix = Mat4::identity();
        g.color = Color::blue();
        g.drawSphere(kSphereCentre, kSphereRadius);
    }
};

// A single red line across the origin.
class RedLine : public Component, public EditTimeBehaviour {
    PF_COMPONENT(RedLine)
  public:
    static void reflect(TypeBuilder<RedLine>&) {}
    void onDrawGizmos(GizmoRecorder& g) override {
        g.color = Color::red();
        g.drawLine({-1, 0, 0}, {1, 0, 0});
    }
};

template <class Drawer>
struct OverlayLab {
    // Must stay declared before host, because members are initialised in this order and the host
    // is installed into this world.
    World w;
    EditHost& host = EditHost::install(w);
    OverlayLab() {
        registerRenderComponents();
        registerComponent<Drawer>();
        w.createObject("gizmos")->addComponent<Drawer>();
        Object* cam = w.createObject("camera");
        cam->transform().setPosition({0, 0, -5});
        Camera* c = cam->addComponent<Camera>();
        // A plain black background leaves the overlay as the only source of colour for the pixel
        // test.
        c->clearFlags = CameraClearFlags::SolidColor;
        c->backgroundColor = Color::black();
    }
    // Works only while the render system has the null backend, so not after a test has put another
    // in its place.
    NullRenderBackend& backend() { return *RenderSystem::install(w).nullBackend(); }
};

// Keeps the lines in their order, which the check of the closed circles relies on.
std::vector<DebugLine> coloured(const std::vector<DebugLine>& lines, Color c) {
    std::vector<DebugLine> out;
    for (const DebugLine& l : lines)
        if (l.color == c) out.push_back(l);
    return out;
}

TEST(EditHostTest, GizmoOverlayHandsTheRecordsToTheBackendAsLinesOnlyWhenAsked) {
    OverlayLab<Shapes> lab;
    // Records gizmos while the overlay is off, so the empty result below is due to the flag and
    // not to a lack of gizmos.
    lab.host.drawGizmos();
    lab.w.frame(1.f / 60);
    EXPECT_FALSE(lab.host.gizmoOverlay());
    EXPECT_TRUE(lab.backend().debugLines().empty()) << "no overlay without the flag";

    // A camera drawing into a texture gets none: the overlay is for the screen.
    Object* offscreen = lab.w.createObject("offscreen camera");
    offscreen->addComponent<Camera>()->targetTexture.ptr = std::make_shared<RenderTexture>(64, 64, 16);

    lab.host.setGizmoOverlay(true);
    lab.w.frame(1.f / 60);
    // One entry although there are two cameras: the one with a target texture is left out.
    ASSERT_EQ(lab.backend().debugLines().size(), 1u);
    EXPECT_EQ(lab.backend().debugLines()[0].camera.get(), lab.w.find("camera")->getComponent<Camera>());
    const std::vector<DebugLine>& lines = lab.backend().debugLines()[0].lines;
    // One line, the 12 edges of the cube and three circles for the sphere.
    EXPECT_EQ(lines.size(), 1u + 12u + 3u * kGizmoCircleSegments);

    const auto red = coloured(lines, Color::red());
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].from, (Vec3{-1, 0, 0}));
    EXPECT_EQ(red[0].to, (Vec3{1, 0, 0}));

    // The cube's edges: four along each of its turned axes, as long as its size on that axis.
    const auto green = coloured(lines, Color::green());
    ASSERT_EQ(green.size(), 12u);
    const Quat turn = Quat::euler(0, Shapes::kCubeYaw, 0);
    // The cube's own axes after the 45 degree turn, in the same order as the sizes below.
    const Vec3 axes[3] = {turn * Vec3{1, 0, 0}, turn * Vec3{0, 1, 0}, turn * Vec3{0, 0, 1}};
    const float sizes[3] = {Shapes::kCubeSize.x, Shapes::kCubeSize.y, Shapes::kCubeSize.z};
    int perAxis[3] = {0, 0, 0};
    for (const DebugLine& l : green) {
        const Vec3 edge = l.to - l.from;
        // An edge parallel to an axis gives a dot product of 1 or -1, depending on which way it
        // was drawn, so the sign is dropped. Edges along the other two axes give 0.
        for (int i = 0; i < 3; ++i)
            if (std::fabs(std::fabs(dot(edge.normalized(), axes[i])) - 1) < 1e-4f) {
                ++perAxis[i];
                EXPECT_NEAR(edge.length(), sizes[i], 1e-4f);
            }
        // Every corner is half a diagonal from the centre: half of (2, 1, 4) is (1, 0.5, 2), about
        // 2.29 long.
        EXPECT_NEAR((l.from - Shapes::kCubeCentre).length(), (Shapes::kCubeSize * 0.5f).length(), 1e-4f);
    }
    EXPECT_EQ(perAxis[0], 4);
    EXPECT_EQ(perAxis[1], 4);
    EXPECT_EQ(perAxis[2], 4);

    // The sphere: three closed circles of its radius about its centre.
    const auto blue = coloured(lines, Color::blue());
    ASSERT_EQ(blue.size(), 3u * kGizmoCircleSegments);
    for (size_t i = 0; i < blue.size(); ++i) {
        EXPECT_NEAR((blue[i].from - Shapes::kSphereCentre).length(), Shapes::kSphereRadius, 1e-4f);
        // The last segment of a circle has to join the first of the same circle. With N segments,
        // index N - 1 wraps to 0 and 2N - 1 wraps to N.
        const DebugLine& next =
            blue[i % kGizmoCircleSegments == kGizmoCircleSegments - 1 ? i + 1 - kGizmoCircleSegments : i + 1];
        EXPECT_LT((blue[i].to - next.from).length(), 1e-4f) << "segment " << i;
    }

    // The overlay shows the last recorded gizmos until they are drawn again or it is turned off.
    lab.w.frame(1.f / 60);
    EXPECT_EQ(lab.backend().debugLines()[0].lines.size(), lines.size());
    lab.host.setGizmoOverlay(false);
    lab.w.frame(1.f / 60);
    // Turning the overlay off empties the lines on both sides, in the backend and in the render
    // system.
    EXPECT_TRUE(lab.backend().debugLines().empty());
    EXPECT_TRUE(RenderSystem::of(lab.w)->debugLines().empty());
}

TEST(EditHostTest, GizmoOverlayLinesReachTheScreenInTheGLBackend) {
    constexpr int kW = 160, kH = 120;
    std::string error;
    auto gl = GLRenderBackend::createOffscreen(kW, kH, error);
    if (!gl) GTEST_SKIP() << "no offscreen OpenGL 3.3 core context from EGL: " << error;
    // Ownership moves to the render system below; this plain pointer is kept to read the pixels
    // back.
    GLRenderBackend* backend = gl.get();
    OverlayLab<RedLine> lab;
    RenderSystem::install(lab.w).setBackend(std::move(gl));
    lab.host.drawGizmos();
    // The red line lies across the middle of the view (the camera looks along +z at it).
    auto redInTheMiddle = [&] {
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        // A failed read gives -1, which fails both the check for 0 and the check for at least 1.
        if (!backend->readPixels(px, w, h)) return -1;
        int red = 0;
        // Looks at four rows around the middle, 58 to 61 for a height of 120, since rounding
        // decides which row a thin line falls on.
        for (int y = h / 2 - 2; y <= h / 2 + 1; ++y) {
            // Four bytes a pixel, rows one after another: row 58 at column 80 of 160 starts at
            // byte (58 * 160 + 80) * 4 = 37440.
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + w / 2) * 4];
            red += p[0] > 200 && p[1] < 50 && p[2] < 50;
        }
        return red;
    };
    lab.w.frame(1.f / 60);
    // The gizmos are already recorded, but without the flag none of them may reach the screen.
    EXPECT_EQ(redInTheMiddle(), 0);
    lab.host.setGizmoOverlay(true);
    lab.w.frame(1.f / 60);
    EXPECT_GE(redInTheMiddle(), 1);
}

}  // namespace
}  // namespace pf
