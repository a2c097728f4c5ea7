// The generated cities' touch HUD under "MobileInput", the camera rig, the player controller's HUD
// fields and the shop counter, as the game loads them; and the shop used through the real view ray and
// the buy button.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "characters/sc_man.h"
#include "core/sc_game.h"
#include "core/sc_weapon_info.h"
#include "missions/sc_buy_object.h"
#include "platform/audio/audio_listener.h"
#include "platform/gui/gui.h"
#include "platform/gui/screen_picture.h"
#include "platform/packages/smooth_follow.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/JoystickCircle.h"
#include "player/gui_button2.h"
#include "player/gui_inventory.h"
#include "player/gui_label.h"
#include "player/in_joystick.h"
#include "player/sc_camera.h"
#include "player/sc_player.h"
#include "tests/support/game_world.h"

namespace city {
namespace {

// The std::string around the macro makes the plus a string concatenation; the suffix is a plain
// literal and needs no conversion of its own.
const std::string kBuildList = std::string(CITY_CONTENT_DIR) + "/buildlist.json";
// The two add up to 2000, so the mean that scales button sizes in pixelRect is exactly 1000
// pixels: a local scale of 0.1 is 100 pixels.
constexpr int kW = 1280, kH = 720;  // the game's default screen

// A city loaded into a world with the GUI on a null screen of the game's default size.
class CityWorld {
  public:
    // The order matters: the GUI and render systems, the screen size and the money are in place
    // before the scene is loaded, so components that read them while loading find the test's
    // values. A failed load leaves loaded false and may leave the pointers null, so a test asserts
    // loaded before it uses them.
    explicit CityWorld(const std::string& scene, int money = 0) {
        pf::GuiSystem::install(g.world);
        pf::RenderSystem::install(g.world).nullBackend()->setScreenSize(kW, kH);
        g.prefs->setInt("money2", money);
        // Both calls return something that is true on failure, hence the negations. If the build
        // list cannot be read, the scene load is not attempted.
        loaded = !g.scenes->loadBuildList(kBuildList) && !g.scenes->loadNow(scene);
        // Looked up among inactive objects too, so a HUD saved switched off is still found. The
        // other objects below must be active to be found.
        mobile = g.world.findIncludingInactive("MobileInput");
        hub = mobile ? mobile->getComponent<InputManager>() : nullptr;
        game = g.world.find("Game");
        ctl = game ? game->getComponent<sc_player>() : nullptr;
        rig = g.world.find("Camera");
        player = g.world.find("player");
    }
    // The world owns the objects; the raw pointers below only look into it and are valid for as
    // long as this member lives and the objects are not destroyed.
    test::GameWorld g;
    bool loaded = false;
    pf::Object *mobile = nullptr, *game = nullptr, *rig = nullptr, *player = nullptr;
    InputManager* hub = nullptr;
    sc_player* ctl = nullptr;
};

// Unwraps a component reference to the object carrying it. An empty reference gives null instead
// of being dereferenced, so it can go straight into under() or an equality check.
template <class T>
pf::Object* objectOf(const pf::Ref<T>& r) {
    return r ? &r->object() : nullptr;
}

// A null on either side counts as not under, so a missing object fails an EXPECT_TRUE without a
// crash. An EXPECT_FALSE would pass on null, so such callers must check the reference first.
bool under(const pf::Object* o, const pf::Object* root) {
    return o && root && o->transform().isChildOf(root->transform());
}

// Every touch button of the hub, by field.
std::vector<std::pair<const char*, pf::Ref<Button>*>> buttonFields(InputManager& in) {
    // Addresses of the hub's fields are returned, not copies of the references, so a caller can
    // see an unset field as well as follow a set one. They must not outlive the hub. A button
    // added to the hub needs a row here to be covered by the presence and overlap tests.
    return {{"jumpButton", &in.jumpButton},
            {"runButton", &in.runButton},
            {"useButton", &in.useButton},
            {"sitCarButton", &in.sitCarButton},
            {"fireButton", &in.fireButton},
            {"aimButton", &in.aimButton},
            {"weaponNextButton", &in.weaponNextButton},
            {"weaponPreviousButton", &in.weaponPreviousButton},
            {"pauseButton", &in.pauseButton},
            {"cameraButton", &in.cameraButton},
            {"carForwardButton", &in.carForwardButton},
            {"carBackButton", &in.carBackButton},
            {"carLeftButton", &in.carLeftButton},
            {"carRightButton", &in.carRightButton},
            {"carNextButton", &in.carNextButton},
            {"carPreviousButton", &in.carPreviousButton},
            {"carBuyButton", &in.carBuyButton},
            {"garageCarNextButton", &in.garageCarNextButton},
            {"garageCarPreviousButton", &in.garageCarPreviousButton},
            {"weaponBuyButton", &in.weaponBuyButton},
            {"factoryBuyButton", &in.factoryBuyButton},
            {"houseBuyButton", &in.houseBuyButton},
            {"backCameraButton", &in.backCameraButton},
            {"backCameraButton2", &in.backCameraButton2},
            {"buyHealButton", &in.buyHealButton}};
}

// A touch button's rect on the default screen (GUI pixels), as the button computes it.
pf::Rect pixelRect(const Button& b) {
    // Position is a fraction of the screen and marks the centre, so half the size is taken off to
    // get the corner. Size uses the mean of width and height for both axes, which keeps a button
    // square on a wide screen. With position (0.21, 0.61) and scale 0.1 the rect starts at (218.8,
    // 389.2) and is 100 by 100.
    const pf::Vec3 p = b.transform().position(), s = b.transform().localScale();
    const float mean = (kW + kH) / 2.f;
    return {p.x * kW - s.x * mean / 2, p.y * kH - s.y * mean / 2, s.x * mean, s.y * mean};
}

// The parameter is the scene name. The fixture keeps no state; each test builds its own CityWorld,
// so changes made by one do not reach another.
class EveryCityHud : public ::testing::TestWithParam<const char*> {};

// Checks the scene as loaded, without running a frame, so active flags and captions are the stored
// ones. ASSERT is used where later lines dereference the value, EXPECT where the remaining checks
// can still run.
TEST_P(EveryCityHud, MobileInputCarriesTheHubWithEveryButtonPanelAndLabel) {
    CityWorld w(GetParam());
    ASSERT_TRUE(w.loaded);
    // The position among the roots is part of the check: MobileInput must be the second root. The
    // size is asserted first so that index 1 exists.
    auto roots = w.g.world.rootObjects();
    ASSERT_GE(roots.size(), 2u);
    ASSERT_EQ(roots[1], w.mobile);
    EXPECT_EQ(w.mobile->transform().position(), pf::Vec3::zero());
    EXPECT_EQ(w.mobile->transform().localScale(), pf::Vec3::one());
    // Rotation is compared as an angle with a small tolerance, because equal rotations can differ
    // in the last float digits or in the sign of the quaternion.
    EXPECT_LT(pf::angle(w.mobile->transform().rotation(), pf::Quat::identity()), 0.01f);
    ASSERT_NE(w.hub, nullptr);
    InputManager& in = *w.hub;

    // The trace puts the field's name into failure messages, which would otherwise not tell which
    // of the buttons is wrong.
    for (auto [name, field] : buttonFields(in)) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(*field);
        EXPECT_TRUE(under(objectOf(*field), w.mobile));
        EXPECT_TRUE((*field)->image);
        EXPECT_TRUE((*field)->draw_text && !(*field)->text.empty());
        // The caption is drawn into a rect of size 0, so it must be centred.
        EXPECT_EQ((*field)->gui_style_0.alignment, pf::TextAnchor::MiddleCenter);
    }
    // The hub's back-camera buttons are the very objects the game manager names.
    auto* gameHub = w.game->getComponent<sc_game>();
    // Object identity is compared, not the name, so a second button with the same name and look
    // would fail.
    EXPECT_EQ(objectOf(in.backCameraButton), gameHub->BackCameraButton.get());
    EXPECT_EQ(objectOf(in.backCameraButton2), gameHub->BackCameraButton2.get());

