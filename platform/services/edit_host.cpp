/*
 * Drives the edit hooks of a world's components and turns the gizmos they draw into records and
 * overlay lines. Both update and drawGizmos walk a fresh snapshot of the edit-time components and
 * call each hook through the world's guarded call. During drawGizmos the host sets the recorder's
 * owner, selection flag, colour and matrix, which add stamps into each record in world space. The
 * records stay until the next drawGizmos, and lines converts them to segments when the overlay is
 * on.
 */
#include "platform/services/edit_host.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics_world.h"
#include "platform/render/render_system.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"

namespace pf {

Ray CameraPose::viewportPointToRay(Vec2 v) const {
    // Half the view's height at depth 1. At 60 degrees t is about 0.577, so with a 16:9 aspect the
    // middle of the right edge (1, 0.5) gives the local direction (1.026, 0, 1), and the centre
    // gives (0, 0, 1).
    float t = std::tan(fieldOfView * 0.5f * 3.14159265f / 180.f);
    Vec3 local{(2 * v.x - 1) * t * aspect, (2 * v.y - 1) * t, 1};
    return Ray(position, rotation * local);
}

// ---- gizmos ----

void GizmoRecorder::add(GizmoRecord::Kind k, Vec3 a, Vec3 b, float r) {
    // The values follow the member order of GizmoRecord, so reordering its fields means changing
    // this line too.
    GizmoRecord g{k, {}, {}, 0, color, owner_, selected_, matrix};
    if (k == GizmoRecord::Kind::Line) {
        g.a = matrix.multiplyPoint3x4(a);
        g.b = matrix.multiplyPoint3x4(b);
    } else {
        g.a = matrix.multiplyPoint3x4(a);
        // The lengths of the transformed unit axes are the matrix's scale factors. With a scale of
        // (2, 1, 3) a unit cube is stored as 2 by 1 by 3, and a sphere of radius 0.5 as 1.5, from
        // the largest axis.
        Vec3 sx = matrix.multiplyVector({1, 0, 0}), sy = matrix.multiplyVector({0, 1, 0}),
             sz = matrix.multiplyVector({0, 0, 1});
        g.b = {b.x * sx.length(), b.y * sy.length(), b.z * sz.length()};
        g.radius = r * std::max({sx.length(), sy.length(), sz.length()});
    }
    records_.push_back(g);
}

void GizmoRecorder::drawLine(Vec3 from, Vec3 to) {
    add(GizmoRecord::Kind::Line, from, to, 0);
}
void GizmoRecorder::drawWireSphere(Vec3 center, float radius) {
    add(GizmoRecord::Kind::WireSphere, center, {}, radius);
}
void GizmoRecorder::drawSphere(Vec3 center, float radius) {
    add(GizmoRecord::Kind::Sphere, center, {}, radius);
}
void GizmoRecorder::drawWireCube(Vec3 center, Vec3 size) {
    add(GizmoRecord::Kind::WireCube, center, size, 0);
}
void GizmoRecorder::drawCube(Vec3 center, Vec3 size) {
    add(GizmoRecord::Kind::Cube, center, size, 0);
}

size_t GizmoRecorder::count(GizmoRecord::Kind k) const {
    return static_cast<size_t>(
        std::count_if(records_.begin(), records_.end(), [k](const GizmoRecord& g) { return g.kind == k; }));
}

std::vector<DebugLine> GizmoRecorder::lines() const {
    std::vector<DebugLine> out;
    for (const GizmoRecord& g : records_) {
        if (g.kind == GizmoRecord::Kind::Line) {
            out.push_back({g.a, g.b, g.color});
            continue;
        }
        // The matrix's own axes: the record already holds the scaled size and radius.
        Vec3 axis[3] = {g.matrix.multiplyVector({1, 0, 0}).normalized(),
                        g.matrix.multiplyVector({0, 1, 0}).normalized(),
                        g.matrix.multiplyVector({0, 0, 1}).normalized()};
        // An axis that the matrix scales to zero has no direction, so the matching world axis
        // stands in.
        for (int i = 0; i < 3; ++i)
            if (axis[i] == Vec3{}) axis[i] = i == 0 ? Vec3{1, 0, 0} : i == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
        if (g.kind == GizmoRecord::Kind::WireCube || g.kind == GizmoRecord::Kind::Cube) {
            const Vec3 h[3] = {axis[0] * (g.b.x * 0.5f), axis[1] * (g.b.y * 0.5f), axis[2] * (g.b.z * 0.5f)};
            // Corners by bit: 0 x, 1 y, 2 z (set: the positive side); an edge joins corners one bit apart.
            auto corner = [&](int c) {
                return g.a + ((c & 1) ? h[0] : -h[0]) + ((c & 2) ? h[1] : -h[1]) + ((c & 4) ? h[2] : -h[2]);
            };
            // Each edge is emitted once, from the corner where its bit is clear: of the 24 corner
            // and bit pairs half qualify, giving 12. Corner 5 (x and z set) yields only the edge
            // to 7.
            for (int c = 0; c < 8; ++c)
                for (int bit : {1, 2, 4})
                    if (!(c & bit)) out.push_back({corner(c), corner(c | bit), g.color});
            continue;
        }
        const float step = 2 * 3.14159265358979f / kGizmoCircleSegments;
        for (int plane = 0; plane < 3; ++plane) {
            // The three planes are x-y, y-z and z-x; the modulo wraps the last one back to x.
            const Vec3 u = axis[plane] * g.radius, v = axis[(plane + 1) % 3] * g.radius;
            for (int i = 0; i < kGizmoCircleSegments; ++i) {
                // Both angles come from the index, not from a running sum, so neighbouring
                // segments share the same end point. A step is 15 degrees at 24 segments.
                const float t0 = step * static_cast<float>(i), t1 = step * static_cast<float>(i + 1);
                out.push_back({g.a + u * std::cos(t0) + v * std::sin(t0),
                               g.a + u * std::cos(t1) + v * std::sin(t1), g.color});
            }
        }
    }
    return out;
}

// ---- context ----

std::optional<RaycastHit> EditContext::raycastCursor(float maxDistance, uint32_t mask) const {
    // No cursor ray reads the same as a ray that hits nothing.
    if (!cursorRay) return std::nullopt;
    return PhysicsWorld::install(*world_).raycast(cursorRay->origin, cursorRay->direction, maxDistance, mask);
}

// ---- host ----

EditHost& EditHost::install(World& w) {
    if (auto* h = of(w)) return *h;
    return *w.addService(std::make_unique<EditHost>(w));
}

std::optional<std::string> EditHost::load(const std::string& path) {
    return SceneManager::install(*world_).loadNow(path);
}

bool EditHost::save(const std::string& path, const std::string& sceneName) const {
    return saveScene(*world_, path, sceneName);
}

// A snapshot by handle: hooks may destroy objects (ours or others') at once.
std::vector<Ref<Component>> EditHost::editComponents() const {
    // The cast goes sideways, from Component to an unrelated base, so it has to be dynamic;
    // components without the edit interface give null and are left out.
    std::vector<Ref<Component>> out;
    for (Object* o : world_->preOrder(false))
        for (auto& c : o->components())
            if (dynamic_cast<EditTimeBehaviour*>(c.get())) out.emplace_back(c.get());
    return out;
}

int EditHost::update() {
    int ran = 0;
    for (auto& r : editComponents()) {
        Component* c = r.get();
        // Checked at each turn rather than in the snapshot: an earlier hook in this tick may have
        // destroyed or disabled the component.
        if (!c || !c->isActiveAndEnabled()) continue;
        auto* e = dynamic_cast<EditTimeBehaviour*>(c);
        world_->guarded(*c, "onEditUpdate", [&] { e->onEditUpdate(context_); });
        // Counts hooks started; the outcome of the guarded call is not looked at.
        ++ran;
    }
    return ran;
}

const GizmoRecorder& EditHost::drawGizmos() {
    gizmos_.clear();
    // Used only for comparing addresses, never dereferenced; with no selection it matches no
    // object.
    Object* selected = selection.get();
    for (auto& r : editComponents()) {
        Component* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        auto* e = dynamic_cast<EditTimeBehaviour*>(c);
        gizmos_.owner_ = Ref<Object>(&c->object());
        // Colour and matrix are reset for each hook, not just for each component, so what
        // onDrawGizmos leaves set does not reach onDrawGizmosSelected.
        auto run = [&](bool sel) {
            gizmos_.color = Color::white();
            gizmos_.matrix = Mat4::identity();
            gizmos_.selected_ = sel;
            world_->guarded(*c, sel ? "onDrawGizmosSelected" : "onDrawGizmos", [&] {
                if (sel)
                    e->onDrawGizmosSelected(gizmos_);
                else
                    e->onDrawGizmos(gizmos_);
            });
        };
        run(false);
        if (&c->object() == selected) run(true);
    }
    gizmos_.owner_ = {};
    gizmos_.selected_ = false;
    // Must come after the loop, since the overlay is built from the finished records.
    if (overlay_) submitOverlay();
    return gizmos_;
}

void EditHost::setGizmoOverlay(bool on) {
    if (on == overlay_) return;
    overlay_ = on;
    // Switching on shows the records already held, without waiting for the next drawGizmos.
    // Switching off looks the render system up with of, so none is installed just to clear its
    // lines.
    if (on)
        submitOverlay();
    else if (RenderSystem* rs = RenderSystem::of(*world_))
        rs->setDebugLines({});
}

void EditHost::submitOverlay() {
    RenderSystem::install(*world_).setDebugLines(gizmos_.lines());
}

}  // namespace pf
