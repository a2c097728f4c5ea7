// The animator: transitions by condition, exit time and source state, normalized time, triggers, unknown
// parameters, play and cross-fade, layers, the frame's time scale, and the test fake.
#include "platform/anim/animator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/animation_system.h"
#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

// Frames of 0.25 s: exact in binary, so normalized times compare exactly.
constexpr float kDt = 0.25f;

// Expects the definition to be valid and fails the test with the reason if it isn't. The name
// matters to the tests that read the log, because messages quote the controller by it.
std::shared_ptr<AnimatorController> build(const AnimatorControllerDef& d, const std::string& name = "ctrl") {
    std::string error;
    auto c = AnimatorController::create(d, error);
    // EXPECT and not ASSERT, since the function returns a value; the check below keeps a failed
    // build from being dereferenced here, and the caller gets the null pointer.
    EXPECT_TRUE(c) << error;
    if (c) c->setName(name);
    return c;
}

// The value can be left out for If and IfNot, which compare with nothing.
AnimConditionDef cond(std::string param, AnimConditionOp op, double value = 0) {
    return {std::move(param), op, value};
}

// Parameters f (float), i (int), b (bool), t (trigger); an idle loop of 1 s and the states given.
AnimatorControllerDef base(const std::vector<AnimStateDef>& more,
                           std::vector<AnimTransitionDef> transitions) {
    AnimatorControllerDef d;
    // No defaults are given, so f and i start at 0, and b and t start unset.
    d.parameters = {{"f", AnimParamType::Float},
                    {"i", AnimParamType::Int},
                    {"b", AnimParamType::Bool},
                    {"t", AnimParamType::Trigger}};
    AnimLayerDef l{.name = "Base"};
    // Idle goes in first, which makes it the starting state of a definition that names no
    // defaultState. Tests that start elsewhere set defaultState on the result.
    l.states.push_back({.name = "idle", .length = 1, .loop = true});
    for (auto& s : more) l.states.push_back(s);
    l.transitions = std::move(transitions);
    d.layers.push_back(std::move(l));
    return d;
}

// Gives each test its own world, with helpers to add an animator and run frames. Animators spawned
// earlier in a test stay in the world and run along with later ones unless they are destroyed.
class AnimatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerAnimation();
        // Some messages are logged once per key. Without this reset, one already logged by an
        // earlier test would stay silent and the counts below would come out too low.
        resetLogOnce();
    }
    Animator* spawn(std::shared_ptr<AnimatorController> c, const std::string& name = "man") {
        auto* a = w.createObject(name)->addComponent<Animator>();
        // Sets the pointer directly, so no asset has to be registered or looked up. The animator
        // answers queries from here on, before its first frame.
        a->controller.ptr = std::move(c);
        return a;
    }
    void frames(int n, float dt = kDt) {
        for (int k = 0; k < n; ++k) w.frame(dt);
    }
    World w;
};