    // Panels: the on-foot ones shown, the rest hidden until their owners show them.
    const std::pair<const char*, pf::Ref<pf::Object>*> panels[] = {{"man_control", &in.man_control},
                                                                   {"car_control", &in.car_control},
                                                                   {"weapon_shop", &in.weapon_shop},
                                                                   {"menu", &in.menu},
                                                                   {"Options", &in.Options},
                                                                   {"graphics_options", &in.graphics_options},
                                                                   {"game_options", &in.game_options},
                                                                   {"OptionLanguage", &in.OptionLanguage},
                                                                   {"audio_options", &in.audio_options},
                                                                   {"Missions", &in.Missions},
                                                                   {"GUIObject", &in.GUIObject},
                                                                   {"ButtonDonat", &in.ButtonDonat},
                                                                   {"MoreGamesCanvas", &in.MoreGamesCanvas},
                                                                   {"car_shop", &in.car_shop},
                                                                   {"player_garage", &in.player_garage}};
    // Names in this set must be active and the other panels inactive. activeSelf is read rather
    // than activeInHierarchy, so a panel's own flag is tested whatever its parents do.
    const std::set<std::string> shown{"man_control", "GUIObject"};
    for (auto [name, field] : panels) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(*field);
        EXPECT_EQ((*field)->name(), name);
        EXPECT_TRUE(under(field->get(), w.mobile));
        EXPECT_EQ((*field)->activeSelf(), shown.count(name) == 1);
    }
    // These buttons must sit inside the on-foot panel, so that hiding that one panel takes them
    // off the screen together. The driving buttons below follow the same rule with car_control.
    for (auto* b : {&in.jumpButton, &in.runButton, &in.useButton, &in.fireButton, &in.aimButton,
                    &in.weaponNextButton, &in.weaponPreviousButton})
        EXPECT_TRUE(under(objectOf(*b), in.man_control.get())) << (*b)->object().name();
    for (auto* b : {&in.carForwardButton, &in.carBackButton, &in.carLeftButton, &in.carRightButton})
        EXPECT_TRUE(under(objectOf(*b), in.car_control.get())) << (*b)->object().name();
    EXPECT_TRUE(under(objectOf(in.weaponBuyButton), in.weapon_shop.get()));
    // Here the direct parent is compared, which is stricter than under(): a button nested one
    // level deeper inside the shop panel fails.
    for (pf::Object* child :
         {objectOf(in.carNextButton), objectOf(in.carPreviousButton), objectOf(in.label_price)})
        EXPECT_EQ(child->transform().parent(), &in.car_shop->transform()) << child->name();
    for (auto* b : {&in.garageCarNextButton, &in.garageCarPreviousButton})
        EXPECT_EQ((*b)->transform().parent(), &in.player_garage->transform());

