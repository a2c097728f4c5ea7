/*
 * Checks how a person's weapon set is built and changed: creating the holder in the hand, giving
 * weapons from the shared table, selecting a slot, adding and storing clips, and aiming the owner.
 * A given weapon is copied from its table entry into a slot and its model is attached to the
 * holder; selecting that slot then passes its values on to the set and the animator. Tests tell
 * table indices and slot positions apart by giving weapons out of order. Most of them run a frame
 * first so that the set has started, while one deliberately arms a set before that.
 */
#include "weapons/sc_weapon.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "tests/core/hub_scene.h"
#include "tests/support/temp_dir.h"

namespace city {
namespace {

using test::expectNear;

// Declares just the parameters that selecting and aiming write. Nothing here depends on animation
// states, so a single idle state is enough.
std::shared_ptr<pf::AnimatorController> personController() {
    pf::AnimatorControllerDef d;
    d.parameters = {{"weapon", pf::AnimParamType::Int},
                    {"aim_ver", pf::AnimParamType::Float},
                    {"fire", pf::AnimParamType::Bool}};
    d.layers = {{.name = "base", .states = {{.name = "idle", .loop = true}}}};
    std::string error;
    auto c = pf::AnimatorController::create(d, error);
    EXPECT_TRUE(c) << error;
    return c;
}

// The children are looked up by name when a slot is selected, so renaming one here breaks the
// selection test.
constexpr const char* kModel = R"([
    {"id": 1, "name": "%s"},
    {"id": 2, "name": "shoot_point", "parent": 1, "position": [0, 0, 0.5]},
    {"id": 3, "name": "muzzle_flash", "parent": 1},
    {"id": 4, "name": "particle", "parent": 1}])";

// Swaps the two-character placeholder for the name. The text must contain it, because replace
// throws out_of_range when find returns npos.
std::string modelJson(const std::string& name) {
    std::string s = kModel;
    s.replace(s.find("%s"), 2, name);
    return s;
}

