/*
 * Drives the sc_game hub through small worlds and checks what it leaves in the settings store, the
 * scene, the log and the audio records. Most tests build their scene with makeHub, which runs the
 * creation step only; the start step and the timers need g.frames, so the place of that call
 * decides which step is being tested. The helper scenes add a helicopter slot, crime-scene markers
 * or a ring of witnesses. Tests that loop over cases with different settings build a new world for
 * each case, so stored keys and timers do not carry over.
 */
#include "core/sc_game.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "characters/sc_band.h"
#include "characters/sc_bot.h"
#include "core/sc_place_death.h"
#include "player/sc_minimap.h"
#include "tests/core/hub_scene.h"
#include "vehicles/sc_vehicle.h"

namespace city {
namespace {

using test::expectNear;
using test::makeHub;

// Starts before the hub and reads the settings store, like the house components that rely on the
// first-run keys.
class FirstStarter : public pf::Component {
    PF_COMPONENT(FirstStarter)
  public:
    static void reflect(pf::TypeBuilder<FirstStarter>&) {}
    void start() override {
        // Everything is captured at this moment because the test asks what was already stored when
        // the first start ran, which could not be told from the store afterwards.
        started = true;
        hadHouse = world().prefs().hasKey("house_0");
        // The default of -99 tells a missing key from a stored 0.
        startHouse = world().prefs().getInt("start_house2", -99);
    }
    bool started = false;
    bool hadHouse = false;
    int startHouse = -99;
};

// A witness whose voice operations record when they were called.
class WitnessMan : public sc_man {
    PF_COMPONENT(WitnessMan)
  public:
    // Both operations are registered on this type, so a call by name on a WitnessMan reaches the
    // recording versions below.
    static void reflect(pf::TypeBuilder<WitnessMan>& t) {
        t.base<sc_man>().PF_OP(VoiceDeath).PF_OP(VoiceBandDeath);
    }
    // The world time is kept with the name so that a test can check the delay as well as the
    // choice of voice.
    void VoiceDeath() { calls.push_back({"VoiceDeath", world().time().time}); }
    void VoiceBandDeath() { calls.push_back({"VoiceBandDeath", world().time().time}); }
    std::vector<std::pair<std::string, double>> calls;
};

// Stands in for the real minimap and writes each request down as text, in call order. The
// overrides do not call the base, so no icons are made.
class RecordingMinimap : public sc_minimap {
    PF_COMPONENT(RecordingMinimap)
  public:
    static void reflect(pf::TypeBuilder<RecordingMinimap>& t) { t.base<sc_minimap>(); }
    void CreateMinimapObject(int icon, pf::Object* obj, pf::Vec3 position) override {
        // Only x is recorded, and std::to_string writes it with six decimals, so 7 becomes
        // "7.000000".
        calls.push_back("create " + std::to_string(icon) + " " + obj->name() + " " +
                        std::to_string(position.x));
    }
    void DeleteMinimapObject(pf::Object* obj, pf::Object* icon) override {
        calls.push_back("delete " + obj->name() + " " + icon->name());
    }
    void DeleteAllMinimapObject() override { calls.push_back("delete all"); }
    std::vector<std::string> calls;
};

class HubTest : public ::testing::Test {
  protected:
    // The types are registered before a test adds them to an object. FirstStarter gets -1000 as
    // its order so that it starts ahead of the hub. The record behind log-once lines is not tied
    // to a world, so it is cleared here; otherwise a line already logged by an earlier test would
    // be missing from this one.
    void SetUp() override {
        pf::registerComponent<FirstStarter>(-1000);
        pf::registerComponent<WitnessMan>();
        pf::registerComponent<RecordingMinimap>();
        pf::resetLogOnce();
    }
    test::GameWorld g;
};

TEST_F(HubTest, FirstRunKeysExistBeforeAnyStartAndThePlayerStartsAtHouseZero) {
    pf::Object* house0 = test::makePoint(g, "house0", {5, 0, 6}, {0, 45, 0});
    pf::Object* home = test::makePoint(g, "home", {-1, 0, -1});
    FirstStarter* probe = nullptr;
    // The probe is added while the object is still staged, so it is committed together with the
    // hub and starts in the same frame.
    makeHub(g, [&](test::Hub& h) {
        probe = h.game->addComponent<FirstStarter>();
        h.hub->spawn_player_point = {house0};
        h.hub->HomePoint = home;
    });
    // The creation step wrote them; no start has run yet.
    EXPECT_EQ(g.prefs->getInt("house_0", -1), 1);
    // Read with a default of -1, so a missing key cannot pass for house 0.
    EXPECT_EQ(g.prefs->getInt("start_house2", -1), 0);
    g.frames(1);
    // Fatal because the probe's other fields still hold their defaults if it never started.
    ASSERT_TRUE(probe->started);
    EXPECT_TRUE(probe->hadHouse);
    EXPECT_EQ(probe->startHouse, 0);
    pf::Object* player = g.world.find("player");
    expectNear(player->transform().position(), {5, 0, 6});
}

TEST_F(HubTest, ALaterRunKeepsTheStoredHouseKeys) {
    // A stored start_house2 alone marks a later run: the first-run keys are not filled in one by
    // one, so house_0 stays absent although nothing has set it.
    g.prefs->setInt("start_house2", 1);
    makeHub(g);
    EXPECT_FALSE(g.prefs->hasKey("house_0"));
    EXPECT_EQ(g.prefs->getInt("start_house2"), 1);
}

TEST_F(HubTest, CreationTakesThePlayerFromTheControllerOnTheSameObject) {
    // No frame is run, so both links must come from the creation step and not from start.
    test::Hub h = makeHub(g);
    EXPECT_EQ(h.hub->player.get(), h.player);
    EXPECT_EQ(h.hub->player_sc.get(), h.controller);
}

TEST_F(HubTest, StartReadsTheOptionsAndScalesTheViewDistanceObjectByWholeHundreds) {
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, int>> keys;
        int language, carDamage;
        float fog;
    };
    // The distance is divided as an integer: 299 / 100 and 250 / 100 both give 2, and 99 / 100
    // gives 0. With the key absent the value is 0 and the object is scaled to nothing.
    const Case cases[] = {
        {"absent keys read 0", {}, 0, 0, 0},
        {"299 gives 2", {{"language2", 1}, {"car_damage2", 1}, {"camera_distance2", 299}}, 1, 1, 2},
        {"250 gives 2", {{"camera_distance2", 250}}, 0, 0, 2},
        {"100 gives 1", {{"language2", 0}, {"camera_distance2", 100}}, 0, 0, 1},
        {"99 gives 0", {{"camera_distance2", 99}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::GameWorld w;
        for (auto& [k, v] : c.keys) w.prefs->setInt(k, v);
        // Set to something other than 60 first, so the check below shows that the start step
        // changed it.
        w.world.time().targetFrameRate = 30;
        pf::Object* fog = w.world.createObject("fog");
        test::Hub h = makeHub(w, [&](test::Hub& hh) { hh.hub->fog = fog; });
        w.frames(1);
        EXPECT_EQ(h.hub->language, c.language);
        EXPECT_EQ(h.hub->car_damage, c.carDamage);
        expectNear(fog->transform().localScale(), {c.fog, c.fog, c.fog});
        EXPECT_EQ(w.world.time().targetFrameRate, 60);
        EXPECT_EQ(h.hub->spawner.get(), h.spawner);
        EXPECT_EQ(h.spawner->resets, 1);  // the end of the start step
    }
}

TEST_F(HubTest, UpdateCameraDistanceReadsTheKeyAnewAndResetsTheSpawnDistances) {
    pf::Object* fog = g.world.createObject("fog");
    test::Hub h = makeHub(g, [&](test::Hub& hh) { hh.hub->fog = fog; });
    // Before the start step the keeper is looked up on demand.
    g.prefs->setInt("camera_distance2", 512);
    // The operation is called by name and no frame has run, so the hub has to find the spawner
    // itself. 512 / 100 gives a scale of 5.
    h.game->sendMessage("UpdateCameraDistance");
    expectNear(fog->transform().localScale(), {5, 5, 5});
    EXPECT_EQ(h.hub->spawner.get(), h.spawner);
    EXPECT_EQ(h.spawner->resets, 1);
}

TEST_F(HubTest, ThePlayerStartsAtThePointTheStoreNames) {
    enum class Expect { Police, House1, Home };
    struct Case {
        const char* label;
        int spawnPoint2;
        int startHouse;
        bool house1Set;
        Expect where;
    };
    // SpawnPoint2 of 1 sends the player to the police point even though house 1 is stored and has
    // a point. Otherwise start_house2 is an index into a list of two: 1 picks the second entry,
    // while an empty entry, 7 and -1 all fall back to HomePoint without reading outside the list.
    const Case cases[] = {
        {"after a death by the police", 1, 1, true, Expect::Police},
        {"a house with a point", 0, 1, true, Expect::House1},
        {"an empty entry", 0, 1, false, Expect::Home},
        {"past the end of the list", 0, 7, true, Expect::Home},
        {"a negative house number", 0, -1, true, Expect::Home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::GameWorld w;
        w.prefs->setInt("SpawnPoint2", c.spawnPoint2);
        w.prefs->setInt("start_house2", c.startHouse);
        pf::Object* house0 = test::makePoint(w, "house0", {1, 0, 1}, {0, 10, 0});
        pf::Object* house1 = test::makePoint(w, "house1", {20, 1, 30}, {0, 90, 0});
        pf::Object* home = test::makePoint(w, "home", {-5, 0, 8}, {0, 180, 0});
        pf::Object* police = test::makePoint(w, "police", {100, 2, -40}, {0, 270, 0});
        test::Hub h = makeHub(w, [&](test::Hub& hh) {
            hh.hub->spawn_player_point = {house0, c.house1Set ? house1 : nullptr};
            hh.hub->HomePoint = home;
            hh.hub->PoliceDedaptmentPoint = police;
        });
        w.frames(1);
        pf::Object* expected = c.where == Expect::Police ? police : c.where == Expect::House1 ? house1 : home;
        expectNear(h.player->transform().position(), expected->transform().position());
        // A quaternion and its negative are the same rotation, so the absolute value of the dot
        // product is compared with 1.
        EXPECT_NEAR(std::abs(pf::dot(h.player->transform().rotation(), expected->transform().rotation())),
                    1.f, 1e-5f);
        EXPECT_EQ(w.prefs->getInt("start_house2"), c.startHouse);  // a bad stored value is left alone
    }
}

// A hub with helicopter slot 0 and the pilot template; the scene flags the slot as wanted.
struct HeliScene {
    test::Hub h;
    pf::Object* point = nullptr;
};

// Each flag removes one condition for the helicopter's return: its template, its point or the
// request for it. The slot's lists are matched by index, and the tests use only index 0.
HeliScene makeHeliScene(test::GameWorld& g, bool withTemplate, bool withPoint, bool wanted) {
    HeliScene s;
    s.point = test::makePoint(g, "heli_point", {40, 30, -20}, {0, 135, 0});
    pf::TemplateRef heli = test::makeTemplate(g, "police_heli", R"([
        {"id": 1, "name": "police_heli", "components": [
          {"type": "sc_vehicle", "fields": {"dellete": false, "place": [{}]}}]}])");
    // The template's position of 3, 4, 5 is there to be recognised later: the pilot keeps x and z
    // and has only y replaced.
    pf::TemplateRef pilot = test::makeTemplate(g, "cop", R"([
        {"id": 1, "name": "cop", "position": [3, 4, 5], "components": [
          {"type": "sc_man", "fields": {"cop": true}}, {"type": "sc_bot"}]}])");
    s.h = makeHub(g, [&](test::Hub& hh) {
        if (withTemplate) hh.hub->helecopter_ob = {heli};
        if (withPoint) hh.hub->helecopter_point = {s.point};
        // The slot exists but is empty, which together with the wanted flag is what lets the timer
        // run.
        hh.hub->helecopter = {nullptr};
        hh.hub->helecopter_active = {wanted};
        hh.info->man_ob = {pilot};
    });
    return s;
}

// Frames of 0.25 s add up exactly, so 120 of them are 30 s on the dot.
constexpr float kQuarter = 0.25f;

TEST_F(HubTest, TheHelicopterReturnsOnTheFirstFramePastThirtySeconds) {
    HeliScene s = makeHeliScene(g, true, true, true);
    sc_game* hub = s.h.hub;
    // The comparison is strict: 120 frames bring the timer to exactly 30 and nothing happens, and
    // the next one reaches 30.25 and makes the helicopter.
    g.frames(120, kQuarter);
    EXPECT_FALSE(hub->helecopter[0]);
    EXPECT_FLOAT_EQ(hub->hele_timer, 30.f);
    g.frames(1, kQuarter);
    ASSERT_TRUE(hub->helecopter[0]);
    // The timer restarts from zero and does not keep the extra 0.25 s.
    EXPECT_FLOAT_EQ(hub->hele_timer, 0.f);
    EXPECT_TRUE(hub->helecopter_active[0]);

    pf::Object* heli = hub->helecopter[0].get();
    expectNear(heli->transform().position(), {40, 30, -20});
    EXPECT_NEAR(std::abs(pf::dot(heli->transform().rotation(), s.point->transform().rotation())), 1.f, 1e-5f);
    pf::Object* pilot = g.world.find("cop");
    ASSERT_NE(pilot, nullptr);
    // The pilot is put far below the city, not at the helicopter; only its height differs from the
    // template.
    expectNear(pilot->transform().position(), {3, -10000, 5});
    auto* man = pilot->getComponent<sc_man>();
    EXPECT_FALSE(man->dellete);
    // The hub hands itself to both components of the pilot, so neither has to look it up.
    EXPECT_EQ(man->game_sc.get(), hub);
    EXPECT_EQ(pilot->getComponent<sc_bot>()->game_sc.get(), hub);
    EXPECT_TRUE(heli->getComponent<sc_vehicle>()->dellete == false);  // the template's own flag stays

    // While the slot holds a live helicopter the timer stands still.
    g.frames(200, kQuarter);
    // Those 200 frames are 50 s, more than enough for a second helicopter if the timer had run.
    EXPECT_FLOAT_EQ(hub->hele_timer, 0.f);
    EXPECT_EQ(g.world.findObjectsOfType<sc_vehicle>().size(), 1u);

    // A destroyed helicopter is replaced 30 s later.
    g.world.destroy(heli);
    // The reference to a destroyed object tests false, so the slot counts as empty again and needs
    // no clearing. It takes 121 frames for the same reason as the first time.
    g.frames(121, kQuarter);
    EXPECT_TRUE(hub->helecopter[0]);
    EXPECT_EQ(g.world.findObjectsOfType<sc_vehicle>().size(), 1u);
}

TEST_F(HubTest, NoHelicopterWhileTheSlotIsNotWanted) {
    HeliScene s = makeHeliScene(g, true, true, false);
    g.frames(200, kQuarter);
    EXPECT_FALSE(s.h.hub->helecopter[0]);
    // The timer does not even count while the slot is unwanted, so the full 30 s would begin only
    // once the flag is set.
    EXPECT_FLOAT_EQ(s.h.hub->hele_timer, 0.f);
}

TEST_F(HubTest, AHelicopterSlotWithoutTemplateOrPointLogsOnceAndMakesNothing) {
    struct Case {
        const char* label;
        bool withTemplate, withPoint;
    };
    for (const Case& c : {Case{"no template", false, true}, Case{"no point", true, false}}) {
        SCOPED_TRACE(c.label);
        // Cleared for each case, or the line logged for the missing template would keep the
        // missing point from being logged.
        pf::resetLogOnce();
        test::GameWorld w;
        HeliScene s = makeHeliScene(w, c.withTemplate, c.withPoint, true);
        pf::LogCapture log;
        // 250 frames are 62.5 s, and the attempts fall at 30.25 and 60.5 s because a failed one
        // also restarts the timer. The count of 1 below therefore shows that the second attempt
        // was silent.
        w.frames(250, kQuarter);  // two attempts, 30 s apart
        EXPECT_FALSE(s.h.hub->helecopter[0]);
        EXPECT_EQ(w.world.findObjectsOfType<sc_vehicle>().size(), 0u);
        // No pilot either: template and point are both checked before anything is made, so a
        // failed attempt leaves no stray person.
        EXPECT_EQ(w.world.find("cop"), nullptr);
        EXPECT_EQ(log.count("no helicopter"), 1);
    }
}

// A hub with the crime-scene template; bodies and killers are plain people.
struct CrimeScene {
    test::Hub h;
    pf::Object* killer = nullptr;
    pf::Object* other = nullptr;
};

CrimeScene makeCrimeScene(test::GameWorld& g) {
    CrimeScene s;
    // The template lies at y = -50, so a marker found at the body's position must have been moved
    // there by the hub.
    pf::TemplateRef marker = test::makeTemplate(g, "place_death", R"([
        {"id": 1, "name": "place_death", "position": [0, -50, 0], "components": [{"type": "sc_place_death"}]}])");
    // No build points are stored, so FindBuildPoint returns the position it is given and the
    // markers land exactly on the bodies.
    s.h = makeHub(g, [&](test::Hub& hh) { hh.hub->place_death_ob = marker; });
    s.killer = g.world.createObject("killer");
    s.killer->addComponent<sc_man>();
    s.other = g.world.createObject("other_killer");
    s.other->addComponent<sc_man>();
    return s;
}

pf::Object* body(test::GameWorld& g, pf::Vec3 at) {
    pf::Object* b = test::makePoint(g, "body", at);
    b->addComponent<sc_man>()->death = true;
    return b;
}

TEST_F(HubTest, CreatePDReinforcesTheKillersSceneNearbyAndOpensANewOneFarther) {
    CrimeScene s = makeCrimeScene(g);
    sc_game* hub = s.h.hub;
    hub->CreatePD(body(g, {0, 0, 0}), s.killer);
    ASSERT_EQ(hub->place_death.size(), 1u);
    pf::Object* first = hub->place_death[0].get();
    auto* pd = first->getComponent<sc_place_death>();
    // A new scene starts with a car_count of 2, and each reinforcement adds one.
    EXPECT_EQ(pd->car_count, 2);
    EXPECT_EQ(pd->killer.get(), s.killer);
    EXPECT_TRUE(pd->man);
    // The link runs both ways: the scene knows its killer, and the killer's sc_man points back to
    // the scene.
    EXPECT_EQ(s.killer->getComponent<sc_man>()->place_death.get(), first);
    expectNear(first->transform().position(), {0, 0, 0});  // no build points: the body's position

    struct Step {
        const char* label;
        pf::Vec3 bodyAt;
        bool otherKiller;
        size_t markers;
        int firstCarCount;
        pf::Vec3 firstAt;
    };
    // Distances are measured from where the scene is now, not where it began. After the first step
    // it stands at 99.5, so a body at 199.5 is exactly 100 away, which is not below the limit, and
    // opens a second one. The body at 90 is then 9.5 m from the first scene and 109.5 m from the
    // second, and the other killer's scene does not count although it is close, so the first is
    // reinforced to 4 and moved.
    const Step steps[] = {
        {"same killer, 99.5 m away: reinforced and moved", {99.5f, 0, 0}, false, 1, 3, {99.5f, 0, 0}},
        {"same killer, exactly 100 m from the moved scene: a new one",
         {199.5f, 0, 0},
         false,
         2,
         3,
         {99.5f, 0, 0}},
        {"another killer beside the first scene: a new one", {99.5f, 0, 1}, true, 3, 3, {99.5f, 0, 0}},
        {"same killer again near the first scene: the first one still wins",
         {90, 0, 0},
         false,
         3,
         4,
         {90, 0, 0}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.label);
        hub->CreatePD(body(g, st.bodyAt), st.otherKiller ? s.other : s.killer);
        EXPECT_EQ(hub->place_death.size(), st.markers);
        EXPECT_EQ(pd->car_count, st.firstCarCount);
        expectNear(first->transform().position(), st.firstAt);
    }
    // New scenes are appended, so index 2 is the one opened by the third step.
    EXPECT_EQ(s.other->getComponent<sc_man>()->place_death.get(), hub->place_death[2].get());
}

TEST_F(HubTest, CreatePDWithoutKillerMatchesOnlyScenesWithoutKiller) {
    CrimeScene s = makeCrimeScene(g);
    sc_game* hub = s.h.hub;
    hub->CreatePD(body(g, {0, 0, 0}), nullptr);
    hub->CreatePD(body(g, {10, 0, 0}), nullptr);
    ASSERT_EQ(hub->place_death.size(), 1u);
    // No killer counts as a value of its own: the second body matches the first scene, taking the
    // count from 2 to 3. A named killer at the same spot gets a separate scene.
    EXPECT_EQ(hub->place_death[0]->getComponent<sc_place_death>()->car_count, 3);
    hub->CreatePD(body(g, {10, 0, 0}), s.killer);
    EXPECT_EQ(hub->place_death.size(), 2u);
    // A destroyed marker is passed over.
    g.world.destroy(hub->place_death[0].get());
    hub->CreatePD(body(g, {0, 0, 0}), nullptr);
    // The destroyed marker keeps its entry in the list, so the size grows to 3. Code that walks
    // place_death has to expect empty references.
    EXPECT_EQ(hub->place_death.size(), 3u);
}

// The numbers in `control` are indices into the same point_man_build list that holds the point, so
// the order of that list matters.
std::shared_ptr<ClassPointMan> buildPoint(pf::Vec3 at, std::vector<int> control) {
    auto p = std::make_shared<ClassPointMan>();
    p->_position = at;
    p->controll_point = std::move(control);
    return p;
}

TEST_F(HubTest, FindBuildPointTakesTheNearestPointBelowTwentyMetres) {
    struct Case {
        const char* label;
        std::vector<std::shared_ptr<ClassPointMan>> points;
        pf::Vec3 expected;
        size_t nearAdded;
    };
    const pf::Vec3 from{0, 0, 0};
    // In the second row the point at 5 m is nearest and its control list holds 3, so the result is
    // entry 3 at x = 60, not the near point itself. Equal distances keep the earlier entry, as
    // only a smaller one replaces it. A nearest point without control points ends the search: the
    // one at 4 m is not tried, and the given position comes back. In the last row index 1 is
    // listed twice and is added twice.
    const Case cases[] = {
        {"no build points", {}, from, 0},
        {"nearest below 20 m with one control point",
         {buildPoint({15, 0, 0}, {2}), buildPoint({5, 0, 0}, {3}), buildPoint({50, 0, 0}, {}),
          buildPoint({60, 0, 0}, {})},
         {60, 0, 0},
         1},
        {"equal distances: the first in list order",
         {buildPoint({0, 0, 8}, {2}), buildPoint({8, 0, 0}, {3}), buildPoint({70, 0, 0}, {}),
          buildPoint({80, 0, 0}, {})},
         {70, 0, 0},
         1},
        {"exactly 20 m is too far", {buildPoint({20, 0, 0}, {1}), buildPoint({90, 0, 0}, {})}, from, 0},
        {"the nearest has no control points",
         {buildPoint({3, 0, 0}, {}), buildPoint({4, 0, 0}, {0})},
         from,
         0},
        {"every control point is added",
         {buildPoint({1, 0, 0}, {1, 1}), buildPoint({30, 0, 0}, {})},
         {30, 0, 0},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::GameWorld w;
        pf::TemplateRef marker = test::makeTemplate(w, "place_death", R"([
            {"id": 1, "name": "place_death", "components": [{"type": "sc_place_death"}]}])");
        test::Hub h = makeHub(w, [&](test::Hub& hh) { hh.store->point_man_build = c.points; });
        pf::Object* m = pf::instantiate(w.world, *marker.get());
        auto* pd = m->getComponent<sc_place_death>();
        // The call has two results: the returned position, and the control points added to the
        // marker with have_point set.
        expectNear(h.hub->FindBuildPoint(from, m), c.expected);
        EXPECT_EQ(pd->have_point, c.nearAdded > 0);
        ASSERT_EQ(pd->near_point.size(), c.nearAdded);
        if (c.nearAdded) expectNear(pd->near_point[0]->_position, c.expected);
        // Repeated calls add the control points again.
        h.hub->FindBuildPoint(from, m);
        // The list is not cleared between calls, so one added point becomes two and two become
        // four.
        EXPECT_EQ(pd->near_point.size(), 2 * c.nearAdded);
    }
}

TEST_F(HubTest, FindBuildPointDrawsAmongTheControlPoints) {
    test::Hub h = makeHub(g, [&](test::Hub& hh) {
        // The near point names the entries at 100, 200 and 300, so x / 100 tells which one was
        // drawn.
        hh.store->point_man_build = {buildPoint({2, 0, 0}, {1, 2, 3}), buildPoint({100, 0, 0}, {}),
                                     buildPoint({200, 0, 0}, {}), buildPoint({300, 0, 0}, {})};
    });
    std::vector<int> seen(4, 0);
    // With even draws the chance that one of the three is missed in 60 tries is below one in a
    // billion.
    for (int i = 0; i < 60; ++i) {
        // The marker may be null; the position is still chosen.
        const pf::Vec3 p = h.hub->FindBuildPoint({0, 0, 0}, nullptr);
        const int k = static_cast<int>(p.x / 100);
        // Fatal because k is used as an index into `seen` straight after.
        ASSERT_TRUE(k >= 1 && k <= 3 && p.x == 100.f * k) << p.x;
        ++seen[static_cast<size_t>(k)];
    }
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
}

TEST_F(HubTest, GetPositionKillerMovesOnlyAnExistingMarker) {
    CrimeScene s = makeCrimeScene(g);
    // The build point at 500 is far from the body at the origin, so CreatePD leaves the marker on
    // the body. Once the killer stands at 510 it is 10 m away, and its control point 1 gives 540,
    // 0, 7.
    s.h.store->point_man_build = {buildPoint({500, 0, 0}, {1}), buildPoint({540, 0, 7}, {})};
    s.h.hub->GetPositionKiller(s.killer);  // no marker yet: nothing happens
    // A null killer has to be accepted without effect, just like one that has no marker yet.
    s.h.hub->GetPositionKiller(nullptr);
    s.h.hub->CreatePD(body(g, {0, 0, 0}), s.killer);
    pf::Object* marker = s.h.hub->place_death[0].get();
    expectNear(marker->transform().position(), {0, 0, 0});
    s.killer->transform().setPosition({510, 0, 0});
    s.h.hub->GetPositionKiller(s.killer);
    expectNear(marker->transform().position(), {540, 0, 7});
    EXPECT_TRUE(marker->getComponent<sc_place_death>()->have_point);
}

// The hub's death cries for type 0 and a ring of people around a body at the origin.
struct DeathScene {
    test::Hub h;
    pf::Object* body = nullptr;
    std::vector<std::pair<std::string, WitnessMan*>> people;
};

// Places one person for each rule: 19.9 m is near enough and exactly 20 m is not, while someone
// seated in a vehicle or dead is left out at any distance. The gang member, 5 m away (3 and 4
// along the axes), has an sc_band and should use the other voice.
DeathScene makeDeathScene(test::GameWorld& g, std::vector<ClassSound> cries) {
    DeathScene s;
    s.h = makeHub(g, [&](test::Hub& hh) { hh.hub->sound_death = std::move(cries); });
    auto person = [&](const std::string& name, pf::Vec3 at) {
        pf::Object* o = test::makePoint(g, name, at);
        auto* m = o->addComponent<WitnessMan>();
        // The hub's `man` list is where it looks for witnesses; `people` keeps the same persons by
        // name for the checks.
        s.h.hub->man.push_back(o);
        s.people.push_back({name, m});
        return m;
    };
    s.body = person("body", {0, 0, 0})->gameObject().get();
    // The body is in the list as well, at distance 0, and only its death flag keeps it from
    // speaking about itself.
    s.body->getComponent<WitnessMan>()->death = true;
    person("near", {19.9f, 0, 0});
    person("at_twenty", {0, 0, 20});
    person("seated", {5, 0, 0})->doing = "sit_vehicle";
    person("dead", {0, 5, 0})->death = true;
    person("gang", {-3, 0, 4})->gameObject()->addComponent<sc_band>();
    pf::Object* gone = test::makePoint(g, "gone", {1, 0, 0});
    // Registered first and destroyed afterwards, so the list holds a dead reference that the hub
    // has to pass over.
    s.h.hub->man.push_back(gone);
    g.world.destroy(gone);
    // The player is registered too, close by.
    s.h.player->transform().setPosition({2, 0, 0});
    s.h.hub->man.push_back(s.h.player);
    return s;
}

void expectWitnessCalls(test::GameWorld& g, DeathScene& s) {
    // Nobody may speak within the call to Death itself; the voices are only scheduled there.
    for (auto& [name, m] : s.people) EXPECT_TRUE(m->calls.empty()) << name;
    g.frames(59);  // just under 1 s
    for (auto& [name, m] : s.people) EXPECT_TRUE(m->calls.empty()) << name;
    // Together with the 59 frames before, this is 301 frames, or about 5.02 s, just past the
    // longest delay.
    g.frames(4 * 60 + 2);  // past 5 s
    for (auto& [name, m] : s.people) {
        SCOPED_TRACE(name);
        if (name == "near" || name == "gang") {
            ASSERT_EQ(m->calls.size(), 1u);
            EXPECT_EQ(m->calls[0].first, name == "gang" ? "VoiceBandDeath" : "VoiceDeath");
            // No frame had run before Death, so the recorded world time is also the delay. The
            // upper limit allows one extra frame, because a voice due at 5 s is heard on the first
            // frame that reaches it.
            EXPECT_GE(m->calls[0].second, 1.0);
            EXPECT_LE(m->calls[0].second, 5.0 + 1.0 / 60 + 1e-6);
        } else {
            EXPECT_TRUE(m->calls.empty());
        }
    }
}

TEST_F(HubTest, DeathCriesAtTheBodyAndNearWitnessesSpeakLater) {
    ClassSound cries;
    cries.sound = {test::makeClip("cry_a"), test::makeClip("cry_b")};
    DeathScene s = makeDeathScene(g, {cries});
    s.h.hub->Death(0, s.body);
    auto shots = test::audioRecords(g).records(pf::AudioEvent::PointOneShot);
    ASSERT_EQ(shots.size(), 1u);
    // The cry is drawn from the set, so either clip is right.
    EXPECT_TRUE(shots[0].clip == "cry_a" || shots[0].clip == "cry_b") << shots[0].clip;
    expectNear(shots[0].position, {0, 0, 0});
    EXPECT_FLOAT_EQ(shots[0].volume, 1.f);
    expectWitnessCalls(g, s);
}

TEST_F(HubTest, DeathWithoutACrySetIsSilentButWitnessesStillSpeak) {
    struct Case {
        const char* label;
        std::vector<ClassSound> cries;
    };
    // The two cases differ in where the lookup ends: in the first, type 0 is past the end of the
    // list; in the second, the set exists but has no clip to draw.
    for (const Case& c : {Case{"no set for the type", {}}, Case{"an empty set", {ClassSound{}}}}) {
        SCOPED_TRACE(c.label);
        test::GameWorld w;
        DeathScene s = makeDeathScene(w, c.cries);
        s.h.hub->Death(0, s.body);
        EXPECT_EQ(test::audioRecords(w).count(pf::AudioEvent::PointOneShot), 0u);
        expectWitnessCalls(w, s);
    }
}

TEST_F(HubTest, MinimapRequestsPassToTheMinimapUnchanged) {
    pf::Object* mapObject = g.world.createObject("MiniMap");
    auto* minimap = mapObject->addComponent<RecordingMinimap>();
    test::Hub h = makeHub(g);
    // The hub looks the minimap up in its start step, so the requests below need this frame first.
    g.frames(1);
    ASSERT_EQ(h.hub->minimap_sc.get(), minimap);
    pf::Object* target = g.world.createObject("target");
    pf::Object* icon = g.world.createObject("icon");
    h.hub->CreateMinimapObject(3, target, {7, 0, 0});
    h.hub->DeleteMinimapObject(target, icon);
    // Sent by name, which shows that the operation can also be reached through a message.
    h.game->sendMessage("DeleteAllMinimapObject");
    EXPECT_EQ(minimap->calls, (std::vector<std::string>{"create 3 target " + std::to_string(7.f),
                                                        "delete target icon", "delete all"}));
}

TEST_F(HubTest, MinimapRequestsWithoutAMinimapDoNothing) {
    pf::resetLogOnce();
    // The capture starts before the hub is made, since the note is written during creation or
    // start.
    pf::LogCapture startLog;
    test::Hub h = makeHub(g);
    g.frames(1);
    EXPECT_FALSE(h.hub->minimap_sc);
    // A city without a minimap is a normal setup: one developer line, no warning, no source path.
    std::vector<pf::LogLine> notes;
    for (const pf::LogLine& l : startLog.lines())
        if (l.text.find("minimap") != std::string::npos) notes.push_back(l);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].level, pf::LogLevel::Debug);
    EXPECT_EQ(notes[0].text.find(".cpp"), std::string::npos) << notes[0].text;
    pf::Object* target = g.world.createObject("target");
    // A second capture keeps the note from the start step out of the count below.
    pf::LogCapture log;
    for (int i = 0; i < 2; ++i) {
        h.hub->CreateMinimapObject(1, target, {});
        h.hub->DeleteMinimapObject(target, target);
        h.hub->DeleteAllMinimapObject();
    }
    // Six calls leave three lines: each of the three operations logs on its first call and is
    // silent on its second.
    EXPECT_EQ(log.count("no minimap"), 3);  // once per forwarder
    for (const pf::LogLine& l : log.lines()) EXPECT_EQ(l.level, pf::LogLevel::Debug) << l.text;
}

TEST_F(HubTest, DeveloperToolsActOnlyInDeveloperMode) {
    for (bool dev : {false, true}) {
        SCOPED_TRACE(dev ? "developer mode" : "play");
        test::GameWorld w;
        w.world.developerMode = dev;
        test::Hub h = makeHub(w);
        // Written after the hub is made, so in play mode both the money and the first-run keys are
        // there to survive ClearPrefs.
        w.prefs->setInt("money2", 5);
        pf::LogCapture log;
        h.game->sendMessage("AddMoney100000");
        // The 5 already stored makes the result readable: the key ends at 100000, not 100005, and
        // stays 5 outside developer mode.
        EXPECT_EQ(w.prefs->getInt("money2"), dev ? 100000 : 5);
        EXPECT_EQ(log.contains("AddMoney +100000"), dev);
        h.game->sendMessage("ClearPrefs");
        EXPECT_EQ(w.prefs->keys().empty(), dev);
    }
}

}  // namespace
}  // namespace city
