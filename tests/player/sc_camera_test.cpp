// The third-person camera rig: mode selection, the view distance, developer keys, the wall test and the
// look behaviours; and the idle sway of CameraController.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/log.h"
#include "platform/math/scalar.h"
#include "platform/runtime/world.h"
#include "player/CameraController.h"
#include "tests/player/player_scene.h"
#include "vehicles/sc_vehicle.h"

namespace city {
namespace {

using test::RigScene;

// A rig that follows `target`, standing at the origin with yaw 0.
struct FollowScene : RigScene {
    // Created by the constructor before the first frame, so the rig already has its target when it
    // starts.
    pf::Object* target = nullptr;
    FollowScene() {
        target = world.createObject("target");
        cam->target = target;
    }
};

// With get true, num is the mode wanted, and a number outside the list (7 or -1 with four modes)
// gives mode 0. With get false the rig steps on from its current index: 1 goes to 2, and 3, the
// last, wraps to 0.
TEST(CameraModes, SelectionFallsBackToModeZeroPastTheEnd) {
    struct Case {
        bool get;
        int from, num, expected;
    };
    const Case cases[] = {
        {true, 0, 7, 0}, {true, 0, 2, 2}, {true, 0, -1, 0}, {false, 1, 0, 2}, {false, 3, 0, 0}};
    for (const Case& c : cases) {
        RigScene s;
        s.frames(1);
        // Written after the frame that starts the rig, with no frame between it and the call, so
        // NextCamera works from exactly this index.
        s.cam->index = c.from;
        s.cam->NextCamera(c.get, c.num);
        EXPECT_EQ(s.cam->index, c.expected) << (c.get ? "get " : "after ") << c.from << " / " << c.num;
        EXPECT_EQ(s.cam->camera_type, s.cam->camera_type_man[static_cast<size_t>(c.expected)]);
        // No frame has run since the call, so NextCamera itself must set the field of view; it is
        // not left to the next update.
        EXPECT_FLOAT_EQ(s.camera->fieldOfView,
                        s.cam->camera_type_man[static_cast<size_t>(c.expected)]->fieldOf_view);
    }
}

// Selecting a vehicle mode also copies its raycast flag to the rig. Mode 1 turns the flag on;
// stepping past it wraps to mode 0 of the two, whose flag is off, so the old value must not
// linger.
TEST(CameraModes, VehicleModesAreTheirOwnList) {
    RigScene s;
    s.cam->camera_type_vehicle = {test::cameraMode(75), test::cameraMode(80)};
    s.cam->camera_type_vehicle[1]->raycast = true;
    s.frames(1);
    s.cam->NextCameraVehicle(true, 1);
    EXPECT_EQ(s.cam->index, 1);
    EXPECT_FLOAT_EQ(s.camera->fieldOfView, 80);
    EXPECT_TRUE(s.cam->raycast);
    s.cam->NextCameraVehicle(false, 0);
    EXPECT_EQ(s.cam->index, 0);
    EXPECT_FALSE(s.cam->raycast);
}

TEST(CameraStart, AppliesTheStoredOptionsAndTheInitialModeOffsets) {
    RigScene s;
    // The options are stored before the first frame because the rig reads them when it starts.
    s.prefs->setInt("camera_distance2", 300);
    s.prefs->setInt("touch_speed2", 80);
    pf::Object* fog = s.world.createObject("fog");
    s.cam->fog = fog;
    auto initial = test::cameraMode(50, 2.5f, -4);
    initial->flang = 0.75f;
    // This mode is not in the on-foot list. It supplies the starting offsets, while the index
    // still settles on mode 0, so one frame shows both the start values and the first step away
    // from them.
    s.cam->camera_type = initial;
    pf::Object* map = s.world.createObject("MiniMap", &s.rig->transform());
    s.rig->transform().setPosition({5, 0, 0});
    s.frames(1);
    EXPECT_FLOAT_EQ(s.camera->farClipPlane, 300);
    EXPECT_EQ(fog->transform().localScale(), pf::Vec3(300, 300, 300));
    EXPECT_EQ(s.cam->rotation_speed, 80);
    EXPECT_EQ(s.cam->mini_map.get(), map);
    // The minimap holder is found among the rig's children and detached, so that it can move
    // without inheriting the rig's turns. It keeps the rig's place, x = 5.
    EXPECT_EQ(map->transform().parent(), nullptr);
    EXPECT_EQ(map->transform().position(), pf::Vec3(5, 0, 0));
    EXPECT_EQ(s.cam->index, 0);
    EXPECT_EQ(s.cam->input_man_sc.get(), s.input);
    // The offsets start from the initial mode and move towards mode 0 at frame time x 10 per frame.
    const float k = 10.f / 60.f;
    // With k = 1/6, x goes from 0.75 to 0.625, y from 2.5 to about 2.333 and z from -4 to about
    // -3.333. flang is the sideways offset on the child, height its upward one, and zoom moves the
    // camera along z.
    EXPECT_NEAR(s.child->transform().localPosition().x, 0.75f + (0 - 0.75f) * k, 1e-4f);
    EXPECT_NEAR(s.child->transform().localPosition().y, 2.5f + (1.5f - 2.5f) * k, 1e-4f);
    EXPECT_NEAR(s.main->transform().localPosition().z, -4 + 4 * k, 1e-4f);
}

// The rotation speed is not polled like the view distance: a value stored after the start reaches
// the rig through this message.
TEST(CameraStart, OptionsChangedLaterReachTheRig) {
    RigScene s;
    s.frames(1);
    s.prefs->setInt("touch_speed2", 25);
    EXPECT_TRUE(s.rig->sendMessage("UpdateCameraRotateValue"));
    EXPECT_EQ(s.cam->rotation_speed, 25);
}

TEST(CameraStart, ARigWithoutItsCameraOrModesSwitchesItselfOff) {
    struct Case {
        const char* name;
        bool child, camera, modes;
    };
    for (const Case& c : {Case{"no camera_child", false, true, true}, Case{"no camera", true, false, true},
                          Case{"no modes", true, true, false}}) {
        SCOPED_TRACE(c.name);
        test::GameWorld g;
        pf::Object* rig = g.world.createObject("Camera");
        // Without camera_child there is nothing to hang the camera on, so that case lacks both,
        // whatever its camera column says.
        if (c.child) {
            pf::Object* child = g.world.createObject("camera_child", &rig->transform());
            pf::Object* main = g.world.createObject("Main Camera", &child->transform());
            if (c.camera) main->addComponent<pf::Camera>();
        }
        auto* cam = rig->addComponent<sc_camera>();
        if (c.modes) cam->camera_type_man = {test::cameraMode(60)};
        cam->target = g.world.createObject("target");
        pf::LogCapture log;
        g.frames(3);
        EXPECT_FALSE(cam->enabled());
        // Three frames but one message: the rig reports the problem once and, being disabled, does
        // not repeat it on later frames.
        EXPECT_EQ(log.count("sc_camera"), 1);
    }
}

// With no stored key the far plane is 0, not some default distance, so a scene that wants a view
// must have "camera_distance2" set. The fog object is scaled to the same number on all three axes.
TEST(CameraViewDistance, FollowsTheStoredKeyEveryFrameAndReadsZeroWhenAbsent) {
    RigScene s;
    pf::Object* fog = s.world.createObject("fog");
    s.cam->fog = fog;
    s.frames(1);
    EXPECT_FLOAT_EQ(s.camera->farClipPlane, 0);
    s.prefs->setInt("camera_distance2", 450);
    s.frames(1);
    EXPECT_FLOAT_EQ(s.camera->farClipPlane, 450);
    EXPECT_EQ(fog->transform().localScale(), pf::Vec3(450, 450, 450));
}

TEST(CameraDeveloperKeys, MStepsTheMinimapHeightAndCWithTheWheelZooms) {
    for (bool dev : {true, false}) {
        SCOPED_TRACE(dev ? "developer mode" : "play");
        RigScene s;
        s.world.developerMode = dev;
        s.frames(1);
        std::vector<int> heights;
        for (int i = 0; i < 6; ++i) {
            // The key goes up for a frame after each step, so every pass is a new press. The
            // height starts at 10 and gains 30 a press up to 130; the next press returns it to 10.
            s.world.input().keyDown(pf::Key::M);
            s.frames(1);
            heights.push_back(s.cam->mmap_distance);
            s.world.input().keyUp(pf::Key::M);
            s.frames(1);
        }
        const std::vector<int> expected =
            dev ? std::vector<int>{40, 70, 100, 130, 10, 40} : std::vector<int>(6, 10);
        EXPECT_EQ(heights, expected);

        // C stays held through all three wheel frames. Two notches forward and one back leave one
        // notch, a zoom of 0.5.
        s.world.input().keyDown(pf::Key::C);
        s.world.input().wheel(1);
        s.frames(1);
        s.world.input().wheel(1);
        s.frames(1);
        s.world.input().wheel(-1);
        s.frames(1);
        EXPECT_FLOAT_EQ(s.cam->camera_type_man[0]->zoom, dev ? 0.5f : 0.f);  // the change stays in the mode
    }
}

// The wall is 1 m thick around z = -2.5, so its near face is at -2, and the camera stops 0.3 m
// short of it at -1.7. One frame is enough: the camera is not eased through the wall towards its
// zoom of -5.
TEST(CameraWall, TheCameraStopsInFrontOfAWallBehindThePivot) {
    FollowScene s;
    s.cam->camera_type_man[0]->zoom = -5;
    s.cam->camera_type_man[0]->raycast = true;
    s.box("wall", {0, 1.5f, -2.5f}, {10, 10, 1});  // front face 2 m behind the pivot
    s.frames(1);
    EXPECT_NEAR(s.main->transform().localPosition().z, -1.7f, 1e-4f);
}

// The wall test is switched on here too, so a ray that hits nothing must leave the full zoom in
// force.
TEST(CameraWall, WithoutAWallTheCameraEasesOutToTheZoom) {
    FollowScene s;
    s.cam->camera_type_man[0]->zoom = -5;
    s.cam->camera_type_man[0]->raycast = true;
    s.frames(120);
    EXPECT_NEAR(s.main->transform().localPosition().z, -5, 1e-3f);
}

// The first frame covers the whole 3 m and lands exactly on the target. Clearing the rig's target
// and then moving that object to z = 50 shows that the rig keeps no other hold on it.
TEST(CameraFollow, TheRigClosesOnItsTargetAndSitsOnItWithinOneMetre) {
    FollowScene s;
    s.target->transform().setPosition({0, 0, 3});
    s.frames(1);
    EXPECT_EQ(s.rig->transform().position(), pf::Vec3(0, 0, 3));
    s.cam->target = nullptr;
    s.target->transform().setPosition({0, 0, 50});
    s.frames(1);
    EXPECT_EQ(s.rig->transform().position(), pf::Vec3(0, 0, 3));  // no target: the rig stays
}

TEST(CameraOrbit, OneFrameOfFullSideViewTurnsFifteenDegrees) {
    FollowScene s;
    // The rig starts before the view is pushed, so the 15 degrees come from a single frame of
    // input.
    s.frames(1);
    s.input->view = {1, 0};
    s.frames(1);
    EXPECT_NEAR(s.rig->transform().eulerAngles().y, 15, 1e-3f);
}

// Pushing the view up lowers rotate_y. The limit of -90 reads back as 270 because Euler angles are
// reported from 0 to 360. The second push has to cross the full 180 degrees to reach the other
// limit within 60 frames.
TEST(CameraOrbit, ThePitchIsClampedAtMinusNinety) {
    FollowScene s;
    s.input->view = {0, 2};
    s.frames(60);
    EXPECT_FLOAT_EQ(s.cam->rotate_y, -90);
    EXPECT_NEAR(s.child->transform().localEulerAngles().x, 270, 1e-3f);
    s.input->view = {0, -2};
    s.frames(60);
    EXPECT_FLOAT_EQ(s.cam->rotate_y, 90);
}

TEST(CameraLook, BehavioursFollowTheTargetsOrientation) {
    struct Case {
        int look;
        float view_x, expected_rig_yaw, expected_child_pitch, expected_child_yaw;
    };
    // Target yaw 90, pitch 10; look_angle.x 5; rotate_speed 60 (60 x 1/60 s = the whole way in one frame).
    const Case cases[] = {
        {1, 0, 90, 15, 0},     // follow
        {2, 1, 60, 5, 0},      // yaw by view: rig starts at 0 and turns 60
        {3, 0.5f, 90, 5, 30},  // target orientation with free yaw
        {4, 0, 90, 15, 0},     // chase
    };
    // A child pitch of 15 is the target's 10 plus the look angle's 5; a pitch of 5 is the look
    // angle alone. In the third row half a side view at speed 60 turns the child by 30 and leaves
    // the rig on the target's yaw.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        FollowScene s;
        // All four modes get the same settings, so the result does not depend on which one the rig
        // selects.
        for (auto& m : s.cam->camera_type_man) {
            m->look = c.look;
            m->rotate_speed = 60;
            m->look_angle = {5, 0, 0};
        }
        s.target->transform().setEulerAngles({10, 90, 0});
        s.input->view = {c.view_x, 0};
        s.frames(1);
        const pf::Vec3 rig = s.rig->transform().eulerAngles();
        const pf::Vec3 child = s.child->transform().localEulerAngles();
        EXPECT_NEAR(rig.y, c.expected_rig_yaw, 1e-2f);
        EXPECT_NEAR(child.x, c.expected_child_pitch, 1e-2f);
        EXPECT_NEAR(child.y, c.expected_child_yaw, 1e-2f);
        // Chase keeps the rig level: the target's pitch shows up on the child, not on the rig.
        if (c.look == 4) {
            EXPECT_NEAR(rig.x, 0, 1e-3f);
        }
    }
}

// While back_speed is set, the wanted yaw is the car's own plus 180: 30 becomes 210.
TEST(CameraLook, ChaseLooksAtTheBackOfAReversingCar) {
    FollowScene s;
    auto* car = s.target->addComponent<sc_vehicle>();
    car->back_speed = true;
    for (auto& m : s.cam->camera_type_man) {
        m->look = 4;
        m->rotate_speed = 60;
    }
    s.target->transform().setEulerAngles({0, 30, 0});
    s.frames(1);
    EXPECT_NEAR(s.rig->transform().eulerAngles().y, 210, 1e-2f);
}

// Sideways position and yaw are taken over at once, while the height is eased, so the first frame
// checks x, z and yaw exactly and y after one small step. The 600 frames then bring it near 30,
// with a wide margin because the climb need not be finished.
TEST(CameraMiniMap, TheHolderTracksTheTargetAndClimbsTowardsItsHeight) {
    FollowScene s;
    pf::Object* map = s.world.createObject("MiniMap", &s.rig->transform());
    s.target->transform().setPosition({4, 0, 6});
    s.target->transform().setEulerAngles({0, 45, 0});
    s.frames(1);
    // No rigid body: wanted height 10 + 20; the holder starts level with the target and climbs 0.1.
    EXPECT_NEAR(map->transform().position().x, 4, 1e-4f);
    EXPECT_NEAR(map->transform().position().z, 6, 1e-4f);
    EXPECT_NEAR(map->transform().position().y, 0.1f, 1e-4f);
    EXPECT_NEAR(map->transform().eulerAngles().y, 45, 1e-3f);
    s.frames(600);
    EXPECT_NEAR(map->transform().position().y, 30, 2.5f);
}

// The component turns its parent, not its own object. After about one second the yaw is 15 x
// sin(0.2), roughly 3 degrees. deltaAngle compares along the shorter way round, so 359 and -1
// would count as equal.
TEST(CameraController, SwaysItsParentsYaw) {
    test::GameWorld g;
    pf::Object* parent = g.world.createObject("pivot");
    pf::Object* o = g.world.createObject("sway", &parent->transform());
    o->addComponent<CameraController>();
    g.frames(60);
    const float t = static_cast<float>(g.world.time().time);
    EXPECT_NEAR(pf::deltaAngle(parent->transform().eulerAngles().y, 15 * std::sin(0.2f * t)), 0, 1e-3f);
}

}  // namespace
}  // namespace city