// Each case has a single transition out of idle with one condition, sets the parameter, runs one
// frame and looks at where the animator ended up. The cases sit on the borders: 0.5 is not greater
// than 0.5, and 2 is not less than 2.
TEST_F(AnimatorTest, ConditionsDecideWhetherATransitionFires) {
    struct Case {
        const char* what;
        AnimConditionOp op;
        const char* param;
        double value;
        // Runs before the frame. Cases with an empty function test the parameter's default
        // instead.
        std::function<void(Animator&)> set;
        bool fires;
    };
    const std::vector<Case> cases = {
        {"float greater, above", AnimConditionOp::Greater, "f", 0.5,
         [](Animator& a) { a.setFloat("f", 0.6f); }, true},
        {"float greater, equal", AnimConditionOp::Greater, "f", 0.5,
         [](Animator& a) { a.setFloat("f", 0.5f); }, false},
        {"float less, below", AnimConditionOp::Less, "f", -1, [](Animator& a) { a.setFloat("f", -2); }, true},
        {"float less, default 0", AnimConditionOp::Less, "f", 0, [](Animator&) {}, false},
        {"int greater", AnimConditionOp::Greater, "i", 2, [](Animator& a) { a.setInt("i", 3); }, true},
        {"int less, not", AnimConditionOp::Less, "i", 2, [](Animator& a) { a.setInt("i", 2); }, false},
        {"int equals", AnimConditionOp::Equals, "i", 4, [](Animator& a) { a.setInt("i", 4); }, true},
        {"int equals, other", AnimConditionOp::Equals, "i", 4, [](Animator& a) { a.setInt("i", 5); }, false},
        {"int not equal", AnimConditionOp::NotEqual, "i", 0, [](Animator& a) { a.setInt("i", -1); }, true},
        {"int not equal, same", AnimConditionOp::NotEqual, "i", 0, [](Animator&) {}, false},
        {"bool if", AnimConditionOp::If, "b", 0, [](Animator& a) { a.setBool("b", true); }, true},
        {"bool if, false", AnimConditionOp::If, "b", 0, [](Animator&) {}, false},
        {"bool if not, default", AnimConditionOp::IfNot, "b", 0, [](Animator&) {}, true},
        {"bool if not, true", AnimConditionOp::IfNot, "b", 0, [](Animator& a) { a.setBool("b", true); },
         false},
        {"trigger if", AnimConditionOp::If, "t", 0, [](Animator& a) { a.setTrigger("t"); }, true},
        {"trigger if, reset", AnimConditionOp::If, "t", 0,
         [](Animator& a) {
             // A reset before the next frame takes the trigger back as if it had not been set.
             a.setTrigger("t");
             a.resetTrigger("t");
         },
         false},
        {"trigger set through setBool", AnimConditionOp::If, "t", 0,
         [](Animator& a) { a.setBool("t", true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ctrl =
            build(base({{.name = "target"}},
                       {{.from = "idle", .to = "target", .conditions = {cond(c.param, c.op, c.value)}}}));
        Animator* a = spawn(ctrl);
        // The parameter is written but nothing is evaluated yet; the check after this line would
        // see the target if a setter moved the state by itself.
        c.set(*a);
        EXPECT_TRUE(a->currentState().isName("idle"));  // nothing happens before the animate phase
        frames(1);
        EXPECT_EQ(a->currentState().isName("target"), c.fires) << a->currentState().name;
        if (c.fires) {
            EXPECT_EQ(a->currentState().normalizedTime, 0.f);  // 0 at entry
        }
    }
}

// Conditions are joined by and: with f above 0.1 but b still false the animator must stay in idle.
TEST_F(AnimatorTest, AllConditionsOfATransitionMustHold) {
    auto ctrl = build(base({{.name = "run"}}, {{.from = "idle",
                                                .to = "run",
                                                .conditions = {cond("f", AnimConditionOp::Greater, 0.1),
                                                               cond("b", AnimConditionOp::If)}}}));
    Animator* a = spawn(ctrl);
    a->setFloat("f", 1);
    frames(1);
    EXPECT_TRUE(a->currentState().isName("idle"));
    a->setBool("b", true);
    frames(1);
    EXPECT_TRUE(a->currentState().isName("run"));
}

// Runs the same pair of transitions in both orders, so that neither the any-state form nor the
// named source can win by its kind.
TEST_F(AnimatorTest, TheFirstTransitionThatHoldsWins) {
    // Both hold; the list order decides, whatever the source form.
    auto ctrl =
        build(base({{.name = "first"}, {.name = "second"}},
                   {{.from = "*", .to = "first", .conditions = {cond("b", AnimConditionOp::If)}},
                    {.from = "idle", .to = "second", .conditions = {cond("b", AnimConditionOp::If)}}}));
    Animator* a = spawn(ctrl);
    a->setBool("b", true);
    frames(1);
    EXPECT_TRUE(a->currentState().isName("first"));

    // The same two transitions with their places exchanged. If any-state transitions had priority,
    // this one would still end in "first".
    auto swapped =
        build(base({{.name = "first"}, {.name = "second"}},
                   {{.from = "idle", .to = "second", .conditions = {cond("b", AnimConditionOp::If)}},
                    {.from = "*", .to = "first", .conditions = {cond("b", AnimConditionOp::If)}}}));
    Animator* b = spawn(swapped);
    b->setBool("b", true);
    frames(1);
    EXPECT_TRUE(b->currentState().isName("second"));
}

// On a state of 1 s, a frame of 0.25 s adds 0.25 to the normalized time, so exit time 0.75 is
// reached on frame 3 and 2.0, after two loops, on frame 8.
TEST_F(AnimatorTest, ExitTimeFiresWhenTheSourceReachesIt) {
    struct Case {
        const char* what;
        bool loop;
        float exitTime;
        int framesToFire;  // of 0.25 s on a 1 s state
    };
    const std::vector<Case> cases = {
        {"non-looping, before the end", false, 0.75f, 3},   {"non-looping, at the end", false, 1.f, 4},
        {"non-looping, held past the end", false, 1.5f, 6}, {"looping, inside the first loop", true, 0.5f, 2},
        {"looping, after two loops", true, 2.f, 8},         {"exit time 0 holds at entry", false, 0.f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimatorControllerDef d = base({{.name = "act", .length = 1, .loop = c.loop}, {.name = "after"}},
                                       {{.from = "act", .to = "after", .exitTime = c.exitTime}});
        // Starts in the state under test, so its time counts from the first frame with no
        // transition before it.
        d.layers[0].defaultState = "act";
        Animator* a = spawn(build(d));
        // Stops one frame short, then runs the last one, so firing too early fails as well as
        // firing too late. For exit time 0 this runs no frames at all.
        frames(c.framesToFire - 1);
        EXPECT_TRUE(a->currentState().isName("act"));
        frames(1);
        EXPECT_TRUE(a->currentState().isName("after")) << a->currentState().name;
    }
}

// The time passes 0.5 on the second frame while b is false, and b is set at 0.75. A plain "at
// least 0.5" test would fire on the next frame, but the animator must wait until the time passes
// 1.5.
TEST_F(AnimatorTest, LoopingExitTimeWithAConditionWaitsForTheNextLoop) {
    // Below 1 in a loop the exit time is checked when the time passes it, once per loop.
    AnimatorControllerDef d = base(
        {{.name = "stop"}},
        {{.from = "idle", .to = "stop", .conditions = {cond("b", AnimConditionOp::If)}, .exitTime = 0.5f}});
    Animator* a = spawn(build(d));
    frames(3);  // 0.75: the loop's 0.5 went by with b false
    a->setBool("b", true);
    frames(2);  // 1.25
    EXPECT_TRUE(a->currentState().isName("idle"));
    EXPECT_EQ(a->currentState().normalizedTime, 1.25f);
    frames(1);  // passes 1.5
    EXPECT_TRUE(a->currentState().isName("stop"));
}

// The counterpart to the looping case: without a loop the exit time stays fulfilled once reached,
// so the transition can fire on whichever later frame its condition becomes true.
TEST_F(AnimatorTest, NonLoopingExitTimeHoldsFromThenOn) {
    AnimatorControllerDef d = base(
        {{.name = "once", .length = 1}, {.name = "after"}},
        {{.from = "once", .to = "after", .conditions = {cond("b", AnimConditionOp::If)}, .exitTime = 1.f}});
    d.layers[0].defaultState = "once";
    Animator* a = spawn(build(d));
    // Six frames bring the time to 1.5, past the exit time of 1, with b still false.
    frames(6);
    EXPECT_TRUE(a->currentState().isName("once"));
    EXPECT_EQ(a->currentState().normalizedTime, 1.5f);  // held past its end, still counting
    a->setBool("b", true);
    frames(1);
    EXPECT_TRUE(a->currentState().isName("after"));
}

TEST_F(AnimatorTest, TransitionsDependOnTheSourceState) {
    // Two pairs of states reached with the same parameters; where a character ends up depends on where it
    // was.
    const std::vector<AnimConditionDef> same = {cond("i", AnimConditionOp::Equals, 4),
                                                cond("f", AnimConditionOp::Greater, 0.5)};
    // Both transitions share their conditions and differ in source and target, so the parameters
    // alone can't tell which one should fire.
    AnimatorControllerDef d =
        base({{.name = "near_door"}, {.name = "pull_out"}, {.name = "seated"}, {.name = "get_out"}},
             {{.from = "near_door", .to = "pull_out", .conditions = same},
              {.from = "seated", .to = "get_out", .conditions = same}});
    // One controller serves three animators here. Their states and parameters are their own, so
    // what one case sets doesn't reach the next.
    auto ctrl = build(d);
    struct Case {
        const char* from;
        const char* to;
    };
    // The idle case is the control: no transition leaves idle, so the same parameters must leave
    // it where it is.
    for (const Case& c : {Case{"near_door", "pull_out"}, Case{"seated", "get_out"}, Case{"idle", "idle"}}) {
        SCOPED_TRACE(c.from);
        Animator* a = spawn(ctrl);
        // Takes effect at once, so the source state is in place when the frame evaluates the
        // transitions.
        a->play(c.from);
        a->setInt("i", 4);
        a->setFloat("f", 1);
        frames(1);
        EXPECT_TRUE(a->currentState().isName(c.to)) << a->currentState().name;
    }
}

// The normalized time is seconds times speed over length, and it isn't wrapped or capped. Twenty
// frames are 5 s, so walk gets 5 * 1 / 2 = 2.5; fast gets 2.5 * 2 / 2 = 2.5; once doesn't loop but
// still counts on to 1.5 / 0.5 = 3.
TEST_F(AnimatorTest, NormalizedTimeGrowsPastOne) {
    AnimatorControllerDef d = base({{.name = "walk", .length = 2, .loop = true, .speed = 1},
                                    {.name = "fast", .length = 2, .loop = true, .speed = 2},
                                    {.name = "once", .length = 0.5f}},
                                   {});
    auto ctrl = build(d);
    struct Case {
        const char* state;
        int frames;
        float expected;
    };
    for (const Case& c :
         {Case{"walk", 20, 2.5f}, Case{"fast", 10, 2.5f}, Case{"once", 6, 3.f}, Case{"idle", 9, 2.25f}}) {
        SCOPED_TRACE(c.state);
        Animator* a = spawn(ctrl);
        a->play(c.state);
        frames(c.frames);
        AnimatorStateInfo s = a->currentState();
        EXPECT_TRUE(s.isName(c.state));
        EXPECT_EQ(s.normalizedTime, c.expected);
        // Removes the animator at the end of its case, so the next case runs with one animator in
        // the world.
        w.destroy(&a->object());
    }
}

TEST_F(AnimatorTest, AnimatorSpeedScalesItsClock) {
    Animator* a = spawn(build(base({}, {})));
    a->speed = 2;
    frames(3);
    // Three frames are 0.75 s, doubled by the speed to 1.5 on a state of 1 s.
    EXPECT_EQ(a->currentState().normalizedTime, 1.5f);
    a->speed = -1;  // counts as 0
    frames(2);
    // A negative speed holds the time still; it doesn't run it backwards.
    EXPECT_EQ(a->currentState().normalizedTime, 1.5f);
}

// The first frame enters jump at 0, the second brings it to 0.5, and the third reaches its end and
// goes back to idle. If the trigger survived its use, the fourth frame would jump again; five idle
// frames in a row show that it doesn't.
TEST_F(AnimatorTest, TriggersAreConsumedByTheTransitionThatUsesThem) {
    AnimatorControllerDef d =
        base({{.name = "jump", .length = 0.5f}},
             {{.from = "idle", .to = "jump", .conditions = {cond("t", AnimConditionOp::If)}},
              {.from = "jump", .to = "idle", .exitTime = 1.f}});
    Animator* a = spawn(build(d));
    a->setTrigger("t");
    a->setTrigger("t");  // setting twice is still one trigger
    // A trigger can be read like a bool, which shows whether it is still waiting.
    EXPECT_TRUE(a->getBool("t"));
    std::vector<std::string> seen;
    for (int k = 0; k < 8; ++k) {
        frames(1);
        seen.emplace_back(a->currentState().name);
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"jump", "jump", "idle", "idle", "idle", "idle", "idle", "idle"}));
    EXPECT_FALSE(a->getBool("t"));
}

// A trigger is cleared by the transition that uses it, not by time passing: it has to last through
// three frames in busy and the change to idle.
TEST_F(AnimatorTest, AnUnusedTriggerStaysSetUntilATransitionUsesIt) {
    // In "busy" no transition reads the trigger: it waits, then fires once back in idle.
    AnimatorControllerDef d =
        base({{.name = "busy", .length = 1}, {.name = "jump", .length = 1}},
             {{.from = "busy", .to = "idle", .exitTime = 1.f},
              {.from = "idle", .to = "jump", .conditions = {cond("t", AnimConditionOp::If)}}});
    d.layers[0].defaultState = "busy";
    Animator* a = spawn(build(d));
    a->setTrigger("t");
    frames(3);
    EXPECT_TRUE(a->currentState().isName("busy"));
    EXPECT_TRUE(a->getBool("t"));
    frames(1);  // busy ends: idle
    // The trigger is set and idle has a transition for it, but the frame that leaves busy stops in
    // idle. The second transition has to wait for the next frame.
    EXPECT_TRUE(a->currentState().isName("idle"));
    frames(1);
    EXPECT_TRUE(a->currentState().isName("jump"));
    EXPECT_FALSE(a->getBool("t"));
}

// Three animators on two controllers write the same misspelt name over and over. The log must stay
// at one line for each pair of controller and name, however many animators, calls or frames there
// are.
TEST_F(AnimatorTest, UnknownParametersAreIgnoredAndLoggedOncePerNameAndController) {
    auto ctrlA = build(base({}, {}), "man");
    auto ctrlB = build(base({}, {}), "woman");
    Animator* a1 = spawn(ctrlA, "a1");
    Animator* a2 = spawn(ctrlA, "a2");
    Animator* b = spawn(ctrlB, "b");
    // The interned form and the plain string are both used on a1 below. They must count as the
    // same name, or the total would be higher.
    static const AnimParam kTypo("dooor_direction");
    LogCapture log;
    for (int k = 0; k < 5; ++k) {
        a1->setInt(kTypo, k);
        a1->setInt("dooor_direction", k);
        a2->setInt(kTypo, k);
        b->setInt(kTypo, k);
        a1->setFloat("missing", 1);
        frames(1);
    }
    // Reading an unknown parameter gives the zero of its type.
    EXPECT_EQ(a1->getInt(kTypo), 0);
    EXPECT_EQ(a1->getFloat("missing"), 0.f);
    // a1 and a2 share "man", so their writes make one line together; "woman" makes the second.
    EXPECT_EQ(log.count("'dooor_direction'"), 2);  // one per controller
    EXPECT_TRUE(log.contains(LogLevel::Debug, "controller 'man' has no parameter 'dooor_direction'"));
    EXPECT_TRUE(log.contains(LogLevel::Debug, "controller 'woman' has no parameter 'dooor_direction'"));
    // Five writes and one read of the same unknown name still add up to one line.
    EXPECT_EQ(log.count("'missing'"), 1);
    // Unknown names are at debug level, so a warning anywhere in the capture fails the test.
    for (const auto& l : log.lines()) EXPECT_EQ(l.level, LogLevel::Debug) << l.text;
}

// Unlike an unknown name, a known parameter written with the wrong setter is a warning. The value
// must stay untouched: 2.5 written to an int is dropped, not cut down to 2.
TEST_F(AnimatorTest, AWriteOfTheWrongTypeIsIgnoredWithOneWarning) {
    Animator* a = spawn(build(base({}, {})));
    LogCapture log;
    a->setFloat("i", 2.5f);
    a->setFloat("i", 3.5f);
    // The rule is not the same both ways: setBool may set a trigger, as a condition case above
    // shows, but setTrigger on a bool is refused.
    a->setTrigger("b");
    EXPECT_EQ(a->getInt("i"), 0);
    EXPECT_FALSE(a->getBool("b"));
    EXPECT_EQ(log.count("parameter 'i'"), 1);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "parameter 'i' of controller 'ctrl' is int, not float"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "parameter 'b' of controller 'ctrl' is bool, not trigger"));
}

