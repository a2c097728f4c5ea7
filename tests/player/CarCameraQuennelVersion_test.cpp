// The driving camera rig and a vehicle's driving-camera configuration: the follow views from `ParamCar`,
// the fixed camera points and the saved placement, the position cycling and the rear view, short
// configurations, the player's rear-view buttons, and the seat logic switching the rig on and off.
#include "player/CarCameraQuennelVersion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "characters/sc_man.h"
#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/physics/rigidbody.h"
#include "platform/runtime/world.h"
#include "player/Button.h"
#include "player/KelvoCarCameraConfig.h"
#include "tests/player/player_scene.h"
#include "vehicles/sc_vehicle.h"
#include "vehicles/seat_state.h"

namespace city::test {
namespace {

// The yaw expectations multiply by this step, so they hold only while the scene's frames()
// advances by the same amount.
constexpr float kDt = 1.f / 60;

// The order of arguments is camera height, side offset, height of the aim point, distance. The
// distance is a local z, so a negative value puts the camera behind the pivot.
ParametresCamera view(float height, float side, float aim, float distance) {
    ParametresCamera p;
    p.HaightCam = height;
    p.XAxis = side;
    p.ViewHaight = aim;
    p.Distance = distance;
    return p;
}

// Compares plain numbers without wrapping angles: 359.9 and 0.1 would count as far apart. Tests
// whose angles may wrap compare forward vectors or use deltaAngle instead.
void expectNear(pf::Vec3 a, pf::Vec3 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The rig scene with the driving rig on "Camera" (the third-person rig off) and a vehicle "car" with a
// body that keeps its velocity and a configuration of two follow views and two camera points.
struct CarCamScene : RigScene {
    CarCameraQuennelVersion* rig_cam = nullptr;
    pf::Object* car = nullptr;
    pf::Rigidbody* body = nullptr;
    KelvoCarCameraConfig* config = nullptr;
    pf::Object* points = nullptr;
    pf::Object* front = nullptr;
    pf::Object* back = nullptr;

    // The counts let a test build a configuration that is too short. Target and configuration are
    // not handed to the rig here, so it has nothing to follow until drive() is called.
    explicit CarCamScene(int pointCount = 2, int viewCount = 2) {
        // Both rigs would otherwise place the same camera, and the positions checked below could
        // come from the wrong one.
        cam->setEnabled(false);
        main->transform().setLocalPosition({0, 0.5f, -4});
        // A pitch other than zero matters: the rig treats saved angles of zero as nothing saved.
        main->transform().setLocalEulerAngles({10, 0, 0});
        rig_cam = rig->addComponent<CarCameraQuennelVersion>();
        rig_cam->MainCam = main;
        main->setTag("MainCamera");

        // Built switched off, so that the configuration wakes with its fields set.
        car = world.createObject("car");
        car->setActive(false);
        car->transform().setPosition({10, 0, 5});
        body = car->addComponent<pf::Rigidbody>();
        body->useGravity = false;
        points = world.createObject("CamPoints", &car->transform());
        // The first point looks ahead from near the middle of the car, the second is turned by 180
        // degrees and looks back. Higher counts would repeat the pair.
        const pf::Vec3 at[] = {{0, 1.2f, 0.4f}, {0, 1.4f, -2}};
        const pf::Vec3 angles[] = {{5, 0, 0}, {5, 180, 0}};
        for (int i = 0; i < pointCount; ++i) {
            pf::Object* p = world.createObject("point_" + std::to_string(i), &points->transform());
            p->transform().setLocalPosition(at[i % 2]);
            p->transform().setLocalEulerAngles(angles[i % 2]);
        }
        // Asks for a child only if it was created, so the short configurations leave these
        // pointers null.
        front = pointCount > 0 ? &points->transform().child(0)->object() : nullptr;
        back = pointCount > 1 ? &points->transform().child(1)->object() : nullptr;
        config = car->addComponent<KelvoCarCameraConfig>();
        config->CamPointsParant = points;
        const ParametresCamera views[] = {view(2, 0, 1, -6), view(3, 0, 0.5f, -9)};
        for (int i = 0; i < viewCount; ++i) config->ParamCar.push_back(views[i % 2]);
        // Comes last: waking reads the points' parent and its children, which must be in place by
        // now.
        car->setActive(true);
    }

    // Kept apart from the constructor, so the configuration tests can run with an idle rig and the
    // rig tests can change the car or the views before the first frame.
    void drive() {
        rig_cam->Target = car;
        rig_cam->Config = config;
    }
};

// ---- the configuration ----

TEST(DrivingCameraConfig, WakeTakesTheBodyTheMainCameraAndThePointsInChildOrder) {
    CarCamScene s;
    s.frames(1);
    EXPECT_EQ(s.config->rigid.get(), s.body);
    EXPECT_EQ(s.config->cam.get(), s.camera);
    EXPECT_EQ(s.config->IManager.get(), s.input);
    ASSERT_EQ(s.config->CameraPoints.size(), 2u);
    EXPECT_EQ(s.config->CameraPoints[0].get(), s.front);
    EXPECT_EQ(s.config->CameraPoints[1].get(), s.back);
}

// The cycle has length three. From 1 the four messages give 2, 0, 1, 2, and the three sent after
// the loop bring the position round to 2 again.
TEST(DrivingCameraConfig, TheViewMessageStepsThroughThreePositionsAndFourStepsReturn) {
    CarCamScene s;
    s.frames(1);
    static const pf::Op kSpreadV("SpreadVBool");
    // Positions 0 and 1 are the follow views from ParamCar, 2 is the fixed camera points.
    for (int start : {0, 1, 2}) {
        s.config->PositionCamera = start;
        const int expected[] = {(start + 1) % 3, (start + 2) % 3, start, (start + 1) % 3};
        for (int e : expected) {
            s.car->sendMessage(kSpreadV);
            EXPECT_EQ(s.config->PositionCamera, e) << "from " << start;
        }
        s.car->sendMessage(kSpreadV);
        s.car->sendMessage(kSpreadV);
        s.car->sendMessage(kSpreadV);
        EXPECT_EQ(s.config->PositionCamera, (start + 1) % 3) << "four more from " << start;
    }
}

TEST(DrivingCameraConfig, TheRearViewFollowsTheToggleAndReversingFasterThanTen) {
    struct Case {
        bool on;
        float forwardSpeed;  // m/s along the car's nose
        bool reverse;
    };
    // The speed compared with -10 is three times the value in m/s: -3 gives -9 and stays forward,
    // -3.5 gives -10.5 and turns the view. In the last case toggle and fast reversing cancel each
    // other out.
    const Case cases[] = {{false, 0, false},    {false, 5, false}, {false, -3, false},  // -9 is not below -10
                          {false, -3.5f, true}, {true, 0, true},   {true, 5, true},    {true, -3.5f, false}};
    for (const Case& c : cases) {
        // Repeated with the car turned by 90 degrees, so that a speed taken along the world's z
        // axis instead of the car's nose would be caught.
        for (float yaw : {0.f, 90.f}) {
            CarCamScene s;
            s.car->transform().setEulerAngles({0, yaw, 0});
            s.frames(1);
            s.config->on = c.on;
            // Set after the first frame, so the configuration has woken and the second frame works
            // out the rear view from these values.
            s.body->setVelocity(s.car->transform().forward() * c.forwardSpeed);
            s.frames(1);
            EXPECT_EQ(s.config->Reverse, c.reverse) << c.on << " " << c.forwardSpeed << " yaw " << yaw;
        }
    }
}

TEST(DrivingCameraConfig, TheShiftMessageFlipsTheRearViewUntilTheNextFrame) {
    CarCamScene s;
    s.frames(1);
    static const pf::Op kShift("SpreadShiftBool");
    s.car->sendMessage(kShift);
    EXPECT_TRUE(s.config->Reverse);
    s.car->sendMessage(kShift);
    EXPECT_FALSE(s.config->Reverse);
    s.car->sendMessage(kShift);
    // The frame works out Reverse afresh from the toggle and the speed. Both say forward here, so
    // the flip made by the message is lost.
    s.frames(1);
    EXPECT_FALSE(s.config->Reverse);
}

TEST(DrivingCameraConfig, TheSecondBackButtonTogglesEveryConfigurationAndNoHubIsSafe) {
    CarCamScene s;
    pf::Object* other = s.world.createObject("other car");
    // Built inactive for the same reason as the scene's own car: the second configuration must
    // find its points when it wakes.
    other->setActive(false);
    auto* second = other->addComponent<KelvoCarCameraConfig>();
    second->ParamCar = {view(2, 0, 1, -6), view(3, 0, 1, -8)};
    // The points hang directly under the car, which is itself named as their parent. Two of them
    // and two views keep this configuration complete.
    for (int i = 0; i < 2; ++i) s.world.createObject("point", &other->transform());
    second->CamPointsParant = other;
    other->setActive(true);
    Button* b = s.world.createObject("back_2", &s.hud->transform())->addComponent<Button>();
    s.input->backCameraButton2 = b;
    s.frames(1);
    b->setEnabled(false);  // a disabled button does not scan: the flag set here holds for the frame
    b->downPressed = true;
    s.frames(1);
    EXPECT_TRUE(s.config->on);
    EXPECT_TRUE(second->on);
    EXPECT_TRUE(s.config->Reverse);
    s.frames(1);  // still held down: each frame with a down-press flips again
    EXPECT_FALSE(s.config->on);
    b->downPressed = false;
    s.frames(1);
    EXPECT_FALSE(s.config->on);

    // Without the input hub the button cannot be read, so the toggle keeps the value set by hand
    // although the button is still pressed.
    s.config->IManager = nullptr;
    s.config->on = true;
    b->downPressed = true;
    s.frames(1);
    EXPECT_TRUE(s.config->on);
}

TEST(DrivingCameraConfig, FewerThanTwoPointsOrEntriesGiveOneLineAndTheViewsWithoutThemAreSkipped) {
    struct Case {
        int points, views;
    };
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{2, 1}, Case{1, 1}}) {
        SCOPED_TRACE(std::to_string(c.points) + " points, " + std::to_string(c.views) + " views");
        // The report is given once and then remembered. Without this reset only the first case
        // would log its line and the count below would fail for the others.
        pf::resetLogOnce();
        // Opened before the scene is built, so that lines logged while the configuration wakes are
        // counted as well.
        pf::LogCapture log;
        CarCamScene s(c.points, c.views);
        s.drive();
        s.frames(1);
        // Read after a first frame at position 0, so a case with a first view already has its
        // pivot at the car. With two points and one view, position 1 is skipped and must leave it
        // there.
        const pf::Vec3 pivot = s.rig->transform().position();
        for (int position = 0; position < 3; ++position) {
            for (bool reverse : {false, true}) {
                s.config->PositionCamera = position;
                s.config->on = reverse;
                s.frames(3);
                // A follow position needs its own entry in ParamCar, while the fixed position
                // needs only one point: with a single point the rear view must still work.
                const bool hasView = position < 2 ? position < c.views : c.points > 0;
                if (!hasView) {
                    EXPECT_EQ(s.rig->transform().position(), pivot) << position;
                }
                // Looks for NaN or infinity, which a direction or an angle worked out from missing
                // data could produce.
                for (float v : {s.main->transform().position().x, s.main->transform().position().y,
                                s.main->transform().position().z, s.rig->transform().eulerAngles().y})
                    EXPECT_TRUE(std::isfinite(v));
            }
        }
        // One line in total for the 19 frames run, whether points, views or both are short, so the
        // report is not repeated per frame or per position.
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count("KelvoCarCameraConfig: 'car'"), 1);
    }
    // Two of each: nothing to say.
    pf::resetLogOnce();
    pf::LogCapture log;
    CarCamScene s;
    s.frames(2);
    EXPECT_TRUE(log.lines().empty());
}