// The hub with a three-entry weapon table and the holder template, and one person with a right hand,
// an animator and a weapon set.
class WeaponTest : public ::testing::Test {
  protected:
    // The once-only log is reset so that messages can be counted per test, and the templates are
    // built before the hub callback that places them in the table.
    void SetUp() override {
        pf::resetLogOnce();
        // The holder's root has a pose of its own so that the start has something to zero. The
        // create point is both shifted and turned, so a model placed at the holder's origin would
        // be noticed.
        pf::TemplateRef holder = test::makeTemplate(g, "weapon_holder", R"([
            {"id": 1, "name": "weapon_holder", "position": [4, 4, 4], "rotation": [10, 20, 30]},
            {"id": 2, "name": "create_point", "parent": 1, "position": [0, 0.1, 0.3], "rotation": [0, 90, 0]}])");
        pf::TemplateRef pistol = test::makeTemplate(g, "pistol_model", modelJson("pistol_model"));
        pf::TemplateRef rifle = test::makeTemplate(g, "rifle_model", modelJson("rifle_model"));
        shot = test::makeClip("shot");
        h = test::makeHub(g, [&](test::Hub& hh) {
            hh.hub->weapon_ob = holder;
            ClassWeapon unarmed;
            // Nearly every field gets a value of its own, so a field left out of the copy shows up
            // as a mismatch instead of two equal defaults.
            ClassWeapon p;
            p.index = 1;
            p.prefab = pistol;
            p._name = "pistol";
            p.type = 1;
            p.bullets = 12;
            p.clips = 3;
            p.max_bullets = 12;
            p.max_clips = 2;
            p._return = 0.2f;
            p.max_return = 3;
            p.min_return = 0.5f;
            p.recovery_return = 0.1f;
            p.fire_rate = 0.3f;
            p.fire_wait = 0.05f;
            p.range = 30;
            p.bot_rate = 2;
            p.cross = 1;
            p.power = 10;
            p.force = 5;
            p.bullet_speed = 400;
            p.bullet_count = 2;
            p.auto_target = true;
            p._camera = 3;
            p.target_type = {1, 4};
            p.sound_shoot = shot;
            // These two are filled in to prove the opposite: they belong to the table entry and
            // must still be zero in the slot.
            p.shoot_num = 4;
            p.exp_radius = 9;
            ClassWeapon r;
            r.index = 2;
            r.prefab = rifle;
            r._name = "rifle";
            r.type = 2;
            // Four clips and a refill of one differ from the pistol's three and two, so sums in
            // the clip tests reveal which entry was used.
            r.clips = 4;
            r.max_clips = 1;
            r.min_return = 1;
            r.max_return = 5;
            hh.table->weapon = {unarmed, p, r};
        });
        person = makePerson("man", {10, 0, 0});
    }

    // Plain pointers into the world, which owns the objects. They stay usable only as long as the
    // person exists.
    struct Person {
        pf::Object* object = nullptr;
        sc_man* man = nullptr;
        sc_weapon* set = nullptr;
        pf::Animator* animator = nullptr;
        pf::Object* hand = nullptr;
    };

    // The body is turned and the hand is moved and tilted, so a zero local pose differs from a
    // zero world pose and the two cannot be confused in the checks.
    Person makePerson(const std::string& name, pf::Vec3 at) {
        Person p;
        p.object = test::makePoint(g, name, at, {0, 30, 0});
        p.hand = g.world.createObject("hand", &p.object->transform());
        p.hand->transform().setLocalPosition({0.5f, 1.5f, 0});
        p.hand->transform().setLocalEulerAngles({0, 0, 40});
        p.man = p.object->addComponent<sc_man>();
        p.man->hand_r = p.hand;
        p.animator = p.object->addComponent<pf::Animator>();
        p.animator->controller.ptr = controller;
        p.set = p.object->addComponent<sc_weapon>();
        p.set->sound_wg = test::makeClip("wg");
        p.set->sound_wo = test::makeClip("wo");
        return p;
    }

    // Returns the records themselves and not just a number, because callers also check the volume
    // and position of a sound.
    std::vector<pf::AudioRecord> plays(const std::string& clip) {
        std::vector<pf::AudioRecord> out;
        for (auto& r : test::audioRecords(g).records(pf::AudioEvent::PointOneShot))
            if (r.clip == clip) out.push_back(r);
        return out;
    }

    // Takes a slot position, not a table index, and the slot must exist. The result is null for
    // the unarmed slot, which has no model.
    pf::Object* model(int slot) {
        pf::Transform* t = person.set->weapon[static_cast<size_t>(slot)]._transform.get();
        return t ? &t->object() : nullptr;
    }

    // Starts everything and gives the table indices in this order.
    void armed(const std::vector<int>& indices) {
        // The frame comes first so that the set has made its holder before models are attached to
        // it. Slots then follow the order of the list, and nothing is selected yet.
        g.frames(1);
        for (int i : indices) person.set->WeaponGive(i);
    }

    test::GameWorld g;
    std::shared_ptr<pf::AnimatorController> controller = personController();
    pf::AudioClipRef shot;
    test::Hub h;
    Person person;
};

// The holder template carries an offset and a rotation of its own, so the zero pose shows that the
// start resets it after parenting. The same start also fills in the links to hub, table, owner and
// animator.
TEST_F(WeaponTest, StartMakesTheHolderUnderTheRightHandWithAZeroLocalPose) {
    g.frames(1);
    sc_weapon* set = person.set;
    ASSERT_TRUE(set->weapon_ob);
    EXPECT_EQ(set->weapon_ob->name(), "weapon_holder");
    EXPECT_EQ(set->weapon_ob->transform().parent(), &person.hand->transform());
    expectNear(set->weapon_ob->transform().localPosition(), {0, 0, 0});
    EXPECT_EQ(set->weapon_ob->transform().localRotation(), pf::Quat::identity());
    EXPECT_EQ(set->game_ob.get(), h.game);
    EXPECT_EQ(set->game_script.get(), h.hub);
    EXPECT_EQ(set->weapon_info_script.get(), h.table);
    EXPECT_EQ(set->man_script.get(), person.man);
    EXPECT_EQ(set->animator.get(), person.animator);
}

