// Bad scene files: each case must fail with the file, the object and the field named, leave no object
// behind, and leave the previous scene (and the asset library) as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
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

// Feeds broken scene, template and build list texts to the loaders and checks both the message and
// the state left behind. Small builders wrap a fragment in an otherwise valid scene, and a table
// pairs each text with the pieces its error must contain. The fixture first loads a good scene and
// adds one asset. Tests then note the numbers of objects, live handles and assets, run the failing
// load and compare, so those numbers must be taken after the good scene is in and before the bad
// one is tried. A hierarchy exactly at the depth limit closes the set as the case that must load.
enum class SeMood { Calm, Angry };

// Used by SeFields in three ways, as a plain member, as array elements and through a shared
// pointer, so an unknown key inside a record can be tried at different depths.
struct SeRec {
    PF_RECORD(SeRec)
    int n = 0;
    static void reflect(RecordBuilder<SeRec>& r) { r.PF_FIELD(n); }
};

// Has a field for each kind of value the reader converts. The names given in reflect are the JSON
// keys and also what the errors quote, so renaming a member means changing the table too. Each
// scalar starts at zero or its first value, which lets a case set just the one field it is about.
class SeFields : public Component {
    PF_COMPONENT(SeFields)
  public:
    bool flag = false;
    int count = 0;
    // The narrowest integer here, holding 0 to 255, so both 256 and -1 must be refused instead of
    // wrapping to 0 and 255.
    uint8_t small = 0;
    // Signed 64 bits, so 18446744073709551615, which fits an unsigned 64-bit number, is still out
    // of range; a plain cast would turn it into -1.
    int64_t big = 0;
    float speed = 0;  // m/s
    std::string title;
    SeMood mood = SeMood::Calm;
    Vec2 v2;
    Vec3 v3;
    Vec4 v4;
    Quat rotation;
    Color colour;
    Rect rect;
    Bounds bounds;
    Curve curve;
    std::vector<int> ints;
    SeRec rec;
    std::vector<SeRec> recs;
    std::shared_ptr<SeRec> shared;
    Ref<Object> obj;
    Ref<Transform> tr;
    Ref<SeFields> comp;
    TemplateRef tpl;

    static void reflect(TypeBuilder<SeFields>& t) {
        t.PF_FIELD(flag)
            .PF_FIELD(count)
            .PF_FIELD(small)
            .PF_FIELD(big)
            .PF_FIELD(speed)
            .PF_FIELD(title)
            .PF_FIELD(mood)
            .PF_FIELD(v2)
            .PF_FIELD(v3)
            .PF_FIELD(v4)
            .PF_FIELD(rotation)
            .PF_FIELD(colour)
            .PF_FIELD(rect)
            .PF_FIELD(bounds)
            .PF_FIELD(curve)
            .PF_FIELD(ints)
            .PF_FIELD(rec)
            .PF_FIELD(recs)
            .PF_FIELD(shared)
            .PF_FIELD(obj)
            .PF_FIELD(tr)
            .PF_FIELD(comp)
            .PF_FIELD(tpl);
    }
};

// A scene of two objects: "thing" (id 1) carries SeFields with the given fields; "other" (id 2) is empty.
std::string withFields(const std::string& fields) {
    // The argument is the inside of the fields object, without its braces, and is pasted in as raw
    // text. That lets a case hold tokens no JSON writer would produce, such as 1e400. Object 2 is
    // there as a valid reference target that has no SeFields.
    return R"({"name": "Bad", "objects": [
      {"id": 1, "name": "thing", "components": [{"type": "SeFields", "fields": {)" +
           fields + R"(}}]},
      {"id": 2, "name": "other"}]})";
}

// A scene whose single object "thing" (id 1) has the given extra keys.
std::string withObjectKeys(const std::string& keys) {
    // The keys follow a comma, so they must not be empty, or the text would fail as bad JSON
    // instead of for the reason under test.
    return R"({"objects": [{"id": 1, "name": "thing", )" + keys + "}]}";
}

// Objects 1..n, each the child of the one before.
std::string parentChain(int n) {
    // The first object has no parent and the loop begins at 2. For n = 3 the parents are none, 1
    // and 2, so object n sits at level n.
    std::string s = R"({"objects": [{"id": 1})";
    for (int i = 2; i <= n; ++i)
        s += R"(, {"id": )" + std::to_string(i) + R"(, "parent": )" + std::to_string(i - 1) + "}";
    return s + "]}";
}

