// The light cycles of both systems on a fixed 1/60 s frame: the phase lengths and their order, the walk
// phase and its crossing flags, manual mode, the start index, the lamps shown per status, and
// intersections with missing lights, lamps or crossing nodes.
#include "traffic/WendmarIntersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "tests/support/game_world.h"
#include "tests/support/temp_dir.h"
#include "traffic/WendmarTrafficLight.h"

namespace city {
namespace {

using Status = WendmarTrafficLight::Status;
constexpr float kFrame = 1.f / 60.f;
// A wait ends in the first frame that reaches its end, so each phase may run up to a frame long, and the
// next pass starts a frame later.
constexpr float kSlack = 2.5f * kFrame;

// Stands for a pedestrian crossing node: the intersection needs only its wait flag.
class CrossingProbe : public pf::Component {
    PF_COMPONENT(CrossingProbe)
  public:
    bool m_waitAtNode = false;
    static void reflect(pf::TypeBuilder<CrossingProbe>& t) { t.PF_FIELD(m_waitAtNode); }
};

// A component without the flag, wrongly listed as a crossing node.
class NotACrossing : public pf::Component {
    PF_COMPONENT(NotACrossing)
  public:
    static void reflect(pf::TypeBuilder<NotACrossing>&) {}
};

void registerProbes() {
    pf::registerComponent<CrossingProbe>();
    pf::registerComponent<NotACrossing>();
}

struct Change {
    double time;
    Status status;
};

struct LightWorld : test::GameWorld {
    pf::Object* root = nullptr;
    WendmarIntersection* ix = nullptr;
    std::vector<pf::Ref<WendmarTrafficLight>> lights;
    std::vector<std::vector<Change>> changes;
    std::vector<CrossingProbe*> crossings;
    std::vector<std::vector<Change>> crossingChanges;  // RED: wait, GREEN: walk
    double t0 = -1;

    LightWorld() {
        registerProbes();
        root = world.createObject("Intersection");
        ix = root->addComponent<WendmarIntersection>();
    }

    // A light object under the intersection with red, yellow and green lamp children.
    WendmarTrafficLight* addLight(float green = 5, bool lamps = true) {
        pf::Object* o = world.createObject("Light" + std::to_string(lights.size()), &root->transform());
        o->setTag("TrafficLight");
        auto* l = o->addComponent<WendmarTrafficLight>();
        l->m_greenDuration = green;
        if (lamps) {
            l->m_lightRed = world.createObject("red", &o->transform());
            l->m_lightYellow = world.createObject("yellow", &o->transform());
            l->m_lightGreen = world.createObject("green", &o->transform());
        }
        lights.emplace_back(l);
        changes.emplace_back();
        return l;
    }
    CrossingProbe* addCrossing() {
        auto* c = world.createObject("crossing")->addComponent<CrossingProbe>();
        ix->m_pedestrianNodes.emplace_back(c);
        crossings.push_back(c);
        crossingChanges.emplace_back();
        return c;
    }

