#include "player/gui_label.h"

#include "platform/gui/gui.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"
#include "player/gui_layout.h"

namespace city {

void gui_label::reflect(pf::TypeBuilder<gui_label>& t) {
    t.field("texture", &gui_label::texture)
        .field("proporce", &gui_label::proporce)
        .field("center", &gui_label::center)
        .field("Shadow", &gui_label::Shadow)
        .field("shadow_size", &gui_label::shadow_size)
        .field("font_size", &gui_label::font_size)
        .field("depth", &gui_label::depth)
        .field("alpha", &gui_label::alpha)
        .field("text", &gui_label::text)
        .field("font_position", &gui_label::font_position)
        .field("text_max_size", &gui_label::text_max_size)
        .field("gui_style", &gui_label::gui_style)
        .field("position", &gui_label::position)
        .field("size", &gui_label::size)
        .field("center_pos", &gui_label::center_pos)
        .field("font_pos", &gui_label::font_pos)
        .field("scale", &gui_label::scale)
        .field("rect", &gui_label::rect);
}

void gui_label::layout() {
    layoutProportional(*this);
}

void gui_label::update() {
    layout();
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
        const float d = shadow_size * scale / 1000.f;
        g.setColor(pf::Color::black());
        g.label({rect.x + font_pos.x + d, rect.y + font_pos.y + d, rect.width, rect.height}, text, style);
    }
    g.setColor(pf::Color::white());
    // The offset shadow alone is a fraction of a pixel on common screens: a dark rim keeps the caption
    // readable over bright sky and pale walls.
    if (Shadow) g.setTextOutline(pf::Color::black(), captionOutline(style.fontSize));
    g.label({rect.x + font_pos.x, rect.y + font_pos.y, rect.width, rect.height}, text, style);
    g.setTextOutline(pf::Color::black(), 0);
}

}  // namespace city