// ---- the rig ----

TEST(DrivingCameraRig, TheFollowViewPlacesTheCameraFromParamCarAndAimsAtTheCar) {
    for (int position : {0, 1}) {
        CarCamScene s;
        s.car->transform().setEulerAngles({0, 90, 0});
        // With no side offset the camera stays in the upright plane through the pivot, so it can
        // look straight at the aim point whatever the rig's yaw. The side offset has its own test.
        s.config->ParamCar[static_cast<size_t>(position)].XAxis = 0;
        s.drive();
        s.config->PositionCamera = position;
        s.frames(1);
        const ParametresCamera& p = s.config->ParamCar[static_cast<size_t>(position)];
        expectNear(s.rig->transform().position(), s.car->transform().position());
        expectNear(s.main->transform().localPosition(), {p.XAxis, p.HaightCam, p.Distance});
        EXPECT_NEAR(s.rig->transform().eulerAngles().x, 0, 1e-3);
        EXPECT_NEAR(s.rig->transform().eulerAngles().y, 90 * kDt, 1e-3);  // 0 toward 90 by dt × 1
        const pf::Vec3 aim = s.car->transform().position() + pf::Vec3{0, p.ViewHaight, 0};
        expectNear(s.main->transform().forward(), (aim - s.main->transform().position()).normalized());
        // The extra yaw is 180 degrees only for the rear view.
        EXPECT_FLOAT_EQ(s.rig_cam->ModAngle, 0);
    }
}

