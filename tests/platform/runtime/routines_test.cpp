// Routines: where each wait resumes in the frame, several runs, stopping, and what ends them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

// One log for routine bodies, phase marks and the frame separators that run() adds. Most tests
// check the relative order of these entries, so everything must go through note().
std::vector<std::string> gLog;

void note(std::string s) {
    gLog.push_back(std::move(s));
}

class RtOwner : public Component {
    PF_COMPONENT(RtOwner)
  public:
    bool probe = false;  // marks the frame's phases in the log: F fixed step, U update, L late, G GUI
    std::function<void(RtOwner&)> onUpdate;  // runs after the update mark

    static void reflect(TypeBuilder<RtOwner>& t) {
        // Makes the two routines startable by name; the strings are matched with their case. Blink
        // takes an int and Idle takes no argument.
        t.PF_FIELD(probe).routine("Blink", &RtOwner::blink).routine("Idle", &RtOwner::idle);
    }
    void fixedUpdate() override { mark("F"); }
    // The mark comes before the hook, so whatever a test starts from onUpdate appears after "U" in
    // the log.
    void update() override {
        mark("U");
        if (onUpdate) onUpdate(*this);
    }
    void lateUpdate() override { mark("L"); }
    void onGUI() override { mark("G"); }

    // "<label>.go", one wait, "<label>.back".
    Routine once(std::string label, RoutineWait w) {
        note(label + ".go");
        // The label and the wait are parameters taken by value, so the coroutine holds its own
        // copies. References to the caller's temporaries would dangle by the time it resumes.
        co_await w;
        note(label + ".back");
    }
    // "<label>0" .. "<label><n-1>" one frame apart, then "<label>.end".
    Routine frames(std::string label, int n) {
        for (int i = 0; i < n; ++i) {
            note(label + std::to_string(i));
            // There is a wait after each number, including the last. With n = 2, "a0" is logged at
            // the start, "a1" one frame later and "a.end" two frames later.
            co_await nextFrame();
        }
        note(label + ".end");
    }
    // The frame time each frame sees.
    Routine deltas(int n) {
        for (int i = 0; i < n; ++i) {
            // Waits before it reads the clock, so the first value belongs to the frame that
            // resumes it and not to the moment it was started.
            co_await nextFrame();
            note("dt=" + std::to_string(world().time().deltaTime));
        }
    }
    Routine child(int waits) {
        note("c.go");
        // With waits = 0 there is no suspension, and the child ends within its first segment.
        for (int i = 0; i < waits; ++i) co_await nextFrame();
        note("c.end");
    }
    Routine parent(int childWaits) {
        note("p.go");
        // Awaiting a Routine directly starts it and waits for its end, while awaitHandle waits on
        // a run that is already under way.
        co_await child(childWaits);
        note("p.back");
    }
    Routine awaitHandle(RoutineHandle h) {
        note("h.go");
        co_await h;
        note("h.back");
    }
    Routine stopsItself() {
        note("s.go");
        // This includes the run that makes the call. The body is not cut off here; it goes on to
        // its next co_await and is not resumed after that, so "s.never" must not show up.
        stopAllRoutines();
        co_await nextFrame();
        note("s.never");
    }
    Routine throwsAfterOneFrame() {
        note("t.go");
        co_await nextFrame();
        // Fails after a wait, so the error arises while the world is resuming routines and not
        // inside startRoutine.
        Ref<Object>()->name();
        note("t.never");
    }
    Routine watchesNothing() {
        note("w.go");
        // Here the error comes from the condition while the routine is suspended, so the body is
        // never resumed. The log words this case differently, as the error test checks.
        co_await waitUntil([] { return Ref<Object>()->name().empty(); });
        note("w.never");
    }
    Routine everyStep(int n) {
        for (int i = 0; i < n; ++i) {
            // Waits first, so "f0" follows the first fixed step and not the start.
            co_await waitFixedStep();
            note("f" + std::to_string(i));
        }
    }
    // Not a coroutine itself: it contains no co_await and simply hands on the one that frames()
    // creates.
    Routine blink(int n) { return frames("blink", n); }
    // Lasts far longer than the test that starts it, so there it ends only by being stopped.
    Routine idle() { return frames("idle", 100); }

