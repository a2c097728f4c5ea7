// The player controller in a vehicle: the pedal and steering buttons and the named axes become the
// vehicle's control values, the rear-view buttons are passed on, the exit button empties the vehicle and
// the camera button steps through its camera entries.
#include <gtest/gtest.h>

#include <memory>

#include "characters/sc_man.h"
#include "platform/runtime/world.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/sc_camera.h"
#include "player/sc_player.h"
#include "tests/player/player_scene.h"
#include "vehicles/sc_vehicle.h"
#include "vehicles/seat_state.h"

namespace city::test {
namespace {

// Counts the rear-view messages a vehicle receives.
class RearViewProbe : public pf::Component {
    PF_COMPONENT(RearViewProbe)
  public:
    int spreadV = 0, spreadShift = 0;
    static void reflect(pf::TypeBuilder<RearViewProbe>& t) { t.PF_OP(SpreadVBool).PF_OP(SpreadShiftBool); }
    void SpreadVBool() { ++spreadV; }
    void SpreadShiftBool() { ++spreadShift; }
};

struct Driving : ::testing::Test {
    PlayerScene s;
    pf::Object* car = nullptr;
    sc_vehicle* vehicle = nullptr;
    RearViewProbe* probe = nullptr;
    pf::Object* manControl = nullptr;
    pf::Object* carControl = nullptr;

    static void SetUpTestSuite() { pf::registerComponent<RearViewProbe>(0); }

    void SetUp() override {
        car = s.world.createObject("car");
        vehicle = car->addComponent<sc_vehicle>();
        probe = car->addComponent<RearViewProbe>();
        for (int i = 0; i < 3; ++i) {
            auto seat = std::make_shared<ClassVehiclePlace>();
            seat->place_point = s.world.createObject("place_" + std::to_string(i), &car->transform());
            vehicle->place.push_back(seat);
        }
        manControl = s.world.createObject("man_control", &s.hud->transform());
        carControl = s.world.createObject("car_control", &s.hud->transform());
        carControl->setActive(false);
        s.input->man_control = manControl;
        s.input->car_control = carControl;
        s.begin();
        vehicle->engine_work = true;
    }