TEST_F(WeaponTest, StartKeepsAHolderAlreadyInPlace) {
    Person cop = makePerson("cop", {0, 0, 0});
    pf::Object* own = g.world.createObject("own_holder", &cop.hand->transform());
    // Assigned before the first frame, so the start finds the field already filled.
    cop.set->weapon_ob = own;
    g.frames(1);
    EXPECT_EQ(cop.set->weapon_ob.get(), own);
    // One child under the hand means that the start did not create a second holder beside the
    // given one.
    EXPECT_EQ(cop.hand->transform().childCount(), 1);
}

// One file is loaded under two scene names, so any difference comes from the name alone. In the
// menu the set gets neither a holder nor its link to the hub.
TEST(WeaponStart, NoHolderInTheMainMenu) {
    pf::test::TempDir dir;
    const std::string scene = dir.write("weapon_scene.json", R"({
        "templates": {"holder": {"objects": [
            {"id": 1, "name": "holder"}, {"id": 2, "name": "create_point", "parent": 1}]}},
        "objects": [
            {"id": 1, "name": "Game", "components": [
                {"type": "sc_game", "fields": {"weapon_ob": {"template": "holder"}}}, {"type": "sc_weapon_info"}]},
            {"id": 2, "name": "man", "components": [
                {"type": "sc_man", "fields": {"hand_r": {"ref": 3}}}, {"type": "sc_weapon"}]},
            {"id": 3, "name": "hand", "parent": 2}]})");
    for (const char* name : {"MainMenu", "City"}) {
        SCOPED_TRACE(name);
        test::GameWorld g;
        g.scenes->setBuildList({{"MainMenu", scene}, {"City", scene}});
        // An empty optional means that the load succeeded. Failing here is fatal because the
        // lookups below would dereference null.
        ASSERT_EQ(g.scenes->loadNow(name), std::nullopt);
        g.frames(1);
        auto* set = g.world.find("man")->getComponent<sc_weapon>();
        const bool menu = std::string(name) == "MainMenu";
        EXPECT_EQ(static_cast<bool>(set->weapon_ob), !menu);
        EXPECT_EQ(static_cast<bool>(set->game_script), !menu);
        EXPECT_EQ(g.world.find("man/hand")->transform().childCount(), menu ? 0 : 1);
    }
}

// The unarmed entry takes the same path as a real weapon, sound included, but gets no model
// because its entry has none.
TEST_F(WeaponTest, GivingIndexZeroToAnEmptySetMakesTheUnarmedSlotWithTheNewWeaponSound) {
    armed({0});
    sc_weapon* set = person.set;
    ASSERT_EQ(set->weapon.size(), 1u);
    EXPECT_EQ(set->weapon[0].index, 0);
    EXPECT_FALSE(set->weapon[0]._transform);
    auto wg = plays("wg");
    ASSERT_EQ(wg.size(), 1u);
    EXPECT_FLOAT_EQ(wg[0].volume, 0.2f);
    expectNear(wg[0].position, person.object->transform().position());
}

