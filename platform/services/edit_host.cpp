#include "platform/services/edit_host.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics_world.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"

namespace pf {

Ray CameraPose::viewportPointToRay(Vec2 v) const {
    float t = std::tan(fieldOfView * 0.5f * 3.14159265f / 180.f);
    Vec3 local{(2 * v.x - 1) * t * aspect, (2 * v.y - 1) * t, 1};
    return Ray(position, rotation * local);
}

// ---- gizmos ----

void GizmoRecorder::add(GizmoRecord::Kind k, Vec3 a, Vec3 b, float r) {
    GizmoRecord g{k, {}, {}, 0, color, owner_, selected_};
    if (k == GizmoRecord::Kind::Line) {
        g.a = matrix.multiplyPoint3x4(a);
        g.b = matrix.multiplyPoint3x4(b);
    } else {
        g.a = matrix.multiplyPoint3x4(a);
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

// ---- context ----

std::optional<RaycastHit> EditContext::raycastCursor(float maxDistance, uint32_t mask) const {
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
        if (!c || !c->isActiveAndEnabled()) continue;
        auto* e = dynamic_cast<EditTimeBehaviour*>(c);
        world_->guarded(*c, "onEditUpdate", [&] { e->onEditUpdate(context_); });
        ++ran;
    }
    return ran;
}

const GizmoRecorder& EditHost::drawGizmos() {
    gizmos_.clear();
    Object* selected = selection.get();
    for (auto& r : editComponents()) {
        Component* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        auto* e = dynamic_cast<EditTimeBehaviour*>(c);
        gizmos_.owner_ = Ref<Object>(&c->object());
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
    return gizmos_;
}

}  // namespace pf
