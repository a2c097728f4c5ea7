// The retained UI: canvases of elements placed by anchors, drawn after the immediate-mode widgets in the
// same GUI pass, with pointer events.
//
// Placement is in canvas pixels with the origin at the bottom-left, y up (as input positions are); the
// draw list gets it converted to GUI pixels. An element's rect comes from its parent's: anchors (0..1 of
// the parent) give a reference box, sizeDelta is added to the box's size, and the pivot (0..1 of the
// element) sits at the anchors' pivot point plus anchoredPosition. The object's local z rotation and x-y
// scale turn and scale the element about its pivot.
//
// Pointer rules: a pointer that goes down goes to the topmost element under it (drawn last, a graphic
// with raycastTarget), handled by the nearest object up from it that carries a pointer handler; the
// pointer-up goes to that same object wherever the pointer is released; deactivating a pressed object
// sends it the pointer-up at once (canceled set).
//
// Sections: placement (Canvas, RectTransform); graphics (UiImage, UiText); events (PointerHandler,
// UiButton); UiSystem.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gui/gui_style.h"
#include "platform/math/color.h"
#include "platform/math/mat4.h"
#include "platform/math/rect.h"
#include "platform/render/sprite_renderer.h"
#include "platform/runtime/object.h"

namespace pf {

struct GuiDrawCommand;
class GuiSystem;

// The root of a screen-space UI: covers the screen.
class Canvas : public Component {
    PF_COMPONENT(Canvas)
  public:
    int sortingOrder = 0;   // canvases draw by this, then in scene order
    float scaleFactor = 1;  // canvas pixels to screen pixels

    static void reflect(TypeBuilder<Canvas>& t) { t.PF_FIELD(sortingOrder).PF_FIELD(scaleFactor); }
};

class RectTransform : public Component {
    PF_COMPONENT(RectTransform)
  public:
    Vec2 anchorMin{0.5f, 0.5f};  // 0..1 of the parent rect, from its bottom-left
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 anchoredPosition;     // canvas pixels from the anchors' pivot point to the pivot
    Vec2 sizeDelta{100, 100};  // canvas pixels added to the anchor box's size
    Vec2 pivot{0.5f, 0.5f};    // 0..1 of the element, from its bottom-left

    static void reflect(TypeBuilder<RectTransform>& t) {
        t.PF_FIELD(anchorMin)
            .PF_FIELD(anchorMax)
            .PF_FIELD(anchoredPosition)
            .PF_FIELD(sizeDelta)
            .PF_FIELD(pivot);
    }

    // The rect inside a parent rect, in the parent's (unrotated) canvas pixels.
    Rect placeIn(const Rect& parent) const;
    // Edges as offsets from the anchors (lower-left and upper-right corners), canvas pixels.
    Vec2 offsetMin() const { return anchoredPosition - Vec2{sizeDelta.x * pivot.x, sizeDelta.y * pivot.y}; }
    Vec2 offsetMax() const {
        return anchoredPosition + Vec2{sizeDelta.x * (1 - pivot.x), sizeDelta.y * (1 - pivot.y)};
    }
    void setOffsets(Vec2 offsetMin, Vec2 offsetMax);
    // Stretches over the whole parent.
    void fillParent();

    // Where the last layout put it: the rect in its own space and that space to canvas-screen pixels
    // (bottom-left origin, scale factor included).
    const Rect& laidRect() const { return laidRect_; }
    const Mat4& laidMatrix() const { return laidMatrix_; }
    bool laidOut() const { return laidFrame_ != 0; }

  private:
    friend class UiSystem;
    Rect laidRect_;
    Mat4 laidMatrix_;
    uint64_t laidFrame_ = 0;
};

class UiGraphic : public Component {
    PF_COMPONENT(UiGraphic)
  public:
    Color color = Color::white();  // tint, alpha included
    bool raycastTarget = true;     // takes pointers

    static void reflect(TypeBuilder<UiGraphic>& t) { t.PF_FIELD(color).PF_FIELD(raycastTarget); }
    // Quads in screen pixels, bottom-left origin, for the rect `r` under matrix `m`.
    virtual void appendQuads(const Rect&, const Mat4&, int, std::vector<GuiDrawCommand>&) {}
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class UiImage : public UiGraphic {
    PF_COMPONENT(UiImage)
  public:
    Sprite sprite;  // no texture: a plain fill of `color`
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;  // radial fills

    static void reflect(TypeBuilder<UiImage>& t) {
        t.base<UiGraphic>()
            .PF_FIELD(sprite)
            .PF_FIELD(type)
            .PF_FIELD(fillMethod)
            .field("fillAmount", &UiImage::fillAmount_)
            .PF_FIELD(fillOrigin)
            .PF_FIELD(fillClockwise);
    }
    // 0..1 (clamped) of the image shown when type is Filled.
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);

