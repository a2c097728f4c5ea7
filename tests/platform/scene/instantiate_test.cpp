// Instantiate: templates at their own pose, at a position, with a rotation and under a parent; live copies
// with their hierarchy (inside references remapped, outside ones kept); hook order around the creator's
// code; every template instance built fresh.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/world.h"
#include "platform/scene/asset_library.h"
#include "platform/scene/scene_io.h"

namespace pf {
namespace {

// Builds copies of templates and live objects in a World, then compares their poses, references
// and hook calls with expected ones. Probe components append a line to this one static list from
// their hooks, and indexOf turns such lines into positions, so an order of calls becomes a
// comparison of numbers. The fixture registers the components, parses a crate-and-lid template
// into a library and empties the list around each test. The list outlives a test and also collects
// hooks of set-up objects, so it must be cleared before the part whose order matters.
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

// Gives the place of the first match, or -1 when the event was not recorded. Since -1 sorts below
// every real index, an order check needs one side known to be present.
ptrdiff_t indexOf(const std::string& s) {
    auto it = std::find(events().begin(), events().end(), s);
    return it == events().end() ? -1 : it - events().begin();
}

// Carries one reference of each kind the copy has to handle: to an object, a transform, a
// component of its own type and a component held by base type. Only the members named in reflect
// can be set from template JSON.
class InProbe : public Component {
    PF_COMPONENT(InProbe)
  public:
    int value = 0;
    Ref<Object> self;
    Ref<Object> child;
    Ref<Transform> childTransform;
    Ref<InProbe> peer;
    Ref<Object> outside;
    Ref<Component> outsideComp;
    // Not reflected. It starts false and awake() sets it, so a test can ask whether the hook has
    // run on this one instance.
    bool awoken = false;

    static void reflect(TypeBuilder<InProbe>& t) {
        t.PF_FIELD(value)
            .PF_FIELD(self)
            .PF_FIELD(child)
            .PF_FIELD(childTransform)
            .PF_FIELD(peer)
            .PF_FIELD(outside)
            .PF_FIELD(outsideComp);
    }
    void awake() override {
        awoken = true;
        events().push_back("awake:" + object().name());
    }
    void start() override {
        // The value is recorded as it is when start runs, so the text itself tells whether a write
        // by the creator came first: 42 if it did, the template's 3 if not.
        events().push_back("start:" + object().name() + " value=" + std::to_string(value));
    }
    void update() override { events().push_back("update:" + object().name()); }
};

// Instantiates `tpl` in its first update and writes a field of the copy right after.
class InSpawner : public Component {
    PF_COMPONENT(InSpawner)
  public:
    static void reflect(TypeBuilder<InSpawner>&) {}
    // A plain pointer without ownership. The test sets it from the fixture's shared_ptr, which has
    // to stay alive while frames run.
    const Template* tpl = nullptr;
    Ref<InProbe> spawned;
    void update() override {
        // Limits the spawner to one copy: spawned is set in the first update that has a template,
        // and later updates return here. Without it each frame would add another crate and more
        // events.
        if (spawned || !tpl) return;
        Object* o = instantiate(world(), *tpl);
        auto* p = o->getComponent<InProbe>();
        // Logged before value is written, so the line shows what the call had already done by the
        // time it returned.
        events().push_back(std::string("spawner:after-instantiate awoken=") + (p->awoken ? "1" : "0"));
        p->value = 42;
        spawned = p;
        events().push_back("spawner:end");
    }
};

// Holds a single asset reference, to see what a copy does with a field that names neither an
// object nor a component.
class InAssetHolder : public Component {
    PF_COMPONENT(InAssetHolder)
  public:
    TemplateRef spawn;
    static void reflect(TypeBuilder<InAssetHolder>& t) { t.PF_FIELD(spawn); }
};

// Absolute tolerance per axis. The largest coordinate compared is 101, where neighbouring floats
// are about 0.000008 apart, so rounding stays well below it.
constexpr float kEps = 1e-4f;

void expectVec(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, kEps);
    EXPECT_NEAR(a.y, b.y, kEps);
    EXPECT_NEAR(a.z, b.z, kEps);
}

// q and -q describe the same rotation, so the sign of the dot product is dropped. For unit
// quaternions the dot is the cosine of half the angle between them, and 1e-5 below one allows
// roughly half a degree.
void expectSameRotation(Quat a, Quat b) {
    EXPECT_NEAR(std::abs(dot(a, b)), 1.0f, 1e-5f);
}

class InstantiateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerComponent<InProbe>();
        registerComponent<InSpawner>();
        registerComponent<InAssetHolder>();
        events().clear();
        // Ids 1 and 2 link entries within this template. The crate refers to itself and, ahead of
        // its definition, to the lid, its transform and its probe, so those references can't be
        // resolved while only the first entry has been read.
        auto templates = Json::parse(R"({"in_crate": {"objects": [
            {"id": 1, "name": "crate", "position": [1, 2, 3], "rotation": [0, 90, 0], "components": [
              {"type": "InProbe", "fields": {"value": 3, "self": {"ref": 1}, "child": {"ref": 2},
                                             "childTransform": {"ref": 2},
                                             "peer": {"ref": 2, "component": "InProbe"}}}]},
            {"id": 2, "name": "lid", "parent": 1, "position": [0, 1, 0], "components": [{"type": "InProbe"}]}
        ]}})");
        ASSERT_EQ(addTemplates(w, templates, "instantiate_test", lib), std::nullopt);
        tpl = lib.get<Template>("in_crate");
        ASSERT_TRUE(tpl);
        events().clear();  // the trial build runs no hooks, but be sure
    }
    // The list is static and would otherwise carry lines into the next test of the process.
    void TearDown() override { events().clear(); }

    World w;
    AssetLibrary lib;
    std::shared_ptr<Template> tpl;
};

