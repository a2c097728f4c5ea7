/*
 * Puts pickups where a person stands and checks who may take them, what they give and what is
 * saved in the preferences. A pickup acts through touch, so a frame or two must pass before its
 * effect shows; it then plays the sound of its type, gives its content and destroys itself. The
 * weapon tests also cover which weapon ends up in hand and how clips add up for one already owned.
 */
#include "weapons/sc_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/checked.h"
#include "tests/weapons/pickup_world.h"

namespace city {
namespace {

using test::PickupWorld;

TEST(Pickup, TouchedByAnNpcOrBySeatedPlayerStays) {
    struct Case {
        const char* name;
        bool player;
        bool seated;
    };
    for (const Case& c : {Case{"an NPC", false, false}, Case{"the player in a car", true, true}}) {
        SCOPED_TRACE(c.name);
        PickupWorld w;
        test::ManWorld::PersonOptions o;
        o.player = c.player;
        sc_man* m = w.person("person", o);
        m->TimeForHPRecovery = 1000;  // no recovery during the test
        if (c.seated) m->doing = std::string(doing_state::kSitVehicle);
        // Health of 1 leaves room to heal, so a wrongly taken pickup would show.
        m->health = 1;
        pf::Ref<sc_object> p = w.pickup(object_type::health, {});
        w.frames(10);
        ASSERT_TRUE(p);
        EXPECT_EQ(m->health, 1);
        EXPECT_TRUE(w.clipsOf(pf::AudioEvent::PointOneShot).empty());
    }
}

TEST(Pickup, GivesItsTypeOnceWithItsSoundAndDisappears) {
    struct Case {
        int type;
        const char* sound;
    };
    for (const Case& c : {Case{object_type::armor, "pickup_0"}, Case{object_type::health, "pickup_1"},
                          Case{object_type::weapon, "pickup_2"}, Case{object_type::parachute, "pickup_3"}}) {
        SCOPED_TRACE(c.type);
        PickupWorld w;
        sc_man* m = w.player();
        m->max_health = 150;
        m->health = 1;
        m->parachute_ob = w.world.createObject("parachute_model", &m->transform());
        m->parachute_ob->setActive(false);
        sc_weapon* weapons = m->getComponent<sc_weapon>();
        // The 7 is passed for every type, but only the weapon pickup turns it into a weapon.
        pf::Ref<sc_object> p = w.pickup(c.type, {}, 7);
        // A second pickup of the same kind stands five metres away: only the touched one acts.
        pf::Ref<sc_object> far = w.pickup(c.type, {5, 0, 0}, 7);
        w.frames(2);
        EXPECT_FALSE(p);
        EXPECT_TRUE(far);
        int played = 0;
        // Records are matched by clip name, so other sounds played in the same frames do not
        // disturb the count.
        for (const pf::AudioRecord& r : w.audio->records(pf::AudioEvent::PointOneShot))
            if (r.clip == c.sound) {
                ++played;
                EXPECT_NEAR(r.position.x, 0, 1e-4f);
                EXPECT_NEAR(r.position.z, 0, 1e-4f);
                EXPECT_FLOAT_EQ(r.volume, 1);
            }
        EXPECT_EQ(played, 1);
        // Another half second shows that the pickup does not act a second time.
        w.frames(30);
        const std::vector<std::string> later = w.clipsOf(pf::AudioEvent::PointOneShot);
        EXPECT_EQ(std::count(later.begin(), later.end(), std::string(c.sound)), 1);
        switch (c.type) {
            // Armor raises the current value and its maximum together to 1000 and saves it; health
            // stays at 1.
            case object_type::armor:
                EXPECT_EQ(m->armor, 1000);
                EXPECT_EQ(m->max_armor, 1000);
                EXPECT_EQ(w.prefs->getInt("armor2"), 1000);
                EXPECT_EQ(m->health, 1);
                break;
            case object_type::health:
                // Healing goes up to the person's own maximum, set to 150 above, and leaves armor
                // alone.
                EXPECT_EQ(m->health, 150);
                EXPECT_EQ(m->armor, 0);
                break;
            case object_type::weapon:
                // Slot 0 is the unarmed one, so the first weapon picked up lands in slot 1.
                ASSERT_EQ(weapons->weapon.size(), 2u);
                EXPECT_EQ(weapons->weapon[1].index, 7);
                EXPECT_EQ(weapons->weapon[1].clips, 4);  // the table's clips, once
                EXPECT_EQ(weapons->weapon_index, 1);
                EXPECT_EQ(w.prefs->getInt("weapon_7"), 4);
                break;
            case object_type::parachute:
                EXPECT_EQ(m->parachute.get(), m->parachute_ob.get());
                EXPECT_TRUE(m->parachute_ob->activeSelf());
                EXPECT_EQ(w.prefs->getInt("parachute2"), 1);
                break;
        }
    }
}

TEST(Pickup, WeaponSelectionKeepsARealWeaponAgainstMinorOnes) {
    struct Case {
        int held;    // table index in hand before (0 = unarmed)
        int picked;  // weapon_num of the pickup
        int inHand;  // table index in hand after
    };
    // 40 and 41 are the minor weapons: they come to hand when the player is unarmed or holds
    // another minor one, but do not replace 7. A real weapon replaces whatever is held, as 8
    // replaces 7.
    const Case cases[] = {
        {0, 40, 40},  {0, 7, 7},    {7, 40, 7}, {7, 41, 7}, {40, 7, 7},
        {41, 40, 40}, {40, 41, 41}, {7, 8, 8},  {7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + " then " + std::to_string(c.picked));
        PickupWorld w;
        sc_man* m = w.player();
        sc_weapon* weapons = m->getComponent<sc_weapon>();
        if (c.held != 0) {
            // Giving only adds the weapon to the slots; selecting puts it in hand.
            weapons->WeaponGive(c.held);
            weapons->WeaponSelectType(c.held);
        }
        w.pickup(object_type::weapon, {}, c.picked);
        w.frames(2);
        // `weapon_index` counts slots, not table entries, so the slot is looked up first and its
        // table index compared.
        const ClassWeapon* slot = at(weapons->weapon, weapons->weapon_index, "slots");
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->index, c.inHand);
    }
}

TEST(Pickup, AnOwnedWeaponGainsItsSlotClipsAndTheStoredClips) {
    PickupWorld w;
    sc_man* m = w.player();
    sc_weapon* weapons = m->getComponent<sc_weapon>();
    weapons->WeaponGive(5);  // table clips 2, max_clips 2
    // The stored count is made to differ from the slot's 2 so that the two sums can be told apart:
    // the slot goes from 2 to 4, the preference from 3 to 5.
    w.prefs->setInt("weapon_5", 3);
    w.pickup(object_type::weapon, {}, 5);
    w.frames(2);
    ASSERT_EQ(weapons->weapon.size(), 2u);
    EXPECT_EQ(weapons->weapon[1].clips, 2 + 2);
    EXPECT_EQ(w.prefs->getInt("weapon_5"), 3 + 2);
}

TEST(Pickup, ModelSpinsFiftyDegreesPerSecond) {
    PickupWorld w;
    sc_object* p = w.pickup(object_type::armor, {20, 0, 0});
    pf::Transform& model = p->object->transform();
    w.frames(60);  // 1 s
    // One frame turns the model by about 0.83 degrees, so a tolerance of 1 allows for one frame
    // more or less.
    EXPECT_NEAR(model.localEulerAngles().y, 50, 1.0f);
    w.frames(30);
    EXPECT_NEAR(model.localEulerAngles().y, 75, 1.0f);
}

TEST(Pickup, WithoutASoundForItsTypeStillGives) {
    PickupWorld w;
    sc_man* m = w.player();
    m->health = 1;
    sc_object* p = w.pickup(object_type::health, {});
    // Only the entry for armor at index 0 is left; health would use index 1, which must not be
    // read.
    p->sound.resize(1);
    pf::Ref<sc_object> ref = p;
    w.frames(2);
    EXPECT_FALSE(ref);
    EXPECT_EQ(m->health, m->max_health);
    EXPECT_TRUE(w.clipsOf(pf::AudioEvent::PointOneShot).empty());
}

}  // namespace
}  // namespace city
