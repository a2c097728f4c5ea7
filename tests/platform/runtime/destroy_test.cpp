// Destroying objects and components: handles, memory, hooks, delays, reuse of handle slots, removal
// and unload.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

// Records each life-cycle call of a probe component as text in this shared list and compares the
// list with an exact expected sequence while objects are destroyed in different ways. Destruction
// has two stages: the request empties handles and lookups at once, and the end of World::frame()
// runs the last hooks and frees the memory. destroyImmediate() and unloadScene() do both before
// they return. Tests call take() after their setup to drop the entries it made, then act, run
// frames and call take() again.
std::vector<std::string> gHooks;

// A component whose overrides all go through hook(), so one log shows the order of calls across
// objects. Its `act` callback lets a test destroy or change things from inside a hook, in the
// middle of a frame.
class DsProbe : public Component {
    PF_COMPONENT(DsProbe)
  public:
    std::string label;  // empty: the object's name
    int value = 7;
    // Called after the hook has been logged, with the hook's short name such as "update" or
    // "late"; when empty, the probe just logs.
    std::function<void(DsProbe&, std::string_view hook)> act;

    // Registers Ping under its name, which is how the tests reach it through send() and invoke().
    static void reflect(TypeBuilder<DsProbe>& t) { t.PF_FIELD(label).PF_FIELD(value).PF_OP(Ping); }
    // Reads the object's name when there is no label, so the object must still be intact while the
    // disable and destroy hooks run.
    std::string who() const { return label.empty() ? object().name() : label; }
    void onEnable() override { hook("enable"); }
    void start() override { hook("start"); }
    void update() override { hook("update"); }
    void lateUpdate() override { hook("late"); }
    void onGUI() override { hook("gui"); }
    void onDisable() override { hook("disable"); }
    void onDestroy() override { hook("destroy"); }
    void Ping() { hook("Ping"); }
    Routine endOfFrame() {
        co_await waitEndOfFrame();
        hook("eof");
    }
    // Has no end of its own: it logs, waits a frame and logs again until its component goes. A
    // further "tick" after removal would show that the routine outlived its owner.
    Routine ticking() {
        for (;;) {
            hook("tick");
            co_await nextFrame();
        }
    }

  private:
    // The entry is added before `act` runs. That order lets a callback take its own entry off the
    // end of the list again, and puts whatever the callback logs after it.
    void hook(std::string_view what) {
        gHooks.push_back(who() + "." + std::string(what));
        if (act) act(*this, what);
    }
};

// The world is a member, so it is destroyed after TearDown(); SetUp() clears the list again, and
// hooks logged by that destruction do not reach the next test.
class DestroyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerComponent<DsProbe>();
        gHooks.clear();
        resetLogOnce();
    }
    void TearDown() override { gHooks.clear(); }
    // Joins the entries with single spaces and empties the list, so the next call returns what
    // happened since this one.
    static std::string take() {
        std::string out;
        for (auto& s : gHooks) out += (out.empty() ? "" : " ") + s;
        gHooks.clear();
        return out;
    }
    // Without a parent the object becomes a root. The result is the component; callers get the
    // object through object().
    DsProbe* probe(World& w, const char* name, Object* parent = nullptr) {
        return w.createObject(name, parent ? &parent->transform() : nullptr)->addComponent<DsProbe>();
    }
    // Only the end-of-life hooks.
    static std::string endHooks(const std::string& s) {
        std::string out;
        size_t pos = 0;
        // `<=` lets the last word through as well. When no space is left, `end` is the string's
        // length and `pos` becomes one more, which ends the loop; an empty string gives one empty
        // word, which matches nothing.
        while (pos <= s.size()) {
            size_t end = s.find(' ', pos);
            if (end == std::string::npos) end = s.size();
            std::string w = s.substr(pos, end - pos);
            if (w.ends_with(".disable") || w.ends_with(".destroy")) out += (out.empty() ? "" : " ") + w;
            pos = end + 1;
        }
        return out;
    }

    World world;
};

