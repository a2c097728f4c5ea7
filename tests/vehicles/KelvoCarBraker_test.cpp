// The brake trigger in front of an AI car: it holds the car for vehicles, people, the player and red or
// yellow lights, and lets it go when they leave. The AI driver and brake zones are reached by name;
// where their types are not registered in this build, small types of the same names and fields stand for
// them.
#include "vehicles/KelvoCarBraker.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/runtime/type_registry.h"
#include "tests/carcontroller/controller_world.h"
#include "traffic/WendmarTrafficLight.h"

namespace city::test {

namespace stand_in {

class KelvoAICarController : public pf::Component {
    PF_COMPONENT(KelvoAICarController)
  public:
    pf::Ref<KelvoCarControllerV2> carController;
    pf::Ref<KelvoCarBraker> Bracker;
    bool RaceMode = false;
    bool inBrakeZone = false;
    float maximumSpeedInBrakeZone = 0;  // km/h
    // get and set find fields through the type's field table, so a field left out here would fail
    // there by name.
    static void reflect(pf::TypeBuilder<KelvoAICarController>& t) {
        t.PF_FIELD(carController)
            .PF_FIELD(Bracker)
            .PF_FIELD(RaceMode)
            .PF_FIELD(inBrakeZone)
            .PF_FIELD(maximumSpeedInBrakeZone);
    }
};

class KelvoAIBrakeZone : public pf::Component {
    PF_COMPONENT(KelvoAIBrakeZone)
  public:
    float targetSpeed = 0;  // km/h
    static void reflect(pf::TypeBuilder<KelvoAIBrakeZone>& t) { t.PF_FIELD(targetSpeed); }
};

template <class T>
const pf::TypeInfo& typeNamed() {
    // The registry is asked first, so T is registered only when its name is not taken. The type
    // found may be another class with the same name, so components made from it are handled as
    // pf::Component and through their fields, never cast to T.
    if (const pf::TypeInfo* t = pf::TypeRegistry::instance().find(T::staticTypeName())) return *t;
    return pf::registerComponent<T>();
}

}  // namespace stand_in

pf::Json get(const pf::Component& c, const char* name) {
    const pf::FieldInfo* f = c.type().field(name);
    EXPECT_NE(f, nullptr) << name;
    // EXPECT_NE records the failure but does not stop, so the null field has to be caught here
    // before it is used. The caller then gets a JSON null.
    if (!f) return nullptr;
    pf::WriteCtx ctx;
    ctx.allowHandles = true;
    return f->write(static_cast<const void*>(&c), ctx);
}

void set(pf::Component& c, const char* name, const pf::Json& v) {
    const pf::FieldInfo* f = c.type().field(name);
    // ASSERT_NE leaves only this function. The calling test goes on with the field unchanged,
    // though it is already marked as failed.
    ASSERT_NE(f, nullptr) << name;
    pf::ReadCtx ctx;
    ctx.allowHandles = true;
    EXPECT_TRUE(f->read(v, static_cast<void*>(&c), ctx)) << name;
}

// Gives a component in the same JSON form that get returns for a reference field, so the result
// can be compared with get or handed to set.
pf::Json handleOf(const pf::Component& c) {
    pf::WriteCtx ctx;
    ctx.allowHandles = true;
    return pf::writeComponentRef(&c, ctx);
}

// A settled AI car facing +z with the trigger over the 4 m of road before its bumper.
struct BrakerWorld : ControllerWorld {
    KelvoCarControllerV2* car = nullptr;
    pf::Component* ai = nullptr;
    KelvoCarBraker* braker = nullptr;

    // With a box 4 m long this centre makes the trigger reach from 2.5 m to 6.5 m ahead of the
    // car's centre.
    static constexpr float kAhead = 4.5f;  // metres from the car's centre to the trigger's centre

