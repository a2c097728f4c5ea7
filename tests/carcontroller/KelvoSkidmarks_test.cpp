// The shared skid-mark mesh: streaks of marks joined by quads, the ring that overwrites old marks, the
// rebuild only after a change, marks that cannot be laid, and the smoke puffs of a streak.
#include "carcontroller/KelvoSkidmarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/base/log.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/particle_system.h"
#include "tests/support/game_world.h"

namespace city {
namespace {

// Answers the skid-mark manager as the player's character does while it sits in `vehicle`.
class PuffPlayer : public pf::Component {
    PF_COMPONENT(PuffPlayer)
  public:
    pf::Ref<pf::Object> vehicle;
    // Counts every request, answered or not, so a test can tell that the manager asked even when
    // no answer came.
    int asked = 0;
    // The manager reaches the player by message name, so the method has to be registered here to
    // be found.
    static void reflect(pf::TypeBuilder<PuffPlayer>& t) { t.PF_OP(SendWheelsColliderTransform); }
    void SendWheelsColliderTransform(pf::Ref<pf::Object> receiver) {
        ++asked;
        // On foot nothing is sent back at all, and the manager's reference simply stays empty.
        if (vehicle) world().send(receiver, "ReciveWheelsColliderTransform", vehicle);
    }
};

struct MarksWorld : test::GameWorld {
    KelvoSkidmarks* marks = nullptr;
    pf::MeshFilter* filter = nullptr;

    MarksWorld() {
        // Messages that are logged once are remembered across tests in the same process. Clearing
        // that memory lets a test count its own message whatever ran before it.
        pf::resetLogOnce();
        // The type registry is shared by the whole process while this fixture is built many times,
        // so the type is registered only if it is not there yet.
        if (!pf::TypeRegistry::instance().find("PuffPlayer")) pf::registerComponent<PuffPlayer>();
        pf::Object* o = world.createObject("Skidmarks");
        // Off the origin on purpose: mark positions are world positions written straight into the
        // mesh, so the component has to move its object to the origin, and the first test looks
        // for that.
        o->transform().setPosition({3, 1, -2});
        filter = o->addComponent<pf::MeshFilter>();
        marks = o->addComponent<KelvoSkidmarks>();
    }

    const pf::Mesh& mesh() const { return *filter->sharedMesh(); }

    // A straight streak along +z from z0, one mark a metre; returns the last index.
    int streak(int count, float z0 = 0, int last = -1, float intensity = 0.5f) {
        // Each returned index is passed on as the next mark's previous one, which is what joins
        // the marks. A last of -1 opens a new streak; an earlier index continues that one.
        for (int i = 0; i < count; ++i)
            last = marks->AddSkidMark({0, 0, z0 + static_cast<float>(i)}, {0, 1, 0}, intensity, last);
        return last;
    }