TEST(DrivingCameraRig, TheSideOffsetMovesTheCameraAndThePitchStillReachesTheAimHeight) {
    CarCamScene s;
    s.config->ParamCar[0] = view(2.5f, 1.5f, 1, -7);
    s.drive();
    s.frames(1);
    expectNear(s.main->transform().localPosition(), {1.5f, 2.5f, -7});
    // Looking along its own yaw, the camera's ray crosses the height of the aim point at its distance.
    const pf::Vec3 from = s.main->transform().position();
    const pf::Vec3 f = s.main->transform().forward();
    const pf::Vec3 aim = s.car->transform().position() + pf::Vec3{0, 1, 0};
    // Horizontal distance to the aim point. The camera is 1.5 to the side and 7 behind, so this is
    // about 7.16.
    const float along = std::sqrt((aim.x - from.x) * (aim.x - from.x) + (aim.z - from.z) * (aim.z - from.z));
    const float flat = std::sqrt(f.x * f.x + f.z * f.z);
    // Slope times distance is the drop of the view ray. From height 2.5 it has to lose 1.5 over
    // 7.16 m, which brings it to the aim height of 1 although the ray passes beside the car.
    EXPECT_NEAR(from.y + f.y / flat * along, aim.y, 1e-2);
}

TEST(DrivingCameraRig, ThePivotClosesTheYawGapAlongTheShorterArcAndTheRearViewAdds180) {
    struct Case {
        float carYaw;
        bool reverse;
        float sensitivity;
        float expectedDelta;  // degrees moved in the first frame from yaw 0
    };
    // Yaw 270 lies 90 degrees to the left, hence the negative step. Yaw 90 with the rear view aims
    // at 270 and also turns left. Sensitivity 120 would cover twice the gap in a frame, but the
    // step is limited to the gap itself; 0 does not turn at all.
    const Case cases[] = {{90, false, 1, 90 * kDt}, {270, false, 1, -90 * kDt}, {0, true, 1, 180 * kDt},
                          {90, true, 1, -90 * kDt}, {90, false, 120, 90},       {40, false, 0, 0}};
    for (const Case& c : cases) {
        CarCamScene s;
        s.car->transform().setEulerAngles({0, c.carYaw, 0});
        s.rig_cam->Sensetivity = c.sensitivity;
        s.drive();
        s.frames(1);
        s.config->on = c.reverse;
        // The frame before has already turned the pivot a little, so it is put back to 0 to
        // measure one step from a known angle.
        s.rig->transform().setEulerAngles({0, 0, 0});
        s.frames(1);
        EXPECT_NEAR(pf::deltaAngle(0, s.rig->transform().eulerAngles().y), c.expectedDelta, 1e-2)
            << c.carYaw << " " << c.reverse << " " << c.sensitivity;
        EXPECT_FLOAT_EQ(s.rig_cam->ModAngle, c.reverse ? 180.f : 0.f);
    }
    // Sensitivity 1 follows a turn over a second or more: after one second about 1 - 1/e of the gap.
    CarCamScene s;
    s.car->transform().setEulerAngles({0, 90, 0});
    s.drive();
    s.frames(60);
    // Each frame leaves 59/60 of the gap. After 60 frames about 0.365 of it remains, so the pivot
    // stands near 57.2 degrees, just under the 60 checked next.
    EXPECT_NEAR(s.rig->transform().eulerAngles().y, 90 * (1 - std::pow(1 - kDt, 60.f)), 0.05);
    EXPECT_LT(s.rig->transform().eulerAngles().y, 60);
}