TEST_F(AnimatorTest, InternedAndNamedFormsReachTheSameParameter) {
    AnimatorControllerDef d = base({}, {});
    // Defaults are numbers in the definition for every type, so the bool's 1 further down means
    // true.
    d.parameters.push_back({"speed", AnimParamType::Float, 1.5});
    d.parameters.push_back({"doing", AnimParamType::Int, 2});
    d.parameters.push_back({"grounded", AnimParamType::Bool, 1});
    Animator* a = spawn(build(d));
    static const AnimParam kSpeed("speed"), kDoing("doing"), kGrounded("grounded");
    EXPECT_EQ(a->getFloat(kSpeed), 1.5f);  // defaults
    EXPECT_EQ(a->getInt("doing"), 2);
    EXPECT_TRUE(a->getBool(kGrounded));
    a->setFloat(kSpeed, 4);
    a->setInt("doing", 7);
    a->setBool(kGrounded, false);
    EXPECT_EQ(a->getFloat("speed"), 4.f);
    EXPECT_EQ(a->getInt(kDoing), 7);
    EXPECT_FALSE(a->getBool("grounded"));
    // Interning the same text again gives an equal key, so separate statics in separate files
    // would reach the same parameter.
    EXPECT_EQ(AnimParam("speed"), kSpeed);
    EXPECT_EQ(kSpeed.name(), "speed");
    EXPECT_TRUE(a->hasParameter("doing"));
    // Names are case-sensitive.
    EXPECT_FALSE(a->hasParameter("Doing"));
}

