// Materials: properties and their change counts, per-renderer instances (named " (Instance)", made once,
// never shared, the asset untouched), and material assets from JSON through the build list.
#include "platform/render/material.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/image_io.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "tests/platform/render/render_test_util.h"

namespace pf {
namespace {

// These tests take a Material from its bare property store, through the slots of a MeshRenderer,
// to JSON files read by the build list or straight by Material::loadFile. World and box helpers
// come from the RenderTest base. Within a test the steps build on one another: a saved version, a
// filled slot or a file on disk is the starting point of the next check, so reordering them
// changes what is proved. The JSON tests write their files into a temporary directory before
// anything is loaded.
class MaterialTest : public rendertest::RenderTest {};

TEST_F(MaterialTest, PropertiesByNameAndTheirVersion) {
    Material m;
    EXPECT_EQ(m.shaderName(), "Standard");
    EXPECT_EQ(m.color(), Color::white());
    // A name that was never set reads as a neutral value instead of failing: clear for this
    // colour, 0 for the float, null for the main texture.
    EXPECT_EQ(m.getColor("_ReflectColor"), Color::clear());
    EXPECT_EQ(m.getFloat("_Glossiness"), 0);
    EXPECT_EQ(m.mainTexture(), nullptr);

    // Versions are compared with one another, never with a fixed number, so the starting count and
    // the step size stay free to change.
    const uint64_t v0 = m.version();
    m.setColor("_ReflectColor", Color::red());
    EXPECT_TRUE(m.hasColor("_ReflectColor"));
    const uint64_t v1 = m.version();
    EXPECT_GT(v1, v0);
    m.setColor("_ReflectColor", Color::red());  // the same value: no change to upload
    // A new material is already white, so even the first explicit write of white must leave the
    // version alone.
    m.setColor(Color::white());
    EXPECT_EQ(m.version(), v1);
    m.setFloat("_Glossiness", 0.25f);
    auto tex = std::make_shared<Texture2D>(2, 2);
    m.setTexture("_Cube", tex);
    EXPECT_EQ(m.getTexture("_Cube"), tex);
    EXPECT_EQ(m.getFloat("_Glossiness"), 0.25f);

    // The copy gets its own uid and the same values, while the texture is shared by pointer rather
    // than duplicated.
    auto c = m.copy();
    EXPECT_NE(c->uid(), m.uid());
    EXPECT_EQ(c->getColor("_ReflectColor"), Color::red());
    EXPECT_EQ(c->getTexture("_Cube"), tex);
    c->setColor(Color::blue());
    EXPECT_EQ(m.color(), Color::white());
}

TEST_F(MaterialTest, RendererMaterialIsAnInstanceMadeOnceAndNotShared) {
    auto paint = std::make_shared<Material>();
    paint->setName("Paint");
    paint->setColor(Color::red());
    MeshRenderer* a = makeBox("a", {}, paint);
    // Renderer b stays on the shared asset as the control: whatever happens to a's instance must
    // not show up here.
    MeshRenderer* b = makeBox("b", {}, paint);
    EXPECT_EQ(a->sharedMaterial(), paint);

    std::shared_ptr<Material> mine = a->material();
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, paint);
    EXPECT_EQ(mine->name(), "Paint (Instance)");
    EXPECT_EQ(mine->color(), Color::red());
    EXPECT_EQ(a->material(), mine);  // made once, reused
    EXPECT_EQ(a->materials()[0], mine);
    EXPECT_EQ(a->sharedMaterial(), mine);  // the slot now holds the instance

    // Editing the instance every frame changes neither the asset nor the other renderer.
    for (int i = 0; i < 3; ++i) a->material()->setColor(Color::white());
    // If material() copied on every access, an edit repeated each frame would leave a new material
    // behind each time.
    EXPECT_EQ(a->material(), mine);
    EXPECT_EQ(paint->color(), Color::red());
    EXPECT_EQ(paint->name(), "Paint");
    EXPECT_EQ(b->sharedMaterial(), paint);
    // This first access by b copies the asset, which is still red, and not a's instance, which is
    // white by now.
    std::shared_ptr<Material> theirs = b->material();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirs->color(), Color::red());

    // A new shared material is copied again on the next access.
    auto burnt = std::make_shared<Material>();
    burnt->setName("Burnt");
    // The null in the middle checks that an empty slot stays null and keeps its place, so that
    // slot numbers still match: three go in, three come out.
    a->setSharedMaterials({burnt, nullptr, paint});
    auto list = a->materials();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->name(), "Burnt (Instance)");
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(list[2]->name(), "Paint (Instance)");
    // Both are instances of the same paint, but an instance belongs to one renderer and is not
    // looked up by its asset.
    EXPECT_NE(list[2], theirs);
    EXPECT_EQ(a->materials(), list);
    EXPECT_EQ(burnt->name(), "Burnt");
}

