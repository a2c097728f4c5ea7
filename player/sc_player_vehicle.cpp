// Sections: the frame in a vehicle (rear view, pedals and steering, getting out, the camera button); the
// occupants getting out; the vehicle's camera entries.
#include <string_view>

#include "characters/sc_man.h"
#include "core/checked.h"
#include "platform/math/scalar.h"
#include "platform/runtime/world.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/sc_camera.h"
#include "player/sc_player.h"
#include "vehicles/sc_vehicle.h"

namespace city {

namespace {

constexpr float kThrottleRate = 40;  // per second: how fast the pedal value follows the buttons
constexpr float kSteerRate = 5;      // per second: how fast the steering follows the buttons

void show(pf::Object* o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}

bool downPressed(const pf::Ref<Button>& b) {
    const Button* button = b.get();
    return button && button->IsDownPressed();
}

}  // namespace

void sc_player::vehicleControl() {
    sc_man& man = *man_script;
    pf::Object* v = man.vehicle.get();
    sc_vehicle* c = v ? v->getComponent<sc_vehicle>() : nullptr;
    if (!c) return;
    InputManager& in = *input_man_sc;

    static const pf::Op kSpreadV("SpreadVBool"), kSpreadShift("SpreadShiftBool");
    if (downPressed(in.backCameraButton))
        v->sendMessage(kSpreadV);
    else if (downPressed(in.backCameraButton2))
        v->sendMessage(kSpreadShift);

    const std::shared_ptr<ClassVehiclePlace>* drive = at(c->place, c->place_drive, "sc_vehicle.place");
    const bool driving = c->engine_work && drive && *drive && *drive == man.vehicle_place;
    // The car buttons are shown only to the driver of a running vehicle.
    show(in.car_control.get(), driving);
    if (driving) {
        show(in.man_control.get(), false);
        const float dt = world().time().deltaTime;
        const float x = in.car_forward ? 1.f : in.car_back ? -1.f : 0.f;
        const float w = in.car_left ? -1.f : in.car_right ? 1.f : 0.f;
        const pf::Input& keys = world().input();
        const float vertical = keys.getAxis("Vertical");
        const float horizontal = keys.getAxis("Horizontal");
        c->throttle = vertical != 0 ? vertical : pf::lerp(c->throttle, x, dt * kThrottleRate);
        c->steer = horizontal != 0 ? horizontal : pf::lerp(c->steer, w, dt * kSteerRate);
    }

    if (in.sit_car) {
        AllGoOutVehicle(*c);
        man.GoOutVehicle();
    }
    if (in.camera) NextCameraVehicle(0, false);
}

void sc_player::AllGoOutVehicle(sc_vehicle& c) {
    // A copy: getting out changes the seats.
    const std::vector<std::shared_ptr<ClassVehiclePlace>> seats = c.place;
    for (const std::shared_ptr<ClassVehiclePlace>& seat : seats) {
        sc_man* m = seat && seat->man ? seat->man->getComponent<sc_man>() : nullptr;
        if (m && m->health > 0 && !m->player) m->GoOutVehicle();
    }
}

void sc_player::NextCameraVehicle(int num, bool get) {
    sc_man* man = man_script.get();
    pf::Object* v = man ? man->vehicle.get() : nullptr;
    sc_vehicle* c = v ? v->getComponent<sc_vehicle>() : nullptr;
    // A vehicle without camera entries keeps the rig as it is.
    if (!c || c->camera_type.empty()) return;
    camera_int = get ? num : camera_int + 1;
    if (camera_int > static_cast<int>(c->camera_type.size()) - 1 || camera_int < 0) camera_int = 0;
    const ClassCamera& entry = c->camera_type[static_cast<size_t>(camera_int)];
    sc_camera* rig = script_cam.get();
    if (!rig) return;
    rig->NextCameraVehicle(true, entry.num);
    if (pf::Object* target = entry.target.get()) {
        show(target, true);
        rig->target = entry.target;
    } else {
        rig->target = player;
    }
}

}  // namespace city
