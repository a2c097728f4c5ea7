// The on-screen touch button of the HUD. It lays itself out from its object's position and scale as
// fractions of the screen, scans the touches once per frame and keeps two flags that its readers poll;
// what a press means is up to them. Readers hide a button by deactivating its object. A button may name a
// bound input action (keys or mouse buttons of the desktop bindings): it then also counts as pressed while
// that action is held, so its readers see a key press as a touch.
#pragma once

#include <string>

#include "platform/gui/gui_style.h"
#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

class Button : public pf::Component {
    PF_COMPONENT(Button)
  public:
    bool draw_text = false;  // draw `text` over the picture
    std::string text;        // caption
    float alpha = 0.5f;      // opacity of picture and caption while not pressed, 0..1
    // Caption style; its font size is set in every GUI pass. A centred, unclipped style is expected: the
    // caption is drawn into a rect of size 0.
    pf::GuiStyle gui_style_0;
    pf::AssetRef<pf::Texture2D> image;  // stretched over the button's rect
    bool pressed = false;               // a touch lies inside in this frame
    bool downPressed = false;           // that touch began in this frame
    pf::Vec2 pointPressed;              // pixels, touch coordinates (origin bottom-left) of the last press
    std::string action;                 // bound input action that also presses it; empty: touches only

    static void reflect(pf::TypeBuilder<Button>& t);

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void onGUI() override;

    bool IsPressed() const { return pressed; }
    // True only in the frame in which a touch began inside the button.
    bool IsDownPressed() const { return downPressed; }
    pf::Vec2 GetPointPressed() const { return pointPressed; }
    // A point in touch coordinates (pixels, origin bottom-left) lies on the button.
    bool Contains(pf::Vec2 touchPosition) const;
    // GUI pixels (origin top-left, y down).
    pf::Rect GetPixelInset() const;
    // Centre: the object's position x, y times the screen size; y measured from the top.
    pf::Vec2 GetCenter() const;
    // Size: the object's scale x, y times the mean of the screen's sides, pixels.
    pf::Vec2 GetSize() const;

    // The layout and the touch scan, shared with the older twin sc_button.
    static pf::Vec2 CenterOf(const pf::Component& c);
    static pf::Vec2 SizeOf(const pf::Component& c);
    static pf::Rect InsetOf(const pf::Component& c);
    // Scans the touches in list order; the first inside the inset decides. False when none lies inside.
    static bool ScanTouches(const pf::Component& c, bool& downPressed, pf::Vec2& pointPressed);
};

}  // namespace city
