// Scene queries: rays, lines, sphere casts and overlaps, what they skip, and the hit record they return.
//
// Sections: the scene helpers; rays and lines; start inside; masks and triggers; overlaps; the hit record;
// texture coordinates and terrain; transform writes and destruction; closest points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace pf {
namespace {

// Builds small scenes of colliders and checks what the physics world's queries report, mostly from
// tables whose expected numbers follow from the geometry. Scene owns a world with physics
// installed and offers one helper per collider shape; the tests then query through its pw pointer
// and compare object names, with "-" standing for a miss. Many tests query without running a frame
// first, so a field or transform write has to reach the next query by itself. Later tests repeat
// the query after a frame, or in a second world, to show that the answer does not depend on when
// the physics last caught up.
constexpr float kTol = 1e-3f;

// Within `tol` metres of each other.
::testing::AssertionResult near(Vec3 a, Vec3 b, float tol = kTol) {
    if ((a - b).length() <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << toString(a) << " is not within " << tol << " of " << toString(b);
}

// A fresh world with the physics installed; colliders are placed by world position.
struct Scene {
    // Declared before pw, which is set from it in the constructor; the helpers create objects
    // through w and the tests query through pw.
    World w{11};
    PhysicsWorld* pw = nullptr;

    Scene() {
        // Runs again for each Scene, many times in one process, so repeated registration has to be
        // harmless.
        registerPhysicsComponents();
        pw = &PhysicsWorld::install(w);
    }

    // The parent is attached at creation and the position is written afterwards as a world
    // position, so a child's pos is not relative: a door at x 1.5 under a car at x 0 stands at x
    // 1.5 in the world.
    Object* object(const std::string& name, Vec3 pos, int layer = 0, Transform* parent = nullptr) {
        Object* o = w.createObject(name, parent);
        o->transform().setPosition(pos);
        o->setLayer(layer);
        return o;
    }
    BoxCollider* box(const std::string& name, Vec3 pos, Vec3 size = {1, 1, 1}, int layer = 0,
                     Transform* parent = nullptr) {
        auto* b = object(name, pos, layer, parent)->addComponent<BoxCollider>();
        // The size is written after the component was added, as a plain field, so a query made
        // straight afterwards has to read it rather than the size the collider was born with.
        b->size = size;
        return b;
    }
    SphereCollider* sphere(const std::string& name, Vec3 pos, float radius, int layer = 0) {
        auto* s = object(name, pos, layer)->addComponent<SphereCollider>();
        s->radius = radius;
        return s;
    }
    // The height is the full length including both caps: radius 0.5 and height 3 reach 1.5 m
    // either way from the centre. Direction picks the long axis, 0 for x, 1 for y and 2 for z.
    CapsuleCollider* capsule(const std::string& name, Vec3 pos, float radius, float height,
                             int direction = 1) {
        auto* c = object(name, pos)->addComponent<CapsuleCollider>();
        c->radius = radius;
        c->height = height;
        c->direction = direction;
        return c;
    }
    // A square of side 2 in the object's xy plane, its front toward -z, with uvs running 0..1 over x and y.
    MeshCollider* quad(const std::string& name, Vec3 pos) {
        auto* m = object(name, pos)->addComponent<MeshCollider>();
        m->vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
        // The two triangles share the diagonal from (-1, -1) to (1, 1). Points with y above x lie
        // in triangle 0, those with y below x in triangle 1, and points with x equal to y lie on
        // the edge itself, which several tests aim at on purpose.
        m->triangles = {0, 1, 2, 0, 2, 3};
        m->uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        return m;
    }
    // A closed cube of side 2, its front faces outward.
    MeshCollider* cubeMesh(const std::string& name, Vec3 pos) {
        auto* m = object(name, pos)->addComponent<MeshCollider>();
        // The three low bits of the index choose the sign of x, y and z, so corner 5 (bits 0 and
        // 2) is (1, -1, 1). The face table below relies on this numbering.
        for (int i = 0; i < 8; ++i)
            m->vertices.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
        // Each row walks round one face, in the order -x, +x, -y, +y, -z, +z. The corners must
        // stay in ring order, because the loop splits each row into two triangles that both start
        // at its first corner.
        const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                 {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
        for (auto& f : faces) {
            for (int t = 0; t < 2; ++t) {
                int a = f[0], b = f[t + 1], c = f[t + 2];
                // The sum of the three corners is three times the triangle's centre, which points
                // outward because the cube is centred on its own origin. For corners 0, 2, 6 the
                // cross product is (4, 0, 0) and the sum is (-3, 1, -1); the dot product is -12,
                // so the last two are swapped.
                Vec3 va = m->vertices[a], vb = m->vertices[b], vc = m->vertices[c];
                // Wind so that (b - a) x (c - a) points outward: that is clockwise seen from outside here.
                if (dot(cross(vb - va, vc - va), va + vb + vc) < 0) std::swap(b, c);
                m->triangles.insert(m->triangles.end(), {a, b, c});
            }
        }
        return m;
    }
    // 3 x 3 samples over 100 x 50 m, up to 10 m high, its corner at (-50, 0, -25).
    TerrainCollider* terrain(const std::string& name = "terrain") {
        auto* t = object(name, {-50, 0, -25})->addComponent<TerrainCollider>();
        t->resolution = 3;
        t->size = {100, 10, 50};
        // Heights are fractions of size.y, with x running fastest and then z. The middle value 0.5
        // is therefore 5 m at world (0, 0), and the last one is the 10 m peak at the corner (50,
        // 25). Samples lie 50 m apart along x and 25 m along z.
        t->heights = {0, 0.1f, 0.2f, 0.3f, 0.5f, 0.1f, 0, 0, 1};
        return t;
    }
};

// Turns a miss into "-", so a table can state a hit or a miss in one column and a failure prints
// readable names.
std::string nameOf(const std::optional<RaycastHit>& h) {
    return h ? h->collider->object().name() : "-";
}
// Keeps the order of the results, since the tests compare order as well as content.
std::vector<std::string> namesOf(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> out;
    for (auto& h : hits) out.push_back(h.collider->object().name());
    return out;
}
std::vector<std::string> namesOf(const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (auto* c : cs) out.push_back(c->object().name());
    return out;
}

// ---- rays and lines ----

TEST(PhysicsQueries, RayReportsTheFirstHitWithPointNormalAndDistance) {
    Scene s;
    s.box("box", {0, 0, 10}, {2, 2, 2});
    s.sphere("ball", {5, 0, 10}, 1);
    s.capsule("pill", {-5, 0, 10}, 0.5f, 3);
    s.box("behind", {0, 0, 20}, {4, 4, 1});
    Object* cart = s.object("cart", {10, 0, 10});
    cart->addComponent<Rigidbody>()->isKinematic = true;
    s.box("cart box", {10, 0, 10}, {2, 2, 2}, 0, &cart->transform());
    // Turning the cart carries the child box with it. A quarter turn leaves the faces of a 2 m
    // cube where they were but swaps its local x and z, so a normal left in local space would come
    // out along the wrong axis.
    cart->transform().setRotation(Quat::euler(0, 90, 0));
    // Same geometry as the shell, but convex: one is queried as a solid hull and the other as a
    // set of triangles, and both must report the face at z 9.
    s.cubeMesh("hull", {-10, 0, 10})->convex = true;
    s.cubeMesh("shell", {-15, 0, 10});
    struct Case {
        const char* what;
        Vec3 origin, dir;
        float maxDistance;
        const char* hit;
        Vec3 point, normal;
        float distance;
    };
    // The slanted ray goes 2 m along x and 2 m along z to reach x -1, hence 2.828 m. The ray 0.3
    // off the ball's axis meets it sqrt(1 - 0.09) = 0.9539 before the centre plane, at z 9.0461.
    // The pill's top is at 1.5, so a ray from y 5 travels 3.5. Distances are in metres whatever
    // the length of the direction, and a zero direction or zero maximum distance gives a miss,
    // even when the start lies within the box.
    const Case cases[] = {
        {"box face", {0, 0, 0}, {0, 0, 1}, kInfiniteDistance, "box", {0, 0, 9}, {0, 0, -1}, 9},
        {"direction not unit", {0, 0, 0}, {0, 0, 5}, kInfiniteDistance, "box", {0, 0, 9}, {0, 0, -1}, 9},
        {"within max distance", {0, 0, 0}, {0, 0, 1}, 9.5f, "box", {0, 0, 9}, {0, 0, -1}, 9},
        {"short of max distance", {0, 0, 0}, {0, 0, 1}, 8.5f, "-", {}, {}, 0},
        {"box top", {0.5f, 5, 10}, {0, -1, 0}, kInfiniteDistance, "box", {0.5f, 1, 10}, {0, 1, 0}, 4},
        // Within the margin of an edge, where Bullet's own box is rounded. (Within the margin of a corner
        // on two axes Bullet's box is cut away and the ray slips past.)
        {"box top at its edge",
         {0.995f, 5, 9.5f},
         {0, -1, 0},
         kInfiniteDistance,
         "box",
         {0.995f, 1, 9.5f},
         {0, 1, 0},
         4},
        {"box of a body at its edge",
         {10.99f, 5, 10},
         {0, -1, 0},
         kInfiniteDistance,
         "cart box",
         {10.99f, 1, 10},
         {0, 1, 0},
         4},
        {"turned box of a body, side",
         {14, 0.98f, 10.5f},
         {-1, 0, 0},
         kInfiniteDistance,
         "cart box",
         {11, 0.98f, 10.5f},
         {1, 0, 0},
         3},
        {"box side, slanted",
         {-3, 0, 8},
         {1, 0, 1},
         kInfiniteDistance,
         "box",
         {-1, 0, 10},
         {-1, 0, 0},
         2.828427f},
        {"sphere front", {5, 0, 0}, {0, 0, 1}, kInfiniteDistance, "ball", {5, 0, 9}, {0, 0, -1}, 9},
        {"convex mesh", {-10, 0.5f, 0}, {0, 0, 1}, kInfiniteDistance, "hull", {-10, 0.5f, 9}, {0, 0, -1}, 9},
        {"triangle mesh",
         {-15, 0.5f, 0},
         {0, 0, 1},
         kInfiniteDistance,
         "shell",
         {-15, 0.5f, 9},
         {0, 0, -1},
         9},
        {"sphere top", {5, 6, 10}, {0, -1, 0}, 100, "ball", {5, 1, 10}, {0, 1, 0}, 5},
        {"sphere off centre",
         {5.3f, 0, 0},
         {0, 0, 1},
         kInfiniteDistance,
         "ball",
         {5.3f, 0, 9.046060f},
         {0.3f, 0, -0.953939f},
         9.046060f},
        {"capsule cap", {-5, 5, 10}, {0, -1, 0}, kInfiniteDistance, "pill", {-5, 1.5f, 10}, {0, 1, 0}, 3.5f},
        {"capsule side",
         {-8, 0.5f, 10},
         {1, 0, 0},
         kInfiniteDistance,
         "pill",
         {-5.5f, 0.5f, 10},
         {-1, 0, 0},
         2.5f},
        {"past the box", {0, 0, 15}, {0, 0, 1}, kInfiniteDistance, "behind", {0, 0, 19.5f}, {0, 0, -1}, 4.5f},
        {"miss", {0, 0, 0}, {0, 1, 0}, kInfiniteDistance, "-", {}, {}, 0},
        {"backwards", {0, 0, 0}, {0, 0, -1}, kInfiniteDistance, "-", {}, {}, 0},
        {"zero direction", {0, 0, 9.5f}, {0, 0, 0}, kInfiniteDistance, "-", {}, {}, 0},
        {"zero max distance", {0, 0, 0}, {0, 0, 1}, 0, "-", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hit = s.pw->raycast(c.origin, c.dir, c.maxDistance);
        ASSERT_EQ(nameOf(hit), c.hit);
        // An expected miss has no record to compare; the assertion above has already settled that
        // hit and table agree.
        if (!hit) continue;
        EXPECT_TRUE(near(hit->point, c.point, kTol));
        EXPECT_TRUE(near(hit->normal, c.normal, kTol));
        EXPECT_NEAR(hit->distance, c.distance, kTol);
    }
}

TEST(PhysicsQueries, RaycastAllReturnsOneHitPerColliderNearestFirst) {
    Scene s;
    // Created out of distance order so that the sort is what puts them in line.
    s.box("far", {0, 0, 12});
    // Nearest of the row but created second, so neither creation order nor its reverse gives the
    // expected list.
    s.box("near", {0, 0, 3});
    s.sphere("middle", {0, 0, 7}, 0.5f);
    s.box("aside", {4, 0, 5});
    // A ray through the shared edge of the quad's two triangles still names the quad once.
    s.quad("sheet", {0, 0, 10});
    // With x equal to y the ray runs through the quad's diagonal, where both triangles could
    // report it. The direction has length 2, which must not disturb the order.
    auto hits = s.pw->raycastAll({0.25f, 0.25f, 0}, {0, 0, 2});
    EXPECT_EQ(namesOf(hits), (std::vector<std::string>{"near", "middle", "sheet", "far"}));
    hits = s.pw->raycastAll({0, 0, 0}, Vec3::forward());
    ASSERT_EQ(namesOf(hits), (std::vector<std::string>{"near", "middle", "sheet", "far"}));
    // Near faces: 3 - 0.5, 7 - 0.5, the flat sheet at 10, and 12 - 0.5. The size was asserted just
    // above, so the index stays within these four values.
    const float distances[] = {2.5f, 6.5f, 10, 11.5f};
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_NEAR(hits[i].distance, distances[i], kTol) << i;
        EXPECT_TRUE(near(hits[i].point, Vec3(0, 0, distances[i]), kTol));
    }
    // A limit of 7 still takes in the ball, whose surface is at 6.5 though its centre is at 7, and
    // leaves out the sheet at 10.
    EXPECT_EQ(namesOf(s.pw->raycastAll({0, 0, 0}, Vec3::forward(), 7)),
              (std::vector<std::string>{"near", "middle"}));
    EXPECT_TRUE(s.pw->raycastAll({0, 0, 0}, Vec3::zero()).empty());
    EXPECT_TRUE(s.pw->raycastAll({0, 0, 0}, Vec3::up()).empty());
}

TEST(PhysicsQueries, LinecastHitsOnlyBetweenItsEnds) {
    Scene s;
    s.box("box", {0, 0, 10}, {2, 2, 2});
    struct Case {
        Vec3 from, to;
        const char* hit;
        float distance;
    };
    // The distance is measured from the first point in metres, not as a fraction of the line.
    // Coming from z 20, the line meets the far face at z 11 and reports 9. A line that ends inside
    // the box at 9.5 still hits its front at 9, and a line of zero length hits nothing.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 20}, "box", 9},   {{0, 0, 0}, {0, 0, 9.5f}, "box", 9},
        {{0, 0, 0}, {0, 0, 8.5f}, "-", 0},   {{0, 0, 20}, {0, 0, 0}, "box", 9},
        {{0, 5, 10}, {0, -5, 10}, "box", 4}, {{0, 0, 0}, {0, 0, 0}, "-", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.from) + " -> " + toString(c.to));
        auto hit = s.pw->linecast(c.from, c.to);
        ASSERT_EQ(nameOf(hit), c.hit);
        if (hit) {
            EXPECT_NEAR(hit->distance, c.distance, kTol);
        }
    }
}

TEST(PhysicsQueries, SphereCastReportsTheSweptDistanceAndTheContactPoint) {
    Scene s;
    s.box("box", {0, 0, 10}, {2, 2, 2});
    s.box("floor", {0, -5, 10}, {20, 1, 40});
    s.cubeMesh("hull", {-5, 0, 10})->convex = true;
    struct Case {
        const char* what;
        Vec3 origin;
        float radius;
        Vec3 dir;
        float maxDistance;
        const char* hit;
        // How far the sphere's centre travels, not how far away the contact is: a radius of 0.5
        // meets the face at z 9 after 8.5 m. At the edge case the centre passes 0.3 beside the
        // box, so it stops sqrt(0.25 - 0.09) = 0.4 short of the face, at 8.6, with the normal
        // (0.3, -0.4) / 0.5 = (0.6, -0.8). A sphere 1.6 to the side clears the box by 0.1.
        float distance;
        Vec3 point, normal;
        // Shared by distance, point and normal; misses leave it at 0 because nothing is compared
        // for them.
        float tol;
    };
    // Bullet rounds a box's edges by its margin (4 cm here), so a sphere meeting an edge stops about 2 cm
    // late and its normal tilts by a few degrees; faces are exact.
    const Case cases[] = {
        {"head on", {0, 0, 0}, 0.5f, {0, 0, 1}, kInfiniteDistance, "box", 8.5f, {0, 0, 9}, {0, 0, -1}, kTol},
        {"direction not unit", {0, 0, 0}, 0.5f, {0, 0, 3}, 20, "box", 8.5f, {0, 0, 9}, {0, 0, -1}, kTol},
        {"off centre, on the face",
         {0.7f, 0.4f, 0},
         0.5f,
         {0, 0, 1},
         9,
         "box",
         8.5f,
         {0.7f, 0.4f, 9},
         {0, 0, -1},
         kTol},
        {"on the edge",
         {1.3f, 0, 0},
         0.5f,
         {0, 0, 1},
         kInfiniteDistance,
         "box",
         8.6f,
         {1, 0, 9},
         {0.6f, 0, -0.8f},
         0.05f},
        {"convex mesh",
         {-5, 0, 0},
         0.5f,
         {0, 0, 1},
         kInfiniteDistance,
         "hull",
         8.5f,
         {-5, 0, 9},
         {0, 0, -1},
         kTol},
        {"passing beside", {1.6f, 0, 0}, 0.5f, {0, 0, 1}, kInfiniteDistance, "-", 0, {}, {}, 0},
        {"too short", {0, 0, 0}, 0.5f, {0, 0, 1}, 8, "-", 0, {}, {}, 0},
        {"down onto the floor",
         {5, 0, 10},
         1,
         {0, -1, 0},
         kInfiniteDistance,
         "floor",
         3.5f,
         {5, -4.5f, 10},
         {0, 1, 0},
         kTol},
        {"zero direction", {0, 0, 8.8f}, 0.5f, {0, 0, 0}, kInfiniteDistance, "-", 0, {}, {}, 0},
        {"zero radius", {0, 0, 0}, 0, {0, 0, 1}, kInfiniteDistance, "-", 0, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hit = s.pw->sphereCast(c.origin, c.radius, c.dir, c.maxDistance);
        ASSERT_EQ(nameOf(hit), c.hit);
        if (!hit) continue;
        EXPECT_NEAR(hit->distance, c.distance, c.tol);
        EXPECT_TRUE(near(hit->point, c.point, c.tol));
        EXPECT_TRUE(near(hit->normal, c.normal, c.tol));
    }
}

// ---- start inside ----

TEST(PhysicsQueries, QueriesStartingInsideAColliderReportTheNextOne) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so a case can touch
        // only the Scene it is handed.
        void (*make)(Scene&);
        const char* fromInFront;  // what a ray from (0, 0, -8) along +z meets
    };
    // Each "inner" holds the origin; "wall" stands at z 9..11.
    const Case cases[] = {
        {"box",
         [](Scene& s) {
             s.box("inner", {0, 0.3f, 0.5f}, {3, 2, 4});
         },
         "inner"},
        {"rotated box",
         [](Scene& s) {
             s.box("inner", {0, 0, 0}, {1, 1, 6})->transform().setRotation(Quat::euler(0, 30, 0));
         },
         "inner"},
        {"sphere",
         [](Scene& s) {
             s.sphere("inner", {0.4f, 0, 0.4f}, 1.5f);
         },
         "inner"},
        {"capsule along y",
         [](Scene& s) {
             s.capsule("inner", {0.2f, 0.5f, 0}, 0.6f, 4);
         },
         "inner"},
        {"capsule along z",
         [](Scene& s) {
             s.capsule("inner", {0, 0, 1}, 0.5f, 5, 2);
         },
         "inner"},
        {"trigger box",
         [](Scene& s) {
             // Triggers are hit under the default settings, so this one has to be skipped for
             // holding the start point and not for being a trigger.
             s.box("inner", {0, 0, 0}, {2, 2, 2})->isTrigger = true;
         },
         "inner"},
        {"box of a body",
         [](Scene& s) {
             s.box("inner", {0, 0, 0}, {2, 2, 2})->object().addComponent<Rigidbody>()->isKinematic = true;
         },
         "inner"},
        {"closed mesh",
         [](Scene& s) {
             // The ray leaves through the face at z 1.5 from behind. From z -8 it first meets the
             // front of the face at z -0.5, so the same mesh is then reported.
             s.cubeMesh("inner", {0, 0, 0.5f});
         },
         "inner"},
        {"convex mesh",
         [](Scene& s) {
             s.cubeMesh("inner", {0, 0.2f, 0.5f})->convex = true;
         },
         "inner"},
        {"mesh seen from behind",
         [](Scene& s) {
             // Stands ahead of the origin instead of around it. The half turn points its front
             // toward +z, so both rays along +z meet its back and go on to the wall.
             s.quad("inner", {0, 0, 3})->transform().setRotation(Quat::euler(0, 180, 0));
         },
         "wall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        c.make(s);
        s.box("wall", {0, 0, 10}, {4, 4, 2});
        // Each kind of query has to pass over the collider holding its start and carry on to the
        // next one, instead of reporting a hit at distance 0 or stopping there.
        EXPECT_EQ(nameOf(s.pw->raycast({0, 0, 0}, Vec3::forward())), "wall");
        EXPECT_EQ(nameOf(s.pw->linecast({0, 0, 0}, {0, 0, 20})), "wall");
        EXPECT_EQ(namesOf(s.pw->raycastAll({0, 0, 0}, Vec3::forward())), std::vector<std::string>{"wall"});
        EXPECT_EQ(nameOf(s.pw->sphereCast({0, 0, 0}, 0.25f, Vec3::forward())), "wall");
        // Starting outside, the same collider is found again; without this check a collider that
        // no query could see would pass the lines above.
        EXPECT_EQ(nameOf(s.pw->raycast({0, 0, -8}, Vec3::forward())), c.fromInFront);
    }
}

TEST(PhysicsQueries, MeshesAndTerrainReportFrontFacesOnly) {
    Scene s;
    s.quad("sheet", {0, 0, 5});  // front toward -z
    s.box("back wall", {0, 0, -5}, {4, 4, 1});
    s.terrain();  // front up; 0 to 10 m high
    s.box("sky", {0, 30, 0}, {4, 1, 4});
    struct Case {
        const char* what;
        Vec3 origin, dir;
        const char* hit;
        float distance;
    };
    // The wall's near face is at z -4.5, so from z 10 the ray runs 14.5. The terrain is 5 m high
    // at its middle, 15 below the start at 20. From y -5 the ray passes up through the terrain to
    // the underside of the sky box at 29.5, which is 34.5 away.
    const Case cases[] = {
        {"sheet from the front", {0.5f, 0.5f, 0}, {0, 0, 1}, "sheet", 5},
        {"sheet from behind", {0.5f, 0.5f, 10}, {0, 0, -1}, "back wall", 14.5f},
        {"terrain from above", {0, 20, 0}, {0, -1, 0}, "terrain", 15},
        {"terrain from below", {0, -5, 0}, {0, 1, 0}, "sky", 34.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hit = s.pw->raycast(c.origin, c.dir);
        ASSERT_EQ(nameOf(hit), c.hit);
        EXPECT_NEAR(hit->distance, c.distance, kTol);
        // The list must leave back faces out too, so its first entry is the same collider and not
        // the sheet or terrain passed on the way.
        EXPECT_EQ(namesOf(s.pw->raycastAll(c.origin, c.dir)).front(), c.hit);
        auto swept = s.pw->sphereCast(c.origin, 0.1f, c.dir);
        ASSERT_EQ(nameOf(swept), c.hit);
        // The centre stops one radius, 0.1, before the surface. The looser tolerance leaves room
        // for sloping ground, which can touch the side of the sphere slightly before its lowest
        // point arrives.
        EXPECT_NEAR(swept->distance, c.distance - 0.1f, 0.01f);
    }
    auto front = s.pw->raycast({0.5f, 0.5f, 0}, Vec3::forward());
    EXPECT_TRUE(near(front->normal, Vec3::back()));
    // The point (0.5, 0.5) lies on the diagonal shared by both triangles, and the first of them is
    // the one reported. The next ray, at (0.5, -0.5), is well within the second.
    EXPECT_EQ(front->triangleIndex, 0);
    EXPECT_EQ(s.pw->raycast({0.5f, -0.5f, 0}, Vec3::forward())->triangleIndex, 1);
}

TEST(PhysicsQueries, SphereCastSkipsCollidersItOverlapsAtItsStart) {
    struct Case {
        const char* what;
        void (*make)(Scene&);
        Vec3 clearStart;  // where a small sphere starts clear of it, behind it along +z
    };
    // Each overlaps the sphere (radius 0.5 at the origin) without containing its centre.
    const Case cases[] = {
        {"box above",
         [](Scene& s) {
             // The box's underside is at y 0.3, within the sphere's 0.5 but above its centre, so a
             // test of the centre point alone would not find the overlap.
             s.box("touching", {0, 0.8f, 2}, {1, 1, 6});
         },
         {0, 0.8f, -4}},
        {"sphere beside",
         [](Scene& s) {
             s.sphere("touching", {0.8f, 0, 0.3f}, 0.5f);
         },
         {0.8f, 0, -3}},
        {"capsule below",
         [](Scene& s) {
             s.capsule("touching", {0, -0.7f, 0}, 0.3f, 6, 2);
         },
         {0, -0.7f, -6}},
        {"mesh in front",
         [](Scene& s) {
             s.quad("touching", {0, 0, 0.3f});
         },
         {0, 0, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        c.make(s);
        s.box("wall", {0, 0, 10}, {4, 4, 2});
        auto hit = s.pw->sphereCast({0, 0, 0}, 0.5f, Vec3::forward());
        ASSERT_EQ(nameOf(hit), "wall");
        // The wall's face is at z 9, less the radius of 0.5. A cast stopped by the overlapped
        // collider would report a distance near 0 instead.
        EXPECT_NEAR(hit->distance, 8.5f, kTol);
        // A smaller sphere started clear of the collider does hit it, so the skip above comes from
        // the overlap at the start and from nothing else.
        EXPECT_EQ(nameOf(s.pw->sphereCast(c.clearStart, 0.1f, Vec3::forward())), "touching");
    }
}

// ---- masks and triggers ----

TEST(PhysicsQueries, MasksAndTriggerFlagsChooseWhatIsReported) {
    Scene s;
    // Along +z: a trigger at 3, an "Ignore Raycast" box at 5, a layer-8 box at 7, a default box at 10.
    // Created in another order, so that overlaps (creation order) and rays (distance) differ.
    s.box("default", {0, 0, 10});
    s.box("layer 8", {0, 0, 7}, {1, 1, 1}, 8);
    s.box("trigger", {0, 0, 3})->isTrigger = true;
    s.box("ignore raycast", {0, 0, 5}, {1, 1, 1}, kIgnoreRaycastLayer);
    struct Case {
        const char* what;
        uint32_t mask;
        // Default follows the world's queriesHitTriggers flag, while Ignore and Collide override
        // it; the cases with the flag turned off tell Default and Collide apart.
        QueryTriggers triggers;
        bool worldHitsTriggers;
        std::vector<std::string> alongRay;    // nearest first
        std::vector<std::string> overlapped;  // creation order
    };
    const uint32_t all = ~0u;
    const Case cases[] = {
        {"defaults",
         kDefaultQueryMask,
         QueryTriggers::Default,
         true,
         {"trigger", "layer 8", "default"},
         {"default", "layer 8", "trigger"}},
        {"ignore triggers",
         kDefaultQueryMask,
         QueryTriggers::Ignore,
         true,
         {"layer 8", "default"},
         {"default", "layer 8"}},
        {"every layer",
         all,
         QueryTriggers::Default,
         true,
         {"trigger", "ignore raycast", "layer 8", "default"},
         {"default", "layer 8", "trigger", "ignore raycast"}},
        {"layer 2 only",
         1u << kIgnoreRaycastLayer,
         QueryTriggers::Default,
         true,
         {"ignore raycast"},
         {"ignore raycast"}},
        {"layers 0 and 8 without triggers",
         1u | (1u << 8),
         QueryTriggers::Ignore,
         true,
         {"layer 8", "default"},
         {"default", "layer 8"}},
        {"world skips triggers",
         kDefaultQueryMask,
         QueryTriggers::Default,
         false,
         {"layer 8", "default"},
         {"default", "layer 8"}},
        {"world skips, query collides",
         kDefaultQueryMask,
         QueryTriggers::Collide,
         false,
         {"trigger", "layer 8", "default"},
         {"default", "layer 8", "trigger"}},
        {"no layer", 0, QueryTriggers::Collide, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one scene and the flag stays as it was last set, so each case writes it
        // before querying.
        s.pw->queriesHitTriggers = c.worldHitsTriggers;
        auto hits = s.pw->raycastAll({0, 0, 0}, Vec3::forward(), kInfiniteDistance, c.mask, c.triggers);
        EXPECT_EQ(namesOf(hits), c.alongRay);
        std::string first = c.alongRay.empty() ? "-" : c.alongRay.front();
        EXPECT_EQ(nameOf(s.pw->raycast({0, 0, 0}, Vec3::forward(), kInfiniteDistance, c.mask, c.triggers)),
                  first);
        // The line reaches z 20, past the last box, so it must name the same first collider as the
        // unlimited ray.
        EXPECT_EQ(nameOf(s.pw->linecast({0, 0, 0}, {0, 0, 20}, c.mask, c.triggers)), first);
        EXPECT_EQ(
            nameOf(s.pw->sphereCast({0, 0, 0}, 0.2f, Vec3::forward(), kInfiniteDistance, c.mask, c.triggers)),
            first);
        // The probe covers z 2.5 to 10.5 and so touches all four boxes; only the mask and the
        // trigger setting decide which are listed.
        EXPECT_EQ(namesOf(s.pw->overlapSphere({0, 0, 6.5f}, 4, c.mask, c.triggers)), c.overlapped);
        // The yes or no answer has to apply the same filters as the list.
        EXPECT_EQ(s.pw->checkSphere({0, 0, 6.5f}, 4, c.mask, c.triggers), !c.overlapped.empty());
    }
}

TEST(PhysicsQueries, DefaultMaskLeavesOutOnlyIgnoreRaycast) {
    EXPECT_EQ(kIgnoreRaycastLayer, 2);
    // Goes through all 32 bits, so a default mask that dropped a second layer would fail as well.
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_EQ((kDefaultQueryMask >> layer) & 1u, layer == 2 ? 0u : 1u);
    Scene s;
    EXPECT_EQ(s.pw->layerName(kIgnoreRaycastLayer), "Ignore Raycast");
}

// ---- overlaps ----

TEST(PhysicsQueries, OverlapSphereListsActiveCollidersInCreationOrder) {
    Scene s;
    s.box("big", {0, 0, 0}, {10, 10, 10});  // holds the whole probe
    s.box("side", {1.5f, 0, 0});
    BoxCollider* disabled = s.box("disabled", {0, 1, 0});
    disabled->setEnabled(false);
    Object* inactive = &s.sphere("inactive", {0, 0, 1}, 0.5f)->object();
    inactive->setActive(false);
    Object* parent = s.object("off parent", {20, 0, 0});
    // Placed within the probe although its parent stands 20 m away: it can only be missing because
    // the parent is inactive, not because of distance.
    s.box("child of inactive", {0, -1, 0}, {1, 1, 1}, 0, &parent->transform());
    parent->setActive(false);
    s.quad("sheet", {0, 0, -1});
    Object* car = s.object("car", {-1.5f, 0, 0});
    car->addComponent<Rigidbody>()->isKinematic = true;  // kept still inside "big" while frames run
    car->addComponent<BoxCollider>();
    s.sphere("far", {5, 0, 0}, 0.5f);
    Object* doomed = &s.box("doomed", {0, -1.5f, 0})->object();
    // Created last, though it belongs to the car's body. It is listed after colliders made in
    // between, not next to the car. Its nearest point to the probe is (-1, 0, 0.5), about 1.12
    // away and inside the 1.2 radius.
    s.box("door", {-1.5f, 0, 1}, {1, 1, 1}, 0, &car->transform());
    // No frame runs before the query below, so an object waiting for destruction must already be
    // left out.
    s.w.destroy(doomed);

    // "far" is the one active collider missing here for its distance; "disabled", "inactive",
    // "child of inactive" and "doomed" are all within reach of the probe.
    const std::vector<std::string> expected{"big", "side", "sheet", "car", "door"};
    EXPECT_EQ(namesOf(s.pw->overlapSphere({0, 0, 0}, 1.2f)), expected);
    // Coming back keeps the creation order, not the order of re-enabling.
    inactive->setActive(true);
    disabled->setEnabled(true);
    EXPECT_EQ(namesOf(s.pw->overlapSphere({0, 0, 0}, 1.2f)),
              (std::vector<std::string>{"big", "side", "disabled", "inactive", "sheet", "car", "door"}));
    // The same answer after frames have run.
    s.w.frame(0.02f);
    EXPECT_EQ(namesOf(s.pw->overlapSphere({0, 0, 0}, 1.2f)),
              (std::vector<std::string>{"big", "side", "disabled", "inactive", "sheet", "car", "door"}));

    struct Case {
        Vec3 center;
        float radius;
        std::vector<std::string> found;
    };
    // The big box ends at x 5 and the far ball has radius 0.5 around (5, 0, 0). From x 6.5 they
    // are 1.5 and 1.0 away, so a radius of 0.4 finds neither and 1.6 finds both. At y 1.2 the ball
    // is 0.7 away, beyond 0.5. A negative radius finds nothing.
    const Case cases[] = {
        {{5, 0, 0}, 0.1f, {"big", "far"}},  // the point of a tiny sphere inside a box still counts
        {{5, 1.2f, 0}, 0.5f, {"big"}},        {{6.5f, 0, 0}, 0.4f, {}},
        {{6.5f, 0, 0}, 1.6f, {"big", "far"}}, {{0, 0, 0}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.center) + " r " + std::to_string(c.radius));
        EXPECT_EQ(namesOf(s.pw->overlapSphere(c.center, c.radius)), c.found);
        EXPECT_EQ(s.pw->checkSphere(c.center, c.radius), !c.found.empty());
    }
}

// ---- the hit record ----

TEST(PhysicsQueries, HitNamesColliderBodyAndHitObject) {
    Scene s;
    s.box("floor", {0, -5, 10}, {40, 1, 40});
    Object* car = s.object("car", {0, 0, 10});
    auto* carBody = car->addComponent<Rigidbody>();
    carBody->useGravity = false;
    auto* hull = car->addComponent<BoxCollider>();
    hull->size = {2, 1, 4};
    BoxCollider* door = s.box("door", {1.5f, 0, 10}, {1, 1, 1}, 8, &car->transform());
    // Two levels below the car, with no body on the door between them; the search for the owning
    // body has to go past the direct parent.
    Object* mirror = s.object("mirror", {3, 0, 10}, 0, &door->transform());
    mirror->addComponent<SphereCollider>()->radius = 0.3f;
    BoxCollider* crate = s.box("crate", {0, 0, 20});
    Object* lift = s.object("lift", {-5, 0, 5});
    auto* liftBody = lift->addComponent<Rigidbody>();
    liftBody->isKinematic = true;
    MeshCollider* panel = s.quad("panel", {-5, 0, 5});
    // The panel is placed first and attached afterwards. The ray at x -5 still expects it there,
    // so this relies on setParent keeping the world position.
    panel->transform().setParent(&lift->transform());

    struct Case {
        const char* what;
        Vec3 origin, dir;
        uint32_t mask;
        Collider* collider;
        Rigidbody* body;
        Object* hitObject;
    };
    Object* floor = s.w.find("floor");
    Collider* floorCol = floor->getComponent<Collider>();
    // At x 1.5 a ray passes beside the hull, which ends at x 1, and meets only the door. With the
    // door's layer masked out it falls through to the floor, even though the car itself is on a
    // layer the mask allows.
    const Case cases[] = {
        {"body's own collider", {0, 5, 10}, {0, -1, 0}, kDefaultQueryMask, hull, carBody, car},
        {"child of the body on its own layer",
         {1.5f, 5, 10},
         {0, -1, 0},
         kDefaultQueryMask,
         door,
         carBody,
         car},
        {"that layer masked out", {1.5f, 5, 10}, {0, -1, 0}, ~(1u << 8), floorCol, nullptr, floor},
        {"only that layer", {1.5f, 5, 10}, {0, -1, 0}, 1u << 8, door, carBody, car},
        {"grandchild of the body",
         {3, 5, 10},
         {0, -1, 0},
         kDefaultQueryMask,
         mirror->getComponent<Collider>(),
         carBody,
         car},
        {"mesh under a kinematic body", {-5, 0, 0}, {0, 0, 1}, kDefaultQueryMask, panel, liftBody, lift},
        {"static collider", {0, 5, 20}, {0, -1, 0}, kDefaultQueryMask, crate, nullptr, &crate->object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hit = s.pw->raycast(c.origin, c.dir, kInfiniteDistance, c.mask);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->collider.get(), c.collider) << nameOf(hit);
        EXPECT_EQ(hit->rigidbody.get(), c.body);
        // The record's transform is that of the hit object, so a hit on the door gives the car's
        // transform while the collider field still names the door. Without a body, both belong to
        // the collider's own object.
        EXPECT_EQ(hit->transform.get(), &c.hitObject->transform());
        EXPECT_EQ(&hit->collider->hitObject(), c.hitObject);
        // The sphere cast names the same.
        auto swept = s.pw->sphereCast(c.origin, 0.05f, c.dir, kInfiniteDistance, c.mask);
        ASSERT_TRUE(swept);
        EXPECT_EQ(swept->collider.get(), c.collider);
        EXPECT_EQ(swept->rigidbody.get(), c.body);
        EXPECT_EQ(swept->transform.get(), &c.hitObject->transform());
    }
    // Each child of the body is its own overlap entry, judged on its own layer.
    EXPECT_EQ(namesOf(s.pw->overlapSphere({1.2f, 0, 10}, 0.5f)), (std::vector<std::string>{"car", "door"}));
    // The probe reaches x 0.7 to 1.7 and touches hull and door alike; leaving out layer 8 removes
    // the door alone.
    EXPECT_EQ(namesOf(s.pw->overlapSphere({1.2f, 0, 10}, 0.5f, ~(1u << 8))), std::vector<std::string>{"car"});
}

// ---- texture coordinates and terrain ----

TEST(PhysicsQueries, TextureCoordinatesOnMeshesAndTerrain) {
    Scene s;
    s.quad("sheet", {0, 0, 5});
    MeshCollider* big = s.quad("big sheet", {20, 0, 5});
    // The uv follows the position within the mesh, not world metres: the point (21, -1) is 1 m off
    // the centre in x and y, which at scale 2 is (0.5, -0.5) in the mesh and gives (0.75, 0.25),
    // as on the small sheet.
    big->transform().setLocalScale({2, 2, 1});
    s.box("box", {-20, 0, 5});
    s.terrain();
    struct Case {
        Vec3 origin, dir;
        const char* hit;
        Vec2 uv;
    };
    // On the sheet uv is (x + 1) / 2 and (y + 1) / 2, so (0.5, -0.5) gives (0.75, 0.25). On the
    // terrain it is the share of the way across: x -40 is 10 of 100 m and z 20 is 45 of 50 m,
    // giving (0.1, 0.9).
    const Case cases[] = {
        {{0.5f, -0.5f, 0}, {0, 0, 1}, "sheet", {0.75f, 0.25f}},
        {{-0.9f, 0.9f, 0}, {0, 0, 1}, "sheet", {0.05f, 0.95f}},
        {{0.2f, 0.2f, 0}, {0, 0, 1}, "sheet", {0.6f, 0.6f}},  // on the shared edge
        {{21, -1, 0}, {0, 0, 1}, "big sheet", {0.75f, 0.25f}},
        {{-20, 0, 0}, {0, 0, 1}, "box", {0, 0}},  // nothing to interpolate
        {{0, 50, 0}, {0, -1, 0}, "terrain", {0.5f, 0.5f}},
        {{-40, 50, 20}, {0, -1, 0}, "terrain", {0.1f, 0.9f}},
        {{25, 50, -12.5f}, {0, -1, 0}, "terrain", {0.75f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.origin));
        auto hit = s.pw->raycast(c.origin, c.dir);
        ASSERT_EQ(nameOf(hit), c.hit);
        EXPECT_NEAR(hit->textureCoord.x, c.uv.x, kTol);
        EXPECT_NEAR(hit->textureCoord.y, c.uv.y, kTol);
    }
}

TEST(PhysicsQueries, RayDownOntoTerrainHitsAtTheSampledHeight) {
    for (float lift : {0.f, 2.5f}) {
        SCOPED_TRACE("terrain raised by " + std::to_string(lift));
        Scene s;
        TerrainCollider* t = s.terrain();
        // Moves the terrain after it was created, so the raised pass also checks that both the ray
        // and sampleHeight take the transform into account.
        t->transform().setPosition({-50, lift, -25});
        // Sample points, cell centres and odd spots; the far edges themselves are left out, where a ray
        // along the boundary may slip past.
        const Vec2 points[] = {{-50, -25}, {0, 0},   {-25, -12.5f}, {25, 12.5f},
                               {10, -20},  {-40, 7}, {37.5f, 3.1f}, {49.9f, 24.9f}};
        for (Vec2 xz : points) {
            SCOPED_TRACE(toString(xz));
            Vec3 top{xz.x, 50, xz.y};
            // The sampled height and the ray must split each cell along the same diagonal. At (25,
            // 12.5) the cell's corners are 0.5, 0.1, 0 and 1: one diagonal gives 7.5 m at the
            // centre, the other 0.5 m.
            float h = t->sampleHeight(top);
            auto hit = s.pw->raycast(top, Vec3::down());
            ASSERT_EQ(nameOf(hit), "terrain");
            EXPECT_NEAR(hit->point.y, h, 2e-3f);
            EXPECT_NEAR(hit->distance, 50 - h, 2e-3f);
            EXPECT_GT(hit->normal.y, 0);
            EXPECT_NEAR(hit->normal.length(), 1, kTol);
        }
        // The sample grid itself, where no interpolation is involved.
        EXPECT_NEAR(t->sampleHeight({0, 0, 0}), lift + 5, kTol);
        EXPECT_NEAR(t->sampleHeight({50, 0, 25}), lift + 10, kTol);
        // Off the edge the ray misses.
        EXPECT_FALSE(s.pw->raycast({60, 50, 0}, Vec3::down()));
    }
}

// ---- transform writes and destruction ----

TEST(PhysicsQueries, TransformWritesAreSeenByTheNextQuery) {
    struct Case {
        const char* what;
        void (*change)(Scene&);
        const char* hit;
        float distance;
    };
    // Every scene starts with "mover" (a unit box at z 10) before "wall" (z 30); no frame runs between the
    // write and the query.
    const Case cases[] = {
        {"nothing", [](Scene&) {}, "mover", 9.5f},
        {"moved back",
         [](Scene& s) {
             s.w.find("mover")->transform().setPosition({0, 0, 20});
         },
         "mover", 19.5f},
        {"moved aside",
         [](Scene& s) {
             s.w.find("mover")->transform().setPosition({3, 0, 10});
         },
         "wall", 29},
        {"turned",
         [](Scene& s) {
             auto* b = s.w.find("mover")->getComponent<BoxCollider>();
             b->size = {6, 1, 0.2f};  // a field: it comes in with the rotation's sync
             // The 6 m side now lies along z and spans 7 to 13, hence the distance of 7. A query
             // that missed either the new size or the rotation would give another number.
             b->transform().setRotation(Quat::euler(0, 90, 0));
         },
         "mover", 7},
        {"scaled",
         [](Scene& s) {
             // Ten times longer along z, the box spans 5 to 15.
             s.w.find("mover")->transform().setLocalScale({1, 1, 10});
         },
         "mover", 5},
        {"parent moved",
         [](Scene& s) {
             Object* p = s.object("parent", {0, 0, 0});
             s.w.find("mover")->transform().setParent(&p->transform());
             // Lets the new parent link settle, so that the parent's move afterwards is the one
             // change left for the query to notice.
             s.w.frame(0.02f);
             // The mover keeps its place at z 10 when attached and is then carried 5 m by the
             // parent, so its face is at 14.5.
             p->transform().setPosition({0, 0, 5});
         },
         "mover", 14.5f},
        {"put under a parent whose moves had nothing to carry",
         [](Scene& s) {
             Object* p = s.object("parent", {0, 0, 0});
             // The casts between the writes make the physics take in each stage separately. At
             // this one the parent has no collider below it; that must not be remembered once the
             // mover is attached, or the parent's move would go unnoticed.
             s.pw->raycast({0, 0, 0}, Vec3::forward());
             s.w.find("mover")->transform().setParent(&p->transform());
             s.pw->raycast({0, 0, 0}, Vec3::forward());
             p->transform().setPosition({0, 0, 5});
         },
         "mover", 14.5f},
        {"given a collider under a parent whose moves had nothing to carry",
         [](Scene& s) {
             Object* p = s.object("holder", {0, 0, 0});
             Object* c = s.object("child", {0, 0, 40}, 0, &p->transform());
             p->transform().setPosition({0, 0, 0});
             s.pw->raycast({0, 0, 0}, Vec3::forward());
             // The child gains its collider only after its parent's position was written and
             // queried with nothing to carry. The later move of 35 m brings it from z 40 to 5, in
             // front of the mover, with its face at 4.5.
             c->addComponent<BoxCollider>();
             s.pw->raycast({0, 0, 0}, Vec3::forward());
             p->transform().setPosition({0, 0, -35});
         },
         "child", 4.5f},
        {"to Ignore Raycast", [](Scene& s) { s.w.find("mover")->setLayer(kIgnoreRaycastLayer); }, "wall", 29},
        {"deactivated", [](Scene& s) { s.w.find("mover")->setActive(false); }, "wall", 29},
        {"collider disabled",
         [](Scene& s) { s.w.find("mover")->getComponent<BoxCollider>()->setEnabled(false); }, "wall", 29},
        {"made a trigger", [](Scene& s) { s.w.find("mover")->getComponent<BoxCollider>()->isTrigger = true; },
         "mover", 9.5f},
        {"body moved",
         [](Scene& s) {
             Object* m = s.w.find("mover");
             m->addComponent<Rigidbody>()->useGravity = false;
             // The frame gets the body into the simulation before its transform is written;
             // gravity is off so that it stays at z 10 until then.
             s.w.frame(0.02f);
             m->transform().setPosition({0, 0, 25});
         },
         "mover", 24.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.box("mover", {0, 0, 10});
        s.box("wall", {0, 0, 30}, {4, 4, 2});
        // Also makes the physics take in the starting state, so a query that kept using it after
        // the change would be caught.
        ASSERT_EQ(nameOf(s.pw->raycast({0, 0, 0}, Vec3::forward())), "mover");
        c.change(s);
        auto hit = s.pw->raycast({0, 0, 0}, Vec3::forward());
        ASSERT_EQ(nameOf(hit), c.hit);
        EXPECT_NEAR(hit->distance, c.distance, kTol);
    }
}

TEST(PhysicsQueries, TriggerFlagWrittenBetweenQueriesIsHonoured) {
    Scene s;
    BoxCollider* b = s.box("mover", {0, 0, 10});
    s.box("wall", {0, 0, 30}, {4, 4, 2});
    auto ignore = [&] {
        return nameOf(s.pw->raycast({0, 0, 0}, Vec3::forward(), kInfiniteDistance, kDefaultQueryMask,
                                    QueryTriggers::Ignore));
    };
    EXPECT_EQ(ignore(), "mover");
    // Only a field is written and no frame runs, so the query itself has to look at the current
    // flag.
    b->isTrigger = true;
    EXPECT_EQ(ignore(), "wall");
    // The frame must not bring back the earlier state, and the flag is then cleared again to check
    // the way back.
    s.w.frame(0.02f);
    EXPECT_EQ(ignore(), "wall");
    b->isTrigger = false;
    EXPECT_EQ(ignore(), "mover");
}

TEST(PhysicsQueries, PendingDestructionIsNotHit) {
    struct Case {
        const char* what;
        void (*doom)(Scene&);
    };
    // "target" sits at z 10 in front of "wall"; it may be a body or under a parent.
    const Case cases[] = {
        {"object", [](Scene& s) { s.w.destroy(s.w.find("target")); }},
        {"collider only", [](Scene& s) { s.w.destroy(s.w.find("target")->getComponent<BoxCollider>()); }},
        {"parent", [](Scene& s) { s.w.destroy(s.w.find("holder")); }},
        {"body object", [](Scene& s) { s.w.destroy(s.w.find("car")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        Object* holder = s.object("holder", {0, 5, 0});
        // The parent has no collider of its own, so destroying it tests that the child goes with
        // it.
        s.box("target", {0, 0, 10}, {1, 1, 1}, 0, &holder->transform());
        Object* car = s.object("car", {3, 0, 10});
        car->addComponent<Rigidbody>()->useGravity = false;
        car->addComponent<BoxCollider>();
        s.box("wall", {0, 0, 30}, {10, 4, 2});
        // Indexed by a comparison, false for the first and true for the second: the body case
        // looks along x 3, where the car stands, the others along x 0. The wall is 10 m wide and
        // lies behind both.
        const Vec3 origins[] = {{0, 0, 0}, {3, 0, 0}};
        // Only marks for destruction; the queries that follow run before a frame has carried it
        // out, and the ones after the frame must agree with them.
        c.doom(s);
        auto hit = s.pw->raycast(origins[std::string(c.what) == "body object"], Vec3::forward());
        EXPECT_EQ(nameOf(hit), "wall");
        EXPECT_TRUE(
            s.pw->overlapSphere(std::string(c.what) == "body object" ? Vec3{3, 0, 10} : Vec3{0, 0, 10}, 0.2f)
                .empty());
        s.w.frame(0.02f);
        EXPECT_EQ(nameOf(s.pw->raycast(origins[std::string(c.what) == "body object"], Vec3::forward())),
                  "wall");
    }
}

TEST(PhysicsQueries, CollidersOfABodyPendingDestructionStayAsStaticColliders) {
    Scene s;
    Object* car = s.object("car", {0, 0, 10});
    Rigidbody* rb = car->addComponent<Rigidbody>();
    rb->useGravity = false;
    BoxCollider* hull = car->addComponent<BoxCollider>();
    // Confirms that the collider belongs to the body before the body goes, so the null further
    // down is a real change.
    ASSERT_EQ(s.pw->raycast({0, 0, 0}, Vec3::forward())->rigidbody.get(), rb);
    s.w.destroy(rb);
    // Queried between the destroy call and the frame: the collider must already count as static,
    // with no body, yet still be found.
    auto hit = s.pw->raycast({0, 0, 0}, Vec3::forward());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider.get(), hull);
    EXPECT_EQ(hit->rigidbody.get(), nullptr);
    EXPECT_EQ(hit->transform.get(), &car->transform());
    // Carries out the destruction; the collider must survive it and give the same answer as
    // before.
    s.w.frame(0.02f);
    hit = s.pw->raycast({0, 0, 0}, Vec3::forward());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider.get(), hull);
    EXPECT_EQ(hit->rigidbody.get(), nullptr);
}

// ---- closest points ----

TEST(PhysicsQueries, ClosestPointOnEachKindOfCollider) {
    Scene s;
    Collider* box = s.box("box", {0, 0, 0}, {2, 2, 2});
    Collider* turned = s.box("turned", {10, 0, 0}, {2, 2, 4});
    // Turned a quarter, the 4 m side lies along x: the box spans x 8 to 12 and z -1 to 1.
    turned->transform().setRotation(Quat::euler(0, 90, 0));
    Collider* tall = s.box("tall", {20, 0, 0});
    // Makes the box 10 m tall but still 1 m wide, so nearest has to be judged in world metres. The
    // point 0.3 off the axis at y 4.5 is 0.2 from the side and 0.5 from the top; in unscaled units
    // the top would seem nearer, at 0.05.
    tall->transform().setLocalScale({1, 10, 1});
    Collider* ball = s.sphere("ball", {0, 10, 0}, 1);
    Collider* pill = s.capsule("pill", {0, 20, 0}, 0.5f, 3);
    Collider* wide = s.capsule("wide pill", {10, 20, 0}, 0.5f, 3);
    wide->transform().setLocalScale({2, 1, 2});  // radius 1, the ends still 1.5 from the centre
    Collider* cube = s.cubeMesh("cube", {0, 30, 0});
    Collider* land = s.terrain();
    land->transform().setPosition({-50, -40, -25});
    // A 45 degree ramp rising along x, 10 x 10 m.
    auto* slope = s.object("slope", {0, 100, 0})->addComponent<TerrainCollider>();
    slope->size = {10, 10, 10};
    // Height rises with x and is the same along z, so the surface is y = 100 + x, from 0 to 10 m.
    slope->heights = {0, 1, 0, 1};
    struct Case {
        const char* what;
        Collider* c;
        Vec3 p, expected;
    };
    // A point inside is moved out to the nearest surface, not returned as it is. On the slope, (5,
    // 110) lies 5 above the line y = 100 + x, and the foot of the perpendicular is halfway, (7.5,
    // 107.5). From (-3, 100) the foot would fall at x -1.5, off the terrain, so the low edge at x
    // 0 is nearest.
    const Case cases[] = {
        {"box, outside a face", box, {3, 0.5f, 0}, {1, 0.5f, 0}},
        {"box, outside a corner", box, {3, 3, -3}, {1, 1, -1}},
        {"box, inside near x", box, {0.8f, 0.1f, 0}, {1, 0.1f, 0}},
        {"box, inside near -z", box, {0, 0.1f, -0.7f}, {0, 0.1f, -1}},
        {"box, on the surface", box, {1, 0.2f, 0.3f}, {1, 0.2f, 0.3f}},
        {"turned box, outside", turned, {10, 0, 5}, {10, 0, 1}},
        {"turned box, outside along its length", turned, {15, 0, 0}, {12, 0, 0}},
        {"scaled box, inside nearer a side", tall, {20.3f, 4.5f, 0}, {20.5f, 4.5f, 0}},
        {"scaled box, inside nearer the top", tall, {20, 4.9f, 0.1f}, {20, 5, 0.1f}},
        {"sphere, outside", ball, {0, 13, 0}, {0, 11, 0}},
        {"sphere, inside", ball, {0.2f, 10, 0}, {1, 10, 0}},
        {"capsule, beside", pill, {2, 20.5f, 0}, {0.5f, 20.5f, 0}},
        {"capsule, above", pill, {0, 25, 0}, {0, 21.5f, 0}},
        {"capsule, inside the cap",
         pill,
         {0, 21.2f, 0.2f},
         Vec3{0, 21, 0} + Vec3{0, 0.2f, 0.2f}.normalized() * 0.5f},
        {"scaled capsule, above", wide, {10, 25, 0}, {10, 21.5f, 0}},
        {"scaled capsule, beside", wide, {13, 20, 0}, {11, 20, 0}},
        {"mesh, outside", cube, {0, 30.5f, 4}, {0, 30.5f, 1}},
        {"mesh, inside", cube, {0.7f, 30, 0.1f}, {1, 30, 0.1f}},
        {"terrain, over the peak", land, {50, 0, 25}, {50, -30, 25}},
        {"terrain, beyond its corner", land, {80, -20, 40}, {50, -30, 25}},
        {"slope, above", slope, {5, 110, 5}, {7.5f, 107.5f, 5}},
        {"slope, beneath the surface", slope, {5, 102, 5}, {3.5f, 103.5f, 5}},
        {"slope, beyond its low edge", slope, {-3, 100, 5}, {0, 100, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = c.c->closestPoint(c.p);
        // Stops here when there is no answer, because the next line dereferences it.
        ASSERT_TRUE(p);
        EXPECT_TRUE(near(*p, c.expected, kTol));
    }
}

TEST(PhysicsQueries, ClosestPointOnBounds) {
    Scene s;
    BoxCollider* turned = s.box("turned", {0, 0, 0}, {2, 2, 2});
    turned->transform().setRotation(Quat::euler(0, 45, 0));  // world box about 2.83 x 2 x 2.83
    SphereCollider* egg = s.sphere("egg", {10, 0, 0}, 0.5f);
    egg->transform().setLocalScale({1, 2, 1});  // radius 1 on every axis
    CapsuleCollider* pill = s.capsule("pill", {20, 0, 0}, 0.5f, 3, 0);
    pill->transform().setLocalScale({1, 2, 1});  // radius 1, still 3 m end to end
    // Half the width of the 2 m box once turned by 45 degrees, as its corners then point along x
    // and z.
    const float e = std::sqrt(2.f);
    struct Case {
        Collider* c;
        Vec3 p, expected;
    };
    // Each axis is clamped to the world box separately, so (5, 5, -5) goes to a corner of the
    // bounds that the turned box does not itself touch. Unlike closestPoint, a point inside comes
    // back unchanged.
    const Case cases[] = {
        {turned, {5, 0, 0}, {e, 0, 0}},
        {turned, {5, 5, -5}, {e, 1, -e}},
        {turned, {1.3f, 0.5f, 1.3f}, {1.3f, 0.5f, 1.3f}},  // inside the bounds: the point itself
        {turned, {0, 0, 0}, {0, 0, 0}},
        {egg, {10, 0, 5}, {10, 0, 1}},
        {egg, {15, 5, 0}, {11, 1, 0}},
        {pill, {20, 0, 5}, {20, 0, 1}},
        {pill, {25, 0, 0}, {21.5f, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(c.c->closestPointOnBounds(c.p), c.expected))
            << c.c->object().name() << " " << toString(c.p);
    // The bounds hold what the physics hits.
    EXPECT_NEAR(s.pw->raycast({10, 0, 5}, Vec3::back())->point.z, 1, kTol);
    // The pill lies along x, where its scale is 1, so the ray finds its end at 20 + 1.5 although
    // the radius has doubled.
    EXPECT_NEAR(s.pw->raycast({25, 0, 0}, Vec3::left())->point.x, 21.5f, kTol);
}

}  // namespace
}  // namespace pf

namespace pf {
namespace {

// Bullet's own convex ray test misses a fraction of rays on boxes a few hundred metres long; wheels and
// ground probes must never fall through a street.
// Rays cast one after another in the same place (a car's wheels) give what each would give alone, while
// a body slides in under them, colliders come and go and the step runs between them.
TEST(PhysicsQueries, RaysInTheSamePlaceSeeEveryChangeBetweenThem) {
    // The steps are cumulative: each is applied to the scenes as the one before left them, so
    // their order matters.
    struct Step {
        const char* what;
        void (*change)(Scene&);
    };
    // The slider starts 10 m west of the first ray and slides east at 10 m/s once launched.
    const Step steps[] = {
        {"nothing", [](Scene&) {}},
        {"a step", [](Scene& s) { s.w.frame(0.02f); }},
        {"the slider launched",
         [](Scene& s) {
             s.w.find("slider")->getComponent<Rigidbody>()->velocity = {10, 0, 0};
         }},
        {"half a second",
         [](Scene& s) {
             // Half a second at 10 m/s takes the slider from x -10.8 to -5.8, still short of the
             // first ray at x -0.8.
             for (int i = 0; i < 25; ++i) s.w.frame(0.02f);
         }},
        {"another half second",
         [](Scene& s) {
             // Another 5 m brings it to x -0.8, right under the first ray; its half width of 0.3
             // leaves room for small errors.
             for (int i = 0; i < 25; ++i) s.w.frame(0.02f);
         }},
        {"a box put in the way",
         [](Scene& s) {
             // Lies under the second ray only. No frame runs from here until the slider is
             // destroyed, so the slider stays under the first ray and the two never collide.
             s.box("new", {0.8f, 1, 1.3f}, {0.4f, 0.2f, 0.4f});
         }},
        {"its collider disabled",
         [](Scene& s) { s.w.find("new")->getComponent<BoxCollider>()->setEnabled(false); }},
        {"the slider destroyed", [](Scene& s) { s.w.destroy(s.w.find("slider")); }},
        {"a frame", [](Scene& s) { s.w.frame(0.02f); }},
        {"the ground moved away",
         [](Scene& s) {
             // Far beyond the 2.5 m reach of the corner rays, but still below the last ray, which
             // has no limit.
             s.w.find("ground")->transform().setPosition({0, -50, 0});
         }},
    };
    auto build = [](Scene& s) {
        s.box("ground", {0, -0.5f, 0}, {100, 1, 100});
        // A row of posts from x -40 to 36 at z 6. They stand near the rays without being under
        // them.
        for (int i = 0; i < 20; ++i) s.box("post " + std::to_string(i), {-40.f + 4.f * i, 1, 6}, {1, 2, 1});
        Object* slider = s.object("slider", {-10.8f, 1.2f, 1.3f});
        // Without gravity the slider keeps its height of 1.2, clear of the ground, so nothing
        // slows it by contact.
        slider->addComponent<Rigidbody>()->useGravity = false;
        slider->addComponent<BoxCollider>()->size = {0.6f, 0.6f, 0.6f};
    };
    // The four corners of a car, each ray 2.5 m long, then one of unlimited length, straight and tilted.
    const Vec3 from[] = {
        {-0.8f, 2, 1.3f}, {0.8f, 2, 1.3f}, {-0.8f, 2, -1.3f}, {0.8f, 2, -1.3f}, {0.3f, 2, 0}};
    const Vec3 down[] = {Vec3::down(), Vec3::down(), Vec3{0.02f, -1, 0}, Vec3{-0.02f, -1, 0.01f},
                         Vec3{0.01f, -1, 0}};
    const float length[] = {2.5f, 2.5f, 2.5f, 2.5f, kInfiniteDistance};
    // Both scenes are built and changed identically; they differ only in the distant ray cast into
    // the first one.
    Scene alone, together;
    build(alone);
    build(together);
    std::vector<std::string> seen;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(alone);
        step.change(together);
        for (size_t i = 0; i < std::size(from); ++i) {
            SCOPED_TRACE(i);
            // A ray far away first: the next one cannot reuse what it gathered.
            alone.pw->raycast({45, 2, 45}, Vec3::down());
            auto a = alone.pw->raycast(from[i], down[i], length[i]);
            auto t = together.pw->raycast(from[i], down[i], length[i]);
            ASSERT_EQ(nameOf(a), nameOf(t));
            if (a) {
                // Compared exactly, and the points with a tolerance of 0: reusing what an earlier
                // ray gathered may save work but must not alter the result by a single bit.
                EXPECT_EQ(a->distance, t->distance);
                EXPECT_TRUE(near(a->point, t->point, 0));
            }
            // The lists run between the single rays as well, so mixing the two kinds of query must
            // not disturb either.
            EXPECT_EQ(alone.pw->raycastAll(from[i], down[i], length[i]).size(),
                      together.pw->raycastAll(from[i], down[i], length[i]).size());
            // Two names per step, in step order. This guards against both scenes being wrong in
            // the same way, which comparing them with each other cannot show.
            if (i == 0 || i == 1) seen.push_back(nameOf(t));
        }
    }
    // Under the first two rays, step by step: the ground, the slider once there, the new box while enabled,
    // nothing once the ground has gone.
    const std::vector<std::string> expected = {
        "ground", "ground", "ground", "ground", "ground", "ground", "ground", "ground", "slider", "ground",
        "slider", "new",    "slider", "ground", "ground", "ground", "ground", "ground", "-",      "-"};
    EXPECT_EQ(seen, expected);
}

TEST(PhysicsQueries, RaysNeverMissALargeBox) {
    registerPhysicsComponents();
    World w;
    Object* g = w.createObject("ground");
    g->addComponent<BoxCollider>()->size = {2000, 1, 2000};
    g->transform().setPosition({0, -0.5f, 0});
    // Called after the ground already has its collider, so the physics world handed back must know
    // colliders that were added before this call.
    auto& p = PhysicsWorld::install(w);
    int misses = 0, rays = 0;
    // Steps of 13.7 and 17.3 m give about 15,000 rays spread over the box, each at a different
    // place on it.
    for (float x = -950; x < 950; x += 13.7f)
        for (float z = -950; z < 950; z += 17.3f) {
            ++rays;
            auto hit = p.raycast({x, 1.2f, z}, Vec3::down(), 1.5f);
            // Each ray starts 1.2 m above the top face and reaches 0.3 below it. A hit at the
            // wrong height counts as a miss too, and the misses are summed so that a failure
            // prints one total.
            if (!hit || std::fabs(hit->point.y) > 1e-3f) ++misses;
        }
    EXPECT_EQ(misses, 0) << "of " << rays << " rays";
}

}  // namespace
}  // namespace pf