// One row of the table. The json member is the complete text of the file, and every fragment has
// to appear in the error, in no particular order.
struct BadCase {
    const char* label;
    std::string json;
    std::vector<std::string> fragments;  // besides the file name
};

// Built on the first call and then shared. The rows copy the text of thing into their own strings,
// so returning a reference to the static is fine after that local is gone.
const std::vector<BadCase>& badCases() {
    // How the errors name an object: quoted name, then id. Most rows rely on this exact form, so a
    // change in the message's wording shows up all over the table.
    const std::string thing = "'thing' (id 1)";
    // The numeric rows sit just past a limit. 1e400 exceeds a double and is refused while parsing,
    // so its row names no object; 1e39 fits a double but not a float, so the field is blamed.
    // 3000000000 is above the int maximum of 2147483647. An index of 2^31 or 2^64 - 1 would turn
    // negative if squeezed into an int, and must read as a missing component, while a real -1 is
    // reported as negative.
    static const std::vector<BadCase> cases = {
        // Names that do not resolve.
        {"unknown component type",
         withObjectKeys(R"("components": [{"type": "SeNoSuchType"}])"),
         {thing, "unknown component type 'SeNoSuchType'"}},
        {"unknown field", withFields(R"("cuont": 3)"), {thing, "SeFields", "unknown field 'cuont'"}},
        {"unknown enum value", withFields(R"("mood": "purple")"), {thing, "'mood'", "purple"}},
        {"unknown object reference", withFields(R"("obj": {"ref": 99})"), {thing, "'obj'", "99"}},
        {"unknown transform reference", withFields(R"("tr": {"ref": 98})"), {thing, "'tr'", "98"}},
        {"component missing on the object",
         withFields(R"("comp": {"ref": 2, "component": "SeFields"})"),
         {thing, "'comp'", "'other'"}},
        {"component reference to an unknown type",
         withFields(R"("comp": {"ref": 1, "component": "SeNope"})"),
         {thing, "'comp'", "SeNope"}},
        {"unknown template",
         withFields(R"("tpl": {"template": "se_missing"})"),
         {thing, "'tpl'", "se_missing"}},
        {"unknown shared record", withFields(R"("shared": {"$rec": 5})"), {thing, "'shared'", "5"}},
        {"record with an unknown field", withFields(R"("rec": {"n": 1, "zz": 2})"), {thing, "'rec'", "zz"}},
        {"record in an array with an unknown field",
         withFields(R"("recs": [{"n": 1}, {"q": 2}])"),
         {thing, "'recs'", "[1]", "'q'"}},

        // A wrong type for each value kind.
        {"bool given a number", withFields(R"("flag": 1)"), {thing, "'flag'", "bool"}},
        {"integer given a string", withFields(R"("count": "3")"), {thing, "'count'", "integer"}},
        {"integer given a fraction", withFields(R"("count": 2.5)"), {thing, "'count'", "integer"}},
        {"float given a word", withFields(R"("speed": "fast")"), {thing, "'speed'", "fast"}},
        {"float given a bool", withFields(R"("speed": true)"), {thing, "'speed'", "number"}},
        {"string given a number", withFields(R"("title": 5)"), {thing, "'title'", "string"}},
        {"enum given a number", withFields(R"("mood": 1)"), {thing, "'mood'", "enum"}},
        {"Vec2 of one number", withFields(R"("v2": [1])"), {thing, "'v2'", "2"}},
        {"Vec3 with a string inside", withFields(R"("v3": [1, 2, "x"])"), {thing, "'v3'", "'x'"}},
        {"Vec4 given an object", withFields(R"("v4": {})"), {thing, "'v4'", "array"}},
        {"Quat of two numbers", withFields(R"("rotation": [1, 2])"), {thing, "'rotation'", "3 to 4"}},
        {"Color of five numbers", withFields(R"("colour": [1, 1, 1, 1, 1])"), {thing, "'colour'", "3 to 4"}},
        {"Rect of three numbers", withFields(R"("rect": [1, 2, 3])"), {thing, "'rect'", "4"}},
        {"Bounds without size",
         withFields(R"("bounds": {"center": [0, 0, 0]})"),
         {thing, "'bounds'", "size"}},
        {"Curve key of one number",
         withFields(R"("curve": {"keys": [[0, 1], [1]]})"),
         {thing, "'curve'", "key 1"}},
        {"array given a number", withFields(R"("ints": 3)"), {thing, "'ints'", "array"}},
        {"array with a wrong element", withFields(R"("ints": [1, "two"])"), {thing, "'ints'", "[1]"}},
        {"record given a number", withFields(R"("rec": 5)"), {thing, "'rec'", "record"}},
        {"shared record given a string", withFields(R"("shared": "x")"), {thing, "'shared'", "record"}},
        {"object reference given a number", withFields(R"("obj": 2)"), {thing, "'obj'", "reference"}},
        {"transform reference without ref", withFields(R"("tr": {"id": 2})"), {thing, "'tr'", "ref"}},
        {"component reference given an array", withFields(R"("comp": [1])"), {thing, "'comp'", "reference"}},
        {"template given a number", withFields(R"("tpl": 5)"), {thing, "'tpl'", "asset"}},
        {"raw handle in a file", withFields(R"("obj": {"$handle": [1, 1]})"), {thing, "'obj'", "handle"}},

        // Integers out of range.
        {"uint8 above 255", withFields(R"("small": 256)"), {thing, "'small'", "out of range"}},
        {"uint8 negative", withFields(R"("small": -1)"), {thing, "'small'", "out of range"}},
        {"int above 2^31", withFields(R"("count": 3000000000)"), {thing, "'count'", "out of range"}},
        {"int given 2^64 - 1",
         withFields(R"("count": 18446744073709551615)"),
         {thing, "'count'", "out of range"}},
        {"int64 given 2^64 - 1",
         withFields(R"("big": 18446744073709551615)"),
         {thing, "'big'", "out of range"}},

        // Numbers the reader or the type cannot hold, and references past the end.
        {"number past the double range", withFields(R"("speed": 1e400)"), {"JSON", "1e400"}},
        {"float past the float range", withFields(R"("speed": 1e39)"), {thing, "'speed'", "out of range"}},
        {"integer past 64 bits",
         withFields(R"("count": 123456789012345678901234567890)"),
         {thing, "'count'", "integer"}},
        {"component index of 2^31",
         withFields(R"("comp": {"ref": 1, "component": "SeFields", "index": 2147483648})"),
         {thing, "'comp'", "no such component"}},
        {"component index of 2^64 - 1",
         withFields(R"("comp": {"ref": 1, "index": 18446744073709551615})"),
         {thing, "'comp'", "no such component"}},
        {"negative component index",
         withFields(R"("comp": {"ref": 1, "index": -1})"),
         {thing, "'comp'", "negative"}},
        {"id past 2^63",
         R"({"objects": [{"id": 9223372036854775808, "name": "thing"}]})",
         {"'thing'", "'id'"}},
        {"parent past 2^63",
         R"({"objects": [{"id": 1, "name": "thing", "parent": 18446744073709551615}]})",
         {thing, "'parent'"}},
        {"layer past 2^63", withObjectKeys(R"("layer": 18446744073709551615)"), {thing, "'layer'", "0..31"}},
        {"nested deeper than the reader allows",
         withFields(R"("ints": )" + std::string(5000, '[') + std::string(5000, ']')),
         {"nested deeper than 128 levels"}},
        {"a name of a megabyte is shortened in the message",
         R"({"objects": [{"id": 1, "name": ")" + std::string(1 << 20, 'n') + R"(", "layer": 99}]})",
         {"nnn...' (id 1)", "'layer'"}},
        {"parents deeper than the hierarchy allows",
         parentChain(1001),
         {"(id 1001)", "'parent'", "1000 levels"}},

        // The object keys.
        {"every object key and one unknown",
         withObjectKeys(R"("tag": "x", "components": [], "active": true,
            "layer": 1, "scale": [1, 1, 1], "parent": null, "position": [0, 0, 0], "rotation": [0, 0, 0, 1],
            "id2": 1)"),
         {thing, "unknown key 'id2'"}},
        {"name given a number", R"({"objects": [{"id": 1, "name": 5}]})", {"(id 1)", "'name'", "string"}},
        {"tag given a number", withObjectKeys(R"("tag": 7)"), {thing, "'tag'"}},
        {"active given a string", withObjectKeys(R"("active": "yes")"), {thing, "'active'", "bool"}},
        {"position of two numbers", withObjectKeys(R"("position": [1, 2])"), {thing, "position", "3"}},
        {"rotation of five numbers", withObjectKeys(R"("rotation": [0, 0, 0, 1, 0])"), {thing, "rotation"}},
        {"scale given a string", withObjectKeys(R"("scale": "big")"), {thing, "scale", "array"}},
        {"components given an object", withObjectKeys(R"("components": {})"), {thing, "'components'"}},
        {"component enabled given a number",
         withObjectKeys(R"("components": [{"type": "SeFields", "enabled": 1}])"),
         {thing, "SeFields", "'enabled'"}},
        {"component with an unknown key",
         withObjectKeys(R"("components": [{"type": "SeFields", "feilds": {}}])"),
         {thing, "SeFields", "'feilds'"}},
        {"component without a type", withObjectKeys(R"("components": [{"fields": {}}])"), {thing, "type"}},
        {"fields given an array",
         withObjectKeys(R"("components": [{"type": "SeFields", "fields": []}])"),
         {thing, "SeFields", "fields"}},
        {"unknown object key", withObjectKeys(R"("positon": [0, 0, 0])"), {thing, "unknown key 'positon'"}},
        {"layer out of range", withObjectKeys(R"("layer": 32)"), {thing, "'layer'", "0..31"}},
        {"layer negative", withObjectKeys(R"("layer": -1)"), {thing, "'layer'", "0..31"}},
        {"layer given a fraction", withObjectKeys(R"("layer": 1.5)"), {thing, "'layer'"}},

        // Ids and parents.
        {"object without an id", R"({"objects": [{"name": "thing"}]})", {"'thing'", "\"id\""}},
        {"duplicate id",
         R"({"objects": [{"id": 4, "name": "a"}, {"id": 4, "name": "thing"}]})",
         {"'thing' (id 4)", "duplicate id 4"}},
        {"cycle in parents",
         R"({"objects": [{"id": 1, "name": "thing", "parent": 2}, {"id": 2, "name": "b", "parent": 1}]})",
         {thing, "'parent'", "cycle"}},
        {"own parent",
         R"({"objects": [{"id": 1, "name": "thing", "parent": 1}]})",
         {thing, "'parent'", "cycle"}},
        {"unknown parent",
         R"({"objects": [{"id": 1, "name": "thing", "parent": 77}]})",
         {thing, "'parent'", "unknown object id 77"}},
        {"unknown parent of an object whose child comes first",
         R"({"objects": [{"id": 5, "name": "first"}, {"id": 6, "name": "kid", "parent": 1},
                         {"id": 1, "name": "thing", "parent": 77}]})",
         {thing, "'parent'", "unknown object id 77"}},
        {"parent given a string",
         R"({"objects": [{"id": 1, "name": "thing", "parent": "2"}]})",
         {thing, "'parent'"}},
        {"a later object fails after earlier ones were built",
         R"({"objects": [{"id": 1, "name": "fine", "components": [{"type": "SeFields"}]},
                         {"id": 2, "name": "thing", "components": [{"type": "SeNoSuchType"}]}]})",
         {"'thing' (id 2)", "SeNoSuchType"}},

        // The document.
        {"bad JSON syntax", "{\"objects\": [\n  {\"id\": 1,, \"name\": \"thing\"}\n]}", {"JSON", "line 2"}},
        {"not an object", "[1, 2]", {"scene"}},
        {"objects missing", R"({"name": "x"})", {"objects"}},
        {"objects given an object", R"({"objects": {}})", {"objects"}},
        {"a newer version", R"({"version": 2, "objects": []})", {"version 2"}},
        {"a version past 2^63", R"({"version": 18446744073709551615, "objects": []})", {"version"}},
        {"a version given a string", R"({"version": "1", "objects": []})", {"version"}},
        {"scene name given a number", R"({"name": 3, "objects": []})", {"\"name\""}},
        {"another format", R"({"format": "citygame-build", "objects": []})", {"format"}},
        {"inline template with a bad field",
         R"({"templates": {"se_bad": {"objects": [{"id": 1, "name": "thing",
             "components": [{"type": "SeFields", "fields": {"nope": 1}}]}]}},
            "objects": [{"id": 1, "name": "user"}]})",
         {"se_bad", thing, "'nope'"}},
        {"inline template with two roots",
         R"({"templates": {"se_two": {"objects": [{"id": 1, "name": "a"}, {"id": 2, "name": "b"}]}},
            "objects": []})",
         {"se_two", "one root"}},
        {"good inline template, bad objects",
         R"({"templates": {"se_good_tpl": {"objects": [{"id": 1, "name": "t"}]}},
            "objects": [{"id": 1, "name": "thing", "layer": 40}]})",
         {thing, "'layer'"}},
    };
    // Some rows check who gets the blame. In the one where the child comes first, object 6 has
    // parent 1 and object 1 has the unknown parent 77, so the error must name object 1 and not the
    // child through which it may be reached. The row whose second object fails has a sound first
    // object, which must not remain. The good inline template beside bad objects must not stay in
    // the library either.
    return cases;
}

