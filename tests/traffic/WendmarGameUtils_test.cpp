// The hierarchy searches: up from an object to the root, and down depth-first in child order.
#include "traffic/WendmarGameUtils.h"

#include <gtest/gtest.h>

#include "platform/anim/animator.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "platform/services/nav_mesh_agent.h"
#include "tests/support/game_world.h"
#include "traffic/WendmarPiece.h"

namespace city {
namespace {

// root
//   a            (renderer)
//     a1         (piece, collider)
//   b            (piece, animator)
//     b1         (rigidbody, renderer)
//       b11      (nav agent)
struct Tree : test::GameWorld {
    // Children are found in creation order, so a must be created before b. The expected results of
    // the downward search depend on that order.
    pf::Object* root = world.createObject("root");
    pf::Object* a = world.createObject("a", &root->transform());
    pf::Object* a1 = world.createObject("a1", &a->transform());
    pf::Object* b = world.createObject("b", &root->transform());
    pf::Object* b1 = world.createObject("b1", &b->transform());
    pf::Object* b11 = world.createObject("b11", &b1->transform());

    Tree() {
        // Kinds are repeated at different depths so that the search order shows. A piece sits on
        // a1 and on b: b is nearer the root, but a1 comes first depth-first. Renderers on a and b1
        // do the same for the climb.
        a->addComponent<pf::MeshRenderer>();
        a1->addComponent<WendmarPiece>();
        a1->addComponent<pf::BoxCollider>();
        b->addComponent<WendmarPiece>();
        b->addComponent<pf::Animator>();
        b1->addComponent<pf::Rigidbody>();
        b1->addComponent<pf::MeshRenderer>();
        b11->addComponent<pf::NavMeshAgent>();
    }
    // An empty reference becomes "none", so a miss can stand in the tables as text and a failure
    // prints object names instead of pointers.
    static std::string name(const pf::Ref<pf::Object>& o) { return o ? o->name() : "none"; }
};

TEST(WendmarGameUtils, FindItemSearchesItselfThenEachSubtreeInChildOrder) {
    Tree t;
    struct Case {
        pf::Object* from;
        WendmarItem item;
        const char* expect;
    };
    // From root, WENDMAR_PIECE visits root, a and a1 and stops there; a level-by-level search
    // would have given b. From b1 the same kind gives "none" although its parent b has one,
    // because the downward search doesn't climb. No object carries an intersection, and a null
    // start must give an empty result.
    const Case cases[] = {
        {t.root, WendmarItem::RENDERER, "a"},
        {t.root, WendmarItem::WENDMAR_PIECE, "a1"},
        {t.root, WendmarItem::COLLIDER, "a1"},
        {t.root, WendmarItem::RIGIDBODY, "b1"},
        {t.root, WendmarItem::ANIMATOR, "b"},
        {t.root, WendmarItem::NAV_MESH_AGENT, "b11"},
        {t.b, WendmarItem::RENDERER, "b1"},
        {t.b1, WendmarItem::RENDERER, "b1"},
        {t.b1, WendmarItem::WENDMAR_PIECE, "none"},
        {t.b11, WendmarItem::RIGIDBODY, "none"},
        {t.root, WendmarItem::WENDMAR_INTERSECTION, "none"},
        {nullptr, WendmarItem::RENDERER, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from ? c.from->name() : "empty") + " kind " + std::to_string(int(c.item)));
        EXPECT_EQ(Tree::name(WendmarGameUtils::FindItem(c.from, c.item)), c.expect);
    }
}

TEST(WendmarGameUtils, FindParentItemClimbsFromItselfToTheRoot) {
    Tree t;
    struct Case {
        pf::Object* from;
        WendmarItem item;
        const char* expect;
    };
    // From b11, WENDMAR_PIECE passes b11 and b1 and ends at b. The climb stays on the line of
    // ancestors: a1 finds no animator though b, its parent's sibling, has one, and root finds no
    // renderer though its children do.
    const Case cases[] = {
        {t.b11, WendmarItem::WENDMAR_PIECE, "b"},
        {t.b11, WendmarItem::RENDERER, "b1"},
        {t.b11, WendmarItem::NAV_MESH_AGENT, "b11"},
        {t.a1, WendmarItem::WENDMAR_PIECE, "a1"},
        {t.a1, WendmarItem::RENDERER, "a"},
        {t.a1, WendmarItem::ANIMATOR, "none"},
        {t.root, WendmarItem::RENDERER, "none"},
        {t.b11, WendmarItem::WENDMAR_INTERSECTION, "none"},
        {nullptr, WendmarItem::WENDMAR_PIECE, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from ? c.from->name() : "empty") + " kind " + std::to_string(int(c.item)));
        EXPECT_EQ(Tree::name(WendmarGameUtils::FindParentItem(c.from, c.item)), c.expect);
    }
}

TEST(WendmarGameUtils, AFoundResultStopsTheRecursiveForms) {
    Tree t;
    // The result argument is also an input. It starts as a, which neither search would give (they
    // would end at b1 and b), so a still being there proves that a filled result was left
    // untouched. The second call receives the same variable.
    pf::Ref<pf::Object> found = t.a;
    WendmarGameUtils::FindItemRecursive(t.root, WendmarItem::RIGIDBODY, found);
    EXPECT_EQ(Tree::name(found), "a");
    WendmarGameUtils::FindParentItemRecursive(t.b11, WendmarItem::WENDMAR_PIECE, found);
    EXPECT_EQ(Tree::name(found), "a");
}

}  // namespace
}  // namespace city
