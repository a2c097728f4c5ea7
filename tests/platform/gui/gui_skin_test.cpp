// GUI skins from files: a skin written out and listed in a build list comes back the same, a partial file
// keeps the built-in look elsewhere, and bad files fail naming the file and the field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/base/log.h"
#include "platform/gui/gui_style.h"
#include "platform/gui/ui.h"
#include "platform/render/image_io.h"
#include "platform/render/registration.h"
#include "platform/render/texture.h"
#include "platform/scene/scene_manager.h"

namespace pf {
namespace {

namespace fs = std::filesystem;

// A folder with a small texture and a build list naming it ("panel") and the skin file ("menu").
struct SkinFiles {
    // The process id keeps test processes running side by side out of each other's folder. Within
    // one process each SkinFiles uses the same path, so two must not be alive at once: the second
    // would wipe the files of the first.
    fs::path dir = fs::temp_directory_path() / ("pf_skin_" + std::to_string(::getpid()));
    World w;
    // Installed into the world declared just above. Members are built in declaration order, so
    // moving this line before the world would pass in an object not yet constructed.
    SceneManager& scenes = SceneManager::install(w);

    // Leaves an empty folder holding only the texture and the build list. The list names
    // menu.guiskin.json but the constructor does not write it, so a test calls writeSkin() before
    // load().
    SkinFiles() {
        registerRenderComponents();
        registerGuiComponents();
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string error;
        // 4 x 4 pixels of 4 bytes each, 64 bytes in all, every one set to 200.
        const std::vector<uint8_t> px(4 * 4 * 4, 200);
        EXPECT_TRUE(writePngFile((dir / "panel.png").string(), 4, 4, px, error)) << error;
        // The stream is a temporary that closes at the end of the statement, so the list is
        // complete on disk before a test loads it. Skins refer to the texture by the name given
        // here, "panel", not by its file name.
        std::ofstream(dir / "build.json") << R"({"format": "citygame-build", "scenes": [], "assets": [
            {"kind": "texture", "name": "panel", "file": "panel.png"},
            {"kind": "guiskin", "name": "menu", "file": "menu.guiskin.json"}]})";
    }
    ~SkinFiles() { fs::remove_all(dir); }

    std::string skinPath() const { return (dir / "menu.guiskin.json").string(); }
    // Replaces the whole file, and the temporary stream closes it at once, so load() may follow
    // directly.
    void writeSkin(const std::string& text) const { std::ofstream(skinPath()) << text; }
    // Gives no value on success and the error text on failure. It can be called again on the same
    // world after the skin file has been rewritten.
    std::optional<std::string> load() { return scenes.loadBuildList((dir / "build.json").string()); }
    // Null when the library holds no such skin, which is what the failure cases look for.
    std::shared_ptr<GuiSkin> skin() const { return scenes.assets().get<GuiSkin>("menu"); }
};

// Loads twice in one world: once with an empty skin to get hold of the texture, then with the full
// one. The fields set in between differ from one another, so a value read back into the wrong
// place shows up.
TEST(GuiSkinTest, ASkinWrittenToAFileLoadsBackTheSame) {
    SkinFiles files;
    // First with an empty skin, for the texture the skin will name.
    files.writeSkin("{}");
    // An empty object is a valid skin, as no key is required, not even the format or the version.
    ASSERT_EQ(files.load(), std::nullopt);
    auto panel = files.scenes.assets().get<Texture2D>("panel");
    ASSERT_NE(panel, nullptr);

    GuiSkin made;
    made.defaultFontSize = 16;
    // Sizes are cut to whole numbers, so 18.7 is stored, written and read back as 18.
    made.button.setFontSize(18.7f);
    made.button.normal.textColor = {0.9f, 0.8f, 0.1f, 1};
    made.button.active.background.ptr = panel;
    made.button.onActive.textColor = Color::red();
    made.button.alignment = TextAnchor::LowerRight;
    // Four different sides (left, right, top, bottom), so that two swapped ones would not compare
    // equal.
    made.button.padding = {1, 2, 3, 4};
    made.button.backgroundColor = {0.2f, 0.3f, 0.4f, 0.5f};
    made.label.wordWrap = false;
    made.label.richText = false;
    made.label.clipping = TextClipping::Clip;
    made.label.contentOffset = {2, -3};
    made.window.normal.background.ptr = panel;
    made.verticalScrollbar.fixedWidth = 20;
    made.horizontalSliderThumb.fixedHeight = 9;
    GuiStyle title("title");
    title.fontSize = 30;
    title.alignment = TextAnchor::MiddleCenter;
    title.onNormal.textColor = Color::cyan();
    made.customStyles.push_back(title);

    files.writeSkin(made.toJson().dump(2));
    ASSERT_EQ(files.load(), std::nullopt);
    auto loaded = files.skin();
    ASSERT_NE(loaded, nullptr);
    // The skin built in code was never given a name; this one is the name of the entry in the
    // build list.
    EXPECT_EQ(loaded->name(), "menu");
    // One comparison covers whatever toJson() writes, custom styles included. It cannot tell
    // whether two texture pointers are the same object, so the pointers are compared separately
    // below.
    EXPECT_EQ(loaded->toJson(), made.toJson());
    // Spot checks past the JSON form: textures are the library's, styles are found by name.
    EXPECT_EQ(loaded->button.active.background.ptr, panel);
    EXPECT_EQ(loaded->window.normal.background.ptr, panel);
    EXPECT_FALSE(loaded->button.normal.background);
    EXPECT_EQ(loaded->button.fontSize, 18);
    EXPECT_EQ(loaded->button.alignment, TextAnchor::LowerRight);
    // The style was added as "title", so finding it as "Title" shows that the lookup ignores case.
    ASSERT_NE(loaded->findStyle("Title"), nullptr);
    EXPECT_EQ(loaded->findStyle("title")->onNormal.textColor, Color::cyan());
    EXPECT_EQ(loaded->verticalScrollbar.fixedWidth, 20);
}

