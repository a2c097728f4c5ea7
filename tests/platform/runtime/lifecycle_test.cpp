// Creation, enable, start, the frame's phases, disable and destroy: the order of every hook, where
// pending starts are flushed, priorities and error containment.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

std::vector<std::string> gTrace;

// Every hook of the frame lands in gTrace as "<label>.<hook>"; `act` lets a test run code in a hook.
class LcRecorder : public Component {
    PF_COMPONENT(LcRecorder)
  public:
    std::string label;  // empty: the object's name
    std::function<void(LcRecorder&, std::string_view hook)> act;

    static void reflect(TypeBuilder<LcRecorder>& t) { t.PF_FIELD(label); }

    std::string who() const { return label.empty() ? object().name() : label; }
    void awake() override { hook("awake"); }
    void onEnable() override { hook("enable"); }
    void start() override { hook("start"); }
    void fixedUpdate() override { hook("fixed"); }
    void update() override { hook("update"); }
    void lateUpdate() override { hook("late"); }
    void onGUI() override { hook("gui"); }
    void onDisable() override { hook("disable"); }
    void onDestroy() override { hook("destroy"); }

  private:
    void hook(std::string_view what) {
        gTrace.push_back(who() + "." + std::string(what));
        if (act) act(*this, what);
    }
};

// Same hooks, other priorities: lower runs first.
class LcEarly : public Component {
    PF_COMPONENT(LcEarly)
  public:
    static void reflect(TypeBuilder<LcEarly>&) {}
    void start() override { gTrace.push_back(object().name() + ".start"); }
    void update() override { gTrace.push_back(object().name() + ".update"); }
};

class LcLate : public Component {
    PF_COMPONENT(LcLate)
  public:
    static void reflect(TypeBuilder<LcLate>&) {}
    void start() override { gTrace.push_back(object().name() + ".start"); }
    void update() override { gTrace.push_back(object().name() + ".update"); }
};

// Dereferences a null handle half way through its update.
class LcNullDeref : public Component {
    PF_COMPONENT(LcNullDeref)
  public:
    Ref<Object> target;
    static void reflect(TypeBuilder<LcNullDeref>& t) { t.PF_FIELD(target); }
    void update() override {
        gTrace.push_back("bad.before");
        target->setName("never");
        gTrace.push_back("bad.after");
    }
};

constexpr float kDt = 1.f / 64;  // one fixed step per frame with the step set to the same value

class LifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerComponent<LcRecorder>();
        registerComponent<LcEarly>(-10);
        registerComponent<LcLate>(10);
        registerComponent<LcNullDeref>();
        world.time().fixedDeltaTime = kDt;
        gTrace.clear();
        resetLogOnce();
    }
    void TearDown() override { gTrace.clear(); }

    // The trace since the last call, space-separated.
    static std::string take() {
        std::string out;
        for (auto& s : gTrace) out += (out.empty() ? "" : " ") + s;
        gTrace.clear();
        return out;
    }
    // A staging object with one recorder: nothing runs until commit.
    LcRecorder* stage(const char* name, Object* parent = nullptr) {
        Object* o = world.newStagingObject(name);
        if (parent) o->transform().setParent(&parent->transform(), false);
        return o->addComponent<LcRecorder>();
    }
    LcRecorder* spawn(const char* name, Transform* parent = nullptr) {
        return world.createObject(name, parent)->addComponent<LcRecorder>();
    }

    World world;
};

TEST_F(LifecycleTest, HooksRunInOrderThroughTheLifeOfALoadedScene) {
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* expect;
    };
    LcRecorder* a = nullptr;
    LcRecorder* b = nullptr;
    const Step steps[] = {
        {"load",
         [&] {
             a = stage("A");
             b = stage("B");
             world.commit({&a->object(), &b->object()});
         },
         // Every creation hook of the load, then every enable hook; starts wait for the frame.
         "A.awake B.awake A.enable B.enable"},
        {"first frame", [&] { world.frame(kDt); },
         "A.start B.start A.fixed B.fixed A.update B.update A.late B.late A.gui B.gui"},
        {"second frame", [&] { world.frame(kDt); },
         "A.fixed B.fixed A.update B.update A.late B.late A.gui B.gui"},
        {"disable A", [&] { a->setEnabled(false); }, "A.disable"},
        {"frame with A disabled", [&] { world.frame(kDt); }, "B.fixed B.update B.late B.gui"},
        {"enable A again: no second start", [&] { a->setEnabled(true); }, "A.enable"},
        {"frame", [&] { world.frame(kDt); }, "A.fixed B.fixed A.update B.update A.late B.late A.gui B.gui"},
        {"destroy A: hooks wait for the end of the frame", [&] { world.destroy(&a->object()); }, ""},
        {"frame ends with A's hooks", [&] { world.frame(kDt); },
         "B.fixed B.update B.late B.gui A.disable A.destroy"},
        {"frame without A", [&] { world.frame(kDt); }, "B.fixed B.update B.late B.gui"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(take(), s.expect) << s.what;
    }
}

