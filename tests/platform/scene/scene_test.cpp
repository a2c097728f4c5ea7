// Scene files: every kind of field value, hierarchy, round trips, pristine reloads, the order of creation
// hooks, and the scene manager (build list, loads at the end of the frame, async loads, kept objects).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/world.h"
#include "platform/scene/asset_library.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace pf {
namespace {

// CITY_FIXTURES has to be defined by the build as the fixture directory. This constant stays above
// the two paths made from it, because constants in a file are initialised from top to bottom.
const std::string kFixtures = CITY_FIXTURES;
const std::string kAllFields = kFixtures + "/scene_all_fields.scene.json";
const std::string kBuildList = kFixtures + "/scene_build/buildlist.json";

// Hook calls of every ScRecorder, as "hook:object name", in the order they ran.
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

int countOf(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// Gives -1 for an absent entry, which is smaller than any real place. A test that expects one hook
// before another must therefore also make sure that the first one is there.
ptrdiff_t indexOf(const std::vector<std::string>& v, const std::string& s) {
    auto it = std::find(v.begin(), v.end(), s);
    return it == v.end() ? -1 : it - v.begin();
}

class ScRecorder : public Component {
    PF_COMPONENT(ScRecorder)
  public:
    int pings = 0;
    // Registering Ping as an operation lets a test call it by its name, as invoke("Ping", 0.25)
    // does.
    static void reflect(TypeBuilder<ScRecorder>& t) { t.PF_OP(Ping); }
    void awake() override { events().push_back("awake:" + object().name()); }
    void onEnable() override { events().push_back("enable:" + object().name()); }
    void start() override { events().push_back("start:" + object().name()); }
    void update() override { events().push_back("update:" + object().name()); }
    void onDisable() override { events().push_back("disable:" + object().name()); }
    void onDestroy() override { events().push_back("destroy:" + object().name()); }
    void Ping() {
        ++pings;
        events().push_back("ping:" + object().name());
    }
};

// Stores a key per hook, "<hook>:<object name>", so a test can see when the settings reach the file.
class ScPrefsWriter : public Component {
    PF_COMPONENT(ScPrefsWriter)
  public:
    static void reflect(TypeBuilder<ScPrefsWriter>&) {}
    void awake() override { note("awake"); }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }

  private:
    // The value is 1 for each hook that ran; the key tells which one, for example "awake:old".
    void note(const char* hook) { world().prefs().setInt(std::string(hook) + ":" + object().name(), 1); }
};

// Files don't use the C++ spelling: registerScTypes maps YellowBig to "yellow_big".
enum class ScSize { Small, YellowBig };

// Used by value, in lists and through shared pointers. The defaults 42 and "none" differ from zero
// and empty, so a field left out of a file can be told from one that was read as nothing.
struct ScPoint {
    PF_RECORD(ScPoint)
    float x = 0;
    int n = 42;
    std::string label = "none";
    static void reflect(RecordBuilder<ScPoint>& r) { r.PF_FIELD(x).PF_FIELD(n).PF_FIELD(label); }
};

// One field for each kind of value a scene file can carry in these tests. A new field also has to
// be named in reflect(), or it is neither read nor written; the fixture and the expected values
// below then need it too.
class ScAllFields : public Component {
    PF_COMPONENT(ScAllFields)
  public:
    bool flag = false;
    int count = 0;
    int64_t big = 0;
    uint8_t small = 0;
    float speed = 0;  // m/s
    double precise = 0;
    float inf = 0;
    float minusInf = 0;
    float notANumber = 0;
    int untouched = 77;  // never named in the files: keeps this default
    std::string title;
    ScSize size = ScSize::Small;
    Vec2 v2;
    Vec3 v3;
    Vec4 v4;
    Quat eulerRotation;
    Quat quatRotation;
    Color colour;
    Color colourAlpha;
    Rect rect;
    Bounds bounds;
    Curve curve;
    std::vector<int> ints;
    std::vector<Vec3> points;
    std::vector<ScSize> sizes;
    ScPoint point;
    std::vector<ScPoint> pointList;
    // Several pointers may lead to the same record. The tests compare addresses, since equal
    // contents alone wouldn't show that the sharing was kept.
    std::shared_ptr<ScPoint> sharedA;
    std::shared_ptr<ScPoint> sharedB;
    std::vector<std::shared_ptr<ScPoint>> sharedList;
    Ref<Object> other;
    Ref<Transform> otherTransform;
    Ref<ScAllFields> peer;
    // Typed as the base class, so the reader must accept any component type here, while `recorder`
    // below names the exact one.
    Ref<Component> anyComponent;
    Ref<ScRecorder> recorder;
    Ref<Object> nothing = nullptr;
    TemplateRef spawn;

