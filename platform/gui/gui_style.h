// Styles and skins of the immediate-mode GUI. A style says how one kind of widget looks (background,
// text size, colour, alignment, wrapping, clipping, padding); a skin is a named set of styles shared by
// the components that draw with it. Skins are assets (kind "guiskin"), so a change to a shared skin's
// style shows in everything drawn with it afterwards.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace pf {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class TextClipping { Overflow, Clip };

// Pixels inside each edge of a rect.
struct RectOffset {
    PF_RECORD(RectOffset)
    int left = 0, right = 0, top = 0, bottom = 0;

    static void reflect(RecordBuilder<RectOffset>& r) {
        r.PF_FIELD(left).PF_FIELD(right).PF_FIELD(top).PF_FIELD(bottom);
    }
    Rect shrink(const Rect& r) const {
        return {r.x + left, r.y + top, r.width - left - right, r.height - top - bottom};
    }
    bool operator==(const RectOffset&) const = default;
};

// How a widget looks in one of its states.
struct GuiStyleState {
    PF_RECORD(GuiStyleState)
    AssetRef<Texture2D> background;  // stretched over the widget's rect; none: a fill of backgroundColor
    Color textColor = Color::black();

    static void reflect(RecordBuilder<GuiStyleState>& r) { r.PF_FIELD(background).PF_FIELD(textColor); }
};

struct GuiStyle {
    PF_RECORD(GuiStyle)
    std::string name;
    GuiStyleState normal;    // at rest
    GuiStyleState active;    // pressed
    GuiStyleState onNormal;  // a toggle that reads on
    GuiStyleState onActive;  // a toggle that reads on, pressed
    // Tints the background texture; without a texture, the fill colour (clear: no background).
    Color backgroundColor = Color::clear();
    RectOffset padding;
    int fontSize = 0;  // pixels (em size); 0 takes the skin's default size
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wordWrap = false;
    TextClipping clipping = TextClipping::Overflow;
    bool richText = true;
    float fixedWidth = 0;   // pixels; 0 = the rect's width (scroll bars: their thickness)
    float fixedHeight = 0;  // pixels; 0 = the rect's height
    Vec2 contentOffset;     // pixels, added to the text position

    static void reflect(RecordBuilder<GuiStyle>& r);

    GuiStyle() = default;
    explicit GuiStyle(std::string n) : name(std::move(n)) {}
    // Sizes computed by the game are taken as integers by truncation (19.98 gives 19); negatives give 0.
    void setFontSize(float px);
};

class GuiSkin : public Asset {
  public:
    static constexpr const char* kKind = "guiskin";
    const char* kind() const override { return kKind; }

    // The look every new skin starts from: grey boxes and buttons, white text, 14 px.
    GuiSkin();

    int defaultFontSize = 14;  // pixels, for styles whose fontSize is 0
    GuiStyle box{"box"}, button{"button"}, toggle{"toggle"}, label{"label"}, textField{"textfield"},
        textArea{"textarea"}, window{"window"}, horizontalSlider{"horizontalslider"},
        horizontalSliderThumb{"horizontalsliderthumb"}, verticalSlider{"verticalslider"},
        verticalSliderThumb{"verticalsliderthumb"}, horizontalScrollbar{"horizontalscrollbar"},
        horizontalScrollbarThumb{"horizontalscrollbarthumb"}, verticalScrollbar{"verticalscrollbar"},
        verticalScrollbarThumb{"verticalscrollbarthumb"}, scrollView{"scrollview"};
    std::vector<GuiStyle> customStyles;

    // By name, case-insensitive, built-in styles first; null when there is none.
    GuiStyle* findStyle(std::string_view name);
    // Like findStyle, but logs once and returns the label style for an unknown name.
    GuiStyle& style(std::string_view name);

    // The process-wide default skin (widgets drawn with no skin set use it).
    static std::shared_ptr<GuiSkin> builtin();

    // The skin file form (docs/gui-skin-format.md); background textures by asset name.
    Json toJson() const;
    // Starts from the built-in look and applies the file. `assets` resolves texture names (null: any named
    // texture fails). Null, with the field named in `error`, for a bad document.
    static std::shared_ptr<GuiSkin> fromJson(const Json& doc, const AssetLibrary* assets, std::string& error);
    // As fromJson; the error starts with the file.
    static std::shared_ptr<GuiSkin> loadFile(const std::string& path, const AssetLibrary* assets,
                                             std::string& error);

  private:
    // The built-in styles in lookup order; const-ness follows the skin.
    template <class Self>
    static auto builtinStyles(Self& s) {
        return std::array{&s.box,
                          &s.button,
                          &s.toggle,
                          &s.label,
                          &s.textField,
                          &s.textArea,
                          &s.window,
                          &s.horizontalSlider,
                          &s.horizontalSliderThumb,
                          &s.verticalSlider,
                          &s.verticalSliderThumb,
                          &s.horizontalScrollbar,
                          &s.horizontalScrollbarThumb,
                          &s.verticalScrollbar,
                          &s.verticalScrollbarThumb,
                          &s.scrollView};
    }
};

// Registers the enums and records above for scene files, and the "guiskin" asset loader.
void registerGuiStyleTypes();

}  // namespace pf
