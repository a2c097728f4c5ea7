// Sections: registration; mode selection; start; the frame (developer keys, view distance); the late
// frame (offsets, minimap holder, wall test, follow, the look behaviours).
#include "player/sc_camera.h"

#include <cmath>
#include <string>

#include "core/Functions.h"
#include "core/sc_game.h"
#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/runtime/world.h"
#include "player/InputManager.h"
#include "vehicles/sc_vehicle.h"

namespace city {

namespace {

constexpr float kOffsetRate = 10;          // 1/s: side offset, height and distance settle at this rate
constexpr float kFollowRate = 100;         // 1/s: the rig closes on its target at this rate
constexpr float kSnapDistance = 1;         // metres: closer than this the rig sits on the target
constexpr float kWallGap = 0.3f;           // metres kept between the camera and a wall behind it
constexpr float kZoomStep = 0.5f;          // metres per wheel notch (developer key C)
constexpr int kMiniMapStep = 30;           // metres per press of the developer key M
constexpr int kMiniMapMax = 150;           // metres; beyond it the holder height starts again at the base
constexpr int kMiniMapBase = 10;           // metres
constexpr float kMiniMapNoBodyLift = 20;   // metres added when the target's root has no rigid body
constexpr float kMiniMapSpeedLift = 0.5f;  // metres per m/s of the target's speed
constexpr float kMiniMapSlack = 2;         // metres either side of the wanted height
constexpr float kOrbitScale = 0.03f;

// The vehicle is looked up on the root of the target's hierarchy, so the target may be a child
// object inside the vehicle. A target whose root is no vehicle counts as not reversing.
bool targetReverses(pf::Object& target) {
    const auto* v = target.transform().root().object().getComponent<sc_vehicle>();
    return v && v->back_speed;
}

}  // namespace

void sc_camera::reflect(pf::TypeBuilder<sc_camera>& t) {
    t.PF_FIELD(sensetivity)
        .PF_FIELD(input_man_sc)
        .PF_FIELD(target)
        .PF_FIELD(fog)
        .PF_FIELD(raycast)
        .PF_FIELD(camera_type_man)
        .PF_FIELD(camera_type_vehicle)
        .PF_FIELD(camera_type)
        .PF_FIELD(camera_children)
        .PF_FIELD(camera_transform)
        .PF_FIELD(mini_map)
        .PF_FIELD(mmap_distance)
        .PF_FIELD(rotation_speed)
        .PF_FIELD(rotate_y)
        .PF_FIELD(index)
        .PF_OP(UpdateCameraRotateValue);
}

pf::Camera* sc_camera::renderCamera() const {
    return camera_transform ? camera_transform->getComponent<pf::Camera>() : nullptr;
}

void sc_camera::NextCamera(bool get, int num) {
    selectMode(camera_type_man, get, num);
}

void sc_camera::NextCameraVehicle(bool get, int num) {
    selectMode(camera_type_vehicle, get, num);
}

// Both lists share this path and the one index. With get the caller's number is used, otherwise
// the one after index; with four modes and index 3 the next is 4, which is past the end and
// becomes 0.
void sc_camera::selectMode(const std::vector<std::shared_ptr<ClassCameraType>>& list, bool get, int num) {
    if (!get) num = index + 1;
    index = num;
    // The size is cast to int before the subtraction. For an empty list that gives -1, where the
    // unsigned size would wrap to a huge number and let a bad index through.
    if (num > static_cast<int>(list.size()) - 1 || num < 0) index = 0;
    if (list.empty() || !list[static_cast<size_t>(index)]) {
        pf::logOnce(pf::LogLevel::Warning, "sc_camera:mode:" + std::to_string(index),
                    "sc_camera: no camera mode " + std::to_string(index) + "; the current mode stays");
        return;
    }
    // The mode is shared with the list, not copied, so a later change to camera_type also changes
    // the list entry.
    camera_type = list[static_cast<size_t>(index)];
    // Field of view and the wall test switch at once, while side offset, height and distance
    // settle over the following late frames.
    if (pf::Camera* cam = renderCamera()) cam->fieldOfView = camera_type->fieldOf_view;
    raycast = camera_type->raycast;
}

void sc_camera::UpdateCameraRotateValue() {
    rotation_speed = world().prefs().getInt("touch_speed2");
}

void sc_camera::applyViewDistance(float distance) {
    if (pf::Camera* cam = renderCamera()) cam->farClipPlane = distance;
    if (fog) fog->transform().setLocalScale({distance, distance, distance});
}

void sc_camera::start() {
    if (pf::Object* hub = world().find("MobileInput")) input_man_sc = hub->getComponent<InputManager>();

    pf::Transform* child = transform().find("camera_child");
    pf::Transform* cam = child && child->childCount() > 0 ? child->child(0) : nullptr;
    // The later code relies on this layout. If it is missing, both references stay null, which
    // renderCamera and lateUpdate check for.
    if (!cam || !cam->object().getComponent<pf::Camera>() || camera_type_man.empty()) {
        pf::logWarning("sc_camera on \"" + object().name() +
                       "\": needs a child \"camera_child\" whose first child has a camera, and on-foot "
                       "modes; the rig is switched off");
        setEnabled(false);
        return;
    }
    camera_children = &child->object();
    camera_transform = &cam->object();

    pf::Prefs& prefs = world().prefs();
    if (prefs.hasKey("camera_distance2"))
        applyViewDistance(static_cast<float>(prefs.getInt("camera_distance2")));
    if (prefs.hasKey("touch_speed2")) rotation_speed = prefs.getInt("touch_speed2");

    // Places the pivot and camera directly at the offsets of the mode set before the start,
    // without easing. The on-foot mode 0 chosen at the end of start is then approached from there.
    if (camera_type) {
        pf::Vec3 p = child->localPosition();
        child->setLocalPosition({camera_type->flang, camera_type->height, p.z});
        pf::Vec3 c = cam->localPosition();
        cam->setLocalPosition({c.x, c.y, camera_type->zoom});
    }

    // Once detached, the holder no longer inherits the rig's movement and could not be found by
    // this child lookup, so the reference is kept and moveMiniMap positions it.
    if (pf::Transform* map = transform().find("MiniMap")) {
        mini_map = &map->object();
        map->setParent(nullptr, true);
    }

    // Comes last because selecting a mode writes the field of view through camera_transform, which
    // has to be set by then.
    NextCamera(true, 0);
}

void sc_camera::update() {
    if (world().developerMode) {
        const pf::Input& in = world().input();
        // The zoom is changed in the shared mode object, so the new distance remains when the
        // player leaves this mode and returns to it.
        if (in.getKey(pf::Key::C) && camera_type) {
            if (in.wheelDelta() > 0)
                camera_type->zoom += kZoomStep;
            else if (in.wheelDelta() < 0)
                camera_type->zoom -= kZoomStep;
        }
        if (in.getKeyDown(pf::Key::M)) {
            // From 10 the presses give 40, 70, 100 and 130; the next would be 160, above 150, so
            // it returns to 10.
            const int next = mmap_distance + kMiniMapStep;
            mmap_distance = next > kMiniMapMax ? kMiniMapBase : next;
        }
    }

    // The stored distance is read every frame, so a changed setting takes effect without a call to
    // the rig. Comparing it with the far plane avoids rewriting the camera and fog when nothing
    // changed.
    const float d = static_cast<float>(world().prefs().getInt("camera_distance2"));
    if (pf::Camera* cam = renderCamera(); cam && d != cam->farClipPlane) applyViewDistance(d);
}

void sc_camera::lateUpdate() {
    if (!camera_children || !camera_transform || !camera_type) return;
    const float dt = world().time().deltaTime;

    pf::Transform& child = camera_children->transform();
    pf::Vec3 offset = child.localPosition();
    // The share covered depends on the frame time: at 0.02 s it is 0.2, a fifth of the remaining
    // gap.
    offset.x = pf::lerp(offset.x, camera_type->flang, dt * kOffsetRate);
    offset.y = pf::lerp(offset.y, camera_type->height, dt * kOffsetRate);
    child.setLocalPosition(offset);

    moveMiniMap();
    keepCameraDistance(dt);
    if (target) {
        followTarget(dt);
        turn(dt);
    }
}

// Keeps the minimap holder over the target, turned to its yaw only, so that pitch and roll do not
// tilt the map. The horizontal position is copied at once; the height moves in steps.
void sc_camera::moveMiniMap() {
    if (!mini_map || !target) return;
    pf::Transform& holder = mini_map->transform();
    pf::Transform& t = target->transform();

    const pf::Vec3 tp = t.position();
    pf::Vec3 p = holder.position();
    holder.setPosition({tp.x, p.y, tp.z});
    pf::Vec3 e = holder.eulerAngles();
    holder.setEulerAngles({e.x, t.eulerAngles().y, e.z});

    // The body is taken from the root, so a target seated in a vehicle raises the map by the
    // vehicle's speed. With base height 10 and 20 m/s the wanted height is 20; without a body it
    // is 30.
    const auto* body = t.root().object().getComponent<pf::Rigidbody>();
    const float wanted =
        static_cast<float>(mmap_distance) + (body ? kMiniMapSpeedLift * body->speed() : kMiniMapNoBodyLift);
    p = holder.position();
    const float dy = p.y - tp.y;
    // The step is per frame and grows with the height above the target: 60 m up it is 2.1 m. The
    // slack keeps the holder from swinging around the goal; for a wanted height of 20 it rests
    // between 18 and 22.
    const float step = std::fabs(dy / 30) + 0.1f;
    if (dy > wanted + kMiniMapSlack)
        p.y -= step;
    else if (dy < wanted - kMiniMapSlack)
        p.y += step;
    holder.setPosition(p);
}

void sc_camera::keepCameraDistance(float dt) {
    pf::Transform& child = camera_children->transform();
    pf::Transform& cam = camera_transform->transform();
    std::optional<pf::RaycastHit> hit;
    // The ray runs backwards from the pivot over the mode's full distance. No hit, no physics
    // world and a mode without the wall test all leave hit empty and ease towards the zoom.
    if (raycast)
        if (auto* physics = pf::PhysicsWorld::of(world()))
            hit = physics->raycast(child.position(), -child.forward(), std::fabs(camera_type->zoom));
    pf::Vec3 c = cam.localPosition();
    // A wall is answered at once, since easing would leave the camera behind it for some frames. A
    // hit at 2 m gives z = 0.3 - 2 = -1.7, just in front of the wall.
    c.z = hit ? kWallGap - hit->distance : pf::lerp(c.z, camera_type->zoom, dt * kOffsetRate);
    cam.setLocalPosition(c);
}

void sc_camera::followTarget(float dt) {
    pf::Transform& rig = transform();
    const pf::Vec3 tp = target->transform().position();
    pf::Vec3 p = pf::lerp(rig.position(), tp, dt * kFollowRate);
    // Removes the trailing rest of the easing. In a 5 ms frame a gap of 1.5 m is halved to 0.75 m,
    // which is under the limit, so the rig lands on the target.
    if (pf::distance(p, tp) < kSnapDistance) p = tp;
    rig.setPosition(p);
}

// Splits the view between two levels: the rig takes the yaw, or the target's whole rotation, and
// the child takes the pitch. The child's local roll is carried through unchanged.
void sc_camera::turn(float dt) {
    pf::Transform& rig = transform();
    pf::Transform& child = camera_children->transform();
    pf::Transform& t = target->transform();
    const pf::Vec2 v = input_man_sc ? input_man_sc->view : pf::Vec2{};
    const float s = camera_type->rotate_speed;
    const float a = camera_type->look_angle.x;
    const pf::Vec3 local = child.localEulerAngles();

    switch (camera_type->look) {
        // Free orbit: the target's rotation is not read. Roll and then pitch are cleared on the
        // rig, so the world-up turn leaves it level.
        case 0: {
            pf::Vec3 e = rig.eulerAngles();
            rig.setEulerAngles({e.x, e.y, 0});
            e = rig.eulerAngles();
            rig.setEulerAngles({0, e.y, e.z});
            if (sensetivity == 0)
                pf::logOnce(pf::LogLevel::Warning, "sc_camera:sensetivity",
                            "sc_camera: sensetivity 0; the orbit uses 1");
            // With rotation_speed 50 and sensetivity 1, k is 1.5 degrees per unit of input at
            // rotate_speed 1. The frame time is not part of it.
            const float k = static_cast<float>(rotation_speed) * kOrbitScale /
                            static_cast<float>(sensetivity == 0 ? 1 : sensetivity);
            rig.rotate(pf::Vec3::up(), k * v.x * s, pf::Space::World);
            // sc_player's aim steering also writes rotate_y, straight from Euler angles. A raw
            // value such as 350 would be clamped to 90, hence the conversion first.
            rotate_y = pf::clamp(Functions::AngleSingle180(rotate_y - k * v.y * s), -90.f, 90.f);
            child.setLocalEulerAngles({rotate_y, 0, local.z});
            break;
        }
        case 1: {
            rig.setRotation(t.rotation());
            const float goal = targetReverses(*target) ? 180.f : 0.f;
            // Easing as quaternions takes the short way round: from 350 to 0 it turns 10 degrees,
            // where plain interpolation of the numbers would sweep back through 350.
            const float yaw = pf::slerp(pf::Quat::euler(0, local.y, 0), pf::Quat::euler(0, goal, 0), s * dt)
                                  .eulerAngles()
                                  .y;
            child.setLocalEulerAngles({t.eulerAngles().x + a, yaw, local.z});
            break;
        }
        // The input turns the rig alone, at a fixed pitch from the mode.
        case 2:
            rig.rotate(pf::Vec3::up(), v.x * s, pf::Space::World);
            child.setLocalEulerAngles({a, 0, local.z});
            break;
        // The rig is locked to the target's rotation, and the input accumulates in the child's yaw
        // as a look to the sides.
        case 3:
            rig.setRotation(t.rotation());
            child.setLocalEulerAngles({a, local.y + v.x * s, local.z});
            break;
        // The rig eases to the target's yaw, turned by half a circle in reverse: 30 degrees
        // becomes 210. The target's pitch goes to the child instead.
        case 4: {
            const pf::Vec3 te = t.eulerAngles();
            const float c = te.y + (targetReverses(*target) ? 180.f : 0.f);
            const float yaw = pf::slerp(rig.rotation(), pf::Quat::euler(0, c, 0), s * dt).eulerAngles().y;
            pf::Vec3 e = rig.eulerAngles();
            rig.setEulerAngles({e.x, yaw, e.z});
            child.setLocalEulerAngles({te.x + a, local.y, local.z});
            e = rig.eulerAngles();
            rig.setEulerAngles({0, e.y, 0});
            break;
        }
        default:
            break;
    }
}

}  // namespace city
