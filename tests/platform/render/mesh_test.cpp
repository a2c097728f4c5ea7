// Meshes: the primitives (size, winding, normals), recalculated normals and bounds, stream and index
// checks, the per-object copy of MeshFilter::mesh(), combining with matrices and sub-meshes, and the JSON
// mesh asset.
#include "platform/render/mesh.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/mesh_filter.h"
#include "tests/platform/render/render_test_util.h"

namespace pf {
namespace {

using rendertest::expectNear;

// These tests check mesh data by geometry: triangle winding is compared with vertex normals, and
// bounds with sizes worked out by hand. They start from the built-in primitives or a few
// hand-placed vertices, then edit, copy, combine or load them and look at the result. Refused
// input is checked twice where it is logged, by the return value or unchanged data and by the
// captured log. Several tests carry one mesh through a series of edits, so the order of their
// steps matters.
class MeshTest : public rendertest::RenderTest {};

// Not normalised: callers use just the sign of its dot product with a normal. i is the position of
// the triangle's first index in t, so it moves in steps of 3. For (0,0,0), (0,1,0), (1,0,0) the
// result is cross((0,1,0), (1,0,0)) = (0,0,-1), facing the viewer who sees the corners run
// clockwise.
Vec3 faceNormal(const Mesh& m, const std::vector<uint32_t>& t, size_t i) {
    const auto& v = m.vertices();
    return cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
}

struct PrimitiveCase {
    PrimitiveType type;
    const char* name;
    // Full extent of the bounds, not half of it; flat shapes have 0 on their thin axis.
    Vec3 size;
};
const PrimitiveCase kPrimitives[] = {
    {PrimitiveType::Box, "Box", {1, 1, 1}},         {PrimitiveType::Sphere, "Sphere", {1, 1, 1}},
    {PrimitiveType::Capsule, "Capsule", {1, 2, 1}}, {PrimitiveType::Cylinder, "Cylinder", {1, 2, 1}},
    {PrimitiveType::Plane, "Plane", {10, 0, 10}},   {PrimitiveType::Quad, "Quad", {1, 1, 0}},
};

TEST_F(MeshTest, PrimitivesHaveTheirSizeAndWindClockwiseSeenFromOutside) {
    for (const auto& c : kPrimitives) {
        auto m = Mesh::primitive(c.type);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m->name(), c.name);
        EXPECT_EQ(m->subMeshCount(), 1);
        EXPECT_GT(m->triangleCount(), 0);
        EXPECT_TRUE(m->indicesValid());
        EXPECT_EQ(m->normals().size(), m->vertices().size());
        EXPECT_EQ(m->uv().size(), m->vertices().size());
        expectNear(m->bounds().center, {0, 0, 0}, 1e-5f);
        expectNear(m->bounds().size(), c.size, 1e-4f);
        // Each face's cross(b - a, c - a) points the way its vertex normals do.
        const auto& t = m->triangles(0);
        const auto& n = m->normals();
        for (size_t i = 0; i < t.size(); i += 3) {
            // Summing the three corner normals gives one direction for the whole face, which also
            // works where the corners of a curved surface differ. A triangle of zero area has a
            // zero cross product and fails the strict comparison too.
            const Vec3 authored = n[t[i]] + n[t[i + 1]] + n[t[i + 2]];
            ASSERT_GT(dot(faceNormal(*m, t, i), authored), 0) << "triangle " << i / 3;
        }
    }
    EXPECT_EQ(Mesh::primitive(PrimitiveType::Box)->triangleCount(), 12);
    EXPECT_EQ(Mesh::primitive(PrimitiveType::Quad)->triangleCount(), 2);
    EXPECT_EQ(Mesh::primitive(PrimitiveType::Plane)->triangleCount(), 200);
    expectNear(Mesh::primitive(PrimitiveType::Quad)->normals()[0], {0, 0, -1}, 0);
    expectNear(Mesh::primitive(PrimitiveType::Plane)->normals()[0], {0, 1, 0}, 0);
}

TEST_F(MeshTest, RecalculatedNormalsOfPrimitivesPointOutward) {
    for (const auto& c : kPrimitives) {
        SCOPED_TRACE(c.name);
        auto m = Mesh::primitive(c.type);
        // Taken by value, because the mesh's own normals are replaced in the next two steps.
        const std::vector<Vec3> authored = m->normals();
        m->setNormals({});
        m->recalculateNormals();
        ASSERT_EQ(m->normals().size(), authored.size());
        for (size_t i = 0; i < authored.size(); ++i) {
            const Vec3 n = m->normals()[i];
            // Length is checked separately because the dot product below is the cosine of the
            // angle only for unit vectors. Its limit of 0.97 allows about 14 degrees.
            EXPECT_NEAR(n.length(), 1, 1e-4f) << i;
            // Flat faces match exactly; curved ones stay within a few degrees (seams see only one side).
            EXPECT_GT(dot(n, authored[i]), 0.97f) << i;
        }
        // These shapes can be held to a tight limit because their faces share no vertices across
        // an edge: a box has 24 vertices, four per face, so no normal is averaged around a corner.
        if (c.type == PrimitiveType::Box || c.type == PrimitiveType::Quad || c.type == PrimitiveType::Plane)
            for (size_t i = 0; i < authored.size(); ++i) expectNear(m->normals()[i], authored[i], 1e-6f);
    }
}

TEST_F(MeshTest, BoundsFollowThePositions) {
    auto m = Mesh::primitive(PrimitiveType::Sphere);
    std::vector<Vec3> v = m->vertices();
    // The sphere starts with size 1 around the origin, so the scale becomes the new size and the
    // offset the new centre.
    for (Vec3& p : v) p = scale(p, {2, 4, 6}) + Vec3{1, 0, -1};
    m->setVertices(v);  // writing positions recomputes the box
    expectNear(m->bounds().center, {1, 0, -1}, 1e-5f);
    expectNear(m->bounds().size(), {2, 4, 6}, 1e-4f);

    // Bounds set by hand may be larger than the geometry; they hold until recalculateBounds
    // derives them from the positions again.
    m->setBounds(Bounds({0, 0, 0}, {100, 100, 100}));
    expectNear(m->bounds().size(), {100, 100, 100}, 0);
    m->recalculateBounds();
    expectNear(m->bounds().size(), {2, 4, 6}, 1e-4f);

    Mesh empty;
    empty.recalculateBounds();
    // With no positions there is no minimum or maximum to take, so the result must be the default
    // box.
    EXPECT_EQ(empty.bounds(), Bounds());
}

TEST_F(MeshTest, StreamsAndIndicesAreChecked) {
    Mesh m;
    m.setName("tri");
    m.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    LogCapture log;
    EXPECT_FALSE(m.setNormals({{0, 0, -1}}));
    EXPECT_TRUE(m.normals().empty());
    EXPECT_TRUE(log.contains(LogLevel::Error, "normals has 1 entries for 3 vertices"));
    // Two indices do not make a triangle, and in the next call index 3 is past the last vertex, 2.
    // Neither refused call may leave a sub-mesh behind.
    EXPECT_FALSE(m.setTriangles({0, 1}));
    EXPECT_FALSE(m.setTriangles({0, 1, 3}));
    EXPECT_EQ(m.subMeshCount(), 0);
    EXPECT_TRUE(m.setTriangles({0, 1, 2}));
    // Writing sub-mesh 2 while only 0 exists fills the gap with an empty sub-mesh 1, which makes
    // the count 3.
    EXPECT_TRUE(m.setTriangles({2, 1, 0}, 2));
    EXPECT_EQ(m.subMeshCount(), 3);
    EXPECT_TRUE(m.triangles(1).empty());
    // Called without an index, triangles() joins the sub-meshes in order.
    EXPECT_EQ(m.triangles(), (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(m.triangleCount(), 2);
    EXPECT_TRUE(m.triangles(7).empty());
    EXPECT_TRUE(log.contains(LogLevel::Error, "no sub-mesh 7"));

    // Positions with a new count resize the other streams; fewer than the indices need flags the mesh.
    ASSERT_TRUE(m.setColors({Color::red(), Color::red(), Color::red()}));
    // Growing from three to four vertices pads the colours with white. The indices go up to 2, so
    // they stay valid.
    m.setVertices({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    ASSERT_EQ(m.colors().size(), 4u);
    EXPECT_EQ(m.colors()[3], Color::white());
    EXPECT_TRUE(m.indicesValid());
    // Two vertices are too few for index 2. The triangles are kept and the mesh is flagged, so
    // positions and indices can be replaced one after the other.
    m.setVertices({{0, 0, 0}, {1, 1, 1}});
    EXPECT_FALSE(m.indicesValid());
    m.setTriangles({0, 1, 1});
    EXPECT_TRUE(m.indicesValid());
    // Setting triangles without a sub-mesh number replaces the whole list. Had the old sub-mesh 2
    // survived, its index 2 would keep the mesh invalid.
    EXPECT_EQ(m.subMeshCount(), 1);
}

TEST_F(MeshTest, FilterMeshIsAPerObjectCopyMadeOnFirstWriteAccess) {
    auto asset = Mesh::primitive(PrimitiveType::Box);
    Object* a = world.createObject("a");
    Object* b = world.createObject("b");
    auto* fa = a->addComponent<MeshFilter>();
    auto* fb = b->addComponent<MeshFilter>();
    fa->setSharedMesh(asset);
    fb->setSharedMesh(asset);
    // Pointing at a shared mesh does not make it the filter's own; the mesh() call below does, by
    // putting a copy in its place.
    EXPECT_FALSE(fa->ownsMesh());

    std::shared_ptr<Mesh> own = fa->mesh();
    EXPECT_NE(own, asset);
    EXPECT_EQ(own->name(), "Box (Instance)");
    EXPECT_NE(own->uid(), asset->uid());
    EXPECT_EQ(fa->mesh(), own);  // made once
    EXPECT_EQ(fa->sharedMesh(), own);
    EXPECT_TRUE(fa->ownsMesh());

    // Held by value so that a write reaching the asset through the copy would show up as a
    // difference.
    const Vec3 original = asset->vertices()[0];
    std::vector<Vec3> dented = own->vertices();
    dented[0] = {5, 5, 5};
    own->setVertices(dented);
    EXPECT_EQ(asset->vertices()[0], original);
    EXPECT_EQ(fb->sharedMesh(), asset);
    EXPECT_NE(fb->mesh(), own);

    // Without a mesh the first write access makes an empty one.
    auto* fc = world.createObject("c")->addComponent<MeshFilter>();
    auto fresh = fc->mesh();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->vertexCount(), 0);
    EXPECT_EQ(fc->mesh(), fresh);

    // A mesh handed over with setMesh is the object's own.
    auto built = std::make_shared<Mesh>();
    // Unlike setSharedMesh, setMesh hands over ownership, so the next mesh() returns this very
    // object without copying.
    fc->setMesh(built);
    EXPECT_EQ(fc->mesh(), built);
}

TEST_F(MeshTest, CombineAppliesMatricesAndKeepsOrMergesSubMeshes) {
    auto box = Mesh::primitive(PrimitiveType::Box);
    const std::vector<CombineInstance> pieces = {
        {box, 0, Mat4::translation({10, 0, 0})},
        {box, 0, Mat4::TRS({0, 5, 0}, Quat::euler(0, 90, 0), {2, 2, 2})},
    };
    auto merged = Mesh::combine(pieces, true);
    EXPECT_EQ(merged->subMeshCount(), 1);
    EXPECT_EQ(merged->vertexCount(), 48);
    EXPECT_EQ(merged->triangleCount(), 24);
    // The first box spans 9.5 to 10.5 in x and -0.5 to 0.5 in y and z. The second, doubled and
    // raised by 5, spans -1 to 1 in x and z and 4 to 6 in y. The limits are the union of the two.
    expectNear(merged->bounds().min(), {-1, -0.5f, -1}, 1e-4f);
    expectNear(merged->bounds().max(), {10.5f, 6, 1}, 1e-4f);
    // Vertices are appended in the order of the pieces: 0 to 23 come from the first box, 24 to 47
    // from the second.
    expectNear(merged->vertices()[0], box->vertices()[0] + Vec3{10, 0, 0}, 1e-5f);
    // Normals turn with the piece and stay unit.
    for (size_t i = 24; i < 48; ++i) {
        expectNear(merged->normals()[i], Quat::euler(0, 90, 0) * box->normals()[i - 24], 1e-5f);
    }

    auto separate = Mesh::combine(pieces, false);
    EXPECT_EQ(separate->subMeshCount(), 2);
    EXPECT_EQ(separate->triangles(0).size(), 36u);
    // The sub-meshes share one vertex list, so the second piece's indices are shifted by the 24
    // vertices before it.
    EXPECT_EQ(*std::min_element(separate->triangles(1).begin(), separate->triangles(1).end()), 24u);

    // Without matrices the pieces stay where they are.
    auto still = Mesh::combine(pieces, true, false);
    // With the matrices ignored, both boxes lie on the same spot and the bounds are those of one
    // unit box.
    expectNear(still->bounds().size(), {1, 1, 1}, 1e-5f);
}

TEST_F(MeshTest, CombineTakesOnlyTheChosenSubMeshAndFixesMirroredWinding) {
    Mesh two;
    two.setName("two");
    // The second triangle sits at x = 5 to 6, so a vertex's position tells which sub-mesh it came
    // from.
    two.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}, {5, 1, 0}, {6, 0, 0}});
    two.setTriangles({0, 1, 2}, 0);
    two.setTriangles({3, 4, 5}, 1);
    two.recalculateNormals();
    auto shared = std::make_shared<Mesh>(two);

    LogCapture log;
    // A sub-mesh number out of range and a null mesh are each skipped with a log message, while
    // the remaining pieces are still combined.
    auto m = Mesh::combine({{shared, 1, Mat4::identity()},
                            {shared, 4, Mat4::identity()},
                            {nullptr, 0, Mat4::identity()},
                            {shared, 0, Mat4::scaling({-1, 1, 1})}});
    EXPECT_EQ(log.count("skipped"), 2);
    // Three vertices per piece, not six: vertices that the chosen sub-mesh does not use are left
    // behind.
    ASSERT_EQ(m->vertexCount(), 6);
    expectNear(m->vertices()[0], {5, 0, 0}, 0);
    EXPECT_EQ(m->triangles(0).size(), 6u);
    // The mirrored piece's triangle still faces where its (mirrored) normal points.
    const auto& t = m->triangles(0);
    // Mirrored in x, the corners become (0,0,0), (0,1,0), (-1,0,0), whose cross product is
    // (0,0,1), while the normal stays (0,0,-1). Unless combine reverses the index order, this dot
    // product is negative.
    EXPECT_GT(dot(faceNormal(*m, t, 3), m->normals()[t[3]]), 0);
    EXPECT_GT(dot(faceNormal(*m, t, 0), m->normals()[t[0]]), 0);
}

TEST_F(MeshTest, JsonMeshAssets) {
    rendertest::TempDir dir;
    // Returns the path, so a file can be written and loaded in one expression; the stream is
    // closed by then.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.file(name)) << text;
        return dir.file(name);
    };
    std::string error;
    auto box = Mesh::loadFile(write("box.json", R"({"primitive": "box"})"), error);
    ASSERT_NE(box, nullptr) << error;
    EXPECT_EQ(box->triangleCount(), 12);

