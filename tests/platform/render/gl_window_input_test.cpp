// Window events to game input, with SDL events made by hand (no display needed): keys and their codes,
// the mouse in drawable pixels from the bottom-left, the mouse as finger 0, real touches, events SDL makes up
// from the other device, wheel direction, focus loss letting go of everything, and the window's own events.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/render/window.h"

namespace pf {
namespace {

// Builds SDL events by hand, passes them through translateWindowEvent and checks what the game's
// Input then reports. In the fixture the helpers fill in an event and send() it; the source writes
// to the shared input, and metrics gives the scale from window points to pixels. Tests send a
// batch of events, call frame() and only then read the state, because presses, releases and touch
// phases are reported per frame. The key table is checked directly through keyFromSdl, without the
// fixture.
constexpr float kDt = 1.0f / 60.0f;

class WindowInputTest : public ::testing::Test {
  protected:
    void SetUp() override { resetLogOnce(); }

    WindowEventResult send(const SDL_Event& e) { return translateWindowEvent(e, source, metrics); }
    void key(SDL_Keycode code, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = code;
        e.key.repeat = repeat;
        send(e);
    }
    // Takes window points from the top-left, as SDL reports them. A `which` of SDL_TOUCH_MOUSEID
    // marks an event that SDL made from a touch; the default 0 stands for a real mouse.
    void motion(int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = which;
        send(e);
    }
    void button(Uint8 b, bool down, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = b;
        e.button.x = x;
        e.button.y = y;
        e.button.which = which;
        send(e);
    }
    // Here x and y are fractions of the window, 0 to 1 from the top-left, not points. The default
    // device 1 only has to differ from SDL_MOUSE_TOUCHID, which marks touches made from the mouse.
    void finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 1) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = device;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        send(e);
    }
    WindowEventResult windowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return send(e);
    }
    void frame() { input.beginFrame(kDt); }

    Input input;
    // Built from input, so it must be declared after it: members are constructed in order of
    // declaration.
    WindowInputSource source{input};
    // A high-density window: 100 x 50 points, 200 x 100 pixels.
    WindowMetrics metrics{100, 50, 200, 100};
};

TEST(WindowKeys, SdlKeyCodesMapToGameKeys) {
    struct Case {
        SDL_Keycode code;
        std::optional<Key> key;
    };
    // Takes both ends of the letters, digits and function keys, where a wrong range check would
    // show. Both enter keys share one game key, and the last three codes must give no key at all.
    const Case cases[] = {
        {SDLK_a, Key::A},
        {SDLK_z, Key::Z},
        {SDLK_0, Key::Digit0},
        {SDLK_9, Key::Digit9},
        {SDLK_SPACE, Key::Space},
        {SDLK_RETURN, Key::Return},
        {SDLK_KP_ENTER, Key::Return},
        {SDLK_ESCAPE, Key::Escape},
        {SDLK_UP, Key::UpArrow},
        {SDLK_LEFT, Key::LeftArrow},
        {SDLK_LCTRL, Key::LeftCtrl},
        {SDLK_RALT, Key::RightAlt},
        {SDLK_LSHIFT, Key::LeftShift},
        {SDLK_F1, Key::F1},
        {SDLK_F12, Key::F12},
        {SDLK_PAGEDOWN, Key::PageDown},
        {SDLK_DELETE, Key::Delete},
        {SDLK_CAPSLOCK, std::nullopt},
        {SDLK_F13, std::nullopt},
        {SDLK_KP_5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(keyFromSdl(c.code), c.key) << SDL_GetKeyName(c.code);
}

TEST_F(WindowInputTest, KeysGoDownOnceAndRepeatsAreDropped) {
    key(SDLK_w, true);
    key(SDLK_w, true, true);   // auto-repeat
    key(SDLK_CAPSLOCK, true);  // no game name: ignored
    frame();
    EXPECT_TRUE(input.getKeyDown(Key::W));
    EXPECT_TRUE(input.getKey("w"));
    // A repeat in a later frame must not report a second press, though the key stays held.
    key(SDLK_w, true, true);
    frame();
    EXPECT_FALSE(input.getKeyDown(Key::W));
    EXPECT_TRUE(input.getKey(Key::W));
    EXPECT_FLOAT_EQ(input.getAxisRaw("Vertical"), 1);
    key(SDLK_w, false);
    // The second release finds the key already up and must not disturb the first one's report.
    key(SDLK_w, false);
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::W));
    EXPECT_FALSE(input.getKey(Key::W));
}