    // From here objects are reached by name through the transform tree, so renaming or moving GUI,
    // cross or sit_car breaks the test even if the hub's fields stay correct.
    pf::Transform* gui = w.mobile->transform().find("GUI");
    ASSERT_NE(gui, nullptr);
    pf::Transform* cross = gui->find("cross");
    pf::Transform* sitCar = gui->find("sit_car");
    ASSERT_NE(cross, nullptr);
    ASSERT_NE(sitCar, nullptr);
    EXPECT_EQ(&sitCar->object(), objectOf(in.sitCarButton));

    // Checked for being non-empty first, since the loop over an empty list would pass without
    // testing anything.
    EXPECT_FALSE(in.DisablePauseBtn.empty());
    for (auto& o : in.DisablePauseBtn) EXPECT_TRUE(o && under(o.get(), w.mobile));

    // The pause menu's and the option screens' widgets, each with a caption style.
    std::vector<std::pair<std::string, gui_button2*>> widgets;
    // Only the first element spells out std::pair; it fixes the type of the list, and the braced
    // ones after it convert to that type.
    for (auto [name, r] : {std::pair{"resumeButton", &in.resumeButton},
                           {"optionButton", &in.optionButton},
                           {"menuButton", &in.menuButton},
                           {"rateButton", &in.rateButton},
                           {"soundButton", &in.soundButton},
                           {"houseSaveButton", &in.houseSaveButton}})
        widgets.emplace_back(name, r->get());
    // The second number is the exact length expected of each list, so adding or removing a widget
    // in a city means changing it here too.
    const std::pair<const char*, std::pair<std::vector<pf::Ref<gui_button2>>*, size_t>> arrays[] = {
        {"button_opt", {&in.button_opt, 5}},
        {"button_graphics_opt", {&in.button_graphics_opt, 7}},
        {"button_game_opt", {&in.button_game_opt, 4}},
        {"button_lan", {&in.button_lan, 3}},
        {"button_audio_opt", {&in.button_audio_opt, 1}}};
    for (auto [name, list] : arrays) {
        // A wrong length is reported without stopping, so the entries that do exist are still
        // collected and checked. They get names such as button_opt[0] for the failure messages.
        EXPECT_EQ(list.first->size(), list.second) << name;
        for (size_t i = 0; i < list.first->size(); ++i)
            widgets.emplace_back(name + std::string("[") + std::to_string(i) + "]", (*list.first)[i].get());
    }
    // Null entries were collected as they came, so the first assertion has to stand before the
    // dereferences in this loop.
    for (auto& [name, b] : widgets) {
        SCOPED_TRACE(name);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->gui_style_text);
        EXPECT_TRUE(b->texture);
        EXPECT_TRUE(under(&b->object(), w.mobile));
        // The sound button may go without a caption; its on and off states are child objects,
        // looked up just below.
        if (name != "soundButton") {
            EXPECT_FALSE(b->text.empty());
        }
    }
    for (const char* child : {"music_on", "music_off"})
        EXPECT_NE(in.soundButton->transform().find(child), nullptr) << child;

    for (auto [name, l] : {std::pair{"money", &in.money},
                           {"money_add", &in.money_add},
                           {"label_0", &in.label_0},
                           {"label_1", &in.label_1},
                           {"label_2", &in.label_2},
                           {"label_3", &in.label_3},
                           {"label_4", &in.label_4},
                           {"label_price", &in.label_price}}) {
        ASSERT_TRUE(*l) << name;
        EXPECT_TRUE((*l)->gui_style) << name;
    }
    // Compares which style object is referenced, not its colours: two separate styles with the
    // same values would pass, one shared style fails.
    EXPECT_NE(in.money_add->gui_style, in.money->gui_style)
        << "the change line is coloured on its own, not with the other captions";

    // Caption tables: two languages each; the game uses entry 1.
    const std::pair<const char*, std::pair<std::vector<ClassMenuLanguage>*, size_t>> tables[] = {
        {"button_menu_name", {&in.button_menu_name, 4}}, {"opt_button_name", {&in.opt_button_name, 5}},
        {"opt_video_name", {&in.opt_video_name, 7}},     {"opt_game_name", {&in.opt_game_name, 10}},
        {"lan_button_name", {&in.lan_button_name, 3}},   {"opt_audio_name", {&in.opt_audio_name, 2}}};
    // The number of languages is exact, but the caption counts are minimums: opt_game_name needs
    // at least 10 strings per language, and extra ones are accepted as long as they are not empty.
    for (auto [name, table] : tables) {
        SCOPED_TRACE(name);
        ASSERT_EQ(table.first->size(), 2u);
        for (const ClassMenuLanguage& l : *table.first) {
            EXPECT_GE(l.language.size(), table.second);
            for (const std::string& s : l.language) EXPECT_FALSE(s.empty());
        }
    }
    // The last entry counts as well as the text, so a caption appended after "Back" fails here
    // although the length check above would accept it.
    EXPECT_EQ(in.opt_button_name[1].language.back(), "Back");

    ASSERT_TRUE(in.style);
    EXPECT_EQ(in.style->name(), "slider");
    EXPECT_TRUE(in.style->horizontalSliderThumb.normal.background);
    ASSERT_TRUE(in.light_object);
    auto* light = in.light_object->getComponent<pf::Light>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, pf::LightType::Directional);
    ASSERT_TRUE(in.main_camera);
    EXPECT_EQ(in.main_camera->name(), "Main Camera");
    EXPECT_EQ(in.GameController.get(), w.game);
}

