// Delayed calls by operation name: when they fire, in which order, and what ends them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

std::vector<std::string> gFired;  // "<op>@<frame>"

class TmTarget : public Component {
    PF_COMPONENT(TmTarget)
  public:
    // Runs in update, late update and fixed update with the hook's name.
    std::function<void(TmTarget&, std::string_view hook)> act;
    int ticks = 0;

    static void reflect(TypeBuilder<TmTarget>& t) {
        t.PF_FIELD(ticks)
            .PF_OP(A)
            .PF_OP(B)
            .PF_OP(C)
            .PF_OP(D)
            .PF_OP(Tick)
            .PF_OP(Chain)
            .PF_OP(ChainNegative)
            .PF_OP(Boom);
    }
    void fixedUpdate() override { run("fixed"); }
    void update() override { run("update"); }
    void lateUpdate() override { run("late"); }

    void A() { note("A"); }
    void B() { note("B"); }
    void C() { note("C"); }
    void D() { note("D"); }
    void Tick() {
        ++ticks;
        note("Tick");
        if (ticks == 3) cancelInvoke("Tick");  // a repeating call may end itself
    }
    // Schedules from inside the timer phase.
    void Chain() {
        note("Chain");
        invoke("A", 0);
    }
    void Boom() {
        note("Boom");
        Ref<Object>()->name();
    }
    Routine waitThenNote(double seconds) {
        co_await waitSeconds(seconds);
        note("R");
    }
    void ChainNegative() {
        note("ChainNegative");
        invoke("A", -1);
    }

  private:
    void note(const char* op) {
        gFired.push_back(std::string(op) + "@" + std::to_string(world().time().frameCount));
    }
    void run(std::string_view hook) {
        if (act) act(*this, hook);
    }
};

// Carries no operations at all.
class TmMute : public Component {
    PF_COMPONENT(TmMute)
  public:
    static void reflect(TypeBuilder<TmMute>&) {}
};

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (auto& s : v) out += (out.empty() ? "" : " ") + s;
    return out;
}

class TimersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerComponent<TmTarget>();
        registerComponent<TmMute>();
        gFired.clear();
        resetLogOnce();
    }
    void TearDown() override { gFired.clear(); }
    static std::string take() {
        std::string s = joined(gFired);
        gFired.clear();
        return s;
    }
    TmTarget* target(World& w, const char* name = "T", Transform* parent = nullptr) {
        return w.createObject(name, parent)->addComponent<TmTarget>();
    }
    void frames(World& w, int n, float dt = 0.25f) {
        for (int i = 0; i < n; ++i) w.frame(dt);
    }
};

TEST_F(TimersTest, FiresInTheFirstFrameWhoseGameTimeReachesTheDueTime) {
    struct Case {
        float timeScale;
        float dt;
        double delay;
        const char* expect;  // over 12 frames
    };
    const Case cases[] = {
        {1, 0.25f, 0.5, "A@2"},
        {1, 0.25f, 0.6, "A@3"},
        {1, 0.25f, 0.25, "A@1"},
        // Zero or less fires at the next timer phase.
        {1, 0.25f, 0, "A@1"},
        {1, 0.25f, -3, "A@1"},
        // Scaled time: 0.125 s per frame, then 0.075 s per frame.
        {0.5f, 0.25f, 0.25, "A@2"},
        {0.3f, 0.25f, 0.2, "A@3"},
        {0.3f, 0.25f, 0.5, "A@7"},
        // The frame delta is capped at 1/3 s before scaling.
        {1, 2.f, 0.5, "A@2"},
        // Nothing fires while time stands still, not even a call due at once.
        {0, 0.25f, 0, ""},
        {0, 0.25f, 0.1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << " delay " << c.delay);
        World w;
        w.time().timeScale = c.timeScale;
        TmTarget* t = target(w);
        t->invoke("A", c.delay);
        frames(w, 12, c.dt);
        EXPECT_EQ(take(), c.expect);
    }
}

TEST_F(TimersTest, TimeScaleZeroHoldsCallsUntilTimeMovesAgain) {
    World w;
    TmTarget* t = target(w);
    t->invoke("A", 0.25);
    t->invoke("B", 0);
    w.time().timeScale = 0;
    frames(w, 5);
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(t->isInvoking("A"));
    w.time().timeScale = 1;
    frames(w, 1);
    EXPECT_EQ(take(), "B@6 A@6");
}

TEST_F(TimersTest, CallsDueInOneFrameFireByDueTimeThenSchedulingOrder) {
    World w;
    TmTarget* t = target(w);
    t->invoke("C", 0.3);
    t->invoke("A", 0.1);
    t->invoke("D", 0.2);
    t->invoke("B", 0.1);
    t->invoke("A", 0.1);  // several calls of one name coexist
    t->invoke("D", 0);
    t->invoke("C", -2);  // clamped to now: after the earlier zero delay, not before it
    w.frame(0.3125f);
    EXPECT_EQ(take(), "D@1 C@1 A@1 B@1 A@1 D@1 C@1");
    EXPECT_EQ(w.pendingInvokeCount(), 0u);
}

