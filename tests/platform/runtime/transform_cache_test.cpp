// Cached world matrices and component lookups by type id: both must give exactly what a fresh computation
// (a TRS chain, a dynamic_cast) gives, whatever was written since the last read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/world.h"

namespace pf {
namespace {

// The parent's matrix times the local TRS, from the root down, computed afresh.
Mat4 freshMatrix(const Transform& t) {
    // Scale applies first, then rotation, then translation, which is the order the cached matrix
    // has to reproduce.
    const Mat4 local = Mat4::TRS(t.localPosition(), t.localRotation(), t.localScale());
    // The recursion ends at a root, whose local matrix is already its world matrix. For c under b
    // under a the product is grouped as (a * b) * c, with the parent on the left; a different
    // grouping could round differently.
    return t.parent() ? freshMatrix(*t.parent()) * local : local;
}

// Each test gets its own World and tree, so the reparenting done in one test can't leak into
// another.
class TransformCacheTest : public ::testing::Test {
  protected:
    // a -> b -> c, a -> d; e a second root.
    void SetUp() override {
        // Parents come first because a child needs its parent's transform at creation.
        a = w.createObject("a");
        b = w.createObject("b", &a->transform());
        c = w.createObject("c", &b->transform());
        d = w.createObject("d", &a->transform());
        e = w.createObject("e");
        a->transform().setLocalPosition({1, 2, 3});
        b->transform().setLocalRotation(Quat::euler(10, 20, 30));
        c->transform().setLocalPosition({0, 1, 0});
        c->transform().setLocalScale({2, 1, 0.5f});
        d->transform().setLocalPosition({-4, 0, 2});
        e->transform().setLocalPosition({7, 0, 7});
    }
    // This order is fixed, not hierarchical: once b hangs under e, b is read before its parent, so
    // a read may not rely on the ancestors having been refreshed.
    std::vector<Object*> all() const { return {a, b, c, d, e}; }
    World w;
    Object *a, *b, *c, *d, *e;
};

// The cases build on each other: each write starts from the tree the previous ones left, so
// reordering or removing one changes what the later ones test.
TEST_F(TransformCacheTest, EveryWriteHereOrAboveIsSeenByTheNextRead) {
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const std::vector<Case> cases = {
        {"root moves",
         [&] {
             a->transform().setPosition({5, 0, -1});
         }},
        {"root turns",
         [&] {
             a->transform().rotate({0, 45, 0});
         }},
        {"root scales",
         [&] {
             a->transform().setLocalScale({2, 2, 2});
         }},
        {"middle turns",
         [&] {
             b->transform().setLocalEulerAngles({0, 90, 0});
         }},
        {"leaf moves in world space",
         [&] {
             c->transform().setPosition({3, 3, 3});
         }},
        {"leaf moves under another parent, keeping its pose",
         [&] { c->transform().setParent(&d->transform()); }},
        {"reparented leaf's new parent moves",
         [&] {
             // c hangs under d by now and stays there to the end, so this write must reach it
             // through its new parent.
             d->transform().translate({0, 5, 0});
         }},
        {"subtree moves to another root, keeping locals",
         [&] { b->transform().setParent(&e->transform(), false); }},
        {"new root of the subtree turns",
         [&] {
             // e stands at (7, 0, 7), away from the pivot, so this changes both its position and
             // its rotation, and b beneath it must follow.
             e->transform().rotateAround({0, 0, 0}, {0, 1, 0}, 30);
         }},
        {"subtree becomes a root", [&] { b->transform().setParent(nullptr); }},
        {"former parent moves",
         [&] {
             e->transform().setLocalPosition({-9, 1, 0});
         }},
        {"subtree goes back under a, keeping locals",
         [&] { b->transform().setParent(&a->transform(), false); }},
        {"look at",
         [&] {
             // With b back under a, and c still under d, this one write affects every object but
             // e.
             a->transform().lookAt({10, 0, 10});
         }},
        {"sibling order changes", [&] { d->transform().setAsFirstSibling(); }},
    };
    for (Object* o : all()) (void)o->transform().localToWorldMatrix();  // every cache filled
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.write();
        // Reading all five also refills their caches, so the next write again meets filled ones.
        for (Object* o : all()) {
            SCOPED_TRACE(o->name());
            EXPECT_EQ(o->transform().localToWorldMatrix(), freshMatrix(o->transform()));
        }
    }
}

TEST_F(TransformCacheTest, ReadsInAnyOrderAgreeWithAFreshChain) {
    // A leaf read first fills its ancestors; a parent written after that must still reach the leaf.
    (void)c->transform().localToWorldMatrix();
    a->transform().setLocalPosition({0, -3, 0});
    (void)b->transform().localToWorldMatrix();
    // The read of b has refreshed a and b but not c. c now lags behind two writes, one at a and
    // one at b, and must pick up both even though a looks up to date.
    b->transform().setLocalScale({1, 3, 1});
    EXPECT_EQ(c->transform().localToWorldMatrix(), freshMatrix(c->transform()));
    EXPECT_EQ(a->transform().localToWorldMatrix(), freshMatrix(a->transform()));
    // A new child under a cached parent.
    Object* f = w.createObject("f", &c->transform());
    f->transform().setLocalPosition({1, 0, 0});
    EXPECT_EQ(f->transform().localToWorldMatrix(), freshMatrix(f->transform()));
    // f was attached after c's matrix had been cached and has itself been read since, so this
    // checks that the write reaches a late child.
    c->transform().setLocalPosition({0, 0, 9});
    EXPECT_EQ(f->transform().localToWorldMatrix(), freshMatrix(f->transform()));
}

// Lookups by type: an interface at a non-zero offset in the object, a base registration and unrelated types.
class CacheProbe {
  public:
    virtual ~CacheProbe() = default;
    virtual int probe() const = 0;
    int padding[3] = {1, 2, 3};
};

class CacheBase : public Component {
    PF_COMPONENT(CacheBase)
  public:
    static void reflect(TypeBuilder<CacheBase>&) {}
};

// CacheProbe is the second base, so a pointer to it differs from the component's own address and a
// lookup has to adjust it.
class CacheDerived : public CacheBase, public CacheProbe {
    PF_COMPONENT(CacheDerived)
  public:
    // Only CacheBase is declared here; CacheProbe isn't, yet a lookup by it must still find this
    // component.
    static void reflect(TypeBuilder<CacheDerived>& t) { t.base<CacheBase>(); }
    int probe() const override { return 7; }
};

class CacheOther : public Component {
    PF_COMPONENT(CacheOther)
  public:
    static void reflect(TypeBuilder<CacheOther>&) {}
};

TEST(ComponentLookup, AgreesWithDynamicCastEveryTime) {
    registerComponent<CacheBase>();
    registerComponent<CacheDerived>();
    registerComponent<CacheOther>();
    World w;
    Object* o = w.createObject("o");
    Object* p = w.createObject("p");
    // Added before derived on purpose: the lookup by Component below matches both and expects the
    // first one added.
    auto* other = o->addComponent<CacheOther>();
    auto* derived = o->addComponent<CacheDerived>();
    auto* base = p->addComponent<CacheBase>();
    for (int round = 0; round < 3; ++round) {  // the first round fills the tables, later ones read them
        SCOPED_TRACE(round);
        // Returning the component's unadjusted address would fail here, and the virtual call after
        // it would go through the wrong subobject.
        EXPECT_EQ(o->getComponent<CacheProbe>(), dynamic_cast<CacheProbe*>(derived));
        EXPECT_EQ(o->getComponent<CacheProbe>()->probe(), 7);
        EXPECT_EQ(o->getComponent<CacheBase>(), derived);
        EXPECT_EQ(o->getComponent<CacheDerived>(), derived);
        EXPECT_EQ(o->getComponent<CacheOther>(), other);
        EXPECT_EQ(o->getComponent<Component>(), other);
        EXPECT_EQ(p->getComponent<CacheBase>(), base);
        // A base isn't its derived type. Misses are repeated each round as well, so a remembered
        // miss must stay a miss.
        EXPECT_EQ(p->getComponent<CacheDerived>(), nullptr);
        EXPECT_EQ(p->getComponent<CacheProbe>(), nullptr);
        EXPECT_EQ(o->getComponents<CacheBase>().size(), 1u);
        // Counts derived on o and base on p, since a lookup by base includes derived types.
        EXPECT_EQ(w.findObjectsOfType<CacheBase>().size(), 2u);
    }
    // No frame runs after this, so the lookup must skip the component from the request on, even
    // though three rounds have found it before.
    w.destroy(derived);
    EXPECT_EQ(o->getComponent<CacheProbe>(), nullptr);  // pending destruction is skipped
}

}  // namespace
}  // namespace pf
