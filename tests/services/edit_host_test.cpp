// The edit-time host: an edit-time component adds and removes objects under the injected cursor ray, records
// gizmos, and the saved scene, loaded again, shows the change.
#include "platform/services/edit_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/core/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"

namespace pf {
namespace {

namespace fs = std::filesystem;

// Clicking empty ground stamps a small box there (under this object); clicking a stamp removes it.
class Stamper : public Component, public EditTimeBehaviour {
    PF_COMPONENT(Stamper)
  public:
    float size = 0.5f;  // metres
    static void reflect(TypeBuilder<Stamper>& t) { t.field("size", &Stamper::size); }

    // Does one action per update, chosen by the nearest collider within 100 m of the cursor ray.
    // Without a ray or a hit nothing changes.
    void onEditUpdate(EditContext& ctx) override {
        auto hit = ctx.raycastCursor(100);
        if (!hit) return;
        Object& o = hit->collider->object();
        if (o.compareTag("Stamp")) {
            // Destruction is immediate, so neither the object nor the hit's collider may be used
            // after this call.
            ctx.destroy(&o);
            return;
        }
        // Being a child of this object is what lets onDrawGizmos find the stamp, and the saved
        // scene keeps that parent.
        Object* s = ctx.createObject("Stamp", &transform());
        s->setTag("Stamp");
        // Raises the centre by half the size so that the box rests on the surface: a hit at y 0
        // with size 0.5 puts it at y 0.25.
        s->transform().setPosition(hit->point + Vec3{0, size / 2, 0});
        s->addComponent<BoxCollider>()->size = Vec3::one() * size;
    }
    void onDrawGizmos(GizmoRecorder& g) override {
        g.color = Color::cyan();
        for (Transform* c : transform().children()) g.drawWireSphere(c->position(), size);
    }
    void onDrawGizmosSelected(GizmoRecorder& g) override {
        g.color = Color::yellow();
        // Later shapes pass through this matrix: with the object at (0, 3, 0), the line's end (0,
        // 1, 0) is doubled and shifted to (0, 5, 0).
        g.matrix = Mat4::TRS(transform().position(), Quat::identity(), Vec3{2, 2, 2});
        g.drawWireCube({}, Vec3::one());
        g.drawLine({}, {0, 1, 0});
    }
};

// Throws on every update, to show that one failing component does not stop the others.
class Faulty : public Component, public EditTimeBehaviour {
    PF_COMPONENT(Faulty)
  public:
    static void reflect(TypeBuilder<Faulty>&) {}
    void onEditUpdate(EditContext&) override { throw std::runtime_error("edit hook broke"); }
};

// The ground box is 1 m thick around y -0.5, so its top lies at y 0. Faulty is listed ahead of
// Stamper on the same object, so its exception comes before the stamping that must survive it.
const char* kScene = R"({
  "format": "citygame-scene", "version": 1, "name": "Yard",
  "objects": [
    {"id": 1, "name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 20]}}]},
    {"id": 2, "name": "Tool", "position": [0, 3, 0],
     "components": [{"type": "Faulty"}, {"type": "Stamper", "fields": {"size": 0.5}}]}
  ]
})";

// Owns a scratch folder named after the process id. Leftovers are cleared before the scene is
// written, and the folder goes with the object, so it must outlive every load and save in a test.
struct Files {
    fs::path dir = fs::temp_directory_path() / ("pf_edit_" + std::to_string(::getpid()));
    Files() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "yard.scene.json") << kScene;
    }
    ~Files() { fs::remove_all(dir); }
};

// Must run before a scene is loaded, because the scene file refers to components by type name.
void registerAll() {
    registerPhysicsComponents();
    registerComponent<Stamper>();
    registerComponent<Faulty>();
}

// The tests index this list and rely on it following creation order, also after a save and reload.
std::vector<Object*> stamps(World& w) {
    return w.findAllWithTag("Stamp");
}