// Each row holds the arguments and the world pose expected from them. An absent position leaves
// the template's own pose in force, while a position without a rotation gives identity rather than
// the template's 90 degrees.
TEST_F(InstantiateTest, TemplatePoseFormsAndParents) {
    Object* holder = w.createObject("holder");
    holder->transform().setPosition({10, 0, 0});
    holder->transform().setRotation(Quat::euler(0, 90, 0));
    // With an offset, a turn and a scale on the holder, local and world readings of the same
    // numbers differ, so a mix-up of the two shows. The local point (1, 2, 3), for one, is doubled
    // to (2, 4, 6) before the turn and the offset of 10.
    holder->transform().setLocalScale({2, 2, 2});
    const Quat own = Quat::euler(0, 90, 0);
    const Quat tilt = Quat::euler(0, 0, 30);

    struct Case {
        const char* label;
        std::optional<Vec3> position;
        std::optional<Quat> rotation;
        bool underHolder;
        bool worldPositionStays;
        Vec3 worldPosition;
        Quat worldRotation;
    };
    // The last row shows that an explicit position and rotation are world values even under a
    // parent: the result is (5, 6, 7), not that point seen through the holder.
    const Case cases[] = {
        {"own pose", std::nullopt, std::nullopt, false, false, {1, 2, 3}, own},
        {"at a position: identity rotation", Vec3{5, 6, 7}, std::nullopt, false, false, {5, 6, 7}, Quat()},
        {"at a position and rotation", Vec3{5, 6, 7}, tilt, false, false, {5, 6, 7}, tilt},
        {"under a parent: local pose kept", std::nullopt, std::nullopt, true, false,
         holder->transform().transformPoint({1, 2, 3}), holder->transform().rotation() * own},
        {"under a parent, world position stays", std::nullopt, std::nullopt, true, true, {1, 2, 3}, own},
        {"under a parent at a position and rotation", Vec3{5, 6, 7}, tilt, true, false, {5, 6, 7}, tilt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InstantiateArgs args;
        args.position = c.position;
        args.rotation = c.rotation;
        args.parent = c.underHolder ? &holder->transform() : nullptr;
        args.worldPositionStays = c.worldPositionStays;
        Object* o = instantiate(w, *tpl, args, &lib);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->name(), "crate");
        EXPECT_EQ(o->transform().parent(), args.parent);
        expectVec(o->transform().position(), c.worldPosition);
        expectSameRotation(o->transform().rotation(), c.worldRotation);
        // The one form in which the template's pose is read as local to the holder, so its numbers
        // come back unchanged, with local scale 1 despite the holder's 2.
        if (c.underHolder && !c.worldPositionStays && !c.position) {
            expectVec(o->transform().localPosition(), {1, 2, 3});
            expectSameRotation(o->transform().localRotation(), own);
            expectVec(o->transform().localScale(), {1, 1, 1});
        }
        // Keeping the world pose includes the size: under a holder of scale 2 the copy still
        // measures 1, which takes a local scale of 0.5.
        if (c.worldPositionStays) expectVec(o->transform().lossyScale(), {1, 1, 1});
        // The child keeps its local pose in every form.
        Transform* lid = o->transform().find("lid");
        ASSERT_NE(lid, nullptr);
        expectVec(lid->localPosition(), {0, 1, 0});
        expectSameRotation(lid->localRotation(), Quat());
    }
    // Three of the six rows pass the holder as parent, and no copy is destroyed in the loop.
    EXPECT_EQ(holder->transform().childCount(), 3);
}

