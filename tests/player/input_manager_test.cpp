// The input hub: the axis snap, the touch drag, flags from the buttons, the pause, the option defaults
// and placements it writes at start, the sound and graphics options, the HUD hide and restore, and
// the `instance` handle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/gui/screen_picture.h"
#include "platform/render/light.h"
#include "platform/render/render_settings.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/JoystickCircle.h"
#include "player/gui_button2.h"
#include "player/in_joystick.h"
#include "tests/player/hud_world.h"

namespace city {
namespace {

// Drives the input hub through simulated frames on a 1280 x 720 screen and checks the fields it
// publishes, the options it stores and the objects it shows or hides. Scene objects and stored
// options are mostly set up before the first frame, because the hub's start reads them there.
// Touches then pass through buttons or a joystick, which the hub reads one frame later, so the
// number of frames stepped before a check matters. Where cases would disturb each other, a
// separate world is built for each. The small component here counts calls that reach it by name.
class CameraDistanceProbe : public pf::Component {
    PF_COMPONENT(CameraDistanceProbe)
  public:
    int calls = 0;
    static void reflect(pf::TypeBuilder<CameraDistanceProbe>& t) { t.PF_OP(UpdateCameraDistance); }
    void UpdateCameraDistance() { ++calls; }
};

// Adds a lazily created hub and builders for buttons and a circle joystick to the GUI world. The
// objects belong to the world; the fixture keeps only a plain pointer to the hub.
class InputManagerTest : public test::HudTest {
  protected:
    // Creates the hub on the first call and returns the same one afterwards. The delay lets a test
    // store options first, for example advancedControl = 0, so that they are in place when the hub
    // starts.
    InputManager* hub() {
        if (!hub_) hub_ = world().createObject("MobileInput")->addComponent<InputManager>();
        return hub_;
    }
    // A button centred at a screen fraction (y from the top), 100 x 100 px.
    Button* button(const char* name, pf::Vec2 at) {
        pf::Object* o = world().createObject(name);
        o->transform().setPosition({at.x, at.y, 0});
        o->transform().setLocalScale({0.1f, 0.1f, 1});
        return o->addComponent<Button>();
    }
    // Returns the finger id. The finger stays down until a test lifts it, so several presses in a
    // row are several fingers held at once.
    int press(const Button* b) { return downGui(b->GetCenter()); }
    // Builds the ring and thumb children first, so they exist when the joystick starts and looks
    // for them. The link goes both ways: the joystick writes its direction to the hub, and the hub
    // can hide the joystick's object. Calling this also creates the hub, so options must be stored
    // before it.
    JoystickCircle* circleJoystick() {
        pf::Object* o = world().createObject("JoystickCircle");
        for (const char* n : {"ring", "thumb"}) {
            pf::Object* c = world().createObject(n, &o->transform());
            c->transform().setLocalPosition({0.2f, 0.3f, 0});
            c->addComponent<pf::ScreenPicture>()->color.a = 1;
        }
        auto* j = o->addComponent<JoystickCircle>();
        // 0.05 of the 1280 px width gives a ring radius of 64 px, the distance used by the drag in
        // the walking test.
        j->radiusThumbAreaRatio = 0.05f;
        j->manager = hub();
        hub()->TestJoystickCircle = o;
        return j;
    }
    pf::Prefs& prefs() { return world().prefs(); }