// Fixes the directory label, so the fixture can hold the directory as an ordinary member with no
// constructor arguments.
class TempDir : public pf::test::TempDir {
  public:
    TempDir() : pf::test::TempDir("scene_errors") {}
};

// Replaces whatever the file held, which lets the build list test reuse one path for all its rows.
// The stream closes on return, so the text is written out before a loader opens the file.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class SceneErrorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // These two names are the whole set for the enum, which is what makes "purple" an unknown
        // value.
        registerEnum<SeMood>({{"calm", SeMood::Calm}, {"angry", SeMood::Angry}});
        registerComponent<SeFields>();
        good = tmp.file("good.scene.json");
        writeText(good, R"({"name": "Good", "objects": [
            {"id": 1, "name": "keeper", "components": [{"type": "SeFields", "fields": {"count": 5}}]},
            {"id": 2, "name": "leaf", "parent": 1}]})");
        sm = &SceneManager::install(w);
        // Gives the library an entry that doesn't come from the scene. A failed load that cleared
        // or replaced the library would lose it.
        auto tpl = std::make_shared<Template>();
        tpl->setName("se_existing");
        tpl->objects = Json::parse(R"([{"id": 1, "name": "t"}])");
        sm->assets().add(tpl);
        // Loaded last, so the state at the end of SetUp is what the tests compare against. If it
        // fails, the assertion is fatal and the test body doesn't run.
        ASSERT_EQ(sm->loadNow(good), std::nullopt);
    }

    // The good scene is still there, untouched, and nothing else is.
    void expectGoodSceneIntact(size_t objects, size_t handles, size_t assets) {
        EXPECT_EQ(w.objectCount(), objects);
        EXPECT_EQ(HandleTable::liveCount(), handles);
        EXPECT_EQ(sm->assets().size(), assets);
        // Looked up by name too, since an equal size alone could hide one asset swapped for
        // another.
        EXPECT_TRUE(sm->assets().get<Template>("se_existing"));
        EXPECT_EQ(sm->activeSceneName(), "Good");
        auto roots = w.rootObjects();
        // Stops before roots[0] is read when there are no roots. Being inside a helper, it leaves
        // only the helper and the calling test goes on.
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(roots[0]->name(), "keeper");
        EXPECT_EQ(roots[0]->getComponent<SeFields>()->count, 5);
        // Finds the leaf by its path, so the parent link has to have survived and not just the
        // object.
        EXPECT_NE(w.find("keeper/leaf"), nullptr);
    }

    TempDir tmp;
    std::string good;
    World w;
    SceneManager* sm = nullptr;
};

