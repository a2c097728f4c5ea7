// Writing hierarchies that are not live (an edit-time tool's staging objects) as scenes and template files,
// and build lists whose templates name the list's own assets.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime/world.h"
#include "platform/scene/asset_library.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "tests/support/temp_dir.h"

namespace pf {
namespace {

// A text asset of its own kind, so the test needs no service's loader.
class SvNote : public Asset {
  public:
    // One string serves as the answer of kind(), the key SetUp registers the loader under and the
    // "kind" in the build list below, so the three have to stay equal.
    static constexpr const char* kKind = "svNote";
    const char* kind() const override { return kKind; }
    std::string text;
};

// One counter for every SvItem of every World in the process. It outlives a test, which is why
// SetUp sets it back to zero.
int& hooks() {
    static int n = 0;
    return n;
}

// Carries a plain number, an object reference, an asset reference and a template reference, so one
// component takes each of these through the writer and the reader.
class SvItem : public Component {
    PF_COMPONENT(SvItem)
  public:
    int value = 0;
    Ref<Object> other;
    AssetRef<SvNote> note;
    TemplateRef spawn;
    static void reflect(TypeBuilder<SvItem>& t) {
        t.PF_FIELD(value).PF_FIELD(other).PF_FIELD(note).PF_FIELD(spawn);
    }
    void awake() override { ++hooks(); }
    void onEnable() override { ++hooks(); }
    void start() override { ++hooks(); }
};

// A file that can't be opened gives an empty string, just like an empty file; the note loader
// turns both into its "empty note" error.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is a temporary that is flushed and closed at the end of the statement, so the text is
// on disk before the caller reads the path.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class SceneSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerComponent<SvItem>();
        // The loader reports failure by filling `error` and returning null. It doesn't look at its
        // first argument.
        AssetLibrary::registerLoader(
            SvNote::kKind,
            [](const std::string&, const std::string& file, std::string& error) -> std::shared_ptr<Asset> {
                auto n = std::make_shared<SvNote>();
                n->text = readText(file);
                if (n->text.empty()) {
                    error = file + ": empty note";
                    return nullptr;
                }
                return n;
            });
        hooks() = 0;
        // Files refer to an asset by name, as in {"asset": "hello"}, so the note gets its name
        // before it goes into the library.
        note->setName("hello");
        lib.add(note);
    }

    // A staging hierarchy: crate (value 7, pointing at its lid and at an outside object) > lid (inactive).
    Object* stagedCrate(Object* outside) {
        // With a null `outside` the two items point at each other, which lets a test check
        // references both down and up the hierarchy. The caller has to discard the returned root.
        Object* crate = w.newStagingObject("crate");
        crate->setTag("Box");
        crate->setLayer(11);
        crate->transform().setLocalPosition({1, 2, 3});
        auto* item = static_cast<SvItem*>(w.addStagingComponent(*crate, typeOf<SvItem>()));
        item->value = 7;
        item->note.ptr = note;
        Object* lid = w.newStagingObject("lid");
        lid->transform().setParent(&crate->transform(), false);
        lid->transform().setLocalPosition({0, 1, 0});
        lid->setActive(false);
        auto* lidItem = static_cast<SvItem*>(w.addStagingComponent(*lid, typeOf<SvItem>()));
        lidItem->other = crate;
        item->other = outside ? outside : lid;
        return crate;
    }

    World w;
    AssetLibrary lib;
    std::shared_ptr<SvNote> note = std::make_shared<SvNote>();
    test::TempDir tmp{"scene_save"};
};

// Saves a root that itself has a parent, then follows the file through reading, checking and
// instantiating. Each step must succeed before the next, hence the ASSERT forms.
TEST_F(SceneSaveTest, ATemplateFileOfAStagingHierarchyInstantiatesWithItsFieldsAndInnerReferences) {
    Object* holder = w.newStagingObject("holder");
    Object* crate = stagedCrate(nullptr);
    crate->transform().setParent(&holder->transform(), false);
    ASSERT_TRUE(saveTemplate(*crate, tmp.file("crate.json")));
    EXPECT_EQ(hooks(), 0);  // staging objects run no hook, saved or not

    std::shared_ptr<Template> t;
    ASSERT_EQ(readTemplateFile("crate", tmp.file("crate.json"), t), std::nullopt);
    ASSERT_EQ(t->objects.size(), 2u);
    EXPECT_FALSE(t->objects[0].contains("parent"));  // the holder above the root is not item of it
    // Reading only yields the template's objects; this call then checks the template against the
    // world and `lib`, which holds the note it names.
    ASSERT_EQ(addCheckedTemplates(w, {t}, lib), std::nullopt);

    // No scene manager is installed in this world, so the library is passed by hand.
    Object* copy = instantiate(w, *t, {}, &lib);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "crate");
    EXPECT_EQ(copy->tag(), "Box");
    EXPECT_EQ(copy->layer(), 11);
    EXPECT_NEAR(copy->transform().position().z, 3, 1e-5f);
    auto* item = copy->getComponent<SvItem>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, 7);
    // Compares pointers: the copy must share the library's note, not own another one with the same
    // name.
    EXPECT_EQ(item->note.ptr, note);
    Transform* lid = copy->transform().find("lid");
    ASSERT_NE(lid, nullptr);
    EXPECT_FALSE(lid->object().activeSelf());
    EXPECT_EQ(item->other.get(), &lid->object());  // remapped to the copy's own lid
    EXPECT_EQ(lid->object().getComponent<SvItem>()->other.get(), copy);
    // The crate and its lid hang below the holder, so only the top of the hierarchy is discarded.
    w.discardStaging(holder);
}