// The ring and thumb of the circle joystick, the look stick kept off its area, and a layout in which no
// two buttons shown together overlap and each lies on the screen.
TEST_P(EveryCityHud, TheJoysticksAndTheButtonsShareTheScreenWithoutOverlapping) {
    // No frame is run in this test, so the positions are those stored in the scene, except for the
    // run button, which is moved by hand below.
    CityWorld w(GetParam());
    ASSERT_TRUE(w.loaded);
    InputManager& in = *w.hub;

    ASSERT_TRUE(in.TestJoystickCircle);
    EXPECT_TRUE(in.TestJoystickCircle->activeSelf());
    auto* stick = in.TestJoystickCircle->getComponent<JoystickCircle>();
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->manager.get(), &in);
    // The argument includes inactive children. The order of the result is relied on: the ring must
    // come before the thumb, because the indexes below tell them apart.
    auto pictures = in.TestJoystickCircle->getComponentsInChildren<pf::ScreenPicture>(true);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]->object().name(), "ring");
    EXPECT_EQ(pictures[1]->object().name(), "thumb");
    for (pf::ScreenPicture* p : pictures) {
        EXPECT_TRUE(p->texture);
        EXPECT_GT(p->color.a, 0) << "the fade-in target";
    }
    EXPECT_GT(pictures[0]->pixelInset.width, pictures[1]->pixelInset.width);
    // The area is given in screen fractions: x from 0 to 0.5 over the full height, which is the
    // left 640 pixels of the default screen.
    EXPECT_EQ(stick->areaAvailableRatio, pf::Rect(0, 0, 0.5f, 1));
    EXPECT_TRUE(stick->isDynamicLocation);
    EXPECT_NEAR(stick->radiusThumbAreaRatio, 0.08f, 0.02f);
    for (float t : {stick->timeFadeInThumbArea, stick->timeFadeOutThumbArea, stick->timeFadeInThumbFinger,
                    stick->timeFadeOutThumbFinger, stick->timeReturnBackOrigin})
        EXPECT_GT(t, 0);

    ASSERT_TRUE(in.movementJoystick2);
    const in_joystick& look = *in.movementJoystick2;
    EXPECT_TRUE(look.tex_joystick);
    EXPECT_TRUE(look.tex_joystick_back);
    const pf::Vec3 lp = look.transform().localPosition();
    ASSERT_GT(look.transform().localScale().x, 0);
    // Its capture circle (GUI pixels) stays right of the circle joystick's half of the screen.
    const float reach =
        look.radius_max * static_cast<float>((kW + kH) / 10) * look.transform().localScale().x;
    // The integer division gives 2000 / 10 = 200 pixels for a radius and scale of 1. Such a stick
    // would need its centre right of pixel 840, that is lp.x above about 0.656, to stay clear of
    // the middle at 640.
    EXPECT_GT(lp.x * kW - reach, kW / 2.f);

    // The buttons on screen at the start (the hub moves the run button first: either place must fit).
    for (pf::Vec3 run : {pf::Vec3{0.21f, 0.61f, 0}, pf::Vec3{0.1f, 0.85f, 0}}) {
        // The position is set directly and the list of rects is rebuilt on each pass, so both
        // places are measured against the same neighbours.
        in.runButton->transform().setPosition(run);
        std::vector<std::pair<std::string, pf::Rect>> shown;
        // activeInHierarchy leaves out buttons whose panel is hidden, so the driving and shop
        // buttons may occupy the same places as the on-foot ones.
        for (auto [name, field] : buttonFields(in))
            if ((*field)->object().activeInHierarchy()) shown.emplace_back(name, pixelRect(**field));
        // A lower bound on the list, so that the overlap check cannot pass merely because few or
        // no buttons were active.
        EXPECT_GE(shown.size(), 8u);
        for (size_t i = 0; i < shown.size(); ++i) {
            const pf::Rect& r = shown[i].second;
            EXPECT_TRUE(r.xMin() >= 0 && r.yMin() >= 0 && r.xMax() <= kW && r.yMax() <= kH) << shown[i].first;
            // Starting at i + 1 compares each pair once and no button with itself: 8 buttons give
            // 28 pairs.
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(r.overlaps(shown[j].second)) << shown[i].first << " and " << shown[j].first;
        }
    }
}