    // Null until hub() runs and not cleared when the object is destroyed, so a test that destroys
    // the hub must not call hub() again.
    InputManager* hub_ = nullptr;
};

// The component with the larger magnitude becomes 1 or -1 and the other becomes 0; movement is the
// snapped direction with y negated. For (0.2, -0.5), 0.5 beats 0.2, so dir becomes (0, -1) and
// movement (0, 1). Equal magnitudes have no winner and pass through unsnapped.
TEST_F(InputManagerTest, SnapsTheDirectionToAnAxis) {
    struct Case {
        pf::Vec2 dir, snapped, movement;
    };
    const Case cases[] = {
        {{0.3f, 0.95f}, {0, 1}, {0, -1}},
        {{0.7071f, -0.7071f}, {0.7071f, -0.7071f}, {0.7071f, 0.7071f}},  // a tie keeps the diagonal
        {{0, 0}, {0, 0}, {0, 0}},
        {{-0.9f, 0.2f}, {-1, 0}, {-1, 0}},
        {{0.8f, 0.1f}, {1, 0}, {1, 0}},
        {{0.2f, -0.5f}, {0, -1}, {0, 1}},
    };
    InputManager* h = hub();
    for (const Case& c : cases) {
        // Written directly with no joystick in the scene, so the next frame's snap is the only
        // thing that changes it.
        h->dir = c.dir;
        frames();
        EXPECT_EQ(h->dir, c.snapped) << c.dir.x << ", " << c.dir.y;
        EXPECT_EQ(h->movement, c.movement) << c.dir.x << ", " << c.dir.y;
    }
}

TEST_F(InputManagerTest, WalksWithTheCircleJoystickOneFrameBehind) {
    circleJoystick();
    frames();
    const int f = down({300, 200});
    // In the first frame the joystick takes the finger and reports (0, 0). In the second the hub
    // reads that zero before the joystick reports up, so the walk shows only after a third frame.
    frames(2);
    EXPECT_EQ(hub()->movement, (pf::Vec2{0, 0})) << "taken, then the hub read the taking frame's (0, 0)";
    frames();
    EXPECT_EQ(hub()->dir, (pf::Vec2{0, 1}));
    EXPECT_EQ(hub()->movement, (pf::Vec2{0, -1})) << "pushing up walks forward";
    // The finger is now (64, 10) from the ring centre at (300, 200). That is mostly to the right,
    // so the snap drops the small upward part and movement is exactly (1, 0).
    move(f, {300 + 64, 210});
    frames(2);
    EXPECT_EQ(hub()->movement, (pf::Vec2{1, 0}));
}

TEST_F(InputManagerTest, WithAdvancedControlOffTheJoystickIsHiddenAndNothingWritesDir) {
    // Must be stored before circleJoystick(), which creates the hub.
    prefs().setInt("advancedControl", 0);
    JoystickCircle* j = circleJoystick();
    frames();
    EXPECT_FALSE(j->object().activeSelf());
    // Hiding the joystick at start records its name in the same list that hiding the HUD uses.
    EXPECT_EQ(hub()->active_menus, (std::vector<std::string>{"JoystickCircle"}));
    down({300, 200});
    frames(4);
    EXPECT_EQ(hub()->movement, (pf::Vec2{0, 0}));
}

TEST_F(InputManagerTest, DragTurnsTheViewFromTheMiddleBandOnly) {
    // The band runs from about 365.7 px to 1098 px, and both limits are outside it. The right edge
    // case starts 5 px inside and ends on the limit, so the finger's new position decides, not
    // where the drag began.
    const float left = 1280.f / 3.5f, right = 1280.f - 182.f;
    struct Case {
        const char* what;
        pf::Vec2 from, to;
        pf::Vec2 view;
    };
    // The view is the pixel drag times 400 / width and 100 / height, each capped at 2 either way.
    // 10 px right gives 10 * 400 / 1280 = 3.125, capped to 2; 2 px right and 5 px up give 0.625
    // and about 0.694; 20 px down gives about -2.78, capped to -2.
    const Case cases[] = {
        {"10 px right, capped", {640, 300}, {650, 300}, {2, 0}},
        {"small drag", {640, 300}, {642, 305}, {2 * 400.f / 1280, 5 * 100.f / 720}},
        {"left, capped", {700, 300}, {690, 280}, {-2, -2}},
        {"on the left band edge", {left - 5, 300}, {left, 300}, {0, 0}},
        {"on the right band edge", {right - 5, 300}, {right, 300}, {0, 0}},
        {"left of the band", {100, 300}, {110, 300}, {0, 0}},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps the fingers and the view of one case out of the next.
        test::GameWorld fresh;
        pf::RenderSystem::install(fresh.world).nullBackend()->setScreenSize(kW, kH);
        auto* h = fresh.world.createObject("MobileInput")->addComponent<InputManager>();
        const int f = fresh.world.input().fingerDown(c.from);
        // Lets the finger be seen at its starting point, so that the move below counts as a drag
        // from there.
        fresh.frames(1);
        fresh.world.input().fingerMove(f, c.to);
        fresh.frames(1);  // the late update measures the drag
        EXPECT_EQ(h->view, (pf::Vec2{0, 0})) << c.what << ": measured after the update";
        fresh.frames(1);
        EXPECT_NEAR(h->view.x, c.view.x, 1e-5f) << c.what;
        EXPECT_NEAR(h->view.y, c.view.y, 1e-5f) << c.what;
    }
}

// Uses the same scale as the drag test: 3.2 * 400 / 1280 = 1 and -3.6 * 100 / 720 = -0.5. The z
// value of 9 plays no part in the result.
TEST_F(InputManagerTest, GetRotationScalesAndCapsTheDrag) {
    InputManager* h = hub();
    frames();
    // Set after the frame and read without another one, since the late update measures the drag
    // afresh.
    h->rotation = {3.2f, -3.6f, 0};
    EXPECT_NEAR(h->GetRotation().x, 1.f, 1e-6f);
    EXPECT_NEAR(h->GetRotation().y, -0.5f, 1e-6f);
    h->rotation = {6.4f, 14.4f, 9};
    EXPECT_EQ(h->GetRotation(), (pf::Vec2{2, 2})) << "W / 200 and H / 50 pixels reach the cap";
}

TEST_F(InputManagerTest, JoystickOutsideItsDeadZoneBlocksTheDrag) {
    pf::Object* o = world().createObject("movementJoystick2");
    o->transform().setLocalPosition({0.5f, 0.5f, 0});
    o->transform().setLocalScale({0.5f, 0.5f, 1});
    hub()->movementJoystick2 = o->addComponent<in_joystick>();
    // Starts from a non-zero view, so the zero expected at the end shows that the hub cleared it
    // and did not merely leave it alone.
    hub()->view = {1, 1};
    const int f = downGui({720, 360});  // 80 px right of the base: direction 0.8
    frames();
    // x = 740 lies inside the middle band, and a 20 px drag would reach the cap of 2 there, so
    // only the joystick's direction can keep the view at zero.
    move(f, {740, 360});
    frames(2);
    EXPECT_NE(hub()->movementJoystick2->GetDirection().length(), 0.f);
    EXPECT_EQ(hub()->view, (pf::Vec2{0, 0})) << "a blocked drag turns nothing";
}

// Two kinds of flag show up in the traces. Jump and fire_down are true only for the frame that
// reports the press, while run, fire and car_forward stay true as long as the finger is held.
TEST_F(InputManagerTest, FlagsFollowTheButtonsAFrameLater) {
    InputManager* h = hub();
    h->jumpButton = button("jump", {0.2f, 0.5f});
    h->runButton = button("run", {0.4f, 0.5f});
    h->fireButton = button("fire", {0.6f, 0.5f});
    h->carForwardButton = button("forward", {0.8f, 0.5f});
    // Starts the hub and the buttons before any finger lands, so the traces below begin with the
    // first frame that can see the presses.
    frames();
    for (const Button* b :
         {h->jumpButton.get(), h->runButton.get(), h->fireButton.get(), h->carForwardButton.get()})
        press(b);
    std::string jump, run, fire, fireDown, forward, unset;
    for (int i = 0; i < 4; ++i) {
        // One character is added per frame with the fingers never lifted. The leading 0 in each
        // trace is the frame in which the buttons see the finger but the hub has already run.
        frames();
        jump += h->jump ? '1' : '0';
        run += h->run ? '1' : '0';
        fire += h->fire ? '1' : '0';
        fireDown += h->fire_down ? '1' : '0';
        forward += h->car_forward ? '1' : '0';
        unset += (h->aim || h->sit_car || h->camera || h->buyHeal || h->car_buy) ? '1' : '0';
    }
    // The hub runs before the buttons, so it reads the previous frame's scan.
    EXPECT_EQ(jump, "0100");
    EXPECT_EQ(run, "0111");
    EXPECT_EQ(fire, "0111");
    EXPECT_EQ(fireDown, "0100");
    EXPECT_EQ(forward, "0111");
    EXPECT_EQ(unset, "0000") << "buttons the scene left unset read as not pressed";
}

TEST_F(InputManagerTest, PauseClearsHeldDownPressAndViewFlags) {
    InputManager* h = hub();
    h->jumpButton = button("jump", {0.2f, 0.5f});
    h->runButton = button("run", {0.4f, 0.2f});
    h->fireButton = button("fire", {0.6f, 0.5f});
    h->carLeftButton = button("left", {0.8f, 0.5f});
    frames();
    for (const Button* b :
         {h->jumpButton.get(), h->runButton.get(), h->fireButton.get(), h->carLeftButton.get()})
        press(b);
    h->dir = {0, 1};
    // Exactly two frames: the buttons scan in the first and the hub reads them in the second. That
    // is the one frame where jump and fire_down are true, so the pause below catches them set.
    frames(2);
    ASSERT_TRUE(h->jump && h->fire && h->fire_down && h->car_left && h->run);
    // The view is given a value and dir was (0, 1) before, so the zero view and zero movement
    // checked below come from the paused frame. The fingers also stay down, so the cleared flags
    // do not come from a release.
    h->view = {1.5f, 0.5f};
    h->pause = true;
    h->dir = {1, 0};
    frames();
    EXPECT_FALSE(h->fire);
    EXPECT_FALSE(h->car_left);
    EXPECT_FALSE(h->jump) << "a down-press must not repeat through the pause";
    EXPECT_FALSE(h->fire_down);
    EXPECT_EQ(h->view, (pf::Vec2{0, 0}));
    EXPECT_EQ(h->movement, (pf::Vec2{0, 0}));
    EXPECT_TRUE(h->run) << "held flags other than fire and the car's keep their last value";
    EXPECT_EQ(h->dir, (pf::Vec2{1, 0})) << "no snap while paused";
}

// Defaults fill in only what is absent: the stored camera distance of 300 survives and is loaded
// into the hub. The spawn point is the exception and goes back to 0 although a 1 was stored.
TEST_F(InputManagerTest, StartWritesOptionDefaultsAndResetsTheSpawnPoint) {
    prefs().setInt("camera_distance2", 300);  // written by the main menu first
    prefs().setInt("SpawnPoint2", 1);         // the player died last time
    InputManager* h = hub();
    frames();
    struct Key {
        const char* key;
        int value;
    };
    const Key keys[] = {{"car_count2", 8},      {"man_count2", 15},    {"camera_distance2", 300},
                        {"touch_speed2", 50},   {"sound_level2", 10},  {"music_level2", 10},
                        {"advancedControl", 1}, {"SpawnPoint2", 0},    {"car_damage2", 0},
                        {"quality2", 1},        {"sound_disabled2", 0}};
    for (const Key& k : keys) {
        EXPECT_TRUE(prefs().hasKey(k.key)) << k.key;
        // The fallback of -1 matches none of the expected values, so a missing key cannot pass as
        // a stored 0.
        EXPECT_EQ(prefs().getInt(k.key, -1), k.value) << k.key;
    }
    // The traffic timer gets no stored default; the hub's own field simply reads 0.
    EXPECT_FALSE(prefs().hasKey("traffic_timer2"));
    EXPECT_EQ(h->language_num, 1);
    EXPECT_EQ(h->car_count, 8);
    EXPECT_EQ(h->man_count, 15);
    EXPECT_EQ(h->camera_distance, 300);
    EXPECT_EQ(h->touch_speed, 50);
    EXPECT_EQ(h->traffic_timer, 0);
    EXPECT_EQ(h->sound_level, 10);
    EXPECT_EQ(h->music_level, 10);
    EXPECT_TRUE(h->TestJoystickCircleBolean);
    EXPECT_EQ(pf::QualitySettings::of(world()).level(), 1);
}

TEST_F(InputManagerTest, RunButtonPlacedByTheAdvancedControlOption) {
    struct Case {
        int advancedControl;  // -1: absent
        pf::Vec3 run;
        bool joystickShown;
    };
    // An absent option behaves like 1, because start writes that default. With 0 the run button
    // goes to (0.1, 0.85) and the joystick is hidden.
    const Case cases[] = {
        {-1, {0.21f, 0.61f, 0}, true}, {1, {0.21f, 0.61f, 0}, true}, {0, {0.1f, 0.85f, 0}, false}};
    for (const Case& c : cases) {
        test::GameWorld fresh;
        pf::RenderSystem::install(fresh.world).nullBackend()->setScreenSize(kW, kH);
        if (c.advancedControl >= 0) fresh.world.prefs().setInt("advancedControl", c.advancedControl);
        auto* h = fresh.world.createObject("MobileInput")->addComponent<InputManager>();
        pf::Object* run = fresh.world.createObject("run");
        h->runButton = run->addComponent<Button>();
        // A bare object is enough here, since only its active state is checked.
        pf::Object* joystick = fresh.world.createObject("JoystickCircle");
        h->TestJoystickCircle = joystick;
        // The button and joystick are attached after the hub is created but before this frame,
        // which is when start places and hides them.
        fresh.frames(1);
        EXPECT_EQ(run->transform().position(), c.run) << c.advancedControl;
        EXPECT_EQ(joystick->activeSelf(), c.joystickShown) << c.advancedControl;
        EXPECT_EQ(h->TestJoystickCircleBolean, c.joystickShown) << c.advancedControl;
    }
}

TEST_F(InputManagerTest, PauseMenuCaptionsFromTheHubsLanguage) {
    InputManager* h = hub();
    ClassMenuLanguage russian, english;
    russian.language = {"r0", "r1", "r2", "r3"};
    english.language = {"Resume", "Options", "Menu"};  // one caption short
    // The list is indexed by the hub's language number, which is 1 after start, so the second
    // entry supplies the captions. Within an entry the order is resume, options, menu, rate.
    h->button_menu_name = {russian, english};
    gui_button2* buttons[4];
    const char* names[] = {"resume", "options", "menu", "rate"};
    for (int i = 0; i < 4; ++i) {
        buttons[i] = world().createObject(names[i])->addComponent<gui_button2>();
        // A marker text that shows whether the hub wrote a caption. The rate button would need a
        // fourth entry, which the chosen list lacks.
        buttons[i]->text = "unset";
    }
    h->resumeButton = buttons[0];
    h->optionButton = buttons[1];
    h->menuButton = buttons[2];
    h->rateButton = buttons[3];
    frames();
    EXPECT_EQ(buttons[0]->text, "Resume");
    EXPECT_EQ(buttons[1]->text, "Options");
    EXPECT_EQ(buttons[2]->text, "Menu");
    EXPECT_EQ(buttons[3]->text, "unset") << "a missing caption leaves the button as it was";
}

TEST_F(InputManagerTest, SoundOptionSetsVolumeIconsAndTheStoredFlag) {
    prefs().setInt("sound_disabled2", 1);
    InputManager* h = hub();
    pf::Object* sound = world().createObject("sound");
    pf::Object* on = world().createObject("music_on", &sound->transform());
    pf::Object* off = world().createObject("music_off", &sound->transform());
    // The icons begin in the sound-on state, so start has to swap both of them to match the stored
    // flag of 1.
    off->setActive(false);
    h->soundButton = sound->addComponent<gui_button2>();
    frames();
    pf::AudioSystem& audio = *pf::AudioSystem::of(world());
    EXPECT_FLOAT_EQ(audio.masterVolume(), 0.f);
    EXPECT_TRUE(off->activeSelf());
    EXPECT_FALSE(on->activeSelf());
    // The argument means disabled, not enabled: false brings the volume back to 1, shows the
    // music_on icon and stores 0.
    h->EnableSounds(false);
    EXPECT_FLOAT_EQ(audio.masterVolume(), 1.f);
    EXPECT_FALSE(off->activeSelf());
    EXPECT_TRUE(on->activeSelf());
    EXPECT_EQ(prefs().getInt("sound_disabled2", -1), 0);
}

TEST_F(InputManagerTest, GraphicLevelSetsLightQualityAndCameraDistance) {
    InputManager* h = hub();
    pf::Object* sun = world().createObject("sun");
    auto* light = sun->addComponent<pf::Light>();
    h->light_object = sun;
    pf::Object* game = world().createObject("Game");
    auto* probe = game->addComponent<CameraDistanceProbe>();
    h->GameController = game;
    frames();
    EXPECT_EQ(probe->calls, 1) << "start applies the level";
    struct Case {
        int level;
        pf::LightRenderMode mode;
        pf::LightShadows shadows;
        int quality;
    };
    // The order makes each step change the light: 3 and 0 give vertex lighting without shadows, 4
    // and 5 give pixel lighting with hard shadows. A level that left the light untouched would
    // fail against the previous row.
    const Case cases[] = {
        {3, pf::LightRenderMode::ForceVertex, pf::LightShadows::None, 3},
        {4, pf::LightRenderMode::ForcePixel, pf::LightShadows::Hard, 4},
        {0, pf::LightRenderMode::ForceVertex, pf::LightShadows::None, 0},
        {5, pf::LightRenderMode::ForcePixel, pf::LightShadows::Hard, 5},
    };
    for (const Case& c : cases) {
        h->SetGraphicLevel(c.level);
        EXPECT_EQ(prefs().getInt("quality2", -1), c.level);
        EXPECT_EQ(light->renderMode, c.mode) << c.level;
        EXPECT_EQ(light->shadows, c.shadows) << c.level;
        EXPECT_EQ(pf::QualitySettings::of(world()).level(), c.quality) << c.level;
    }
    // One call from start and one for each of the four levels above.
    EXPECT_EQ(probe->calls, 5);
    // No level in the table sets soft shadows, so finding them again after level 6 proves the
    // light was not written.
    light->shadows = pf::LightShadows::Soft;
    h->SetGraphicLevel(6);
    EXPECT_EQ(light->shadows, pf::LightShadows::Soft) << "above 5 the light is left alone";
    h->GameController = nullptr;
    h->SetGraphicLevel(2);  // no central object: nothing to tell
    // Level 6 still told the central object, which makes six; level 2 came after the reference was
    // cleared and adds none.
    EXPECT_EQ(probe->calls, 6);
}

TEST_F(InputManagerTest, HidingTheHudRemembersNamesAndRestoresThem) {
    InputManager* h = hub();
    h->jumpButton = button("jump", {0.2f, 0.5f});
    h->fireButton = button("fire", {0.4f, 0.5f});
    h->runButton = button("run", {0.6f, 0.5f});
    // Shares a name with the fire button to show that the restore list holds names, not object
    // references.
    pf::Object* twin = world().createObject("fire");  // same name, not in the list
    h->runButton->object().setActive(false);          // hidden before the pause
    frames();
    h->ActiveGUI(false);
    EXPECT_FALSE(h->jumpButton->object().activeSelf());
    EXPECT_FALSE(h->fireButton->object().activeSelf());
    EXPECT_EQ(h->active_menus, (std::vector<std::string>{"jump", "fire"})) << "only what the pause hid";
    h->ActiveGUI(true);
    EXPECT_TRUE(h->jumpButton->object().activeSelf());
    EXPECT_TRUE(h->fireButton->object().activeSelf());
    EXPECT_FALSE(h->runButton->object().activeSelf()) << "hidden before the pause, stays hidden";
    twin->setActive(false);
    // The list still contains "fire" after the restore above, so an unrelated object with that
    // name is switched on as well. Names of HUD items therefore need to be distinct.
    h->ActivateItem(twin, true);
    EXPECT_TRUE(twin->activeSelf()) << "restored by name";
    h->ActiveGUI(false);
    // The same two buttons are hidden again; without clearing the list first there would be four
    // names.
    EXPECT_EQ(h->active_menus.size(), 2u) << "each pause starts a fresh list";
    h->ActivateItem(nullptr, true);  // a missing item is skipped
}

TEST_F(InputManagerTest, InstanceIsAHandleClearedWithTheHub) {
    InputManager* h = hub();
    EXPECT_EQ(InputManager::instance.get(), h) << "set at creation";
    frames();
    world().destroy(&h->object());
    // Checked before any frame runs: the handle reads null as soon as the hub is destroyed. The
    // local h must not be used from here on.
    EXPECT_EQ(InputManager::instance.get(), nullptr);
    frames();
    EXPECT_EQ(InputManager::instance.get(), nullptr);

    auto* again = world().createObject("MobileInput")->addComponent<InputManager>();
    EXPECT_EQ(InputManager::instance.get(), again);
    // Unloading the scene clears the handle just as destroying the object does, and a replacement
    // hub has taken it over in between.
    world().unloadScene();
    EXPECT_EQ(InputManager::instance.get(), nullptr);
}

}  // namespace
}  // namespace city
