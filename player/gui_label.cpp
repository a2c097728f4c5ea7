/*
 * Lays out a label in the update and draws it in the GUI pass, in the order picture, shadow,
 * caption. Both steps write into the caption style, which is held by a shared pointer, so labels
 * that share a wrapping style also share its box.
 */
#include "player/gui_label.h"

#include "platform/gui/gui.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"
#include "player/gui_layout.h"

namespace city {

void gui_label::reflect(pf::TypeBuilder<gui_label>& t) {
    t.PF_FIELD(texture)
        .PF_FIELD(proporce)
        .PF_FIELD(center)
        .PF_FIELD(Shadow)
        .PF_FIELD(shadow_size)
        .PF_FIELD(font_size)
        .PF_FIELD(depth)
        .PF_FIELD(alpha)
        .PF_FIELD(text)
        .PF_FIELD(font_position)
        .PF_FIELD(text_max_size)
        .PF_FIELD(gui_style)
        .PF_FIELD(position)
        .PF_FIELD(size)
        .PF_FIELD(center_pos)
        .PF_FIELD(font_pos)
        .PF_FIELD(scale)
        .PF_FIELD(rect);
}

void gui_label::layout() {
    layoutProportional(*this);
}

void gui_label::update() {
    layout();
    // Needs the size just computed by the layout: a label 400 px wide with `text_max_size.x` 0.9
    // wraps at 360 px.
    if (gui_style && gui_style->wordWrap) {
        gui_style->fixedWidth = size.x * text_max_size.x;
        gui_style->fixedHeight = size.y * text_max_size.y;
    }
}

void gui_label::onGUI() {
    pf::Gui& g = pf::Gui::of(*this);
    g.setDepth(depth);
    g.setColor({1, 1, 1, alpha});
    if (texture) g.drawTexture(rect, texture.ptr);
    if (!gui_style) return;
    pf::GuiStyle& style = *gui_style;
    style.setFontSize(scale / 100.f * (font_size + 1));
    if (Shadow) {
        // With the default `shadow_size` and a `scale` of 1000 this is 0.3 px.
        const float d = shadow_size * scale / 1000.f;
        g.setColor(pf::Color::black());
        g.label({rect.x + font_pos.x + d, rect.y + font_pos.y + d, rect.width, rect.height}, text, style);
    }
    // Replaces the picture's opacity as well as the shadow's black, so the caption stays solid
    // even when `alpha` is low.
    g.setColor(pf::Color::white());
    // The offset shadow alone is a fraction of a pixel on common screens: a dark rim keeps the caption
    // readable over bright sky and pale walls.
    if (Shadow) g.setTextOutline(pf::Color::black(), captionOutline(style.fontSize));
    g.label({rect.x + font_pos.x, rect.y + font_pos.y, rect.width, rect.height}, text, style);
    // The outline stays set like the colour does, so it is put back to zero width before other
    // widgets draw text.
    g.setTextOutline(pf::Color::black(), 0);
}

}  // namespace city
