// A screen-proportional touch button of the pause menu, the option screens and the shops: picture,
// caption, optional shadows, press colours and a click sound. It is placed from its object's local
// position and scale as fractions of the screen and scans the touches late in the frame, so a reader
// polling in its update sees each press in exactly one frame. Readers also clear the flags themselves.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/gui/gui_style.h"
#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

class gui_button2 : public pf::Component {
    PF_COMPONENT(gui_button2)
  public:
    bool proporce = false;       // size from `scale` (true) or from the screen's sides (false)
    bool center = false;         // the position is the centre (true) or the top-left corner (false)
    bool Shadow = false;         // draw a black copy of the caption behind it
    bool shadow_button = false;  // draw a half-transparent black copy of the picture behind it
    float shadow_size = 0.3f;  // picture shadow offset, pixels; caption shadow shadow_size * scale / 1000 px
    float font_size = 0;       // caption size: (scale / 100) * (font_size + 1) px
    float alpha = 1;           // opacity of the picture, 0..1
    pf::Vec2 font_position;    // caption offset as fractions of `size`
    pf::AssetRef<pf::Texture2D> texture;           // picture
    pf::AudioClipRef sound;                        // click sound when the object has no sound source
    std::shared_ptr<pf::GuiStyle> gui_style_text;  // caption style; none: no caption
    pf::Color normalColor = pf::Color::white();    // tint while not pressed (opacity replaced by `alpha`)
    pf::Color pressedColor = pf::Color::grey();    // tint while pressed
    std::string text;                              // caption
    bool pressed = false;       // a touch lies on the button (recomputed in every late update)
    bool down_pressed = false;  // that touch began in this frame
    pf::Vec2 position;          // GUI pixels (origin top-left)
    pf::Vec2 size;              // pixels
    pf::Vec2 center_pos;        // -size / 2 when `center`, else (0, 0)
    pf::Vec2 font_pos;          // caption offset, pixels
    float scale = 0;            // (W + H) / 3, integer division, pixels
    pf::Rect rect;              // GUI pixels
    bool bonusDay = false;      // with `inBonusMenu`: the button may be pressed
    bool inBonusMenu = false;   // a daily-bonus button: reacts only while `bonusDay` is set

    static void reflect(pf::TypeBuilder<gui_button2>& t);

    void lateUpdate() override;
    void onGUI() override;

    bool IsPressed() const { return pressed; }
    bool IsDownPressed() const { return down_pressed; }
    // Clears both flags and disables the component.
    void EnabledFalse();

  private:
    void layout();
};

}  // namespace city