    static void reflect(TypeBuilder<ScAllFields>& t) {
        t.PF_FIELD(flag)
            .PF_FIELD(count)
            .PF_FIELD(big)
            .PF_FIELD(small)
            .PF_FIELD(speed)
            .PF_FIELD(precise)
            .PF_FIELD(inf)
            .PF_FIELD(minusInf)
            .PF_FIELD(notANumber)
            .PF_FIELD(untouched)
            .PF_FIELD(title)
            .PF_FIELD(size)
            .PF_FIELD(v2)
            .PF_FIELD(v3)
            .PF_FIELD(v4)
            .PF_FIELD(eulerRotation)
            .PF_FIELD(quatRotation)
            .PF_FIELD(colour)
            .PF_FIELD(colourAlpha)
            .PF_FIELD(rect)
            .PF_FIELD(bounds)
            .PF_FIELD(curve)
            .PF_FIELD(ints)
            .PF_FIELD(points)
            .PF_FIELD(sizes)
            .PF_FIELD(point)
            .PF_FIELD(pointList)
            .PF_FIELD(sharedA)
            .PF_FIELD(sharedB)
            .PF_FIELD(sharedList)
            .PF_FIELD(other)
            .PF_FIELD(otherTransform)
            .PF_FIELD(peer)
            .PF_FIELD(anyComponent)
            .PF_FIELD(recorder)
            .PF_FIELD(nothing)
            .PF_FIELD(spawn);
    }
};

// Fields registered against alphabetical order: the shared record's first place (with "$id") is "zFirst".
struct ScPair {
    PF_RECORD(ScPair)
    std::shared_ptr<ScPoint> zFirst;
    // A reader that visits keys alphabetically reaches aSecond, which holds only a "$rec", before
    // the "$id" in zFirst. It has to resolve the record without relying on that order.
    std::shared_ptr<ScPoint> aSecond;
    static void reflect(RecordBuilder<ScPair>& r) { r.PF_FIELD(zFirst).PF_FIELD(aSecond); }
};

// Has the same awkward order twice: directly among the component's fields and once more inside a
// nested record.
class ScSharedOrder : public Component {
    PF_COMPONENT(ScSharedOrder)
  public:
    std::shared_ptr<ScPoint> zFirst;
    std::shared_ptr<ScPoint> aSecond;
    ScPair pair;
    static void reflect(TypeBuilder<ScSharedOrder>& t) {
        t.PF_FIELD(zFirst).PF_FIELD(aSecond).PF_FIELD(pair);
    }
};

class ScBase : public Component {
    PF_COMPONENT(ScBase)
  public:
    int value = 0;
    static void reflect(TypeBuilder<ScBase>& t) { t.PF_FIELD(value); }
};

// Adds nothing of its own. It takes `value` from ScBase through base<>() and is also found when
// ScBase is looked up, which shifts the places of the ScBase components after it.
class ScDerived : public ScBase {
    PF_COMPONENT(ScDerived)
  public:
    static void reflect(TypeBuilder<ScDerived>& t) { t.base<ScBase>(); }
};

// Both references are typed ScBase, so the place of the target among several matching components
// has to be written and found again.
class ScRefHolder : public Component {
    PF_COMPONENT(ScRefHolder)
  public:
    Ref<ScBase> target;
    Ref<ScBase> last;
    static void reflect(TypeBuilder<ScRefHolder>& t) { t.PF_FIELD(target).PF_FIELD(last); }
};

// Kept across loads: awaits an async load of "Beta" and writes down what it saw.
class ScLoader : public Component {
    PF_COMPONENT(ScLoader)
  public:
    static void reflect(TypeBuilder<ScLoader>&) {}
    std::shared_ptr<SceneLoadOperation> op;
    // These starting values are the opposite of what the test expects, so a routine that never
    // ran, or stopped halfway, can't pass by accident. A frame number of 0 means that the point
    // wasn't reached.
    float progressBefore = -1;
    bool doneBefore = true;
    float progressAfter = -1;
    bool doneAfter = false;
    std::string sceneAfter;
    uint64_t resumedInFrame = 0;
    uint64_t requestedInFrame = 0;

    void start() override { startRoutine(load(), "load"); }
    // Runs from start() up to the co_await, and the rest in a later frame. `op` is a member so
    // that the test can look at the operation while the routine is suspended.
    Routine load() {
        auto* sm = SceneManager::of(world());
        op = sm->loadSceneAsync("Beta");
        requestedInFrame = world().time().frameCount;
        progressBefore = op->progress();
        doneBefore = op->isDone();
        // The object must be kept across loads: the load being awaited destroys the old scene, and
        // this routine with it if its object belonged there.
        co_await waitFor(op);
        progressAfter = op->progress();
        doneAfter = op->isDone();
        sceneAfter = sm->activeSceneName();
        resumedInFrame = world().time().frameCount;
    }
};

// Called in the SetUp of each test, so registering the same type again in one process has to be
// accepted. Types must be known before a file that names them is loaded.
void registerScTypes() {
    registerEnum<ScSize>({{"small", ScSize::Small}, {"yellow_big", ScSize::YellowBig}});
    registerComponent<ScRecorder>();
    registerComponent<ScAllFields>();
    registerComponent<ScSharedOrder>();
    registerComponent<ScLoader>();
    registerComponent<ScBase>();
    registerComponent<ScDerived>();
    registerComponent<ScRefHolder>();
    registerComponent<ScPrefsWriter>();
}

constexpr float kEps = 1e-5f;

void expectVec(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, kEps);
    EXPECT_NEAR(a.y, b.y, kEps);
    EXPECT_NEAR(a.z, b.z, kEps);
}

// A quaternion and its negative are the same rotation, so the sign of the dot product is dropped:
// (0, 0, 0.707, 0.707) against its negative gives -1, and thus 1. For unit quaternions the product
// is the cosine of half the angle between them, so 1e-5 lets through about half a degree.
void expectSameRotation(Quat a, Quat b) {
    EXPECT_NEAR(std::abs(dot(a, b)), 1.0f, 1e-5f) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

// Fixes the prefix so that tests can write just `TempDir tmp;`. The base is spelled in full
// because the bare name means this class.
class TempDir : public pf::test::TempDir {
  public:
    TempDir() : pf::test::TempDir("scene_test") {}
};

// The stream closes when the function returns, so a build list may be loaded right after the files
// it names are written.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Written ids are counted afresh from 1, so two worlds with the same contents give equal dumps
// whatever happened in them before. The tests compare whole worlds this way.
Json objectsOf(World& w) {
    return serializeObjects(w.rootObjects());
}

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerScTypes();
        // Clearing in TearDown alone isn't enough: a world that is a member of the fixture is
        // destroyed after TearDown, and its teardown still runs hooks that add to the list.
        events().clear();
    }
    void TearDown() override { events().clear(); }

    // Loads the all-fields fixture straight into `w`; the library keeps its inline template.
    std::optional<std::string> loadFixture(World& w, AssetLibrary& lib) {
        // Goes around the scene manager, so no scene becomes active and the caller's library takes
        // the template. Returns nullopt on success and otherwise the text of the first error.
        Json doc;
        if (auto err = readJsonFile(kAllFields, doc)) return err;
        return loadSceneDocument(w, doc, kAllFields, lib);
    }
};

