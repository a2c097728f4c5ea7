// The desktop controls through the input hub, with the shipped bindings table: the move keys steer the
// circle joystick, keys press the touch buttons, a right-drag turns the view, and the left button fires
// except when it lands on a HUD control, which it still presses as a finger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/screen_picture.h"
#include "platform/input/input_bindings.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/JoystickCircle.h"
#include "tests/player/hud_world.h"

namespace city {
namespace {

// Drives keyboard and mouse events through the shipped bindings and checks what arrives at the
// input hub, the circle joystick and the touch buttons. The constructor wires one hub to its
// buttons and to a joystick with two pictures, then runs a frame. Keys and clicks go in through
// input(), buttons turn them into presses, and the hub turns presses into flags a frame later,
// which is why many checks wait two or three frames. Rows of a table share the same world, so each
// row releases its input and lets the flags settle before the next.
class DesktopControlsTest : public test::HudTest {
  protected:
    DesktopControlsTest() {
        pf::InputBindingsResult shipped = pf::InputBindings::loadFile(CITY_CONTENT_DIR "/bindings.json");
        // A failed load is recorded but does not stop the constructor, so the bindings are
        // dereferenced only when the result is ok.
        EXPECT_TRUE(shipped.ok()) << shipped.error;
        if (shipped.ok()) input().setBindings(*shipped.bindings);
        input().setMouseAsFinger(true);  // as the window sets it

        pf::Object* root = world().createObject("MobileInput");
        hub = root->addComponent<InputManager>();
        hub->jumpButton = button("jump", {0.8f, 0.6f});
        hub->runButton = button("run", {0.1f, 0.85f});
        hub->sitCarButton = button("sit_car", {0.93f, 0.3f});
        hub->fireButton = button("fire", {0.9f, 0.8f});
        hub->aimButton = button("aim", {0.8f, 0.4f});
        hub->weaponNextButton = button("next", {0.7f, 0.1f});
        hub->weaponPreviousButton = button("previous", {0.6f, 0.1f});
        hub->cameraButton = button("camera", {0.86f, 0.07f});
        hub->pauseButton = button("pause", {0.94f, 0.07f});

        pf::Object* stick = world().createObject("JoystickCircle");
        for (const char* n : {"ring", "thumb"}) {
            pf::Object* c = world().createObject(n, &stick->transform());
            c->transform().setLocalPosition({0.2f, 0.3f, 0});
            c->addComponent<pf::ScreenPicture>()->color.a = 1;
        }
        joystick = stick->addComponent<JoystickCircle>();
        joystick->radiusThumbAreaRatio = 0.05f;
        // The link is set both ways: the joystick holds the hub, and the hub holds the joystick's
        // object.
        joystick->manager = hub;
        hub->TestJoystickCircle = stick;
        // One frame runs before any test body, so the buttons have been through an update when
        // on() asks for their centres.
        frames();
    }

    // A button centred at a screen fraction (y from the top), 72 x 72 px.
    Button* button(const char* name, pf::Vec2 at) {
        pf::Object* o = world().createObject(name);
        // The mean side is 1000 px, so 0.072 gives the 72 px.
        o->transform().setPosition({at.x, at.y, 0});
        o->transform().setLocalScale({0.072f, 0.072f, 1});
        return o->addComponent<Button>();
    }
    // Touch coordinates of a button's centre.
    pf::Vec2 on(const Button* b) { return {b->GetCenter().x, static_cast<float>(kH) - b->GetCenter().y}; }
    void key(pf::Key k, bool down) { down ? input().keyDown(k) : input().keyUp(k); }
    void click(pf::Vec2 at, bool down) {
        // The pointer moves first, so the press or release lands at the given place and not where
        // the last click left it.
        input().mouseMove(at);
        input().mouseButton(0, down);
    }

