// The package components as scene data: every field they register loads by name from a scene file.
#include "platform/packages/registration.h"

#include <gtest/gtest.h>

#include "platform/packages/character_controller.h"
#include "platform/packages/moving_ground.h"
#include "platform/packages/sample_car_drive.h"
#include "platform/packages/sample_car_user_control.h"
#include "platform/packages/slot_machine.h"
#include "platform/packages/smooth_follow.h"
#include "platform/physics/colliders.h"
#include "platform/physics/wheel_collider.h"
#include "platform/runtime/world.h"
#include "platform/scene/asset_library.h"
#include "platform/scene/scene_io.h"

namespace pf {
namespace {

// One scene document, held as JSON text, is loaded into an empty world, and the components it
// creates are then read back. The values in the text and the expectations in the test form two
// halves of one table, so a change to one needs the same change in the other. Inside the text,
// objects point at each other by id, while the test finds them by name or by a parent/child path
// such as "car/FL".
const char* kScene = R"({
  "format": "citygame-scene", "version": 1, "name": "Packages",
  "objects": [
    {"id": 1, "name": "car", "components": [
      {"type": "SampleCarDrive", "fields": {
        "frontLeftWheel": {"ref": 2, "component": "WheelCollider"},
        "frontRightWheel": {"ref": 3, "component": "WheelCollider"},
        "rearLeftWheel": {"ref": 4, "component": "WheelCollider"},
        "rearRightWheel": {"ref": 5, "component": "WheelCollider"},
        "maxMotorTorque": 900, "maxSteerAngle": 35, "maxBrakeTorque": 2500, "allWheelDrive": true}},
      {"type": "SampleCarUserControl"}
    ]},
    {"id": 2, "name": "FL", "parent": 1, "components": [{"type": "WheelCollider"}]},
    {"id": 3, "name": "FR", "parent": 1, "components": [{"type": "WheelCollider"}]},
    {"id": 4, "name": "RL", "parent": 1, "components": [{"type": "WheelCollider"}]},
    {"id": 5, "name": "RR", "parent": 1, "components": [{"type": "WheelCollider"}]},
    {"id": 6, "name": "camera", "components": [
      {"type": "SmoothFollow", "enabled": false, "fields": {
        "target": {"ref": 1}, "distance": 6, "height": 2.5, "heightDamping": 1.5, "rotationDamping": 4}}
    ]},
    {"id": 7, "name": "hero", "components": [
      {"type": "CharacterController", "fields": {
        "up": [0, 0, 1], "slopeLimit": 40, "groundProbeDistance": 8, "groundedDistance": 0.25,
        "clampToGround": false, "slopeLimiting": false, "layerMask": 17}}
    ]},
    {"id": 8, "name": "lift", "components": [{"type": "MovingGround", "fields": {"carriesRiders": false}}]},
    {"id": 9, "name": "slot", "components": [
      {"type": "SlotMachine", "fields": {
        "reels": [
          {"strip": [{"value": 1, "name": "cherry"}, {"value": 7, "name": "seven"}], "spinTime": 1.5},
          {"strip": [{"value": 7, "name": "seven"}], "spinTime": 2},
          {"strip": [{"value": 3, "name": "bell"}], "spinTime": 2.5}
        ],
        "stopDelay": 0.25, "countTopRow": false, "countMiddleRow": true, "countBottomRow": false,
        "listener": {"ref": 6}}}
    ]}
  ]
})";

// Both groups are registered before the load, because the scene names component types as plain
// strings and mixes wheel colliders with the package components.
TEST(PackageRegistration, EveryFieldLoadsFromASceneFile) {
    registerPhysicsComponents();
    registerPackageComponents();
    World w;
    AssetLibrary lib;
    // An empty optional means the load succeeded. The test stops here otherwise, since the lines
    // below dereference what find returns without checking it.
    ASSERT_EQ(loadSceneDocument(w, Json::parse(kScene), "packages.json", lib), std::nullopt);

    auto* drive = w.find("car")->getComponent<SampleCarDrive>();
    ASSERT_TRUE(drive);
    // The car refers to ids 2 to 5, which come later in the text, so this also covers references
    // to objects not yet read. Comparing pointers tells the four wheels apart, which comparing
    // their values would not.
    EXPECT_EQ(drive->frontLeftWheel.get(), w.find("car/FL")->getComponent<WheelCollider>());
    EXPECT_EQ(drive->rearRightWheel.get(), w.find("car/RR")->getComponent<WheelCollider>());
    EXPECT_EQ(drive->maxMotorTorque, 900);
    EXPECT_EQ(drive->maxSteerAngle, 35);
    EXPECT_EQ(drive->maxBrakeTorque, 2500);
    EXPECT_TRUE(drive->allWheelDrive);
    EXPECT_TRUE(w.find("car")->getComponent<SampleCarUserControl>());

    auto* follow = w.find("camera")->getComponent<SmoothFollow>();
    ASSERT_TRUE(follow);
    // In the scene, "enabled" stands beside "fields", not inside it: it belongs to the component
    // in general.
    EXPECT_FALSE(follow->enabled());
    // A reference without a component name takes the kind its field wants: here the car's
    // transform, for the slot machine's listener the object itself.
    EXPECT_EQ(follow->target.get(), &w.find("car")->transform());
    EXPECT_EQ(follow->distance, 6);
    EXPECT_EQ(follow->height, 2.5f);
    EXPECT_EQ(follow->heightDamping, 1.5f);
    EXPECT_EQ(follow->rotationDamping, 4);

    auto* cc = w.find("hero")->getComponent<CharacterController>();
    ASSERT_TRUE(cc);
    EXPECT_EQ(cc->up, Vec3(0, 0, 1));
    EXPECT_EQ(cc->slopeLimit, 40);
    EXPECT_EQ(cc->groundProbeDistance, 8);
    EXPECT_EQ(cc->groundedDistance, 0.25f);
    EXPECT_FALSE(cc->clampToGround);
    EXPECT_FALSE(cc->slopeLimiting);
    EXPECT_EQ(cc->layerMask, 17u);
    EXPECT_FALSE(w.find("lift")->getComponent<MovingGround>()->carriesRiders);

    auto* slot = w.find("slot")->getComponent<SlotMachine>();
    ASSERT_TRUE(slot);
    // The sizes are asserted before the indexing below, which would otherwise read past the end of
    // a short list.
    ASSERT_EQ(slot->reels.size(), 3u);
    ASSERT_EQ(slot->reels[0].strip.size(), 2u);
    EXPECT_EQ(slot->reels[0].strip[1].value, 7);
    EXPECT_EQ(slot->reels[0].strip[1].name, "seven");
    EXPECT_EQ(slot->reels[2].spinTime, 2.5f);
    EXPECT_EQ(slot->stopDelay, 0.25f);
    EXPECT_FALSE(slot->countTopRow);
    EXPECT_TRUE(slot->countMiddleRow);
    EXPECT_FALSE(slot->countBottomRow);
    EXPECT_EQ(slot->listener.get(), w.find("camera"));
    // Before any spin, reel 0 shows strip entry 0 in the middle row and entry 1 in the top row.
    // With two entries, one step either way round the strip lands on entry 1, so these lines do
    // not pin the direction.
    EXPECT_EQ(slot->middleSymbol(0).name, "cherry");
    EXPECT_EQ(slot->topSymbol(0).name, "seven");
}

}  // namespace
}  // namespace pf
