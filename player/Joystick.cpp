/*
 * Draws a pad and its thumb in the GUI pass and tracks the first listed touch near them. Each
 * update clears the last result, measures the pad from the object's transform and stores the thumb
 * shift in `offset`, which onGUI then draws from.
 */
#include "player/Joystick.h"

#include <algorithm>

#include "platform/gui/gui.h"
#include "platform/render/render_system.h"
#include "platform/runtime/codec.h"
#include "platform/runtime/world.h"

namespace city {

void Joystick::reflect(pf::TypeBuilder<Joystick>& t) {
    t.PF_FIELD(minRadius)
        .PF_FIELD(maxRadius)
        .PF_FIELD(image)
        .PF_FIELD(background)
        .PF_FIELD(normalColor)
        .PF_FIELD(pressedColor)
        .PF_FIELD(pressed)
        .PF_FIELD(offset);
}

pf::Vec2 Joystick::center() const {
    const pf::Vec3 p = transform().position();
    return {p.x * static_cast<float>(pf::Screen::width(world())),
            p.y * static_cast<float>(pf::Screen::height(world()))};
}

pf::Vec2 Joystick::size() const {
    // Both sides scale with the mean of width and height, so equal scales stay square on a wide
    // screen: 0.1 at 1920x1080 gives 0.1 * 1500 = 150 pixels.
    const float mean = static_cast<float>(pf::Screen::width(world()) + pf::Screen::height(world())) / 2.f;
    const pf::Vec3 s = transform().localScale();
    return {s.x * mean, s.y * mean};
}

void Joystick::update() {
    const pf::Vec2 c = center(), s = size();
    const float unit = (s.x + s.y) / 4.f;
    const float h = static_cast<float>(pf::Screen::height(world()));
    const float reach = maxRadius * unit;
    pressed = false;
    offset = {};
    for (const pf::Touch& t : world().input().touches()) {
        // Touches count y upward and the GUI downward, hence the flip. For a 150-pixel pad `unit`
        // is 75, so the default radii capture within 225 pixels and move the thumb 75 at most.
        const pf::Vec2 v = pf::Vec2{t.position.x, h - t.position.y} - c;
        if (v.sqrLength() <= reach * reach) {
            pressed = true;
            offset = pf::clampMagnitude(v, minRadius * unit);
            return;
        }
    }
}

void Joystick::onGUI() {
    pf::Gui& g = pf::Gui::of(*this);
    const pf::Vec2 c = center(), s = size();
    const pf::Rect r{c.x - s.x / 2.f, c.y - s.y / 2.f, s.x, s.y};
    g.setColor(pressed ? pressedColor : normalColor);
    if (background) g.drawTexture(r, background.ptr);
    if (image)
        g.drawTexture(pressed ? pf::Rect{r.x + offset.x, r.y + offset.y, r.width, r.height} : r, image.ptr);
}

}  // namespace city