// Starts 10 m up, above the ground and any stamp, so it meets a stamp's top before the ground
// beneath it.
Ray down(float x, float z) {
    return Ray({x, 10, z}, Vec3::down());
}

TEST(EditHostTest, EditComponentAddsAndRemovesUnderTheCursorAndTheSavedSceneKeepsIt) {
    Files files;
    registerAll();
    fs::path saved = files.dir / "yard-edited.scene.json";
    {
        // This world ends with its block, so the checks on the reloaded scene can draw only on the
        // saved file.
        World w;
        EditHost& host = EditHost::install(w);
        ASSERT_EQ(host.load((files.dir / "yard.scene.json").string()), std::nullopt);
        EXPECT_FALSE(host.context().isPlaying());

        LogCapture log;
        host.setCursorRay(down(2, 3));
        // The count is of components run, including the one that threw.
        EXPECT_EQ(host.update(), 2);
        EXPECT_TRUE(log.contains("edit hook broke"));  // contained: the stamper still ran
        ASSERT_EQ(stamps(w).size(), 1u);
        EXPECT_EQ(stamps(w)[0]->transform().position(), (Vec3{2, 0.25f, 3}));

        // Through the scene camera: the middle of the view looks at the origin.
        CameraPose cam{{0, 10, -10}, Quat::lookRotation({0, -10, 10}), 60, 1.5f};
        host.setCamera(cam);
        host.setCursorRay(cam.viewportPointToRay({0.5f, 0.5f}));
        host.update();
        host.setCursorRay(down(-4, 1));
        host.update();
        ASSERT_EQ(stamps(w).size(), 3u);
        // The view's centre ray meets the ground at about the origin and the stamp's centre is
        // 0.25 m above that, so 0.3 leaves a small margin.
        EXPECT_LT(stamps(w)[1]->transform().position().length(), 0.3f);

        // Removal is immediate: gone before update returns, with no frame run.
        size_t before = w.objectCount();
        host.setCursorRay(down(2, 3));
        host.update();
        EXPECT_EQ(w.objectCount(), before - 1);
        ASSERT_EQ(stamps(w).size(), 2u);
        // Clearing the ray leaves the update with no hit, so neither stamp is touched.
        host.setCursorRay(std::nullopt);
        host.update();
        EXPECT_EQ(stamps(w).size(), 2u);

        // The reference stays valid for the second drawGizmos below, which replaces the records
        // rather than adding to them: two spheres, then the selected object's cube and line, make
        // four.
        const GizmoRecorder& g = host.drawGizmos();
        EXPECT_EQ(g.count(GizmoRecord::Kind::WireSphere), 2u);
        for (const GizmoRecord& r : g.records()) {
            EXPECT_EQ(r.color, Color::cyan());
            EXPECT_EQ(r.owner.get(), w.find("Tool"));
            EXPECT_FLOAT_EQ(r.radius, 0.5f);
        }
        host.selection = w.find("Tool");
        host.drawGizmos();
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
    // The stamp at (2, 3) was removed before saving, so the one near the origin now comes first.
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
    host.setCursorRay(down(1, 1));
    tool->getComponent<Faulty>()->setEnabled(false);
    // Only Stamper is left to run, and it places a stamp at (1, 1).
    EXPECT_EQ(host.update(), 1);
    EXPECT_EQ(stamps(w).size(), 1u);
    tool->getComponent<Stamper>()->setEnabled(false);
    EXPECT_EQ(host.update(), 0);
    // One stamp still exists, so an enabled Stamper would have drawn a sphere for it.
    EXPECT_TRUE(host.drawGizmos().records().empty());
    tool->getComponent<Stamper>()->setEnabled(true);
    EXPECT_EQ(host.update(), 1);
    EXPECT_TRUE(stamps(w).empty());  // the second click hit the stamp
    // Stamper is enabled again by now, so it is the inactive object alone that keeps it from
    // running.
    tool->setActive(false);
    EXPECT_EQ(host.update(), 0);
    EXPECT_TRUE(host.drawGizmos().records().empty());
}

}  // namespace
}  // namespace pf
