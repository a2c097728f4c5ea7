// The immediate-mode GUI: widgets are plain calls made from a component's onGUI that draw into this
// frame's draw list and return what happened this frame. One pass per frame (the world's GUI phase).
//
// Coordinates are GUI pixels: origin at the top-left of the screen, y down. Input positions (bottom-left
// origin) are converted as H - y. Every widget rect is relative to the innermost group, scroll view or
// window, and goes through the GUI matrix to reach the screen, so hit tests follow the matrix.
//
// Pointers: every touch, plus the mouse's left button when it is not already a finger. A widget takes a
// pointer that goes down inside it; when several widgets lie under that pointer, the one drawn on top
// (lowest depth, then the latest drawn) takes it, from the next frame on. A button clicks in the frame
// its pointer is released inside it.
//
// Sections: draw list records; Gui (state, widgets, layout helpers); GuiSystem (the service).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gui/font.h"
#include "platform/gui/gui_style.h"
#include "platform/math/mat4.h"
#include "platform/math/rect.h"
#include "platform/render/texture.h"
#include "platform/runtime/world.h"

namespace pf {

class UiSystem;

// One textured quad. Widgets give axis-aligned quads already cut to their clip rect; retained-UI
// quads may be rotated or, for radial fills, any convex four-corner shape.
struct GuiDrawCommand {
    Rect rect;                      // bounds of `corners`, GUI pixels before `transform`
    std::array<Vec2, 4> corners{};  // top-left, top-right, bottom-right, bottom-left
    Rect uv;                        // texture coordinates of `rect`, (0, 0) the texture's bottom-left
    std::array<Vec2, 4> cornerUv{};
    std::shared_ptr<const Texture> texture;  // null: a plain fill; glyphs use their font atlas
    Color color = Color::white();            // multiplies the texture, alpha included
    Rect clip;              // GUI pixels before `transform`; nothing of the quad lies outside
    Mat4 transform;         // GUI pixels to screen pixels (top-left origin, y down)
    int depth = 0;          // lower draws on top; the list is already in drawing order
    int text = -1;          // index into the pass's texts for glyphs
    bool retained = false;  // from the retained UI (drawn after the widgets)
};

// A text drawn this pass, for tests and tools.
struct GuiTextRecord {
    std::string text;  // as given, tags included
    Rect rect;         // the widget's rect, GUI pixels before the matrix
    int fontSize = 0;  // pixels
    Color color;       // text colour times the GUI colour
    Vec2 size;         // laid-out size, pixels
    int lines = 0;
};

// One pointer as the GUI sees it this frame.
struct GuiPointer {
    static constexpr int kMouse = -1;  // the mouse when it is not a finger
    int id = 0;                        // finger id, or kMouse
    Vec2 position;                     // GUI pixels (screen, before the matrix)
    Vec2 delta;                        // GUI pixels since the previous frame
    bool began = false;                // went down this frame
    bool ended = false;                // released (or cancelled) this frame; position is where
    bool held = false;                 // down this frame (began included, ended excluded)
};

struct GuiInput {
    std::vector<GuiPointer> pointers;  // touches by finger id, then the mouse
    Vec2 mousePosition;                // GUI pixels
    float wheel = 0;                   // notches this frame, positive away from the user
    int screenWidth = 0, screenHeight = 0;
};

enum class ScaleMode { StretchToFill, ScaleAndCrop, ScaleToFit };

class Gui {
  public:
    // The GUI for a component's onGUI: the state (colour, matrix, skin) starts fresh for each component,
    // and its depth is the one it set last (0 at first). Installs the GUI service on first use.
    static Gui& of(Component& c);

    // ---- state ----
    // GUI pixels to screen pixels. A layout made for a reference screen: scaleToReference(1280, 720).
    const Mat4& matrix() const { return matrix_; }
    void setMatrix(const Mat4& m);
    // Sets the matrix to scale a w x h reference layout onto the screen (each axis on its own).
    void scaleToReference(float width, float height);
    // Rotates what is drawn next by `degrees` (clockwise on screen) about a point in GUI coordinates.
    // Callers keep matrix() before and restore it after.
    void rotateAroundPivot(float degrees, Vec2 pivot);
    // Tints everything drawn next: textures, fills and text colours, alpha included.
    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    // Text drawn next gets a rim `width` pixels wide on every side in `rim` (its alpha times the text's),
    // so light text stays readable over light ground. Width 0 turns it off; each component starts without.
    void setTextOutline(Color rim, float width);
    float textOutlineWidth() const { return outlineWidth_; }
    // Lower draws on top; kept per component from pass to pass.
    int depth() const { return depth_; }
    void setDepth(int d);
    GuiSkin& skin() { return *skin_; }
    const std::shared_ptr<GuiSkin>& skinPtr() const { return skin_; }
    // Null restores the built-in skin.
    void setSkin(std::shared_ptr<GuiSkin> s);
    // When false, widgets draw but do not react.
    bool enabled = true;