    void sample() {
        const double t = world.time().time;
        if (t0 < 0) t0 = t;
        for (size_t i = 0; i < lights.size(); ++i) {
            if (!lights[i]) continue;
            const Status s = lights[i]->m_status;
            if (changes[i].empty() || changes[i].back().status != s) changes[i].push_back({t - t0, s});
        }
        for (size_t i = 0; i < crossings.size(); ++i) {
            const Status s = crossings[i]->m_waitAtNode ? Status::RED : Status::GREEN;
            auto& c = crossingChanges[i];
            if (c.empty() || c.back().status != s) c.push_back({t - t0, s});
        }
    }
    void run(float seconds) {
        const auto n = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < n; ++i) {
            frames(1, kFrame);
            sample();
        }
    }
    // The time the light entered the status for the k-th time (k from 0), or -1.
    double entered(size_t light, Status s, int k = 0) const {
        for (const Change& c : changes[light])
            if (c.status == s && k-- == 0) return c.time;
        return -1;
    }
};

bool shown(const pf::Ref<pf::Object>& lamp) {
    return lamp.get() && lamp->activeSelf();
}

TEST(WendmarIntersection, SingleSystemGivesEachLightGreenYellowAndAllRedInTurn) {
    LightWorld g;
    for (int i = 0; i < 3; ++i) g.addLight();
    g.ix->Refresh();
    g.run(30);

    ASSERT_EQ(g.ix->m_lights.size(), 3u);
    // Each light's turn: green 5 s, yellow 2 s, all red 2 s; the next light's green a frame after that.
    for (size_t i = 0; i < 3; ++i) {
        const double green = g.entered(i, Status::GREEN);
        SCOPED_TRACE("light " + std::to_string(i));
        EXPECT_NEAR(green, 9.0 * static_cast<double>(i), kSlack * (1 + static_cast<float>(i)));
        const double yellow = g.entered(i, Status::YELLOW);
        EXPECT_NEAR(yellow - green, 5, kSlack);
        const double red = g.entered(i, Status::RED, i == 0 ? 0 : 1);
        EXPECT_NEAR(red - yellow, 2, kSlack);
    }
    // The all-red phase: light 1 turns green 2 s after light 0 turned red, and every light was red then.
    EXPECT_NEAR(g.entered(1, Status::GREEN) - g.entered(0, Status::RED), 2, kSlack);
    EXPECT_NEAR(g.entered(0, Status::GREEN, 1), 27, 4 * kSlack) << "light 0 again after the last light";
    EXPECT_EQ(g.ix->m_walkSequence, 0) << "no crossing nodes, no walk steps counted";
    EXPECT_TRUE(g.ix->m_active);
}

TEST(WendmarIntersection, DualSystemAlternatesGroupsWithTheFirstLightsGreen) {
    struct Case {
        const char* name;
        bool emptyFirstEntryInA;
        bool groupBEmpty;
        double aGreen, bGreenStart;
    };
    const Case cases[] = {
        {"first light of A sets the green", false, false, 5, 9},
        {"an empty first entry is skipped", true, false, 8, 12},
        {"an empty group passes with no light green", false, true, 5, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightWorld g;
        g.ix->m_intersectionSystem = WendmarIntersection::IntersectionSystem::DUAL;
        WendmarTrafficLight* a0 = g.addLight(5);
        WendmarTrafficLight* a1 = g.addLight(8);
        if (c.emptyFirstEntryInA) g.ix->m_lightsA.emplace_back();
        if (!c.emptyFirstEntryInA) g.ix->m_lightsA.emplace_back(a0);
        g.ix->m_lightsA.emplace_back(a1);
        if (!c.groupBEmpty) {
            g.ix->m_lightsB.emplace_back(g.addLight(3));
            g.ix->m_lightsB.emplace_back(g.addLight(3));
        }
        g.ix->Refresh();
        g.run(c.groupBEmpty ? 16 : 20);

        const size_t a = c.emptyFirstEntryInA ? 1 : 0;
        EXPECT_NEAR(g.entered(a, Status::GREEN), 0, kSlack);
        EXPECT_NEAR(g.entered(a, Status::YELLOW), c.aGreen, kSlack);
        EXPECT_NEAR(g.entered(a, Status::RED), c.aGreen + 2, kSlack);
        EXPECT_NEAR(g.entered(1, Status::YELLOW), c.aGreen, kSlack) << "the whole group turns together";
        if (c.groupBEmpty) {
            // B's turn runs only its yellow and all-red waits: A is green again 4 s after its red began.
            EXPECT_NEAR(g.entered(a, Status::GREEN, 1) - g.entered(a, Status::RED), 2 + 4, 2 * kSlack);
            continue;
        }
        EXPECT_EQ(g.changes[2].front().status, Status::RED) << "B red while A is green";
        EXPECT_NEAR(g.entered(2, Status::GREEN), c.bGreenStart, 2 * kSlack);
        EXPECT_NEAR(g.entered(2, Status::YELLOW) - g.entered(2, Status::GREEN), 3, kSlack);
        EXPECT_NEAR(g.entered(3, Status::GREEN), g.entered(2, Status::GREEN), 1e-9);
        EXPECT_NEAR(g.entered(a, Status::GREEN, 1), c.bGreenStart + 3 + 2 + 2, 3 * kSlack);
    }
}

TEST(WendmarIntersection, WalkPhaseFollowsEveryFourthStepWithCrossingAllowedForPartOfIt) {
    LightWorld g;
    for (int i = 0; i < 4; ++i) g.addLight();
    CrossingProbe* n0 = g.addCrossing();
    CrossingProbe* n1 = g.addCrossing();
    g.ix->m_pedestrianNodes.emplace_back();  // an empty entry is skipped
    g.ix->Refresh();
    g.run(1);
    EXPECT_TRUE(n0->m_waitAtNode) << "crossing forbidden while the lights cycle";
    EXPECT_EQ(g.ix->m_walkSequence, 1);
    g.run(55);

    // Four turns of 9 s end at about 36 s; then all red with crossing allowed for 6 x 0.4 s.
    for (auto* changes : {&g.crossingChanges[0], &g.crossingChanges[1]}) {
        ASSERT_GE(changes->size(), 3u);
        EXPECT_EQ((*changes)[0].status, Status::RED);
        EXPECT_EQ((*changes)[1].status, Status::GREEN);
        EXPECT_NEAR((*changes)[1].time, 36, 5 * kSlack);
        EXPECT_EQ((*changes)[2].status, Status::RED);
        EXPECT_NEAR((*changes)[2].time - (*changes)[1].time, 2.4, kSlack);
    }
    const double walk = g.crossingChanges[0][1].time;
    const double walkEnd = g.crossingChanges[0][2].time + 3.6;
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("light " + std::to_string(i));
        // No light turns green during the walk phase, and light 0 is next after it.
        for (const Change& c : g.changes[i])
            if (c.status == Status::GREEN) {
                EXPECT_FALSE(c.time > walk && c.time < walkEnd - kFrame);
            }
    }
    EXPECT_NEAR(g.entered(0, Status::GREEN, 1), walkEnd, 2 * kSlack);
    EXPECT_NEAR(g.entered(1, Status::GREEN, 1) - g.entered(0, Status::GREEN, 1), 9, 2 * kSlack)
        << "the next walk phase waits for four more steps";
    EXPECT_TRUE(n1->m_waitAtNode);
}

TEST(WendmarIntersection, DualSystemCountsEachGroupTurnAsAStep) {
    LightWorld g;
    g.ix->m_intersectionSystem = WendmarIntersection::IntersectionSystem::DUAL;
    g.ix->m_walkSequenceMax = 2;
    g.ix->m_lightsA.emplace_back(g.addLight());
    g.ix->m_lightsB.emplace_back(g.addLight());
    g.addCrossing();
    g.ix->Refresh();
    g.run(26);
    // A's turn and B's turn (9 s each), then the walk phase, then A again.
    ASSERT_GE(g.crossingChanges[0].size(), 3u);
    EXPECT_NEAR(g.crossingChanges[0][1].time, 18, 3 * kSlack);
    EXPECT_NEAR(g.entered(0, Status::GREEN, 1), 24, 4 * kSlack);
}

TEST(WendmarIntersection, ManualModeRunsOnePassAndLeavesEveryLightRed) {
    LightWorld g;
    g.ix->m_automatic = false;
    g.ix->m_intersectionSystem = WendmarIntersection::IntersectionSystem::DUAL;
    g.ix->m_lightsA.emplace_back(g.addLight());
    g.ix->m_lightsB.emplace_back(g.addLight());
    g.ix->Refresh();
    g.run(1);
    EXPECT_TRUE(g.ix->m_active);
    g.run(20);
    EXPECT_NEAR(g.entered(0, Status::YELLOW), 5, kSlack);
    EXPECT_NEAR(g.entered(0, Status::RED), 7, kSlack);
    EXPECT_EQ(g.lights[0]->m_status, Status::RED);
    EXPECT_EQ(g.lights[1]->m_status, Status::RED);
    EXPECT_EQ(g.entered(1, Status::GREEN), -1) << "group B never gets its turn";
    EXPECT_FALSE(g.ix->m_active);
    EXPECT_FALSE(g.ix->m_lightsAGreen);
}

TEST(WendmarIntersection, StartIndexPastTheLightsStartsAtTheFirstLight) {
    struct Case {
        int index;
        size_t firstGreen;
    };
    for (const Case c : {Case{7, 0}, Case{3, 0}, Case{-2, 0}, Case{2, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.index);
        LightWorld g;
        for (int i = 0; i < 3; ++i) g.addLight();
        g.ix->m_lightIndex = c.index;
        g.ix->Refresh();
        g.run(1);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(g.lights[i]->m_status, i == c.firstGreen ? Status::GREEN : Status::RED);
    }
}

TEST(WendmarIntersection, NotActivatedOnStartLeavesTheLightsUntilAsked) {
    LightWorld g;
    g.ix->m_activateOnStart = false;
    g.addLight()->m_status = Status::YELLOW;
    g.addLight();
    g.ix->Refresh();
    g.run(2);
    EXPECT_FALSE(g.ix->m_active);
    EXPECT_EQ(g.lights[0]->m_status, Status::YELLOW);
    g.ix->ActivateLights();
    g.ix->ActivateLights();  // a second call while running starts nothing more
    g.run(0.5f);
    EXPECT_EQ(g.lights[0]->m_status, Status::GREEN);
    EXPECT_EQ(g.lights[1]->m_status, Status::RED);
    g.run(10);
    EXPECT_EQ(g.lights[1]->m_status, Status::GREEN) << "one cycle only: light 1 green from about 9 s";
}

TEST(WendmarIntersection, LampsShowTheStatusThroughTheCycle) {
    LightWorld g;
    WendmarTrafficLight* l0 = g.addLight();
    g.addLight();
    g.ix->Refresh();
    struct Step {
        float runFor;  // seconds, from the previous step
        bool red, yellow, green;
    };
    const Step steps[] = {
        {1, false, false, true},  // green
        {5, false, true, false},  // yellow at 6 s
        {2, true, false, false},  // all red at 8 s
        {3, true, false, false},  // light 1's green at 11 s
    };
    for (const Step& s : steps) {
        g.run(s.runFor);
        SCOPED_TRACE(g.world.time().time);
        EXPECT_EQ(shown(l0->m_lightRed), s.red);
        EXPECT_EQ(shown(l0->m_lightYellow), s.yellow);
        EXPECT_EQ(shown(l0->m_lightGreen), s.green);
    }
    EXPECT_TRUE(shown(g.lights[1]->m_lightGreen));
    EXPECT_FALSE(shown(g.lights[1]->m_lightRed));
}

TEST(WendmarIntersection, LightsAreCollectedDepthFirstAndFindTheirIntersection) {
    test::GameWorld g;
    pf::Object* root = g.world.createObject("Intersection");
    pf::Object* a = g.world.createObject("a", &root->transform());
    pf::Object* a1 = g.world.createObject("a1", &a->transform());
    pf::Object* b = g.world.createObject("b", &root->transform());
    // Lights created before their intersection find it when the list is rebuilt, not at creation.
    auto* early = root->addComponent<WendmarTrafficLight>();
    auto* ix = root->addComponent<WendmarIntersection>();
    auto* lb = b->addComponent<WendmarTrafficLight>();
    auto* la1 = a1->addComponent<WendmarTrafficLight>();
    auto* la = a->addComponent<WendmarTrafficLight>();
    ix->m_activateOnStart = false;
    ix->FindAllLights();
    const std::vector<WendmarTrafficLight*> expected{early, la, la1, lb};
    ASSERT_EQ(ix->m_lights.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ix->m_lights[i].get(), expected[i]) << i;
    EXPECT_EQ(early->m_intersection.get(), nullptr);
    EXPECT_EQ(la1->m_intersection.get(), ix);
    EXPECT_EQ(lb->m_intersection.get(), ix);

    // A light under no intersection keeps its status and lamps.
    pf::Object* lone = g.world.createObject("lone");
    auto* l = lone->addComponent<WendmarTrafficLight>();
    g.frames(60);
    EXPECT_EQ(l->m_intersection.get(), nullptr);
    EXPECT_EQ(l->m_status, Status::GREEN);
}

TEST(WendmarTrafficLight, SetStatusShowsOnlyTheStatusLamp) {
    struct Case {
        Status status;
        bool arrows;
    };
    const Case cases[] = {{Status::GREEN, false}, {Status::YELLOW, false}, {Status::RED, false},
                          {Status::GREEN, true},  {Status::YELLOW, true},  {Status::RED, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.status)) + (c.arrows ? " with arrows" : ""));
        test::GameWorld g;
        pf::Object* o = g.world.createObject("light");
        auto make = [&](const char* n) {
            return pf::Ref<pf::Object>(g.world.createObject(n, &o->transform()));
        };
        // Lamps set before creation, as a scene sets them.
        auto* l = o->addComponent<WendmarTrafficLight>();
        l->m_lightRed = make("r");
        l->m_lightYellow = make("y");
        l->m_lightGreen = make("g");
        l->m_lightRedArrow = make("ra");
        l->m_lightYellowArrow = make("ya");
        l->m_lightGreenArrow = make("ga");
        l->SetStatus(c.status, c.arrows);
        EXPECT_EQ(l->m_status, c.status);
        EXPECT_EQ(shown(l->m_lightRed), c.status == Status::RED);
        EXPECT_EQ(shown(l->m_lightYellow), c.status == Status::YELLOW);
        EXPECT_EQ(shown(l->m_lightGreen), c.status == Status::GREEN);
        // Without arrows they keep their state (all shown here: set after creation).
        EXPECT_EQ(shown(l->m_lightRedArrow), !c.arrows || c.status == Status::RED);
        EXPECT_EQ(shown(l->m_lightYellowArrow), !c.arrows || c.status == Status::YELLOW);
        EXPECT_EQ(shown(l->m_lightGreenArrow), !c.arrows || c.status == Status::GREEN);
    }
}