TEST_F(TimersTest, CallsScheduledDuringTheTimerPhaseWaitForTheNextPass) {
    struct Case {
        const char* where;  // where frame 2 schedules A with delay 0
        const char* expect;
    };
    const Case cases[] = {
        {"between frames", "A@2"}, {"fixed", "A@2"},         {"update", "A@2"},
        {"late", "A@3"},           {"timer", "Chain@2 A@3"}, {"timer, negative delay", "ChainNegative@2 A@3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        World w;
        w.time().fixedDeltaTime = 0.25f;
        TmTarget* t = target(w);
        frames(w, 1);
        const std::string where = c.where;
        t->act = [where](TmTarget& self, std::string_view hook) {
            if (self.world().time().frameCount == 2 && hook == where) self.invoke("A", 0);
        };
        if (where == "between frames") t->invoke("A", 0);
        if (where == "timer") t->invoke("Chain", 0);
        if (where == "timer, negative delay") t->invoke("ChainNegative", 0);
        frames(w, 3);
        EXPECT_EQ(take(), c.expect);
    }
}

TEST_F(TimersTest, RepeatingCallsFireForEveryRepetitionThatFellDue) {
    struct Case {
        double delay;
        double rate;
        const char* expect;  // over 7 frames of 0.25 s; Tick cancels itself on its third call
    };
    const Case cases[] = {
        {0.25, 0.5, "Tick@1 Tick@3 Tick@5"},
        {0.25, 0.25, "Tick@1 Tick@2 Tick@3"},
        {0.5, 1, "Tick@2 Tick@6"},
        // Due at 0 and at 0.25 s: both fell due by the end of the first frame.
        {0, 0.25, "Tick@1 Tick@1 Tick@2"},
        // A rate below the frame time catches up within the pass.
        {0, 0.1, "Tick@1 Tick@1 Tick@1"},
        {0.0625, 0.1875, "Tick@1 Tick@1 Tick@2"},
        {0.125, 0.125, "Tick@1 Tick@1 Tick@2"},
        // A rate of 0 or less fires once per timer pass.
        {0, 0, "Tick@1 Tick@2 Tick@3"},
        {0, -1, "Tick@1 Tick@2 Tick@3"},
        {0.5, -0.5, "Tick@2 Tick@3 Tick@4"},
        {1, 1e-300, "Tick@4 Tick@5 Tick@6"},  // too small to move the due time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " rate " << c.rate);
        World w;
        TmTarget* t = target(w);
        t->invokeRepeating("Tick", c.delay, c.rate);
        EXPECT_TRUE(t->isInvoking("Tick"));
        frames(w, 7);
        EXPECT_EQ(take(), c.expect);
        EXPECT_EQ(t->isInvoking("Tick"), t->ticks < 3);
    }
}

TEST_F(TimersTest, RepeatingCallsDoNotDriftOrFallBehind) {
    // Exact binary fractions, so every due time is exact: the k-th call (from 0) is due at
    // delay + k * rate and fires in the first frame whose time reaches it, however slow the frames.
    struct Case {
        double delay;
        double rate;
        float dt;
        double timeScale;
    };
    const Case cases[] = {
        {0, 0.09375, 0.25f, 1},    {0.03125, 0.0625, 0.25f, 1}, {0, 0.3125, 0.25f, 1},
        {0, 0.0625, 1.f / 3, 1},   {0.5, 0.046875, 0.125f, 2},  {0, 0.75, 0.25f, 1},
        {0, 0.015625, 0.25f, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " rate " << c.rate << " dt " << c.dt
                                        << " scale " << c.timeScale);
        World w;
        w.time().timeScale = static_cast<float>(c.timeScale);
        TmTarget* t = target(w);
        t->invokeRepeating("C", c.delay, c.rate);
        constexpr int kFrames = 40;
        std::string expect;
        long fired = 0;
        for (int f = 1; f <= kFrames; ++f) {
            w.frame(c.dt);
            const double now = w.time().time;
            for (; c.delay + fired * c.rate <= now; ++fired)
                expect += (expect.empty() ? "" : " ") + std::string("C@") + std::to_string(f);
        }
        EXPECT_EQ(take(), expect);
        EXPECT_EQ(w.pendingInvokeCount(), 1u);  // one call, no backlog of repetitions
    }
}

TEST_F(TimersTest, RoutinesResumeBeforeDelayedCallsOfTheSameFrame) {
    World w;
    TmTarget* t = target(w);
    t->invoke("A", 0.25);  // scheduled first, still after the routine
    t->startRoutine(t->waitThenNote(0.25));
    frames(w, 1);
    EXPECT_EQ(take(), "R@1 A@1");
}

TEST_F(TimersTest, AFailingCallEndsOnlyItself) {
    World w;
    TmTarget* t = target(w);
    t->invoke("Boom", 0.25);
    t->invoke("A", 0.25);
    LogCapture log;
    frames(w, 1);
    EXPECT_EQ(take(), "Boom@1 A@1");
    EXPECT_TRUE(log.contains(LogLevel::Error, "Boom of TmTarget on 'T' ended: null reference"));
}

TEST_F(TimersTest, CancelAndIsInvoking) {
    World w;
    TmTarget* t = target(w);
    TmTarget* other = target(w, "Other");
    t->invoke("A", 0.5);
    t->invoke("A", 0.75);
    t->invoke("B", 0.5);
    t->invokeRepeating("C", 0.25, 0.25);
    other->invoke("A", 0.5);
    EXPECT_TRUE(t->isInvoking("A"));
    EXPECT_FALSE(t->isInvoking("D"));
    EXPECT_TRUE(w.isInvoking(*t));

    t->cancelInvoke("A");  // both pending A calls, on this component only
    EXPECT_FALSE(t->isInvoking("A"));
    EXPECT_TRUE(t->isInvoking("B"));
    EXPECT_TRUE(other->isInvoking("A"));
    frames(w, 1);
    EXPECT_EQ(take(), "C@1");
    frames(w, 1);
    // All due at 0.5 s: B and the other component's A were scheduled at 0 s, the repeat at 0.25 s.
    EXPECT_EQ(take(), "B@2 A@2 C@2");
    t->cancelInvoke();
    EXPECT_FALSE(w.isInvoking(*t));
    frames(w, 3);
    EXPECT_EQ(take(), "");
    EXPECT_FALSE(other->isInvoking("A"));  // fired in frame 2
    // A one-shot stops counting as invoking once it fired.
    t->invoke("D", 0.25);
    EXPECT_TRUE(t->isInvoking("D"));
    frames(w, 1);
    EXPECT_FALSE(t->isInvoking("D"));
}

TEST_F(TimersTest, DisabledOrInactiveTargetsStillFireAndDestroyedOnesDoNot) {
    struct Case {
        const char* what;
        std::function<void(World&, TmTarget&)> act;
        const char* expect;
    };
    const Case cases[] = {
        {"untouched", [](World&, TmTarget&) {}, "Tick@1 A@2 Tick@2"},
        {"component disabled", [](World&, TmTarget& t) { t.setEnabled(false); }, "Tick@1 A@2 Tick@2"},
        {"object inactive", [](World&, TmTarget& t) { t.object().setActive(false); }, "Tick@1 A@2 Tick@2"},
        {"parent inactive", [](World&, TmTarget& t) { t.transform().parent()->object().setActive(false); },
         "Tick@1 A@2 Tick@2"},
        {"object destroyed", [](World& w, TmTarget& t) { w.destroy(&t.object()); }, ""},
        {"parent destroyed", [](World& w, TmTarget& t) { w.destroy(&t.transform().parent()->object()); }, ""},
        {"component removed", [](World& w, TmTarget& t) { w.destroy(&t); }, ""},
        {"component removed at once", [](World& w, TmTarget& t) { w.destroyImmediate(&t); }, ""},
        {"object destroyed with a delay that ends first",
         [](World& w, TmTarget& t) { w.destroy(&t.object(), 0.25); }, "Tick@1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        Object* parent = w.createObject("P");
        TmTarget* t = target(w, "T", &parent->transform());
        t->invoke("A", 0.5);
        t->invokeRepeating("Tick", 0.25, 0.25);
        c.act(w, *t);
        // The pointer stays readable until the end of the frame; its calls end with the request.
        if (std::string(c.what) != "component removed at once") {
            EXPECT_EQ(t->isInvoking("A"), *c.expect != 0);
        }
        frames(w, 2);
        EXPECT_EQ(take(), c.expect);
    }
}

TEST_F(TimersTest, UnknownOperationsAndMissingComponentsAreLoggedNoOps) {
    World w;
    TmTarget* t = target(w);
    TmMute* mute = t->object().addComponent<TmMute>();
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* logLine;
    };
    Ref<Component> gone = Ref<Component>(t->object().addComponent<TmTarget>());
    w.destroyImmediate(gone.get());
    const Case cases[] = {
        {"operation unknown to the type", [&] { t->invoke("Nope", 0); },
         "Delayed call Nope: TmTarget has no such operation"},
        {"type with no operations", [&] { mute->invoke("A", 0); },
         "Delayed call A: TmMute has no such operation"},
        {"null component", [&] { w.invoke(Ref<Component>(), "A", 0); },
         "Delayed call A aimed at a missing component"},
        {"destroyed component", [&] { w.invoke(gone, "B", 0); },
         "Delayed call B aimed at a missing component"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        c.call();
        EXPECT_EQ(w.pendingInvokeCount(), 0u);
        EXPECT_TRUE(log.contains(LogLevel::Warning, c.logLine))
            << (log.lines().empty() ? "" : log.lines()[0].text);
        frames(w, 2);
        EXPECT_EQ(take(), "");
    }
    // A live handle schedules like the component's own call.
    w.invoke(Ref<Component>(t), "A", 0.25);
    frames(w, 1);
    EXPECT_EQ(take(), "A@9");
}

}  // namespace
}  // namespace pf