TEST_F(WeaponTest, GivingANewWeaponAppendsACopyWithItsModelAtTheCreatePoint) {
    armed({0, 1});
    sc_weapon* set = person.set;
    ASSERT_EQ(set->weapon.size(), 2u);
    EXPECT_EQ(set->weapon_index, 0);  // no selection yet
    EXPECT_EQ(plays("wg").size(), 2u);
    // A reference into the slot list, valid here because nothing more is given while it is in use.
    const ClassWeapon& s = set->weapon[1];
    const ClassWeapon& e = h.table->weapon[1];
    EXPECT_EQ(s.index, 1);
    EXPECT_EQ(s._name, "pistol");
    EXPECT_EQ(s.type, e.type);
    EXPECT_EQ(s.bullets, e.bullets);
    EXPECT_EQ(s.clips, e.clips);
    EXPECT_EQ(s.max_bullets, e.max_bullets);
    EXPECT_EQ(s.max_clips, e.max_clips);
    EXPECT_FLOAT_EQ(s._return, e._return);
    EXPECT_FLOAT_EQ(s.max_return, e.max_return);
    EXPECT_FLOAT_EQ(s.min_return, e.min_return);
    EXPECT_FLOAT_EQ(s.recovery_return, e.recovery_return);
    EXPECT_FLOAT_EQ(s.fire_rate, e.fire_rate);
    EXPECT_FLOAT_EQ(s.fire_wait, e.fire_wait);
    EXPECT_FLOAT_EQ(s.range, e.range);
    EXPECT_FLOAT_EQ(s.bot_rate, e.bot_rate);
    EXPECT_FLOAT_EQ(s.power, e.power);
    EXPECT_EQ(s.force, e.force);
    EXPECT_FLOAT_EQ(s.bullet_speed, e.bullet_speed);
    EXPECT_EQ(s.bullet_count, e.bullet_count);
    EXPECT_EQ(s.cross, e.cross);
    EXPECT_EQ(s._camera, e._camera);
    EXPECT_EQ(s.auto_target, e.auto_target);
    // The two-component value is padded with a zero so that the helper for three-component vectors
    // can compare it.
    expectNear({s.target_type.x, s.target_type.y, 0}, {1, 4, 0});
    EXPECT_EQ(s.sound_shoot, shot);
    // Not part of a slot.
    EXPECT_FALSE(s.prefab);
    EXPECT_EQ(s.shoot_num, 0);
    EXPECT_FLOAT_EQ(s.exp_radius, 0);

    pf::Object* m = model(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name(), "pistol_model");
    EXPECT_EQ(m->transform().parent(), &set->weapon_ob->transform());
    pf::Transform* point = set->weapon_ob->transform().find("create_point");
    // World positions are compared because the model hangs under the holder itself and not under
    // the create point, so its local pose has to carry the point's offset.
    expectNear(m->transform().position(), point->position());
    // A quaternion and its negative describe the same rotation, so the absolute dot product is
    // compared with 1 instead of comparing components.
    EXPECT_NEAR(std::abs(pf::dot(m->transform().rotation(), point->rotation())), 1.f, 1e-5f);
    EXPECT_TRUE(m->activeSelf());  // only a selection hides models
}

TEST_F(WeaponTest, GivingAnOwnedWeaponAddsItsMaxClipsAndNothingElse) {
    armed({0, 1});
    sc_weapon* set = person.set;
    // Lowered from 3 so that the sum tells the sources apart: max_clips gives 1 + 2 = 3, while
    // adding the entry's clips would give 4.
    set->weapon[1].clips = 1;
    const int children = set->weapon_ob->transform().childCount();
    set->WeaponGive(1);
    EXPECT_EQ(set->weapon.size(), 2u);
    EXPECT_EQ(set->weapon[1].clips, 3);  // 1 + max_clips 2
    // Both sounds come from the initial gives; the refill adds none. The unchanged child count
    // below likewise rules out a second model.
    EXPECT_EQ(plays("wg").size(), 2u);
    EXPECT_EQ(set->weapon_ob->transform().childCount(), children);
}

// The table ends at index 2, so 3 is the first one past it and -1 covers the other side. Each is
// tried twice but logged once, and the two messages are tracked separately.
TEST_F(WeaponTest, GivingAnIndexOutsideTheTableDoesNothingAndLogsOnce) {
    armed({0});
    pf::LogCapture log;
    for (int i = 0; i < 2; ++i) {
        person.set->WeaponGive(3);
        person.set->WeaponGive(-1);
    }
    EXPECT_EQ(person.set->weapon.size(), 1u);
    EXPECT_EQ(plays("wg").size(), 1u);
    EXPECT_EQ(log.count("No entry 3 in weapon table"), 1);
    EXPECT_EQ(log.count("No entry -1 in weapon table"), 1);
}