TEST(WendmarTrafficLight, CreationShowsTheRedArrowAndStartAddsThePoleBox) {
    test::GameWorld g;
    pf::Object* o = g.world.createObject("light");
    pf::Object* ra = g.world.createObject("ra", &o->transform());
    pf::Object* ya = g.world.createObject("ya", &o->transform());
    ya->setActive(true);
    ra->setActive(false);
    pf::Object* pole = g.world.createObject("Light_ChamferBox01_pole", &o->transform());
    pf::Object* other = g.world.createObject("ChamferBox02", &o->transform());
    pf::Object* deep = g.world.createObject("ChamferBox01", &pole->transform());
    // A scene sets the fields before creation: add the component on an inactive object, set, activate.
    o->setActive(false);
    auto* l = o->addComponent<WendmarTrafficLight>();
    l->m_lightRedArrow = ra;
    l->m_lightYellowArrow = ya;
    o->setActive(true);
    EXPECT_TRUE(ra->activeSelf());
    EXPECT_FALSE(ya->activeSelf());
    g.frames(1);
    auto* box = pole->getComponent<pf::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isTrigger);
    EXPECT_FLOAT_EQ(box->size.x, 0.79f);
    EXPECT_FLOAT_EQ(box->size.y, 10.37f);
    EXPECT_FLOAT_EQ(box->size.z, 0.54f);
    EXPECT_FLOAT_EQ(box->center.y, 0.f);
    EXPECT_EQ(other->getComponent<pf::BoxCollider>(), nullptr);
    EXPECT_EQ(deep->getComponent<pf::BoxCollider>(), nullptr) << "direct children only";
}

