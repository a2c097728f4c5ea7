// An immediate-mode joystick drawn in the GUI pass: an older twin of `in_joystick` that nothing reads.
#pragma once

#include "platform/math/color.h"
#include "platform/math/vector.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

class Joystick : public pf::Component {
    PF_COMPONENT(Joystick)
  public:
    float minRadius = 1;  // thumb travel, in units of the mean half side
    float maxRadius = 3;  // capture radius, same units
    pf::AssetRef<pf::Texture2D> image, background;
    pf::Color normalColor = pf::Color::white();
    pf::Color pressedColor = pf::Color::grey();
    bool pressed = false;
    pf::Vec2 offset;  // thumb offset from the centre, GUI pixels

    static void reflect(pf::TypeBuilder<Joystick>& t);

    void update() override;
    void onGUI() override;

    bool IsPressed() const { return pressed; }
    // Unit direction of the thumb, or zero.
    pf::Vec2 GetOffset() const { return offset.normalized(); }

  private:
    pf::Vec2 center() const;
    pf::Vec2 size() const;
};

}  // namespace city