TEST_F(WindowInputTest, TheMouseIsInDrawablePixelsFromTheBottomLeftAndActsAsFingerZero) {
    EXPECT_TRUE(input.mouseAsFinger());
    motion(10, 20);
    frame();
    EXPECT_EQ(input.mousePosition(), Vec2(20, 59));  // x doubled; 100 - 1 - 40 from the bottom
    // The press carries its own position and moves the pointer with no motion event before it:
    // (50, 0) becomes x 100 and y 100 - 1 - 0 = 99.
    button(SDL_BUTTON_LEFT, true, 50, 0);
    frame();
    EXPECT_TRUE(input.getMouseButtonDown(0));
    EXPECT_TRUE(input.getButtonDown("Fire1"));
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.touch(0).fingerId, 0);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::Began);
    EXPECT_EQ(input.touch(0).position, Vec2(100, 99));  // the top row
    // The last row of points, 49, scales to 98 and flips to 100 - 1 - 98 = 1. It isn't 0 because
    // one point covers two pixel rows here.
    motion(50, 49);
    frame();
    EXPECT_EQ(input.touch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(input.touch(0).position, Vec2(100, 1));
    button(SDL_BUTTON_LEFT, false, 50, 49);
    frame();
    // A lifted finger stays in the list for the frame that reports Ended; by the next frame() it
    // is gone, and the right button adds no finger of its own.
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::Ended);
    button(SDL_BUTTON_RIGHT, true, 0, 0);
    button(SDL_BUTTON_X1, true, 0, 0);  // no game button: dropped
    frame();
    EXPECT_TRUE(input.getMouseButtonDown(1));
    EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(WindowInputTest, RealTouchesGetTheLowestFreeFingerIdsAndMadeUpEventsAreDropped) {
    button(SDL_BUTTON_LEFT, true, 0, 0);  // finger 0
    // Fractions scale by size minus one, so that 1.0 lands on the last pixel: 0.5 * 199 = 99.5,
    // and y 0 flips to 99. The finger below, at (1, 1), gives (199, 0).
    finger(SDL_FINGERDOWN, 77, 0.5f, 0.0f);
    finger(SDL_FINGERDOWN, 12, 1.0f, 1.0f, 2);  // another device
    // What SDL makes up from the touches (and from the mouse) must not count twice.
    motion(90, 40, SDL_TOUCH_MOUSEID);
    button(SDL_BUTTON_RIGHT, true, 90, 40, SDL_TOUCH_MOUSEID);
    finger(SDL_FINGERDOWN, 0, 0.2f, 0.2f, SDL_MOUSE_TOUCHID);
    frame();
    ASSERT_EQ(input.touchCount(), 3);
    EXPECT_EQ(input.touch(1).fingerId, 1);
    EXPECT_EQ(input.touch(1).position, Vec2(99.5f, 99));
    EXPECT_EQ(input.touch(2).fingerId, 2);
    EXPECT_EQ(input.touch(2).position, Vec2(199, 0));
    EXPECT_FALSE(input.getMouseButton(1));
    // Still where the left button was pressed. Had the made-up motion counted, the pointer would
    // be at (180, 19).
    EXPECT_EQ(input.mousePosition(), Vec2(0, 99));

    finger(SDL_FINGERMOTION, 77, 0.25f, 0.5f);
    finger(SDL_FINGERUP, 12, 1.0f, 1.0f, 2);
    finger(SDL_FINGERUP, 999, 0, 0);  // never went down: dropped
    frame();
    EXPECT_EQ(input.touch(1).phase, TouchPhase::Moved);
    EXPECT_EQ(input.touch(1).position, Vec2(49.75f, 49.5f));
    EXPECT_EQ(input.touch(2).phase, TouchPhase::Ended);
    // Only finger 77 is left. The mouse's finger 0 is still down but isn't part of this count.
    EXPECT_EQ(source.heldTouchCount(), 1);
    // Finger 2 is free again at once.
    finger(SDL_FINGERDOWN, 13, 0, 0, 2);
    frame();
    // The mouse, finger 77 and the new touch; the ended one has left the list, and its id 2 is the
    // lowest free one since 0 and 1 are in use.
    ASSERT_EQ(input.touchCount(), 3);
    EXPECT_EQ(input.touch(2).fingerId, 2);
    EXPECT_EQ(input.touch(2).phase, TouchPhase::Began);
}