TEST_F(AnimatorTest, PlayByName) {
    auto ctrl = build(base({{.name = "run", .length = 1, .loop = true}}, {}));
    Animator* a = spawn(ctrl);
    // Moves idle on to 0.5 first, so the 0 read after play() must belong to the newly entered
    // state.
    frames(2);
    a->play("run");
    EXPECT_TRUE(a->currentState().isName("run"));  // at once
    EXPECT_EQ(a->currentState().normalizedTime, 0.f);
    frames(1);
    // Calling play() each frame with the same name is therefore harmless to the running state: its
    // time is kept unless one is passed.
    a->play("run");  // already current, no time: keeps running
    EXPECT_EQ(a->currentState().normalizedTime, 0.25f);
    a->play("run", 0, 0.6f);  // with a time: jumps
    EXPECT_EQ(a->currentState().normalizedTime, 0.6f);

    LogCapture log;
    // An unknown state changes nothing and is logged once, however often it is asked for.
    a->play("flying");
    a->play("flying");
    EXPECT_TRUE(a->currentState().isName("run"));
    EXPECT_EQ(log.count("has no state 'flying'"), 1);
}

// A cross-fade asked for by code is open at once, before any frame. Both frames then count toward
// its 0.5 s, and it closes on the second.
TEST_F(AnimatorTest, CrossFadeRunsBothStatesForItsDuration) {
    auto ctrl = build(base({{.name = "run", .length = 1, .loop = true}, {.name = "sit", .length = 2}}, {}));
    Animator* a = spawn(ctrl);
    a->crossFade("run", 0.5f);
    EXPECT_TRUE(a->isInTransition());
    EXPECT_TRUE(a->currentState().isName("idle"));
    EXPECT_TRUE(a->nextState().isName("run"));
    frames(1);
    EXPECT_TRUE(a->isInTransition());
    EXPECT_EQ(a->nextState().normalizedTime, 0.25f);
    // The state being left goes on counting during the blend as well.
    EXPECT_EQ(a->currentState().normalizedTime, 0.25f);
    frames(1);
    EXPECT_FALSE(a->isInTransition());
    // Outside a transition there is no next state, and the info returned says so through valid().
    EXPECT_FALSE(a->nextState().valid());
    EXPECT_TRUE(a->currentState().isName("run"));
    EXPECT_EQ(a->currentState().normalizedTime, 0.5f);  // it ran during the blend

    // A cross-fade during a transition completes the first one; to the current state it does nothing.
    a->crossFade("sit", 1);
    // One frame of 0.25 s on a state of 2 s puts sit at 0.125, which tells its time apart from
    // that of run.
    frames(1);
    // The fade from run to sit is still open. It is cut short: sit becomes the current state with
    // the time it has reached, and the new fade starts from there.
    a->crossFade("idle", 1);
    EXPECT_TRUE(a->currentState().isName("sit"));
    EXPECT_EQ(a->currentState().normalizedTime, 0.125f);
    EXPECT_TRUE(a->nextState().isName("idle"));
    // sit is the current state already, so this does no more than end the open fade.
    a->play("sit");
    EXPECT_FALSE(a->isInTransition());
    a->crossFade("sit", 1);
    EXPECT_FALSE(a->isInTransition());
    a->crossFade("run", 0);  // no duration: a play at 0
    EXPECT_TRUE(a->currentState().isName("run"));
    EXPECT_FALSE(a->isInTransition());
}