TEST(DrivingCameraRig, TheFixedViewSitsOnThePointsAndLeavingItRestoresTheCamera) {
    CarCamScene s;
    s.main->transform().setLocalEulerAngles({10, 5, 0});
    s.car->transform().setEulerAngles({0, 30, 0});
    s.drive();
    s.frames(1);
    const pf::Vec3 localBefore = s.main->transform().localPosition();
    // The follow frame has pitched the camera toward the car, so the angles are set again right
    // before the switch to make the saved rotation known.
    s.main->transform().setLocalEulerAngles({10, 5, 0});

    s.config->PositionCamera = 2;
    // The first fixed frame must save the camera's placement before moving it; afterwards the old
    // placement could not be recovered.
    s.frames(1);
    expectNear(s.rig_cam->oldCamPosition, localBefore);
    expectNear(s.rig_cam->oldCamRotation, {10, 5, 0});
    for (pf::Object* o : {s.rig, s.main}) {
        expectNear(o->transform().position(), s.front->transform().position());
        expectNear(o->transform().forward(), s.front->transform().forward());
    }
    // The rear point while the rear view is on; the first saved placement is kept.
    s.config->on = true;
    s.frames(1);
    for (pf::Object* o : {s.rig, s.main}) {
        expectNear(o->transform().position(), s.back->transform().position());
        expectNear(o->transform().forward(), s.back->transform().forward());
    }
    // Saving again in the second fixed frame would have stored the pose on the front point and
    // lost the follow placement.
    expectNear(s.rig_cam->oldCamPosition, localBefore);

    // Back to a forward follow view: the camera's yaw returns, the pivot faces the car's yaw at once.
    s.config->on = false;
    s.config->PositionCamera = 0;
    s.frames(1);
    EXPECT_EQ(s.rig_cam->oldCamPosition, pf::Vec3::zero());
    EXPECT_EQ(s.rig_cam->oldCamRotation, pf::Vec3::zero());
    EXPECT_NEAR(s.main->transform().localEulerAngles().y, 5, 1e-3);
    // The pivot comes from the rear point, 180 degrees away. Easing would turn it by only 3
    // degrees in this frame, so reaching 30 shows that leaving the fixed view sets the yaw
    // directly.
    EXPECT_NEAR(pf::deltaAngle(s.rig->transform().eulerAngles().y, 30), 0, 1e-2);
    expectNear(s.main->transform().localPosition(), {0, 2, -6});
}