// What a new player sees first: a street ahead, not a wall, with people in the picture.
TEST_P(EveryCityHud, ThePlayerStartsLookingDownAStreetWithPeopleInView) {
    CityWorld w(GetParam());
    ASSERT_TRUE(w.loaded);
    ASSERT_NE(w.player, nullptr);
    w.g.frames(2);  // the hub places the player at his start point
    auto* physics = pf::PhysicsWorld::of(w.g.world);
    ASSERT_NE(physics, nullptr);
    // Climbs from the collider through its parents, since the collider may sit on a part below the
    // object named "Building". A hit without a collider ends the loop at once and counts as no
    // building.
    auto isBuilding = [](const pf::RaycastHit& h) {
        for (pf::Transform* t = h.collider ? &h.collider->transform() : nullptr; t; t = t->parent())
            if (t->object().name() == "Building") return true;
        return false;
    };
    const pf::Vec3 eye = w.player->transform().position() + pf::Vec3{0, 1.6f, 0};
    const pf::Vec3 facing = w.player->transform().forward();
    // The full list of hits is checked, so a building behind a nearer person or lamp is still
    // found. A ray that hits nothing passes.
    for (const pf::RaycastHit& h : physics->raycastAll(eye, facing, 30))
        EXPECT_FALSE(isBuilding(h)) << "a building " << h.distance << " m ahead";

    pf::Object* camObject = w.g.world.findWithTag("MainCamera");
    ASSERT_NE(camObject, nullptr);
    auto* cam = camObject->getComponent<pf::Camera>();
    ASSERT_NE(cam, nullptr);
    int inView = 0;
    for (sc_man* man : w.g.world.findObjectsOfType<sc_man>()) {
        // The player carries an sc_man too and would otherwise count as a person in his own
        // picture.
        if (&man->object() == w.player) continue;
        const pf::Vec3 chest = man->transform().position() + pf::Vec3{0, 1.2f, 0};
        const pf::Vec3 v = cam->worldToViewportPoint(chest);
        // Viewport x and y run from 0 to 1 across the picture and z is the distance ahead of the
        // camera. The z test also drops people behind the camera, whose x and y could still fall
        // in range.
        if (v.z <= cam->nearClipPlane || v.z > 40 || v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1) continue;
        const pf::Vec3 from = camObject->transform().position();
        bool hidden = false;
        // The ray stops half a metre short of the chest: for someone 10 m away it covers 9.5 m.
        // Only buildings count as hiding a person; other hits on the way are ignored.
        for (const pf::RaycastHit& h :
             physics->raycastAll(from, chest - from, pf::distance(from, chest) - 0.5f))
            hidden = hidden || isBuilding(h);
        if (!hidden) ++inView;
    }
    EXPECT_GE(inView, 1) << "nobody in the first picture";
}

