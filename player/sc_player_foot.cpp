// Control on foot: the parachute button, buying, aiming and shooting along the view, fighting, movement,
// weapon switching, jumps, getting into a vehicle, running, and the on-foot camera modes of the rig.
#include <string>

#include "characters/sc_man.h"
#include "core/checked.h"
#include "platform/physics/physics_world.h"
#include "platform/runtime/world.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/gui_label.h"
#include "player/sc_camera.h"
#include "player/sc_player.h"
#include "weapons/sc_weapon.h"

namespace city {

namespace {

constexpr float kAimHold = 3;             // seconds an aiming pose lasts after the last shot
constexpr float kShotRange = 5000;        // metres
constexpr float kShotMissDistance = 500;  // metres ahead of the camera when the shot ray hits nothing
constexpr float kWalkCancelPush = 0.5f;   // joystick length above which a walk to a vehicle is given up

// The values are the numbers handed to the rig's NextCamera and compared with script_cam->index,
// so they have to match the order of the rig's on-foot modes.
enum FootCamera { kUnarmed = 0, kArmed = 1, kAiming = 2 };

// Switches the whole object that carries the component, not just the component; a null pointer is
// ignored.
void showObject(pf::Component* c, bool show) {
    if (c) c->object().setActive(show);
}

}  // namespace

// Heading in degrees that running, fighting and weapon turning are measured against; 0 when there
// is no camera.
float sc_player::rigYaw() const {
    return _camera ? _camera->transform().eulerAngles().y : 0.f;
}

void sc_player::selectFootCamera(int num) {
    if (script_cam) script_cam->NextCamera(true, num);
}

void sc_player::NextCamera(int num) {
    selectFootCamera(num);
}

// A vehicle camera may have pointed the rig at a target of its own, so the target is set back to
// the player along with the unarmed view.
void sc_player::CameraCharacter() {
    if (!script_cam) return;
    script_cam->NextCamera(true, kUnarmed);
    script_cam->target = player;
}

// Steps with wrap-around: with 4 slots, +1 from slot 3 gives 4 and becomes 0, and -1 from slot 0
// becomes 3. An empty list gives 0. weapon_script must be set.
void sc_player::weaponStep(int delta) {
    sc_weapon& weapons = *weapon_script;
    const int count = static_cast<int>(weapons.weapon.size());
    int next = weapons.weapon_index + delta;
    if (next >= count) next = 0;
    if (next < 0) next = count > 0 ? count - 1 : 0;
    weapons.weapon_index = next;
    weapons.WeaponSelect(next);
}

// Needs man_script, weapon_script and input_man_sc to be set. Returns false when buyLookedAt ended
// the frame early, true when the whole frame ran.
bool sc_player::footControl() {
    sc_man& man = *man_script;
    sc_weapon& weapons = *weapon_script;
    InputManager& in = *input_man_sc;
    const float dt = world().time().deltaTime;

    // The button is enabled only during a fall; the state is compared first, so setEnabled runs
    // only on a change.
    if (man.parachute && but_parachute) {
        if (man.doing == doing_state::kFall && !but_parachute->enabled())
            but_parachute->setEnabled(true);
        else if (man.doing != doing_state::kFall && but_parachute->enabled())
            but_parachute->setEnabled(false);
        if (but_parachute->IsDownPressed()) {
            man.OpenParachute();
            but_parachute->setEnabled(false);
        }
    }

    if (!buyLookedAt()) return false;

    // The pose outlives the shot: each shot or aiming frame sets fire_timer back to 0, and the
    // pose ends once the timer passes kAimHold or as soon as the man heads for a vehicle.
    if (fire) {
        fire_timer += dt;
        weapons.RotateTo(script_cam->rotate_y, rigYaw());
        if (fire_timer > kAimHold || man.doing == doing_state::kGoToVehicle) {
            fire_timer = 0;
            fire = false;
            weapons.EndFire();
            if (man.doing == doing_state::kFight) man.FightFalse();
        }
    }

    if (in.man_control && !in.man_control->activeSelf()) in.man_control->setActive(true);
    if (in.car_control && in.car_control->activeSelf()) {
        in.car_control->setActive(false);
        showObject(in.backCameraButton.get(), false);
        showObject(in.backCameraButton2.get(), false);
    }

    if (weapons.weapon_index != 0) {
        showObject(label_cross.get(), true);
        showObject(but_aim.get(), true);
        if (script_cam->index != kArmed && script_cam->index != kAiming) selectFootCamera(kArmed);
        // Aiming is a toggle, and while it is on the timer is held at 0, so the pose cannot run
        // out.
        if (in.aim) aim = !aim;
        if (aim) {
            fire = true;
            fire_timer = 0;
            selectFootCamera(kAiming);
        } else {
            selectFootCamera(kArmed);
        }
        if (in.fire) {
            fire = true;
            fire_timer = 0;
            pf::Transform& cam = camera_transform->transform();
            // The shot goes where the camera looks, not where the body faces. With no physics
            // world or no hit, the target is a point straight ahead in the camera's own space.
            std::optional<pf::RaycastHit> hit;
            if (auto* physics = pf::PhysicsWorld::of(world()))
                hit = physics->raycast(cam.position(), cam.forward(), kShotRange);
            weapons.target_pos = hit ? hit->point : cam.transformPoint({0, 0, kShotMissDistance});
            weapons.fire = true;
            const ClassWeapon* slot = at(weapons.weapon, weapons.weapon_index, "weapon slots");
            // A slot with neither clips nor bullets is left for the next one; from the last slot
            // this wraps to slot 0, and the next frame takes the unarmed branch.
            if (slot && slot->clips == 0 && slot->bullets == 0) weaponStep(+1);
        }
    } else {
        showObject(label_cross.get(), false);
        showObject(but_aim.get(), false);
        selectFootCamera(kUnarmed);
        if (in.fire_down) man.Fight(world().random().range(1, 4), rigYaw());
    }

    // Stick y is negated: y = -1 gives z = 1, the same direction the run button uses below.
    temp_direction = {in.movement.x, 0, -in.movement.y};
    if (man.doing == doing_state::kGoToVehicle && man.can_doing <= 2 &&
        temp_direction.length() > kWalkCancelPush)
        man.Move();
    if (temp_direction.length() > 0) man.Run(temp_direction, rigYaw(), false);

    // Switching is blocked during a reload, and next wins when both are pressed.
    if (in.weapon_next && !weapons.reload)
        weaponStep(+1);
    else if (in.weapon_previous && !weapons.reload)
        weaponStep(-1);

    // Must come before the run button, which overwrites the temp_direction that JumpDirection
    // reads.
    if (in.jump) JumpDirection();
    if (in.sit_car && man.doing != doing_state::kGoToVehicle && man.doing != doing_state::kGoOutVehicle)
        man.FindVehicle(true);
    if (in.run) {
        temp_direction = {0, 0, 1};
        man.Run(temp_direction, rigYaw(), false);
    }

    aimSteering();
    return true;
}

void sc_player::JumpDirection() {
    if (!man_script) return;
    const float x = temp_direction.x;
    const float z = temp_direction.z;
    // Stays empty when x is 0, and the jump then keeps the body's present heading.
    std::optional<float> offset;
    if (x > 0)
        offset = z == 0 ? 90.f : (z > 0 ? 45.f : -45.f);
    else if (x < 0)
        offset = z == 0 ? -90.f : (z > 0 ? -45.f : 45.f);
    // Only the yaw changes. With the camera at 30 degrees and x = 1, z = 0, the body turns to 120
    // before the jump.
    if (offset && camera_transform) {
        pf::Transform& body = man_script->transform();
        const pf::Vec3 e = body.eulerAngles();
        body.setEulerAngles({e.x, camera_transform->transform().eulerAngles().y + *offset, e.z});
    }
    man_script->Jump();
}

}  // namespace city