TEST_F(DestroyTest, HandlesReadNullAtOnceAndMemoryStaysReadableUntilTheEndOfTheFrame) {
    // R { A { A1 } }, S beside it.
    DsProbe* r = probe(world, "R");
    DsProbe* a = probe(world, "A", &r->object());
    DsProbe* a1 = probe(world, "A1", &a->object());
    DsProbe* s = probe(world, "S");
    a1->value = 42;
    world.frame(1.f / 60);
    Ref<Object> ra(&a->object());
    Ref<Transform> ta(&a->transform());
    Ref<DsProbe> ca(a);
    Ref<Component> ca1(a1);
    Ref<Object> rr(&r->object());
    Ref<DsProbe> cs(s);

    world.destroy(&a->object());
    EXPECT_FALSE(ra);
    EXPECT_FALSE(ta);
    EXPECT_FALSE(ca);
    EXPECT_FALSE(ca1);  // descendants go with it
    EXPECT_TRUE(rr);
    EXPECT_TRUE(cs);
    EXPECT_TRUE(a->isPendingDestroy());
    EXPECT_TRUE(a1->isPendingDestroy());
    EXPECT_FALSE(a1->isActiveAndEnabled());
    // Gone from lookups at once.
    EXPECT_EQ(world.find("A"), nullptr);
    EXPECT_EQ(world.find("A1"), nullptr);
    EXPECT_EQ(r->transform().childCount(), 0);
    EXPECT_EQ(r->transform().find("A"), nullptr);
    // R and S are left of the four probes, since A takes its child A1 with it.
    EXPECT_EQ(world.findObjectsOfType<DsProbe>().size(), 2u);
    // The caller may still read what it holds.
    EXPECT_EQ(a->object().name(), "A");
    EXPECT_EQ(a1->value, 42);
    // The link upwards from A1 to A survives the request, although A has already left the child
    // list of R.
    EXPECT_EQ(a1->object().transform().parent(), &a->transform());
    const size_t before = world.objectCount();
    world.frame(1.f / 60);
    // The count drops at the end of the frame and not at the request: A and A1 are the two objects
    // that go.
    EXPECT_EQ(world.objectCount(), before - 2);
    EXPECT_FALSE(ra);
}

TEST_F(DestroyTest, NoCallbacksAfterTheRequestAndEndHooksChildrenFirst) {
    // R { A { A1 }, B }; R carries two probes. An earlier component destroys R during the update.
    DsProbe* killer = probe(world, "K");
    DsProbe* r = probe(world, "R");
    // A second probe on the same object needs a label, or both would log as "R".
    r->object().addComponent<DsProbe>()->label = "R2";
    DsProbe* a = probe(world, "A", &r->object());
    probe(world, "A1", &a->object());
    probe(world, "B", &r->object());
    world.frame(1.f / 60);
    take();
    Ref<Object> target(&r->object());
    killer->act = [&](DsProbe& self, std::string_view hook) {
        if (hook != "update") return;
        self.world().destroy(target.get());
        // Messages and delayed calls no longer reach it.
        EXPECT_FALSE(self.world().send(target, "Ping"));
        // If the call were accepted, a "Ping" entry from R would appear in the sequence below.
        r->invoke("Ping", 0);
        EXPECT_FALSE(r->startRoutine(r->ticking()).valid());
        // Disabling or deactivating a pending object must neither log a disable now nor use up the
        // one due at the end of the frame, where R.disable is expected once.
        r->setEnabled(false);
        r->object().setActive(false);
    };
    LogCapture log;
    world.frame(1.f / 60);
    // After the hooks of K come the end hooks, children before parents and siblings in creation
    // order. A component gets disable and destroy together before the next one has its turn, so R
    // finishes before R2.
    EXPECT_EQ(take(),
              "K.update K.late K.gui "
              "A1.disable A1.destroy A.disable A.destroy B.disable B.destroy R.disable R.destroy R2.disable "
              "R2.destroy");
    // The callback uses `r`, whose memory was freed at the end of the last frame, so it has to go
    // before another update runs it.
    killer->act = nullptr;
    world.frame(1.f / 60);
    EXPECT_EQ(take(), "K.update K.late K.gui");
}

TEST_F(DestroyTest, AnObjectDestroyedInItsOwnUpdateFinishesThatCallOnly) {
    DsProbe* p = probe(world, "P");
    probe(world, "Q");
    world.frame(1.f / 60);
    take();
    p->act = [](DsProbe& self, std::string_view hook) {
        if (hook != "update") return;
        self.world().destroy(&self.object());
        // Still inside the update that asked for the destruction: the memory stays readable, so
        // the name and the value 7 can be logged. P then gets no late or gui call, while Q runs a
        // full frame.
        gHooks.push_back(self.who() + ".still-here:" + std::to_string(self.value));
    };
    world.frame(1.f / 60);
    EXPECT_EQ(take(), "P.update P.still-here:7 Q.update Q.late Q.gui P.disable P.destroy");
}