// The car, its wheel and its seat form the copied hierarchy; the street and the garage stay
// outside it. The two probes refer to each other, so whichever is built first has a target that
// doesn't exist yet.
TEST_F(InstantiateTest, LiveCopyRemapsInsideReferencesAndKeepsOutsideOnes) {
    Object* street = w.createObject("street");
    auto* streetProbe = street->addComponent<InProbe>();
    Object* garage = w.createObject("garage");
    garage->transform().setPosition({100, 0, 0});
    Object* car = w.createObject("car", &garage->transform());
    car->transform().setLocalPosition({1, 0, 0});
    car->setTag("Car");
    Object* wheel = w.createObject("wheel", &car->transform());
    wheel->transform().setLocalPosition({1, 0, 2});
    wheel->setLayer(3);
    Object* seat = w.createObject("seat", &car->transform());
    seat->setActive(false);
    auto* carProbe = car->addComponent<InProbe>();
    auto* wheelProbe = wheel->addComponent<InProbe>();
    wheelProbe->setEnabled(false);
    carProbe->value = 7;  // a run-time value: the copy takes live values, not a file's
    carProbe->self = car;
    carProbe->child = wheel;
    carProbe->childTransform = &wheel->transform();
    carProbe->peer = wheelProbe;
    carProbe->outside = street;
    carProbe->outsideComp = Ref<Component>(streetProbe);
    wheelProbe->peer = carProbe;
    w.frame(1.f / 60);
    events().clear();

    Object* copy = instantiate(w, *car);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, car);
    EXPECT_EQ(copy->name(), "car");
    EXPECT_EQ(copy->tag(), "Car");
    EXPECT_EQ(copy->transform().parent(), nullptr);  // a plain copy is a root where the original is
    // The garage's 100 plus the car's local 1. The copy loses the parent but keeps the place in
    // the world.
    expectVec(copy->transform().position(), {101, 0, 0});
    Transform* copyWheelT = copy->transform().find("wheel");
    Transform* copySeatT = copy->transform().find("seat");
    ASSERT_NE(copyWheelT, nullptr);
    ASSERT_NE(copySeatT, nullptr);
    Object* copyWheel = &copyWheelT->object();
    EXPECT_EQ(copyWheel->layer(), 3);
    expectVec(copyWheelT->localPosition(), {1, 0, 2});
    EXPECT_FALSE(copySeatT->object().activeSelf());
    EXPECT_EQ(copy->transform().child(0), copyWheelT);  // sibling order kept

    auto* cp = copy->getComponent<InProbe>();
    auto* cwp = copyWheel->getComponent<InProbe>();
    ASSERT_NE(cp, nullptr);
    ASSERT_NE(cwp, nullptr);
    EXPECT_EQ(cp->value, 7);
    EXPECT_FALSE(cwp->enabled());
    // Inside the hierarchy: remapped to the copy.
    EXPECT_EQ(cp->self.get(), copy);
    EXPECT_EQ(cp->child.get(), copyWheel);
    EXPECT_EQ(cp->childTransform.get(), copyWheelT);
    EXPECT_EQ(cp->peer.get(), cwp);
    EXPECT_EQ(cwp->peer.get(), cp);
    // Outside: kept.
    EXPECT_EQ(cp->outside.get(), street);
    EXPECT_EQ(cp->outsideComp.get(), streetProbe);
    // The original is untouched.
    EXPECT_EQ(carProbe->self.get(), car);
    EXPECT_EQ(carProbe->peer.get(), wheelProbe);
    EXPECT_EQ(car->transform().parent(), &garage->transform());
    // Creation hooks of the copy ran inside the call (the disabled one too; the inactive seat has none).
    EXPECT_TRUE(cp->awoken);
    EXPECT_TRUE(cwp->awoken);

    // The other forms apply to live copies too.
    Object* placed = instantiate(w, *car, InstantiateArgs{Vec3{0, 5, 0}, std::nullopt, nullptr, false});
    expectVec(placed->transform().position(), {0, 5, 0});
    expectSameRotation(placed->transform().rotation(), Quat());
    Object* parented =
        instantiate(w, *car, InstantiateArgs{std::nullopt, std::nullopt, &street->transform()});
    EXPECT_EQ(parented->transform().parent(), &street->transform());
    // Under a parent the local pose is kept instead. Had the world position been kept, the street
    // at the origin would give (101, 0, 0).
    expectVec(parented->transform().localPosition(), {1, 0, 0});
    EXPECT_EQ(parented->getComponent<InProbe>()->outside.get(), street);
}

TEST_F(InstantiateTest, ReferencesToObjectsGoneBeforeTheCopyReadNull) {
    Object* street = w.createObject("street");
    Object* car = w.createObject("car");
    auto* p = car->addComponent<InProbe>();
    p->outside = street;
    w.destroy(street);  // pending: its handle already reads null
    Object* copy = instantiate(w, *car);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->getComponent<InProbe>()->outside);
    w.destroy(car);
    // No frame has run since destroy, so car is still there to be passed by reference, though
    // already marked as going.
    EXPECT_EQ(instantiate(w, *car), nullptr);  // a pending object is not copied
}