// At speed 2 a frame is worth 0.5 s of the animator's clock. The first frame fires the transition
// and adds nothing; the next two add 0.5 each and complete the duration of 1, while run reaches 1
// in the same time.
TEST_F(AnimatorTest, TransitionDurationRunsOnTheAnimatorClock) {
    AnimatorControllerDef d = base(
        {{.name = "run", .length = 1, .loop = true}},
        {{.from = "idle", .to = "run", .conditions = {cond("b", AnimConditionOp::If)}, .duration = 1.f}});
    Animator* a = spawn(build(d));
    a->speed = 2;
    a->setBool("b", true);
    frames(1);
    EXPECT_TRUE(a->isInTransition());
    EXPECT_TRUE(a->nextState().isName("run"));
    frames(2);
    EXPECT_FALSE(a->isInTransition());
    EXPECT_TRUE(a->currentState().isName("run"));
    EXPECT_EQ(a->currentState().normalizedTime, 1.f);
}

// A bool isn't used up like a trigger, so the condition holds on all four frames. Without the
// flag, hit is entered on the first frame and then runs for three, 3 * 0.25 = 0.75.
TEST_F(AnimatorTest, AnyStateDoesNotReenterItsTargetUnlessAllowed) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        AnimatorControllerDef d = base({{.name = "hit", .length = 1, .loop = true}},
                                       {{.from = "*",
                                         .to = "hit",
                                         .conditions = {cond("b", AnimConditionOp::If)},
                                         .canTransitionToSelf = allowed}});
        Animator* a = spawn(build(d));
        a->setBool("b", true);
        frames(4);
        EXPECT_TRUE(a->currentState().isName("hit"));
        // Without the flag it kept running since its entry; with it, it restarts every frame.
        EXPECT_EQ(a->currentState().normalizedTime, allowed ? 0.f : 0.75f);
    }
}