TEST_F(LifecycleTest, AddComponentRunsCreationAndEnableHooksInsideTheCall) {
    Object* o = world.createObject("N");
    o->addComponent<LcRecorder>();
    EXPECT_EQ(take(), "N.awake N.enable");
    world.frame(kDt);
    EXPECT_EQ(take(), "N.start N.fixed N.update N.late N.gui");
}

// A spawner creates "N" from inside one point of the frame; the table says where N's hooks land.
TEST_F(LifecycleTest, StartIsFlushedBeforeFixedStepsUpdatesAndLateUpdates) {
    struct Case {
        const char* spawnIn;  // the spawner's hook that creates N
        const char* frame1;
        const char* frame2;
    };
    const Case cases[] = {
        {"fixed", "S.fixed N.awake N.enable N.start S.update N.update S.late N.late S.gui N.gui",
         "S.fixed N.fixed S.update N.update S.late N.late S.gui N.gui"},
        // Created during the updates: no update this frame, but that frame's late update.
        {"update", "S.fixed S.update N.awake N.enable N.start S.late N.late S.gui N.gui",
         "S.fixed N.fixed S.update N.update S.late N.late S.gui N.gui"},
        // Not started before the GUI pass: it waits for the next frame's first flush.
        {"late", "S.fixed S.update S.late N.awake N.enable S.gui",
         "N.start S.fixed N.fixed S.update N.update S.late N.late S.gui N.gui"},
        {"gui", "S.fixed S.update S.late S.gui N.awake N.enable",
         "N.start S.fixed N.fixed S.update N.update S.late N.late S.gui N.gui"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spawnIn);
        World w;
        w.time().fixedDeltaTime = kDt;
        auto* s = w.createObject("S")->addComponent<LcRecorder>();
        w.frame(kDt);
        take();
        bool done = false;
        const std::string when = c.spawnIn;
        s->act = [&](LcRecorder& self, std::string_view hook) {
            if (done || hook != when) return;
            done = true;
            self.world().createObject("N")->addComponent<LcRecorder>();
        };
        w.frame(kDt);
        EXPECT_EQ(take(), c.frame1);
        w.frame(kDt);
        EXPECT_EQ(take(), c.frame2);
        s->act = nullptr;
    }
}