    // ---- widgets (rects in GUI pixels, relative to the current group) ----
    void label(const Rect& r, std::string_view text);
    void label(const Rect& r, std::string_view text, const GuiStyle& style);
    void box(const Rect& r, std::string_view text = {});
    void box(const Rect& r, std::string_view text, const GuiStyle& style);
    // True in the frame the pointer that went down inside is released inside.
    bool button(const Rect& r, std::string_view text);
    bool button(const Rect& r, std::string_view text, const GuiStyle& style);
    // True while the pointer that went down inside is held inside (from the frame after the press).
    bool repeatButton(const Rect& r, std::string_view text);
    bool repeatButton(const Rect& r, std::string_view text, const GuiStyle& style);
    // The new state: flipped by a click.
    bool toggle(const Rect& r, bool value, std::string_view text);
    bool toggle(const Rect& r, bool value, std::string_view text, const GuiStyle& style);
    // The value clamped to [min, max] (either order); it follows the pointer while dragged.
    float horizontalSlider(const Rect& r, float value, float min, float max);
    float horizontalSlider(const Rect& r, float value, float min, float max, const GuiStyle& slider,
                           const GuiStyle& thumb);
    // `top` is the value at the top edge.
    float verticalSlider(const Rect& r, float value, float top, float bottom);
    float verticalSlider(const Rect& r, float value, float top, float bottom, const GuiStyle& slider,
                         const GuiStyle& thumb);
    void textArea(const Rect& r, std::string_view text);
    // Stretched into the rect (or fitted or cropped), tinted by the GUI colour.
    void drawTexture(const Rect& r, std::shared_ptr<const Texture> texture,
                     ScaleMode mode = ScaleMode::StretchToFill);
    void drawTextureWithTexCoords(const Rect& r, std::shared_ptr<const Texture> texture, const Rect& uv);

    // Later rects are relative to the group's corner and clipped to it.
    void beginGroup(const Rect& r);
    void endGroup();
    // Returns the scroll position (pixels into `view`), dragged by a pointer, wheeled under the mouse
    // and clamped to the content; the content is clipped to `position` less the scroll bars, whose
    // thickness is the skin's scroll bar styles' fixed width and height. A pointer that takes a bar's
    // thumb drags it (the content moves by the thumb's share of the track); a press on a bar's track
    // beside the thumb moves one view size toward the press.
    Vec2 beginScrollView(const Rect& position, Vec2 scroll, const Rect& view, bool alwaysHorizontal = false,
                         bool alwaysVertical = false);
    void endScrollView();
    // A box with a title that a pointer drags; `contents` runs inside it as in a group. Returns the
    // rect moved by this frame's drag.
    Rect window(int id, const Rect& r, const std::function<void(int id)>& contents, std::string_view title);
    Rect window(int id, const Rect& r, const std::function<void(int id)>& contents, std::string_view title,
                const GuiStyle& style);

    // ---- layout helpers ----
    // Size of the text as the style would draw it, no wrapping, padding included.
    Vec2 calcSize(std::string_view text, const GuiStyle& style);
    // Height when wrapped to `width` (padding included).
    float calcHeight(std::string_view text, float width, const GuiStyle& style);
    int fontSizeOf(const GuiStyle& style) const;

    const GuiInput& input() const { return *input_; }
    // A point on the screen (GUI pixels) in the current group's coordinates, through the matrix.
    Vec2 screenToGui(Vec2 screen) const;