// Two layers share the parameters but keep their own states, times and transitions: t moves Arms
// alone and b moves Base alone.
TEST_F(AnimatorTest, LayersRunSideBySide) {
    AnimatorControllerDef d =
        base({{.name = "walk", .length = 1, .loop = true}},
             {{.from = "idle", .to = "walk", .conditions = {cond("b", AnimConditionOp::If)}}});
    // The default state is second in the list, so a layer that simply started in its first state
    // would fail here.
    d.layers.push_back(
        {.name = "Arms",
         .weight = 0.5f,
         .defaultState = "empty",
         .states = {{.name = "throw", .length = 2}, {.name = "empty", .length = 1, .loop = true}},
         .transitions = {{.from = "empty", .to = "throw", .conditions = {cond("t", AnimConditionOp::If)}}}});
    Animator* a = spawn(build(d));
    EXPECT_EQ(a->layerCount(), 2);
    EXPECT_EQ(a->layerIndex("Arms"), 1);
    EXPECT_EQ(a->layerWeight(0), 1.f);
    EXPECT_EQ(a->layerWeight(1), 0.5f);
    EXPECT_TRUE(a->currentState(1).isName("empty"));

    a->setTrigger("t");
    // Arms enters throw in this frame, at time 0; Base has no transition that reads the trigger.
    frames(1);
    EXPECT_TRUE(a->currentState(0).isName("idle"));
    EXPECT_TRUE(a->currentState(1).isName("throw"));
    a->setBool("b", true);
    // The first of these frames takes Base into walk at 0 and the second moves it to 0.25. Throw
    // was entered a frame before, so it has had both frames.
    frames(2);
    EXPECT_TRUE(a->currentState(0).isName("walk"));
    EXPECT_EQ(a->currentState(0).normalizedTime, 0.25f);
    EXPECT_EQ(a->currentState(1).normalizedTime, 0.25f);  // 0.5 s of a 2 s state

    a->play("empty");  // layer -1: the first layer that has it
    EXPECT_TRUE(a->currentState(1).isName("empty"));
    EXPECT_TRUE(a->currentState(0).isName("walk"));
    // Starts after the valid play() above, so the capture holds messages from the calls below.
    LogCapture log;
    // With a layer given, the other layers aren't searched, although Base has a state called walk.
    a->play("walk", 1);  // not in that layer
    EXPECT_TRUE(a->currentState(1).isName("empty"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "controller 'ctrl' has no state 'walk' in layer 1"));

    // Weights are clamped to 0..1, and the first layer stays at 1 whatever is set.
    a->setLayerWeight(1, 3);
    EXPECT_EQ(a->layerWeight(1), 1.f);
    a->setLayerWeight(1, -1);
    EXPECT_EQ(a->layerWeight(1), 0.f);
    a->setLayerWeight(0, 0.2f);
    EXPECT_EQ(a->layerWeight(0), 1.f);

    log.clear();
    // A layer that doesn't exist gives an invalid info instead of failing. Its empty name must not
    // match even "", and three queries make one log line.
    EXPECT_FALSE(a->currentState(4).valid());
    EXPECT_FALSE(a->currentState(4).isName(""));
    EXPECT_FALSE(a->currentState(4).valid());
    EXPECT_EQ(log.count("layer 4"), 1);
}