TEST_F(LifecycleTest, DisabledOrInactiveAtCreationDefersHooks) {
    struct Case {
        const char* what;
        bool objectActive;
        bool componentEnabled;
        const char* atLoad;
        const char* afterFrame;
        const char* afterTurnOn;  // activate the object, then enable the component
        const char* nextFrame;
    };
    const Case cases[] = {
        {"active and enabled", true, true, "N.awake N.enable", "N.start N.update", "", "N.update"},
        // The creation hook runs at once; the start waits for the first enable.
        {"disabled component", true, false, "N.awake", "", "N.enable", "N.start N.update"},
        // Nothing runs until the first activation: creation hook, then enable.
        {"inactive object", false, true, "", "", "N.awake N.enable", "N.start N.update"},
        {"both", false, false, "", "", "N.awake N.enable", "N.start N.update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gTrace.clear();  // the previous case's world ran its end hooks
        World w;
        LcRecorder* r = w.newStagingObject("N")->addComponent<LcRecorder>();
        r->act = [](LcRecorder&, std::string_view hook) {
            // Only the hooks this test is about.
            if (hook == "fixed" || hook == "late" || hook == "gui") gTrace.pop_back();
        };
        r->setEnabled(c.componentEnabled);
        r->object().setActive(c.objectActive);
        w.commit({&r->object()});
        EXPECT_EQ(take(), c.atLoad);
        w.frame(kDt);
        EXPECT_EQ(take(), c.afterFrame);
        r->object().setActive(true);
        r->setEnabled(true);
        EXPECT_EQ(take(), c.afterTurnOn);
        w.frame(kDt);
        EXPECT_EQ(take(), c.nextFrame);
        // A second activation cycle never repeats the creation hook or the start.
        r->object().setActive(false);
        r->object().setActive(true);
        w.frame(kDt);
        EXPECT_EQ(take(), "N.disable N.enable N.update");
    }
}

TEST_F(LifecycleTest, DeactivatedByAnEarlierCreationHookOfTheSameLoadCountsAsInactiveAtCreation) {
    struct Case {
        const char* what;
        const char* victim;  // deactivated from A's creation hook
        const char* atLoad;
        const char* afterActivation;
    };
    const Case cases[] = {
        {"a later root", "B", "A.awake A1.awake A.enable A1.enable", "B.awake B.enable"},
        {"a later child", "A1", "A.awake B.awake A.enable B.enable", "A1.awake A1.enable"},
        // Already created: only its enable hook waits.
        {"itself", "A", "A.awake B.awake B.enable", "A1.awake A.enable A1.enable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gTrace.clear();
        World w;
        auto make = [&](const char* name, Object* parent) {
            Object* o = w.newStagingObject(name);
            if (parent) o->transform().setParent(&parent->transform(), false);
            return o->addComponent<LcRecorder>();
        };
        LcRecorder* a = make("A", nullptr);
        LcRecorder* a1 = make("A1", &a->object());
        LcRecorder* b = make("B", nullptr);
        Object* victim = std::string(c.victim) == "A"   ? &a->object()
                         : std::string(c.victim) == "B" ? &b->object()
                                                        : &a1->object();
        a->act = [victim](LcRecorder&, std::string_view hook) {
            if (hook == "awake") victim->setActive(false);
        };
        w.commit({&a->object(), &b->object()});
        EXPECT_EQ(take(), c.atLoad);
        a->act = nullptr;
        victim->setActive(true);
        EXPECT_EQ(take(), c.afterActivation);
        w.frame(kDt);
        const std::string frame = take();
        for (const char* n : {"A", "A1", "B"})
            EXPECT_NE(frame.find(std::string(n) + ".start"), std::string::npos) << n;
    }
}

TEST_F(LifecycleTest, StartWaitsWhenDisabledBeforeTheFlush) {
    LcRecorder* r = spawn("N");
    r->setEnabled(false);
    world.frame(kDt);
    EXPECT_EQ(take(), "N.awake N.enable N.disable");
    r->setEnabled(true);
    world.frame(kDt);
    EXPECT_EQ(take(), "N.enable N.start N.fixed N.update N.late N.gui");
}

TEST_F(LifecycleTest, EnabledDuringTheUpdatesStartsBeforeTheLateUpdates) {
    LcRecorder* first = spawn("F");
    LcRecorder* later = spawn("L");
    later->setEnabled(false);
    world.frame(kDt);
    take();
    first->act = [later](LcRecorder& self, std::string_view hook) {
        if (hook == "update" && self.world().time().frameCount == 2) later->setEnabled(true);
    };
    world.frame(kDt);
    // Later in the order, but not started when its turn in the updates came.
    EXPECT_EQ(take(), "F.fixed F.update L.enable L.start F.late L.late F.gui L.gui");
    world.frame(kDt);
    EXPECT_EQ(take(), "F.fixed L.fixed F.update L.update F.late L.late F.gui L.gui");
}

TEST_F(LifecycleTest, LoadedSceneRunsEveryCreationHookBeforeAnyStart) {
    // One creation hook starts a frame's worth of work; the others must still see their creation hooks
    // first. A child is part of the load in hierarchy pre-order.
    LcRecorder* a = stage("A");
    stage("A1", &a->object());
    LcRecorder* b = stage("B");
    world.commit({&a->object(), &b->object()});
    EXPECT_EQ(take(), "A.awake A1.awake B.awake A.enable A1.enable B.enable");
    world.frame(kDt);
    EXPECT_EQ(take(),
              "A.start A1.start B.start A.fixed A1.fixed B.fixed A.update A1.update B.update A.late "
              "A1.late B.late A.gui A1.gui B.gui");
}

TEST_F(LifecycleTest, OrderIsPriorityThenHierarchyPreOrderThenComponentOrder) {
    // Staged out of order: components are added to the child before the root, the late type first.
    Object* root = world.newStagingObject("R");
    Object* kid = world.newStagingObject("K");
    kid->transform().setParent(&root->transform(), false);
    kid->addComponent<LcLate>();
    kid->addComponent<LcRecorder>()->label = "K1";
    kid->addComponent<LcRecorder>()->label = "K2";
    root->addComponent<LcRecorder>();
    root->addComponent<LcEarly>();
    Object* other = world.newStagingObject("O");
    other->addComponent<LcEarly>();
    world.commit({root, other});
    world.createObject("Later")->addComponent<LcEarly>();
    world.createObject("Latest")->addComponent<LcRecorder>();
    take();
    world.frame(kDt);
    const char* expected =
        "R.start O.start Later.start R.start K1.start K2.start Latest.start K.start "
        "R.update O.update Later.update R.update K1.update K2.update Latest.update K.update";
    // LcRecorder also records its fixed/late/GUI hooks; keep starts and updates only.
    auto filtered = [](const std::string& s) {
        std::string out;
        size_t pos = 0;
        while (pos < s.size()) {
            size_t end = s.find(' ', pos);
            std::string w = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            if (w.ends_with(".start") || w.ends_with(".update")) out += (out.empty() ? "" : " ") + w;
            if (end == std::string::npos) break;
            pos = end + 1;
        }
        return out;
    };
    EXPECT_EQ(filtered(take()), expected);
    // The same every frame.
    world.frame(kDt);
    EXPECT_EQ(filtered(take()),
              "R.update O.update Later.update R.update K1.update K2.update Latest.update K.update");
}

TEST_F(LifecycleTest, ShuffleReordersEqualPrioritiesOnlyAndKeepsTheOrderStable) {
    auto orderOf = [](World& w) {
        gTrace.clear();
        w.frame(kDt);
        std::vector<std::string> updates;
        for (auto& s : gTrace)
            if (s.ends_with(".update")) updates.push_back(s);
        gTrace.clear();
        return updates;
    };
    std::vector<std::string> creation;
    std::set<std::vector<std::string>> seen;
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        World w;
        w.createObject("late")->addComponent<LcLate>();
        for (int i = 0; i < 8; ++i) w.createObject("r" + std::to_string(i))->addComponent<LcRecorder>();
        w.createObject("early")->addComponent<LcEarly>();
        if (creation.empty()) creation = orderOf(w);
        w.setShuffleEqualPriorities(seed);
        std::vector<std::string> first = orderOf(w);
        ASSERT_EQ(first.size(), 10u);
        EXPECT_EQ(first.front(), "early.update");
        EXPECT_EQ(first.back(), "late.update");
        EXPECT_EQ(orderOf(w), first);
        seen.insert(first);
        w.setShuffleEqualPriorities(std::nullopt);
        EXPECT_EQ(orderOf(w), creation);
    }
    EXPECT_EQ(creation.front(), "early.update");
    EXPECT_EQ(creation[1], "r0.update");
    // Six seeds give more than one order, and not all of them the creation order.
    EXPECT_GT(seen.size(), 1u);
}

TEST_F(LifecycleTest, ActivationAndEnablingAreNoOpsWhenUnchanged) {
    struct Case {
        const char* what;
        std::function<void(LcRecorder& parent, LcRecorder& child)> act;
        const char* expect;
    };
    const Case cases[] = {
        {"activate an active object", [](LcRecorder& p, LcRecorder&) { p.object().setActive(true); }, ""},
        {"enable an enabled component", [](LcRecorder& p, LcRecorder&) { p.setEnabled(true); }, ""},
        {"deactivate twice",
         [](LcRecorder& p, LcRecorder&) {
             p.object().setActive(false);
             p.object().setActive(false);
         },
         "P.disable C.disable"},
        {"disable twice",
         [](LcRecorder&, LcRecorder& c) {
             c.setEnabled(false);
             c.setEnabled(false);
         },
         "C.disable"},
        // The child's own flag flips, but under an inactive parent it stays inactive: no hooks.
        {"child toggled under an inactive parent",
         [](LcRecorder& p, LcRecorder& c) {
             p.object().setActive(false);
             take();
             c.object().setActive(false);
             c.object().setActive(true);
         },
         ""},
        {"disabled component of an object that is reactivated",
         [](LcRecorder& p, LcRecorder& c) {
             c.setEnabled(false);
             p.object().setActive(false);
             p.object().setActive(true);
         },
         "C.disable P.disable P.enable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        LcRecorder* parent = w.createObject("P")->addComponent<LcRecorder>();
        LcRecorder* child = w.createObject("C", &parent->object().transform())->addComponent<LcRecorder>();
        w.frame(kDt);
        take();
        c.act(*parent, *child);
        EXPECT_EQ(take(), c.expect);
    }
}

TEST_F(LifecycleTest, DisablingStopsFrameCallbacksAndDeactivatingStopsDescendants) {
    LcRecorder* parent = spawn("P");
    LcRecorder* child = spawn("C", &parent->object().transform());
    spawn("O");
    world.frame(kDt);
    take();

    child->setEnabled(false);
    world.frame(kDt);
    EXPECT_EQ(take(), "C.disable P.fixed O.fixed P.update O.update P.late O.late P.gui O.gui");

    child->setEnabled(true);
    parent->object().setActive(false);
    EXPECT_FALSE(child->object().activeInHierarchy());
    EXPECT_TRUE(child->object().activeSelf());
    world.frame(kDt);
    EXPECT_EQ(take(), "C.enable P.disable C.disable O.fixed O.update O.late O.gui");

    parent->object().setActive(true);
    world.frame(kDt);
    EXPECT_EQ(take(),
              "P.enable C.enable P.fixed C.fixed O.fixed P.update C.update O.update P.late C.late "
              "O.late P.gui C.gui O.gui");
}

TEST_F(LifecycleTest, NullReferenceInUpdateEndsOnlyThatCallback) {
    Object* bad = world.createObject("Bad");
    bad->addComponent<LcNullDeref>();
    LcRecorder* next = spawn("Next");
    next->act = [](LcRecorder&, std::string_view hook) {
        if (hook != "update") gTrace.pop_back();
    };
    LogCapture log;
    world.frame(kDt);  // starts both
    take();
    log.clear();
    world.frame(kDt);
    EXPECT_EQ(take(), "bad.before Next.update");
    ASSERT_EQ(log.count("null reference"), 1);
    // The line names the callback, the component type and the object.
    EXPECT_TRUE(log.contains(LogLevel::Error, "update of LcNullDeref on 'Bad'")) << log.lines()[0].text;
    // The game goes on: the component is still there and fails again in the next frame.
    world.frame(kDt);
    EXPECT_EQ(take(), "bad.before Next.update");
    EXPECT_EQ(log.count("null reference"), 2);
    EXPECT_NE(bad->getComponent<LcNullDeref>(), nullptr);
}

TEST_F(LifecycleTest, ErrorsInOtherHooksAreContainedToo) {
    struct Case {
        const char* hook;
        const char* callback;  // as the log line names it
    };
    const Case cases[] = {{"awake", "awake"},       {"enable", "onEnable"}, {"start", "start"},
                          {"fixed", "fixedUpdate"}, {"late", "lateUpdate"}, {"gui", "onGUI"},
                          {"disable", "onDisable"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        LogCapture log;
        {
            World w;
            w.time().fixedDeltaTime = kDt;
            Object* o = w.newStagingObject("Thrower");
            auto* r = o->addComponent<LcRecorder>();
            const std::string hook = c.hook;
            r->act = [hook](LcRecorder&, std::string_view h) {
                if (h == hook) Ref<Object>()->name();
            };
            Object* n = w.newStagingObject("Next");
            n->addComponent<LcRecorder>();
            w.commit({o, n});
            w.frame(kDt);
            r->object().setActive(false);
            w.frame(kDt);
        }
        const std::string trace = take();
        EXPECT_EQ(log.count("null reference"), 1) << trace;
        EXPECT_TRUE(log.contains(LogLevel::Error, std::string(c.callback) + " of LcRecorder on 'Thrower'"));
        // The next component's hooks all ran.
        for (const char* h : {"awake", "enable", "start", "fixed", "update", "late", "gui"})
            EXPECT_NE(trace.find(std::string("Next.") + h), std::string::npos) << h;
    }
}

}  // namespace
}  // namespace pf

namespace {

// A service that installs more services from inside its own hooks, as a component does on first use
// during a scene load at the end of a frame.
struct LcGrowingService : pf::Service {
    int calls = 0;
    void endFrame(pf::World& w) override {
        ++calls;
        for (int i = 0; i < 8; ++i) w.addService(std::make_unique<pf::Service>());
    }
    void animate(pf::World& w, float) override { w.addService(std::make_unique<pf::Service>()); }
};

TEST(Lifecycle, ServicesAddedDuringAHookDoNotBreakTheFrame) {
    pf::World w;
    auto* s = w.addService(std::make_unique<LcGrowingService>());
    for (int i = 0; i < 3; ++i) w.frame(1.f / 60);
    EXPECT_EQ(s->calls, 3);
}

}  // namespace
