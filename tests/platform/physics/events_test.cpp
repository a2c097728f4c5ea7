/*
 * Builds small worlds of boxes, advances them one fixed step at a time and compares the trigger
 * and contact callbacks that arrive with exact expected sequences. Recorder components append each
 * callback to one process-wide log, tagged with receiver, other side and step, and the tests read
 * it back through filters by receiver, step or position. Constructing a Scene clears that log, so
 * only one scene can be in use at a time. Creation order matters, because the side made first is
 * expected to hear of a pair first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace pf {
namespace {

// One delivered event: (phase, receiving object, other collider's object, fixed step it arrived in).
struct Entry {
    std::string phase, self, other;
    uint64_t step = 0;
    bool operator==(const Entry&) const = default;
};

// Lets the test library print entries in failure messages. A zone hearing of a mover in step 2
// reads {TriggerEnter zone<-mover @2}, the receiver standing left of the arrow.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.phase << " " << e.self << "<-" << e.other << " @" << e.step << "}";
}

// Every recorder of a test writes here; each scene clears it.
std::vector<Entry>& eventLog() {
    static std::vector<Entry> log;
    return log;
}

// The six callbacks run through two helpers, one for each argument type. Each helper logs first
// and calls the optional handler last, so the entry is written even when the handler destroys one
// of the two objects.
class EventRecorder : public Component {
    PF_COMPONENT(EventRecorder)
  public:
    static void reflect(TypeBuilder<EventRecorder>&) {}

    // Run after the entry is written, for handlers that act on what they touched.
    std::function<void(const std::string&, Collider&)> onTrigger;
    std::function<void(const std::string&, const Collision&)> onCollision;
    std::vector<Collision> collisions;  // the contact data received, in order

    void onTriggerEnter(Collider& o) override { trigger("TriggerEnter", o); }
    void onTriggerStay(Collider& o) override { trigger("TriggerStay", o); }
    void onTriggerExit(Collider& o) override { trigger("TriggerExit", o); }
    void onCollisionEnter(const Collision& c) override { collision("CollisionEnter", c); }
    void onCollisionStay(const Collision& c) override { collision("CollisionStay", c); }
    void onCollisionExit(const Collision& c) override { collision("CollisionExit", c); }

  private:
    // A trigger callback gets a plain reference, so the other side must still be readable here and
    // its name is taken without a check.
    void trigger(const std::string& phase, Collider& o) {
        // The step count is read during delivery. The tests expect 0 for events of the first fixed
        // step, so the count must not advance until the callbacks have run.
        eventLog().push_back({phase, object().name(), o.object().name(), world().time().fixedStepCount});
        if (onTrigger) onTrigger(phase, o);
    }
    void collision(const std::string& phase, const Collision& c) {
        // A destroyed collider reads null through the reference.
        Collider* o = c.collider.get();
        eventLog().push_back(
            {phase, object().name(), o ? o->object().name() : "(gone)", world().time().fixedStepCount});
        collisions.push_back(c);
        if (onCollision) onCollision(phase, c);
    }
};

// None means no Rigidbody of its own: the collider is static unless an ancestor carries a body.
enum class Body { None, Kinematic, Dynamic };

const char* bodyName(Body b) {
    return b == Body::None ? "static" : b == Body::Kinematic ? "kinematic" : "dynamic";
}

// A world of boxes, each with a recorder. Bodies float unless given gravity.
struct Scene {
    std::unique_ptr<World> w = std::make_unique<World>(5);
    // Types are registered before any object is built, since box() adds these components at once.
    // Clearing the shared log here means that a second Scene made while the first is still in use
    // would wipe its entries.
    Scene() {
        registerPhysicsComponents();
        registerComponent<EventRecorder>();
        eventLog().clear();
    }
    // The order of box() calls decides which side of a pair is told first, so swapping two calls
    // in a test changes the log it must expect.
    Object* box(const std::string& name, Vec3 pos, Body body = Body::None, bool trigger = false,
                Vec3 size = {1, 1, 1}, Transform* parent = nullptr) {
        Object* o = w->createObject(name, parent);
        o->transform().setPosition(pos);
        auto* c = o->addComponent<BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        if (body != Body::None) {
            auto* rb = o->addComponent<Rigidbody>();
            rb->isKinematic = body == Body::Kinematic;
            rb->useGravity = false;
        }
        o->addComponent<EventRecorder>();
        return o;
    }
    // Each frame is given exactly one fixedDeltaTime, so it runs one fixed step. That keeps the
    // step numbers in the log equal to the number of frames run before.
    void steps(int n) {
        for (int i = 0; i < n; ++i) w->frame(w->time().fixedDeltaTime);
    }
    static std::vector<Entry> of(const std::string& self) {
        std::vector<Entry> out;
        for (const Entry& e : eventLog())
            if (e.self == self) out.push_back(e);
        return out;
    }
    static std::vector<Entry> inStep(uint64_t step) {
        std::vector<Entry> out;
        for (const Entry& e : eventLog())
            if (e.step == step) out.push_back(e);
        return out;
    }
    // Copies the tail of the log from an index that a caller took earlier as the log's size. The
    // index must not exceed the current size, or the range is invalid.
    static std::vector<Entry> from(size_t index) {
        return {eventLog().begin() + static_cast<std::ptrdiff_t>(index), eventLog().end()};
    }
};

// ---- which pairs raise what ----

TEST(PhysicsEvents, PairKindsDecideWhetherTriggerOrContactEventsFire) {
    struct Case {
        Body a;
        bool trigA;
        Body b;
        bool trigB;
        const char* kind;  // "" for none
    };
    // The rows follow two rules. Two solid colliders raise contact events only if at least one
    // body is dynamic, so kinematic against kinematic gives none. If either side is a trigger,
    // trigger events need a body on at least one side, and a kinematic one is enough; two static
    // triggers stay silent.
    const Case cases[] = {
        {Body::None, false, Body::None, false, ""},
        {Body::None, false, Body::Kinematic, false, ""},
        {Body::Kinematic, false, Body::Kinematic, false, ""},
        {Body::None, false, Body::Dynamic, false, "Collision"},
        {Body::Kinematic, false, Body::Dynamic, false, "Collision"},
        {Body::Dynamic, false, Body::Dynamic, false, "Collision"},
        {Body::None, true, Body::None, false, ""},
        {Body::None, true, Body::None, true, ""},
        {Body::None, true, Body::Kinematic, false, "Trigger"},
        {Body::None, true, Body::Dynamic, false, "Trigger"},
        {Body::Kinematic, true, Body::None, false, "Trigger"},
        {Body::Dynamic, true, Body::None, false, "Trigger"},
        {Body::None, true, Body::Kinematic, true, "Trigger"},
        {Body::Kinematic, true, Body::Kinematic, true, "Trigger"},
        {Body::Dynamic, true, Body::Dynamic, false, "Trigger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(bodyName(c.a)) + (c.trigA ? " trigger" : "") + " vs " + bodyName(c.b) +
                     (c.trigB ? " trigger" : ""));
        Scene s;
        // Unit boxes at x = 0 and x = 0.5 overlap by half from the start, so an eligible pair must
        // enter in step 0 without any movement.
        s.box("a", {0, 0, 0}, c.a, c.trigA);
        s.box("b", {0.5f, 0, 0}, c.b, c.trigB);
        s.steps(3);
        std::string kind = c.kind;
        if (kind.empty()) {
            EXPECT_EQ(eventLog(), std::vector<Entry>{});
            continue;
        }
        // Both sides, the first-made collider first, once per pair in the step.
        std::vector<Entry> first{{kind + "Enter", "a", "b", 0}, {kind + "Enter", "b", "a", 0}};
        EXPECT_EQ(Scene::inStep(0), first);
        // Only trigger pairs are checked for a Stay: solid boxes sunk 0.5 into each other are
        // pushed apart, so how long they touch depends on the solver.
        if (kind == "Trigger") {
            std::vector<Entry> second{{"TriggerStay", "a", "b", 1}, {"TriggerStay", "b", "a", 1}};
            EXPECT_EQ(Scene::inStep(1), second);
        }
    }
}

TEST(PhysicsEvents, CollidersOfOneBodyNeverMeet) {
    for (Body body : {Body::Kinematic, Body::Dynamic}) {
        SCOPED_TRACE(bodyName(body));
        Scene s;
        // The body sits on the parent, which has no collider; the parts below are made without a
        // body, so they belong to the parent's one. The recorder on the car would catch events
        // passed up to the body's object.
        Object* car = s.w->createObject("car");
        auto* rb = car->addComponent<Rigidbody>();
        rb->isKinematic = body == Body::Kinematic;
        rb->useGravity = false;
        car->addComponent<EventRecorder>();
        // Two solid parts and a sensor, all overlapping one another.
        s.box("hull", {0, 0, 0}, Body::None, false, {2, 1, 2}, &car->transform());
        s.box("cabin", {0, 0.5f, 0}, Body::None, false, {1, 1, 1}, &car->transform());
        s.box("sensor", {0, 0, 0.5f}, Body::None, true, {1, 1, 1}, &car->transform());
        s.steps(3);
        EXPECT_EQ(eventLog(), std::vector<Entry>{});
    }
}

// ---- who receives ----

TEST(PhysicsEvents, BothSidesReceiveOnTheColliderObjectAndTheBodyObject) {
    struct Case {
        bool onChild;          // the body's collider sits on a child object
        bool disabledScripts;  // the recorders are disabled components
        std::vector<Entry> step0;
    };
    // When the collider sits on a child, the event goes to the child first and then to the body's
    // object, so root hears it too. When both are one object it is told once, not twice. The zone
    // has no body, so it gets a single entry, which names the collider's object.
    const Case cases[] = {
        {false, false, {{"TriggerEnter", "zone", "root", 0}, {"TriggerEnter", "root", "zone", 0}}},
        {false, true, {{"TriggerEnter", "zone", "root", 0}, {"TriggerEnter", "root", "zone", 0}}},
        {true,
         false,
         {{"TriggerEnter", "zone", "part", 0},
          {"TriggerEnter", "part", "zone", 0},
          {"TriggerEnter", "root", "zone", 0}}},
        {true,
         true,
         {{"TriggerEnter", "zone", "part", 0},
          {"TriggerEnter", "part", "zone", 0},
          {"TriggerEnter", "root", "zone", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.onChild ? "collider on a child" : "collider on the body's object") +
                     (c.disabledScripts ? ", disabled recorders" : ""));
        Scene s;
        s.box("zone", {0, 0, 0}, Body::None, true, {4, 4, 4});
        Object* root = s.w->createObject("root");
        root->transform().setPosition({0, 0, 0});
        root->addComponent<Rigidbody>()->isKinematic = true;
        root->addComponent<EventRecorder>();
        if (c.onChild) {
            Object* part = s.w->createObject("part", &root->transform());
            part->addComponent<BoxCollider>();
            part->addComponent<EventRecorder>();
        } else {
            root->addComponent<BoxCollider>();
        }
        // The disabled rows expect the same log as the enabled ones: delivery of physics events
        // must not depend on whether the receiving component is enabled.
        if (c.disabledScripts)
            for (auto* r : s.w->findObjectsOfType<EventRecorder>()) r->setEnabled(false);
        s.steps(1);
        EXPECT_EQ(eventLog(), c.step0);
    }
}

// ---- leaving ----

TEST(PhysicsEvents, TheOtherSideGetsOneExitWhenASideLeaves) {
    enum class How { DisableCollider, Deactivate, DestroyObject, DestroyCollider, DisableBody };
    struct Case {
        const char* name;
        How how;
    };
    const Case hows[] = {{"collider disabled", How::DisableCollider},
                         {"object deactivated", How::Deactivate},
                         {"object destroyed", How::DestroyObject},
                         {"collider destroyed", How::DestroyCollider},
                         {"body disabled", How::DisableBody}};
    // Both pair kinds, both sides and five ways of leaving give 20 combinations; the two that
    // would disable a body on the static side are skipped, which leaves 18.
    for (bool contact : {false, true})
        for (bool removeMover : {true, false})
            for (const Case& how : hows) {
                // The static side has no body to disable.
                if (how.how == How::DisableBody && !removeMover) continue;
                SCOPED_TRACE(std::string(contact ? "contact" : "trigger") + ", " +
                             (removeMover ? "mover" : "static side") + " " + how.name);
                Scene s;
                // Trigger: a kinematic box inside a static zone. Contact: a box resting on the ground.
                Object* fixed = contact ? s.box("fixed", {0, -0.5f, 0}, Body::None, false, {10, 1, 10})
                                        : s.box("fixed", {0, 0, 0}, Body::None, true, {3, 3, 3});
                // The ground's top is at y = 0 and the box's half height is 0.5, so a centre at
                // 0.49 sinks it 0.01 into the ground. The contact then starts in step 0 instead of
                // after a short fall.
                Object* mover =
                    s.box("mover", {0, contact ? 0.49f : 0.f, 0}, contact ? Body::Dynamic : Body::Kinematic);
                if (contact) mover->getComponent<Rigidbody>()->useGravity = true;
                s.steps(3);
                std::string k = contact ? "Collision" : "Trigger";
                std::vector<Entry> before{
                    {k + "Enter", "fixed", "mover", 0}, {k + "Enter", "mover", "fixed", 0},
                    {k + "Stay", "fixed", "mover", 1},  {k + "Stay", "mover", "fixed", 1},
                    {k + "Stay", "fixed", "mover", 2},  {k + "Stay", "mover", "fixed", 2}};
                EXPECT_EQ(eventLog(), before);
                // EXPECT_EQ does not end the test, and the tail is taken from index 6 below; with
                // a shorter log that index would lie past the end.
                if (eventLog() != before) continue;

                Object* gone = removeMover ? mover : fixed;
                std::string goneName = gone->name();
                std::string survivor = removeMover ? "fixed" : "mover";
                switch (how.how) {
                    case How::DisableCollider:
                        gone->getComponent<BoxCollider>()->setEnabled(false);
                        break;
                    case How::Deactivate:
                        gone->setActive(false);
                        break;
                    case How::DestroyObject:
                        s.w->destroy(gone);
                        break;
                    case How::DestroyCollider:
                        // Removes just the component; the object lives on, yet a contact exit
                        // still reads (gone), because the name is reached through the collider.
                        s.w->destroy(gone->getComponent<BoxCollider>());
                        break;
                    // The collider stays enabled here. Without its body the box no longer makes an
                    // eligible pair with the static side, so the pair ends just the same.
                    case How::DisableBody:
                        gone->getComponent<Rigidbody>()->setEnabled(false);
                        break;
                }
                // The first of these steps, number 3, must bring the exit; the other three show
                // that it is not repeated and that no Stay follows.
                s.steps(4);
                // Contact data names the other collider through a reference, which reads null once it
                // is destroyed.
                bool destroyed = how.how == How::DestroyObject || how.how == How::DestroyCollider;
                std::string other = contact && destroyed ? "(gone)" : goneName;
                std::vector<Entry> after = Scene::from(before.size());
                EXPECT_EQ(after.size(), 1u) << testing::PrintToString(after);
                if (after.size() != 1) continue;
                EXPECT_EQ(after[0].phase, k + "Exit");
                EXPECT_EQ(after[0].self, survivor);
                EXPECT_EQ(after[0].other, other);
                EXPECT_EQ(after[0].step, 3u);  // after the next step
            }
}

TEST(PhysicsEvents, AnExitCarriesNoContacts) {
    Scene s;
    s.box("ground", {0, -0.5f, 0}, Body::None, false, {10, 1, 10});
    Object* box = s.box("box", {0, 0.49f, 0}, Body::Dynamic);
    box->getComponent<Rigidbody>()->useGravity = true;
    s.steps(3);
    // Once lifted clear of the ground, the box could fall back or keep its old speed; with gravity
    // off and velocity zeroed it stays away, so the last event is the exit in step 3.
    box->transform().setPosition({0, 5, 0});
    box->getComponent<Rigidbody>()->useGravity = false;
    box->getComponent<Rigidbody>()->velocity = {};
    s.steps(2);
    auto* rec = box->getComponent<EventRecorder>();
    ASSERT_FALSE(rec->collisions.empty());
    EXPECT_EQ(Scene::of("box").back(), (Entry{"CollisionExit", "box", "ground", 3}));
    const Collision& exit = rec->collisions.back();
    EXPECT_TRUE(exit.contacts.empty());
    EXPECT_EQ(exit.impulse, Vec3{});
    EXPECT_EQ(exit.collider.get(), s.w->find("ground")->getComponent<BoxCollider>());
}

// ---- entering without moving in ----

TEST(PhysicsEvents, EnterFiresForCollidersAlreadyInsideATriggerThatAppears) {
    enum class How { Created, Enabled, Activated, Moved, Enlarged };
    struct Case {
        const char* name;
        How how;
    };
    const Case cases[] = {{"created", How::Created},
                          {"collider enabled", How::Enabled},
                          {"object activated", How::Activated},
                          {"moved onto it", How::Moved},
                          {"enlarged over it", How::Enlarged}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a kinematic body: nothing moves on its own, so the step sees only what the test writes.
        Scene s;
        s.box("mover", {0, 0, 0}, Body::Kinematic);
        Object* zone = nullptr;
        switch (c.how) {
            case How::Created:
                break;
            case How::Enabled:
                zone = s.box("zone", {0, 0, 0}, Body::None, true, {3, 3, 3});
                zone->getComponent<BoxCollider>()->setEnabled(false);
                break;
            case How::Activated:
                zone = s.box("zone", {0, 0, 0}, Body::None, true, {3, 3, 3});
                zone->setActive(false);
                break;
            case How::Moved:
                zone = s.box("zone", {10, 0, 0}, Body::None, true, {3, 3, 3});
                break;
            case How::Enlarged:
                zone = s.box("zone", {2.5f, 0, 0}, Body::None, true, {1, 1, 1});
                break;
        }
        // Steps 0 and 1 must be silent, which proves that the zone is out of play before the
        // change. The Enter is therefore expected in step 2.
        s.steps(2);
        EXPECT_EQ(eventLog(), std::vector<Entry>{});
        switch (c.how) {
            case How::Created:
                s.box("zone", {0, 0, 0}, Body::None, true, {3, 3, 3});
                break;
            case How::Enabled:
                zone->getComponent<BoxCollider>()->setEnabled(true);
                break;
            case How::Activated:
                zone->setActive(true);
                break;
            case How::Moved:
                zone->transform().setPosition({0, 0, 0});
                break;
            case How::Enlarged:
                // The centre stays at 2.5, so a width of 6 makes the zone span -0.5 to 5.5 and
                // cover the mover.
                zone->getComponent<BoxCollider>()->size = {6, 1, 1};
                break;
        }
        s.steps(2);
        EXPECT_EQ(Scene::of("mover"), (std::vector<Entry>{{"TriggerEnter", "mover", "zone", 2},
                                                          {"TriggerStay", "mover", "zone", 3}}));
        EXPECT_EQ(Scene::of("zone"), (std::vector<Entry>{{"TriggerEnter", "zone", "mover", 2},
                                                         {"TriggerStay", "zone", "mover", 3}}));
    }
}

TEST(PhysicsEvents, AShrunkTriggerLetsGoWithAnExit) {
    Scene s;
    s.box("mover", {0, 0, 0}, Body::Kinematic);
    // At width 6 the zone spans -1 to 5 and holds the mover; at width 1 it spans 1.5 to 2.5,
    // beyond the mover's edge at 0.5. Neither object moves, so the changed size alone must end the
    // pair.
    Object* zone = s.box("zone", {2, 0, 0}, Body::None, true, {6, 1, 1});
    s.steps(2);
    zone->getComponent<BoxCollider>()->size = {1, 1, 1};
    s.steps(2);
    std::vector<Entry> want{{"TriggerEnter", "mover", "zone", 0},
                            {"TriggerStay", "mover", "zone", 1},
                            {"TriggerExit", "mover", "zone", 2}};
    EXPECT_EQ(Scene::of("mover"), want);
}

// ---- counts over time ----

TEST(PhysicsEvents, EnterStayExitFollowTheOverlapStepByStep) {
    // Per step: the mover's x (the zone spans -1..1, the mover is 1 wide), whether its collider is on,
    // and what the zone and the mover hear ("" for nothing).
    struct Step {
        float x;
        bool on;
        const char* zone;
        const char* mover;
    };
    // The row index is the fixed step. Near the zone's edge at 1, a mover at 1.4 has its left side
    // at 0.9 and still overlaps; at 1.6 that side is at 1.1 and the pair ends. Being switched off
    // at x = 0 ends the pair as well, and switching on again starts with Enter, not Stay.
    const Step script[] = {
        {5, true, "", ""},
        {5, true, "", ""},
        {0, true, "TriggerEnter", "TriggerEnter"},
        {0.5f, true, "TriggerStay", "TriggerStay"},
        {-0.5f, true, "TriggerStay", "TriggerStay"},
        {5, true, "TriggerExit", "TriggerExit"},
        {0, true, "TriggerEnter", "TriggerEnter"},
        {0, false, "TriggerExit", ""},  // the side switched off hears nothing of its leaving
        {0, true, "TriggerEnter", "TriggerEnter"},
        {1.4f, true, "TriggerStay", "TriggerStay"},
        {1.6f, true, "TriggerExit", "TriggerExit"},
        {5, true, "", ""},
    };
    Scene s;
    s.box("zone", {0, 0, 0}, Body::None, true, {2, 2, 2});
    Object* mover = s.box("mover", {5, 0, 0}, Body::Kinematic);
    std::vector<Entry> zoneWant, moverWant;
    for (uint64_t i = 0; i < std::size(script); ++i) {
        const Step& st = script[i];
        mover->transform().setPosition({st.x, 0, 0});
        mover->getComponent<BoxCollider>()->setEnabled(st.on);
        s.steps(1);
        if (*st.zone) zoneWant.push_back({st.zone, "zone", "mover", i});
        if (*st.mover) moverWant.push_back({st.mover, "mover", "zone", i});
    }
    EXPECT_EQ(Scene::of("zone"), zoneWant);
    EXPECT_EQ(Scene::of("mover"), moverWant);
}

// ---- order ----

TEST(PhysicsEvents, TriggerEventsComeBeforeContactEventsInAStep) {
    Scene s;
    // The ground is made first, so its contact pair sorts before the zone's trigger pair.
    s.box("ground", {0, -0.5f, 0}, Body::None, false, {10, 1, 10});
    Object* box = s.box("box", {0, 0.49f, 0}, Body::Dynamic);
    box->getComponent<Rigidbody>()->useGravity = true;
    // The zone also overlaps the ground, but neither has a body, so that pair is silent and each
    // step holds just two pairs.
    s.box("zone", {0, 0, 0}, Body::None, true, {4, 4, 4});
    s.steps(3);
    for (uint64_t step = 0; step < 3; ++step) {
        std::vector<Entry> got = Scene::inStep(step);
        ASSERT_EQ(got.size(), 4u) << step;
        // Calling rfind with position 0 tests for a prefix, so the first two entries must be
        // trigger events and the last two contact events.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].phase.rfind("Trigger", 0) == 0, i < 2) << got[i];
    }
    std::vector<Entry> step0{{"TriggerEnter", "box", "zone", 0},
                             {"TriggerEnter", "zone", "box", 0},
                             {"CollisionEnter", "ground", "box", 0},
                             {"CollisionEnter", "box", "ground", 0}};
    EXPECT_EQ(Scene::inStep(0), step0);
}

TEST(PhysicsEvents, StaysOfOneStepComeInTheCreationOrderOfThePairs) {
    // Each run builds a fresh world. The deduced return type is a vector by value, so the log is
    // copied before the next run clears it.
    auto run = [] {
        Scene s;
        // Made in an order unrelated to position; the mover is made between the zones.
        s.box("z1", {0.6f, 0, 0}, Body::None, true);
        // Each zone is 0.6 from the mover, so the unit boxes overlap it by 0.4. Some zones overlap
        // one another too, but static triggers raise nothing between them.
        s.box("z2", {-0.6f, 0, 0}, Body::None, true);
        s.box("mover", {0, 0, 0}, Body::Kinematic);
        s.box("z3", {0, 0.6f, 0}, Body::None, true);
        s.box("z4", {0, -0.6f, 0}, Body::None, true);
        s.steps(3);
        return eventLog();
    };
    std::vector<Entry> first = run();
    std::vector<std::string> order;
    for (const Entry& e : first)
        if (e.self == "mover" && e.step == 1) order.push_back(e.other);
    EXPECT_EQ(order, (std::vector<std::string>{"z1", "z2", "z3", "z4"}));
    EXPECT_EQ(run(), first);
}

// ---- contact data ----

TEST(PhysicsEvents, ContactDataOfABoxLandingOnTheGround) {
    Scene s;
    Object* ground = s.box("ground", {0, -0.5f, 0}, Body::None, false, {10, 1, 10});
    Object* box = s.box("box", {0, 1.5f, 0}, Body::Dynamic);  // falls one metre
    auto* rb = box->getComponent<Rigidbody>();
    rb->useGravity = true;
    auto* groundCol = ground->getComponent<BoxCollider>();
    auto* boxCol = box->getComponent<BoxCollider>();
    auto* groundRec = ground->getComponent<EventRecorder>();
    auto* boxRec = box->getComponent<EventRecorder>();
    // Stops at the first step with a contact, so element 0 is the landing and the box has heard
    // exactly one event. The limit of 100 ends the loop if the box never lands.
    for (int i = 0; i < 100 && groundRec->collisions.empty(); ++i) s.steps(1);
    ASSERT_FALSE(groundRec->collisions.empty());
    ASSERT_EQ(boxRec->collisions.size(), 1u);
    // Free fall from height h ends at sqrt(2 g h): sqrt(19.62), about 4.43 m/s for one metre. The
    // simulated speed differs a little because the fall advances in whole steps, hence the
    // tolerance of 0.35 below.
    const float impact = std::sqrt(2 * 9.81f * 1.0f);

    const Collision& g = groundRec->collisions[0];
    EXPECT_EQ(g.collider.get(), boxCol);
    EXPECT_EQ(g.thisCollider.get(), groundCol);
    EXPECT_EQ(g.rigidbody.get(), rb);
    EXPECT_EQ(g.transform.get(), &box->transform());
    // Other minus self: the ground sees the box coming down at the speed it had before the impact.
    EXPECT_NEAR(g.relativeVelocity.y, -impact, 0.35f);
    EXPECT_NEAR(g.relativeVelocity.x, 0, 1e-3f);
    EXPECT_NEAR(g.relativeVelocity.z, 0, 1e-3f);
    ASSERT_FALSE(g.contacts.empty());
    for (const ContactPoint& p : g.contacts) {
        EXPECT_NEAR(p.normal.y, -1, 1e-3f);  // from the box toward the ground
        EXPECT_NEAR(p.point.y, 0, 0.1f);
        EXPECT_LE(std::fabs(p.point.x), 0.55f);
        EXPECT_EQ(p.thisCollider.get(), groundCol);
        EXPECT_EQ(p.otherCollider.get(), boxCol);
    }
    // No bounce: the impulse takes the approach momentum (and the step's weight); the ground is pushed down.
    EXPECT_NEAR(-g.impulse.y, rb->mass * impact, 0.1f * rb->mass * impact);

    // The box's view mirrors the ground's: normals, relative velocity and impulse change sign, and
    // the point count must match.
    const Collision& b = boxRec->collisions[0];
    EXPECT_EQ(b.collider.get(), groundCol);
    EXPECT_EQ(b.thisCollider.get(), boxCol);
    EXPECT_EQ(b.rigidbody.get(), nullptr);
    EXPECT_EQ(b.transform.get(), &ground->transform());
    EXPECT_NEAR(b.relativeVelocity.y, impact, 0.35f);
    ASSERT_EQ(b.contacts.size(), g.contacts.size());
    for (const ContactPoint& p : b.contacts) EXPECT_NEAR(p.normal.y, 1, 1e-3f);
    EXPECT_NEAR(b.impulse.y, -g.impulse.y, 1e-4f);

    // At rest: one entry per pair and step whatever the number of points, and no approach speed.
    size_t landed = eventLog().size();
    // One pair with two receivers over 30 steps gives 60 entries; more could mean one entry per
    // contact point.
    s.steps(30);
    std::vector<Entry> rest = Scene::from(landed);
    ASSERT_EQ(rest.size(), 60u);
    for (const Entry& e : rest) EXPECT_EQ(e.phase, "CollisionStay") << e;
    const Collision& last = groundRec->collisions.back();
    EXPECT_GE(last.contacts.size(), 3u);
    EXPECT_LT(last.relativeVelocity.length(), 0.3f);
    // Resting weight: about m g dt per step.
    EXPECT_NEAR(-last.impulse.y, rb->mass * 9.81f * s.w->time().fixedDeltaTime, 0.05f);
}

// ---- handlers that destroy ----

TEST(PhysicsEvents, AHandlerMayDestroyWhatItTouches) {
    enum class Who { ZoneKillsOther, ZoneKillsAtOnce, PickupKillsItself, GroundKillsBox };
    struct Case {
        const char* name;
        Who who;
    };
    const Case cases[] = {{"the zone destroys what enters", Who::ZoneKillsOther},
                          {"the zone destroys what enters at once", Who::ZoneKillsAtOnce},
                          {"a pickup destroys itself on entering", Who::PickupKillsItself},
                          {"the ground destroys what lands", Who::GroundKillsBox}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        World& w = *s.w;
        bool contact = c.who == Who::GroundKillsBox;
        // The side made first hears of a pair first: the killer goes first, except for the pickups.
        bool zoneFirst = c.who != Who::PickupKillsItself;
        // A lambda, so that the zone can be made before or after the coins. As a trigger it spans
        // x -2 to 4 and takes in both coins; as ground its top is at y = 0, and coins at 0.49
        // touch it from step 0.
        auto makeZone = [&] {
            return contact ? s.box("zone", {0, -0.5f, 0}, Body::None, false, {10, 1, 10})
                           : s.box("zone", {1, 0, 0}, Body::None, true, {6, 3, 3});
        };
        Object* zone = zoneFirst ? makeZone() : nullptr;
        Object* coin1 = s.box("coin1", {0, 0.49f, 0}, contact ? Body::Dynamic : Body::Kinematic);
        Object* coin2 = s.box("coin2", {2, 0.49f, 0}, contact ? Body::Dynamic : Body::Kinematic);
        if (!zone) zone = makeZone();
        auto* zoneRec = zone->getComponent<EventRecorder>();
        switch (c.who) {
            case Who::ZoneKillsOther:
                zoneRec->onTrigger = [&](const std::string& phase, Collider& o) {
                    if (phase == "TriggerEnter") w.destroy(&o.object());
                };
                break;
            case Who::ZoneKillsAtOnce:
                // Here the object goes while the step's events are still being delivered, so
                // delivery must cope with a pair whose second side no longer exists.
                zoneRec->onTrigger = [&](const std::string& phase, Collider& o) {
                    if (phase == "TriggerEnter") w.destroyImmediate(&o.object());
                };
                break;
            case Who::PickupKillsItself:
                // The loop variable is captured by value: each handler must keep its own coin, as
                // the variable is gone when the handler runs.
                for (Object* coin : {coin1, coin2})
                    coin->getComponent<EventRecorder>()->onTrigger = [&w, coin](const std::string& phase,
                                                                                Collider&) {
                        if (phase == "TriggerEnter") w.destroy(coin);
                    };
                break;
            case Who::GroundKillsBox:
                for (Object* coin : {coin1, coin2}) coin->getComponent<Rigidbody>()->useGravity = true;
                // On Enter the collider reference is still valid, since nothing has destroyed that
                // coin before the ground, told first, hears of it.
                zoneRec->onCollision = [&](const std::string& phase, const Collision& col) {
                    if (phase == "CollisionEnter") w.destroy(&col.collider->object());
                };
                break;
        }
        s.steps(4);
        EXPECT_EQ(w.find("coin1"), nullptr);
        EXPECT_EQ(w.find("coin2"), nullptr);
        std::string k = contact ? "Collision" : "Trigger";
        // The zone hears of each coin entering, then leaving by the end of that frame; nothing more.
        std::vector<Entry> zoneGot = Scene::of("zone");
        EXPECT_EQ(zoneGot.size(), 4u) << testing::PrintToString(zoneGot);
        for (const std::string coin : {"coin1", "coin2"}) {
            std::vector<std::string> phases;
            for (const Entry& e : zoneGot)
                if (e.other == coin) phases.push_back(e.phase);
            // Contact data names a destroyed collider through a null reference.
            std::vector<std::string> want{k + "Enter"};
            // Trigger exits still name the coin; contact exits are logged as (gone), so they are
            // covered by the total of 4 and the step check below.
            if (!contact) want.push_back(k + "Exit");
            EXPECT_EQ(phases, want) << coin;
        }
        for (const Entry& e : zoneGot) {
            if (e.phase == k + "Exit") {
                EXPECT_LE(e.step, 1u) << e;
                if (contact) {
                    EXPECT_EQ(e.other, "(gone)") << e;
                }
            } else {
                EXPECT_EQ(e.step, 0u) << e;
            }
        }
        // A coin hears its own entering only when its side came before its end.
        for (const std::string coin : {"coin1", "coin2"}) {
            // A coin that destroys itself was told first and has logged its Enter; it gets no
            // Exit, being the side that leaves. In the other cases the killer is told first, so
            // the coin's own Enter is dropped, with destroy and destroyImmediate alike.
            std::vector<Entry> want;
            if (!zoneFirst) want.push_back({"TriggerEnter", coin, "zone", 0});
            EXPECT_EQ(Scene::of(coin), want);
        }
    }
}

// ---- filters changed while pairs touch ----

TEST(PhysicsEvents, IgnoringLayersOrAPairEndsAndRestoresTouchingPairsFromTheNextStep) {
    struct Case {
        const char* name;
        bool trigger;  // a kinematic box inside a trigger, else a dynamic box resting on a static one
        bool byLayer;  // the layer matrix, else the pair of colliders
    };
    const Case cases[] = {{"trigger, layers", true, true},
                          {"trigger, pair", true, false},
                          {"contact, layers", false, true},
                          {"contact, pair", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        Object* ground = s.box("ground", {0, 0, 0}, Body::None, c.trigger, {4, 1, 4});
        // For contact the ground's top is at 0.5 and the box's underside at 0.49, so they touch
        // from the first step; as a trigger, the two share one centre.
        Object* box =
            s.box("box", {0, c.trigger ? 0.f : 0.99f, 0}, c.trigger ? Body::Kinematic : Body::Dynamic);
        if (!c.trigger) box->getComponent<Rigidbody>()->useGravity = true;
        ground->setLayer(8);
        box->setLayer(9);
        PhysicsWorld& pw = *PhysicsWorld::of(*s.w);
        auto ignore = [&](bool on) {
            if (c.byLayer)
                pw.ignoreLayerCollision(8, 9, on);
            else
                pw.ignoreCollision(*ground->getComponent<BoxCollider>(), *box->getComponent<BoxCollider>(),
                                   on);
        };
        auto phases = [](size_t from) {
            std::vector<std::string> out;
            for (const Entry& e : Scene::from(from)) out.push_back(e.phase + " " + e.self + "<-" + e.other);
            return out;
        };
        const std::string kind = c.trigger ? "Trigger" : "Collision";
        s.steps(3);
        size_t mark = eventLog().size();
        s.steps(1);
        ASSERT_EQ(phases(mark),
                  (std::vector<std::string>{kind + "Stay ground<-box", kind + "Stay box<-ground"}));

        ignore(true);
        EXPECT_EQ(eventLog().size(), mark + 2) << "nothing changes before the next step";
        mark = eventLog().size();
        // Unlike a side that is removed, both sides still exist and are enabled here, so both must
        // get the Exit.
        s.steps(1);
        EXPECT_EQ(phases(mark),
                  (std::vector<std::string>{kind + "Exit ground<-box", kind + "Exit box<-ground"}));
        mark = eventLog().size();
        // Without the contact a dynamic box starts to sink into the ground, but after so few steps
        // it still overlaps it, so lifting the filter finds a touching pair again.
        s.steps(2);
        EXPECT_EQ(phases(mark), std::vector<std::string>{}) << "an ignored pair raises nothing";

        ignore(false);
        mark = eventLog().size();
        // The restored pair counts as new and starts with Enter, though the objects never parted.
        s.steps(1);
        EXPECT_EQ(phases(mark),
                  (std::vector<std::string>{kind + "Enter ground<-box", kind + "Enter box<-ground"}));
    }
}

}  // namespace
}  // namespace pf