// The expected values mirror the fixture file, so the two have to be changed together.
TEST_F(SceneTest, LoadsObjectsHierarchyAndEveryKindOfFieldValue) {
    World w;
    AssetLibrary lib;
    ASSERT_EQ(loadFixture(w, lib), std::nullopt);

    auto roots = w.rootObjects();
    ASSERT_EQ(roots.size(), 2u);
    Object* root = roots[0];
    EXPECT_EQ(root->name(), "root");
    EXPECT_EQ(roots[1]->name(), "second root");
    EXPECT_EQ(root->tag(), "Hub");
    EXPECT_EQ(root->layer(), 5);
    expectVec(root->transform().localPosition(), {1, 2, 3});
    expectSameRotation(root->transform().localRotation(), Quat::euler(0, 90, 0));
    expectVec(root->transform().localScale(), {2, 2, 2});
    EXPECT_EQ(roots[1]->tag(), "Untagged");  // defaults
    EXPECT_EQ(roots[1]->layer(), 0);
    expectVec(roots[1]->transform().localScale(), {1, 1, 1});

    // Children keep file order; a child may come before its parent in the file.
    ASSERT_EQ(root->transform().childCount(), 2);
    Object* childB = &root->transform().child(0)->object();
    Object* childA = &root->transform().child(1)->object();
    EXPECT_EQ(childB->name(), "childB");
    EXPECT_EQ(childA->name(), "childA");
    EXPECT_FALSE(childA->activeSelf());
    expectVec(childB->transform().localPosition(), {0, 1, 0});
    expectSameRotation(childB->transform().localRotation(), Quat(0, 0, 0.70710677f, 0.70710677f));
    ASSERT_EQ(childB->transform().childCount(), 1);
    Object* grandchild = &childB->transform().child(0)->object();
    EXPECT_EQ(grandchild->name(), "grandchild");

    auto all = root->getComponents<ScAllFields>();
    ASSERT_EQ(all.size(), 2u);
    const ScAllFields& f = *all[0];
    EXPECT_TRUE(all[0]->enabled());
    EXPECT_FALSE(all[1]->enabled());
    EXPECT_EQ(all[1]->count, 2);

    EXPECT_TRUE(f.flag);
    EXPECT_EQ(f.count, -7);
    // This is 2^53 + 1. Read through a double it would come back as 9007199254740992.
    EXPECT_EQ(f.big, 9007199254740993);  // beyond a double's exact integers
    EXPECT_EQ(f.small, 255);
    EXPECT_FLOAT_EQ(f.speed, 2.5f);
    EXPECT_DOUBLE_EQ(f.precise, 0.1);
    EXPECT_TRUE(std::isinf(f.inf) && f.inf > 0);
    EXPECT_TRUE(std::isinf(f.minusInf) && f.minusInf < 0);
    EXPECT_TRUE(std::isnan(f.notANumber));
    EXPECT_EQ(f.untouched, 77);
    // The two escapes are the UTF-8 bytes of one accented letter. A hex escape runs on as long as
    // hex digits follow; here the "l" ends it.
    EXPECT_EQ(f.title, "h\xC3\xA9llo \"quoted\"");
    EXPECT_EQ(f.size, ScSize::YellowBig);
    EXPECT_EQ(f.v2, Vec2(1, 2));
    EXPECT_EQ(f.v3, Vec3(1, 2, 3));
    EXPECT_EQ(f.v4, Vec4(1, 2, 3, 4));
    expectSameRotation(f.eulerRotation, Quat::euler(0, 90, 0));
    expectSameRotation(f.quatRotation, Quat(0, 0, 0.70710677f, 0.70710677f));
    EXPECT_EQ(f.colour, Color(1, 0.5f, 0.25f, 1));  // alpha defaults to 1
    EXPECT_EQ(f.colourAlpha, Color(0, 0, 1, 0.5f));
    EXPECT_EQ(f.rect, Rect(1, 2, 3, 4));
    EXPECT_EQ(f.bounds.center, Vec3(1, 2, 3));
    EXPECT_EQ(f.bounds.size(), Vec3(2, 4, 6));
    ASSERT_EQ(f.curve.size(), 2u);
    EXPECT_EQ(f.curve.keys()[0], (Keyframe{0, 0, 0, 0}));  // tangents left out read as 0
    EXPECT_EQ(f.curve.keys()[1], (Keyframe{1, 2, 0.5f, -0.5f}));
    EXPECT_EQ(f.ints, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(f.points, (std::vector<Vec3>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(f.sizes, (std::vector<ScSize>{ScSize::Small, ScSize::YellowBig}));

    EXPECT_FLOAT_EQ(f.point.x, 1.5f);
    EXPECT_EQ(f.point.n, 42);  // missing record fields keep their defaults
    EXPECT_EQ(f.point.label, "p");
    ASSERT_EQ(f.pointList.size(), 2u);
    EXPECT_EQ(f.pointList[0].n, 1);
    EXPECT_EQ(f.pointList[0].label, "none");
    EXPECT_EQ(f.pointList[1].label, "two");

    // Shared records keep identity, within a component and across components.
    ASSERT_TRUE(f.sharedA && f.sharedB);
    EXPECT_EQ(f.sharedA.get(), f.sharedB.get());
    EXPECT_FLOAT_EQ(f.sharedA->x, 3);
    ASSERT_EQ(f.sharedList.size(), 3u);
    EXPECT_EQ(f.sharedList[0].get(), f.sharedA.get());
    EXPECT_EQ(f.sharedList[1].get(), f.sharedList[2].get());
    EXPECT_EQ(f.sharedList[1]->n, 9);
    EXPECT_NE(f.sharedList[1].get(), f.sharedA.get());
    // The second component points at a record first met in the first one's list, so record ids
    // count for the whole file and not for one component.
    EXPECT_EQ(all[1]->sharedA.get(), f.sharedList[1].get());

    // References to objects, transforms and components of the same file.
    EXPECT_EQ(f.other.get(), grandchild);
    EXPECT_EQ(f.otherTransform.get(), &childB->transform());
    EXPECT_EQ(f.peer.get(), all[1]);  // "index": 1 is the second ScAllFields
    EXPECT_EQ(f.anyComponent.get(), grandchild->getComponent<ScRecorder>());
    EXPECT_EQ(f.recorder.get(), grandchild->getComponent<ScRecorder>());
    EXPECT_FALSE(f.nothing);
    ASSERT_TRUE(f.spawn);
    EXPECT_EQ(f.spawn->name(), "sc_crate");
    // The field and the library must hold the very same template, not two that were read from the
    // same text.
    EXPECT_EQ(lib.get<Template>("sc_crate").get(), f.spawn.get());
}

// The fixture's "second root" has a rotation whose float normalisation is not idempotent, so a reader that
// normalises unit quaternions again would change it on every trip.
TEST_F(SceneTest, RoundTripThroughSerializeAndSaveGivesTheSameDump) {
    World first;
    AssetLibrary lib;
    ASSERT_EQ(loadFixture(first, lib), std::nullopt);
    Json dump1 = objectsOf(first);

    // Written form: every registered field, ids in pre-order from 1, rotations as quaternions.
    ASSERT_EQ(dump1.size(), 5u);
    EXPECT_EQ(dump1[0]["id"], 1);
    EXPECT_EQ(dump1[0]["name"], "root");
    EXPECT_EQ(dump1[1]["name"], "childB");
    EXPECT_EQ(dump1[2]["name"], "grandchild");
    EXPECT_EQ(dump1[3]["name"], "childA");
    EXPECT_EQ(dump1[4]["name"], "second root");
    // Ids follow the pre-order walk: root 1, childB 2, grandchild 3, childA 4, second root 5. The
    // grandchild's parent is therefore 2, and the reference to the grandchild below is 3.
    EXPECT_EQ(dump1[2]["parent"], 2);
    EXPECT_EQ(dump1[0]["rotation"].size(), 4u);
    // Bound as const, because indexing a mutable JSON object by an absent key would add that key,
    // and dump1 is compared as a whole further down.
    const Json& fields = dump1[0]["components"][0]["fields"];
    EXPECT_EQ(fields.size(), typeOf<ScAllFields>().fields.size());
    EXPECT_EQ(fields["untouched"], 77);
    EXPECT_EQ(fields["size"], "yellow_big");
    // JSON has no number for infinity, so it is written as a string.
    EXPECT_EQ(fields["inf"], "inf");
    EXPECT_EQ(fields["other"], (Json{{"ref", 3}}));
    EXPECT_EQ(fields["peer"], (Json{{"ref", 1}, {"component", "ScAllFields"}, {"index", 1}}));
    EXPECT_EQ(fields["spawn"], (Json{{"template", "sc_crate"}}));
    EXPECT_TRUE(fields["nothing"].is_null());
    EXPECT_TRUE(fields["sharedA"].contains("$id"));
    // The first place a shared record is met carries its contents and an "$id"; each later place
    // carries only a "$rec" with that id.
    EXPECT_EQ(fields["sharedB"], (Json{{"$rec", fields["sharedA"]["$id"]}}));

    // Loading the written objects gives the same dump again.
    World second;
    std::vector<Object*> roots;
    // Building yields staging roots that aren't part of the live scene; commit() makes them live.
    // The library is needed because the dump names sc_crate without containing it.
    ASSERT_EQ(buildStaging(second, dump1, BuildOptions{"dump", &lib, false}, roots), std::nullopt);
    second.commit(roots);
    EXPECT_EQ(objectsOf(second), dump1);
    auto* f2 = second.rootObjects()[0]->getComponent<ScAllFields>();
    EXPECT_EQ(f2->sharedA.get(), f2->sharedB.get());

    // And through a saved file (with its inline template registered under the scene's library).
    TempDir tmp;
    ASSERT_TRUE(saveScene(first, tmp.file("saved.scene.json"), "Saved"));
    SceneManager& sm = SceneManager::install(second);
    // The manager has a library of its own, and the saved file holds only the template's name.
    // Without this line "sc_crate" couldn't be resolved.
    sm.assets().add(lib.get<Template>("sc_crate"));
    ASSERT_EQ(sm.loadNow(tmp.file("saved.scene.json")), std::nullopt);
    EXPECT_EQ(sm.activeSceneName(), "Saved");
    EXPECT_EQ(objectsOf(second), dump1);
    // A finished save must leave no temporary file beside the target.
    EXPECT_FALSE(fs::exists(tmp.file("saved.scene.json.tmp")));
}

// Covers the order at the level of component fields; the next test does the same inside a record.
// The 5 differs from the default 42, so the contents are checked as well as the identity.
TEST_F(SceneTest, SharedRecordIdentitySurvivesFieldsRegisteredAgainstAlphabeticalOrder) {
    World w;
    Object* o = w.createObject("holder");
    auto* c = o->addComponent<ScSharedOrder>();
    c->zFirst = std::make_shared<ScPoint>();
    c->zFirst->n = 5;
    c->aSecond = c->zFirst;
    Json dump = objectsOf(w);

    World copy;
    std::vector<Object*> roots;
    // The library may be null here, since the dump names no template and no asset.
    ASSERT_EQ(buildStaging(copy, dump, BuildOptions{"dump", nullptr, false}, roots), std::nullopt);
    copy.commit(roots);
    auto* c2 = copy.rootObjects()[0]->getComponent<ScSharedOrder>();
    ASSERT_TRUE(c2->zFirst);
    EXPECT_EQ(c2->zFirst.get(), c2->aSecond.get());
    EXPECT_EQ(c2->zFirst->n, 5);
    EXPECT_EQ(objectsOf(copy), dump);
}

TEST_F(SceneTest, SharedRecordIdentitySurvivesRecordFieldsRegisteredAgainstAlphabeticalOrder) {
    World w;
    auto* c = w.createObject("holder")->addComponent<ScSharedOrder>();
    c->pair.zFirst = std::make_shared<ScPoint>();
    // Only the fields of `pair` share a record this time; the component's own two pointers stay
    // null.
    c->pair.aSecond = c->pair.zFirst;
    Json dump = objectsOf(w);

    World copy;
    std::vector<Object*> roots;
    ASSERT_EQ(buildStaging(copy, dump, BuildOptions{"dump", nullptr, false}, roots), std::nullopt);
    copy.commit(roots);
    auto* c2 = copy.rootObjects()[0]->getComponent<ScSharedOrder>();
    ASSERT_TRUE(c2->pair.zFirst);
    EXPECT_EQ(c2->pair.zFirst.get(), c2->pair.aSecond.get());
}

// Looked up by ScBase, the object holds the derived one at 0, `two` at 1, `three` at 2 and `four`
// at 3. With `three` left out, `four` is at 2 in the copy, so a place counted over the live
// components would miss it.
TEST_F(SceneTest, ComponentReferencesRoundTripPastDerivedAndRemovedComponents) {
    World w;
    Object* o = w.createObject("many");
    o->addComponent<ScDerived>()->value = 1;  // an ScBase too: counts for lookups by ScBase
    auto* two = o->addComponent<ScBase>();
    two->value = 2;
    auto* three = o->addComponent<ScBase>();
    three->value = 3;
    auto* four = o->addComponent<ScBase>();
    four->value = 4;
    auto* holder = o->addComponent<ScRefHolder>();
    holder->target = two;
    holder->last = four;
    w.destroy(three);  // pending: left out of what is written
    Json dump = objectsOf(w);

    World copy;
    std::vector<Object*> roots;
    ASSERT_EQ(buildStaging(copy, dump, BuildOptions{"dump", nullptr, false}, roots), std::nullopt);
    copy.commit(roots);
    auto* h2 = copy.rootObjects()[0]->getComponent<ScRefHolder>();
    ASSERT_TRUE(h2->target && h2->last);
    // The values name the components: 2 and 4 show that each reference found its own target and
    // not a neighbour.
    EXPECT_EQ(h2->target->value, 2);
    EXPECT_EQ(h2->last->value, 4);
    EXPECT_EQ(objectsOf(copy), dump);
}

// Changes the loaded scene in many ways and loads it again. If run-time edits could reach data
// that the next load reads, such as a shared record, the second dump would differ from the first.
TEST_F(SceneTest, ReloadIsPristine) {
    World w;
    SceneManager& sm = SceneManager::install(w);
    ASSERT_EQ(sm.loadNow(kAllFields), std::nullopt);
    EXPECT_EQ(sm.activeSceneName(), "AllFields");
    EXPECT_EQ(sm.activeSceneIndex(), -1);
    Json pristine = objectsOf(w);
    const size_t objects = w.objectCount();

    // Run-time changes of every sort: fields, shared records, poses, hierarchy, new and destroyed objects.
    Object* root = w.find("root");
    auto* f = root->getComponent<ScAllFields>();
    f->count = 999;
    f->title = "changed";
    f->sharedA->x = -1;
    f->ints.push_back(4);
    f->point.label = "moved";
    f->other = nullptr;
    root->transform().setPosition({50, 0, 0});
    root->setLayer(9);
    // Makes childB a root and takes the grandchild along, so the reload has to restore the
    // hierarchy too.
    root->transform().find("childB")->setParent(nullptr);
    w.destroy(w.find("second root"));
    w.createObject("stray")->addComponent<ScRecorder>();
    // The frames carry out the pending destruction and let start and update hooks run, so the
    // reload meets a world in use.
    for (int i = 0; i < 3; ++i) w.frame(1.f / 60);
    // Guards the test itself: if the edits didn't show up in a dump, the equality after the reload
    // would prove nothing.
    ASSERT_NE(objectsOf(w), pristine);

    ASSERT_EQ(sm.loadNow(kAllFields), std::nullopt);
    EXPECT_EQ(objectsOf(w), pristine);
    EXPECT_EQ(w.objectCount(), objects);
    EXPECT_EQ(w.find("stray"), nullptr);
    EXPECT_EQ(w.find("root")->getComponent<ScAllFields>()->count, -7);
}

TEST_F(SceneTest, CreationHooksOfTheWholeSceneRunBeforeAnyStart) {
    World w;
    AssetLibrary lib;
    ASSERT_EQ(loadFixture(w, lib), std::nullopt);
    auto e = events();
    // During the load: creation hooks of active objects, then their enable hooks; no start yet.
    EXPECT_EQ(e, (std::vector<std::string>{"awake:grandchild", "awake:second root", "enable:grandchild"}));

    w.frame(1.f / 60);
    e = events();
    // Checked first because an absent start would read as -1 and could slip through the comparison
    // with its update below.
    ASSERT_GE(indexOf(e, "start:grandchild"), 0);
    EXPECT_LT(indexOf(e, "awake:second root"), indexOf(e, "start:grandchild"));
    EXPECT_EQ(countOf(e, "start:second root"), 0);  // disabled at creation: starts when first enabled
    EXPECT_LT(indexOf(e, "start:grandchild"), indexOf(e, "update:grandchild"));

    // An inactive object's creation hook waits for its first activation.
    EXPECT_EQ(countOf(e, "awake:childA"), 0);
    w.find("root")->transform().find("childA")->object().setActive(true);
    // Reads events() again, since `e` is a copy taken earlier. No frame runs in between, so both
    // hooks must run inside setActive().
    EXPECT_EQ(countOf(events(), "awake:childA"), 1);
    EXPECT_EQ(countOf(events(), "enable:childA"), 1);
}

// ---- the scene manager ----

class SceneManagerTest : public SceneTest {
  protected:
    // The base SetUp goes first, because the component types must be registered before Alpha is
    // loaded. The events are cleared last, so tests don't count the hooks of that load. No frame
    // has run yet: Alpha's start hooks are still to come, and the frame count is 0.
    void SetUp() override {
        SceneTest::SetUp();
        sm = &SceneManager::install(w);
        ASSERT_EQ(sm->loadBuildList(kBuildList), std::nullopt);
        ASSERT_EQ(sm->loadNow("Alpha"), std::nullopt);
        events().clear();
    }
    std::vector<std::string> rootNames() {
        std::vector<std::string> out;
        for (Object* o : w.rootObjects()) out.push_back(o->name());
        return out;
    }
    void frame() { w.frame(1.f / 60); }

    World w;
    // Borrowed from install(), which hands out a reference; the fixture never deletes it.
    SceneManager* sm = nullptr;
};

TEST_F(SceneManagerTest, BuildListNamesScenesInIndexOrderAndLoadsItsTemplates) {
    EXPECT_EQ(sm->sceneCount(), 2);
    EXPECT_EQ(sm->buildList()[0].name, "Alpha");
    EXPECT_EQ(sm->buildList()[1].name, "Beta");
    EXPECT_EQ(sm->indexOf("Beta"), 1);
    EXPECT_EQ(sm->indexOf("beta"), -1);                // exact, case-sensitive
    EXPECT_TRUE(fs::exists(sm->buildList()[1].file));  // relative to the build list
    auto box = sm->assets().get<Template>("sc_box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->objects.size(), 1u);
    EXPECT_EQ(sm->activeSceneName(), "Alpha");
    EXPECT_EQ(sm->activeSceneIndex(), 0);
}

TEST_F(SceneManagerTest, LoadByNameAndByIndexTakesEffectAtTheEndOfTheFrame) {
    sm->loadScene("Beta");
    EXPECT_TRUE(sm->loadPending());
    // A request changes nothing by itself: until the frame ends, Alpha's objects are still the
    // live ones.
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"alpha_root", "alpha_other"}));
    frame();
    // The old scene ran its whole frame; the new one is built (hooks run) but has not started.
    EXPECT_EQ(countOf(events(), "update:alpha_root"), 1);
    EXPECT_EQ(countOf(events(), "awake:beta_root"), 1);
    EXPECT_EQ(countOf(events(), "start:beta_root"), 0);
    EXPECT_FALSE(sm->loadPending());
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"beta_root", "beta_box_holder"}));
    // A scene from the build list takes its list name, not the one inside its file.
    EXPECT_EQ(sm->activeSceneName(), "Beta");
    EXPECT_EQ(sm->activeSceneIndex(), 1);
    auto* holder = w.find("beta_box_holder")->getComponent<ScAllFields>();
    ASSERT_TRUE(holder->spawn);  // a template of the build list, named from a scene
    EXPECT_EQ(holder->spawn->name(), "sc_box");

    // Place 0 in the build list is Alpha, so this also shows that a scene can be loaded again
    // after it was unloaded.
    sm->loadScene(0);
    frame();
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"alpha_root", "alpha_other"}));
    EXPECT_EQ(sm->activeSceneName(), "Alpha");
    EXPECT_EQ(sm->activeSceneIndex(), 0);
}