TEST_F(InstantiateTest, CreationHookBeforeReturnStartAfterTheCreatorAndBeforeTheFirstUpdate) {
    // Outside the frame: the creation hook runs inside the call.
    Object* direct = instantiate(w, *tpl, {}, &lib);
    EXPECT_TRUE(direct->getComponent<InProbe>()->awoken);
    EXPECT_EQ(events(), (std::vector<std::string>{"awake:crate", "awake:lid"}));
    // The first copy is removed and its lines cleared, because indexOf finds the first match and
    // would otherwise return this copy's awake.
    w.destroy(direct);
    w.frame(1.f / 60);
    events().clear();

    auto* spawner = w.createObject("spawner")->addComponent<InSpawner>();
    spawner->tpl = tpl.get();
    w.frame(1.f / 60);
    w.frame(1.f / 60);
    ASSERT_TRUE(spawner->spawned);
    const auto after = indexOf("spawner:after-instantiate awoken=1");
    const auto end = indexOf("spawner:end");
    const auto start = indexOf("start:crate value=42");
    const auto update = indexOf("update:crate");
    // Anchors the chain below. Once this index is real, end, start and update must each be larger
    // than the one before, so all of them were recorded as well.
    ASSERT_GE(after, 0);
    EXPECT_LT(indexOf("awake:crate"), after);
    EXPECT_LT(after, end);
    EXPECT_GT(start, end) << "the start sees the field the creator wrote";
    EXPECT_GT(update, start);
    EXPECT_EQ(indexOf("start:crate value=3"), -1);
}

TEST_F(InstantiateTest, EveryTemplateInstanceIsBuiltFresh) {
    // A value copy taken before any instance exists. The comparison after the second build would
    // catch edits to an instance that leak into the template.
    const Json pristine = tpl->objects;
    Object* a = instantiate(w, *tpl, {}, &lib);
    auto* pa = a->getComponent<InProbe>();
    pa->value = 100;
    a->setName("renamed");
    a->transform().setPosition({-9, -9, -9});
    Transform* lidA = a->transform().find("lid");
    lidA->setLocalPosition({5, 5, 5});
    w.destroy(&lidA->object());
    w.frame(1.f / 60);

    Object* b = instantiate(w, *tpl, {}, &lib);
    EXPECT_EQ(tpl->objects, pristine);
    EXPECT_EQ(b->name(), "crate");
    expectVec(b->transform().position(), {1, 2, 3});
    auto* pb = b->getComponent<InProbe>();
    EXPECT_EQ(pb->value, 3);
    Transform* lidB = b->transform().find("lid");
    ASSERT_NE(lidB, nullptr);
    expectVec(lidB->localPosition(), {0, 1, 0});
    // References inside each instance name that instance's own objects.
    EXPECT_EQ(pb->self.get(), b);
    EXPECT_EQ(pb->child.get(), &lidB->object());
    EXPECT_EQ(pb->peer.get(), lidB->object().getComponent<InProbe>());
    EXPECT_EQ(pa->self.get(), a);
    EXPECT_FALSE(pa->child);  // a's own lid is gone
}

// No library is passed, so there is nowhere to look the template up by name. The copy has to take
// over the pointer itself, and both holders end up sharing one template.
TEST_F(InstantiateTest, LiveCopyKeepsAssetFieldsWithoutALibrary) {
    Object* factory = w.createObject("factory");
    auto* h = factory->addComponent<InAssetHolder>();
    h->spawn.ptr = tpl;
    Object* copy = instantiate(w, *factory);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getComponent<InAssetHolder>()->spawn.get(), tpl.get());
}

TEST_F(InstantiateTest, ABadTemplateLogsAndBuildsNothing) {
    Template bad;
    bad.setName("in_bad");
    bad.objects = Json::parse(R"([{"id": 1, "name": "x", "components": [{"type": "InProbe",
        "fields": {"value": "many"}}]}])");
    Template twoRoots;
    twoRoots.setName("in_two");
    twoRoots.objects = Json::parse(R"([{"id": 1, "name": "a"}, {"id": 2, "name": "b"}])");
    const size_t objects = w.objectCount();
    // The first template fails on a field's type. The second has entries that are fine by
    // themselves and fails on having two roots. A fresh LogCapture for each keeps one template's
    // message from satisfying the other's check.
    for (const Template* t : {&bad, &twoRoots}) {
        SCOPED_TRACE(t->name());
        LogCapture log;
        EXPECT_EQ(instantiate(w, *t, {}, &lib), nullptr);
        EXPECT_TRUE(log.contains(LogLevel::Error, t->name()));
        EXPECT_EQ(w.objectCount(), objects);
    }
}

}  // namespace
}  // namespace pf
