// The wheel's skid side on a car-controller car: marks only while sliding, only on a car whose vehicle allows
// them and only at high quality; the permission asked until granted; grip lowered off the road.
#include "carcontroller/KelvoWheelCollider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carcontroller/KelvoSkidmarks.h"
#include "platform/render/mesh_filter.h"
#include "tests/carcontroller/controller_world.h"
#include "vehicles/sc_vehicle.h"

namespace city {
namespace {

// Answers "TransferBoolSkidmarks" as the vehicle does: with its permission, at once.
class SkidPermission : public pf::Component {
    PF_COMPONENT(SkidPermission)
  public:
    bool allow = false;
    int asks = 0;
    static void reflect(pf::TypeBuilder<SkidPermission>& t) { t.PF_OP(TransferBoolSkidmarks); }
    void TransferBoolSkidmarks(pf::Ref<pf::Object> wheel) {
        ++asks;
        // A refusal is sent too, so the wheel hears false and has to ask again.
        world().send(wheel, "ReciveBoolSkidmarks", allow);
    }
};

struct WheelWorld : test::ControllerWorld {
    KelvoCarControllerV2* car = nullptr;
    SkidPermission* permission = nullptr;
    KelvoSkidmarks* marks = nullptr;
    std::vector<KelvoWheelCollider*> wheels;

    sc_vehicle* vehicle = nullptr;

    // A settled car with the skid side on each wheel, standing at x, facing +z. Its permission comes from
    // the stand-in, or with `realVehicle` from the vehicle component.
    explicit WheelWorld(int quality, bool allow, float x = 0, bool withManager = true,
                        bool realVehicle = false) {
        if (!pf::TypeRegistry::instance().find("SkidPermission")) pf::registerComponent<SkidPermission>();
        // Stored before any wheel component exists, so the wheels find the intended level when
        // they start.
        prefs->setInt("quality2", quality);
        surfaces();
        if (withManager) {
            pf::Object* m = world.createObject("Skidmarks");
            m->addComponent<pf::MeshFilter>();
            marks = m->addComponent<KelvoSkidmarks>();
        }
        car = carUnstarted({x, 0, 0});
        if (realVehicle) {
            vehicle = car->object().addComponent<sc_vehicle>();
            vehicle->skidmarksBool = allow;
        } else {
            // Exactly one of permission and vehicle is set, and the other stays null, so a test
            // may use only the one it asked for.
            permission = car->object().addComponent<SkidPermission>();
            permission->allow = allow;
        }
        // The order is that of the search through the car's children; several tests take the first
        // entry as their sample wheel.
        for (pf::WheelCollider* w : car->object().getComponentsInChildren<pf::WheelCollider>())
            wheels.push_back(w->object().addComponent<KelvoWheelCollider>());
        // The springs settle and the wheels start during these frames. If marks are allowed from
        // the outset, the permission arrives here too, before any test makes the car slide.
        frames(150);
    }