// Three requests in one frame, by name, by index and async. Only the first is carried out,
// whichever form the others take.
TEST_F(SceneManagerTest, TheFirstRequestOfAFrameWins) {
    LogCapture log;
    sm->loadScene("Beta");
    sm->loadScene(0);
    auto lateAsync = sm->loadSceneAsync("Alpha");
    EXPECT_TRUE(log.contains(LogLevel::Warning, "ignored"));
    frame();
    EXPECT_EQ(sm->activeSceneName(), "Beta");
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"beta_root", "beta_box_holder"}));
    // The refused operation must also end, with `failed` set, or a routine waiting for it would
    // never go on.
    EXPECT_TRUE(lateAsync->isDone());
    EXPECT_TRUE(lateAsync->failed);
    // The next frame takes requests again.
    sm->loadScene("Alpha");
    frame();
    EXPECT_EQ(sm->activeSceneName(), "Alpha");
}

// Covers names and indices, direct and async. The list has two scenes, so 2 is the first index
// past the end.
TEST_F(SceneManagerTest, AnUnknownSceneIsLoggedAndNothingHappens) {
    const size_t objects = w.objectCount();
    struct Case {
        const char* label;
        std::function<void()> request;
        const char* fragment;
    };
    const Case cases[] = {
        {"wrong case", [&] { sm->loadScene("beta"); }, "'beta'"},
        {"empty name", [&] { sm->loadScene(""); }, "''"},
        {"index past the end", [&] { sm->loadScene(2); }, "index 2"},
        {"negative index", [&] { sm->loadScene(-1); }, "index -1"},
        {"async by name", [&] { sm->loadSceneAsync("Gamma"); }, "'Gamma'"},
        {"async by index", [&] { sm->loadSceneAsync(7); }, "index 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new capture for each case, so a line logged by an earlier case can't satisfy this one.
        LogCapture log;
        c.request();
        EXPECT_TRUE(log.contains(LogLevel::Error, c.fragment));
        EXPECT_TRUE(log.contains("not in the build list"));
        EXPECT_FALSE(sm->loadPending());
        // Runs a frame because loads happen at its end; only then is it certain that the bad
        // request left nothing behind.
        frame();
        EXPECT_EQ(sm->activeSceneName(), "Alpha");
        EXPECT_EQ(sm->activeSceneIndex(), 0);
        EXPECT_EQ(rootNames(), (std::vector<std::string>{"alpha_root", "alpha_other"}));
        EXPECT_EQ(w.objectCount(), objects);
        EXPECT_EQ(countOf(events(), "destroy:alpha_root"), 0);
    }
    // An unknown name does not block a good request made later in the same frame.
    sm->loadScene("nope");
    sm->loadScene("Beta");
    frame();
    EXPECT_EQ(sm->activeSceneName(), "Beta");
    // loadNow reports the unknown scene through its return value, so the caller can tell at once.
    EXPECT_NE(sm->loadNow("nope"), std::nullopt);
}

// SetUp runs no frame, so the first one here is frame 1: the routine asks, and Beta is loaded as
// the frame ends. It resumes in frame 2, so resumedInFrame is still 0 in between.
TEST_F(SceneManagerTest, AsyncLoadProgressAndDoneAreAwaitedByARoutine) {
    Object* keeper = w.createObject("keeper");
    // The keeper has to outlive Alpha, otherwise its routine would be gone before the load it
    // waits for is done.
    w.keepAcrossLoads(keeper);
    auto* loader = keeper->addComponent<ScLoader>();
    frame();  // start: the routine asks for the load and waits
    ASSERT_TRUE(loader->op);
    EXPECT_FALSE(loader->doneBefore);
    EXPECT_FLOAT_EQ(loader->progressBefore, 0);
    EXPECT_EQ(loader->requestedInFrame, 1u);
    // The load happened at the end of that frame; the routine sees it from the next frame on.
    EXPECT_TRUE(loader->op->isDone());
    EXPECT_FALSE(loader->op->failed);
    EXPECT_FLOAT_EQ(loader->op->progress(), 1);
    EXPECT_EQ(sm->activeSceneName(), "Beta");
    EXPECT_EQ(loader->resumedInFrame, 0u);
    frame();
    EXPECT_EQ(loader->resumedInFrame, 2u);
    EXPECT_TRUE(loader->doneAfter);
    EXPECT_FLOAT_EQ(loader->progressAfter, 1);
    EXPECT_EQ(loader->sceneAfter, "Beta");
}

TEST_F(SceneManagerTest, ObjectsKeptAcrossLoadsSurviveWithTheirDelayedCalls) {
    Object* keeper = w.createObject("keeper");
    Object* keptChild = w.createObject("kept child", &keeper->transform());
    auto* rec = keptChild->addComponent<ScRecorder>();
    w.keepAcrossLoads(keptChild);  // keeps the whole hierarchy from its root
    // Due after 0.25 s, or 15 frames of 1/60 s. Two frames run up to the load, and 20 more make
    // 22, about 0.37 s, so exactly one ping is expected and none before the load.
    rec->invoke("Ping", 0.25);
    // The reference reads as empty once its target is destroyed, so it shows survival without
    // touching a dead pointer.
    Ref<ScRecorder> ref(rec);
    frame();
    sm->loadScene("Beta");
    frame();
    ASSERT_EQ(sm->activeSceneName(), "Beta");
    ASSERT_TRUE(ref);
    EXPECT_EQ(w.find("keeper"), keeper);
    EXPECT_EQ(w.find("keeper/kept child"), keptChild);
    EXPECT_EQ(countOf(events(), "destroy:kept child"), 0);
    EXPECT_EQ(rootNames(), (std::vector<std::string>{"keeper", "beta_root", "beta_box_holder"}));
    EXPECT_EQ(ref->pings, 0);
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(ref->pings, 1);
}

// The runtime object was created last and so goes first. Each object gets its disable and its
// destroy hook together, before the next one is touched, and the root goes after its child.
TEST_F(SceneManagerTest, UnloadDestroysInReverseCreationOrderWithHooks) {
    frame();
    w.createObject("runtime")->addComponent<ScRecorder>();
    frame();
    int unloadCalls = 0;
    w.addSceneUnloadListener(this, [&] { ++unloadCalls; });
    events().clear();
    sm->loadScene("Beta");
    frame();
    std::vector<std::string> ends;
    // rfind with position 0 matches only at the start of the text, so this keeps the entries with
    // either prefix in the order they ran.
    for (auto& e : events())
        if (e.rfind("disable:", 0) == 0 || e.rfind("destroy:", 0) == 0) ends.push_back(e);
    EXPECT_EQ(ends,
              (std::vector<std::string>{"disable:runtime", "destroy:runtime", "disable:alpha_other",
                                        "destroy:alpha_other", "disable:alpha_child", "destroy:alpha_child",
                                        "disable:alpha_root", "destroy:alpha_root"}));
    EXPECT_EQ(unloadCalls, 1);
    // The new scene's creation hooks run after the old scene is gone.
    EXPECT_GT(indexOf(events(), "awake:beta_root"), indexOf(events(), "destroy:alpha_root"));
    // The listener holds a reference to the local counter, and the world outlives this function,
    // so it has to be removed before returning.
    w.removeSceneUnloadListener(this);
}

// Stores settings from the hooks of both scenes and reads them back from disk, once for a
// requested load and once for an immediate one. Each way must write the settings as part of the
// change.
TEST_F(SceneManagerTest, SettingsStoredByHooksOfASceneChangeAreWrittenAtTheChange) {
    TempDir tmp;
    // The two scene files differ only in the name of their object, which ends up in the keys:
    // "awake:old" and "awake:new".
    for (const char* name : {"old", "new"})
        writeText(
            tmp.file(std::string(name) + ".scene.json"),
            std::string(R"({"format": "citygame-scene", "version": 1, "objects": [{"id": 1, "name": ")") +
                name + R"(", "components": [{"type": "ScPrefsWriter"}]}]})");
    writeText(tmp.file("list.json"), R"({"format": "citygame-build", "version": 1, "scenes": [
        {"name": "Old", "file": "old.scene.json"}, {"name": "New", "file": "new.scene.json"}]})");
    const std::string file = tmp.file("prefs.sqlite");
    for (bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "loaded at once" : "requested for the end of the frame");
        // Both passes use the same path, so keys stored by the first would otherwise let the
        // second succeed without writing anything.
        std::filesystem::remove(file);
        auto prefs = Prefs::openFile(file);  // outlives the world, whose teardown still runs hooks
        World world;
        // Set before a scene is loaded, since the awake hooks store their keys during the load.
        world.setPrefs(prefs.get());
        SceneManager& scenes = SceneManager::install(world);
        ASSERT_EQ(scenes.loadBuildList(tmp.file("list.json")), std::nullopt);
        ASSERT_EQ(scenes.loadNow("Old"), std::nullopt);
        world.frame(1.f / 60);
        if (atOnce) {
            ASSERT_EQ(scenes.loadNow("New"), std::nullopt);
        } else {
            scenes.loadScene("New");
            world.frame(1.f / 60);
        }
        ASSERT_EQ(scenes.activeSceneName(), "New");
        EXPECT_FALSE(prefs->isDirty());
        // Another reader of the file sees what the old scene's end hooks and the new one's creation
        // hooks stored, without waiting for another frame.
        auto reader = Prefs::openFile(file);
        // The new scene's disable and destroy keys aren't looked for, because it is still loaded
        // at this point.
        for (const char* key : {"awake:old", "disable:old", "destroy:old", "awake:new"})
            EXPECT_EQ(reader->getInt(key), 1) << key;
    }
}

