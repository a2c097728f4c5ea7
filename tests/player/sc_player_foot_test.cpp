// The player controller on foot: weapon switching, aiming and shooting along the view, buying what the
// player looks at, jumps and the on-foot camera modes.
#include <gtest/gtest.h>

#include "missions/sc_buy_object.h"
#include "platform/runtime/world.h"
#include "tests/player/player_scene.h"

namespace city {
namespace {

using test::PlayerScene;
using test::tableEntry;

// Slot 0 has no rounds and no clips and stands for being unarmed; slots 1 and 2 are loaded and
// have spare clips. Tests get a fresh copy, so they can empty a slot freely.
std::vector<ClassWeapon> threeSlots() {
    return {tableEntry(0, 0, 0, 0), tableEntry(1, 12, 2, 2), tableEntry(2, 30, 3, 3)};
}

// With three slots, next from 2 gives 0 and previous from 0 gives 2. While reload is set the index
// stays put in both directions.
TEST(PlayerWeapons, NextAndPreviousWrapAndAreRefusedWhileReloading) {
    struct Case {
        int from;
        bool next, reload;
        int expected;
    };
    const Case cases[] = {{0, true, false, 1},  {2, true, false, 0}, {0, false, false, 2},
                          {2, false, false, 1}, {1, true, true, 1},  {1, false, true, 1}};
    for (const Case& c : cases) {
        PlayerScene s;
        s.begin();
        // The slots go in after begin(), because the controller's late start selects slot 0 and
        // would undo the case's index.
        s.setSlots(threeSlots(), c.from);
        s.weapons->reload = c.reload;
        s.frameWith(c.next ? &InputManager::weapon_next : &InputManager::weapon_previous);
        EXPECT_EQ(s.weapons->weapon_index, c.expected)
            << "from " << c.from << (c.next ? " next" : " previous") << (c.reload ? " reloading" : "");
    }
}

// Empty means no bullets and no clips. The controller then steps to the next slot as the weapon
// keys do, so 2 wraps to 0, and it does so within the one frame in which fire is set.
TEST(PlayerWeapons, FiringAnEmptySlotMovesOnInTheSameFrame) {
    struct Case {
        int from, expected;
    };
    for (const Case& c : {Case{1, 2}, Case{2, 0}}) {
        PlayerScene s;
        s.begin();
        std::vector<ClassWeapon> slots = threeSlots();
        slots[static_cast<size_t>(c.from)].bullets = 0;
        slots[static_cast<size_t>(c.from)].clips = 0;
        s.setSlots(slots, c.from);
        s.frameWith(&InputManager::fire);
        EXPECT_EQ(s.weapons->weapon_index, c.expected) << "from " << c.from;
    }
}

TEST(PlayerWeapons, ASlotWithRoundsLeftStays) {
    PlayerScene s;
    s.begin();
    std::vector<ClassWeapon> slots = threeSlots();
    slots[1].bullets = 0;  // spare clips left: the weapon set reloads
    s.setSlots(slots, 1);
    s.frameWith(&InputManager::fire);
    EXPECT_EQ(s.weapons->weapon_index, 1);
}

// The camera mode follows the weapon state: 0 unarmed, 1 armed, 2 aiming, with fields of view 60,
// 55 and 40. The crosshair and the aim button show while a weapon is in hand and go away with slot
// 0.
TEST(PlayerAimMode, TheAimButtonTogglesAndPicksTheCameraMode) {
    PlayerScene s;
    s.begin();
    s.setSlots(threeSlots(), 1);
    s.frames(1);
    EXPECT_EQ(s.cam->index, 1);  // armed
    EXPECT_TRUE(s.cross_label->object().activeSelf());
    EXPECT_TRUE(s.aim_button->object().activeSelf());

    // The flag lasts one frame, so it counts as one press: this one turns aiming on, the next
    // turns it off. Aiming also raises the controller's fire flag, which holds the pose without a
    // shot.
    s.frameWith(&InputManager::aim);
    EXPECT_TRUE(s.ctl->aim);
    EXPECT_TRUE(s.ctl->fire);
    EXPECT_EQ(s.cam->index, 2);
    EXPECT_FLOAT_EQ(s.camera->fieldOfView, 40);

    s.frameWith(&InputManager::aim);
    EXPECT_FALSE(s.ctl->aim);
    EXPECT_EQ(s.cam->index, 1);
    EXPECT_FLOAT_EQ(s.camera->fieldOfView, 55);

    s.setSlots(threeSlots(), 0);
    s.frames(1);
    EXPECT_EQ(s.cam->index, 0);
    EXPECT_FALSE(s.cross_label->object().activeSelf());
    EXPECT_FALSE(s.aim_button->object().activeSelf());
}

TEST(PlayerAimMode, TheAimingPoseEndsThreeSecondsAfterTheLastShot) {
    PlayerScene s;
    s.begin();
    s.setSlots(threeSlots(), 1);
    s.frameWith(&InputManager::fire);
    EXPECT_TRUE(s.ctl->fire);
    // The pose is bracketed: 170 frames are still short of 3 s, and 12 more make 182 frames, or
    // 3.03 s. When it ends the timer goes back to 0, ready for the next shot.
    s.frames(170);  // 2.83 s
    EXPECT_TRUE(s.ctl->fire);
    s.frames(12);
    EXPECT_FALSE(s.ctl->fire);
    EXPECT_FLOAT_EQ(s.ctl->fire_timer, 0);
}

// The wall is 2 m thick around z = 40, so the ray meets its near face at 39, straight ahead of the
// camera. With nothing in the way the target is the point 500 m along the camera's own forward
// axis.
TEST(PlayerShooting, TheShotAimsAtWhatTheViewHitsOrFiveHundredMetresAhead) {
    for (bool wall : {true, false}) {
        PlayerScene s;
        if (wall) s.box("wall", {0, 1.5f, 40}, {20, 20, 2});
        s.begin();
        s.setSlots(threeSlots(), 1);
        s.frameWith(&InputManager::fire);
        const pf::Transform& cam = s.main->transform();
        const pf::Vec3 expected =
            wall ? pf::Vec3{cam.position().x, cam.position().y, 39} : cam.transformPoint({0, 0, 500});
        EXPECT_NEAR(pf::distance(s.weapons->target_pos, expected), 0, 1e-3f) << (wall ? "wall" : "open");
        EXPECT_TRUE(s.weapons->fire);
    }
}

// The joystick's x is passed on as it is, but its y arrives as z with the sign turned. The last
// step still holds the joystick to the side, yet running yields plain +z.
TEST(PlayerMovement, TheJoystickAndTheRunButtonSetTheDirection) {
    PlayerScene s;
    s.begin();
    s.input->movement = {1, 0};
    s.frames(1);
    EXPECT_EQ(s.ctl->temp_direction, pf::Vec3(1, 0, 0));
    s.input->movement = {0, 1};
    s.frames(1);
    EXPECT_EQ(s.ctl->temp_direction, pf::Vec3(0, 0, -1));
    s.input->movement = {1, 0};
    s.input->run = true;
    s.frames(1);
    EXPECT_EQ(s.ctl->temp_direction, pf::Vec3(0, 0, 1));  // running replaces the joystick
}

// The new yaw is the camera rig's yaw plus an offset. Purely sideways it is 90 or -90; on a
// diagonal it is 45 with the sign of x times z, so {1, -1} gives 100 - 45 = 55. Without a sideways
// part the character keeps his own 200.
TEST(PlayerJump, TurnsTheCharacterByTheDirectionTable) {
    struct Case {
        float x, z;
        std::optional<float> offset;
    };
    const Case cases[] = {{1, 0, 90},   {-1, 0, -90}, {1, 1, 45},           {-1, 1, -45},
                          {1, -1, -45}, {-1, -1, 45}, {0, 1, std::nullopt}, {0, 0, std::nullopt}};
    for (const Case& c : cases) {
        PlayerScene s;
        s.begin();
        s.rig->transform().setEulerAngles({0, 100, 0});
        s.body->transform().setEulerAngles({0, 200, 0});
        // The direction is set and used with no frame between, since a frame would replace it with
        // the joystick's.
        s.ctl->temp_direction = {c.x, 0, c.z};
        s.ctl->JumpDirection();
        const float yaw = s.body->transform().eulerAngles().y;
        const float expected = c.offset ? 100 + *c.offset : 200;
        EXPECT_NEAR(yaw, expected, 1e-3f) << c.x << ", " << c.z;
    }
}

TEST(PlayerCamera, NextCameraAndCameraCharacterSelectOnFootModes) {
    PlayerScene s;
    s.begin();
    s.ctl->NextCamera(3);
    EXPECT_EQ(s.cam->index, 3);
    EXPECT_EQ(s.cam->camera_type, s.cam->camera_type_man[3]);
    // Clearing the target shows that CameraCharacter does more than pick mode 0: it also puts the
    // rig back on the player.
    s.cam->target = nullptr;
    s.ctl->CameraCharacter();
    EXPECT_EQ(s.cam->index, 0);
    EXPECT_EQ(s.cam->target.get(), s.body);
}

// ---- buying what the player looks at ----

struct ShopScene : PlayerScene {
    pf::Object* item = nullptr;
    sc_buy_object* buy = nullptr;
    pf::Object* dead_follower = nullptr;

