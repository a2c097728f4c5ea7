// The immediate-mode joystick of the HUD, drawn in the GUI pass. The hub reads its direction to tell
// whether the touch drag may turn the camera. The force curves of the circle joystick live here too.
#pragma once

#include "platform/math/color.h"
#include "platform/math/vector.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace city {

// How far a circle joystick is pushed, from its distance d to the ring radius R.
enum class OutputForceType { Linear = 0, Cubic = 1, Exponential = 2 };

class in_joystick : public pf::Component {
    PF_COMPONENT(in_joystick)
  public:
    float radius_min = 1;                                         // thumb travel, in units of size1
    float radius_max = 3;                                         // capture radius, in units of size1
    float size_diff = 1;                                          // thumb size relative to the base
    float min_magnitude = 0.6f;                                   // dead zone of the direction
    pf::AssetRef<pf::Texture2D> tex_joystick, tex_joystick_back;  // thumb and base
    pf::Color normalColor = pf::Color::white();                   // base, and thumb when not pressed
    pf::Color pressedColor = pf::Color::grey();                   // thumb while pressed
    pf::Vec2 position1;                                           // base centre, GUI pixels (origin top-left)
    pf::Vec2 position2;                                           // thumb centre, GUI pixels
    pf::Vec2 touch_position;                                      // capturing touch from position1, pixels
    pf::Vec2 joystick_position;                                   // thumb offset, pixels
    pf::Vec2 direction;          // each component -1..1, 0 inside the dead zone; y grows downwards
    float size1 = 0, size2 = 0;  // base and thumb sides, pixels
    float scale = 0;             // (W + H) / 10, integer division, pixels
    bool pressed = false;        // a touch lies within the capture radius

    static void reflect(pf::TypeBuilder<in_joystick>& t);

    void update() override;
    void onGUI() override;

    pf::Vec2 GetDirection() const { return direction; }
    // The first touch within the capture radius, from position1 (GUI pixels); sets `pressed`.
    pf::Vec2 IsPressed();
};

// Names of OutputForceType for scene files.
void registerOutputForceType();

}  // namespace city