TEST_F(WeaponTest, ASetArmedBeforeItsStartFindsTheTableAndUsesTheHolderItCarries) {
    Person cop = makePerson("cop", {0, 0, 0});
    pf::Object* own = g.world.createObject("own_holder", &cop.hand->transform());
    pf::Object* point = g.world.createObject("create_point", &own->transform());
    point->transform().setLocalPosition({0, 0, 1});
    cop.set->weapon_ob = own;
    // No frame has run since this person was made, so the set has to find the weapon table by
    // itself, and the model goes under the holder it was given.
    cop.set->WeaponGive(0);
    cop.set->WeaponGive(2);
    ASSERT_EQ(cop.set->weapon.size(), 2u);
    EXPECT_EQ(cop.set->weapon_info_script.get(), h.table);
    ASSERT_TRUE(cop.set->weapon[1]._transform);
    EXPECT_EQ(cop.set->weapon[1]._transform->parent(), &own->transform());
    expectNear(cop.set->weapon[1]._transform->position(), point->transform().position());
}

TEST_F(WeaponTest, EverySelectionLevelsTheAimResetsTheSpreadAndShowsOnlyItsModel) {
    armed({0, 1, 2});
    sc_weapon* set = person.set;
    pf::Animator* anim = person.animator;
    struct Step {
        int slot;
        int type;
        float minReturn;
        float maxReturn;
    };
    // Slot 2 appears twice in a row because selecting the current slot again must still do all the
    // work and play the sound. The step back to slot 0 checks that both models are hidden.
    const Step steps[] = {{1, 1, 0.5f, 3}, {2, 2, 1, 5}, {2, 2, 1, 5}, {0, 0, 0, 0}, {1, 1, 0.5f, 3}};
    size_t sounds = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.slot);
        // Aim and spread are disturbed before each selection, so a step that skipped its reset
        // could not pass on values left by the one before.
        anim->setFloat("aim_ver", 7);
        set->now_return = 9;
        set->WeaponSelect(st.slot);
        EXPECT_EQ(plays("wo").size(), ++sounds);
        EXPECT_EQ(set->weapon_index, st.slot);
        EXPECT_EQ(anim->getInt("weapon"), st.type);
        EXPECT_FLOAT_EQ(anim->getFloat("aim_ver"), 0);
        EXPECT_FLOAT_EQ(set->min_return, st.minReturn);
        EXPECT_FLOAT_EQ(set->max_return, st.maxReturn);
        EXPECT_FLOAT_EQ(set->now_return, st.minReturn);
        for (int s : {1, 2}) EXPECT_EQ(model(s)->activeSelf(), s == st.slot) << "slot " << s;
        // The unarmed slot has no model and therefore no children to compare with.
        if (st.slot != 0) {
            pf::Object* m = model(st.slot);
            EXPECT_EQ(set->shoot_point.get(), &m->transform().find("shoot_point")->object());
            EXPECT_EQ(set->particle.get(), &m->transform().find("particle")->object());
            ASSERT_TRUE(set->muzzle_flash);
            EXPECT_EQ(set->muzzle_flash.get(), &m->transform().find("muzzle_flash")->object());
            // The flash is active when the model is created, so selecting has to switch it off or
            // it would show before any shot.
            EXPECT_FALSE(set->muzzle_flash->activeSelf());
        }
    }
    expectNear(plays("wo").back().position, person.object->transform().position());
    EXPECT_FLOAT_EQ(plays("wo").back().volume, 0.2f);
}

// The refusal comes before any effect: index, spread, sound and animator all keep their state. The
// 9 is a marker that a reset would have replaced by the slot's minimum.
TEST_F(WeaponTest, SelectionIsRefusedDuringAReloadAndWorksAfterIt) {
    armed({0, 1});
    sc_weapon* set = person.set;
    set->reload = true;
    set->now_return = 9;
    set->WeaponSelect(1);
    EXPECT_EQ(set->weapon_index, 0);
    EXPECT_FLOAT_EQ(set->now_return, 9);
    EXPECT_TRUE(plays("wo").empty());
    EXPECT_EQ(person.animator->getInt("weapon"), 0);
    set->reload = false;
    set->WeaponSelect(1);
    EXPECT_EQ(set->weapon_index, 1);
    EXPECT_EQ(person.animator->getInt("weapon"), 1);
}