    explicit BrakerWorld(bool raceMode = false) {
        car = carUnstarted();
        ai = car->object().addComponent(stand_in::typeNamed<stand_in::KelvoAICarController>());
        set(*ai, "carController", handleOf(*car));
        set(*ai, "RaceMode", raceMode);
        car->AIController = true;
        car->canControl = true;

        pf::Object* t = world.createObject("Braker");
        // The object stays inactive while it is parented and filled in, so the braker wakes with
        // the car above it and MainCollider already set. Activating it earlier would let it look
        // for its driver too soon.
        t->setActive(false);
        t->transform().setParent(&car->transform(), false);
        t->transform().setLocalPosition({0, 1, kAhead});
        auto* box = t->addComponent<pf::BoxCollider>();
        box->isTrigger = true;
        box->size = {2, 1.5f, 4};
        braker = t->addComponent<KelvoCarBraker>();
        braker->MainCollider = car->getComponent<pf::BoxCollider>();
        t->setActive(true);
        // The car settles during these frames. The pedals are set afterwards, so each test begins
        // with a car that is going.
        frames(150);
        release();
    }

    void release() {
        car->handbrakeInput = 0;
        car->gasInput = 1;
    }
    // braked and released are not opposites: half-pressed pedals, or gas and handbrake together,
    // are neither. That is why some tests check both.
    bool braked() const { return car->handbrakeInput == 1 && car->gasInput == 0; }
    bool released() const { return car->handbrakeInput == 0 && car->gasInput == 1; }

    // Read from the transform at each call, so an obstacle lands in the trigger even if the car
    // has moved while settling.
    pf::Vec3 inTrigger() const { return braker->transform().position(); }

    // A static box (a trigger when `trigger`) with the given tag, placed in the trigger.
    pf::Object* obstacle(const std::string& tag, bool trigger = false) {
        pf::Object* o = world.createObject("Obstacle_" + tag);
        o->setTag(tag);
        // The trigger reaches 0.75 m above its centre and the obstacle starts at that centre, so
        // they overlap by 0.75 m in height.
        o->transform().setPosition(inTrigger() + pf::Vec3{0, 0.5f, 0});
        auto* box = o->addComponent<pf::BoxCollider>();
        box->size = {1, 1, 1};
        box->isTrigger = trigger;
        return o;
    }

    pf::Component* light(int status) {
        pf::Object* o = obstacle("TrafficLight", true);
        auto* l = o->addComponent<WendmarTrafficLight>();
        set(*l, "m_status", status);  // 0 green, 1 yellow, 2 red
        return l;
    }

    // One frame a little longer than the fixed step, so it runs at least one physics step and its
    // trigger events.
    void tick() { frames(1, 0.021f); }
    // The same with the car's pedals set to "going" before it.
    void step() {
        // The pedals are set to going first, so a braked car after the tick was braked during that
        // tick and not by an earlier one. Use tick alone where the pedals must carry over.
        release();
        tick();
    }
};

TEST(KelvoCarBraker, FindsItsDriverAndIgnoresItsOwnBody) {
    BrakerWorld w;
    EXPECT_EQ(w.braker->Car.get(), w.ai);
    // Nothing in the fixture fills Bracker, so a matching handle shows that the link back from the
    // driver was made at start.
    pf::Json bracker = get(*w.ai, "Bracker");
    EXPECT_EQ(bracker, handleOf(*w.braker));
    auto* physics = pf::PhysicsWorld::of(w.world);
    // Without the ignored pair the trigger could report the body of its own car as an obstacle.
    EXPECT_TRUE(physics->collisionIgnored(*w.braker->getComponent<pf::BoxCollider>(),
                                          *w.car->getComponent<pf::BoxCollider>()));
}

TEST(KelvoCarBraker, StopsForVehiclesPeopleAndThePlayerAndGoesOnWhenTheyLeave) {
    struct Case {
        const char* tag;
        bool releasedOnLeave;  // the player leaving lets nothing go
    };
    for (Case c : {Case{"vehicle", true}, Case{"man", true}, Case{"Player", false}}) {
        SCOPED_TRACE(c.tag);
        BrakerWorld w;
        pf::Object* o = w.obstacle(c.tag);
        w.step();
        w.step();
        EXPECT_TRUE(w.braked());
        o->transform().setPosition({0, 0.5f, 60});
        // The pedals are pressed by hand and tick is used instead of step, because step would
        // release them itself and hide whether leaving did. For the player they stay as they were
        // set.
        w.car->handbrakeInput = 1;
        w.car->gasInput = 0;
        w.tick();
        EXPECT_EQ(w.released(), c.releasedOnLeave);
        EXPECT_EQ(w.braked(), !c.releasedOnLeave);
    }
}

TEST(KelvoCarBraker, WithItsDebugFlagItLogsEachStepThatBrakesForAnObstacle) {
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        BrakerWorld w;
        w.braker->g = flag;
        // The log level is shared by the whole process, so it is saved here and put back before
        // the checks. Otherwise later tests would run at Debug.
        pf::LogLevel before = pf::logLevel();
        pf::setLogLevel(pf::LogLevel::Debug);
        pf::LogCapture log;
        w.light(2);
        w.step();
        w.step();
        int withoutObstacle = 0;
        // Each comparison adds 0 or 1, which counts the lines whose text is exactly 1. The red
        // light brakes the car in these steps, yet it must add no such line with either flag.
        for (const pf::LogLine& l : log.lines()) withoutObstacle += l.text == "1";
        w.obstacle("vehicle");
        // Drops the lines from the light, so the second count covers only the steps with the
        // vehicle present.
        log.clear();
        w.step();
        w.step();
        int lines = 0;
        for (const pf::LogLine& l : log.lines()) lines += l.text == "1";
        pf::setLogLevel(before);
        EXPECT_EQ(withoutObstacle, 0);
        EXPECT_EQ(lines > 0, flag);
    }
}