    // Someone sitting in a seat, as the seat logic leaves him.
    sc_man* seat(sc_man& m, int index) {
        seat_state::take(m, *car, vehicle->place[static_cast<size_t>(index)]);
        return &m;
    }
    sc_man* passenger(const std::string& name, int index) {
        pf::Object* o = s.world.createObject(name);
        auto* m = o->addComponent<sc_man>();
        s.frames(1);
        return seat(*m, index);
    }
    void frame() {
        s.frames(1);
        // The engine runs as the drive keeps it; these tests have no drive.
        vehicle->engine_work = true;
    }
};

TEST_F(Driving, ThePedalButtonsFollowAtFortyAndTheSteeringAtFivePerSecond) {
    seat(*s.man, 0);
    constexpr float kDt = 1.f / 60;
    s.input->car_forward = true;
    s.input->car_left = true;
    frame();
    EXPECT_NEAR(vehicle->throttle, 40 * kDt, 1e-5);
    EXPECT_NEAR(vehicle->steer, -5 * kDt, 1e-5);
    EXPECT_FALSE(manControl->activeSelf());
    EXPECT_TRUE(carControl->activeSelf());  // the car buttons are shown to the driver

    // Both pedals give forward, both directions give left.
    s.input->car_back = true;
    s.input->car_right = true;
    const float throttle = vehicle->throttle, steer = vehicle->steer;
    frame();
    EXPECT_NEAR(vehicle->throttle, throttle + (1 - throttle) * 40 * kDt, 1e-5);
    EXPECT_NEAR(vehicle->steer, steer + (-1 - steer) * 5 * kDt, 1e-5);

    // Let go: at 25 ms a frame the pedal is back at 0 at once; the steering returns slowly.
    s.input->car_forward = s.input->car_back = s.input->car_left = s.input->car_right = false;
    const float held = vehicle->steer;
    s.frames(1, 0.025f);
    EXPECT_FLOAT_EQ(vehicle->throttle, 0.f);
    EXPECT_NEAR(vehicle->steer, held * (1 - 5 * 0.025f), 1e-5);
}

TEST_F(Driving, TheNamedAxesOverrideTheButtons) {
    seat(*s.man, 0);
    s.input->car_forward = true;
    s.world.input().setAxisOverride("Vertical", -0.5f);
    s.world.input().setAxisOverride("Horizontal", 0.25f);
    frame();
    EXPECT_FLOAT_EQ(vehicle->throttle, -0.5f);
    EXPECT_FLOAT_EQ(vehicle->steer, 0.25f);
    s.world.input().clearAxisOverride("Vertical");
    s.world.input().clearAxisOverride("Horizontal");
    // The axis falls back at its gravity; once it reads 0 the button drives again.
    for (int i = 0; i < 30 && s.world.input().getAxis("Vertical") != 0; ++i) frame();
    ASSERT_EQ(s.world.input().getAxis("Vertical"), 0);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_GT(vehicle->throttle, 0.99f);
}

TEST_F(Driving, APassengerOrAStoppedEngineLeavesTheControlsAndHidesTheCarButtons) {
    struct Case {
        int seat;
        bool engine;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.seat);
        seat(*s.man, c.seat);
        vehicle->throttle = 0.3f;
        s.input->car_forward = true;
        vehicle->engine_work = c.engine;
        s.frames(1);
        EXPECT_FLOAT_EQ(vehicle->throttle, 0.3f);
        EXPECT_FALSE(carControl->activeSelf());
        s.input->car_forward = false;
    }
}

TEST_F(Driving, TheExitButtonSendsOutTheLivingOccupantsAndThePlayer) {
    seat(*s.man, 0);
    sc_man* alive = passenger("alive", 1);
    sc_man* dead = passenger("dead", 2);
    dead->health = 0;
    s.frameWith(&InputManager::sit_car);
    EXPECT_EQ(s.man->doing, doing_state::kGoOutVehicle);
    EXPECT_EQ(alive->doing, doing_state::kGoOutVehicle);
    EXPECT_EQ(dead->doing, doing_state::kSitVehicle);
}

TEST_F(Driving, TheRearViewButtonsSendOneMessageAFrameTheFirstWinning) {
    seat(*s.man, 0);
    auto button = [&](const char* name) {
        Button* b = s.world.createObject(name, &s.hud->transform())->addComponent<Button>();
        return b;
    };
    Button* first = button("back_1");
    Button* second = button("back_2");
    s.input->backCameraButton = first;
    s.input->backCameraButton2 = second;
    s.frames(1);
    // Disabled buttons do not scan: the flags set here are what the controller reads in that frame.
    struct Case {
        bool a, b;
        int v, shift;
    };
    for (const Case c : {Case{true, true, 1, 0}, Case{false, true, 0, 1}, Case{false, false, 0, 0}}) {
        probe->spreadV = probe->spreadShift = 0;
        first->setEnabled(false);
        second->setEnabled(false);
        first->downPressed = c.a;
        second->downPressed = c.b;
        s.frames(1);
        EXPECT_EQ(probe->spreadV, c.v);
        EXPECT_EQ(probe->spreadShift, c.shift);
    }
}

TEST_F(Driving, TheCameraButtonCyclesTheEntriesAndANoEntryVehicleKeepsTheRig) {
    seat(*s.man, 0);
    s.cam->camera_type_vehicle = {cameraMode(50), cameraMode(51), cameraMode(52)};
    s.ctl->camera_int = 5;
    s.frameWith(&InputManager::camera);  // no entries: nothing happens
    EXPECT_EQ(s.ctl->camera_int, 5);

    pf::Object* hood = s.world.createObject("hood", &car->transform());
    hood->setActive(false);
    vehicle->camera_type = {ClassCamera{0, {}}, ClassCamera{1, {}}, ClassCamera{2, hood}};
    s.ctl->NextCameraVehicle(0, true);
    EXPECT_EQ(s.ctl->camera_int, 0);
    const int expected[] = {1, 2, 0, 1};
    for (int e : expected) {
        s.frameWith(&InputManager::camera);
        EXPECT_EQ(s.ctl->camera_int, e);
        if (e == 2) {
            EXPECT_EQ(s.cam->target.get(), hood);
            EXPECT_TRUE(hood->activeSelf());
        } else {
            EXPECT_EQ(s.cam->target.get(), s.body);
        }
    }
}

}  // namespace
}  // namespace city::test