// A set that is switched off gets no frame step, so selecting a weapon must enable it again for
// its trigger to work.
TEST_F(WeaponTest, SelectionSwitchesADisabledSetBackOn) {
    armed({0, 1});
    person.set->setEnabled(false);
    person.set->WeaponSelect(1);
    EXPECT_TRUE(person.set->enabled());
}

// Both bad positions leave the pistol selected and its model visible, so the range check has to
// come before the old model is hidden.
TEST_F(WeaponTest, SelectingAMissingSlotDoesNothingAndLogsOnce) {
    armed({0, 1});
    sc_weapon* set = person.set;
    set->WeaponSelect(1);
    pf::LogCapture log;
    for (int i = 0; i < 2; ++i) {
        set->WeaponSelect(2);
        set->WeaponSelect(-1);
    }
    EXPECT_EQ(set->weapon_index, 1);
    EXPECT_EQ(plays("wo").size(), 1u);
    EXPECT_TRUE(model(1)->activeSelf());
    EXPECT_EQ(log.count("No entry 2 in weapon slots"), 1);
    EXPECT_EQ(log.count("No entry -1 in weapon slots"), 1);
}

TEST_F(WeaponTest, WeaponSelectTypeSelectsTheSlotHoldingThatTableIndex) {
    // The order makes position and table index differ: index 1 sits in slot 2, so treating the
    // argument as a slot position would select the wrong weapon.
    armed({0, 2, 1});
    sc_weapon* set = person.set;
    // No slot holds index 7, and the call then changes nothing and plays no sound.
    set->WeaponSelectType(7);
    EXPECT_EQ(set->weapon_index, 0);
    EXPECT_TRUE(plays("wo").empty());
    set->WeaponSelectType(1);
    EXPECT_EQ(set->weapon_index, 2);
    EXPECT_EQ(plays("wo").size(), 1u);
}

TEST_F(WeaponTest, WeaponSelectInvokeSelectsSlotOneWhenCalledByName) {
    armed({0, 1});
    // The call goes through the method's name, so the name is part of the contract and renaming
    // the method would break delayed calls like this one.
    g.world.invoke(*person.set, "WeaponSelectInvoke", 0.5);
    // The checks stand on either side of the half second, at 29 and 31 frames, so rounding in the
    // summed frame time cannot decide the result.
    g.frames(29);
    EXPECT_EQ(person.set->weapon_index, 0);
    g.frames(2);
    EXPECT_EQ(person.set->weapon_index, 1);
}