TEST_F(DestroyTest, DeactivatingAroundAPendingObjectDoesNotRunItsHooksEarly) {
    struct Case {
        const char* what;
        std::function<void(World&, DsProbe& parent, DsProbe& child)> act;
        const char* atOnce;
        const char* atEndOfFrame;
    };
    const Case cases[] = {
        {"pending child, parent deactivated",
         [](World& w, DsProbe& p, DsProbe& c) {
             w.destroy(&c.object());
             p.object().setActive(false);
         },
         "P.disable", "C.disable C.destroy"},
        {"pending component, object deactivated",
         [](World& w, DsProbe& p, DsProbe&) {
             // Adding the probe logs its enable at once; the take() below drops that, so what
             // remains comes from the deactivation.
             DsProbe* extra = p.object().addComponent<DsProbe>();
             extra->label = "X";
             take();
             w.destroy(extra);
             p.object().setActive(false);
         },
         "P.disable C.disable", "X.disable X.destroy"},
        {"pending object reactivated by its parent",
         [](World& w, DsProbe& p, DsProbe& c) {
             // C is disabled together with P here, before it is destroyed. It therefore gets a
             // destroy but no second disable at the end of the frame, and waking P must not enable
             // it again.
             p.object().setActive(false);
             take();
             w.destroy(&c.object());
             p.object().setActive(true);
         },
         "P.enable", "C.destroy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        DsProbe* parent = probe(w, "P");
        DsProbe* child = probe(w, "C", &parent->object());
        w.frame(1.f / 60);
        take();
        c.act(w, *parent, *child);
        // Checked before the next frame, because the point is that the pending object's own hooks
        // do not appear yet.
        EXPECT_EQ(take(), c.atOnce);
        w.frame(1.f / 60);
        EXPECT_EQ(endHooks(take()), c.atEndOfFrame);
    }
}

TEST_F(DestroyTest, DestroyWithADelayWaitsScaledTime) {
    struct Case {
        float timeScale;
        double delay;
        int frame;  // the frame at whose end it goes; 0: at once; -1: not within 10 frames
    };
    // A frame is 0.25 s times the scale. Delay 0.5 at scale 1 is reached after 2 frames, and 0.6
    // after 3 (0.75 s). At scale 0.5 a frame counts 0.125 s, so 0.5 takes 4; at scale 0.25 it
    // counts 0.0625 s, so 0.25 takes 4. At scale 0 time stands still, and a negative delay acts
    // like 0.
    const Case cases[] = {
        {1, 0, 0}, {1, -1, 0}, {1, 0.5, 2}, {1, 0.6, 3}, {0.5f, 0.5, 4}, {0.25f, 0.25, 4}, {0, 0.1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << " delay " << c.delay);
        World w;
        w.time().timeScale = c.timeScale;
        DsProbe* p = probe(w, "P");
        Ref<Object> ref(&p->object());
        w.destroy(&p->object(), c.delay);
        EXPECT_EQ(static_cast<bool>(ref), c.frame != 0);
        // Stays -1 if the object outlives all ten frames; 0 means the handle was empty before any
        // frame ran.
        int goneAt = ref ? -1 : 0;
        for (int f = 1; f <= 10 && ref; ++f) {
            w.frame(0.25f);
            if (!ref) goneAt = f;
        }
        EXPECT_EQ(goneAt, c.frame);
        if (c.frame > 0) {
            EXPECT_NE(take().find("P.destroy"), std::string::npos);
        }
    }
}

TEST_F(DestroyTest, AComponentDestroyedWithADelayLeavesItsObject) {
    DsProbe* keep = probe(world, "O");
    keep->label = "keep";
    DsProbe* gone = keep->object().addComponent<DsProbe>();
    gone->label = "gone";
    Ref<Component> ref(gone);
    world.destroy(gone, 0.5);
    world.frame(0.25f);
    EXPECT_TRUE(ref);
    world.frame(0.25f);
    EXPECT_FALSE(ref);
    EXPECT_NE(take().find("gone.disable gone.destroy"), std::string::npos);
    // The delayed request was for the component alone, so the object and its other probe stay.
    EXPECT_EQ(keep->object().components().size(), 1u);
}

TEST_F(DestroyTest, EndOfFrameRoutinesRunBeforePendingDestruction) {
    DsProbe* watcher = probe(world, "W");
    DsProbe* victim = probe(world, "V");
    world.frame(1.f / 60);
    watcher->startRoutine(watcher->endOfFrame());
    world.destroy(&victim->object());
    take();
    world.frame(1.f / 60);
    // V was requested before the frame, so it has no update. The routine waiting for the end of
    // the frame still runs ahead of V's last hooks.
    EXPECT_EQ(take(), "W.update W.late W.gui W.eof V.disable V.destroy");
}

// Stands in for physics: colliders leave queries at the request, bodies go when the memory does.
struct DsService : Service {
    std::vector<std::string> calls;
    void destroyRequested(World&, Object& o) override { calls.push_back("requested " + o.name()); }
    void componentRemoved(World&, Component& c) override {
        // The cast holds because these tests add no component type but DsProbe. who() also needs
        // the object, so a removed component must still have it when the service hears of it.
        calls.push_back("removed " + static_cast<DsProbe&>(c).who());
    }
};

TEST_F(DestroyTest, ServicesHearOfTheRequestAtOnceAndOfTheRemovalAtTheEnd) {
    DsService* svc = world.addService(std::make_unique<DsService>());
    DsProbe* p = probe(world, "P");
    probe(world, "C", &p->object());
    DsProbe* extra = probe(world, "Q");
    world.destroy(&p->object());
    world.destroy(extra);
    // The request is reported once, for the object it was made on: child C gets no report of its
    // own, and destroying a single component gives none.
    EXPECT_EQ(svc->calls, std::vector<std::string>{"requested P"});
    world.frame(1.f / 60);
    // The component destroyed alone is reported first, although it was requested after P. Within
    // the hierarchy P comes before its child C, the reverse of the order of the end hooks.
    EXPECT_EQ(svc->calls, (std::vector<std::string>{"requested P", "removed Q", "removed P", "removed C"}));
}

TEST_F(DestroyTest, OldHandlesReadNullAfterTheirSlotIsReused) {
    DsProbe* p = probe(world, "Old");
    Ref<Object> oldObject(&p->object());
    Ref<Component> oldComponent(p);
    const RawHandle oldRaw = oldObject.raw();
    world.destroy(&p->object());
    world.frame(1.f / 60);
    // Allocate until the freed slot comes back (the table is shared by every world of the process).
    std::vector<Ref<Object>> fresh;
    Object* reuser = nullptr;
    // The new objects stay alive, so each creation has to take another slot until the freed one is
    // handed out. 64 tries bound the search, and the ASSERT below fails if the slot does not
    // return.
    for (int i = 0; i < 64 && !reuser; ++i) {
        Object* o = world.createObject("New" + std::to_string(i));
        fresh.emplace_back(o);
        if (o->handle().index == oldRaw.index) reuser = o;
    }
    ASSERT_NE(reuser, nullptr);
    // The slot index is the same again, so the generation is what keeps the old handles from
    // pointing at the new object.
    EXPECT_NE(reuser->handle().generation, oldRaw.generation);
    EXPECT_FALSE(oldObject);
    EXPECT_EQ(oldObject.get(), nullptr);
    EXPECT_FALSE(oldComponent);
    EXPECT_FALSE(oldObject == Ref<Object>(reuser));
    EXPECT_EQ(Ref<Object>(reuser).get(), reuser);
    for (auto& r : fresh) EXPECT_TRUE(r);
    // A component slot reused by an object does not resolve as a component and vice versa.
    Ref<Component> asComponent = Ref<Component>::fromRaw(reuser->handle());
    EXPECT_FALSE(asComponent);
}

TEST_F(DestroyTest, DestroyImmediateRunsHooksAndFreesBeforeReturning) {
    DsProbe* r = probe(world, "R");
    probe(world, "C", &r->object());
    DsProbe* other = probe(world, "S");
    world.frame(1.f / 60);
    take();
    // A pending destroy elsewhere stays pending for the end of the frame.
    world.destroy(&other->object());
    const size_t before = world.objectCount();
    Ref<Object> ref(&r->object());
    world.destroyImmediate(&r->object());
    // S was requested earlier but is absent here: destroying R at once must not run the queue that
    // waits for the end of the frame.
    EXPECT_EQ(take(), "C.disable C.destroy R.disable R.destroy");
    EXPECT_FALSE(ref);
    EXPECT_EQ(world.objectCount(), before - 2);
    world.frame(1.f / 60);
    EXPECT_EQ(take(), "S.disable S.destroy");

    // A component alone.
    DsProbe* host = probe(world, "H");
    DsProbe* extra = host->object().addComponent<DsProbe>();
    extra->label = "X";
    Ref<Component> xr(extra);
    take();
    world.destroyImmediate(extra);
    EXPECT_EQ(take(), "X.disable X.destroy");
    EXPECT_FALSE(xr);
    EXPECT_EQ(host->object().components().size(), 1u);
    EXPECT_EQ(host->object().getComponent<DsProbe>(), host);
}

TEST_F(DestroyTest, RemovingAComponentDropsItsCallsAndRoutinesOnly) {
    DsProbe* keep = probe(world, "O");
    keep->label = "keep";
    DsProbe* gone = keep->object().addComponent<DsProbe>();
    gone->label = "gone";
    world.frame(1.f / 60);
    for (DsProbe* p : {keep, gone}) {
        // Drops the entries that come every frame, so the expected text holds just ticks, pings
        // and end hooks. This works because hook() adds its entry before it calls this.
        p->act = [](DsProbe&, std::string_view hook) {
            if (hook == "update" || hook == "late" || hook == "gui") gHooks.pop_back();
        };
        // Due after 0.05 s, so the 0.1 s frame below would fire both pings; the one of the removed
        // probe must not come.
        p->invoke("Ping", 0.05);
        p->startRoutine(p->ticking());
    }
    take();
    world.destroy(gone);
    // At once: the object carries one probe for lookups; the removed one's hooks wait.
    EXPECT_EQ(keep->object().getComponent<DsProbe>(), keep);
    EXPECT_EQ(keep->object().getComponents<DsProbe>().size(), 1u);
    world.frame(0.1f);
    EXPECT_EQ(take(), "keep.tick keep.Ping gone.disable gone.destroy");
    EXPECT_TRUE(Ref<Object>(&keep->object()));
    EXPECT_EQ(keep->object().components().size(), 1u);
    world.frame(0.1f);
    // The ping was a single delayed call and is spent, while the routine of the remaining probe
    // goes on.
    EXPECT_EQ(take(), "keep.tick");
}

TEST_F(DestroyTest, DestroyIsHarmlessTwiceOrOnNothing) {
    DsProbe* p = probe(world, "P");
    take();
    // A bare nullptr would fit both the object and the component overload, so the cast picks one.
    world.destroy(static_cast<Object*>(nullptr));
    world.destroy(static_cast<Component*>(nullptr));
    world.destroyImmediate(static_cast<Object*>(nullptr));
    world.destroy(&p->object());
    world.destroy(&p->object());
    world.destroy(p);
    // The object is already pending, so these further requests must not add a second set of hooks:
    // P.disable and P.destroy are expected once.
    world.destroy(&p->object(), 1);
    EXPECT_EQ(p->object().addComponent<DsProbe>(), nullptr);  // nothing joins a pending object
    world.frame(1.f / 60);
    EXPECT_EQ(take(), "P.disable P.destroy");
    world.frame(1.f / 60);
    EXPECT_EQ(take(), "");
}

TEST_F(DestroyTest, CreatedAndDestroyedInOneFrameNeverStarts) {
    DsProbe* p = probe(world, "P");
    world.destroy(&p->object());
    world.frame(1.f / 60);
    // Enabling happens as soon as the component is added, but start waits for a frame. An object
    // requested before that still gets the disable that answers its enable.
    EXPECT_EQ(take(), "P.enable P.disable P.destroy");
}

TEST_F(DestroyTest, UnloadDestroysInReverseCreationOrderAndSparesKeptObjects) {
    DsProbe* a = probe(world, "A");
    probe(world, "A1", &a->object());
    probe(world, "B");
    DsProbe* kept = probe(world, "Kept");
    DsProbe* keptChild = probe(world, "KeptChild", &kept->object());
    probe(world, "C");
    world.keepAcrossLoads(&keptChild->object());  // keeps the whole hierarchy from its root
    world.frame(1.f / 60);
    kept->startRoutine(kept->ticking());
    take();
    Ref<Object> ra(&a->object());
    world.unloadScene();
    // No frame is needed: the hooks have run when unloadScene() returns. The roots go in the order
    // C, B, A, and inside A the child still goes before its parent.
    EXPECT_EQ(take(), "C.disable C.destroy B.disable B.destroy A1.disable A1.destroy A.disable A.destroy");
    EXPECT_FALSE(ra);
    EXPECT_EQ(world.objectCount(), 2u);
    EXPECT_TRUE(kept->object().keptAcrossLoads());
    EXPECT_EQ(world.find("KeptChild"), &keptChild->object());
    world.frame(1.f / 60);
    EXPECT_EQ(endHooks(take()), "");
    // The routine started on the kept probe survives the unload and the frame after it.
    EXPECT_EQ(world.liveRoutineCount(), 1u);
}

}  // namespace
}  // namespace pf