  private:
    void mark(const char* m) {
        if (probe) note(m);
    }
};

// An operation that finishes when the test says, as a scene load or a web request does.
struct RtAsync : AsyncOperation {
    // The test sets this directly; the waiting routine learns of it when the world next checks the
    // operation.
    bool done = false;
    bool isDone() const override { return done; }
};

class RoutinesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerComponent<RtOwner>();
        gLog.clear();
        resetLogOnce();
        // Applies to the fixture's world only. Tests that create their own World and log the
        // phases must set the step again.
        world.time().fixedDeltaTime = kDt;  // one fixed step per frame
    }
    void TearDown() override { gLog.clear(); }

    // Below the cap of a third of a second, and exact in binary, so waits such as 0.5 s end after
    // exactly two frames.
    static constexpr float kDt = 0.25f;
    // The log since the last call, frames separated by " |".
    static std::string take() {
        std::string out;
        // A separator brings its own leading space, so the usual one is left out. "x0" and "|"
        // give "x0 |", and two silent frames give " | |" with a space in front.
        for (auto& s : gLog) out += (out.empty() || s == "|" ? "" : " ") + (s == "|" ? " |" : s);
        gLog.clear();
        return out;
    }
    static void run(World& w, int n) {
        for (int i = 0; i < n; ++i) {
            w.frame(kDt);
            // Added after the frame has returned, so output from end-of-frame waits still falls
            // before the separator.
            note("|");
        }
    }
    // Phase marks are off unless asked for, which leaves only the routines' own lines in the log.
    RtOwner* owner(World& w, const char* name = "O", bool probe = false) {
        auto* o = w.createObject(name)->addComponent<RtOwner>();
        o->probe = probe;
        return o;
    }

    World world;
};

