/*
 * Gives the GUI its default look and moves that look to and from JSON. A new GuiSkin fills its
 * named styles with defaults, and a skin file is read over such a fresh skin, so a file need only
 * state what differs. Styles are looked up by name without regard to case, with the label style
 * standing in for unknown names. Loading is all or nothing: the first bad field ends it with a
 * null skin and an error that says where in the document it lies. The enum names and the asset
 * loader must be registered through registerGuiStyleTypes.
 */
#include "platform/gui/gui_style.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/base/log.h"
#include "platform/runtime/codec_math.h"
#include "platform/scene/scene_io.h"

namespace pf {

void GuiStyle::reflect(RecordBuilder<GuiStyle>& r) {
    r.PF_FIELD(name)
        .PF_FIELD(normal)
        .PF_FIELD(active)
        .PF_FIELD(onNormal)
        .PF_FIELD(onActive)
        .PF_FIELD(backgroundColor)
        .PF_FIELD(padding)
        .PF_FIELD(fontSize)
        .PF_FIELD(alignment)
        .PF_FIELD(wordWrap)
        .PF_FIELD(clipping)
        .PF_FIELD(richText)
        .PF_FIELD(fixedWidth)
        .PF_FIELD(fixedHeight)
        .PF_FIELD(contentOffset);
}

// NaN, either infinity, zero and negative sizes all become 0. The rest is capped before the cast,
// which keeps the conversion in int range, and then truncated: 18.9 gives 18 and 5000 gives 1000.
void GuiStyle::setFontSize(float px) {
    if (!std::isfinite(px) || px <= 0) {
        fontSize = 0;
        return;
    }
    fontSize = static_cast<int>(std::min(px, 1000.0f));
}

// These values are also what a skin file's missing fields fall back to, because fromJson starts
// from a new skin. Changing one changes the look of each file that leaves it out.
GuiSkin::GuiSkin() {
    setName("builtin");
    const Color panel{0.22f, 0.22f, 0.22f, 0.85f};
    const Color control{0.35f, 0.35f, 0.35f, 0.95f};
    const Color light = Color::white();
    // Gives all four states one text colour, so pressing or switching on a control does not change
    // its text until a skin says otherwise.
    auto text = [&](GuiStyle& s, Color c) {
        s.normal.textColor = c;
        s.active.textColor = c;
        s.onNormal.textColor = c;
        s.onActive.textColor = c;
    };
    for (GuiStyle* s : {&box, &button, &toggle, &label, &textField, &textArea, &window}) text(*s, light);
    box.backgroundColor = panel;
    box.alignment = TextAnchor::UpperCenter;
    box.padding = {4, 4, 4, 4};
    button.backgroundColor = control;
    button.alignment = TextAnchor::MiddleCenter;
    button.padding = {6, 6, 3, 3};
    toggle.backgroundColor = control;
    toggle.alignment = TextAnchor::MiddleLeft;
    toggle.padding = {6, 6, 3, 3};
    label.wordWrap = true;
    textField.backgroundColor = {0.1f, 0.1f, 0.1f, 0.9f};
    textField.padding = {3, 3, 3, 3};
    textField.clipping = TextClipping::Clip;
    textArea = textField;
    // The assignment above copied the text field's name too. Without its own name back, this style
    // could not be found by name, and toJson would write both styles under one key, losing one.
    textArea.name = "textarea";
    textArea.wordWrap = true;
    window.backgroundColor = panel;
    window.alignment = TextAnchor::UpperCenter;
    window.padding = {8, 8, 20, 8};
    horizontalSlider.backgroundColor = {0.1f, 0.1f, 0.1f, 0.8f};
    horizontalSlider.fixedHeight = 12;
    horizontalSliderThumb.backgroundColor = control;
    horizontalSliderThumb.fixedWidth = 12;
    verticalSlider.backgroundColor = horizontalSlider.backgroundColor;
    verticalSlider.fixedWidth = 12;
    verticalSliderThumb.backgroundColor = control;
    verticalSliderThumb.fixedHeight = 12;
    horizontalScrollbar.backgroundColor = {0.1f, 0.1f, 0.1f, 0.6f};
    // Scroll views take a bar's thickness from its style: the height here, the width for the
    // vertical bar. With 12, a view 200 pixels high leaves 188 for content while the horizontal
    // bar shows.
    horizontalScrollbar.fixedHeight = 12;
    horizontalScrollbarThumb.backgroundColor = control;
    verticalScrollbar.backgroundColor = horizontalScrollbar.backgroundColor;
    verticalScrollbar.fixedWidth = 12;
    verticalScrollbarThumb.backgroundColor = control;
}

namespace {
bool equalsNoCase(std::string_view a, std::string_view b) {
    // The size test must come first, since std::equal is given no end for `b` and would read past
    // it. The casts below matter as well: tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

// Built-in styles are searched first, so they win over a custom style of the same name. The result
// points into this skin: writing through it changes the skin, and it must not outlive it.
GuiStyle* GuiSkin::findStyle(std::string_view name) {
    for (GuiStyle* s : builtinStyles(*this))
        if (equalsNoCase(s->name, name)) return s;
    for (GuiStyle& s : customStyles)
        if (equalsNoCase(s.name, name)) return &s;
    return nullptr;
}

GuiStyle& GuiSkin::style(std::string_view name) {
    if (GuiStyle* s = findStyle(name)) return *s;
    // The name is part of the log key, so each missing name is reported on its own instead of only
    // the first one. The fallback is the skin's real label style, so a caller that edits the
    // result edits the label.
    logOnce(LogLevel::Warning, "guistyle:" + std::string(name),
            "GUI skin '" + this->name() + "' has no style '" + std::string(name) + "'; using 'label'");
    return label;
}

// Built on the first call and shared from then on. Each Gui starts with this same object, so a
// change made through one holder is seen by the others.
std::shared_ptr<GuiSkin> GuiSkin::builtin() {
    static std::shared_ptr<GuiSkin> skin = std::make_shared<GuiSkin>();
    return skin;
}

// ---- skin files ----

namespace {

constexpr const char* kSkinFormat = "citygame-guiskin";
// fromJson accepts this number only, so raising it makes files that state the old version fail to
// load.
constexpr int kSkinVersion = 1;
constexpr int kMaxFontSize = 1000;  // pixels

bool finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
bool finite(const Color& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// Range checks the record codec cannot make; the field at fault, or empty.
std::string checkStyle(const GuiStyle& s) {
    if (s.fontSize < 0 || s.fontSize > kMaxFontSize)
        return "fontSize: expected 0.." + std::to_string(kMaxFontSize) + ", got " +
               std::to_string(s.fontSize);
    // The finite test is needed beside the comparison, because NaN < 0 is false and would pass as
    // a valid size.
    if (!std::isfinite(s.fixedWidth) || s.fixedWidth < 0) return "fixedWidth: expected a size of 0 or more";
    if (!std::isfinite(s.fixedHeight) || s.fixedHeight < 0)
        return "fixedHeight: expected a size of 0 or more";
    if (!finite(s.contentOffset)) return "contentOffset: expected finite numbers";
    if (!finite(s.backgroundColor)) return "backgroundColor: expected finite numbers";
    const std::pair<const char*, const GuiStyleState*> states[] = {
        {"normal", &s.normal}, {"active", &s.active}, {"onNormal", &s.onNormal}, {"onActive", &s.onActive}};
    for (auto& [name, st] : states)
        if (!finite(st->textColor)) return std::string(name) + ": textColor: expected finite numbers";
    return {};
}

// Reads a style object over `style` (missing fields keep what it holds); the error path starts at `where`.
bool readStyle(const Json& j, GuiStyle& style, bool builtin, const AssetLibrary* assets,
               const std::string& where, std::string& error) {
    if (!j.is_object()) {
        error = where + ": expected an object, got " + jsonTypeName(j);
        return false;
    }
    // A built-in style is named by its key; renaming it would hide it from the widgets.
    if (builtin && j.contains("name")) {
        error = where + ": name: a built-in style is named by its key";
        return false;
    }
    ReadCtx c;
    c.assets = assets;
    if (!Codec<GuiStyle>::read(j, style, c)) {
        error = where + ": " + c.error;
        return false;
    }
    // By now the fields are already written, so on failure `style` holds the rejected values.
    // fromJson copes by dropping the whole skin.
    if (std::string why = checkStyle(style); !why.empty()) {
        error = where + ": " + why;
        return false;
    }
    return true;
}

}  // namespace

Json GuiSkin::toJson() const {
    WriteCtx c;
    Json styles = Json::object();
    for (const GuiStyle* s : builtinStyles(*this)) {
        Json j = Codec<GuiStyle>::write(*s, c);
        // The key below carries the name, and readStyle refuses a built-in style with a name
        // field, so leaving it in would make the output unloadable. Custom styles sit in an array
        // and keep theirs.
        j.erase("name");
        styles[s->name] = std::move(j);
    }
    Json custom = Json::array();
    for (const GuiStyle& s : customStyles) custom.push_back(Codec<GuiStyle>::write(s, c));
    return Json{{"format", kSkinFormat},
                {"version", kSkinVersion},
                {"defaultFontSize", defaultFontSize},
                {"styles", std::move(styles)},
                {"customStyles", std::move(custom)}};
}

std::shared_ptr<GuiSkin> GuiSkin::fromJson(const Json& doc, const AssetLibrary* assets, std::string& error) {
    auto fail = [&](std::string msg) {
        error = std::move(msg);
        return nullptr;
    };
    if (!doc.is_object()) return fail(std::string("expected a skin object, got ") + jsonTypeName(doc));
    // An unknown key is an error so that a slip such as "style" for "styles" is reported, not
    // silently ignored.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& k = it.key();
        if (k != "format" && k != "version" && k != "defaultFontSize" && k != "styles" && k != "customStyles")
            return fail("unknown key '" + k + "'");
    }
    if (doc.contains("format") && doc["format"] != kSkinFormat)
        return fail("format: expected \"" + std::string(kSkinFormat) + "\", got " + doc["format"].dump());
    if (doc.contains("version")) {
        const Json& v = doc["version"];
        // Compared as 64 bits because a narrower read could wrap: 4294967297 would turn into 1 as
        // a 32-bit int. A version written as 1.0 or "1" is refused too.
        if (!v.is_number_integer() || v.get<int64_t>() != kSkinVersion)
            return fail("version: " + v.dump() + " is not supported (this loader reads " +
                        std::to_string(kSkinVersion) + ")");
    }
    auto skin = std::make_shared<GuiSkin>();
    if (doc.contains("defaultFontSize")) {
        const Json& f = doc["defaultFontSize"];
        if (!f.is_number_integer() || f.get<int64_t>() < 1 || f.get<int64_t>() > kMaxFontSize)
            return fail("defaultFontSize: expected an integer in 1.." + std::to_string(kMaxFontSize) +
                        ", got " + f.dump());
        skin->defaultFontSize = f.get<int>();
    }
    if (doc.contains("styles")) {
        const Json& styles = doc["styles"];
        if (!styles.is_object())
            return fail(std::string("styles: expected an object of styles by name, got ") +
                        jsonTypeName(styles));
        // JSON keys that differ only in case, such as "Button" and "button", reach the same style.
        // Remembering the targets catches this, where otherwise the second would be laid over the
        // first.
        std::vector<const GuiStyle*> seen;
        for (auto it = styles.begin(); it != styles.end(); ++it) {
            GuiStyle* target = nullptr;
            for (GuiStyle* s : builtinStyles(*skin))
                if (equalsNoCase(s->name, it.key())) target = s;
            const std::string where = "styles." + it.key();
            if (!target) return fail(where + ": no such style (custom styles go in \"customStyles\")");
            if (std::find(seen.begin(), seen.end(), target) != seen.end())
                return fail(where + ": style '" + target->name + "' is given twice");
            seen.push_back(target);
            // readStyle has already set the full error, so this returns null directly instead of
            // going through `fail`.
            if (!readStyle(it.value(), *target, true, assets, where, error)) return nullptr;
        }
    }
    if (doc.contains("customStyles")) {
        const Json& custom = doc["customStyles"];
        if (!custom.is_array())
            return fail(std::string("customStyles: expected an array, got ") + jsonTypeName(custom));
        for (size_t i = 0; i < custom.size(); ++i) {
            const std::string where = "customStyles[" + std::to_string(i) + "]";
            // Starts from a plain GuiStyle, not from any of the skin's built-in looks, so fields
            // left out get the struct's own defaults.
            GuiStyle style;
            if (!readStyle(custom[i], style, false, assets, where, error)) return nullptr;
            if (style.name.empty()) return fail(where + ": name: a custom style needs a name");
            // Checked before the style is added, so it cannot find itself. The search covers the
            // built-in styles and the custom ones read so far, ignoring case: "Card" after "card"
            // is refused.
            if (skin->findStyle(style.name))
                return fail(where + ": name: '" + style.name + "' is already a style of the skin");
            skin->customStyles.push_back(std::move(style));
        }
    }
    return skin;
}

std::shared_ptr<GuiSkin> GuiSkin::loadFile(const std::string& path, const AssetLibrary* assets,
                                           std::string& error) {
    Json doc;
    if (auto err = readJsonFile(path, doc)) {
        error = *err;
        return nullptr;
    }
    auto skin = fromJson(doc, assets, error);
    // Puts the file in front of the place inside it, as in "a.json: styles.button: fontSize:
    // expected 0..1000, got 2000". An error from reading the file is passed on unchanged above.
    if (!skin) error = path + ": " + error;
    return skin;
}

void registerGuiStyleTypes() {
    // These strings are the spellings skin files use for alignment and clipping, so renaming one
    // stops existing files from loading.
    registerEnum<TextAnchor>({{"upperLeft", TextAnchor::UpperLeft},
                              {"upperCenter", TextAnchor::UpperCenter},
                              {"upperRight", TextAnchor::UpperRight},
                              {"middleLeft", TextAnchor::MiddleLeft},
                              {"middleCenter", TextAnchor::MiddleCenter},
                              {"middleRight", TextAnchor::MiddleRight},
                              {"lowerLeft", TextAnchor::LowerLeft},
                              {"lowerCenter", TextAnchor::LowerCenter},
                              {"lowerRight", TextAnchor::LowerRight}});
    registerEnum<TextClipping>({{"overflow", TextClipping::Overflow}, {"clip", TextClipping::Clip}});
    // The assets loaded so far are handed on so that a style can refer to them. A failed load
    // gives an empty pointer with `error` set.
    AssetLibrary::registerLibraryLoader(GuiSkin::kKind, [](const std::string&, const std::string& file,
                                                           const AssetLibrary& loaded, std::string& error) {
        return std::shared_ptr<Asset>(GuiSkin::loadFile(file, &loaded, error));
    });
}

}  // namespace pf
