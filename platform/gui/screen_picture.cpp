/*
 * Draws a textured rectangle in the GUI pass at a spot read from the object's local x and y. onGUI
 * sets depth and tint before drawing, and screenRect turns the y-up placement into the y-down rect
 * it passes on.
 */
#include "platform/gui/screen_picture.h"

#include "platform/gui/gui.h"

namespace pf {

void ScreenPicture::reflect(TypeBuilder<ScreenPicture>& t) {
    t.PF_FIELD(texture).PF_FIELD(pixelInset).PF_FIELD(color);
}

Vec2 ScreenPicture::viewportPosition() const {
    const Vec3 p = transform().localPosition();
    return {p.x, p.y};
}

void ScreenPicture::setViewportPosition(Vec2 p) {
    const Vec3 old = transform().localPosition();
    transform().setLocalPosition({p.x, p.y, old.z});
}

Rect ScreenPicture::screenRect(int width, int height) const {
    const Vec2 v = viewportPosition();
    const float left = v.x * static_cast<float>(width) + pixelInset.x;
    const float bottom = v.y * static_cast<float>(height) + pixelInset.y;
    // On a 200 x 100 screen, point (0.5, 0.5) and inset {-10, -5, 20, 10} give {90, 45, 20, 10}.
    return {left, static_cast<float>(height) - (bottom + pixelInset.height), pixelInset.width,
            pixelInset.height};
}

void ScreenPicture::onGUI() {
    if (!texture) return;
    Gui& g = Gui::of(*this);
    g.setDepth(kDepth);
    g.setColor(color);
    g.drawTexture(screenRect(g.input().screenWidth, g.input().screenHeight), texture.ptr);
}

}  // namespace pf