TEST_F(MaterialTest, JsonMaterialAssetThroughTheBuildList) {
    rendertest::TempDir dir;
    std::string error;
    // Two RGBA pixels in one row: red at x = 0, blue at x = 1. The blue one is read back below
    // through the loaded texture.
    ASSERT_TRUE(writePngFile(dir.file("bricks.png"), 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}, error)) << error;
    // The texture is named without a directory, yet must be found beside this file. Three numbers
    // make an opaque colour, so _Color gets alpha 1; a fourth number is the alpha.
    std::ofstream(dir.file("red.material.json")) << R"({"shader": "Unlit/Texture", "renderQueue": 3000,
        "colors": {"_Color": [1, 0, 0], "_ReflectColor": [0, 0.5, 1, 0.25]},
        "floats": {"_Shininess": 0.75}, "textures": {"_MainTex": "bricks.png"}})";
    std::ofstream(dir.file("blue.material.json")) << R"({"colors": {"_Color": [0, 0, 1]},
        "textures": {"_MainTex": "bricks.png"}})";
    // The scene refers to its mesh and materials by their build-list names, so the list has to be
    // loaded before the scene.
    std::ofstream(dir.file("scene.json")) << R"({"objects": [{"id": 1, "name": "car", "components": [
        {"type": "MeshFilter", "fields": {"mesh": {"asset": "box"}}},
        {"type": "MeshRenderer", "fields": {"materials": [{"asset": "red"}, {"asset": "blue"}]}}]}]})";
    std::ofstream(dir.file("box.json")) << R"({"primitive": "box"})";
    std::ofstream(dir.file("build.json")) << R"({"format": "citygame-build", "version": 1,
        "scenes": [{"name": "Garage", "file": "scene.json"}],
        "assets": [{"kind": "material", "name": "red", "file": "red.material.json"},
                   {"kind": "material", "name": "blue", "file": "blue.material.json"},
                   {"kind": "mesh", "name": "box", "file": "box.json"}]})";

    SceneManager& sm = SceneManager::install(world);
    ASSERT_EQ(sm.loadBuildList(dir.file("build.json")), std::nullopt);
    auto red = sm.assets().get<Material>("red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->name(), "red");
    EXPECT_EQ(red->shaderName(), "Unlit/Texture");
    EXPECT_EQ(red->renderQueue(), 3000);
    EXPECT_EQ(red->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(red->getColor("_ReflectColor"), Color(0, 0.5f, 1, 0.25f));
    EXPECT_EQ(red->getFloat("_Shininess"), 0.75f);
    auto tex = std::dynamic_pointer_cast<Texture2D>(red->mainTexture());
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 2);
    EXPECT_EQ(tex->getPixel(1, 0), Color(0, 0, 1, 1));
    // One texture object per file.
    EXPECT_EQ(sm.assets().get<Material>("blue")->mainTexture(), red->mainTexture());

    ASSERT_EQ(sm.loadNow("Garage"), std::nullopt);
    auto* r = world.find("car")->getComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    // The two slots are kept although the mesh has one sub-mesh; the material count follows the
    // list, not the mesh.
    ASSERT_EQ(r->materialCount(), 2);
    EXPECT_EQ(r->sharedMaterials()[0], red);
    EXPECT_EQ(r->subMeshCount(), 1);
}

TEST_F(MaterialTest, BadMaterialFilesNameTheFileAndTheField) {
    rendertest::TempDir dir;
    struct Case {
        const char* text;
        const char* fragment;
    };
    // Every entry breaks one thing, so its message can be tied to one field. The first gives a
    // colour two numbers where three or four are accepted.
    const Case cases[] = {
        {R"({"colors": {"_Color": [1, 0]}})", "colour '_Color'"},
        {R"({"colors": [1, 0, 0]})", "field 'colors'"},
        {R"({"floats": {"_Cutoff": "half"}})", "float '_Cutoff'"},
        {R"({"textures": {"_MainTex": "missing.png"}})", "texture '_MainTex'"},
        {R"({"shader": 3})", "field 'shader'"},
        {R"({"colour": {}})", "unknown key 'colour'"},
        {R"({"colors": )", "not valid JSON"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("bad.material.json");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // loadFile opens the path.
        std::ofstream(path) << c.text;
        std::string error;
        EXPECT_EQ(Material::loadFile(path, error), nullptr) << c.text;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
    // Through the build list the whole list fails and names the asset.
    std::ofstream(dir.file("build.json")) << R"({"format": "citygame-build", "scenes": [],
        "assets": [{"kind": "material", "name": "broken", "file": "bad.material.json"}]})";
    // The file still holds the text of the last case above, the cut-off JSON, so that case must
    // stay one that fails to load.
    auto err = SceneManager::install(world).loadBuildList(dir.file("build.json"));
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("asset 'broken'"), std::string::npos) << *err;
}

}  // namespace
}  // namespace pf