TEST_F(RoutinesTest, EachWaitResumesAtItsPointOfTheFrame) {
    // One operation is shared by all the cases, so its flag is put back to false before each run.
    auto async = std::make_shared<RtAsync>();
    struct Case {
        const char* what;
        // Built by a function of the case's world, because the until and while conditions read
        // that world's frame count.
        std::function<RoutineWait(World&)> wait;
        float timeScale;
        const char* expect;  // started before frame 1; three frames
    };
    // Ordinary waits resume between U and L, fixed step waits after F, and end-of-frame waits
    // after G. At 0.25 s per frame a wait of 0.5 s ends in frame 2. Half speed adds 0.125 s per
    // frame, so both the 0.25 s wait and the first fixed step come in frame 2. At scale 0 no F
    // appears, and only the real-time wait ends.
    const Case cases[] = {
        {"next frame", [](World&) { return nextFrame(); }, 1, "r.go F U r.back L G | F U L G | F U L G |"},
        {"seconds", [](World&) { return waitSeconds(0.5); }, 1, "r.go F U L G | F U r.back L G | F U L G |"},
        {"zero seconds", [](World&) { return waitSeconds(0); }, 1,
         "r.go F U r.back L G | F U L G | F U L G |"},
        // Scaled: 0.125 s per frame.
        {"seconds at half speed", [](World&) { return waitSeconds(0.25); }, 0.5f,
         "r.go U L G | F U r.back L G | U L G |"},
        {"seconds at time scale 0", [](World&) { return waitSeconds(0.1); }, 0,
         "r.go U L G | U L G | U L G |"},
        {"real seconds at time scale 0", [](World&) { return waitRealSeconds(0.5); }, 0,
         "r.go U L G | U r.back L G | U L G |"},
        {"fixed step", [](World&) { return waitFixedStep(); }, 1,
         "r.go F r.back U L G | F U L G | F U L G |"},
        {"end of frame", [](World&) { return waitEndOfFrame(); }, 1,
         "r.go F U L G r.back | F U L G | F U L G |"},
        {"until", [](World& w) { return waitUntil([&w] { return w.time().frameCount >= 2; }); }, 1,
         "r.go F U L G | F U r.back L G | F U L G |"},
        {"while", [](World& w) { return waitWhile([&w] { return w.time().frameCount < 3; }); }, 1,
         "r.go F U L G | F U L G | F U r.back L G |"},
        // Completed by the test after the first frame.
        {"asynchronous operation", [&](World&) { return waitFor(async); }, 1,
         "r.go F U L G | F U r.back L G | F U L G |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.time().fixedDeltaTime = kDt;
        w.time().timeScale = c.timeScale;
        async->done = false;
        RtOwner* o = owner(w, "O", true);
        o->startRoutine(o->once("r", c.wait(w)));
        run(w, 1);
        // Set between frames 1 and 2, so the asynchronous case must resume in frame 2. The other
        // cases ignore it.
        async->done = true;
        run(w, 2);
        EXPECT_EQ(take(), c.expect);
        // A row without "back" is one whose wait never ends, so its run must still be alive after
        // three frames. In the other rows nothing may be left.
        EXPECT_EQ(w.liveRoutineCount(), std::string(c.expect).find("back") == std::string::npos ? 1u : 0u);
    }
}

TEST_F(RoutinesTest, FixedStepWaitsResumeAfterEachStep) {
    RtOwner* o = owner(world, "O", true);
    world.time().fixedDeltaTime = kDt / 2;  // two steps per frame
    o->startRoutine(o->everyStep(3));
    run(world, 2);
    // The run resumes straight after the step it waited for, before the next step of the same
    // frame. Its third step ends the loop, so the fourth F stands alone.
    EXPECT_EQ(take(), "F f0 F f1 U L G | F f2 F U L G |");
}

TEST_F(RoutinesTest, FirstSegmentRunsAtOnce) {
    RtOwner* o = owner(world, "O", true);
    RoutineHandle h = o->startRoutine(o->frames("a", 2));
    EXPECT_EQ(take(), "a0");  // before startRoutine returned
    EXPECT_FALSE(h.isDone());
    run(world, 2);
    // Two waits mean two frames: "a1" in the first and "a.end" in the second, each in the phase
    // between update and late update.
    EXPECT_EQ(take(), "F U a1 L G | F U a.end L G |");
    EXPECT_TRUE(h.isDone());
}

TEST_F(RoutinesTest, WaitsStartedInsideAnUpdateCountFromThatFrame) {
    RtOwner* o = owner(world, "O", true);
    run(world, 1);
    take();
    o->onUpdate = [](RtOwner& self) {
        // The hook runs on every update, so this limits the starts to one frame. One frame has
        // already run, so 2 is the first frame that has the hook.
        if (self.world().time().frameCount != 2) return;
        self.startRoutine(self.frames("u", 1));
        self.startRoutine(self.once("s", waitSeconds(0)));
        self.startRoutine(self.once("e", waitEndOfFrame()));
    };
    run(world, 2);
    // Frame waits skip the routine phase of the frame that started them; end of frame does not.
    EXPECT_EQ(take(), "F U u0 s.go e.go L G e.back | F U u.end s.back L G |");
}

TEST_F(RoutinesTest, SeveralRunsResumeFirstInFirstOutByStart) {
    RtOwner* o = owner(world);
    // The second owner shows that the order is kept across components and not just within one.
    RtOwner* p = owner(world, "P");
    // Different waits that end in the same frame still resume in start order.
    o->startRoutine(o->once("slow", waitSeconds(0.5)));
    p->startRoutine(p->frames("b", 2));
    o->startRoutine(o->frames("a", 2));
    o->startRoutine(o->frames("a", 2));  // a second run of the same routine
    EXPECT_EQ(take(), "slow.go b0 a0 a0");
    run(world, 3);
    // In frame 2 the half-second wait and the second frame waits end together. "slow" comes first
    // because it was started first, although it waited differently. Frame 3 has nothing left to
    // resume.
    EXPECT_EQ(take(), "b1 a1 a1 | slow.back b.end a.end a.end | |");
    EXPECT_EQ(world.liveRoutineCount(), 0u);
}

TEST_F(RoutinesTest, StopByHandleByNameOrAll) {
    struct Case {
        const char* what;
        // Gets the owner and the handle of the first of its two runs named "x", so stopping by
        // handle should leave one "x1" and stopping by name none.
        std::function<void(RtOwner& o, const RoutineHandle& first)> stop;
        const char* expect;  // after the starts: one frame
    };
    const Case cases[] = {
        {"nothing", [](RtOwner&, const RoutineHandle&) {}, "x1 x1 y1 z1 ox1"},
        {"by handle", [](RtOwner& o, const RoutineHandle& h) { o.stopRoutine(h); }, "x1 y1 z1 ox1"},
        {"by world and handle", [](RtOwner& o, const RoutineHandle& h) { o.world().stopRoutine(h); },
         "x1 y1 z1 ox1"},
        // Every run of the name on this component; the other component's run goes on.
        {"by name", [](RtOwner& o, const RoutineHandle&) { o.stopRoutine("x"); }, "y1 z1 ox1"},
        {"unknown name", [](RtOwner& o, const RoutineHandle&) { o.stopRoutine("w"); }, "x1 x1 y1 z1 ox1"},
        {"all of the component", [](RtOwner& o, const RoutineHandle&) { o.stopAllRoutines(); }, "ox1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        RtOwner* o = owner(w);
        RtOwner* other = owner(w, "Other");
        RoutineHandle first = o->startRoutine(o->frames("x", 3), "x");
        o->startRoutine(o->frames("x", 3), "x");
        o->startRoutine(o->frames("y", 3), "y");
        o->startRoutine(o->frames("z", 3));  // unnamed
        // Shares the name "x" but belongs to another component and logs as "ox", which shows
        // whether a stop reaches beyond its own component.
        other->startRoutine(other->frames("ox", 3), "x");
        // Drops the lines logged by the starts, so the expectation holds only what resumes after
        // the stop.
        gLog.clear();
        c.stop(*o, first);
        w.frame(kDt);
        EXPECT_EQ(take(), c.expect);
    }
}

TEST_F(RoutinesTest, AStoppedHandleReadsDoneAndStoppingAgainIsHarmless) {
    RtOwner* o = owner(world);
    RoutineHandle h = o->startRoutine(o->frames("x", 3));
    EXPECT_TRUE(h.valid());
    o->stopRoutine(h);
    // Done as soon as stopRoutine returns, with no frame in between.
    EXPECT_TRUE(h.isDone());
    o->stopRoutine(h);
    o->stopRoutine(RoutineHandle());
    EXPECT_FALSE(RoutineHandle().valid());
    // An empty handle is not valid yet reads as done, so isDone() alone cannot tell a run that
    // ended from one that never started.
    EXPECT_TRUE(RoutineHandle().isDone());
    run(world, 1);
    EXPECT_EQ(take(), "x0 |");
}

TEST_F(RoutinesTest, ARoutineCanStopItself) {
    RtOwner* o = owner(world);
    RoutineHandle h = o->startRoutine(o->stopsItself());
    // The run stopped itself in its first segment, which startRoutine executes before it returns,
    // so the handle already reads done here.
    EXPECT_TRUE(h.isDone());
    run(world, 2);
    EXPECT_EQ(take(), "s.go | |");
    EXPECT_EQ(world.liveRoutineCount(), 0u);
}

TEST_F(RoutinesTest, EndOnDestroyAndDeactivationButNotOnDisable) {
    struct Case {
        const char* what;
        std::function<void(World&, RtOwner&)> act;
        bool continues;
    };
    const Case cases[] = {
        {"component disabled", [](World&, RtOwner& o) { o.setEnabled(false); }, true},
        {"object deactivated", [](World&, RtOwner& o) { o.object().setActive(false); }, false},
        {"parent deactivated", [](World&, RtOwner& o) { o.transform().parent()->object().setActive(false); },
         false},
        {"deactivated and activated again",
         [](World&, RtOwner& o) {
             o.object().setActive(false);
             // Activating the object again does not bring the run back; it ended with the
             // deactivation.
             o.object().setActive(true);
         },
         false},
        {"object destroyed", [](World& w, RtOwner& o) { w.destroy(&o.object()); }, false},
        {"parent destroyed", [](World& w, RtOwner& o) { w.destroy(&o.transform().parent()->object()); },
         false},
        {"component removed", [](World& w, RtOwner& o) { w.destroy(&o); }, false},
        // A delayed destroy leaves the routine running until it happens.
        {"object destroyed later", [](World& w, RtOwner& o) { w.destroy(&o.object(), 10); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        Object* p = w.createObject("P");
        // The object gets a parent so that the parent cases have something to act on.
        RtOwner* o = w.createObject("O", &p->transform())->addComponent<RtOwner>();
        RoutineHandle h = o->startRoutine(o->frames("x", 3));
        take();
        c.act(w, *o);
        // Checked before the next frame: the run must end during the action itself.
        EXPECT_EQ(h.isDone(), !c.continues);
        run(w, 2);
        // The run needs three frames to finish, so one that continues is still going after these
        // two and logs "x1" and "x2".
        EXPECT_EQ(take(), c.continues ? "x1 | x2 |" : " | |");
    }
}

TEST_F(RoutinesTest, NoStartOnAnInactiveObject) {
    RtOwner* o = owner(world);
    o->object().setActive(false);
    LogCapture log;
    // frames() is called here too, yet "x0" must not be logged: creating a Routine does not run
    // its body, only starting it does.
    RoutineHandle h = o->startRoutine(o->frames("x", 1));
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Routine of RtOwner not started: 'O' is inactive"));
    // A disabled component may start one.
    o->object().setActive(true);
    o->setEnabled(false);
    EXPECT_TRUE(o->startRoutine(o->frames("y", 1)).valid());
    EXPECT_EQ(take(), "y0");
}

TEST_F(RoutinesTest, AtTimeScaleZeroFrameWaitsSeeZeroFrameTime) {
    RtOwner* o = owner(world);
    o->startRoutine(o->deltas(3));
    o->startRoutine(o->once("s", waitSeconds(0.25)));
    // Both runs were started at full speed; the scale changes before the first frame. Frame waits
    // still resume at scale 0, but the scaled 0.25 s wait makes no progress.
    world.time().timeScale = 0;
    run(world, 2);
    world.time().timeScale = 1;
    run(world, 1);
    // std::to_string prints six decimals. In the third frame both runs resume, in the order they
    // were started.
    EXPECT_EQ(take(), "s.go dt=0.000000 | dt=0.000000 | dt=0.250000 s.back |");
}

TEST_F(RoutinesTest, AwaitingAnotherRoutineWaitsForItsEnd) {
    struct Case {
        const char* what;
        int childWaits;
        const char* expect;
    };
    // The parent was started before its child, so in a shared phase it is checked first. With one
    // wait the child ends in frame 1 just after that check, and the parent goes on in frame 2.
    const Case cases[] = {
        // The child's first segment runs inside the await; the parent goes on once it ended.
        {"child ends at once", 0, "p.go c.go c.end p.back | | |"},
        // The parent sees the child's end in the next routine phase.
        {"child waits a frame", 1, "p.go c.go c.end | p.back | |"},
        {"child waits two frames", 2, "p.go c.go | c.end | p.back |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        RtOwner* o = owner(w);
        o->startRoutine(o->parent(c.childWaits));
        run(w, 3);
        EXPECT_EQ(take(), c.expect);
    }
}

TEST_F(RoutinesTest, AwaitingAHandleOfAnotherComponentsRoutine) {
    RtOwner* a = owner(world, "A");
    RtOwner* b = owner(world, "B");
    RoutineHandle h = b->startRoutine(b->frames("b", 1));
    a->startRoutine(a->awaitHandle(h));
    run(world, 3);
    // B's run started first, so A sees its end in the same routine phase.
    EXPECT_EQ(take(), "b0 h.go b.end h.back | | |");
    // Stopping the awaited run ends the wait too.
    RoutineHandle h2 = b->startRoutine(b->frames("b", 5));
    a->startRoutine(a->awaitHandle(h2));
    // Stopped before any frame runs, so "b1" never appears and the waiting run goes on in the next
    // frame.
    b->stopRoutine(h2);
    run(world, 1);
    EXPECT_EQ(take(), "b0 h.go h.back |");
}

TEST_F(RoutinesTest, StartAndStopByRegisteredName) {
    RtOwner* o = owner(world);
    // The number goes to Blink's int parameter, so this is a run of frames("blink", 2).
    RoutineHandle h = o->startRoutine("Blink", 2);
    ASSERT_TRUE(h.valid());
    o->startRoutine("Idle");
    run(world, 1);
    EXPECT_EQ(take(), "blink0 idle0 blink1 idle1 |");
    // The registered name also serves to stop a run that was started by it; Blink must go on
    // undisturbed.
    o->stopRoutine("Idle");
    run(world, 2);
    EXPECT_EQ(take(), "blink.end | |");

    struct Case {
        const char* what;
        const char* name;
        Value arg;
        const char* warning;  // empty: none
    };
    const Case cases[] = {
        {"unknown name", "Nope", Value{}, "Routine 'Nope' not found on RtOwner"},
        {"names are case-sensitive", "blink", 1, "Routine 'blink' not found on RtOwner"},
        // A wrong argument kind starts nothing; nothing is logged either.
        {"wrong argument kind", "Blink", std::string("two"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_FALSE(o->startRoutine(c.name, c.arg).valid());
        if (*c.warning) {
            EXPECT_TRUE(log.contains(LogLevel::Warning, c.warning));
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }
    // Blink has finished, Idle was stopped, and the three refused starts must not have left a run
    // behind.
    EXPECT_EQ(world.liveRoutineCount(), 0u);
}

TEST_F(RoutinesTest, AnErrorEndsOnlyThatRoutine) {
    RtOwner* o = owner(world, "Host");
    // The second argument names the run, and that name is what the error lines must show.
    o->startRoutine(o->throwsAfterOneFrame(), "fragile");
    o->startRoutine(o->watchesNothing(), "watcher");
    o->startRoutine(o->frames("ok", 2));
    LogCapture log;
    run(world, 2);
    // "ok1" comes in the same frame in which both runs before it fail, so an error does not cut
    // the routine phase short.
    EXPECT_EQ(take(), "t.go w.go ok0 ok1 | ok.end |");
    // Stops the test unless there are two errors, since the failure messages below read the first
    // two captured lines.
    ASSERT_EQ(log.count("null reference"), 2);
    // The lines name the routine, the component and the object.
    EXPECT_TRUE(log.contains(LogLevel::Error, "Routine fragile of RtOwner on 'Host' ended: null reference"))
        << log.lines()[0].text;
    EXPECT_TRUE(log.contains(
        LogLevel::Error, "Routine watcher of RtOwner on 'Host' ended in its wait condition: null reference"))
        << log.lines()[1].text;
    EXPECT_EQ(world.liveRoutineCount(), 0u);
    // The errors ended the runs, not the component that owns them.
    EXPECT_NE(o->object().getComponent<RtOwner>(), nullptr);
}

TEST_F(RoutinesTest, RealSecondWaitsFollowTheUncappedClock) {
    // A 1 s frame is capped to 1/3 s of unscaled time, but a real-time wait counts the whole second.
    RtOwner* o = owner(world, "O", true);
    o->startRoutine(o->once("r", waitRealSeconds(0.9)));
    take();
    world.frame(1.0f);
    world.frame(1.0f / 60.f);
    // Looks only for the resume line, so it does not matter which of the two frames ended the
    // wait.
    EXPECT_NE(take().find("r.back"), std::string::npos);
    // Unscaled time is only 1/3 + 1/60, or 0.35 s, so a wait measured on that clock would still be
    // pending.
    EXPECT_LT(world.time().unscaledTime, 0.9);
}

}  // namespace
}  // namespace pf