// Hears a requested load and an immediate one. The all-fields file isn't in the build list, so its
// index is -1 and its name comes from inside the file.
TEST_F(SceneManagerTest, SceneLoadedListenerGetsIndexAndName) {
    std::vector<std::pair<int, std::string>> heard;
    sm->addSceneLoadedListener(this, [&](int i, const std::string& n) { heard.emplace_back(i, n); });
    sm->loadScene("Beta");
    frame();
    ASSERT_EQ(sm->loadNow(kAllFields), std::nullopt);
    // Removed ahead of the third load, so Alpha must not appear in what was heard.
    sm->removeSceneLoadedListener(this);
    sm->loadScene(0);
    frame();
    EXPECT_EQ(heard, (std::vector<std::pair<int, std::string>>{{1, "Beta"}, {-1, "AllFields"}}));
}

// At half speed, 30 frames of 1/60 s make 30 / 60 * 0.5 = 0.25 s of game time since Alpha was
// loaded.
TEST_F(SceneManagerTest, TimeSinceSceneLoadResetsWhileGameTimeAndTimeScaleGoOn) {
    w.time().timeScale = 0.5f;
    for (int i = 0; i < 30; ++i) frame();
    const double before = w.time().time;
    EXPECT_NEAR(w.time().timeSinceLevelLoad(), 0.25, 1e-6);
    sm->loadScene("Beta");
    frame();
    // The load comes at the end of the frame, after time has moved on, so the count is exactly
    // zero. The next frame adds a single scaled step of 0.5 / 60 s.
    EXPECT_DOUBLE_EQ(w.time().timeSinceLevelLoad(), 0);
    EXPECT_GT(w.time().time, before);
    EXPECT_FLOAT_EQ(w.time().timeScale, 0.5f);
    frame();
    EXPECT_NEAR(w.time().timeSinceLevelLoad(), 0.5 / 60, 1e-9);
}

