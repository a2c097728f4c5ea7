// A scrollable grid of picture slots with two captions per slot and an optional selection (the player's
// follower list, the shops). Placed from its object's local position (top-left corner) and scale (the
// view) as fractions of the screen; clicks are detected in the GUI pass itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/gui/gui_style.h"
#include "platform/math/vector.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

class gui_inventory : public pf::Component {
    PF_COMPONENT(gui_inventory)
  public:
    float slot_size = 1;                     // slot side as a fraction of W
    float slot_step = 0;                     // picture margin inside a slot, in units of (W + H) / 2000 px
    float font_size = 1;                     // caption size: (font_size + 1) * ((W + H) / 300) px
    float shadow_size = 0.3f;                // caption shadow offset, in units of (W + H) / 2000 px
    pf::Vec2 scale;                          // columns (x) and rows (y); a fraction rounds up
    pf::Vec2 scroll_size{0.1f, 0.1f};        // scroll-bar thickness as fractions of (W, H)
    pf::Vec2 back_round_size{0.01f, 0.01f};  // background border as fractions of (W, H)
    pf::Vec2 scrollPosition;                 // scroll offset, pixels, kept between frames
    bool shadow = false;                     // draw the captions' shadows
    bool select = true;                      // slots can be chosen and the chosen one is marked
    pf::AssetRef<pf::Texture2D> texture;     // background
    pf::AssetRef<pf::Texture2D> texture_select;  // mark over the chosen slot
    pf::AudioClipRef sound;                      // click sound when the object has no sound source
    pf::AssetRef<pf::GuiSkin> skin_0;            // skin of the scroll view
    // Styles of the two captions; captions are drawn only when both are set.
    std::shared_ptr<pf::GuiStyle> gui_style_text, gui_style_text1;
    std::string text;                                  // suffix of every first caption
    std::vector<pf::AssetRef<pf::Texture2D>> objects;  // slot pictures; their count fills the slots
    std::vector<std::string> price;                    // first caption of each slot
    std::vector<std::string> name;                     // second caption of each slot
    int select_num = 0;                                // the chosen slot
    bool down_pressed = false;                         // a slot was clicked in this GUI pass

    static void reflect(pf::TypeBuilder<gui_inventory>& t);

    void onGUI() override;

    // Empties the lists and the selection and scrolls back to the top.
    void Reset();
};

}  // namespace city