TEST(DrivingCameraRig, ACameraWithZeroAnglesKeepsTheFixedViewsYawAndItsSavedPosition) {
    CarCamScene s;
    s.car->transform().setEulerAngles({0, 30, 0});
    s.drive();
    s.frames(1);
    // Zeroed after the follow frame, because that frame gives the camera a pitch and the rig would
    // then find something to save.
    s.main->transform().setLocalEulerAngles({0, 0, 0});
    s.config->PositionCamera = 2;
    s.frames(1);
    const pf::Vec3 saved = s.rig_cam->oldCamPosition;
    EXPECT_EQ(s.rig_cam->oldCamRotation, pf::Vec3::zero());
    // Read while still in the fixed view, as the value that must survive the switch back.
    const float fixedYaw = s.main->transform().localEulerAngles().y;
    s.config->PositionCamera = 0;
    s.frames(1);
    // Zero means "nothing saved": no restore, the saved position stays.
    EXPECT_EQ(s.rig_cam->oldCamPosition, saved);
    EXPECT_NEAR(pf::deltaAngle(fixedYaw, s.main->transform().localEulerAngles().y), 0, 1e-3);
}

TEST(DrivingCameraRig, WithoutTargetConfigOrCameraOrWithAnotherPositionNothingMoves) {
    // Takes away one precondition per round: the target, the configuration, the camera, and last a
    // position outside 0 to 2.
    for (int missing = 0; missing < 4; ++missing) {
        CarCamScene s;
        s.drive();
        if (missing == 0) s.rig_cam->Target = nullptr;
        if (missing == 1) s.rig_cam->Config = nullptr;
        if (missing == 2) s.rig_cam->MainCam = nullptr;
        if (missing == 3) s.config->PositionCamera = 3;
        // Read before the first frame, so that a move made in the very first update is caught too.
        const pf::Vec3 pivot = s.rig->transform().position();
        const pf::Vec3 local = s.main->transform().localPosition();
        s.frames(2);
        EXPECT_EQ(s.rig->transform().position(), pivot) << missing;
        EXPECT_EQ(s.main->transform().localPosition(), local) << missing;
    }
    // The vehicle destroyed under the rig: its handle reads as missing.
    CarCamScene s;
    s.drive();
    s.frames(1);
    s.world.destroy(s.car);
    s.frames(2);
    // The configuration is a component of the car and goes with it, so both handles must read as
    // empty after the two frames.
    EXPECT_FALSE(s.rig_cam->Target);
    EXPECT_FALSE(s.rig_cam->Config);
}