    static std::shared_ptr<pf::Template> puffTemplate() {
        auto t = std::make_shared<pf::Template>();
        t->setName("puff");
        // The system does not play on its own, so a playing puff was started by the manager. Its
        // lifetime of 0.5 s gives the 30 frames after which it should be gone.
        t->objects = pf::Json::array({pf::Json{
            {"id", 1},
            {"name", "puff"},
            {"components",
             pf::Json::array({pf::Json{
                 {"type", "ParticleSystem"},
                 {"fields", {{"playOnAwake", false}, {"loop", false}, {"startLifetime", 0.5}}}}})}}});
        return t;
    }
    int puffs() const {
        int n = 0;
        // Objects already marked for destruction can still be in the tree, so they are left out of
        // the count.
        for (pf::Object* o : world.preOrder(true))
            if (o->name() == "puff" && !o->isPendingDestroy()) ++n;
        return n;
    }
};

bool allFinite(const pf::Mesh& m) {
    for (const pf::Vec3& v : m.vertices())
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    return true;
}

TEST(KelvoSkidmarks, StartsAtTheOriginWithAFullRingAndAnEmptyMesh) {
    MarksWorld g;
    g.frames(1);
    EXPECT_EQ(g.marks->transform().position(), pf::Vec3{});
    EXPECT_EQ(g.marks->skidmarks.size(), 1024u);
    ASSERT_NE(g.filter->sharedMesh(), nullptr);
    EXPECT_EQ(g.mesh().vertexCount(), 0);
    EXPECT_FALSE(g.marks->updated);
}

TEST(KelvoSkidmarks, AStreakDrawsOneQuadPerMarkAfterItsFirst) {
    MarksWorld g;
    g.frames(1);
    const int first = g.marks->AddSkidMark({0, 0, 0}, {0, 1, 0}, 0.4f, -1);
    EXPECT_EQ(first, 0);
    g.frames(1);
    EXPECT_EQ(g.mesh().vertexCount(), 0) << "a streak's first mark draws nothing";

    const int second = g.marks->AddSkidMark({0, 0, 1}, {0, 1, 0}, 0.8f, first);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(g.marks->updated);
    g.frames(1);
    EXPECT_FALSE(g.marks->updated);
    const pf::Mesh& m = g.mesh();
    ASSERT_EQ(m.vertexCount(), 4);
    ASSERT_EQ(m.triangles().size(), 6u);
    // Vertices 0 and 1 are the two edge points of the previous mark, 2 and 3 those of the new one.
    // The triangles 0-2-1 and 2-3-1 share the edge from 1 to 2.
    EXPECT_EQ(m.triangles(), (std::vector<uint32_t>{0, 2, 1, 2, 3, 1}));
    // Moving along +z over an upward ground, the side is Cross(+z, up) = -x: posl lies toward -x.
    const float h = 0.275f * 0.5f;
    // A mark is stored 0.02 above the point it was given, along the ground normal, so it does not
    // lie exactly in the ground's surface.
    const pf::Vec3 p1{0, 0.02f, 1};
    EXPECT_EQ(m.vertices()[2], (p1 + pf::Vec3{-h, 0, 0}));
    EXPECT_EQ(m.vertices()[3], (p1 + pf::Vec3{h, 0, 0}));
    // A first mark has no direction yet, hence no edges of its own. When the second mark supplies
    // them, both ends coincide and this first quad has no length.
    EXPECT_EQ(m.vertices()[0], m.vertices()[2]) << "the streak's start takes the new edge points";
    EXPECT_EQ(m.vertices()[1], m.vertices()[3]);
    EXPECT_EQ(m.tangents()[0], pf::Vec4(-1, 0, 0, 1));
    // Intensity is carried as the alpha of each end, so a quad fades from 0.4 at the old mark to
    // 0.8 at the new one.
    EXPECT_FLOAT_EQ(m.colors()[0].a, 0.4f);
    EXPECT_FLOAT_EQ(m.colors()[3].a, 0.8f);
    EXPECT_EQ(m.colors()[0].r, 0.f);
    EXPECT_EQ(m.uv()[1], (pf::Vec2{1, 0}));
    EXPECT_EQ(m.uv()[2], (pf::Vec2{0, 1}));
    EXPECT_EQ(m.normals()[3], (pf::Vec3{0, 1, 0}));

    g.marks->AddSkidMark({0, 0, 2}, {0, 1, 0}, 0.6f, second);
    g.frames(1);
    EXPECT_EQ(g.marks->quadCount(), 2);
    EXPECT_EQ(g.mesh().vertexCount(), 8) << "sized to the live quads";
}

TEST(KelvoSkidmarks, TheMeshIsRebuiltOnlyInFramesThatAddedAMark) {
    MarksWorld g;
    g.frames(1);
    g.streak(3);
    g.frames(1);
    ASSERT_EQ(g.mesh().vertexCount(), 8);
    g.filter->sharedMesh()->clear();  // a rebuild would bring the quads back
    g.frames(3);
    EXPECT_EQ(g.mesh().vertexCount(), 0);
    // Index 2 is the last of the three marks laid above, so this mark extends their streak: four
    // marks, three quads, twelve vertices.
    g.streak(1, 10, 2);
    g.frames(1);
    EXPECT_EQ(g.mesh().vertexCount(), 12);
}

TEST(KelvoSkidmarks, IntensityIsClampedAndMarksThatCannotBeLaidReturnMinusOne) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        pf::Vec3 pos, normal;
        float intensity;
        // An accepted mark gets index 1, because the valid first mark took 0. An intensity of
        // exactly zero is still accepted; only negative and non-finite input is turned away.
        int expect;  // index, or -1 for nothing laid
        float storedIntensity;
    };
    const Case cases[] = {
        {"in range", {0, 0, 1}, {0, 1, 0}, 0.3f, 1, 0.3f},
        {"above one is clamped", {0, 0, 1}, {0, 1, 0}, 4, 1, 1},
        {"zero", {0, 0, 1}, {0, 1, 0}, 0, 1, 0},
        {"negative", {0, 0, 1}, {0, 1, 0}, -0.1f, -1, 0},
        {"not a number", {0, 0, 1}, {0, 1, 0}, nan, -1, 0},
        {"position not finite", {nan, 0, 1}, {0, 1, 0}, 0.5f, -1, 0},
        {"normal not finite", {0, 0, 1}, {0, nan, 0}, 0.5f, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarksWorld g;
        g.frames(1);
        const int first = g.marks->AddSkidMark({0, 0, 0}, {0, 1, 0}, 0.5f, -1);
        EXPECT_EQ(g.marks->AddSkidMark(c.pos, c.normal, c.intensity, first), c.expect);
        if (c.expect < 0) {
            // A refused mark uses up no index, so the ring and the streak are as they were.
            EXPECT_EQ(g.marks->numMarks, 1);
        } else {
            EXPECT_FLOAT_EQ(g.marks->skidmarks[static_cast<size_t>(c.expect)].intensity, c.storedIntensity);
        }
        g.frames(1);
        EXPECT_TRUE(allFinite(g.mesh()));
    }
}

TEST(KelvoSkidmarks, AMarkWithoutWidthGivesNoQuadAndNoNaN) {
    struct Case {
        const char* what;
        pf::Vec3 second;
    };
    // Both leave Cross(dir, normal) of zero length.
    const Case cases[] = {{"same place", {0, 0, 0}}, {"straight up the normal", {0, 2, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarksWorld g;
        g.frames(1);
        const int first = g.marks->AddSkidMark({0, 0, 0}, {0, 1, 0}, 0.5f, -1);
        // The mark is accepted and stored although it has no side direction. Its tangent stays
        // zero, and that keeps it out of the mesh.
        const int second = g.marks->AddSkidMark(c.second, {0, 1, 0}, 0.5f, first);
        g.frames(1);
        EXPECT_EQ(g.mesh().vertexCount(), 0);
        EXPECT_EQ(g.marks->skidmarks[static_cast<size_t>(second)].tangent, pf::Vec4(0, 0, 0, 1));
        // The streak goes on: the next mark has width again.
        g.marks->AddSkidMark({0, 0, 1}, {0, 1, 0}, 0.5f, second);
        g.frames(1);
        // Three marks but a single quad: the one ending at the second mark is left out, the one
        // ending at the third is drawn.
        EXPECT_EQ(g.marks->quadCount(), 1);
        EXPECT_TRUE(allFinite(g.mesh()));
    }
}

TEST(KelvoSkidmarks, TheRingOverwritesTheOldestMarkAndDropsQuadsWhosePreviousIsGone) {
    MarksWorld g;
    g.frames(1);
    // One streak along +z, mark i at z = i.
    int last = g.streak(1023);
    g.frames(1);
    EXPECT_EQ(g.marks->quadCount(), 1022) << "every mark after the first";
    // With 1024 marks laid the limit is 1024 - 1024 = 0, so a previous index must be above 0. That
    // leaves the marks with index 2 to 1023, which is 1022 quads.
    last = g.streak(1, 1023, last);
    EXPECT_EQ(last, 1023);
    g.frames(1);
    // A full ring: a quad counts only when its previous mark is above numMarks - maxMarks, so the quad
    // back to the oldest mark, next to be written over, goes.
    EXPECT_EQ(g.marks->quadCount(), 1022);

    // Mark 1025 takes the slot of mark 1.
    const int overwrite = g.marks->AddSkidMark({0, 0, 1024}, {0, 1, 0}, 0.5f, last);
    // The returned index keeps counting past the ring's size, and the slot is its remainder: 1024
    // % 1024 = 0. Links between marks hold the full index, which is how an overwritten previous
    // mark can be recognised.
    EXPECT_EQ(overwrite, 1024);
    EXPECT_EQ(g.marks->skidmarks[0].pos, (pf::Vec3{0, 0.02f, 1024}));
    EXPECT_EQ(g.marks->skidmarks[0].lastIndex, 1023);
    g.frames(1);
    // The newest quad joins. Mark 1's quad, back to the overwritten slot, stays out, and so does mark 2's,
    // whose previous mark is now the oldest.
    EXPECT_EQ(g.marks->quadCount(), 1022);
    // The limit has moved to 1025 - 1024 = 1, so indices 3 to 1024 are drawn, again 1022. The
    // oldest point still used is index 2, at z = 2.
    EXPECT_EQ(g.mesh().vertexCount(), 1022 * 4);
    for (const pf::Vec3& v : g.mesh().vertices())
        ASSERT_GE(v.z, 2.f) << "no quad reaches back to marks 1 or 2";
    // The mesh is filled in slot order and not by age, so the newest mark comes first once it has
    // wrapped round to slot 0.
    EXPECT_EQ(g.mesh().vertices()[2], g.marks->skidmarks[0].posl) << "the first quad is the newest mark's";
    EXPECT_FLOAT_EQ(g.mesh().vertices()[0].z, 1023.f) << "back to mark 1024";
}

TEST(KelvoSkidmarks, PuffsFollowThePlayersVehicleAtMostTenPerStreak) {
    MarksWorld g;
    g.marks->Smoke.ptr = MarksWorld::puffTemplate();
    pf::Object* car = g.world.createObject("car");
    car->transform().setPosition({5, 1, 5});
    pf::Object* man = g.world.createObject("player");
    auto* player = man->addComponent<PuffPlayer>();
    g.marks->Player = man;
    g.frames(1);
    EXPECT_EQ(player->asked, 1);
    EXPECT_FALSE(g.marks->WheelColPos) << "on foot: no answer";

    g.streak(5);
    g.frames(1);
    EXPECT_EQ(g.puffs(), 0) << "no puff while the vehicle is unknown";

    player->vehicle = car;
    g.frames(1);
    ASSERT_TRUE(g.marks->WheelColPos);
    EXPECT_EQ(g.marks->WheelColPos.get(), &car->transform());
    // No frame runs between these marks, so no puff expires before the count, and the ten found
    // are the streak's limit.
    int last = g.streak(15);
    EXPECT_EQ(g.puffs(), 10);
    EXPECT_EQ(g.marks->a, 10);
    for (pf::Object* o : g.world.preOrder(true))
        if (o->name() == "puff") {
            // The puff appears 0.4 m below the vehicle's own position, 1 - 0.4 = 0.6, and not at
            // the mark, which lies near the origin.
            EXPECT_NEAR((o->transform().position() - pf::Vec3{5, 0.6f, 5}).length(), 0, 1e-5f);
            EXPECT_TRUE(o->getComponent<pf::ParticleSystem>()->isPlaying());
        }
    // One frame more than the 30 that make up 0.5 s, so the lifetime has surely run out.
    g.frames(31);  // 0.5 s of start lifetime
    EXPECT_EQ(g.puffs(), 0) << "each puff goes after its lifetime";

    last = g.marks->AddSkidMark({9, 0, 0}, {0, 1, 0}, 0.5f, -1);  // a new streak
    g.marks->AddSkidMark({9, 0, 1}, {0, 1, 0}, 0.5f, last);
    // Two marks give only one puff, so one mark of the new streak brings none.
    EXPECT_EQ(g.puffs(), 1) << "the count restarts with the streak";
}

TEST(KelvoSkidmarks, WithoutAPlayerItSendsNothingAndWithoutSmokeShowsNoPuff) {
    MarksWorld g;
    pf::LogCapture capture;
    pf::Object* car = g.world.createObject("car");
    // Set by hand, as no player will answer. The vehicle is therefore known, and the absent smoke
    // template is the only thing that holds the puffs back.
    g.marks->WheelColPos = &car->transform();
    g.frames(2);
    g.streak(4);
    g.frames(1);
    EXPECT_EQ(g.puffs(), 0);
    EXPECT_EQ(g.marks->quadCount(), 3);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(KelvoSkidmarks, WithoutAMeshFilterMarksAreKeptButNotDrawn) {
    // The plain world is used because MarksWorld would add a mesh filter to the object.
    test::GameWorld g;
    pf::LogCapture capture;
    auto* marks = g.world.createObject("Skidmarks")->addComponent<KelvoSkidmarks>();
    g.frames(1);
    int last = -1;
    for (int i = 0; i < 3; ++i) {
        last = marks->AddSkidMark({0, 0, static_cast<float>(i)}, {0, 1, 0}, 0.5f, last);
        g.frames(1);
    }
    EXPECT_EQ(marks->numMarks, 3);
    // The quads are still counted from the stored marks, even though there is no mesh to write
    // them to.
    EXPECT_EQ(marks->quadCount(), 2);
    EXPECT_EQ(capture.count("no mesh filter"), 1);
}

TEST(KelvoSkidmarks, APlayerThatCannotAnswerIsReportedOnce) {
    MarksWorld g;
    // Created after the world, whose constructor clears the memory of messages logged once, and
    // before the frames in which the message appears.
    pf::LogCapture capture;
    g.marks->Player = g.world.createObject("statue");
    g.frames(5);
    // The request fails in each of the five frames, but the log gets one line.
    EXPECT_EQ(capture.count("has no SendWheelsColliderTransform"), 1);
}

}  // namespace
}  // namespace city