// Sends each text through three entrances: the immediate load, the named load carried out by a
// frame, and the template loader. The state is compared after each one, so a leftover is pinned to
// the entrance that caused it.
TEST_F(SceneErrorsTest, EveryBadFileFailsNamingFileObjectAndFieldAndLeavesNothing) {
    const size_t objects = w.objectCount();
    const size_t handles = HandleTable::liveCount();
    const size_t assets = sm->assets().size();
    int index = 0;
    for (const BadCase& c : badCases()) {
        SCOPED_TRACE(c.label);
        // Named by number so that no fragment is found in the file name by chance.
        const std::string path = tmp.file("case" + std::to_string(index++) + ".json");
        writeText(path, c.json);

        // At once.
        auto err = sm->loadNow(path);
        // A text that loads by mistake has replaced the good scene. Loading that one again
        // restores the starting point, so one wrong row doesn't make the following rows fail with
        // it.
        if (!err) {
            ADD_FAILURE() << "loaded";
            ASSERT_EQ(sm->loadNow(good), std::nullopt);
            continue;
        }
        EXPECT_NE(err->find(path), std::string::npos) << *err;
        for (const std::string& f : c.fragments)
            EXPECT_NE(err->find(f), std::string::npos) << f << " in " << *err;
        expectGoodSceneIntact(objects, handles, assets);

        // At the end of a frame, through the build list.
        sm->setBuildList({{"Good", good}, {"Bad", path}});
        LogCapture log;
        // Returns nothing to check, so the failure is read from the log. The capture therefore has
        // to exist before the frame that performs the load.
        sm->loadScene("Bad");
        w.frame(1.f / 60);
        EXPECT_TRUE(log.contains(LogLevel::Error, "Scene load failed"));
        // The log must contain the whole message the immediate load returned, which holds both
        // ways of loading to the same wording.
        EXPECT_TRUE(log.contains(*err)) << *err;
        expectGoodSceneIntact(objects, handles, assets);

        // As a template file.
        AssetLibrary lib;
        auto terr = loadTemplateFile(w, "se_from_file", path, lib);
        // Success is accepted here, because these texts are written to be wrong as scenes. Either
        // way the world must be unchanged, so the check after this block has no condition.
        if (terr) {
            EXPECT_EQ(lib.size(), 0u) << *terr;
        }
        expectGoodSceneIntact(objects, handles, assets);
    }
}

