// A screen-proportional text and/or picture of the HUD and the menus, with an optional caption shadow,
// a picture opacity and a GUI drawing depth. Placed like gui_button2 from its object's local position
// and scale as fractions of the screen.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/gui_style.h"
#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

class gui_label : public pf::Component {
    PF_COMPONENT(gui_label)
  public:
    pf::AssetRef<pf::Texture2D> texture;      // picture; may be none
    bool proporce = false;                    // size from `scale` (true) or from the screen's sides (false)
    bool center = false;                      // the position is the centre (true) or the top-left corner
    bool Shadow = false;                      // draw a black copy of the caption behind it
    float shadow_size = 0.3f;                 // caption shadow offset: shadow_size * scale / 1000 px
    float font_size = 0;                      // caption size: (scale / 100) * (font_size + 1) px
    int depth = 0;                            // GUI drawing depth (lower on top)
    float alpha = 1;                          // opacity of the picture only, 0..1
    std::string text;                         // caption
    pf::Vec2 font_position;                   // caption offset as fractions of `size`
    pf::Vec2 text_max_size;                   // word-wrap box as fractions of `size`
    std::shared_ptr<pf::GuiStyle> gui_style;  // caption style; none: no caption
    pf::Vec2 position;                        // GUI pixels (origin top-left)
    pf::Vec2 size;                            // pixels
    pf::Vec2 center_pos;                      // -size / 2 when `center`, else (0, 0)
    pf::Vec2 font_pos;                        // caption offset, pixels
    float scale = 0;                          // (W + H) / 3, integer division, pixels
    pf::Rect rect;                            // GUI pixels

    static void reflect(pf::TypeBuilder<gui_label>& t);

    void update() override;
    void onGUI() override;

  private:
    void layout();
};

}  // namespace city