// With a time scale of 0, frames don't evaluate transitions either, so the trigger is neither used
// nor lost and idle stays at 0.25. The first frame with a scale above 0 picks it up.
TEST_F(AnimatorTest, TimeScaleZeroStopsThem) {
    AnimatorControllerDef d = base(
        {{.name = "jump"}}, {{.from = "idle", .to = "jump", .conditions = {cond("t", AnimConditionOp::If)}}});
    Animator* a = spawn(build(d));
    frames(1);
    w.time().timeScale = 0;
    a->setTrigger("t");
    frames(4);
    EXPECT_TRUE(a->currentState().isName("idle"));
    EXPECT_EQ(a->currentState().normalizedTime, 0.25f);
    EXPECT_TRUE(a->getBool("t"));
    w.time().timeScale = 0.5f;
    frames(1);
    EXPECT_TRUE(a->currentState().isName("jump"));
    // Half of 0.25 s, on the default length and speed of the jump state.
    frames(1);
    EXPECT_EQ(a->currentState().normalizedTime, 0.125f);  // scaled time
}

// The system's list holds what should run at the moment, sorted by creation. Switching off the
// component and deactivating its object must both take an animator out of it.
TEST_F(AnimatorTest, OnlyEnabledAnimatorsOfActiveObjectsAdvanceInCreationOrder) {
    auto ctrl = build(base({}, {}));
    Animator* a = spawn(ctrl, "a");
    Animator* b = spawn(ctrl, "b");
    Animator* c = spawn(ctrl, "c");
    AnimationSystem* sys = AnimationSystem::of(w);
    ASSERT_NE(sys, nullptr);
    // Enabled again in another order: the update order stays the creation order.
    a->setEnabled(false);
    c->setEnabled(false);
    b->object().setActive(false);
    EXPECT_EQ(sys->animatorCount(), 0u);
    // Switched back on as c, b, a. A list that just appended would come out reversed.
    c->setEnabled(true);
    b->object().setActive(true);
    a->setEnabled(true);
    EXPECT_EQ(sys->animators(), (std::vector<Animator*>{a, b, c}));

    // A switched-off animator keeps its state and time, so b stays at 0 while a moves on.
    b->setEnabled(false);
    frames(2);
    EXPECT_EQ(a->currentState().normalizedTime, 0.5f);
    EXPECT_EQ(b->currentState().normalizedTime, 0.f);

    // b is still off and c is marked for destruction, which leaves a alone in the list without
    // waiting for a frame.
    w.destroy(&c->object());
    EXPECT_EQ(sys->animators(), (std::vector<Animator*>{a}));  // pending: skipped at once
    frames(1);
    EXPECT_EQ(sys->animatorCount(), 1u);
}