  private:
    friend class GuiSystem;
    struct Scope {
        Rect clip;  // absolute GUI pixels (before the matrix)
        Vec2 origin;
        bool scroll = false;
    };
    struct Candidate {
        int pointer;
        uint64_t control;
        int depth;
        uint64_t order;
    };
    struct Grab {
        int pointer;
        uint64_t control;
        bool seen;
        Vec2 press;            // where the pointer went down, GUI pixels before the matrix
        bool fresh = true;     // the control has not yet seen this grab
        bool onThumb = false;  // scroll bars: the press took the thumb (else it paged)
        float anchor = 0;      // scroll bars: pixels from the thumb's start to where it was taken
    };

    void beginPass(const GuiInput& in);
    void endPass();
    void enterScope(uint64_t scope);
    uint64_t nextControl();
    Rect absolute(const Rect& r) const;
    Vec2 toLayout(Vec2 screen) const;
    bool hit(const Rect& abs, const GuiPointer& p) const;
    // Offers every pointer that went down inside `abs` to the control.
    void offer(uint64_t control, const Rect& abs);
    const GuiPointer* grabbed(uint64_t control);
    Grab* grabOf(uint64_t control);
    const GuiPointer* pointer(int id) const;
    void drawQuad(const Rect& abs, const Rect& uv, std::shared_ptr<const Texture> texture, Color color,
                  int text = -1);
    void drawBackground(const Rect& abs, const GuiStyle& style, const GuiStyleState& state);
    void drawText(const Rect& abs, std::string_view text, const GuiStyle& style, const GuiStyleState& state);
    void drawStyled(const Rect& abs, std::string_view text, const GuiStyle& style, bool on, bool pressed);
    bool clickable(const Rect& r, std::string_view text, const GuiStyle& style, bool on, bool repeat);
    float slider(const Rect& r, float value, float a, float b, const GuiStyle& slider, const GuiStyle& thumb,
                 bool horizontal);
    float scrollbar(uint64_t id, const Rect& track, bool horizontal, float scroll, float maxScroll,
                    float page, float thumbFraction, const GuiStyle& bar, const GuiStyle& thumb);

    const GuiInput* input_ = nullptr;
    Mat4 matrix_;
    Mat4 inverse_;
    Color color_ = Color::white();
    Color outlineColor_ = Color::black();
    float outlineWidth_ = 0;  // pixels
    int depth_ = 0;
    std::shared_ptr<GuiSkin> skin_ = GuiSkin::builtin();
    std::shared_ptr<Font> font_ = Font::defaultFont();

    uint64_t scope_ = 0;  // the drawing component's order, 0 outside components
    bool inScope_ = false;
    uint32_t controlCounter_ = 0;
    uint64_t drawOrder_ = 0;
    std::unordered_map<uint64_t, int> depths_;  // component order -> depth it set
    std::vector<Scope> scopes_;
    std::vector<Candidate> candidates_;
    std::vector<Grab> grabs_;
    bool wheelUsed_ = false;

    std::vector<GuiDrawCommand> commands_;
    std::vector<GuiTextRecord> texts_;
    TextLayout layout_;
};

class GuiSystem : public Service {
  public:
    // Adds itself (and the render system, for the screen size) the first time.
    static GuiSystem& install(World& w);
    static GuiSystem* of(World& w) { return w.service<GuiSystem>(); }

    explicit GuiSystem(World& w);
    ~GuiSystem() override;

    Gui& gui() { return gui_; }
    UiSystem& ui() { return *ui_; }
    // The last finished pass, in drawing order: the widgets sorted by depth (stable), then the retained UI.
    const std::vector<GuiDrawCommand>& drawList() const { return drawList_; }
    const std::vector<GuiTextRecord>& texts() const { return texts_; }
    // The input view of the current (or last) pass.
    const GuiInput& input() const { return input_; }
    uint64_t passes() const { return passes_; }

    void beginGui(World& w) override;
    void endGui(World& w) override;
    void activeChanged(World& w, Object& o) override;

    // Starts this frame's pass if the service was installed during the GUI phase.
    void ensurePass(World& w);

  private:
    void buildInput(World& w);

    World* world_;
    Gui gui_;
    std::unique_ptr<UiSystem> ui_;
    GuiInput input_;
    std::vector<GuiDrawCommand> drawList_;
    std::vector<GuiTextRecord> texts_;
    uint64_t passFrame_ = 0;
    bool passOpen_ = false;
    uint64_t passes_ = 0;
};

}  // namespace pf
