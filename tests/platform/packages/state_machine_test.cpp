// The state-machine base: entering the first state, changes (exit then enter, a repeat is a no-op), the
// per-frame dispatch on "SuperUpdate" (early global, the state's update, late global), and the machine
// driven by a character controller.
#include "platform/packages/state_machine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/packages/character_controller.h"
#include "platform/packages/registration.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

constexpr float kDt = 1.f / 60;

enum class Pose { Idle, Walk, Jump, Fall };

// Records every callback. Idle has all three; Walk no exit; Jump only an enter; Fall none at all.
class TestMachine : public StateMachine {
    PF_COMPONENT(TestMachine)
  public:
    std::vector<std::string> calls;
    // Set by a test: the state Idle's update moves to.
    std::optional<Pose> idleGoesTo;

    TestMachine() {
        addState(Pose::Idle, {&TestMachine::Idle_EnterState, &TestMachine::Idle_SuperUpdate,
                              &TestMachine::Idle_ExitState});
        addState(Pose::Walk, {&TestMachine::Walk_EnterState, &TestMachine::Walk_SuperUpdate});
        addState(Pose::Jump, {&TestMachine::Jump_EnterState});
    }
    static void reflect(TypeBuilder<TestMachine>& t) { t.base<StateMachine>(); }
    void start() override { setCurrentState(Pose::Idle); }

  protected:
    void EarlyGlobalSuperUpdate() override { calls.push_back("early"); }
    void LateGlobalSuperUpdate() override { calls.push_back("late"); }

  private:
    void Idle_EnterState() { calls.push_back("Idle.enter"); }
    void Idle_SuperUpdate() {
        calls.push_back("Idle.update");
        if (idleGoesTo) setCurrentState(*idleGoesTo);
    }
    void Idle_ExitState() { calls.push_back("Idle.exit"); }
    void Walk_EnterState() { calls.push_back("Walk.enter"); }
    void Walk_SuperUpdate() { calls.push_back("Walk.update"); }
    void Jump_EnterState() { calls.push_back("Jump.enter"); }
};

// Leaves start() to the base.
class PlainMachine : public StateMachine {
    PF_COMPONENT(PlainMachine)
  public:
    int entered = 0;
    PlainMachine() { addState(0, {&PlainMachine::First_EnterState}); }
    static void reflect(TypeBuilder<PlainMachine>& t) { t.base<StateMachine>(); }

  private:
    void First_EnterState() { ++entered; }
};

struct Fixture {
    World w{3};
    Object* o;
    TestMachine* m;
    Fixture() {
        registerPackageComponents();
        registerComponent<TestMachine>();
        registerComponent<PlainMachine>();
        o = w.createObject("machine");
        m = o->addComponent<TestMachine>();
    }
    std::vector<std::string> take() {
        auto out = m->calls;
        m->calls.clear();
        return out;
    }
    void superUpdate() { w.send(Ref<Object>(o), "SuperUpdate"); }
};

using Calls = std::vector<std::string>;

TEST(StateMachine, EntersTheInitialStateOnceAtStart) {
    Fixture f;
    f.w.frame(kDt);
    EXPECT_EQ(f.take(), Calls{"Idle.enter"});
    EXPECT_EQ(f.m->currentState(), static_cast<int>(Pose::Idle));
    EXPECT_EQ(f.m->previousState(), static_cast<int>(Pose::Idle));
    f.m->setCurrentState(Pose::Idle);
    f.w.frame(kDt);
    EXPECT_EQ(f.take(), Calls{}) << "nothing is dispatched without a SuperUpdate; Idle again is a no-op";

    // A machine leaving start() to the base enters its first state just the same.
    auto* plain = f.o->addComponent<PlainMachine>();
    f.w.frame(kDt);
    EXPECT_EQ(plain->entered, 1);
}

TEST(StateMachine, DispatchesEarlyGlobalStateUpdateLateGlobalOnSuperUpdate) {
    Fixture f;
    f.w.frame(kDt);
    f.take();
    f.superUpdate();
    EXPECT_EQ(f.take(), (Calls{"early", "Idle.update", "late"}));
    f.m->setCurrentState(Pose::Walk);
    f.take();
    f.superUpdate();
    EXPECT_EQ(f.take(), (Calls{"early", "Walk.update", "late"}));
    // A state without callbacks only gets the global ones.
    f.m->setCurrentState(Pose::Fall);
    f.take();
    f.superUpdate();
    EXPECT_EQ(f.take(), (Calls{"early", "late"}));
}

