/*
 * Rebuilds a touch button's press state from scratch on every update through Button's static
 * helpers, and draws its image, opaque while pressed and at half opacity otherwise. Awake, enable
 * and disable also clear both flags, so no old press survives switching the button off and on.
 */
#include "player/sc_button.h"

#include "platform/gui/gui.h"
#include "platform/runtime/world.h"
#include "player/Button.h"

namespace city {

namespace {
constexpr float kIdleOpacity = 0.5f;
}

void sc_button::reflect(pf::TypeBuilder<sc_button>& t) {
    t.PF_FIELD(image).PF_FIELD(pressed).PF_FIELD(downPressed).PF_FIELD(pointPressed);
}

void sc_button::update() {
    pressed = false;
    downPressed = false;
    pressed = Button::ScanTouches(*this, downPressed, pointPressed);
}

void sc_button::onDisable() {
    pressed = false;
    downPressed = false;
}

void sc_button::onEnable() {
    pressed = false;
    downPressed = false;
}

void sc_button::awake() {
    pressed = false;
    downPressed = false;
}

void sc_button::onGUI() {
    pf::Gui& g = pf::Gui::of(*this);
    g.setColor({1, 1, 1, pressed ? 1.f : kIdleOpacity});
    // Without an image nothing is drawn, yet touches are still scanned.
    if (image) g.drawTexture(GetPixelInset(image.get()), image.ptr);
}

pf::Rect sc_button::GetPixelInset(const pf::Texture2D*) const {
    return Button::InsetOf(*this);
}

pf::Vec2 sc_button::GetCenter() const {
    return Button::CenterOf(*this);
}

pf::Vec2 sc_button::GetSize(const pf::Texture2D*) const {
    return Button::SizeOf(*this);
}

}  // namespace city