    // Throws the car sideways at v m/s and runs n frames; returns the marks laid meanwhile.
    int slide(int n, float v = 6) {
        // Without a manager there is no counter to read, so the result is 0 and the car slides all
        // the same.
        const int before = marks ? marks->numMarks : 0;
        car->rigid->velocity = {v, 0, 0};
        frames(n);
        return (marks ? marks->numMarks : 0) - before;
    }
};

TEST(KelvoWheelCollider, StartFindsItsCarAndKeepsTheTemplatesGrip) {
    WheelWorld g(3, false);
    for (KelvoWheelCollider* w : g.wheels) {
        EXPECT_EQ(w->carController.get(), g.car);
        EXPECT_EQ(w->carRigid.get(), g.car->rigid.get());
        ASSERT_TRUE(w->wheelCollider);
        EXPECT_EQ(w->wheelCollider->object().getComponent<KelvoWheelCollider>(), w);
        EXPECT_FLOAT_EQ(w->defForwardStiffness, 1.f);
        EXPECT_FLOAT_EQ(w->defSidewaysStiffness, 1.f);
        EXPECT_EQ(w->grassPhysicsMaterial.ptr, g.grass);
        EXPECT_EQ(w->sandPhysicsMaterial.ptr, g.sand);
        // The flag stands for a wheel that still has to ask: it is up at quality 3 while
        // permission is refused, and a later test sees it drop once permission is granted.
        EXPECT_TRUE(w->HighGraphics);
        EXPECT_FALSE(w->BoolSkidmarks);
    }
}

TEST(KelvoWheelCollider, LaysMarksOnlyWhileSlidingOnAllowedCarsAtHighQuality) {
    struct Case {
        const char* what;
        int quality;
        bool allow;
        bool marks;
    };
    const Case cases[] = {
        {"high quality, allowed", 3, true, true},        {"highest quality, allowed", 5, true, true},
        {"high quality, never driven", 3, false, false}, {"quality 2, allowed", 2, true, false},
        {"quality 0, allowed", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WheelWorld g(c.quality, c.allow);
        // Standing still nothing slides.
        EXPECT_EQ(g.marks->numMarks, 0);
        const int laid = g.slide(20);
        if (c.marks) {
            EXPECT_GT(laid, 20) << "several wheels, a mark each per step";
            g.frames(1);
            EXPECT_GT(g.marks->quadCount(), 0);
        } else {
            EXPECT_EQ(laid, 0);
            EXPECT_EQ(g.marks->quadCount(), 0);
        }
        if (c.quality < 3) {
            EXPECT_EQ(g.permission->asks, 0) << "low quality never asks";
        }
    }
}

TEST(KelvoWheelCollider, AStreakEndsWhenTheSlidingStops) {
    WheelWorld g(3, true);
    g.slide(10);
    const KelvoWheelCollider* fl = g.wheels.front();
    // -1 means that no streak is open; any other value is the index the next mark will be joined
    // to.
    EXPECT_NE(fl->lastSkidmark, -1);
    EXPECT_GT(fl->wheelSlipAmountSideways, fl->startSlipValue);
    // Once the car stands no new marks come, and every streak has ended.
    g.car->rigid->velocity = {0, 0, 0};
    // The wait lets the body and springs come to rest, so that the 30 frames after it can be held
    // to no new marks at all.
    g.frames(120);
    const int before = g.marks->numMarks;
    g.frames(30);
    EXPECT_EQ(g.marks->numMarks, before);
    for (const KelvoWheelCollider* w : g.wheels) EXPECT_EQ(w->lastSkidmark, -1);
}

TEST(KelvoWheelCollider, AsksEveryFrameUntilAllowedThenNeverAgain) {
    WheelWorld g(3, false);
    const int asked = g.permission->asks;
    // Four wheels over 149 of the 150 frames run so far make at least 596 requests; the bound
    // leaves one frame for starting up.
    EXPECT_GE(asked, 4 * 149) << "each wheel, every frame";
    EXPECT_EQ(g.slide(20), 0);

    g.permission->allow = true;  // the player has driven the car
    g.frames(1);
    const int granted = g.permission->asks;
    for (const KelvoWheelCollider* w : g.wheels) {
        EXPECT_TRUE(w->BoolSkidmarks);
        EXPECT_FALSE(w->trueSkid);
        EXPECT_FALSE(w->HighGraphics);
        // The grant also connects the wheel to the manager that it will lay its marks on.
        EXPECT_EQ(w->skidmarks.get(), g.marks);
    }
    g.frames(10);
    EXPECT_EQ(g.permission->asks, granted);
    // Withdrawn only after the count of requests has been seen to stand still. Marks laid after
    // this show that the wheel works from the answer it has stored.
    g.permission->allow = false;  // later driven by the AI: the answer stands
    EXPECT_GT(g.slide(20), 0);
}

TEST(KelvoWheelCollider, TheVehicleAllowsMarksOnceThePlayerHasDrivenIt) {
    WheelWorld g(3, false, 0, true, true);
    EXPECT_EQ(g.slide(20), 0) << "never driven by the player";
    g.vehicle->skidmarksBool = true;
    g.frames(1);
    for (const KelvoWheelCollider* w : g.wheels) EXPECT_TRUE(w->BoolSkidmarks);
    EXPECT_GT(g.slide(20), 0);
}

TEST(KelvoWheelCollider, WithoutASkidManagerItLogsOnceAndLaysNothing) {
    // Has to exist before the world, because the message is logged during the frames run inside
    // the world's constructor.
    pf::LogCapture capture;
    WheelWorld g(3, true, 0, false);
    EXPECT_EQ(capture.count("skid marks will not be drawn"), 4) << "once per wheel";
    g.slide(20);
    for (const KelvoWheelCollider* w : g.wheels) {
        EXPECT_FALSE(w->skidmarks);
        EXPECT_EQ(w->lastSkidmark, -1);
    }
    EXPECT_EQ(capture.count("skid marks will not be drawn"), 4);
}

TEST(KelvoWheelCollider, GripDriftsTowardItsShareOfTheTemplateOffTheRoad) {
    struct Case {
        const char* what;
        float x;
        // The share of grip that remains is one divided by this: 1 on asphalt, 0.5 on sand and
        // about 0.333 on grass.
        float divider;
    };
    const Case cases[] = {
        {"asphalt", 0, 1},
        {"sand", test::ControllerWorld::kSandX, 2},
        {"grass", test::ControllerWorld::kGrassX, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WheelWorld g(3, false, c.x);
        for (const KelvoWheelCollider* w : g.wheels) {
            EXPECT_NEAR(w->wheelCollider->sidewaysFriction.stiffness, 1 / c.divider, 1e-3f);
            EXPECT_NEAR(w->wheelCollider->forwardFriction.stiffness, 1 / c.divider, 1e-3f);
            // The target is worked out from this stored value at every step. If it followed the
            // lowered grip, the target itself would sink further each time.
            EXPECT_FLOAT_EQ(w->defSidewaysStiffness, 1.f) << "the template's stays";
        }
    }
}

TEST(KelvoWheelCollider, EachPhysicsStepMovesTheGripAFifthOfAStepTimeTowardItsTarget) {
    WheelWorld g(3, false);
    KelvoWheelCollider* w = g.wheels.front();
    // Straight from the template onto grass.
    w->sidewaysFrictionCurve.stiffness = 1;
    w->forwardFrictionCurve.stiffness = 1;
    // Unlike the sideways value of 1, so a mix-up of the two directions would show in the results.
    w->defForwardStiffness = 2;
    g.world.time().deltaTime = 0.02f;
    w->SetWheelStiffnessByGroundPhysic(3);
    // The step covers 0.02 * 5 = 0.1 of the way to the target. Sideways that is 1 + (0.3333 - 1) *
    // 0.1 = 0.9333, and forward, with a target of 2 / 3, about 0.9667.
    EXPECT_FLOAT_EQ(w->wheelCollider->sidewaysFriction.stiffness, 1 + (1.f / 3 - 1) * 0.1f);
    EXPECT_FLOAT_EQ(w->wheelCollider->forwardFriction.stiffness, 1 + (2.f / 3 - 1) * 0.1f);
    EXPECT_FLOAT_EQ(w->wheelCollider->sidewaysFriction.extremumSlip, w->sidewaysFrictionCurve.extremumSlip);
    // A divider of 0 offers no target to move to, so the call must leave the grip at the value
    // reached above.
    w->SetWheelStiffnessByGroundPhysic(0);
    EXPECT_FLOAT_EQ(w->wheelCollider->sidewaysFriction.stiffness, 1 + (1.f / 3 - 1) * 0.1f) << "no divider";
}

TEST(KelvoWheelCollider, ACarAstrideTheGrassEdgeLowersOnlyThatSidesGrip) {
    // The patch starts at x = 20: the right wheels (x + 0.8 m) stand on grass, the left ones on asphalt.
    WheelWorld g(3, false, test::ControllerWorld::kGrassX - 10 + 0.4f);
    for (const KelvoWheelCollider* w : g.wheels) {
        // The car's middle is at x = 20.4, so the right wheels are at 21.2 on the grass and the
        // left ones at 19.6 on asphalt. Each wheel goes by the ground under itself.
        const bool right = w->transform().localPosition().x > 0;
        SCOPED_TRACE(w->object().name());
        EXPECT_NEAR(w->wheelCollider->sidewaysFriction.stiffness, right ? 1 / 3.f : 1.f, 1e-3f);
    }
}

}  // namespace
}  // namespace city