// ---- the player's buttons and the seat logic ----

struct DrivingCamera : ::testing::Test {
    PlayerScene s;
    pf::Object* car = nullptr;
    sc_vehicle* vehicle = nullptr;
    KelvoCarCameraConfig* config = nullptr;
    CarCameraQuennelVersion* rig_cam = nullptr;
    pf::Object* back1 = nullptr;
    pf::Object* back2 = nullptr;

    // The driving rig starts disabled and both back buttons hidden, so whatever a test later finds
    // switched on was switched on by the seat logic. begin() comes last, when the references are
    // in place.
    void SetUp() override {
        rig_cam = s.rig->addComponent<CarCameraQuennelVersion>();
        rig_cam->MainCam = s.main;
        rig_cam->setEnabled(false);
        car = s.world.createObject("car");
        car->setActive(false);
        car->transform().setPosition({4, 0, 4});
        vehicle = car->addComponent<sc_vehicle>();
        for (int i = 0; i < 2; ++i) {
            auto seat = std::make_shared<ClassVehiclePlace>();
            seat->place_point = s.world.createObject("place_" + std::to_string(i), &car->transform());
            seat->anim = 2;
            vehicle->place.push_back(seat);
        }
        config = car->addComponent<KelvoCarCameraConfig>();
        config->ParamCar = {view(2, 0, 1, -6), view(3, 0, 1, -9)};
        // The car itself is the parent of the points, so the two seat points created earlier come
        // before them among its children. These tests check no pose of the fixed view, so that
        // does not matter here.
        for (int i = 0; i < 2; ++i) s.world.createObject("point", &car->transform());
        config->CamPointsParant = car;
        car->setActive(true);
        back1 = s.world.createObject("BackCameraButton", &s.hud->transform());
        back2 = s.world.createObject("BackCameraButton2", &s.hud->transform());
        back1->setActive(false);
        back2->setActive(false);
        s.man->back_camera_button = back1;
        s.man->back_camera_button2 = back2;
        s.man->player_sc = s.ctl;
        s.begin();
    }
};

TEST_F(DrivingCamera, TheRearViewButtonsReachTheConfiguration) {
    // Takes the seat directly instead of going through SitVehicle, since only the path from the
    // buttons to the configuration is under test.
    seat_state::take(*s.man, *car, vehicle->place[0]);
    auto button = [&](const char* name) {
        return s.world.createObject(name, &s.hud->transform())->addComponent<Button>();
    };
    Button* first = button("back_1");
    Button* second = button("back_2");
    s.input->backCameraButton = first;
    s.input->backCameraButton2 = second;
    s.frames(1);
    // As disabled buttons do not scan, the down flags set by hand stay as they are from frame to
    // frame.
    first->setEnabled(false);
    second->setEnabled(false);
    first->downPressed = true;
    s.frames(1);
    EXPECT_EQ(config->PositionCamera, 1);
    // The first button is still down, so the position moves on by one in each frame: 0 to 1, then
    // 1 to 2.
    s.frames(1);
    EXPECT_EQ(config->PositionCamera, 2);
    first->downPressed = false;
    second->downPressed = true;
    s.frames(1);
    EXPECT_EQ(config->PositionCamera, 2);
    EXPECT_TRUE(config->on);  // the configuration reads the second button itself
}