// sc_car comes first in the list but names sc_wheel, which follows it. References can therefore
// only be checked once the whole list has been read.
TEST_F(SceneManagerTest, BuildListTemplatesMayNameEachOtherInAnyOrder) {
    TempDir tmp;
    writeText(tmp.file("car.json"), R"({"objects": [{"id": 1, "name": "car", "components": [
        {"type": "ScAllFields", "fields": {"spawn": {"template": "sc_wheel"}}}]}]})");
    writeText(tmp.file("wheel.json"), R"({"objects": [{"id": 1, "name": "wheel"}]})");
    writeText(tmp.file("scene.json"), R"({"objects": []})");
    writeText(tmp.file("list.json"), R"({"format": "citygame-build", "version": 1,
        "scenes": [{"name": "Empty", "file": "scene.json"}],
        "templates": [{"name": "sc_car", "file": "car.json"}, {"name": "sc_wheel", "file": "wheel.json"}]})");
    // The manager already holds the fixture's list from SetUp; this loads a second one into it.
    ASSERT_EQ(sm->loadBuildList(tmp.file("list.json")), std::nullopt);
    auto car = sm->assets().get<Template>("sc_car");
    ASSERT_TRUE(car);
    // Game code instantiates without naming a library: the scene manager's is used.
    Object* o = instantiate(w, *car);
    ASSERT_NE(o, nullptr);
    auto* f = o->getComponent<ScAllFields>();
    ASSERT_TRUE(f->spawn);
    EXPECT_EQ(f->spawn.get(), sm->assets().get<Template>("sc_wheel").get());
}

