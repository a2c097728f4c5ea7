// The screen-proportional layout of the GUI widgets: placed by the first two coordinates of the object's
// local position as fractions of the screen (y from the top) and sized from its scale, either by
// (W + H) / 3 or by the screen's width and height. Recomputed every frame.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/render/render_system.h"
#include "platform/runtime/object.h"
#include "platform/runtime/world.h"

namespace city {

// `W` is a widget with the fields proporce, center, font_position, scale, position, size, center_pos,
// rect and font_pos.
template <class W>
void layoutProportional(W& widget) {
    const int w = pf::Screen::width(widget.world()), h = pf::Screen::height(widget.world());
    const pf::Vec3 p = widget.transform().localPosition(), s = widget.transform().localScale();
    widget.scale = static_cast<float>((w + h) / 3);
    widget.position = {static_cast<float>(w) * p.x, static_cast<float>(h) * p.y};
    widget.size = widget.proporce ? pf::Vec2{widget.scale * s.x, widget.scale * s.y}
                                  : pf::Vec2{static_cast<float>(w) * s.x, static_cast<float>(h) * s.y};
    widget.center_pos = widget.center ? widget.size * -0.5f : pf::Vec2{};
    widget.rect = {widget.position + widget.center_pos, widget.size};
    widget.font_pos = {widget.size.x * widget.font_position.x, widget.size.y * widget.font_position.y};
}

// The dark rim drawn round a HUD caption, pixels: a twelfth of the font size, at least one pixel.
inline float captionOutline(int fontSize) {
    return std::max(1.f, std::round(static_cast<float>(fontSize) / 12.f));
}

}  // namespace city