TEST_F(WindowInputTest, WheelFollowsTheUsersDirection) {
    struct Case {
        Sint32 y;
        float precise;
        Uint32 direction;
        float expected;
    };
    // The precise value wins when it isn't zero, as in 0 with 0.5; otherwise the whole steps
    // count, as in 3 with 0. A flipped direction turns the sign.
    const Case cases[] = {
        {1, 1, SDL_MOUSEWHEEL_NORMAL, 1},   {-2, -2, SDL_MOUSEWHEEL_NORMAL, -2},
        {1, 1, SDL_MOUSEWHEEL_FLIPPED, -1}, {0, 0.5f, SDL_MOUSEWHEEL_NORMAL, 0.5f},
        {3, 0, SDL_MOUSEWHEEL_NORMAL, 3},
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = c.y;
        e.wheel.preciseY = c.precise;
        e.wheel.direction = c.direction;
        send(e);
        // Each event gets its own frame, and the delta must not add up across them: after 1, the
        // event of -2 has to read -2, not -1.
        frame();
        EXPECT_FLOAT_EQ(input.wheelDelta(), c.expected) << c.y << " " << c.precise;
    }
}

TEST_F(WindowInputTest, FocusLossReleasesKeysAndButtonsAndCancelsTouches) {
    key(SDLK_a, true);
    key(SDLK_LCTRL, true);
    button(SDL_BUTTON_LEFT, true, 10, 10);
    button(SDL_BUTTON_RIGHT, true, 10, 10);
    finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
    frame();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_TRUE(input.getButton("Fire1"));

    EXPECT_EQ(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WindowEventResult::FocusLost);
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::A));
    EXPECT_TRUE(input.getKeyUp(Key::LeftCtrl));
    EXPECT_FALSE(input.getKey(Key::A));
    EXPECT_TRUE(input.getMouseButtonUp(0));
    EXPECT_TRUE(input.getMouseButtonUp(1));
    EXPECT_FALSE(input.getButton("Fire1"));
    ASSERT_EQ(input.touchCount(), 2);
    // Cancelled, not ended: a button under the finger must not see a click.
    EXPECT_EQ(input.touch(0).phase, TouchPhase::Canceled);
    EXPECT_EQ(input.touch(1).phase, TouchPhase::Canceled);
    // The source keeps its own record of what is held, apart from input's. Both must be cleared,
    // or a later press could be taken for one already down.
    EXPECT_EQ(source.heldTouchCount(), 0);
    EXPECT_FALSE(source.keyHeld(Key::A));
    // Letting go of everything must leave this setting on, as the new press at the end of the test
    // relies on it to become finger 0.
    EXPECT_TRUE(input.mouseAsFinger());

    // The releases the window may still report afterwards change nothing; a new press works as before.
    key(SDLK_a, false);
    button(SDL_BUTTON_LEFT, false, 10, 10);
    finger(SDL_FINGERUP, 5, 0.5f, 0.5f);
    frame();
    // The key's release was already reported for the focus loss, so the late one must not report
    // it again.
    EXPECT_FALSE(input.getKeyUp(Key::A));
    EXPECT_EQ(input.touchCount(), 0);
    button(SDL_BUTTON_LEFT, true, 10, 10);
    frame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.touch(0).fingerId, 0);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::Began);
}

TEST_F(WindowInputTest, WindowEventsForTheWindowItself) {
    struct Case {
        Uint32 type;
        Uint8 window;
        WindowEventResult expected;
    };
    // Minimizing counts as losing focus, so it calls for the same release of input. Gaining focus
    // gives None, and so does an event that has nothing to do with the window's state.
    const Case cases[] = {
        {SDL_QUIT, 0, WindowEventResult::CloseRequested},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, WindowEventResult::CloseRequested},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESIZED, WindowEventResult::Resized},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, WindowEventResult::Resized},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, WindowEventResult::FocusLost},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, WindowEventResult::None},
        {SDL_TEXTINPUT, 0, WindowEventResult::None},
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = c.type;
        // SDL_Event is a union, so this also writes into the quit and text events. Their rows use
        // 0, which leaves the zeroed bytes as they were.
        e.window.event = c.window;
        // Uint8 would print as a character, hence the cast.
        EXPECT_EQ(send(e), c.expected) << c.type << " " << static_cast<int>(c.window);
    }
}

}  // namespace
}  // namespace pf