TEST_P(EveryCityHud, TheRigHasFourOnFootModesAVehicleModeAndTheRenderingCamera) {
    CityWorld w(GetParam());
    ASSERT_TRUE(w.loaded);
    ASSERT_NE(w.rig, nullptr);
    auto* cam = w.rig->getComponent<sc_camera>();
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->camera_type_man.size(), 4u);
    // These rules hold for all four on-foot modes; the exact values of the first one follow after
    // the loop.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ClassCameraType& m = *cam->camera_type_man[i];
        // Zoom is negative when the camera stands behind the player, so a value nearer to zero
        // means a closer camera.
        EXPECT_LT(m.zoom, 0);
        EXPECT_GT(m.height, 1);
        EXPECT_NE(m.flang, 0) << "the view ray passes beside the player";
        EXPECT_EQ(m.look, 0);
        EXPECT_GE(m.rotate_speed, 1);
        EXPECT_LE(m.rotate_speed, 10);
        EXPECT_TRUE(m.raycast);
        EXPECT_GE(m.fieldOf_view, 30);
    }
    EXPECT_FLOAT_EQ(cam->camera_type_man[0]->zoom, -4);
    EXPECT_FLOAT_EQ(cam->camera_type_man[0]->height, 1.6f);
    EXPECT_FLOAT_EQ(cam->camera_type_man[0]->fieldOf_view, 60);
    // Because both are negative, greater means closer: -2 would pass against -4. The aiming mode
    // is entry 2 and is compared with entry 1, so the order of the list matters.
    EXPECT_GT(cam->camera_type_man[2]->zoom, cam->camera_type_man[1]->zoom) << "aiming is closer";
    ASSERT_GE(cam->camera_type_vehicle.size(), 1u);
    EXPECT_EQ(cam->camera_type_vehicle[0]->look, 4);
    EXPECT_FLOAT_EQ(cam->camera_type_vehicle[0]->zoom, -7);
    EXPECT_FLOAT_EQ(cam->camera_type_vehicle[0]->height, 2.5f);
    // The current mode is the list's own entry, so changes to it stay in the list.
    EXPECT_EQ(cam->camera_type, cam->camera_type_man[0]);
    EXPECT_EQ(cam->sensetivity, 1);
    EXPECT_EQ(cam->mmap_distance, 10);

    auto* follow = w.rig->getComponent<pf::SmoothFollow>();
    ASSERT_NE(follow, nullptr);
    // The component must be present but switched off in the loaded scene, so that it does not move
    // the rig alongside sc_camera.
    EXPECT_FALSE(follow->enabled());
    pf::Transform* child = w.rig->transform().find("camera_child");
    ASSERT_NE(child, nullptr);
    // Asserted before child(0) is taken; the rendering camera must be the first child, not just
    // one of them.
    ASSERT_GE(child->childCount(), 1);
    pf::Object& main = child->child(0)->object();
    EXPECT_EQ(main.name(), "Main Camera");
    EXPECT_TRUE(main.compareTag("MainCamera"));
    EXPECT_NE(main.getComponent<pf::Camera>(), nullptr);
    EXPECT_NE(main.getComponent<pf::AudioListener>(), nullptr);
    EXPECT_EQ(w.rig->transform().find("MiniMap"), nullptr);
    // The rig stands where the game manager puts the player, turned as he is.
    EXPECT_LT(pf::distance(w.rig->transform().position(), w.player->transform().position()), 0.01f);
    EXPECT_LT(pf::angle(w.rig->transform().rotation(), w.player->transform().rotation()), 0.01f);
}