// The file sets two fields of one style. Everything else is compared with a default-constructed
// skin instead of literal values, so the test survives a change of the built-in look.
TEST(GuiSkinTest, APartialFileKeepsTheBuiltInLookElsewhere) {
    SkinFiles files;
    files.writeSkin(R"({"format": "citygame-guiskin", "version": 1,
        "styles": {"Button": {"fontSize": 22, "normal": {"background": "panel"}}}})");
    ASSERT_EQ(files.load(), std::nullopt);
    auto skin = files.skin();
    ASSERT_NE(skin, nullptr);
    const GuiSkin builtin;
    EXPECT_EQ(skin->button.fontSize, 22);
    // The file holds only the word "panel"; loading has to turn it into the library's own texture
    // object.
    EXPECT_EQ(skin->button.normal.background.ptr, files.scenes.assets().get<Texture2D>("panel"));
    EXPECT_EQ(skin->button.backgroundColor, builtin.button.backgroundColor);
    EXPECT_EQ(skin->button.padding, builtin.button.padding);
    EXPECT_EQ(skin->button.normal.textColor, builtin.button.normal.textColor);
    EXPECT_EQ(skin->defaultFontSize, builtin.defaultFontSize);
    EXPECT_EQ(skin->box.backgroundColor, builtin.box.backgroundColor);
    EXPECT_TRUE(skin->customStyles.empty());
}

// Every case is a whole skin file with one fault, so the expected text can only come from that
// fault. Errors spell out the path to the field, as in "styles.box: padding: left" for a left
// padding of 1.5, which is not a whole number.
TEST(GuiSkinTest, BadFilesFailNamingTheFileAndTheField) {
    struct Case {
        const char* name;
        const char* text;
        const char* field;  // expected in the error after the file name
    };
    // Style keys are compared without case, so "button" and "BUTTON" count as the same style given
    // twice. Entries of customStyles are reported by index from 0: with two styles called "title"
    // the second is at fault, hence customStyles[1].
    const Case cases[] = {
        {"not JSON", "{\"styles\": ", "not valid JSON"},
        {"not an object", "[1, 2]", "expected a skin object"},
        {"another format", R"({"format": "citygame-animator"})", "format"},
        {"newer version", R"({"version": 2})", "version"},
        {"unknown key", R"({"style": {}})", "unknown key 'style'"},
        {"default size", R"({"defaultFontSize": 0})", "defaultFontSize"},
        {"styles not an object", R"({"styles": []})", "styles: expected an object"},
        {"unknown style", R"({"styles": {"buton": {}}})", "styles.buton: no such style"},
        {"style twice", R"({"styles": {"button": {}, "BUTTON": {}}})", "given twice"},
        {"style not an object", R"({"styles": {"box": 3}})", "styles.box: expected an object"},
        {"unknown style field", R"({"styles": {"box": {"colour": [1, 1, 1]}}})",
         "styles.box: unknown field 'colour'"},
        {"font size type", R"({"styles": {"label": {"fontSize": "big"}}})", "styles.label: fontSize"},
        {"negative font size", R"({"styles": {"label": {"fontSize": -3}}})", "styles.label: fontSize"},
        {"text colour", R"({"styles": {"label": {"normal": {"textColor": "red"}}}})",
         "styles.label: normal: textColor"},
        {"alignment", R"({"styles": {"label": {"alignment": "middle"}}})", "styles.label: alignment"},
        {"padding", R"({"styles": {"box": {"padding": {"left": 1.5}}}})", "styles.box: padding: left"},
        {"fixed width", R"({"styles": {"verticalscrollbar": {"fixedWidth": -1}}})",
         "styles.verticalscrollbar: fixedWidth"},
        {"unknown texture", R"({"styles": {"window": {"active": {"background": "missing"}}}})",
         "styles.window: active: background: unknown texture 'missing'"},
        {"renamed built-in", R"({"styles": {"box": {"name": "panel"}}})", "styles.box: name"},
        {"custom without a name", R"({"customStyles": [{"fontSize": 12}]})", "customStyles[0]: name"},
        {"custom named as a built-in", R"({"customStyles": [{"name": "Label"}]})",
         "customStyles[0]: name: 'Label' is already a style"},
        {"custom twice", R"({"customStyles": [{"name": "title"}, {"name": "title"}]})",
         "customStyles[1]: name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, with its own world and an emptied folder, so the check for a
        // missing skin cannot be upset by an earlier case.
        SkinFiles files;
        files.writeSkin(c.text);
        auto err = files.load();
        // Must stop the test here: the lines below dereference the error.
        ASSERT_TRUE(err.has_value());
        EXPECT_NE(err->find(files.skinPath() + ": "), std::string::npos) << *err;
        EXPECT_NE(err->find(c.field), std::string::npos) << *err;
        EXPECT_EQ(files.skin(), nullptr) << "nothing of a failed list stays";
    }
}

}  // namespace
}  // namespace pf