TEST(WendmarTrafficLight, AMissingMainLampLeavesTheLampsButRecordsTheStatus) {
    for (int missing = 0; missing < 3; ++missing) {
        SCOPED_TRACE(missing);
        test::GameWorld g;
        pf::Object* o = g.world.createObject("light");
        auto* l = o->addComponent<WendmarTrafficLight>();
        pf::Ref<pf::Object>* slots[] = {&l->m_lightRed, &l->m_lightYellow, &l->m_lightGreen};
        for (int i = 0; i < 3; ++i)
            if (i != missing) *slots[i] = g.world.createObject("lamp", &o->transform());
        l->SetStatus(Status::RED, true);
        EXPECT_EQ(l->m_status, Status::RED);
        for (int i = 0; i < 3; ++i)
            if (i != missing) {
                EXPECT_TRUE(shown(*slots[i])) << "left as placed";
            }
    }
}

TEST(WendmarIntersection, ASceneIntersectionCollectsItsLightsAndCrossingNodesAtLoad) {
    test::GameWorld g;
    registerProbes();
    pf::test::TempDir tmp;
    const std::string file = tmp.write("crossing.scene.json", R"({"name": "Crossing", "objects": [
        {"id": 1, "name": "Intersection", "components": [{"type": "WendmarIntersection", "fields": {
            "m_intersectionSystem": 1, "m_lightsA": [{"ref": 2, "component": "WendmarTrafficLight"}],
            "m_lightsB": [{"ref": 3, "component": "WendmarTrafficLight"}, null],
            "m_walkSequenceMax": 1,
            "m_pedestrianNodes": [{"ref": 9, "component": "CrossingProbe"}, null]}}]},
        {"id": 2, "name": "North", "tag": "TrafficLight", "parent": 1, "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": true}},
            {"type": "WendmarTrafficLight", "fields": {"m_greenDuration": 4,
                "m_lightRed": {"ref": 4}, "m_lightYellow": {"ref": 5}, "m_lightGreen": {"ref": 6}}}]},
        {"id": 3, "name": "East", "tag": "TrafficLight", "parent": 1, "components": [
            {"type": "WendmarTrafficLight"}]},
        {"id": 4, "name": "red", "parent": 2},
        {"id": 5, "name": "yellow", "parent": 2},
        {"id": 6, "name": "green", "parent": 2},
        {"id": 7, "name": "ChamferBox01", "parent": 2},
        {"id": 9, "name": "crossing", "components": [{"type": "CrossingProbe"}]}]})");
    ASSERT_EQ(g.scenes->loadNow(file), std::nullopt);
    pf::Object* o = g.world.find("Intersection");
    ASSERT_NE(o, nullptr);
    auto* ix = o->getComponent<WendmarIntersection>();
    auto* north = g.world.find("North")->getComponent<WendmarTrafficLight>();
    auto* east = g.world.find("East")->getComponent<WendmarTrafficLight>();
    auto* node = g.world.find("crossing")->getComponent<CrossingProbe>();
    ASSERT_EQ(ix->m_lights.size(), 2u);
    EXPECT_EQ(ix->m_lights[0].get(), north);
    EXPECT_EQ(ix->m_lights[1].get(), east);
    EXPECT_EQ(north->m_intersection.get(), ix);
    EXPECT_EQ(ix->CrossingNodes().size(), 1u);

    g.frames(1);
    EXPECT_EQ(north->m_status, Status::GREEN);
    EXPECT_EQ(east->m_status, Status::RED);
    EXPECT_TRUE(node->m_waitAtNode);
    EXPECT_TRUE(shown(north->m_lightGreen));
    EXPECT_FALSE(shown(north->m_lightRed));
    EXPECT_NE(g.world.find("ChamferBox01")->getComponent<pf::BoxCollider>(), nullptr);
    // North's 4 s green, yellow and all red, then the walk phase after this single step.
    g.frames(static_cast<int>(8.2f / kFrame));
    EXPECT_FALSE(node->m_waitAtNode);
    EXPECT_EQ(north->m_status, Status::RED);
    EXPECT_EQ(east->m_status, Status::RED);
}