// The request itself succeeds and returns an operation that is not done yet. The frame then tries
// the load and marks the operation both done and failed, so isDone() alone doesn't mean that the
// scene was loaded.
TEST_F(SceneErrorsTest, AFailedAsyncLoadIsDoneAndFlaggedAndTheSceneStays) {
    const std::string path = tmp.file("async_bad.scene.json");
    writeText(path, withFields(R"("mood": "purple")"));
    sm->setBuildList({{"Good", good}, {"Bad", path}});
    const size_t objects = w.objectCount();
    const size_t handles = HandleTable::liveCount();
    const size_t assets = sm->assets().size();
    LogCapture log;
    auto op = sm->loadSceneAsync("Bad");
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDone());
    w.frame(1.f / 60);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed);
    EXPECT_TRUE(log.contains("purple"));
    expectGoodSceneIntact(objects, handles, assets);
}

TEST_F(SceneErrorsTest, ABadTemplateFileFailsTheBuildList) {
    writeText(tmp.file("bad.template.json"),
              R"({"objects": [{"id": 1, "name": "thing", "components": [{"type": "SeFields",
                  "fields": {"tpl": {"template": "se_nowhere"}}}]}]})");
    // The files are listed by bare name while the list is opened by its full path, so the names
    // are resolved from the list's own directory.
    writeText(tmp.file("list.json"), R"({"format": "citygame-build", "version": 1,
        "scenes": [{"name": "Good", "file": "good.scene.json"}],
        "templates": [{"name": "se_broken", "file": "bad.template.json"}]})");
    auto err = sm->loadBuildList(tmp.file("list.json"));
    ASSERT_TRUE(err.has_value());
    // The fault lies two files down, and the error has to carry the template file, the object, the
    // field and the missing name up through the list loader.
    for (const char* f : {"bad.template.json", "'thing' (id 1)", "'tpl'", "se_nowhere"})
        EXPECT_NE(err->find(f), std::string::npos) << f << " in " << *err;
    EXPECT_FALSE(sm->assets().get<Template>("se_broken"));
}