TEST(KelvoCarBraker, IgnoresUntaggedObjectsAndIdlesWhileTheDriverIsOff) {
    {
        BrakerWorld w;
        w.obstacle("Untagged");
        w.step();
        w.step();
        EXPECT_TRUE(w.released());
    }
    {
        BrakerWorld w;
        // The driver is switched off after the car has settled, and the same vehicle that brakes a
        // car elsewhere must then leave the pedals alone.
        w.ai->setEnabled(false);
        w.obstacle("vehicle");
        w.step();
        w.step();
        EXPECT_TRUE(w.released());
    }
}

TEST(KelvoCarBraker, StopsAtRedAndYellowAndGoesOnAtGreen) {
    for (int status : {2, 1}) {
        SCOPED_TRACE(status);
        BrakerWorld w;
        pf::Component* l = w.light(status);
        w.step();
        w.step();
        EXPECT_EQ(w.braker->TrafficLight.get(), &l->object());
        EXPECT_TRUE(w.braked());
        // step lets the car go again, so this shows that a remembered light brakes on later steps
        // too and not just on arrival.
        w.step();
        EXPECT_TRUE(w.braked());
        set(*l, "m_status", 0);
        // The light turns green while still inside the trigger, so the release comes from its
        // status and not from its leaving.
        w.car->handbrakeInput = 1;
        w.car->gasInput = 0;
        w.tick();
        EXPECT_TRUE(w.released());
    }
}

TEST(KelvoCarBraker, LeavingARedLightReleasesNothingAndFarLightsAreForgotten) {
    BrakerWorld w;
    pf::Component* l = w.light(2);
    w.step();
    w.step();
    ASSERT_TRUE(w.braked());
    l->object().transform().setPosition({0, 0.5f, 15});
    // With tick the pedals keep their braked state, so finding it unchanged means that leaving
    // released nothing.
    w.tick();
    EXPECT_TRUE(w.braked());
    EXPECT_EQ(w.braker->TrafficLight.get(), &l->object());
    // At 15 the light is still remembered and at 30 it is dropped, so the distance for forgetting
    // it lies between the two.
    l->object().transform().setPosition({0, 0.5f, 30});
    w.tick();
    EXPECT_EQ(w.braker->TrafficLight.get(), nullptr);
}

