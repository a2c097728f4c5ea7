/*
 * Turns the screen fractions held in an object's transform into pixels, tests touches against the
 * resulting rectangle and draws into it. The static helpers build on one another: centre and size
 * give the inset, and scan, point test and drawing share that inset, so picture and touch area
 * coincide. Each update rewrites both press flags, first from the touches and then from the bound
 * action; the GUI pass only reads the result.
 */
#include "player/Button.h"

#include <cmath>

#include "platform/gui/gui.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"
#include "player/gui_layout.h"

namespace city {

void Button::reflect(pf::TypeBuilder<Button>& t) {
    t.PF_FIELD(draw_text)
        .PF_FIELD(text)
        .PF_FIELD(alpha)
        .PF_FIELD(gui_style_0)
        .PF_FIELD(image)
        .PF_FIELD(pressed)
        .PF_FIELD(downPressed)
        .PF_FIELD(pointPressed)
        .PF_FIELD(action);
}

void Button::awake() {
    pressed = false;
    downPressed = false;
}

void Button::onEnable() {
    pressed = false;
    downPressed = false;
}

// Clearing here keeps a button hidden while held from going on reporting its last press to readers
// that still poll it.
void Button::onDisable() {
    pressed = false;
    downPressed = false;
}

pf::Vec2 Button::CenterOf(const pf::Component& c) {
    const pf::Vec3 p = c.transform().position();
    return {p.x * static_cast<float>(pf::Screen::width(c.world())),
            p.y * static_cast<float>(pf::Screen::height(c.world()))};
}

pf::Vec2 Button::SizeOf(const pf::Component& c) {
    // One factor serves both axes, so the shape is the same at any aspect ratio: at 1280 by 720
    // the mean is 1000, and a scale of 0.1 by 0.1 gives a square of 100 pixels.
    const float mean = static_cast<float>(pf::Screen::width(c.world()) + pf::Screen::height(c.world())) / 2.f;
    const pf::Vec3 s = c.transform().localScale();
    return {s.x * mean, s.y * mean};
}

pf::Rect Button::InsetOf(const pf::Component& c) {
    const pf::Vec2 centre = CenterOf(c), s = SizeOf(c);
    return {centre.x - s.x / 2.f, centre.y - s.y / 2.f, s.x, s.y};
}

bool Button::ScanTouches(const pf::Component& c, bool& downPressed, pf::Vec2& pointPressed) {
    const float h = static_cast<float>(pf::Screen::height(c.world()));
    const pf::Rect r = InsetOf(c);
    for (const pf::Touch& t : c.world().input().touches()) {
        // Touches count y from the bottom, the inset from the top: on a height of 720, a touch at
        // y 700 is tested at 20.
        if (!r.contains({t.position.x, h - t.position.y})) continue;
        downPressed = t.phase == pf::TouchPhase::Began;
        pointPressed = t.position;
        return true;
    }
    // Neither output is written on a miss, so the caller clears downPressed beforehand and
    // pointPressed keeps the last touch.
    return false;
}

pf::Vec2 Button::GetCenter() const {
    return CenterOf(*this);
}

pf::Vec2 Button::GetSize() const {
    return SizeOf(*this);
}

pf::Rect Button::GetPixelInset() const {
    return InsetOf(*this);
}

bool Button::Contains(pf::Vec2 touchPosition) const {
    const float h = static_cast<float>(pf::Screen::height(world()));
    return GetPixelInset().contains({touchPosition.x, h - touchPosition.y});
}

void Button::update() {
    pressed = false;
    downPressed = false;
    pressed = ScanTouches(*this, downPressed, pointPressed);
    const pf::Input& in = world().input();
    if (action.empty() || !in.getAction(action)) return;
    // A key pressed while a finger already holds the button is no second press.
    if (!pressed) downPressed = in.getActionDown(action);
    // A key press leaves pointPressed alone; it still holds the last touch position.
    pressed = true;
}

void Button::onGUI() {
    pf::Gui& g = pf::Gui::of(*this);
    const float opacity = pressed ? 1.f : alpha;
    g.setColor({1, 1, 1, opacity});
    const pf::Rect r = GetPixelInset();
    if (image) g.drawTexture(r, image.ptr);
    if (!draw_text) return;
    const pf::Vec2 c = GetCenter(), s = GetSize();
    // For a button of 100 by 100 pixels the font size is 20 and the lift 8.
    gui_style_0.setFontSize(std::ceil(0.2f * std::sqrt(s.x * s.y)));
    const float lift = 0.4f * static_cast<float>(gui_style_0.fontSize);
    g.setColor(pf::Color::black());
    g.label({c.x - 2.f, c.y - 2.f - lift, 0, 0}, text, gui_style_0);
    g.setColor({1, 1, 1, opacity});
    // A dark rim as well: the small shadow alone leaves a pale caption faint over a bright background.
    g.setTextOutline(pf::Color::black(), captionOutline(gui_style_0.fontSize));
    g.label({c.x, c.y - lift, 0, 0}, text, gui_style_0);
    // The outline is a setting of the GUI, not of one label, so width 0 is restored before
    // anything else draws.
    g.setTextOutline(pf::Color::black(), 0);
}

}  // namespace city
