// Navigation: baking from colliders, agents routing around a wall, the straight-line fallback without a
// mesh, destinations off the mesh, the agent's stop controls, and agents avoiding each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/services/nav_mesh.h"
#include "platform/services/nav_mesh_agent.h"

namespace pf {
namespace {

// One fixed step of a sixtieth of a second, so the frame limits below read as time: 600 frames are
// 10 simulated seconds and 3000 are 50.
constexpr float kDt = 1.f / 60.f;
// Lies outside the walkable mask that settings() sets, so the wall is an obstacle to route round
// and its top is not offered as floor.
constexpr int kObstacleLayer = 8;

struct NavLab {
    World w{3};
    NavLab() {
        registerPhysicsComponents();
        registerNavigationComponents();
    }
    // The position is the middle of the box: the floor sits at y = -0.5 with a height of 1, which
    // puts its top at 0.
    BoxCollider* box(const char* name, Vec3 pos, Vec3 size, int layer = 0) {
        Object* o = w.createObject(name);
        o->transform().setPosition(pos);
        o->setLayer(layer);
        auto* b = o->addComponent<BoxCollider>();
        b->size = size;
        return b;
    }
    // A 20 m square floor whose top is at y = 0.
    void floor() { box("floor", {0, -0.5f, 0}, {20, 1, 20}); }
    // A wall across the straight line from x = -5 to x = 5: x in [-0.5, 0.5], z in [-6, 6], 2 m high.
    void wall() { box("wall", {0, 1, 0}, {1, 2, 12}, kObstacleLayer); }
    // Only layer 0 counts as walkable, the default layer of box(). The other fields keep their
    // defaults, so expectations such as the agent radius depend on those.
    NavMeshBuildSettings settings() const {
        NavMeshBuildSettings s;
        s.walkableMask = 1u << 0;
        return s;
    }
    NavMeshAgent* agent(Vec3 pos) {
        Object* o = w.createObject("agent");
        o->transform().setPosition(pos);
        return o->addComponent<NavMeshAgent>();
    }
    // Frames until the agent has (nearly) nothing left to go, at most `limit`.
    int runUntilArrived(NavMeshAgent& a, int limit = 3000) {
        // Arrival breaks out before the count goes up, so arriving in the first frame gives 0,
        // while a result equal to `limit` means the agent never settled.
        int n = 0;
        for (; n < limit; ++n) {
            w.frame(kDt);
            // Both halves are needed. Distance alone could hold while the agent is still moving,
            // and a low speed alone would accept a stopped agent that still has 8 m to go.
            if (a.remainingDistance() <= a.stoppingDistance + 1e-3f && a.velocity().length() < 1e-3f) break;
        }
        return n;
    }
};

// The comparisons are strict, so a point exactly on a wall face counts as outside. There is no
// lower bound on y: a position under the floor within the wall's outline also counts as inside.
bool insideWall(Vec3 p) {
    return p.x > -0.5f && p.x < 0.5f && p.z > -6 && p.z < 6 && p.y < 2;
}

TEST(NavigationTest, AgentRoutesAroundAWallAndReachesTheGoal) {
    NavLab lab;
    lab.floor();
    lab.wall();
    ASSERT_TRUE(NavMesh::install(lab.w).bake(lab.settings()));
    EXPECT_GT(NavMesh::of(lab.w)->polygonCount(), 0);

    NavMeshAgent* a = lab.agent({-5, 0, 0});
    const Vec3 goal{5, 0, 0};
    ASSERT_TRUE(a->setDestination(goal));
    EXPECT_TRUE(a->onNavMesh());
    EXPECT_EQ(a->pathStatus(), NavPathStatus::Complete);
    // Two corners would be just the start and the goal, which is the straight line through the
    // wall. This must stop the test, because the loop below looks at the corners in between.
    ASSERT_GT(a->pathCorners().size(), 2u);
    // The way round is at least the two legs past a wall end: longer than the straight 10 m.
    EXPECT_GT(a->remainingDistance(), 2 * std::sqrt(25.f + 36.f) - 0.5f);
    // Skips the first and last corner: they are the start and the goal, both at z = 0, and would
    // fail the check.
    for (size_t i = 1; i + 1 < a->pathCorners().size(); ++i)
        EXPECT_GE(std::fabs(a->pathCorners()[i].z), 6.f) << "corner " << i << " does not clear the wall end";

    Vec3 last = a->transform().position();
    int frames = 0;
    for (; frames < 3000; ++frames) {
        lab.w.frame(kDt);
        Vec3 p = a->transform().position();
        // Samples nine points along the step from the last position to this one, ends included, so
        // that passing through the wall between two frames is noticed as well as standing in it.
        for (int k = 0; k <= 8; ++k) ASSERT_FALSE(insideWall(lerp(last, p, k / 8.f))) << "frame " << frames;
        last = p;
        if (horizontalDistance(p, goal) < 0.05f) break;
    }
    // The loop ends early only on arrival, so a count of 3000 here means the goal was not reached
    // in time.
    EXPECT_LT(frames, 3000);
    EXPECT_NEAR(a->transform().position().x, goal.x, 0.05f);
    EXPECT_NEAR(a->transform().position().z, goal.z, 0.05f);
    EXPECT_NEAR(a->transform().position().y, 0.f, 0.25f);
}

TEST(NavigationTest, WithoutAMeshTheAgentHeadsStraightForTheDestination) {
    NavLab lab;
    NavMeshAgent* a = lab.agent({0, 1, 0});
    a->speed = 2;
    // The target is 3 m higher than the start. A distance in three dimensions would be about
    // 10.44, so the 10 expected below shows that height is left out.
    ASSERT_TRUE(a->setDestination({6, 4, 8}));
    EXPECT_FALSE(a->onNavMesh());
    ASSERT_EQ(a->pathCorners().size(), 2u);
    EXPECT_NEAR(a->remainingDistance(), 10.f, 1e-4f);  // horizontal: 6-8-10

    lab.w.frame(kDt);
    Vec3 d = a->desiredVelocity();
    EXPECT_NEAR(d.length(), 2.f, 1e-4f);
    EXPECT_NEAR(d.x / d.z, 6.f / 8.f, 1e-4f);
    EXPECT_FLOAT_EQ(d.y, 0.f);
    // 10 m at 2 m/s takes about 300 frames. The limit of 2000 only keeps a stuck agent from
    // looping forever.
    for (int i = 0; i < 2000 && a->remainingDistance() > 1e-3f; ++i) {
        lab.w.frame(kDt);
        Vec3 p = a->transform().position();
        // On the line from (0, 0) to (6, 8) the products x * 8 and z * 6 agree: halfway, 3 * 8 and
        // 4 * 6 are both 24. Multiplying avoids dividing by a z that starts at 0.
        ASSERT_NEAR(p.x * 8, p.z * 6, 1e-3f) << "left the straight line at frame " << i;
    }
    EXPECT_NEAR(a->transform().position().x, 6.f, 1e-3f);
    EXPECT_NEAR(a->transform().position().z, 8.f, 1e-3f);
    EXPECT_FLOAT_EQ(a->transform().position().y, 1.f);  // the fallback moves over the ground plane only
}

TEST(NavigationTest, DestinationsOffTheMeshAreClampedOrFailCleanly) {
    struct Case {
        const char* name;
        Vec3 target;
        bool accepted;
        float endX;  // where the clamped destination lies (accepted cases)
    };
    // Two metres past the edge is pulled back onto the mesh, to 10 - 0.5 = 9.5, whereas ninety
    // metres past it is refused. The end position of the refused case is not read.
    const Case cases[] = {
        {"on the mesh", {5, 0, 2}, true, 5},
        {"beside the floor's edge", {12, 0, 2}, true, 10 - 0.5f},  // the edge less the agent radius
        {"below the floor", {5, -2.5f, 2}, true, 5},
        {"far away", {100, 0, 2}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavLab lab;
        lab.floor();
        ASSERT_TRUE(NavMesh::install(lab.w).bake(lab.settings()));
        NavMeshAgent* a = lab.agent({-5, 0, 2});
        // Opened after the bake, so the warning looked for below comes from setDestination and not
        // from building the mesh.
        LogCapture log;
        EXPECT_EQ(a->setDestination(c.target), c.accepted);
        EXPECT_EQ(a->hasPath(), c.accepted);
        if (c.accepted) {
            EXPECT_NEAR(a->destination().x, c.endX, 0.3f);
            EXPECT_NEAR(a->destination().y, 0.f, 0.25f);
            lab.runUntilArrived(*a);
            // Measured against the agent's own destination, not the requested target: an agent
            // sent to x = 12 ends near 9.5 and would never be close to 12.
            EXPECT_LT(horizontalDistance(a->transform().position(), a->destination()), 0.05f);
        } else {
            EXPECT_TRUE(log.contains(LogLevel::Warning, "off the navigation mesh"));
            EXPECT_TRUE(a->pathCorners().empty());
            // Runs a frame after the refusal to show that no leftover path or velocity moves the
            // agent from where it was placed.
            lab.w.frame(kDt);
            EXPECT_EQ(a->desiredVelocity(), Vec3{});
            EXPECT_EQ(a->transform().position(), (Vec3{-5, 0, 2}));
        }
    }
}

TEST(NavigationTest, StopControlsAndPlanOnlyAgents) {
    struct Case {
        const char* name;
        bool mesh;
        void (*setUp)(NavMeshAgent&);
        float expectedRemaining;  // metres left once settled
        bool moves;
    };
    // Start and goal are 8 m apart, so an agent that stays put keeps 8 m remaining, and one with a
    // stopping distance of 2 settles with 2 m left.
    const Case cases[] = {
        {"stopping distance, stand-in", false, [](NavMeshAgent& a) { a.stoppingDistance = 2; }, 2, true},
        {"stopping distance, mesh", true, [](NavMeshAgent& a) { a.stoppingDistance = 2; }, 2, true},
        {"stopped", true, [](NavMeshAgent& a) { a.isStopped = true; }, 8, false},
        {"plans only", true, [](NavMeshAgent& a) { a.updatePosition = false; }, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavLab lab;
        if (c.mesh) {
            lab.floor();
            ASSERT_TRUE(NavMesh::install(lab.w).bake(lab.settings()));
        }
        NavMeshAgent* a = lab.agent({-4, 0, 0});
        c.setUp(*a);
        ASSERT_TRUE(a->setDestination({4, 0, 0}));
        // The two cases that do not move never meet the arrival condition and use up the whole 600
        // frames, which gives them 10 seconds in which to move wrongly.
        lab.runUntilArrived(*a, 600);
        EXPECT_NEAR(a->remainingDistance(), c.expectedRemaining, 0.05f);
        EXPECT_EQ(a->transform().position().x > -3.9f, c.moves);
        if (!c.moves) {
            EXPECT_TRUE(a->hasPath());
            bool plansOnly = !a->updatePosition;
            // An agent that only plans still says where it would go; a stopped one wants nothing.
            EXPECT_EQ(a->desiredVelocity().x > 3, plansOnly);
        }
    }
}

TEST(NavigationTest, BakeFollowsTerrainAndReportsWhatIsWrong) {
    NavLab lab;
    // A slope rising 2 m over 20 m along x.
    Object* t = lab.w.createObject("terrain");
    // The position is the terrain's corner: with a size of 20 it covers -10 to 10 on both axes.
    t->transform().setPosition({-10, 0, -10});
    auto* tc = t->addComponent<TerrainCollider>();
    tc->resolution = 5;
    tc->size = {20, 2, 20};
    tc->heights.resize(25);
    // Samples are stored row by row with x running fastest, and the rows are equal, so the ground
    // rises along x only. At x = -6, 4 m from the corner, the height is 4 / 20 * 2 = 0.4; at x = 6
    // it is 1.6. The agent's start and goal use these heights.
    for (int z = 0; z < 5; ++z)
        for (int x = 0; x < 5; ++x) tc->heights[z * 5 + x] = x / 4.f;
    NavMesh& nav = NavMesh::install(lab.w);
    ASSERT_TRUE(nav.bake(lab.settings()));
    NavMeshAgent* a = lab.agent({-6, 0.4f, 0});
    ASSERT_TRUE(a->setDestination({6, 1.6f, 0}));
    for (int i = 0; i < 2000 && a->remainingDistance() > 1e-3f; ++i) {
        lab.w.frame(kDt);
        Vec3 p = a->transform().position();
        ASSERT_NEAR(p.y, tc->sampleHeight(p), 0.3f) << "frame " << i;
    }
    EXPECT_NEAR(a->transform().position().x, 6.f, 0.05f);

    struct Bad {
        const char* name;
        void (*spoil)(NavMeshBuildSettings&);
        const char* message;
    };
    const Bad bad[] = {
        {"radius", [](NavMeshBuildSettings& s) { s.agentRadius = 0; }, "agentRadius"},
        {"slope", [](NavMeshBuildSettings& s) { s.agentMaxSlope = 90; }, "agentMaxSlope"},
        {"cell", [](NavMeshBuildSettings& s) { s.cellSize = NAN; }, "cellSize"},
        {"nothing walkable", [](NavMeshBuildSettings& s) { s.walkableMask = 1u << 20; },
         "no static collider"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // Starts again from good settings, so that one field alone is wrong and the message can be
        // tied to it.
        NavMeshBuildSettings s = lab.settings();
        b.spoil(s);
        LogCapture log;
        EXPECT_FALSE(nav.bake(s));
        EXPECT_TRUE(log.contains(b.message));
        // In the first round this shows that a failed bake also drops the good mesh baked above;
        // the later rounds start without one.
        EXPECT_FALSE(nav.hasMesh());
        // The agent falls back to the straight line at its next pass.
        ASSERT_TRUE(a->setDestination({-6, 0, 0}));
        EXPECT_FALSE(a->onNavMesh());
    }
}

// The destination is set before a mesh exists, so the agent first plans straight through the wall
// and has to replan without a second setDestination call.
TEST(NavigationTest, SurfaceComponentBakesAtStartAndAgentsReplan) {
    NavLab lab;
    lab.floor();
    lab.wall();
    NavMeshAgent* a = lab.agent({-5, 0, 0});
    ASSERT_TRUE(a->setDestination({5, 0, 0}));
    EXPECT_EQ(a->pathCorners().size(), 2u);  // no mesh yet: straight through
    auto* surface = lab.w.createObject("navigation")->addComponent<NavMeshSurface>();
    surface->walkableMask = 1u << 0;
    lab.w.frame(kDt);
    ASSERT_TRUE(NavMesh::of(lab.w)->hasMesh());
    // The first frame lets the surface bake; this second one gives the agent a pass in which the
    // mesh is already there.
    lab.w.frame(kDt);
    EXPECT_TRUE(a->onNavMesh());
    EXPECT_GT(a->pathCorners().size(), 2u);

    lab.w.unloadScene();
    // Unloading drops the mesh but leaves the navigation object itself, since it can still be
    // asked.
    EXPECT_FALSE(NavMesh::of(lab.w)->hasMesh());
}

// Two agents sent across each other's way, stepped together; what their walk looked like.
struct Encounter {
    float closest = INFINITY;     // metres between centres, horizontally
    float deviation[2] = {0, 0};  // metres: the farthest each strayed from its own straight line
    bool arrived[2] = {false, false};
};

// Taking the arrays by reference fixes their size at two. The walk runs its full length without an
// early exit, so arrival is judged where the agents end up, not where they passed through.
Encounter walkAcross(NavLab& lab, NavMeshAgent* (&agents)[2], const Vec3 (&goal)[2], int frames = 600) {
    Encounter e;
    Vec3 start[2];
    for (int i = 0; i < 2; ++i) start[i] = agents[i]->transform().position();
    for (int f = 0; f < frames; ++f) {
        lab.w.frame(kDt);
        const Vec3 p[2] = {agents[0]->transform().position(), agents[1]->transform().position()};
        e.closest = std::min(e.closest, horizontalDistance(p[0], p[1]));
        for (int i = 0; i < 2; ++i) {
            // Distance from the line through start and goal.
            const Vec3 line = (goal[i] - start[i]).normalized(), off = p[i] - start[i];
            // Taking away the part along the line leaves the sideways part. With line (1, 0, 0)
            // and offset (3, 0, 0.5) the dot product is 3, which leaves (0, 0, 0.5), a deviation
            // of 0.5.
            const Vec3 across = off - line * dot(off, line);
            e.deviation[i] = std::max(e.deviation[i], Vec3{across.x, 0, across.z}.length());
        }
    }
    for (int i = 0; i < 2; ++i)
        e.arrived[i] = horizontalDistance(agents[i]->transform().position(), goal[i]) < 0.1f;
    return e;
}

TEST(NavigationTest, AgentsOnTheMeshPassEachOtherWithoutOverlapping) {
    struct Case {
        const char* name;
        Vec3 from[2], to[2];
    };
    const Case cases[] = {
        {"head on", {{-6, 0, 0}, {6, 0, 0}}, {{6, 0, 0}, {-6, 0, 0}}},
        {"nearly head on", {{-6, 0, 0.2f}, {6, 0, 0}}, {{6, 0, 0.2f}, {-6, 0, 0}}},
        {"crossing", {{-6, 0, 0}, {0, 0, -6}}, {{6, 0, 0}, {0, 0, 6}}},
        {"one waiting in the way", {{-6, 0, 0}, {0, 0, 0}}, {{6, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavLab lab;
        lab.floor();
        ASSERT_TRUE(NavMesh::install(lab.w).bake(lab.settings()));
        NavMeshAgent* agents[2] = {lab.agent(c.from[0]), lab.agent(c.from[1])};
        for (int i = 0; i < 2; ++i) {
            // Equal start and end marks an agent that is given no destination at all; it just
            // stands in the other's way.
            if (c.from[i] != c.to[i]) {
                ASSERT_TRUE(agents[i]->setDestination(c.to[i]));
            }
        }
        const Encounter e = walkAcross(lab, agents, c.to);
        const float radii = agents[0]->radius + agents[1]->radius;
        // Allows the two discs to overlap by up to a tenth of their combined radii before the pass
        // counts as a collision.
        EXPECT_GT(e.closest, radii * 0.9f);
        EXPECT_TRUE(e.arrived[0]);
        if (c.from[1] != c.to[1]) {
            EXPECT_TRUE(e.arrived[1]);
        }
    }
}

TEST(NavigationTest, TheAgentWithTheHigherPriorityValueGivesWay) {
    struct Case {
        int priority[2];
    };
    for (const Case c : {Case{{10, 90}}, Case{{90, 10}}, Case{{50, 50}}}) {
        SCOPED_TRACE(testing::Message() << c.priority[0] << " meets " << c.priority[1]);
        NavLab lab;
        lab.floor();
        ASSERT_TRUE(NavMesh::install(lab.w).bake(lab.settings()));
        NavMeshAgent* agents[2] = {lab.agent({-6, 0, 0}), lab.agent({6, 0, 0})};
        const Vec3 goal[2] = {{6, 0, 0}, {-6, 0, 0}};
        for (int i = 0; i < 2; ++i) {
            agents[i]->avoidancePriority = c.priority[i];
            ASSERT_TRUE(agents[i]->setDestination(goal[i]));
        }
        const Encounter e = walkAcross(lab, agents, goal);
        EXPECT_GT(e.closest, (agents[0]->radius + agents[1]->radius) * 0.9f);
        if (c.priority[0] == c.priority[1]) {
            EXPECT_NEAR(e.deviation[0], e.deviation[1], 0.05f) << "equals share the way";
            EXPECT_GT(e.deviation[0], 0.3f);
        } else {
            // The larger value yields: with 10 against 90 it is agent 1, with 90 against 10 agent
            // 0. Swapping the values shows that the priority decides and not the order of
            // creation.
            const int yielder = c.priority[0] > c.priority[1] ? 0 : 1;
            EXPECT_GT(e.deviation[yielder], e.deviation[1 - yielder] + 0.5f);
        }
    }
}

TEST(NavigationTest, TheStandInKeepsAgentsOnTheirStraightLines) {
    NavLab lab;  // no mesh
    NavMeshAgent* agents[2] = {lab.agent({-6, 0, 0}), lab.agent({6, 0, 0})};
    const Vec3 goal[2] = {{6, 0, 0}, {-6, 0, 0}};
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(agents[i]->setDestination(goal[i]));
    lab.w.frame(kDt);
    // The desired velocity points at the destination from where the agent stood when the pass began.
    EXPECT_NEAR(agents[0]->desiredVelocity().x, agents[0]->speed, 1e-4f);
    EXPECT_FLOAT_EQ(agents[0]->desiredVelocity().z, 0.f);
    // One frame has already been run, so walkAcross takes its start positions slightly further on.
    // They are still on z = 0, so the lines it measures against are the same.
    const Encounter e = walkAcross(lab, agents, goal);
    EXPECT_FLOAT_EQ(e.deviation[0], 0.f);
    EXPECT_FLOAT_EQ(e.deviation[1], 0.f);
    EXPECT_LT(e.closest, 0.1f) << "they walk through each other";
    EXPECT_TRUE(e.arrived[0] && e.arrived[1]);
}

}  // namespace
}  // namespace pf
