// Hand-held activities: the prop taken from the hub's table, the pose target and the end after the time.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/math/scalar.h"
#include "tests/characters/man_world.h"

namespace city {
namespace {

using test::ManWorld;

// The index passed to Doing() chooses the prop: 5 needs entry 3 of the hub's table and 4 draws
// from entries 0 and 1. With three entries left, index 5 finds no entry 3 and the hand stays
// empty, but the activity itself still starts.
TEST(ManActivity, PropByIndex) {
    struct Case {
        const char* what;
        int index;
        int tableSize;                // entries of the hub's prop table kept
        std::set<std::string> props;  // the prop may be any of these; empty: none
    };
    const Case cases[] = {
        {"index 5 takes entry 3", 5, 4, {"prop_3"}},
        {"index 4 takes entry 0 or 1", 4, 4, {"prop_0", "prop_1"}},
        {"other indices take none", 2, 4, {}},
        {"a short table is skipped", 5, 3, {}},
        {"an empty table is skipped", 4, 0, {}},
    };
    for (const Case& c : cases) {
        ManWorld g;
        g.hub->object.resize(c.tableSize);
        sc_man* m = g.person("busy");
        m->Doing(c.index, 2, {0, 30, 0}, m->transform().position());
        EXPECT_EQ(m->doing, doing_state::kActivity) << c.what;
        // can_doing takes over the duration given to Doing(), here 2 s.
        EXPECT_EQ(m->can_doing, 2) << c.what;
        EXPECT_EQ(m->condition, c.index) << c.what;
        EXPECT_EQ(m->animator->getInt("doing"), 7) << c.what;
        EXPECT_EQ(m->animator->getInt("condition"), c.index) << c.what;
        if (c.props.empty()) {
            EXPECT_FALSE(m->rhand_object) << c.what;
            continue;
        }
        ASSERT_TRUE(m->rhand_object) << c.what;
        pf::Object* prop = m->rhand_object.get();
        EXPECT_TRUE(c.props.count(prop->name())) << c.what << ": " << prop->name();
        // The prop becomes a child of the right hand and sits at the hand's own position, so it
        // follows the animation.
        EXPECT_EQ(prop->transform().parent(), &m->hand_r->transform()) << c.what;
        EXPECT_LT(pf::distance(prop->transform().position(), m->hand_r->transform().position()), 1e-4f);
    }
}

// If both entries are equally likely, twenty draws miss one of them about once in 500,000 runs.
TEST(ManActivity, IndexFourDrawsBothProps) {
    ManWorld g;
    sc_man* m = g.person("busy");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        m->Doing(4, 0.1f, {}, m->transform().position());
        if (m->rhand_object) seen.insert(m->rhand_object->name());
        // Ten frames outlast the 0.1 s activity, which takes six, so the next call starts from an
        // ended one.
        g.frames(10);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"prop_0", "prop_1"}));
}

// At 60 frames a second the checks fall at 0.92 s and 1.08 s, on both sides of the 1 s duration.
// The empty table shows that the end does not depend on a prop being held.
TEST(ManActivity, EndsAfterItsTimeAndDropsTheProp) {
    for (int tableSize : {4, 0}) {
        ManWorld g;
        g.hub->object.resize(tableSize);
        sc_man* m = g.person("busy");
        m->Doing(5, 1, {}, m->transform().position());
        // This second reference does not keep the prop alive: it turns empty when the object is
        // destroyed, which tells destruction apart from the hand merely letting go.
        pf::Ref<pf::Object> prop = m->rhand_object;
        g.frames(55);
        EXPECT_EQ(m->doing, doing_state::kActivity) << tableSize;
        EXPECT_EQ(static_cast<bool>(prop), tableSize > 0);
        g.frames(10);
        EXPECT_EQ(m->doing, doing_state::kIdle) << tableSize;
        EXPECT_EQ(m->can_doing, 0) << tableSize;
        EXPECT_FALSE(prop) << "the prop is destroyed";
        EXPECT_FALSE(m->rhand_object);
        EXPECT_EQ(m->animator->getInt("doing"), 0);
    }
}

// One second into a 5 s activity the person must have reached the given position and heading,
// within 2 cm and half a degree.
TEST(ManActivity, IndexFourTakesItsPose) {
    ManWorld g;
    sc_man* m = g.person("sitter");
    m->Doing(4, 5, {0, 120, 0}, {1.5f, 0, -0.5f});
    g.frames(60);
    const pf::Vec3 p = m->transform().position();
    EXPECT_NEAR(p.x, 1.5f, 0.02f);
    EXPECT_NEAR(p.z, -0.5f, 0.02f);
    EXPECT_NEAR(m->transform().eulerAngles().y, 120, 0.5f);

    sc_man* other = g.person("reader", {.position = {5, 0, 5}});
    // Index 3 gets the same target as the sitter, so a move to it would show as x 1.5 and a
    // heading of 120 degrees.
    other->Doing(3, 5, {0, 120, 0}, {1.5f, 0, -0.5f});
    g.frames(60);
    EXPECT_NEAR(other->transform().position().x, 5, 0.02f) << "only index 4 moves to its pose";
    EXPECT_NEAR(other->transform().eulerAngles().y, 0, 0.5f);
}

}  // namespace
}  // namespace city