// The byte 0xff never occurs in valid UTF-8, and a JSON writer may throw on such text. Hashing and
// saving must both cope with it, since names can hold arbitrary bytes.
TEST_F(SceneManagerTest, NamesThatAreNotValidUtf8DoNotBreakSavingOrHashing) {
    w.createObject("bad \xff name");
    TempDir tmp;
    EXPECT_NO_THROW(stateHash(w));
    bool saved = false;
    EXPECT_NO_THROW(saved = saveScene(w, tmp.file("odd.json"), "Odd"));
    ASSERT_TRUE(saved);
    ASSERT_EQ(sm->loadNow(tmp.file("odd.json")), std::nullopt);
    bool found = false;
    // Compares only the part ahead of the bad byte, so the test doesn't fix what that byte is
    // turned into.
    for (Object* o : w.rootObjects()) found |= o->name().rfind("bad ", 0) == 0;
    EXPECT_TRUE(found);
}

TEST_F(SceneManagerTest, AFileOutsideTheBuildListTakesTheNameInsideIt) {
    TempDir tmp;
    writeText(tmp.file("unnamed.scene.json"), R"({"objects": [{"id": 1, "name": "lonely"}]})");
    // Only the last extension is dropped for the name: "unnamed.scene.json" becomes
    // "unnamed.scene".
    ASSERT_EQ(sm->loadNow(tmp.file("unnamed.scene.json")), std::nullopt);
    EXPECT_EQ(sm->activeSceneName(), "unnamed.scene");  // no "name": the file's stem
    EXPECT_EQ(sm->activeSceneIndex(), -1);
    ASSERT_EQ(sm->loadNow(kAllFields), std::nullopt);
    EXPECT_EQ(sm->activeSceneName(), "AllFields");
}

}  // namespace
}  // namespace pf

namespace pf {
namespace {

// A dump held in memory (signed numbers, not parsed text) loads back as a scene.
TEST(SceneDump, AnInMemoryDumpLoadsBack) {
    World a;
    Object* o = a.createObject("kept");
    o->transform().setPosition({1, 2, 3});
    Json dump = dumpWorld(a, "Mem");
    World b;
    AssetLibrary lib;
    // No file is involved; the text in the path's place is only a label.
    auto err = loadSceneDocument(b, dump, "<memory>", lib);
    // The message is evaluated only when the assertion fails, and then `err` holds a value, so
    // reading it is allowed.
    ASSERT_FALSE(err) << *err;
    Object* back = b.find("kept");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->transform().position(), (Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace pf