    // The cash is stored before begin() because the controller reads it at its start. The item
    // stands 3 m ahead at the height of the camera pivot, in the line of sight, and num = 2 names
    // the table entry that a purchase gives.
    ShopScene(int money, int price) {
        prefs->setInt("money2", money);
        item = box("shop item", {0, 1.5f, 3});
        buy = item->addComponent<sc_buy_object>();
        buy->_name = "Pistol";
        buy->price = price;
        buy->num = 2;
        begin();
        // A follower that died: the followers refresh drops it at the end of a frame that runs to the end.
        dead_follower = person("follower", {5, 0, 5});
        ctl->AddBand(dead_follower, true);
        dead_follower->getComponent<sc_man>()->death = true;
    }
    // Valid after the first frame that follows the constructor. A frame that returns early never
    // gets to the followers refresh, so the dead follower is still in the band.
    bool frameRanToTheEnd() const { return ctl->band.empty(); }
};

TEST(PlayerShop, LookingAtAnItemShowsItsPriceAndLookingAwayHidesIt) {
    ShopScene s(100, 50);
    EXPECT_TRUE(s.shop_panel->activeSelf());
    EXPECT_TRUE(s.price_label->enabled());
    EXPECT_EQ(s.price_label->text, "(Pistol) 50 $");
    s.rig->transform().setEulerAngles({0, 90, 0});
    s.frames(1);
    EXPECT_FALSE(s.shop_panel->activeSelf());
    EXPECT_FALSE(s.price_label->enabled());
}

// The cash falls from 100 to 50 both in the controller and in the store. Weapon 2 lands in slot 1,
// next to the empty slot 0, and is selected. Its 3 table clips are saved under "weapon_2"; the
// default of -1 would show a missing key. An item with a price stays for the next purchase.
TEST(PlayerShop, BuyingAWeaponPaysGivesAndStoresItsClips) {
    ShopScene s(100, 50);
    s.frameWith(&InputManager::weapon_buy);
    EXPECT_EQ(s.ctl->money, 50);
    EXPECT_EQ(s.prefs->getInt("money2"), 50);
    EXPECT_TRUE(s.item->activeSelf());
    EXPECT_EQ(s.ctl->GetWeapon(2), 1);
    EXPECT_EQ(s.weapons->weapon_index, 1);
    EXPECT_EQ(s.prefs->getInt("weapon_2", -1), 3);
    EXPECT_TRUE(s.frameRanToTheEnd());
}

TEST(PlayerShop, TooLittleCashBuysNothingAndAFreeItemIsTakenAway) {
    {
        ShopScene s(40, 50);
        s.frameWith(&InputManager::weapon_buy);
        EXPECT_EQ(s.ctl->money, 40);
        EXPECT_FALSE(s.prefs->hasKey("weapon_2"));
        EXPECT_EQ(s.price_label->text, "(Pistol) 50 $");
    }
    {
        ShopScene s(40, 0);
        // The item is destroyed when taken, so a Ref is kept: it turns false then, where the plain
        // pointer would dangle.
        pf::Ref<pf::Object> item = s.item;
        s.frameWith(&InputManager::weapon_buy);
        EXPECT_EQ(s.ctl->money, 40);
        EXPECT_FALSE(item);
    }
}

TEST(PlayerShop, TheBKeyBuysInDeveloperMode) {
    for (bool dev : {true, false}) {
        ShopScene s(100, 50);
        s.world.developerMode = dev;
        s.world.input().keyDown(pf::Key::B);
        s.frames(1);
        EXPECT_EQ(s.ctl->money, dev ? 50 : 100) << "developer mode " << dev;
    }
}

// The limit is tested before paying: 1000 is refused, while 999 still passes and costs 50. A
// refusal leaves the cash at 100 and returns from the controller's frame early, which the follower
// left in the band reveals.
TEST(PlayerShop, ArmourAboveNineHundredNinetyNineOrASecondParachuteIsRefusedAndEndsTheFrame) {
    struct Case {
        const char* name;
        bool armor_item, parachute_item;
        int armor;
        bool has_parachute;
        int expected_money;
        bool ran_to_end;
    };
    const Case cases[] = {
        {"full armour", true, false, 1000, false, 100, false},
        {"armour 999", true, false, 999, false, 50, true},
        {"parachute carried", false, true, 0, true, 100, false},
        {"no parachute yet", false, true, 0, false, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShopScene s(100, 50);
        s.buy->armor = c.armor_item;
        s.buy->parachute = c.parachute_item;
        s.man->armor = c.armor;
        if (c.has_parachute) s.man->parachute = s.world.createObject("parachute");
        s.frameWith(&InputManager::weapon_buy);
        EXPECT_EQ(s.ctl->money, c.expected_money);
        EXPECT_EQ(s.frameRanToTheEnd(), c.ran_to_end);
    }
}

// num is still 2 from the scene's constructor, so the parachute flag alone must keep weapon 2 from
// being given and stored, although the price is paid.
TEST(PlayerShop, AParachuteItemGivesNoWeapon) {
    ShopScene s(100, 50);
    s.buy->parachute = true;
    s.frameWith(&InputManager::weapon_buy);
    EXPECT_EQ(s.ctl->money, 50);
    EXPECT_FALSE(s.prefs->hasKey("weapon_2"));
}

}  // namespace
}  // namespace city