TEST(WendmarIntersection, MissingLightsLampsAndNodesAreSkipped) {
    // No lights at all, in both systems: the cycle runs on and changes nothing.
    for (auto system :
         {WendmarIntersection::IntersectionSystem::SINGLE, WendmarIntersection::IntersectionSystem::DUAL}) {
        LightWorld g;
        g.ix->m_intersectionSystem = system;
        g.addCrossing();
        g.run(30);
        EXPECT_TRUE(g.ix->m_active);
        EXPECT_TRUE(g.ix->m_lights.empty());
    }

    // Lights destroyed in the middle of a cycle, lamps destroyed, a node of the wrong kind: logged, skipped.
    pf::LogCapture log;
    LightWorld g;
    for (int i = 0; i < 3; ++i) g.addLight();
    g.ix->m_pedestrianNodes.emplace_back(g.world.createObject("odd")->addComponent<NotACrossing>());
    CrossingProbe* n = g.addCrossing();
    g.ix->Refresh();
    g.run(2);
    g.world.destroy(g.lights[0]->m_lightYellow.get());
    g.world.destroy(&g.lights[1]->object());
    g.run(60);
    EXPECT_EQ(g.ix->m_lights.size(), 3u);
    EXPECT_TRUE(log.contains("light 1 is gone"));
    EXPECT_TRUE(log.contains("no m_waitAtNode"));
    EXPECT_GE(g.crossingChanges[0].size(), 3u) << "the real crossing node still walks";
    EXPECT_TRUE(n->m_waitAtNode);
    // Light 2 still gets its turns: green about every 9 + 9 s (light 1's turn is skipped).
    EXPECT_GE(g.entered(2, Status::GREEN, 2), 0);
    // Light 0 lost its yellow lamp while green: it still turned red for the cars, its lamps stayed green.
    EXPECT_GE(g.entered(0, Status::RED), 0);
    EXPECT_TRUE(shown(g.lights[0]->m_lightGreen));
    EXPECT_FALSE(shown(g.lights[0]->m_lightRed));
}

}  // namespace
}  // namespace city