TEST_F(DrivingCamera, ABoatWithAConfigurationSwitchesTheRigsOnTheWayInAndOut) {
    // Being a boat and having a configuration are both required for the driving rig; the last test
    // takes away one at a time.
    vehicle->boat = true;
    s.man->SitVehicle(car, vehicle->place[0], true);
    EXPECT_FALSE(s.cam->enabled());
    EXPECT_TRUE(rig_cam->enabled());
    EXPECT_EQ(rig_cam->Target.get(), car);
    EXPECT_EQ(rig_cam->Config.get(), config);
    // This pitch is set only on the driving-camera path, and the last test uses its absence to
    // show that the path was not taken.
    expectNear(s.child->transform().localEulerAngles(), {30, 0, 0});
    EXPECT_TRUE(back1->activeSelf());
    EXPECT_FALSE(back2->activeSelf());  // a boat shows the first back button only
    s.frames(1);
    expectNear(s.rig->transform().position(), car->transform().position());
    expectNear(s.main->transform().localPosition(), {0, 2, -6});

    s.man->GoOutVehicle();
    EXPECT_TRUE(s.cam->enabled());
    EXPECT_FALSE(rig_cam->enabled());
    // Leaving only disables the rig. Target and configuration stay assigned, which does nothing
    // while the rig is off.
    EXPECT_EQ(rig_cam->Target.get(), car);
    EXPECT_EQ(rig_cam->Config.get(), config);
    EXPECT_EQ(s.main->transform().localPosition(), pf::Vec3(0, 0, -3.2f));
    EXPECT_FALSE(back1->activeSelf());

    // The chosen view stays with the vehicle for the next drive.
    config->PositionCamera = 1;
    // Two seconds for the way out to finish. The check after it makes sure that the next call is a
    // real second entry and not one made while still seated.
    s.frames(120);
    ASSERT_NE(s.man->doing, doing_state::kSitVehicle);
    s.man->SitVehicle(car, vehicle->place[0], true);
    EXPECT_TRUE(rig_cam->enabled());
    EXPECT_EQ(config->PositionCamera, 1);
}

TEST_F(DrivingCamera, BeingThrownOutSwitchesTheDrivingRigOff) {
    vehicle->boat = true;
    s.man->SitVehicle(car, vehicle->place[0], true);
    ASSERT_TRUE(rig_cam->enabled());
    // FlyCar is a second way out of the vehicle beside GoOutVehicle and has to hand the camera
    // back as well.
    s.man->FlyCar();
    EXPECT_FALSE(rig_cam->enabled());
    EXPECT_TRUE(s.cam->enabled());
}

TEST_F(DrivingCamera, AVehicleGoneUnderThePlayerStillSwitchesTheDrivingRigOff) {
    vehicle->boat = true;
    s.man->SitVehicle(car, vehicle->place[0], true);
    ASSERT_TRUE(rig_cam->enabled());
    // The car is gone before the player leaves it, so the switch back cannot depend on reaching
    // the vehicle or its configuration.
    s.world.destroy(car);
    s.frames(1);
    s.man->FlyCar();
    EXPECT_FALSE(rig_cam->enabled());
    EXPECT_TRUE(s.cam->enabled());
    EXPECT_FALSE(rig_cam->Target);
}

TEST_F(DrivingCamera, OtherVehiclesAndABoatWithoutConfigurationKeepTheThirdPersonRig) {
    struct Case {
        bool boat, withConfig;
    };
    // The order matters: the second round destroys the configuration, and the fixture does not
    // build it again, so the case that needs it has to come first.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(std::to_string(c.boat) + " " + std::to_string(c.withConfig));
        vehicle->boat = c.boat;
        if (!c.withConfig && config) {
            s.world.destroy(config);
            // Cleared along with the component, so the fixture holds no pointer to a destroyed
            // object.
            config = nullptr;
            s.frames(1);
        }
        s.man->SitVehicle(car, vehicle->place[0], true);
        EXPECT_TRUE(s.cam->enabled());
        EXPECT_FALSE(rig_cam->enabled());
        EXPECT_NE(s.child->transform().localEulerAngles(), pf::Vec3(30, 0, 0));
        s.man->GoOutVehicle();
        // Lets the player finish getting out, since the next round sits down in the same seat.
        s.frames(120);
        ASSERT_NE(s.man->doing, doing_state::kSitVehicle);
    }
}

}  // namespace
}  // namespace city::test