TEST_F(AnimatorTest, AChangedControllerStartsAfresh) {
    auto first = build(base({{.name = "run"}}, {}));
    AnimatorControllerDef d2 = base({{.name = "swim"}}, {});
    d2.layers[0].defaultState = "swim";
    auto second = build(d2);
    Animator* a = spawn(first);
    a->setInt("i", 3);
    a->play("run");
    frames(1);
    // The pointer is replaced with no call to tell the animator. The query right after it must
    // notice the change and start the new controller in its default state, before any frame.
    a->controller.ptr = second;
    EXPECT_TRUE(a->currentState().isName("swim"));
    EXPECT_EQ(a->currentState().normalizedTime, 0.f);
    // The second controller also has a parameter i, but the 3 written under the first one isn't
    // carried over.
    EXPECT_EQ(a->getInt("i"), 0);
}

TEST_F(AnimatorTest, TheTestFakeForcesAStateAndHoldsIt) {
    // Without a controller: what a unit test of a game component uses.
    auto* bare = w.createObject("fake")->addComponent<Animator>();
    // The arguments are the layer, the state's name, its normalized time and its length. The
    // frames below must not move that time.
    bare->debugSetState(0, "kick_1", 0.65f, 0.8f);
    // Setting layer 4 makes the layers below it exist too, which is why the count is 5 with just
    // two of them set.
    bare->debugSetState(4, "Grenade", 0.3f);
    frames(3);
    EXPECT_EQ(bare->layerCount(), 5);
    EXPECT_TRUE(bare->currentState(0).isName("kick_1"));
    EXPECT_EQ(bare->currentState(0).normalizedTime, 0.65f);
    EXPECT_EQ(bare->currentState(0).length, 0.8f);
    EXPECT_TRUE(bare->currentState(4).isName("Grenade"));
    EXPECT_FALSE(bare->isInTransition(0));

    // With one: the forced layer is frozen until cleared or played; the others run.
    AnimatorControllerDef d =
        base({{.name = "walk", .length = 1, .loop = true}},
             {{.from = "idle", .to = "walk", .conditions = {cond("b", AnimConditionOp::If)}}});
    Animator* a = spawn(build(d));
    // The name isn't one of the controller's states; a forced state is reported as given, without
    // a lookup.
    a->debugSetState(0, "out_car", 0.9f);
    // This would take idle to walk on the next frame if the forced layer still evaluated its
    // transitions.
    a->setBool("b", true);
    frames(2);
    EXPECT_TRUE(a->currentState(0).isName("out_car"));
    EXPECT_EQ(a->currentState(0).normalizedTime, 0.9f);
    a->debugClearState(0);
    // Clearing brings back the state the controller was in before, idle, as if the frames in
    // between had not happened.
    EXPECT_TRUE(a->currentState(0).isName("idle"));
    // b is still true, so the transition held off until now fires on the first free frame.
    frames(1);
    EXPECT_TRUE(a->currentState(0).isName("walk"));
    a->debugSetState(0, "whatever", 0);
    // Playing a state ends the forcing as well, without a call to debugClearState().
    a->play("idle", 0, 0.5f);
    EXPECT_TRUE(a->currentState(0).isName("idle"));
    EXPECT_EQ(a->currentState(0).normalizedTime, 0.5f);
}

}  // namespace
}  // namespace pf