// A remembered position of 0 means slot 1, the first armed one; other values name the slot
// directly. The amount is added to that slot's clips, so the pistol goes from 3 to 8 and the rifle
// from 4 to 9. If the slot does not exist, nothing is added or stored.
TEST_F(WeaponTest, AddBulletsSelectWeaponAddsClipsToTheRememberedOrFirstArmedSlot) {
    struct Case {
        const char* label;
        std::vector<int> give;
        int current;
        bool isPlayer;
        std::vector<int> clipsAfter;
        std::optional<std::pair<const char*, int>> stored;
    };
    const Case cases[] = {
        {"one slot, nothing remembered: no change", {0}, 0, true, {0}, std::nullopt},
        {"two slots: slot 1", {0, 1}, 0, false, {0, 8}, std::nullopt},
        {"the remembered slot", {0, 1, 2}, 2, false, {0, 3, 9}, std::nullopt},
        {"the player's clips are stored", {0, 2, 1}, 0, true, {0, 9, 3}, std::pair{"weapon_2", 9}},
        {"the player's remembered slot is stored", {0, 2, 1}, 2, true, {0, 4, 8}, std::pair{"weapon_1", 8}},
        {"a remembered slot the set lacks: nothing", {0, 1}, 5, true, {0, 3}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared for each case so that the key count below proves exactly one write, or none.
        g.prefs->deleteAll();
        person.set->weapon.clear();
        for (int i : c.give) person.set->WeaponGive(i);
        person.set->weapon_current = c.current;
        person.man->player = c.isPlayer;
        // Sent by name with the amount as its argument, so the receiving method must keep both its
        // name and its integer parameter.
        person.object->sendMessage("AddBulletsSelectWeapon", 5);
        std::vector<int> clips;
        for (auto& s : person.set->weapon) clips.push_back(s.clips);
        EXPECT_EQ(clips, c.clipsAfter);
        EXPECT_EQ(person.set->weapon_index, 0);  // nothing is selected
        if (c.stored) {
            EXPECT_EQ(g.prefs->getInt(c.stored->first, -1), c.stored->second);
            EXPECT_EQ(g.prefs->keys().size(), 1u);
        } else {
            EXPECT_TRUE(g.prefs->keys().empty());
        }
    }
}

// Works on the preferences alone, using the entry's clips: a missing key counts as zero, so the
// pistol gives 0 + 3 = 3, and the rifle adds 4 to the stored 4. The rifle is not even owned here,
// and an index outside the table writes no key.
TEST_F(WeaponTest, WeaponSaveIncClipsAddsTheTablesClipsToTheStoredValue) {
    armed({0, 1});
    person.set->weapon[1].clips = 50;  // the slot's own count does not matter
    person.set->WeaponSaveIncClips(1);
    EXPECT_EQ(g.prefs->getInt("weapon_1"), 3);
    g.prefs->setInt("weapon_2", 4);
    person.set->WeaponSaveIncClips(2);
    EXPECT_EQ(g.prefs->getInt("weapon_2"), 8);
    person.set->WeaponSaveIncClips(9);
    EXPECT_FALSE(g.prefs->hasKey("weapon_9"));
}

// Aiming raises the owner's fire flag and the animator's, and passes the first argument on as the
// vertical aim. EndFire lowers both flags, and it is sent by name to the whole object.
TEST_F(WeaponTest, RotateToAimsTheOwnerAndEndFireStopsIt) {
    armed({0, 1});
    for (bool isPlayer : {false, true}) {
        SCOPED_TRACE(isPlayer ? "player" : "npc");
        person.man->player = isPlayer;
        person.set->RotateTo(-12, 80);
        EXPECT_TRUE(person.man->fire);
        EXPECT_FLOAT_EQ(person.animator->getFloat("aim_ver"), -12);
        EXPECT_TRUE(person.animator->getBool("fire"));
        person.object->sendMessage("EndFire");
        EXPECT_FALSE(person.man->fire);
        EXPECT_FALSE(person.animator->getBool("fire"));
    }
}

TEST_F(WeaponTest, AimingTurnsThePlayersCharacterTwentyDegreesPastTheYaw) {
    armed({0, 1});
    // The yaw is the same for both, 80 degrees; the player's character ends at 80 + 20 = 100.
    for (auto [isPlayer, expected] : {std::pair{false, 80.f}, std::pair{true, 100.f}}) {
        SCOPED_TRACE(isPlayer ? "player" : "npc");
        person.object->transform().setEulerAngles({0, 0, 0});
        person.man->player = isPlayer;
        // The aim is repeated before every frame for 120 frames, which gives a gradual turn time
        // to settle to within the one degree allowed below.
        for (int i = 0; i < 120; ++i) {
            person.set->RotateTo(0, 80);
            g.frames(1);
        }
        EXPECT_NEAR(person.object->transform().eulerAngles().y, expected, 1.0f);
    }
}

// A set alone on an object has neither owner nor animator to write to, so both calls must check
// for them first. The set's own trigger must also stay down.
TEST_F(WeaponTest, AimingHooksOfASetWithoutOwnerOrAnimatorDoNothing) {
    pf::Object* bare = g.world.createObject("bare");
    auto* set = bare->addComponent<sc_weapon>();
    g.frames(1);
    set->RotateTo(5, 5);
    set->EndFire();
    EXPECT_FALSE(set->fire);
}

}  // namespace
}  // namespace city