TEST_P(EveryCityHud, TheControllersLabelsButtonsTexturesAndTimingsAreSet) {
    CityWorld w(GetParam());
    ASSERT_TRUE(w.loaded);
    ASSERT_NE(w.ctl, nullptr);
    sc_player& p = *w.ctl;

    const auto& table = w.game->getComponent<sc_weapon_info>()->weapon;
    ASSERT_FALSE(p.weapon.empty());
    // A set drops repeats, so the sizes agree only without duplicates: {3, 5, 3} gives 2 against
    // 3.
    EXPECT_EQ(std::set<int>(p.weapon.begin(), p.weapon.end()).size(), p.weapon.size()) << "no duplicates";
    // The entries are indexes into the weapon table. Zero is not accepted in this list, and the
    // largest valid value is one less than the table's size.
    for (int n : p.weapon) {
        EXPECT_GT(n, 0);
        EXPECT_LT(static_cast<size_t>(n), table.size());
    }

    const std::pair<const char*, pf::Ref<gui_label>*> labels[] = {
        {"label_money", &p.label_money},     {"label_health", &p.label_health},
        {"label_armor", &p.label_armor},     {"label_weapon_name", &p.label_weapon_name},
        {"label_bullets", &p.label_bullets}, {"label_weapon_image", &p.label_weapon_image},
        {"label_stars", &p.label_stars},     {"label_cross", &p.label_cross},
        {"black_patch", &p.black_patch},     {"label_price", &p.label_price}};
    for (auto [name, l] : labels) {
        ASSERT_TRUE(*l) << name;
        EXPECT_TRUE(under(objectOf(*l), w.mobile)) << name;
    }
    // The death tint is a root of its own: the touch HUD is hidden while it fades in.
    ASSERT_TRUE(p.label_death);
    // under() also returns false for an empty reference, so the assertion before it is what gives
    // this line its meaning.
    EXPECT_FALSE(under(objectOf(p.label_death), w.mobile));
    EXPECT_EQ(objectOf(p.label_death)->transform().parent()->object().name(), "DeathScreen");
    // No frame has run, so these are the starting values: the death tint is fully transparent and
    // the black patch fully opaque.
    EXPECT_FLOAT_EQ(p.label_death->alpha, 0);
    EXPECT_FLOAT_EQ(p.black_patch->alpha, 1);
    EXPECT_TRUE(p.black_patch->texture);
    EXPECT_EQ(p.label_cross->object().name(), "cross");
    // What the player looks at is priced inside the weapon shop's panel, which shows with it.
    EXPECT_TRUE(under(objectOf(p.label_price), w.hub->weapon_shop.get()));
    ASSERT_TRUE(p.but_aim);
    EXPECT_EQ(p.but_aim.get(), w.hub->aimButton.get());
    ASSERT_TRUE(p.but_parachute);
    ASSERT_TRUE(p.inv_band);
    EXPECT_TRUE(p.inv_band->gui_style_text);
    EXPECT_FALSE(p.inv_band->gui_style_text1);

    ASSERT_EQ(p.cross_texture.size(), 4u);
    for (auto& t : p.cross_texture) EXPECT_TRUE(t);
    // cross is an index into cross_texture, so with four textures it must be 0 to 3. A negative
    // value turns into a huge one in the cast and fails as well.
    for (const ClassWeapon& wpn : table) EXPECT_LT(static_cast<size_t>(wpn.cross), p.cross_texture.size());
    EXPECT_TRUE(p.tex_hit);
    EXPECT_TRUE(p.tex_healthbar1);
    EXPECT_TRUE(p.tex_healthbar2);
    ASSERT_EQ(p.tex_wanted_stars.size(), 7u);
    for (auto& t : p.tex_wanted_stars) EXPECT_TRUE(t);
    EXPECT_FLOAT_EQ(p.TimeSpeed, 1.5f);
    EXPECT_FLOAT_EQ(p.limitTimer, 1);
    EXPECT_LE(p.help.size(), 1u);
    EXPECT_EQ(p.mobile_input.get(), w.mobile);
    EXPECT_EQ(p.player.get(), w.player);
}

// Runs the five tests above once per city, 15 cases in all. The strings are handed to the scene
// loader, so they must match names in the build list.
INSTANTIATE_TEST_SUITE_P(Cities, EveryCityHud, ::testing::Values("SmallCity", "SecondCity", "City"));

// ---- the shop counter ----

struct Expected {
    // The three flags and the price together identify an item; no two rows of the table below
    // share the same combination.
    bool armor, parachute, health;
    int price;
    bool weapon;  // gives an armed table entry
};

TEST(CityShop, TheCounterHoldsWeaponsArmourAParachuteHealthAndAFreeWeapon) {
    CityWorld w("City");
    ASSERT_TRUE(w.loaded);
    auto items = w.g.world.findObjectsOfType<sc_buy_object>();
    // The expected table also has nine rows. As the rows differ from one another and each must
    // find an item, the exact count leaves no room for an extra item on the counter.
    ASSERT_EQ(items.size(), 9u);
    const auto& table = w.game->getComponent<sc_weapon_info>()->weapon;
    const Expected kinds[] = {{false, false, false, 500, true}, {true, false, false, 1000, false},
                              {false, true, false, 800, false}, {false, false, true, 300, false},
                              {false, false, false, 0, true},   {false, false, false, 400, true},
                              {false, false, false, 700, true}, {false, false, false, 1500, true},
                              {false, false, false, 2000, true}};
    for (const Expected& k : kinds) {
        // Matches by flags and price only. The item's name is left out of the search and merely
        // has to be non-empty.
        auto it = std::find_if(items.begin(), items.end(), [&](sc_buy_object* i) {
            return i->armor == k.armor && i->parachute == k.parachute && i->health == k.health &&
                   i->price == k.price;
        });
        ASSERT_NE(it, items.end()) << "price " << k.price;
        sc_buy_object& item = **it;
        EXPECT_FALSE(item._name.empty());
        // num is an index into the weapon table and is checked against both ends before it is
        // used. For armour, parachute and health it is not looked at.
        if (k.weapon) {
            ASSERT_GT(item.num, 0);
            ASSERT_LT(static_cast<size_t>(item.num), table.size());
            EXPECT_GE(table[static_cast<size_t>(item.num)].type, 1) << "an armed entry";
        }
        EXPECT_TRUE(item.object().activeInHierarchy());
        // The view ray can only find an item that has a collider, and the player can only see one
        // that has a renderer.
        EXPECT_NE(item.getComponent<pf::BoxCollider>(), nullptr);
        EXPECT_FALSE(item.object().getComponentsInChildren<pf::MeshRenderer>().empty());
        // Near where the player starts.
        EXPECT_LT(pf::distance(item.transform().position(), w.player->transform().position()), 15);
    }
}