    auto tri = Mesh::loadFile(write("tri.json", R"({"vertices": [[0,0,0],[0,1,0],[1,0,0]],
        "colors": [[1,0,0],[0,1,0],[0,0,1,0.5]], "subMeshes": [[0,1,2]]})"),
                              error);
    ASSERT_NE(tri, nullptr) << error;
    EXPECT_EQ(tri->colors()[2], Color(0, 0, 1, 0.5f));
    expectNear(tri->normals()[0], {0, 0, -1}, 1e-6f);  // recalculated when left out

    struct Bad {
        const char* text;
        const char* fragment;
    };
    const Bad bad[] = {
        {R"({"primitive": "cone"})", "field 'primitive'"},
        {R"({"vertices": [[0,0]]})", "field 'vertices'"},
        {R"({"vertices": [[0,0,0]], "uv": [[0,0],[1,1]]})", "field 'uv'"},
        {R"({"vertices": [[0,0,0]], "subMeshes": [[0,0,1]]})", "index 1 is not a vertex"},
        {R"({"vertex": []})", "unknown key 'vertex'"},
    };
    for (const Bad& b : bad) {
        // Cleared so that the message of the previous case cannot satisfy the checks below.
        error.clear();
        const std::string path = write("bad.json", b.text);
        EXPECT_EQ(Mesh::loadFile(path, error), nullptr) << b.text;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(b.fragment), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace pf
