/*
 * Turns a touch into a stick direction and draws the base and thumb. The update places the base,
 * looks for a touch in reach, limits the thumb to its travel and applies the dead zone. The base
 * centre and side must be set before IsPressed() runs, because it measures from them. The GUI pass
 * only draws the stored positions.
 */
#include "player/in_joystick.h"

#include <algorithm>

#include "platform/gui/gui.h"
#include "platform/render/render_system.h"
#include "platform/runtime/codec.h"
#include "platform/runtime/world.h"

namespace city {

namespace {

// A square of side `side` centred on `c`.
pf::Rect square(pf::Vec2 c, float side) {
    return {c.x - side / 2.f, c.y - side / 2.f, side, side};
}

}  // namespace

void registerOutputForceType() {
    pf::registerEnum<OutputForceType>({{"Linear", OutputForceType::Linear},
                                       {"Cubic", OutputForceType::Cubic},
                                       {"Exponential", OutputForceType::Exponential}});
}

// ---- in_joystick ----

void in_joystick::reflect(pf::TypeBuilder<in_joystick>& t) {
    t.PF_FIELD(radius_min)
        .PF_FIELD(radius_max)
        .PF_FIELD(size_diff)
        .PF_FIELD(min_magnitude)
        .PF_FIELD(tex_joystick)
        .PF_FIELD(tex_joystick_back)
        .PF_FIELD(normalColor)
        .PF_FIELD(pressedColor)
        .PF_FIELD(position1)
        .PF_FIELD(position2)
        .PF_FIELD(touch_position)
        .PF_FIELD(joystick_position)
        .PF_FIELD(direction)
        .PF_FIELD(size1)
        .PF_FIELD(size2)
        .PF_FIELD(scale)
        .PF_FIELD(pressed);
}

pf::Vec2 in_joystick::IsPressed() {
    pressed = false;
    // A base of no size captures nothing: its direction would divide by zero.
    if (!(size1 > 0)) return {};
    const float h = static_cast<float>(pf::Screen::height(world()));
    // With the defaults the reach is three times the thumb's travel: a base of 150 px captures
    // touches up to 450 px from its centre.
    const float reach = radius_max * size1;
    for (const pf::Touch& t : world().input().touches()) {
        // The touch's y is flipped to count from the top. The offset is returned at full length,
        // beyond the thumb's travel if need be, and update() limits it.
        const pf::Vec2 v = pf::Vec2{t.position.x, h - t.position.y} - position1;
        if (v.length() <= reach) {
            pressed = true;
            return v;
        }
    }
    return {};
}

void in_joystick::update() {
    const int w = pf::Screen::width(world()), h = pf::Screen::height(world());
    const pf::Vec3 p = transform().localPosition();
    position1 = {static_cast<float>(w) * p.x, static_cast<float>(h) * p.y};
    scale = static_cast<float>((w + h) / 10);
    size1 = scale * transform().localScale().x;
    size2 = size1 * size_diff;
    // Uses the thumb offset of the previous update, since the new one is only worked out below.
    position2 = position1 + joystick_position;
    touch_position = IsPressed();
    const float travel = radius_min * size1;
    joystick_position = pf::clampMagnitude(touch_position, travel);
    direction = {};
    // Guards the division below; the direction has already been set to zero.
    if (!(travel > 0)) return;
    const pf::Vec2 raw = touch_position / travel;
    // Each axis is clamped by itself, so a diagonal can be longer than 1: with a travel of 150 px,
    // a touch at (150, 150) gives (1, 1), while the drawn thumb stays within the circle.
    const pf::Vec2 d{std::clamp(raw.x, -1.f, 1.f), std::clamp(raw.y, -1.f, 1.f)};
    // The direction is not rescaled past the dead zone: with 0.6, a push of 0.5 gives zero and one
    // of 0.7 gives 0.7 at once.
    if (d.length() > min_magnitude) direction = d;
}

void in_joystick::onGUI() {
    pf::Gui& g = pf::Gui::of(*this);
    g.setColor(normalColor);
    if (tex_joystick_back) g.drawTexture(square(position1, size1), tex_joystick_back.ptr);
    // Set after the base is drawn, so only the thumb shows the press.
    if (pressed) g.setColor(pressedColor);
    if (tex_joystick) g.drawTexture(square(position2, size2), tex_joystick.ptr);
}

}  // namespace city
