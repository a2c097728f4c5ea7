/*
 * Draws a scrolling grid of slots and detects clicks on them in the same pass. Each pass derives
 * its pixel sizes from the screen and the object's transform, draws the background, opens the
 * scroll view and walks the cells row by row. The picture list decides which cells are filled, and
 * the two caption lists are read at the same index. A click on a filled cell raises the flag and
 * moves the selection, which persists between passes.
 */
#include "player/gui_inventory.h"

#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/gui/gui.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"

namespace city {

namespace {

// Slots may be filled before their captions are: a missing entry reads as no text.
const std::string& entry(const std::vector<std::string>& list, size_t i) {
    // Static, so the returned reference stays valid after the call.
    static const std::string kNone;
    return i < list.size() ? list[i] : kNone;
}

}  // namespace

void gui_inventory::reflect(pf::TypeBuilder<gui_inventory>& t) {
    t.PF_FIELD(slot_size)
        .PF_FIELD(slot_step)
        .PF_FIELD(font_size)
        .PF_FIELD(shadow_size)
        .PF_FIELD(scale)
        .PF_FIELD(scroll_size)
        .PF_FIELD(back_round_size)
        .PF_FIELD(scrollPosition)
        .PF_FIELD(shadow)
        .PF_FIELD(select)
        .PF_FIELD(texture)
        .PF_FIELD(texture_select)
        .PF_FIELD(sound)
        .PF_FIELD(skin_0)
        .PF_FIELD(gui_style_text)
        .PF_FIELD(gui_style_text1)
        .PF_FIELD(text)
        .PF_FIELD(objects)
        .PF_FIELD(price)
        .PF_FIELD(name)
        .PF_FIELD(select_num)
        .PF_FIELD(down_pressed)
        .PF_OP(Reset);
}

void gui_inventory::Reset() {
    // One index addresses all three lists, so they are emptied together; a caption left behind
    // would appear on the next picture put in its slot.
    objects.clear();
    price.clear();
    name.clear();
    select_num = 0;
    scrollPosition = {};
}

void gui_inventory::onGUI() {
    // A click can be read only until the next pass begins.
    down_pressed = false;
    pf::Gui& g = pf::Gui::of(*this);
    const int wi = pf::Screen::width(world()), hi = pf::Screen::height(world());
    const float w = static_cast<float>(wi), h = static_cast<float>(hi);
    const pf::Vec3 lp = transform().localPosition(), ls = transform().localScale();
    const pf::Vec2 p{w * lp.x, h * lp.y};
    // Both slot sides come from the width, which keeps slots square: 0.1 of 1920 px is 192 px.
    const float s = w * slot_size;
    const pf::Vec2 bar{w * scroll_size.x, h * scroll_size.y};
    const pf::Vec2 border{w * back_round_size.x, h * back_round_size.y};
    const pf::Vec2 view{w * ls.x, h * ls.y};
    const pf::Vec2 content{scale.x * s, scale.y * s};

    if (texture)
        g.drawTexture(
            {p.x - border.x, p.y - border.y, 2 * border.x + view.x + bar.x, 2 * border.y + view.y + bar.y},
            texture.ptr);
    // The widths are written into the skin itself, not a copy, and before the scroll view opens,
    // so that its bars are drawn with them.
    if (skin_0) {
        g.setSkin(skin_0.ptr);
        pf::GuiSkin& skin = *skin_0.ptr;
        skin.verticalScrollbar.fixedWidth = bar.x;
        skin.verticalScrollbarThumb.fixedWidth = bar.x;
        skin.horizontalScrollbar.fixedHeight = bar.y;
        skin.horizontalScrollbarThumb.fixedHeight = bar.y;
    }
    // The view takes the old offset and returns the new one; storing it is what makes scrolling
    // last. The outer rectangle is widened by the bars to leave the full view for slots. Slot
    // coordinates below start from the content's own corner.
    scrollPosition = g.beginScrollView({p.x, p.y, view.x + bar.x, view.y + bar.y}, scrollPosition,
                                       {0, 0, content.x, content.y});

    // At 1920 by 1080 a unit is 1.5 px, so a `slot_step` of 10 leaves a 15 px margin.
    const float unit = static_cast<float>(wi + hi) * 0.0005f;
    const float m = slot_step * unit, o = shadow_size * unit;
    // Must equal the number of turns of the column loop: 2.5 columns run c = 0, 1, 2, so the
    // second row has to start at index 3. Rounding down to 2 would show one picture in two cells.
    const int columns = scale.x > 0 ? static_cast<int>(std::ceil(scale.x)) : 0;
    const bool captions = gui_style_text && gui_style_text1;
    // The division is done in integers: 3000 / 300 gives 10, and a `font_size` of 1 then gives 20
    // px.
    const float fontPx = (font_size + 1) * static_cast<float>((wi + hi) / 300);
    const int count = static_cast<int>(objects.size());
    for (int r = 0; r < scale.y; ++r) {
        for (int c = 0; c < scale.x; ++c) {
            const int i = r * columns + c;
            const pf::Rect slot{static_cast<float>(c) * s, static_cast<float>(r) * s, s, s};
            // The button comes before the picture and captions so that they draw over it. Empty
            // cells get one too, but the next line drops their clicks.
            const bool clicked = g.button(slot, "");
            if (objects.empty() || i >= count) continue;
            // Pulls the selection back after the list has shrunk: 5 with three pictures left
            // becomes 2. Only filled cells get here, so `count` is at least 1 and the result is
            // never below 0.
            if (select_num >= count) select_num = count - 1;
            g.drawTexture({m + slot.x, m + slot.y, s - 2 * m, s - 2 * m},
                          objects[static_cast<size_t>(i)].ptr);
            if (captions) {
                gui_style_text->setFontSize(fontPx);
                gui_style_text1->setFontSize(fontPx);
                // The suffix is added even where the price list has no entry, so such a slot shows
                // `text` alone.
                const std::string first = entry(price, static_cast<size_t>(i)) + text;
                const std::string& second = entry(name, static_cast<size_t>(i));
                if (shadow) {
                    const pf::Rect moved{slot.x + o, slot.y + o, s, s};
                    g.setColor(pf::Color::black());
                    g.label(moved, first, *gui_style_text);
                    g.label(moved, second, *gui_style_text1);
                }
                // Also undoes the shadow's black, which would otherwise darken the pictures that
                // follow.
                g.setColor(pf::Color::white());
                g.label(slot, first, *gui_style_text);
                g.label(slot, second, *gui_style_text1);
            }
            // With selection off, a click neither sounds nor raises `down_pressed`.
            if (!select) continue;
            // Tested before the click is handled, so a newly chosen slot gets its mark in the next
            // pass.
            if (i == select_num && texture_select) g.drawTexture(slot, texture_select.ptr);
            if (clicked) {
                down_pressed = true;
                if (auto* source = getComponent<pf::AudioSource>()) {
                    source->play();
                } else if (sound) {
                    if (auto* audio = pf::AudioSystem::of(world()))
                        audio->playClipAtPoint(sound, transform().position());
                }
                select_num = i;
            }
        }
    }
    // Closes the view opened above; the loops skip cells with `continue` rather than `return` so
    // that this is always reached.
    g.endScrollView();
}

}  // namespace city