TEST_F(SceneErrorsTest, BadBuildListsFailWithoutThrowingAndChangeNothing) {
    writeText(tmp.file("ok.template.json"), R"({"objects": [{"id": 1, "name": "t"}]})");
    writeText(tmp.file("broken.template.json"), R"({"objects": [{"id": 1, "name": "t", "layer": 99}]})");
    // Here one fragment is enough, as the path of the list is checked for every row.
    struct Case {
        const char* label;
        std::string list;
        std::string fragment;
    };
    // Ends in a comma, so each row that uses it must add at least one more key to stay valid JSON.
    const std::string head = R"("format": "citygame-build", "version": 1, )";
    // Its scene is called Other, not Good, so a list that was applied before the failure would
    // show in the name of the first entry.
    const std::string scenes = R"("scenes": [{"name": "Other", "file": "good.scene.json"}])";
    // Several rows put the good template se_ok ahead of the broken part: a broken template, an
    // asset kind of the wrong type, an unknown kind. By then se_ok may already have been read, and
    // it must still not reach the library.
    const Case cases[] = {
        {"not JSON", "{\"format\": ", "JSON"},
        {"format not a string", R"({"format": 5, "scenes": []})", "format"},
        {"another format", R"({"format": "citygame-scene", "scenes": []})", "format"},
        {"no scenes", "{" + head + R"("templates": []})", "scenes"},
        {"scene name not a string", "{" + head + R"("scenes": [{"name": 1, "file": "a.json"}]})", "scene #0"},
        {"template name not a string",
         "{" + head + scenes + R"(, "templates": [{"name": 5, "file": "ok.template.json"}]})", "template"},
        {"template file not a string",
         "{" + head + scenes + R"(, "templates": [{"name": "se_t", "file": ["x"]}]})", "template"},
        {"template file missing",
         "{" + head + scenes + R"(, "templates": [{"name": "se_t", "file": "absent.template.json"}]})",
         "absent.template.json"},
        {"a good template and a broken one",
         "{" + head + scenes +
             R"(, "templates": [{"name": "se_ok", "file": "ok.template.json"},
                                {"name": "se_broken", "file": "broken.template.json"}]})",
         "broken.template.json"},
        {"asset kind not a string",
         "{" + head + scenes +
             R"(, "templates": [{"name": "se_ok", "file": "ok.template.json"}],
                 "assets": [{"kind": 3, "name": "a", "file": "a.wav"}]})",
         "asset"},
        {"unknown asset kind",
         "{" + head + scenes +
             R"(, "templates": [{"name": "se_ok", "file": "ok.template.json"}],
                 "assets": [{"kind": "se_no_kind", "name": "a", "file": "a.wav"}]})",
         "se_no_kind"},
        {"nested too deep",
         "{" + head + R"("scenes": )" + std::string(200, '[') + std::string(200, ']') + "}", "nested deeper"},
        {"a number past the double range", "{" + head + R"("scenes": [], "x": 1e999})", "1e999"},
    };
    // Sets a known list of one scene, the state each failing list has to leave in place.
    sm->setBuildList({{"Good", good}});
    const size_t assets = sm->assets().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = tmp.file("list.json");
        writeText(path, c.list);
        // Declared outside the macro so that its value can be used afterwards. If the call throws,
        // it stays empty and the fatal check two lines down ends the test.
        std::optional<std::string> err;
        EXPECT_NO_THROW(err = sm->loadBuildList(path));
        ASSERT_TRUE(err.has_value());
        EXPECT_NE(err->find(path), std::string::npos) << *err;
        EXPECT_NE(err->find(c.fragment), std::string::npos) << *err;
        // Fatal, because the next line reads the first entry and needs the list to have one.
        ASSERT_EQ(sm->sceneCount(), 1);
        EXPECT_EQ(sm->buildList()[0].name, "Good");
        EXPECT_EQ(sm->assets().size(), assets);
        EXPECT_FALSE(sm->assets().get<Template>("se_ok"));
    }
}

TEST_F(SceneErrorsTest, AHierarchyAtTheDepthLimitLoadsAndDumps) {
    const std::string path = tmp.file("deep.scene.json");
    // One object less than the table's refused chain: 1000 levels must load, 1001 must not.
    // Together the two pin the limit from both sides.
    writeText(path, parentChain(1000));
    ASSERT_EQ(sm->loadNow(path), std::nullopt);
    // Exactly 1000, not 1002, which also shows that the two objects of the good scene were
    // replaced.
    EXPECT_EQ(w.objectCount(), 1000u);
    Json dump = dumpWorld(w, "deep");
    ASSERT_EQ(dump["objects"].size(), 1000u);
    // Index 999 is the last object of the chain, whose parent is object 999, so the dump has kept
    // the numbering and the links down to the deepest level.
    EXPECT_EQ(dump["objects"][999]["parent"], 999);
    // Runs a frame over the full depth and then swaps the scene out, so both updating and removing
    // such a chain are exercised, not just loading it.
    w.frame(1.f / 60);
    ASSERT_EQ(sm->loadNow(good), std::nullopt);
}

}  // namespace
}  // namespace pf