TEST(KelvoCarBraker, ASecondLightIsIgnoredWhileOneIsRemembered) {
    BrakerWorld w;
    // A green light is remembered as well, although it brakes nothing. It then keeps the red one
    // from being taken up, so the car drives on.
    pf::Component* first = w.light(0);
    w.step();
    w.step();
    ASSERT_EQ(w.braker->TrafficLight.get(), &first->object());
    pf::Component* second = w.light(2);
    w.step();
    w.step();
    EXPECT_EQ(w.braker->TrafficLight.get(), &first->object());
    EXPECT_TRUE(w.released());
    (void)second;
}

TEST(KelvoCarBraker, RaceCarsBrakeForCarsButNotForLights) {
    {
        BrakerWorld w(true);
        w.light(2);
        w.step();
        w.step();
        EXPECT_TRUE(w.released());
    }
    {
        BrakerWorld w(true);
        w.obstacle("vehicle");
        w.step();
        w.step();
        EXPECT_TRUE(w.braked());
    }
}

TEST(KelvoCarBraker, BrakeZonesHandTheirSpeedToTheDriver) {
    for (bool race : {false, true}) {
        SCOPED_TRACE(race);
        BrakerWorld w(race);
        // The zone is untagged, so its component alone makes the braker react; a plain untagged
        // object is ignored.
        pf::Object* z = w.obstacle("Untagged", true);
        pf::Component* zone = z->addComponent(stand_in::typeNamed<stand_in::KelvoAIBrakeZone>());
        set(*zone, "targetSpeed", 30.f);
        w.step();
        w.step();
        // A race car takes over neither value, so it still has false and 0 while inside the zone.
        EXPECT_EQ(get(*w.ai, "inBrakeZone"), !race);
        EXPECT_EQ(get(*w.ai, "maximumSpeedInBrakeZone").get<float>(), race ? 0.f : 30.f);
        w.car->handbrakeInput = 1;
        w.car->gasInput = 0;
        z->transform().setPosition({0, 0.5f, 60});
        w.tick();
        // Leaving clears both values and frees the pedals. This holds for the race car too,
        // although it took nothing on the way in.
        EXPECT_EQ(get(*w.ai, "inBrakeZone"), false);
        EXPECT_EQ(get(*w.ai, "maximumSpeedInBrakeZone").get<float>(), 0.f);
        EXPECT_TRUE(w.released());
    }
}

TEST(KelvoCarBraker, ACarWithoutItsPartsIsLeftAlone) {
    ControllerWorld w;
    pf::Object* root = w.world.createObject("Bare");
    // Being kinematic, the body does not fall away, so the trigger stays at the origin, where the
    // tagged vehicle box also stands. No driver exists above it, and the frames must pass without
    // a crash.
    root->addComponent<pf::Rigidbody>()->isKinematic = true;
    pf::Object* t = w.world.createObject("Braker");
    t->transform().setParent(&root->transform(), false);
    auto* box = t->addComponent<pf::BoxCollider>();
    box->isTrigger = true;
    auto* braker = t->addComponent<KelvoCarBraker>();
    EXPECT_EQ(braker->Car.get(), nullptr);
    pf::Object* o = w.world.createObject("Other");
    o->setTag("vehicle");
    o->addComponent<pf::BoxCollider>();
    w.frames(5);
    SUCCEED();
}

TEST(KelvoCarBraker, ADriverWithoutControllerOrALightWithoutItsComponentBrakesNothing) {
    BrakerWorld w;
    set(*w.ai, "carController", nullptr);
    w.obstacle("vehicle");
    w.light(2);
    w.step();
    w.step();
    EXPECT_TRUE(w.released());

    // A second world with its driver intact. The pole carries the tag but no light component, so
    // it is not remembered, and its leaving does not free the pedals pressed by hand.
    BrakerWorld v;
    pf::Object* pole = v.obstacle("TrafficLight", true);
    v.step();
    v.step();
    EXPECT_EQ(v.braker->TrafficLight.get(), nullptr);
    v.car->handbrakeInput = 1;
    v.car->gasInput = 0;
    pole->transform().setPosition({0, 0.5f, 60});
    v.tick();
    EXPECT_TRUE(v.braked());
}

}  // namespace city::test