// The street isn't below the crate, so no object in the template file could stand for it; the
// field is still written, but as null.
TEST_F(SceneSaveTest, AReferenceOutsideTheTemplateIsWrittenAsNull) {
    Object* outside = w.newStagingObject("street");
    Object* crate = stagedCrate(outside);
    ASSERT_TRUE(saveTemplate(*crate, tmp.file("crate.json")));
    std::shared_ptr<Template> t;
    ASSERT_EQ(readTemplateFile("crate", tmp.file("crate.json"), t), std::nullopt);
    EXPECT_TRUE(t->objects[0]["components"][0]["fields"]["other"].is_null());
    w.discardStaging(crate);
    w.discardStaging(outside);
}

// The counterpart of the null case above: here the object pointed at is saved in the same file, so
// the reference survives.
TEST_F(SceneSaveTest, StagingRootsSaveAsASceneInTheirOrderWithoutRunningHooks) {
    Object* first = w.newStagingObject("first");
    Object* crate = stagedCrate(first);
    const std::string path = tmp.file("staged.scene.json");
    ASSERT_TRUE(saveScene({first, crate}, path, "Staged"));
    EXPECT_EQ(hooks(), 0);
    // The staging originals go before the load, so what is checked below can only come from the
    // file.
    w.discardStaging(first);
    w.discardStaging(crate);

    World live;
    Json doc;
    ASSERT_EQ(readJsonFile(path, doc), std::nullopt);
    EXPECT_EQ(doc["name"], "Staged");
    ASSERT_EQ(loadSceneDocument(live, doc, path, lib), std::nullopt);
    auto roots = live.rootObjects();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->name(), "first");
    EXPECT_EQ(roots[1]->name(), "crate");
    EXPECT_EQ(roots[1]->getComponent<SvItem>()->other.get(), roots[0]);
    EXPECT_EQ(hooks(),
              2);  // live now: the crate's awake and enable (the inactive lid waits; starts come later)
}

// The directory doesn't exist and saving doesn't create it. Both writers must return false and log
// an error that says which sort of file failed.
TEST_F(SceneSaveTest, AnUnwritablePathFailsWithALogLine) {
    Object* crate = stagedCrate(nullptr);
    LogCapture log;
    EXPECT_FALSE(saveTemplate(*crate, tmp.file("missing/dir/crate.json")));
    EXPECT_TRUE(log.contains(LogLevel::Error, "Could not write template"));
    EXPECT_FALSE(saveScene({crate}, tmp.file("missing/dir/s.json"), "S"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "Could not write scene"));
    w.discardStaging(crate);
}

// The list puts "templates" ahead of "assets", yet the template's note must resolve. Order within
// the list therefore doesn't matter.
TEST_F(SceneSaveTest, BuildListTemplatesMayNameTheListsAssets) {
    writeText(tmp.file("hello.txt"), "hi");
    writeText(tmp.file("crate.json"), R"({"objects": [{"id": 1, "name": "crate", "components": [
        {"type": "SvItem", "fields": {"note": {"asset": "hello"}}}]}]})");
    writeText(tmp.file("scene.json"), R"({"objects": []})");
    writeText(tmp.file("list.json"), R"({"format": "citygame-build", "version": 1,
        "scenes": [{"name": "Empty", "file": "scene.json"}],
        "templates": [{"name": "crate", "file": "crate.json"}],
        "assets": [{"kind": "svNote", "name": "hello", "file": "hello.txt"}]})");
    auto& sm = SceneManager::install(w);
    ASSERT_EQ(sm.loadBuildList(tmp.file("list.json")), std::nullopt);
    // No library is named here, so the one of the manager installed in `w` is used.
    Object* o = instantiate(w, *sm.assets().get<Template>("crate"));
    ASSERT_NE(o, nullptr);
    auto* item = o->getComponent<SvItem>();
    ASSERT_TRUE(item->note);
    // The fixture's own "hello" in `lib` has no text, so "hi" proves that the note was loaded from
    // the file in the list.
    EXPECT_EQ(item->note->text, "hi");
}

}  // namespace
}  // namespace pf