    void appendQuads(const Rect& r, const Mat4& m, int screenHeight,
                     std::vector<GuiDrawCommand>& out) override;

  private:
    float fillAmount_ = 1;
};

class UiText : public UiGraphic {
    PF_COMPONENT(UiText)
  public:
    std::string text;
    int fontSize = 14;  // pixels
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wordWrap = true;
    bool richText = true;

    static void reflect(TypeBuilder<UiText>& t) {
        t.base<UiGraphic>().PF_FIELD(text).PF_FIELD(fontSize).PF_FIELD(alignment).PF_FIELD(wordWrap).PF_FIELD(
            richText);
    }
    void appendQuads(const Rect& r, const Mat4& m, int screenHeight,
                     std::vector<GuiDrawCommand>& out) override;
};

struct PointerEvent {
    int pointerId = 0;      // finger id, or -1 for the mouse
    Vec2 position;          // screen pixels, bottom-left
    Vec2 pressPosition;     // where it went down
    Ref<Object> pressed;    // the object that got the down
    Ref<Object> current;    // the handler object under the pointer now (null: none)
    bool canceled = false;  // the pressed object was deactivated
};

// A component that takes pointer events; derive from it next to Component.
class PointerHandler {
  public:
    virtual ~PointerHandler() = default;
    virtual void onPointerDown(const PointerEvent&) {}
    virtual void onPointerUp(const PointerEvent&) {}
};

// A message sent on click, for buttons built in scene files.
struct UiAction {
    PF_RECORD(UiAction)
    Ref<Object> target;
    std::string message;
    static void reflect(RecordBuilder<UiAction>& r) { r.PF_FIELD(target).PF_FIELD(message); }
};

// Clicks when the pointer that went down on it is released over it, while interactable.
class UiButton : public Component, public PointerHandler {
    PF_COMPONENT(UiButton)
  public:
    bool interactable = true;
    std::vector<UiAction> onClickMessages;

    static void reflect(TypeBuilder<UiButton>& t) { t.PF_FIELD(interactable).PF_FIELD(onClickMessages); }
    void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    // Runs the click actions (messages, then listeners in order), as a click does.
    void click();
    bool pressed() const { return pressed_; }

    void onPointerDown(const PointerEvent& e) override;
    void onPointerUp(const PointerEvent& e) override;
    void onDisable() override { pressed_ = false; }

  private:
    std::vector<std::function<void()>> listeners_;
    bool pressed_ = false;
};

// Lays out, hit-tests and draws the canvases; owned by the GUI service.
class UiSystem {
  public:
    explicit UiSystem(World& w) : world_(&w) {}
    // Pointer events for this frame's input, then the quads (appended to `out`).
    void run(const struct GuiInput& in, std::vector<GuiDrawCommand>& out);
    void activeChanged(Object& o);
    // The handler object under a screen point (bottom-left pixels) after the last layout; null if none.
    Object* handlerAt(Vec2 screen) const;
    // The topmost graphic's object under a point; null if none.
    Object* graphicAt(Vec2 screen) const;
    size_t pressedCount() const { return pressed_.size(); }

  private:
    struct Element {
        Ref<Object> object;
        Ref<UiGraphic> graphic;
        Ref<Object> handler;  // nearest object up to the canvas with a pointer handler
        Rect rect;
        Mat4 matrix;
        Mat4 inverse;
    };
    struct Press {
        Ref<Object> target;
        Vec2 pressPosition;
    };
    void layout(int screenW, int screenH);
    void layoutChildren(Transform& t, Object& canvas, const Rect& parent, const Mat4& m, Object* handler);
    void sendDown(Object& target, const PointerEvent& e);
    void sendUp(Object& target, const PointerEvent& e);

    World* world_;
    std::vector<Element> elements_;  // drawing order
    std::unordered_map<int, Press> pressed_;
    uint64_t layoutFrame_ = 0;
};

// Registers the GUI's component types, enums and records (call once at start).
void registerGuiComponents();

}  // namespace pf