// Stands the player before each item, turned to it, and lets the real view ray find it; then buys the
// armour with the shop's buy button.
TEST(CityShop, ThePlayerStandingBeforeAnItemSeesItsPriceAndBuysItWithTheButton) {
    // The money is more than any price on the counter, so the purchase below cannot fail for lack
    // of it.
    CityWorld w("City", 5000);
    ASSERT_TRUE(w.loaded);
    w.g.frames(5);  // past the controller's start and its late start
    auto* man = w.player->getComponent<sc_man>();
    ASSERT_TRUE(w.ctl->label_price);

    // Facing the counter's front (-z side) from 1.4 m: the camera is 4 m further back, 0.5 m to the right.
    auto standBefore = [&](sc_buy_object& item) {
        const pf::Vec3 at = item.transform().position();
        // The player stands 0.5 m left of the item because the camera is 0.5 m to his right; its
        // ray then runs through the item's middle. With the camera 4 m behind him, it starts 5.4 m
        // in front of the item.
        w.player->transform().setPosition({at.x - 0.5f, 0, at.z - 1.4f});
        w.player->transform().setRotation(pf::Quat::identity());
        // Clears what speed the body had, so it does not carry on moving from the new place during
        // the frames that follow.
        w.player->getComponent<pf::Rigidbody>()->setVelocity({});
        // The rig has its own rotation and decides where the view ray points; turning the player
        // alone would not be enough.
        w.rig->transform().setRotation(pf::Quat::identity());
        w.g.frames(40);
    };
    sc_buy_object* armour = nullptr;
    for (sc_buy_object* item : w.g.world.findObjectsOfType<sc_buy_object>()) {
        SCOPED_TRACE(item->_name);
        standBefore(*item);
        EXPECT_TRUE(w.hub->weapon_shop->activeSelf());
        EXPECT_TRUE(w.ctl->label_price->enabled());
        // For an item called Vest at 500 the label reads "(Vest) 500 $", so spaces and brackets
        // count.
        EXPECT_EQ(w.ctl->label_price->text, "(" + item->_name + ") " + std::to_string(item->price) + " $");
        if (item->armor) armour = item;
    }
    ASSERT_NE(armour, nullptr);
    // The loop ends in front of whichever item came last, so the player has to be put back before
    // the armour.
    standBefore(*armour);
    // Shows that looking at the items has cost nothing, which makes the difference after the
    // purchase come from the button alone.
    ASSERT_EQ(w.ctl->money, 5000);
    const pf::Vec3 buy = w.hub->weaponBuyButton->transform().position();
    // The button's y is measured from the top of the screen and the finger's from the bottom,
    // hence the flip: a button at (0.5, 0.8) is touched at (640, 144).
    const int finger = w.g.world.input().fingerDown({buy.x * kW, kH - buy.y * kH});
    // Frames are run both with the finger down and after it is lifted, so that the press and the
    // release are each processed. The exact amounts below also show that holding it for three
    // frames buys just once.
    w.g.frames(3);
    w.g.world.input().fingerUp(finger);
    w.g.frames(2);
    EXPECT_EQ(man->armor, 1000);
    // The armour costs 1000 in this city, so 4000 is left.
    EXPECT_EQ(w.ctl->money, 5000 - armour->price);
    // The new armour is already in the preferences right after the purchase, without a separate
    // save step in the test.
    EXPECT_EQ(w.g.prefs->getInt("armor2"), 1000);

    // Looking away hides the shop again.
    w.rig->transform().setRotation(pf::Quat::euler(0, 180, 0));
    // Only the rig is turned, by half a circle, while the player stays where he is: the shop
    // depends on what the view ray hits, not on how near he stands.
    w.g.frames(5);
    EXPECT_FALSE(w.hub->weapon_shop->activeSelf());
}

}  // namespace
}  // namespace city
