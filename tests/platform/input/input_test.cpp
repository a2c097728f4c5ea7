/*
 * Checks the platform input layer by feeding an Input object simulated keys, fingers, mouse, tilt
 * and axis overrides, then reading back what it reports. The usual cycle is to queue events, call
 * beginFrame to turn them into that frame's state, and compare the queries with expected values;
 * events queued after beginFrame show at the next one. Small helpers render key, button and touch
 * state as short strings, so a whole timeline can be compared as a list. The later tests parse
 * JSON scripts whose events are applied to the same Input just before each frame, and check the
 * exact error wording for malformed scripts.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/input/input_script.h"

namespace pf {
namespace {

// One step of a 60 Hz loop. The smoothed axes move 3 units per second, so a step changes them by 3
// / 60 = 0.05, the figure behind the axis expectations below.
constexpr float kDt = 1.0f / 60.0f;

// GoogleTest builds a new fixture for each TEST_F, so every test starts with an untouched Input.
// Table tests run many cases inside one fixture and therefore have to reset the member themselves.
class InputTest : public ::testing::Test {
  protected:
    // Some tests count a log line exactly once, so they must not depend on what earlier tests in
    // the same process have already logged.
    void SetUp() override { resetLogOnce(); }
    void frame(float dt = kDt) { input.beginFrame(dt); }

    // "held down up" as three letters, '-' for false: "HD-", "--U".
    std::string keyState(Key k) const {
        // The first operand is made a std::string because two string literals cannot be joined
        // with +. Each ternary needs its parentheses, since + binds tighter than ?:.
        return std::string(input.getKey(k) ? "H" : "-") + (input.getKeyDown(k) ? "D" : "-") +
               (input.getKeyUp(k) ? "U" : "-");
    }
    // Gives the same three letters as keyState but looks the button up by name, so an unknown name
    // reads as "---" and leaves a log line.
    std::string buttonState(const char* name) const {
        return std::string(input.getButton(name) ? "H" : "-") + (input.getButtonDown(name) ? "D" : "-") +
               (input.getButtonUp(name) ? "U" : "-");
    }
    // "id:phase@x,y+dx,dy" for every listed touch.
    std::string touches() const {
        // Stays empty when no touch is listed, which is why finished touches are expected as "".
        // Entries keep the order in which Input lists them, so comparisons also check that order.
        std::string out;
        for (const Touch& t : input.touches()) {
            char buf[96];
            // %g drops trailing zeros, so 10.0f prints as 10. The plus sign is literal, so a delta
            // of -10 prints as "+-10". The phase name is copied into a temporary std::string to
            // give %s a terminated string, and that temporary lives until the call ends.
            std::snprintf(buf, sizeof buf, "%s%d:%s@%g,%g+%g,%g", out.empty() ? "" : " ", t.fingerId,
                          std::string(touchPhaseName(t.phase)).c_str(), t.position.x, t.position.y,
                          t.deltaPosition.x, t.deltaPosition.y);
            out += buf;
        }
        return out;
    }

    Input input;
};

// --- Keys ---

struct KeyCase {
    const char* name;
    // May be shorter than the expected list; frames past its end run without events.
    std::vector<std::string> framesEvents;  // per frame: 'd' key down, 'u' key up, in order
    // Its length decides how many frames the case runs.
    std::vector<std::string> expected;      // per frame: keyState
};

// A key shows at most one change per frame, and further changes wait their turn. For "dud", frame
// 1 shows the down, frame 2 the up and frame 3 the second down, so no tap is lost however quickly
// it came. Events that change nothing, such as a repeated down or the release of a key not held,
// take up no frame.
TEST_F(InputTest, KeyEdgesLastOneFrameAndPressReleaseInOneFrameGivesOneDownFrame) {
    const std::vector<KeyCase> cases = {
        {"press, hold, release", {"d", "", "u", ""}, {"HD-", "H--", "--U", "---"}},
        {"press and release in one frame", {"du", "", ""}, {"HD-", "--U", "---"}},
        {"press, release, press in one frame", {"dud", "", ""}, {"HD-", "--U", "HD-"}},
        {"two taps in one frame", {"dudu", "", "", "", ""}, {"HD-", "--U", "HD-", "--U", "---"}},
        {"repeat while held gives no second down", {"d", "d", "dd", "u"}, {"HD-", "H--", "H--", "--U"}},
        {"release of a key not held", {"u", "d"}, {"---", "HD-"}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Input fresh;
        // Assigning a fresh object drops held keys and waiting changes from the previous case. The
        // "dud" case, for example, ends with the key still held.
        input = fresh;
        std::vector<std::string> seen;
        for (std::size_t f = 0; f < c.expected.size(); ++f) {
            // Guards the index, because the loop runs over the expected frames and not over the
            // event list.
            if (f < c.framesEvents.size())
                for (char e : c.framesEvents[f])
                    e == 'd' ? input.keyDown(Key::Space) : input.keyUp(Key::Space);
            frame();
            seen.push_back(keyState(Key::Space));
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// Waiting is per key. The up of A is put off to the second frame because its down took the first,
// while B, queued after it, still goes down in the first frame.
TEST_F(InputTest, OtherKeysAreNotHeldBackByOneKeysSecondChange) {
    input.keyDown(Key::A);
    input.keyUp(Key::A);
    input.keyDown(Key::B);
    frame();
    EXPECT_EQ(keyState(Key::A), "HD-");
    EXPECT_EQ(keyState(Key::B), "HD-");
    // Queued one frame later than the up of A, yet both show in the same frame, because A's change
    // was still waiting.
    input.keyUp(Key::B);
    frame();
    EXPECT_EQ(keyState(Key::A), "--U");
    EXPECT_EQ(keyState(Key::B), "--U");
}

TEST_F(InputTest, KeyNamesRoundTripAndNameQueriesReadTheSameState) {
    // Relies on the key values running from 0 to kKeyCount - 1 without gaps. A new key without a
    // name, or with a name that another key already uses, fails here.
    for (int i = 0; i < kKeyCount; ++i) {
        Key k = static_cast<Key>(i);
        ASSERT_FALSE(keyName(k).empty());
        EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
    }
    EXPECT_EQ(keyFromName("left ctrl"), Key::LeftCtrl);
    EXPECT_EQ(keyFromName("right ctrl"), Key::RightCtrl);
    EXPECT_EQ(keyFromName("page up"), Key::PageUp);
    EXPECT_EQ(keyFromName("f9"), Key::F9);
    EXPECT_EQ(keyFromName("up"), Key::UpArrow);
    EXPECT_EQ(keyFromName("7"), Key::Digit7);
    // Names are case-sensitive, and a modifier has to name its side, so plain "ctrl" matches
    // neither control key.
    EXPECT_EQ(keyFromName("Space"), std::nullopt);
    EXPECT_EQ(keyFromName("ctrl"), std::nullopt);

    input.keyDown(Key::PageDown);
    frame();
    EXPECT_TRUE(input.getKey("page down"));
    EXPECT_TRUE(input.getKeyDown("page down"));
    EXPECT_FALSE(input.getKeyUp("page down"));

    // Two different queries with the same unknown name must leave a single line between them: the
    // name is reported once, not once per call.
    LogCapture log;
    EXPECT_FALSE(input.getKey("pgdn"));
    EXPECT_FALSE(input.getKeyDown("pgdn"));
    EXPECT_EQ(log.count("Unknown input key \"pgdn\""), 1);
}

// --- Touches ---

TEST_F(InputTest, FingerPhasesOverFrames) {
    // The returned id has to be kept, since the later move and up calls identify the finger by it.
    int id = input.fingerDown({10, 20});
    EXPECT_EQ(id, 0);
    frame();
    EXPECT_EQ(touches(), "0:began@10,20+0,0");
    input.fingerMove(id, {12, 20});
    input.fingerMove(id, {15, 22});  // moves inside one frame add up
    frame();
    EXPECT_EQ(touches(), "0:moved@15,22+5,2");
    frame();
    EXPECT_EQ(touches(), "0:stationary@15,22+0,0");
    // A move and an up in the same frame merge into one entry: the touch is listed as ended, at
    // its last position, with the final delta of 18 - 15 = 3.
    input.fingerMove(id, {18, 22});
    input.fingerUp(id);
    frame();
    EXPECT_EQ(touches(), "0:ended@18,22+3,0");
    // An ended touch is listed for exactly one frame and then disappears.
    frame();
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_EQ(touches(), "");
}

// The frame in which a touch begins shows nothing but the beginning, at the position of the down.
// Whatever else happened to that finger is held for the next frame, so code that polls once per
// frame sees both a start and an end even for an instant tap.
TEST_F(InputTest, TouchEdgeCasesWithinOneFrame) {
    struct Case {
        const char* name;
        // Runs once, before the first recorded frame. It may call beginFrame itself to get past
        // frames the case does not want to compare.
        std::function<void(Input&)> events;
        std::vector<std::string> expected;  // touches() per frame
    };
    // In "down, move, up", the move and the up are both held back and then merged: the touch ends
    // at 4,5 with a delta of 4 - 1 = 3 and 5 - 1 = 4. In the last case the phase follows the net
    // movement of the frame, so going to 9,9 and back to 1,1 counts as stationary.
    const std::vector<Case> cases = {
        {"down and up in one frame: began, then ended",
         [](Input& in) {
             in.fingerUp(in.fingerDown({1, 1}));
         },
         {"0:began@1,1+0,0", "0:ended@1,1+0,0", ""}},
        {"down, move, up in one frame",
         [](Input& in) {
             int f = in.fingerDown({1, 1});
             in.fingerMove(f, {4, 5});
             in.fingerUp(f);
         },
         {"0:began@1,1+0,0", "0:ended@4,5+3,4", ""}},
        {"down then move in one frame: the move shows next frame",
         [](Input& in) {
             in.fingerMove(in.fingerDown({1, 1}), {2, 1});
         },
         {"0:began@1,1+0,0", "0:moved@2,1+1,0", "0:stationary@2,1+0,0"}},
        {"cancel",
         [](Input& in) {
             in.fingerCancel(in.fingerDown({1, 1}));
         },
         {"0:began@1,1+0,0", "0:canceled@1,1+0,0", ""}},
        {"a move back to the start is stationary",
         [](Input& in) {
             int f = in.fingerDown({1, 1});
             // Uses up the began frame here, so that the two moves fall in a frame of their own
             // and the expected list starts after it.
             in.beginFrame(kDt);
             in.fingerMove(f, {9, 9});
             in.fingerMove(f, {1, 1});
         },
         {"0:stationary@1,1+0,0", "0:stationary@1,1+0,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input fresh;
        // Clears touches and used finger ids, so that every case can expect its finger to get id
        // 0.
        input = fresh;
        c.events(input);
        std::vector<std::string> seen;
        for (std::size_t f = 0; f < c.expected.size(); ++f) {
            frame();
            seen.push_back(touches());
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// An id is free as soon as its finger goes up, without waiting for a frame. If the old touch has
// not yet shown its end, the new one waits, so that a frame never lists the same id twice.
TEST_F(InputTest, FingerIdIsLowestFreeAndReusedAtOnce) {
    EXPECT_EQ(input.fingerDown({0, 0}), 0);
    EXPECT_EQ(input.fingerDown({10, 0}), 1);
    EXPECT_EQ(input.fingerDown({20, 0}), 2);
    frame();
    input.fingerUp(1);
    EXPECT_EQ(input.fingerDown({30, 0}), 1);  // free again right after its up
    frame();
    // Id 1 shows its end first; the new touch with that id begins a frame later.
    EXPECT_EQ(touches(), "0:stationary@0,0+0,0 1:ended@10,0+0,0 2:stationary@20,0+0,0");
    frame();
    EXPECT_EQ(touches(), "0:stationary@0,0+0,0 1:began@30,0+0,0 2:stationary@20,0+0,0");
    // Here the end of finger 0 is shown by the frame before the id is taken again, so the new
    // touch begins without the extra frame that id 1 needed above.
    input.fingerUp(0);
    frame();
    EXPECT_EQ(input.fingerDown({40, 0}), 0);
    // Ids 0, 1 and 2 are all held at this point, which makes 3 the lowest free one.
    EXPECT_EQ(input.fingerDown({50, 0}), 3);
    frame();
    EXPECT_EQ(touches(), "0:began@40,0+0,0 1:stationary@30,0+0,0 2:stationary@20,0+0,0 3:began@50,0+0,0");
}

// Each finger keeps its own position and phase: moving or lifting one leaves the other's entry
// unaffected.
TEST_F(InputTest, TwoFingersAtOnceAreListedByIdAndMoveIndependently) {
    int a = input.fingerDown({100, 100});
    int b = input.fingerDown({300, 100});
    frame();
    EXPECT_EQ(touches(), "0:began@100,100+0,0 1:began@300,100+0,0");
    input.fingerMove(b, {290, 120});
    frame();
    EXPECT_EQ(touches(), "0:stationary@100,100+0,0 1:moved@290,120+-10,20");
    input.fingerUp(a);
    input.fingerMove(b, {280, 140});
    frame();
    EXPECT_EQ(touches(), "0:ended@100,100+0,0 1:moved@280,140+-10,20");
    frame();
    // An ASSERT, because the next lines read entry 0 and mean nothing if the list is empty.
    ASSERT_EQ(input.touchCount(), 1);
    // touch() takes a position in the list, not a finger id. With finger 0 gone, position 0 holds
    // finger 1.
    EXPECT_EQ(input.touch(0).fingerId, 1);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::Stationary);
}

// Calls for a finger that is not down must leave no touch behind. Reading past the end of the list
// yields a placeholder touch with id -1, so callers can tell it from a real one.
TEST_F(InputTest, BadFingerCallsAreLoggedAndIgnored) {
    LogCapture log;
    input.fingerMove(4, {1, 1});
    input.fingerUp(4);
    frame();
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_TRUE(log.contains("move of a finger that is not down"));
    EXPECT_TRUE(log.contains("end of a finger that is not down"));
    Touch none = input.touch(0);
    EXPECT_EQ(none.fingerId, -1);
    EXPECT_TRUE(log.contains("touch index out of range"));
}

// --- Mouse ---

TEST_F(InputTest, MouseAsFingerZero) {
    // With this on, the left button acts as a finger placed at the mouse position, while the mouse
    // button queries keep working beside it.
    input.setMouseAsFinger(true);
    input.mouseMove({100, 50});
    input.mouseButton(0, true);
    frame();
    EXPECT_TRUE(input.getMouseButtonDown(0));
    EXPECT_EQ(touches(), "0:began@100,50+0,0");
    input.mouseMove({110, 40});
    frame();
    EXPECT_EQ(touches(), "0:moved@110,40+10,-10");
    frame();
    EXPECT_EQ(touches(), "0:stationary@110,40+0,0");
    input.mouseButton(1, true);  // only the left button is a finger
    input.mouseButton(0, false);
    frame();
    EXPECT_EQ(touches(), "0:ended@110,40+0,0");
    EXPECT_TRUE(input.getMouseButtonUp(0));
    EXPECT_TRUE(input.getMouseButton(1));
    frame();
    EXPECT_EQ(touches(), "");
}

TEST_F(InputTest, MouseFingerOffByDefaultAndCanceledWhenTurnedOffWhileHeld) {
    input.mouseButton(0, true);
    frame();
    EXPECT_TRUE(input.getMouseButton(0));
    EXPECT_EQ(input.touchCount(), 0);
    // Released before the option is turned on, so that the press further down is a new one and can
    // start a touch.
    input.mouseButton(0, false);
    frame();

    input.setMouseAsFinger(true);
    int touchFinger = input.fingerDown({5, 5});
    input.mouseButton(0, true);  // finger 0 is taken by a real touch: the mouse takes the next id
    frame();
    EXPECT_EQ(touches(), "0:began@5,5+0,0 1:began@0,0+0,0");
    // Turning the option off while the button is held must not leave a touch stuck down: the
    // mouse's touch is canceled in the next frame, and the real finger stays. It sits at 0,0
    // because this test never moves the mouse.
    input.setMouseAsFinger(false);
    frame();
    EXPECT_EQ(touches(), "0:stationary@5,5+0,0 1:canceled@0,0+0,0");
    EXPECT_EQ(touchFinger, 0);
}

TEST_F(InputTest, MousePositionDeltaWheelAndMouseAxes) {
    input.mouseMove({200, 100});
    frame();
    EXPECT_EQ(input.mousePosition(), Vec2(200, 100));
    EXPECT_EQ(input.mouseDelta(), Vec2(0, 0));  // the first known position is no jump
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 0);
    // Both moves fall in one frame and the delta spans them: from 200,100 to 230,95 is 30,-5. At
    // 0.1 per pixel that gives 3 and -0.5 on the axes. Wheel steps add up in the same way, 1 + 2 =
    // 3.
    input.mouseMove({210, 100});
    input.mouseMove({230, 95});
    input.wheel(1);
    input.wheel(2);
    frame();
    EXPECT_EQ(input.mouseDelta(), Vec2(30, -5));
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 3.0f);  // 0.1 per pixel, not clamped
    EXPECT_FLOAT_EQ(input.getAxisRaw("Mouse Y"), -0.5f);
    EXPECT_FLOAT_EQ(input.wheelDelta(), 3);
    // Mouse delta and wheel belong to a single frame, so a frame without events brings them back
    // to zero.
    frame();
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 0);
    EXPECT_FLOAT_EQ(input.wheelDelta(), 0);
    EXPECT_TRUE(input.cursorVisible());
    // Takes effect at once, without a frame in between, unlike the queued events.
    input.setCursorVisible(false);
    EXPECT_FALSE(input.cursorVisible());
}

// --- Axes ---

TEST_F(InputTest, AxisRisesAtSensitivityAndReachesOneAfterAThirdOfASecond) {
    input.keyDown(Key::D);
    // After f frames the smoothed value is f * 0.05, so frame 19 is at 0.95 and still below 1. The
    // raw value is 1 from the first frame on.
    for (int f = 1; f <= 19; ++f) {
        frame();
        EXPECT_NEAR(input.getAxis("Horizontal"), f * 0.05f, 1e-5f) << "frame " << f;
        EXPECT_LT(input.getAxis("Horizontal"), 1.0f);
        EXPECT_EQ(input.getAxisRaw("Horizontal"), 1.0f);
    }
    frame();
    // Compared exactly and not with a tolerance: twenty additions of a rounded step must still
    // land on 1, and the value must not go past it afterwards.
    EXPECT_EQ(input.getAxis("Horizontal"), 1.0f);
    frame();
    EXPECT_EQ(input.getAxis("Horizontal"), 1.0f);
}

TEST_F(InputTest, AxisFallsBackToZeroAtGravity) {
    input.keyDown(Key::UpArrow);
    for (int f = 0; f < 20; ++f) frame();
    ASSERT_EQ(input.getAxis("Vertical"), 1.0f);
    input.keyUp(Key::UpArrow);
    frame();
    EXPECT_EQ(input.getAxisRaw("Vertical"), 0.0f);
    EXPECT_NEAR(input.getAxis("Vertical"), 0.95f, 1e-5f);
    // The fall is as fast as the rise. One frame has already brought 1 to 0.95, ten more give
    // 0.45, and the last nine reach 0, which is again compared exactly.
    for (int f = 0; f < 10; ++f) frame();
    EXPECT_NEAR(input.getAxis("Vertical"), 0.45f, 1e-5f);
    for (int f = 0; f < 9; ++f) frame();
    EXPECT_EQ(input.getAxis("Vertical"), 0.0f);
    EXPECT_EQ(input.getAxis("Horizontal"), 0.0f);
}

TEST_F(InputTest, AxisSnapsThroughZeroOnReversal) {
    input.keyDown(Key::D);
    for (int f = 0; f < 10; ++f) frame();
    ASSERT_NEAR(input.getAxis("Horizontal"), 0.5f, 1e-5f);
    input.keyUp(Key::D);
    // The old direction is released and the opposite one pressed in the same frame. The value
    // drops from 0.5 to zero first and then takes one step, giving -0.05; without the snap it
    // would read 0.45 and lag behind the player.
    input.keyDown(Key::LeftArrow);
    frame();
    EXPECT_NEAR(input.getAxis("Horizontal"), -0.05f, 1e-5f);
    EXPECT_EQ(input.getAxisRaw("Horizontal"), -1.0f);
    // Both directions held cancel out and fall back by gravity.
    input.keyDown(Key::RightArrow);
    frame();
    EXPECT_EQ(input.getAxisRaw("Horizontal"), 0.0f);
    EXPECT_NEAR(input.getAxis("Horizontal"), 0.0f, 1e-5f);
}

// Key changes are applied even when no time passes, so the raw value jumps to 1 while the smoothed
// one cannot move. A negative step is logged and also moves nothing.
TEST_F(InputTest, AxisDoesNotMoveWithZeroFrameTime) {
    input.keyDown(Key::W);
    frame(0);
    EXPECT_EQ(input.getAxis("Vertical"), 0.0f);
    EXPECT_EQ(input.getAxisRaw("Vertical"), 1.0f);
    LogCapture log;
    frame(-1);
    EXPECT_EQ(input.getAxis("Vertical"), 0.0f);
    EXPECT_TRUE(log.contains("dt negative"));
}

TEST_F(InputTest, RawAxesFollowTheirKeysAtOnce) {
    struct Case {
        Key key;
        const char* axis;
        float value;
    };
    const std::vector<Case> cases = {
        {Key::A, "Horizontal", -1},
        {Key::D, "Horizontal", 1},
        {Key::LeftArrow, "Horizontal", -1},
        {Key::RightArrow, "Horizontal", 1},
        {Key::S, "Vertical", -1},
        {Key::W, "Vertical", 1},
        {Key::DownArrow, "Vertical", -1},
        {Key::UpArrow, "Vertical", 1},
        {Key::J, "RightH", -1},
        {Key::L, "RightH", 1},
        {Key::K, "RightV", -1},
        {Key::I, "RightV", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(keyName(c.key)) + " " + c.axis);
        Input fresh;
        input = fresh;
        input.keyDown(c.key);
        frame();
        EXPECT_EQ(input.getAxisRaw(c.axis), c.value);
        // Just these two axes are smoothed. RightH and RightV return the raw value from getAxis as
        // well, so after one frame they read the full 1 or -1 instead of 0.05 or -0.05.
        bool smoothed = std::string(c.axis) == "Horizontal" || std::string(c.axis) == "Vertical";
        EXPECT_NEAR(input.getAxis(c.axis), smoothed ? c.value * 0.05f : c.value, 1e-5f);
        input.keyUp(c.key);
        frame();
        EXPECT_EQ(input.getAxisRaw(c.axis), 0.0f);
    }
}

// An override replaces both the smoothed and the raw reading, and its limits depend on the kind of
// axis: -3 on RightV is cut to -1, while 4 on Mouse X is kept.
TEST_F(InputTest, AxisOverrideSetsBothReadingsUntilCleared) {
    input.setAxisOverride("Horizontal", 0.5f);
    input.setAxisOverride("RightV", -3);  // key axes stay in -1..1
    input.setAxisOverride("Mouse X", 4);  // mouse axes are not clamped
    frame();
    EXPECT_EQ(input.getAxis("Horizontal"), 0.5f);
    EXPECT_EQ(input.getAxisRaw("Horizontal"), 0.5f);
    EXPECT_EQ(input.getAxisRaw("RightV"), -1.0f);
    EXPECT_EQ(input.getAxis("Mouse X"), 4.0f);
    input.keyDown(Key::A);  // keys do not show through an override
    frame();
    EXPECT_EQ(input.getAxis("Horizontal"), 0.5f);
    // The key is released before the override is cleared; otherwise A would pull the axis towards
    // -1 and the test could not see gravity alone.
    input.keyUp(Key::A);
    input.clearAxisOverride("Horizontal");
    frame();
    // Smoothing carries on from the overridden 0.5 instead of restarting at 0, so one frame gives
    // 0.5 - 0.05 = 0.45.
    EXPECT_NEAR(input.getAxis("Horizontal"), 0.45f, 1e-5f);  // gravity from the forced value
    EXPECT_EQ(input.getAxisRaw("Horizontal"), 0.0f);
}

TEST_F(InputTest, UnknownAxisAndButtonNamesLogOnceAndReadNothing) {
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(input.getAxis("Throttle"), 0.0f);
        EXPECT_EQ(input.getAxisRaw("Throttle"), 0.0f);
        EXPECT_FALSE(input.getButton("Fire9"));
        EXPECT_FALSE(input.getButtonDown("Fire9"));
        EXPECT_FALSE(input.getButtonUp("Fire9"));
    }
    // Setting an override on an unknown axis shares the report with the getters: seven calls name
    // "Throttle" in this test, and one line results.
    input.setAxisOverride("Throttle", 1);
    EXPECT_EQ(log.count("Unknown input axis \"Throttle\""), 1);
    EXPECT_EQ(log.count("Unknown input button \"Fire9\""), 1);
    // The total shows that nothing else was logged: one line for the axis name and one for the
    // button name.
    EXPECT_EQ(log.lines().size(), 2u);
}

// --- Buttons ---

TEST_F(InputTest, ButtonsFollowEachOfTheirBindings) {
    // Each case sets either key or mouse, never both; the mouse value is a button index.
    struct Case {
        const char* button;
        std::optional<Key> key;
        std::optional<int> mouse;
    };
    const std::vector<Case> cases = {
        {"Jump", Key::Space, {}},
        {"Fire1", Key::LeftCtrl, {}},
        {"Fire1", {}, 0},
        {"Fire2", Key::LeftAlt, {}},
        {"Fire2", {}, 1},
        {"KelvoShiftUp", Key::X, {}},
        {"KelvoShiftDown", Key::Z, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.key ? " key " + std::string(keyName(*c.key)) : " mouse"));
        Input fresh;
        input = fresh;
        // Lets one sequence of steps test key and mouse bindings alike.
        auto press = [&](bool down) {
            if (c.key)
                down ? input.keyDown(*c.key) : input.keyUp(*c.key);
            else
                input.mouseButton(*c.mouse, down);
        };
        std::vector<std::string> seen;
        press(true);
        frame();
        seen.push_back(buttonState(c.button));
        frame();
        seen.push_back(buttonState(c.button));
        press(false);
        frame();
        seen.push_back(buttonState(c.button));
        // A press and release inside one frame must behave as it does for keys: down in this
        // frame, up in the next. That accounts for the last two expected entries.
        press(true);
        press(false);
        frame();
        seen.push_back(buttonState(c.button));
        frame();
        seen.push_back(buttonState(c.button));
        EXPECT_EQ(seen, (std::vector<std::string>{"HD-", "H--", "--U", "HD-", "--U"}));
    }
    LogCapture log;
    EXPECT_FALSE(input.getButton("Fire3"));  // not bound in this game
    EXPECT_TRUE(log.contains("Unknown input button \"Fire3\""));
}

// A button is held while any of its bindings is held. A second binding joining in gives no new
// down, and releasing the first gives no up as long as the other is still held.
TEST_F(InputTest, AButtonHeldByTwoBindingsGoesDownAndUpOnce) {
    input.keyDown(Key::LeftCtrl);
    frame();
    EXPECT_EQ(buttonState("Fire1"), "HD-");
    input.mouseButton(0, true);
    frame();
    EXPECT_EQ(buttonState("Fire1"), "H--");
    input.keyUp(Key::LeftCtrl);
    frame();
    EXPECT_EQ(buttonState("Fire1"), "H--");
    input.mouseButton(0, false);
    frame();
    EXPECT_EQ(buttonState("Fire1"), "--U");
    EXPECT_EQ(buttonState("Fire2"), "---");
}

// --- Tilt ---

TEST_F(InputTest, TiltIsZeroWithoutASensorAndTakesQueuedValues) {
    frame();
    EXPECT_EQ(input.acceleration(), Vec3(0, 0, 0));
    // The value stays until another one is set; it is not cleared after a frame like the wheel.
    input.setAcceleration({0.5f, -1, 0});
    EXPECT_EQ(input.acceleration(), Vec3(0, 0, 0));  // applied at the next frame
    frame();
    EXPECT_EQ(input.acceleration(), Vec3(0.5f, -1, 0));
}

// --- Script ---

InputScript parseOk(const std::string& text) {
    // A parse error is recorded with EXPECT, since ASSERT works only in functions returning void.
    // The caller then goes on with an empty script instead of dereferencing a missing one.
    InputScriptResult r = InputScript::parse(text);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.ok() ? *r.script : InputScript{};
}

TEST_F(InputTest, ScriptDrivesATimelineByFrame) {
    // Scripts name their fingers, and the numeric id is assigned when the finger goes down: "a"
    // gets 0 and "b" gets 1. Finger "a" is lifted in frame 4, so "c" gets id 0 in frame 5.
    InputScript script = parseOk(R"({"version": 1, "events": [
        {"frame": 1, "key": "w", "down": true},
        {"frame": 2, "touch": "down", "finger": "a", "x": 100, "y": 200},
        {"frame": 2, "touch": "down", "finger": "b", "x": 300, "y": 200},
        {"frame": 3, "touch": "move", "finger": "a", "x": 120, "y": 200},
        {"frame": 4, "touch": "up", "finger": "a"},
        {"frame": 4, "key": "w", "down": false},
        {"frame": 5, "touch": "down", "finger": "c", "x": 5, "y": 6},
        {"frame": 5, "key": "space", "tap": true},
        {"frame": 6, "axis": "Horizontal", "value": 1},
        {"frame": 7, "axis": "Horizontal", "value": null},
        {"frame": 7, "mouse": "down", "button": 1, "x": 40, "y": 30},
        {"frame": 8, "mouse": "up", "button": 1},
        {"frame": 8, "mouse": "wheel", "delta": -1},
        {"frame": 8, "acceleration": [0, -1, 0.25]},
        {"frame": 9, "touch": "cancel", "finger": "b"},
        {"frame": 9, "touch": "up", "finger": "c", "x": 7, "y": 6}
    ]})");
    std::vector<std::string> log;
    // Runs one frame past the last event, to show that the ended and canceled touches are gone.
    for (int f = 0; f <= 10; ++f) {
        // Must come before frame(): apply only queues events, so in this order an event for frame
        // f is visible in frame f and not one later.
        script.apply(input, f, f * kDt);
        frame();
        char buf[160];
        std::snprintf(buf, sizeof buf, "w=%s jump=%s h=%.2f m1=%d wheel=%g ay=%g | ",
                      keyState(Key::W).c_str(), buttonState("Jump").c_str(), input.getAxisRaw("Horizontal"),
                      input.getMouseButton(1), input.wheelDelta(), input.acceleration().y);
        log.push_back(buf + touches());
    }
    // Some rows come from less obvious rules. The tap in frame 5 shows its up in frame 6. The null
    // value in frame 7 clears the override, so h returns to 0. The up of "c" carries a position,
    // so the touch first moves from x 5 to 7 and ends with a delta of 2.
    const std::vector<std::string> expected = {
        "w=--- jump=--- h=0.00 m1=0 wheel=0 ay=0 | ",
        "w=HD- jump=--- h=0.00 m1=0 wheel=0 ay=0 | ",
        "w=H-- jump=--- h=0.00 m1=0 wheel=0 ay=0 | 0:began@100,200+0,0 1:began@300,200+0,0",
        "w=H-- jump=--- h=0.00 m1=0 wheel=0 ay=0 | 0:moved@120,200+20,0 1:stationary@300,200+0,0",
        "w=--U jump=--- h=0.00 m1=0 wheel=0 ay=0 | 0:ended@120,200+0,0 1:stationary@300,200+0,0",
        "w=--- jump=HD- h=0.00 m1=0 wheel=0 ay=0 | 0:began@5,6+0,0 1:stationary@300,200+0,0",
        "w=--- jump=--U h=1.00 m1=0 wheel=0 ay=0 | 0:stationary@5,6+0,0 1:stationary@300,200+0,0",
        "w=--- jump=--- h=0.00 m1=1 wheel=0 ay=0 | 0:stationary@5,6+0,0 1:stationary@300,200+0,0",
        "w=--- jump=--- h=0.00 m1=0 wheel=-1 ay=-1 | 0:stationary@5,6+0,0 1:stationary@300,200+0,0",
        "w=--- jump=--- h=0.00 m1=0 wheel=0 ay=-1 | 0:ended@7,6+2,0 1:canceled@300,200+0,0",
        "w=--- jump=--- h=0.00 m1=0 wheel=0 ay=-1 | ",
    };
    EXPECT_EQ(log, expected);
    // The mouse position comes from the "down" event, whose x and y also move the mouse.
    EXPECT_EQ(input.mousePosition(), Vec2(40, 30));
    EXPECT_TRUE(script.finished());
}

TEST_F(InputTest, ScriptEventsByTimeFallOnTheFirstFrameThatReachesThem) {
    InputScript script = parseOk(R"({"version": 1, "events": [
        {"time": 0.5, "key": "d", "down": true},
        {"time": 0, "mouseAsFinger": true},
        {"time": 0.25, "mouse": "down", "button": 0, "x": 10, "y": 10},
        {"time": 1.5, "key": "d", "down": false}
    ]})");
    // The time is accumulated the way a host does, with its rounding.
    double time = 0;
    // -1 means not seen, so an event that never fires fails the comparison instead of passing as
    // frame 0.
    int keyDownFrame = -1, keyUpFrame = -1, touchFrame = -1;
    for (int f = 0; f < 120; ++f) {
        script.apply(input, f, time);
        frame();
        if (input.getKeyDown(Key::D)) keyDownFrame = f;
        if (input.getKeyUp(Key::D)) keyUpFrame = f;
        if (input.touchCount() == 1 && input.touch(0).phase == TouchPhase::Began) touchFrame = f;
        time += kDt;
    }
    // An event fires in the first frame whose time has reached it: 0.25 * 60 = 15, 0.5 * 60 = 30
    // and 1.5 * 60 = 90. The touch appears only if mouseAsFinger, due at time 0, is applied before
    // the button goes down.
    EXPECT_EQ(touchFrame, 15);
    EXPECT_EQ(keyDownFrame, 30);
    EXPECT_EQ(keyUpFrame, 90);
    EXPECT_TRUE(script.finished());
}

TEST_F(InputTest, ScriptAppliesLateEventsInFileOrderAndRewinds) {
    InputScript script = parseOk(R"({"version": 1, "events": [
        {"frame": 3, "key": "a", "down": false},
        {"frame": 2, "key": "a", "down": true}
    ]})");
    script.apply(input, 0, 0);
    frame();
    EXPECT_FALSE(script.finished());
    // Jumping from frame 0 to 5 skips frames 2 and 3, yet their events are not lost: everything
    // due and not yet applied is applied now.
    script.apply(input, 5, 0);  // both due: the up comes first in the file, so it finds nothing held
    frame();
    EXPECT_EQ(keyState(Key::A), "HD-");
    EXPECT_TRUE(script.finished());
    script.rewind();
    EXPECT_FALSE(script.finished());
}

TEST_F(InputTest, ScriptAppliesDueFrameAndTimeEventsTogetherInFileOrder) {
    // Sorted by due point inside each timeline, but one call applies what fell due in file order.
    InputScript script = parseOk(R"({"version": 1, "events": [
        {"time": 0.05, "key": "b", "down": true},
        {"frame": 9, "key": "c", "down": true},
        {"frame": 2, "key": "a", "down": true},
        {"time": 0.01, "key": "a", "down": false},
        {"frame": 2, "key": "b", "down": false}
    ]})");
    // Nothing is due yet: the earliest frame event is for frame 2 and the earliest time event for
    // 0.01.
    script.apply(input, 1, 0.0);
    frame();
    EXPECT_EQ(keyState(Key::A), "---");
    // A time of exactly 0.05 counts as reached. A and B each get a down and then an up in this one
    // call, so both show their down in this frame, and the ups wait for the next.
    script.apply(input, 3, 0.05);  // all but the frame-9 event: b down, a down, a up, b up
    frame();
    EXPECT_EQ(keyState(Key::A), "HD-");
    EXPECT_EQ(keyState(Key::B), "HD-");
    EXPECT_EQ(keyState(Key::C), "---");
    EXPECT_FALSE(script.finished());
    // The event for frame 9 is second in the file but was passed over by the previous call, so
    // being listed early does not make an event due early.
    script.apply(input, 9, 0.2);
    frame();
    EXPECT_EQ(keyState(Key::C), "HD-");
    EXPECT_TRUE(script.finished());
}

TEST_F(InputTest, AmongManyFingersTheLowestFreeIdIsTakenFirst) {
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(input.fingerDown({0, 0}), i);
    frame();
    // Released in mixed order on purpose: the ids come back by value, 3, 500, 998, 999, and not by
    // order of release. Once all of 0 to 999 are taken again, the next one is 1000.
    for (int id : {999, 500, 3, 998}) input.fingerUp(id);
    EXPECT_EQ(input.fingerDown({0, 0}), 3);
    EXPECT_EQ(input.fingerDown({0, 0}), 500);
    EXPECT_EQ(input.fingerDown({0, 0}), 998);
    EXPECT_EQ(input.fingerDown({0, 0}), 999);
    EXPECT_EQ(input.fingerDown({0, 0}), 1000);
}

TEST_F(InputTest, ScriptWarnsAboutFingersItDoesNotHold) {
    InputScript script = parseOk(R"({"version": 1, "events": [
        {"frame": 0, "touch": "up", "finger": "a"},
        {"frame": 0, "touch": "down", "finger": "b", "x": 1, "y": 1},
        {"frame": 0, "touch": "down", "finger": "b", "x": 2, "y": 2}
    ]})");
    // These problems appear when the script is applied, not when it is parsed, so the capture must
    // be in place before apply.
    LogCapture log;
    script.apply(input, 0, 0);
    frame();
    EXPECT_TRUE(log.contains(LogLevel::Warning, "events[0]: finger \"a\" is not down"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "events[2]: finger \"b\" is already down"));
    // The second "down" for "b" is dropped completely: it neither starts another touch nor moves
    // the first one to 2,2.
    EXPECT_EQ(touches(), "0:began@1,1+0,0");
}

TEST_F(InputTest, BadScriptsNameTheEventAndTheField) {
    // Wraps the text of an event in an otherwise valid script, so that the error can come only
    // from the event. The text is pasted in as it is, so a case may hold two events separated by a
    // comma, as the one expecting events[1] does.
    auto one = [](const std::string& event) { return R"({"version": 1, "events": [)" + event + "]}"; };
    // Pairs a script with a piece of its error text. The large numbers probe different limits:
    // 9999999999 is an integer too big for 32 bits, 184467440737095516160 does not fit 64 bits and
    // is no longer taken as an integer, 1e39 fits a double but not a float, and 1e400 does not
    // even fit a double.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "not valid JSON ("},
        {"[]", "expected a JSON object at the top level"},
        {R"({"events": []})", "version: missing field"},
        {R"({"version": 2, "events": []})", "version: unsupported version 2 (expected 1)"},
        {R"({"version": "1", "events": []})", "version: expected an integer"},
        {R"({"version": 1})", "events: missing field"},
        {R"({"version": 1, "events": {}})", "events: expected an array"},
        {R"({"version": 1, "events": [], "speed": 2})", "speed: unknown field"},
        {one("3"), "events[0]: expected an object"},
        {one(R"({"key": "w", "down": true})"), "events[0]: missing field \"frame\" or \"time\""},
        {one(R"({"frame": 1, "time": 1, "key": "w", "down": true})"),
         "events[0]: give either \"frame\" or \"time\", not both"},
        {one(R"({"frame": -3, "key": "w", "down": true})"), "events[0].frame: must not be negative (-3)"},
        {one(R"({"frame": 1.5, "key": "w", "down": true})"), "events[0].frame: expected an integer"},
        {one(R"({"frame": "1", "key": "w", "down": true})"), "events[0].frame: expected an integer"},
        {one(R"({"frame": 9999999999, "key": "w", "down": true})"), "events[0].frame: too large"},
        {one(R"({"frame": 184467440737095516160, "key": "w", "down": true})"),
         "events[0].frame: expected an integer"},
        {one(R"({"frame": 0, "touch": "down", "finger": "a", "x": 1e39, "y": 1})"), "events[0].x: too large"},
        {one(R"({"frame": 0, "acceleration": [0, 1e39, 0]})"), "events[0].acceleration: number out of range"},
        {one(R"({"time": 1e400, "key": "w", "down": true})"), "number overflow"},
        {one(R"({"frame": 0, "key": "w", "down": true, "comment": )" + std::string(300, '[') +
             std::string(300, ']') + "}"),
         "nested deeper than 128 levels"},
        {one(R"({"time": -0.5, "key": "w", "down": true})"), "events[0].time: must not be negative"},
        {one(R"({"frame": 0})"), "events[0]: missing the event kind"},
        {one(R"({"frame": 0, "key": "w", "touch": "down"})"),
         "events[0]: both \"key\" and \"touch\" given; an event has one kind"},
        {one(R"({"frame": 0, "key": "w", "down": true}, {"frame": 0, "key": "ctrl", "down": true})"),
         "events[1].key: unknown key name \"ctrl\""},
        {one(R"({"frame": 0, "key": 7, "down": true})"), "events[0].key: expected a string"},
        {one(R"({"frame": 0, "key": "w"})"), "events[0]: missing field \"down\" or \"tap\""},
        {one(R"({"frame": 0, "key": "w", "down": 1})"), "events[0].down: expected true or false"},
        {one(R"({"frame": 0, "key": "w", "tap": false})"), "events[0].tap: must be true"},
        {one(R"({"frame": 0, "key": "w", "down": true, "dwon": true})"), "events[0].dwon: unknown field"},
        {one(R"({"frame": 0, "touch": "press", "finger": "a", "x": 1, "y": 1})"),
         "events[0].touch: unknown touch action \"press\" (down, move, up or cancel)"},
        {one(R"({"frame": 0, "touch": "down", "x": 1, "y": 1})"), "events[0].finger: missing field"},
        {one(R"({"frame": 0, "touch": "down", "finger": "", "x": 1, "y": 1})"),
         "events[0].finger: must not be empty"},
        {one(R"({"frame": 0, "touch": "down", "finger": "a", "x": 1})"), "events[0].y: missing field"},
        {one(R"({"frame": 0, "touch": "move", "finger": "a", "x": "1", "y": 1})"),
         "events[0].x: expected a number"},
        {one(R"({"frame": 0, "touch": "up", "finger": "a", "y": 1})"),
         "events[0].x: missing field (x and y go together)"},
        {one(R"({"frame": 0, "mouse": "click", "button": 0})"),
         "events[0].mouse: unknown mouse action \"click\""},
        {one(R"({"frame": 0, "mouse": "down"})"), "events[0].button: missing field"},
        {one(R"({"frame": 0, "mouse": "down", "button": 3})"), "events[0].button: must be 0, 1 or 2"},
        {one(R"({"frame": 0, "mouse": "wheel"})"), "events[0].delta: missing field"},
        {one(R"({"frame": 0, "mouse": "move", "x": 1, "y": 2, "button": 0})"),
         "events[0].button: unknown field"},
        {one(R"({"frame": 0, "axis": "Steer", "value": 1})"), "events[0].axis: unknown axis name \"Steer\""},
        {one(R"({"frame": 0, "axis": "Horizontal"})"), "events[0].value: missing field"},
        {one(R"({"frame": 0, "axis": "Horizontal", "value": true})"), "events[0].value: expected a number"},
        {one(R"({"frame": 0, "acceleration": [0, 1]})"),
         "events[0].acceleration: expected an array of three numbers"},
        {one(R"({"frame": 0, "mouseAsFinger": "yes"})"), "events[0].mouseAsFinger: expected true or false"},
        {one(R"({"frame": 0, "key": "w", "down": true, "comment": 5})"),
         "events[0].comment: expected a string"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        InputScriptResult r = InputScript::parse(text);
        EXPECT_FALSE(r.ok());
        // A substring match, so the message may have more text around the expected part; the full
        // message is printed on failure.
        EXPECT_NE(r.error.find(error), std::string::npos) << "got: " << r.error;
    }
}

TEST_F(InputTest, ScriptFilesNameThemselvesInErrors) {
    // The process id keeps test processes running at the same time from sharing a directory and
    // removing each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("input_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string good = (dir / "good.json").string(), bad = (dir / "bad.json").string();
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before loadFile reads it.
    std::ofstream(good) << R"({"version": 1, "comment": "one jump", "events": [
        {"frame": 0, "key": "space", "tap": true, "comment": "jump at once"}]})";
    std::ofstream(bad) << R"({"version": 1, "events": [{"frame": 0, "key": "spacebar", "down": true}]})";

    InputScriptResult ok = InputScript::loadFile(good);
    // Stops here on failure, because the next lines dereference the script.
    ASSERT_TRUE(ok.ok()) << ok.error;
    EXPECT_EQ(ok.script->events().size(), 1u);
    EXPECT_EQ(ok.script->events()[0].kind, InputScript::EventKind::KeyTap);

    InputScriptResult r = InputScript::loadFile(bad);
    // Errors from a file are the parser's message with the path in front. The whole text is
    // compared, so neither the prefix nor the separator may change unnoticed.
    EXPECT_EQ(r.error, bad + ": events[0].key: unknown key name \"spacebar\"");
    // A file that does not exist gives an ordinary failed result with the path in it, in the same
    // form as a parse error.
    InputScriptResult missing = InputScript::loadFile((dir / "none.json").string());
    EXPECT_EQ(missing.error, (dir / "none.json").string() + ": cannot be opened");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pf