TEST(StateMachine, ChangingStateRunsTheOldExitThenTheNewEnter) {
    struct Case {
        const char* name;
        std::vector<Pose> sets;  // after entering Idle
        Calls expected;
        Pose current, previous;
    };
    const Case cases[] = {
        {"Idle to Walk", {Pose::Walk}, {"Idle.exit", "Walk.enter"}, Pose::Walk, Pose::Idle},
        {"Walk twice", {Pose::Walk, Pose::Walk}, {"Idle.exit", "Walk.enter"}, Pose::Walk, Pose::Idle},
        {"Walk without an exit",
         {Pose::Walk, Pose::Jump},
         {"Idle.exit", "Walk.enter", "Jump.enter"},
         Pose::Jump,
         Pose::Walk},
        {"to a state with no callbacks and back",
         {Pose::Fall, Pose::Idle},
         {"Idle.exit", "Idle.enter"},
         Pose::Idle,
         Pose::Fall},
        {"Idle again", {Pose::Idle}, {}, Pose::Idle, Pose::Idle},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.w.frame(kDt);
        f.take();
        for (Pose p : c.sets) f.m->setCurrentState(p);
        EXPECT_EQ(f.take(), c.expected) << c.name;
        EXPECT_EQ(f.m->currentState(), static_cast<int>(c.current)) << c.name;
        EXPECT_EQ(f.m->previousState(), static_cast<int>(c.previous)) << c.name;
    }
}

TEST(StateMachine, AChangeInsideAStateUpdateCompletesBeforeTheLateGlobal) {
    Fixture f;
    f.m->idleGoesTo = Pose::Walk;
    f.w.frame(kDt);
    f.take();
    for (int i = 0; i < 30; ++i) f.w.frame(kDt);
    double before = f.w.time().time;
    f.superUpdate();
    EXPECT_EQ(f.take(), (Calls{"early", "Idle.update", "Idle.exit", "Walk.enter", "late"}));
    EXPECT_DOUBLE_EQ(f.m->timeEnteredState(), before);
    EXPECT_GT(before, 0);
    f.superUpdate();
    EXPECT_EQ(f.take(), (Calls{"early", "Walk.update", "late"}));
}

// A machine disabled since its creation has not started; the first "SuperUpdate" enters its state first.
TEST(StateMachine, AnUnstartedMachineEntersItsStateBeforeItsFirstUpdate) {
    World w;
    registerComponent<TestMachine>();
    Object* o = w.createObject("machine");
    auto* m = o->addComponent<TestMachine>();
    m->setEnabled(false);
    w.frame(kDt);
    EXPECT_FALSE(m->started());
    w.send(Ref<Object>(o), "SuperUpdate");
    w.send(Ref<Object>(o), "SuperUpdate");
    EXPECT_EQ(m->calls,
              (Calls{"Idle.enter", "early", "Idle.update", "late", "early", "Idle.update", "late"}));
}

// The controller's message drives the machine once a frame, also while the machine is disabled (messages
// reach disabled components); an inactive character gets neither.
TEST(StateMachine, IsDrivenOncePerFrameByTheCharacterController) {
    Fixture f;
    registerPhysicsComponents();
    Object* floor = f.w.createObject("floor");
    floor->transform().setPosition({0, -0.5f, 0});
    floor->addComponent<BoxCollider>()->size = {10, 1, 10};
    auto* cap = f.o->addComponent<CapsuleCollider>();
    cap->center = {0, 1, 0};
    f.o->addComponent<CharacterController>();
    for (int i = 0; i < 3; ++i) f.w.frame(kDt);
    EXPECT_EQ(f.take(), (Calls{"Idle.enter", "early", "Idle.update", "late", "early", "Idle.update", "late",
                               "early", "Idle.update", "late"}));
    f.m->setEnabled(false);
    f.w.frame(kDt);
    EXPECT_EQ(f.take(), (Calls{"early", "Idle.update", "late"}));
    f.o->setActive(false);
    f.w.frame(kDt);
    EXPECT_EQ(f.take(), Calls{});
}

}  // namespace
}  // namespace pf