    InputManager* hub = nullptr;
    JoystickCircle* joystick = nullptr;
};

TEST_F(DesktopControlsTest, MoveKeysGiveTheJoysticksDirectionInTheSameFrame) {
    using pf::Key;
    struct Case {
        std::vector<Key> keys;
        pf::Vec2 dir, movement;
    };
    // One over the square root of two, the length of each part of a unit diagonal.
    const float d = 0.70710677f;
    const Case cases[] = {
        {{Key::W}, {0, 1}, {0, -1}},
        {{Key::S}, {0, -1}, {0, 1}},
        {{Key::A}, {-1, 0}, {-1, 0}},
        {{Key::D}, {1, 0}, {1, 0}},
        {{Key::UpArrow}, {0, 1}, {0, -1}},
        {{Key::LeftArrow}, {-1, 0}, {-1, 0}},
        {{Key::W, Key::D}, {d, d}, {d, -d}},  // a diagonal is a tie: the snap keeps it
        {{Key::S, Key::A}, {-d, -d}, {-d, d}},
        {{Key::W, Key::S}, {0, 0}, {0, 0}},
        {{}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        for (Key k : c.keys) key(k, true);
        frames();
        EXPECT_NEAR(hub->dir.x, c.dir.x, 1e-5f) << c.keys.size();
        EXPECT_NEAR(hub->dir.y, c.dir.y, 1e-5f) << c.keys.size();
        // Movement has the sign of y reversed: W gives dir (0, 1) but movement (0, -1). Opposite
        // keys such as W and S cancel to zero.
        EXPECT_NEAR(hub->movement.x, c.movement.x, 1e-5f);
        EXPECT_NEAR(hub->movement.y, c.movement.y, 1e-5f);
        for (Key k : c.keys) key(k, false);
        frames();
        EXPECT_EQ(hub->movement, (pf::Vec2{0, 0})) << "released: the joystick's own (0, 0)";
    }
}

TEST_F(DesktopControlsTest, AFingerOnTheJoystickWinsOverTheKeys) {
    key(pf::Key::W, true);
    const int f = down({300, 200});
    frames(2);
    // The finger goes 64 px sideways and 10 px off the horizontal. The small part is snapped away,
    // so the expected movement is exactly (1, 0).
    move(f, {300 + 64, 210});
    frames(2);
    EXPECT_EQ(hub->movement, (pf::Vec2{1, 0})) << "the finger pushes right while W is held";
    up(f);
    frames(3);  // the ended touch is listed once more, then the joystick lets go, then the hub reads it
    EXPECT_EQ(hub->movement, (pf::Vec2{0, -1})) << "the finger gone, W walks forward again";
}

TEST_F(DesktopControlsTest, KeysPressTheTouchButtonsAndSetTheSameFlags) {
    using pf::Key;
    struct Case {
        Key key;
        const char* button;
        // Null for the pause keys, where only the button's own pressed state is checked.
        bool InputManager::*flag;
        bool held;  // the flag stays while the key is held (else it is a down-press)
    };
    const Case cases[] = {
        {Key::LeftShift, "run", &InputManager::run, true},
        {Key::RightShift, "run", &InputManager::run, true},
        {Key::Space, "jump", &InputManager::jump, false},
        {Key::F, "sit_car", &InputManager::sit_car, false},
        {Key::LeftCtrl, "fire", &InputManager::fire, true},
        {Key::LeftCtrl, "fire", &InputManager::fire_down, false},
        {Key::R, "aim", &InputManager::aim, false},
        {Key::E, "next", &InputManager::weapon_next, false},
        {Key::G, "previous", &InputManager::weapon_previous, false},
        {Key::V, "camera", &InputManager::camera, false},
        {Key::Escape, "pause", nullptr, true},
        {Key::P, "pause", nullptr, true},
    };
    for (const Case& c : cases) {
        const Button* b = world().find(c.button)->getComponent<Button>();
        key(c.key, true);
        std::string flag, pressed;
        for (int i = 0; i < 4; ++i) {
            // The key goes up before the fourth frame. A key leaves no ended touch behind, so the
            // button reads released in that same frame and the pattern is 1110, with no extra
            // pressed frame as a finger would give.
            if (i == 3) key(c.key, false);
            frames();
            flag += c.flag && hub->*c.flag ? '1' : '0';
            pressed += b->IsPressed() ? '1' : '0';
        }
        // The hub still shows the last press in the fourth frame. These frames let it drop before
        // the next row, which may use the same key, as the two LeftCtrl rows do.
        frames(2);
        const std::string name(pf::keyName(c.key));
        EXPECT_EQ(pressed, "1110") << name;
        // The hub runs before the buttons, so it reads the previous frame's press, as for a finger.
        if (c.flag) {
            // With the press in frames 0 to 2, a held flag reads 0111, one frame behind, and a
            // down-press flag reads 0100.
            EXPECT_EQ(flag, c.held ? "0111" : "0100") << name << " " << c.button;
        }
    }
}

TEST_F(DesktopControlsTest, TheMouseMovedWithTheRightButtonTurnsTheView) {
    struct Case {
        const char* what;
        bool right;
        pf::Vec2 at, step;
        pf::Vec2 view;
    };
    // The axes scale differently: -2.56 px across gives -0.8, about 0.31 per pixel, while 7.2 px
    // up gives 1, about 0.14 per pixel. At those rates 40 px would give 12.5 and 5.6, so the third
    // row shows the limit of 2 on both axes.
    const Case cases[] = {
        {"right-drag over the middle", true, {640, 300}, {-2.56f, 0}, {-0.8f, 0}},
        {"right-drag over the joystick's half", true, {100, 300}, {0, 7.2f}, {0, 1}},
        {"a fast right-drag is capped", true, {640, 300}, {40, -40}, {2, -2}},
        {"the mouse moved alone", false, {640, 300}, {40, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        // The pointer is brought to the start and a frame is run with the button up, so the jump
        // from the previous row's place is not taken as part of the drag.
        input().mouseMove(c.at);
        frames();
        if (c.right) input().mouseButton(1, true);
        frames();
        input().mouseMove(c.at + c.step);
        frames(2);  // the hub reads the drag of the previous late update
        EXPECT_NEAR(hub->view.x, c.view.x, 1e-4f) << c.what;
        EXPECT_NEAR(hub->view.y, c.view.y, 1e-4f) << c.what;
        EXPECT_EQ(input().touchCount(), 0) << c.what << ": the right button is no finger";
        input().mouseButton(1, false);
        frames(2);
        EXPECT_EQ(hub->view, (pf::Vec2{0, 0})) << c.what;
    }
}

TEST_F(DesktopControlsTest, TheLeftButtonFiresOnlyOffTheHudAndStillPressesItsButtons) {
    struct Case {
        const char* what;
        pf::Vec2 at;
        const char* pressed;  // the button the press holds, or nullptr
        bool fires;
    };
    const Case cases[] = {
        {"in the middle of the screen", {900, 400}, "fire", true},
        {"on the jump button", {0, 0}, "jump", false},
        {"on the run button", {0, 0}, "run", false},
        {"on the fire button", {0, 0}, "fire", true},
        {"on the joystick's half, which takes it", {300, 200}, nullptr, false},
    };
    for (const Case& c : cases) {
        const Button* target = c.pressed ? world().find(c.pressed)->getComponent<Button>() : nullptr;
        // A place of (0, 0) in the table stands for the centre of the named button, which is
        // looked up here. The first row names fire but keeps its own place, since a click off the
        // HUD presses that button from a distance.
        const pf::Vec2 at = c.at.x == 0 && target ? on(target) : c.at;
        click(at, true);
        // The first frame sets the button's press and the second lets the hub read it.
        frames(2);
        EXPECT_EQ(hub->fire, c.fires) << c.what;
        if (target) {
            EXPECT_TRUE(target->IsPressed()) << c.what;
        }
        // The run button lies in the left half at x = 128, so a click on it is held by the button
        // and the joystick at once.
        EXPECT_EQ(joystick->lastFingerId != -1, at.x < kW / 2.f) << c.what << ": its half takes every finger";
        for (const char* other : {"jump", "run", "fire"}) {
            if (c.pressed && std::string(other) == c.pressed) continue;
            EXPECT_FALSE(world().find(other)->getComponent<Button>()->IsPressed()) << c.what << ": " << other;
        }
        click(at, false);
        frames(3);  // a finger's ended touch still presses its button for a frame
        EXPECT_FALSE(hub->fire) << c.what;
    }
}

TEST_F(DesktopControlsTest, AnOffHudClickFiresOnceAndDownPressesOnce) {
    std::string fire, down;
    click({900, 400}, true);
    for (int i = 0; i < 4; ++i) {
        // The button goes up before the fourth frame, yet fire still reads 1 there because the hub
        // sees the press of the third.
        if (i == 3) click({900, 400}, false);
        frames();
        fire += hub->fire ? '1' : '0';
        down += hub->fire_down ? '1' : '0';
    }
    EXPECT_EQ(fire, "0111");
    EXPECT_EQ(down, "0100");
}

}  // namespace
}  // namespace city
