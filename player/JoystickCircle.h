// The circle-thumb joystick the player walks with. A finger put down in `areaAvailable` takes it; the
// ring jumps under the finger (or stays where the scene put it), the thumb follows the finger up to the
// ring's edge, and the joystick gives a unit direction, an angle and a force. Ring and thumb fade in
// while held and out when released; the thumb springs back to the centre. The hub fetches the direction
// with the message "UpdateDir". While no finger holds it, the bound move actions (the desktop keys) give
// the direction instead, as a unit vector in the same frame.
//
// The object carries two screen-picture children: the first found is the ring, the second the thumb.
// Positions are in touch coordinates (pixels, origin bottom-left).
#pragma once

#include <vector>

#include "platform/gui/screen_picture.h"
#include "platform/input/input.h"
#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/runtime/object.h"
#include "player/in_joystick.h"

namespace city {

class InputManager;

class JoystickCircle : public pf::Component {
    PF_COMPONENT(JoystickCircle)
  public:
    std::vector<pf::Ref<pf::ScreenPicture>>
        thumbComponents;  // the pictures among the children, found at start
    pf::Ref<pf::ScreenPicture> guiThumbArea, guiThumbFinger;       // ring and thumb
    pf::Ref<pf::Object> transformThumbArea, transformThumbFinger;  // their placements
    bool isActive = true;                                          // false stops the joystick; it resets once
    bool isDynamicLocation = true;               // the ring jumps to where the finger is put down
    pf::Vec2 touchOffsetRatio;                   // subtracted from every touch, screen fractions
    pf::Vec2 touchOffset;                        // touchOffsetRatio * (W, H), pixels
    pf::Rect areaAvailableRatio{0, 0, 0.5f, 1};  // where a finger may take it, screen fractions (bottom-left)
    pf::Rect areaAvailable;                      // areaAvailableRatio scaled by W and H, pixels
    bool isThumbAreaAlwaysVisible = false;       // never fade the ring
    bool isThumbFingerAlwaysVisible = false;     // never fade the thumb
    float timeFadeInThumbArea = 0.4f;            // seconds
    float timeFadeOutThumbArea = 0.4f;           // seconds
    float timeFadeInThumbFinger = 0.4f;          // seconds
    float timeFadeOutThumbFinger = 0.4f;         // seconds
    float timeReturnBackOrigin = 0.2f;           // seconds for the thumb to spring back
    float radiusThumbAreaRatio = 0;              // ring radius as a fraction of W; 0: from the ring's scale
    float radiusThumbArea = 0;                   // ring radius R, pixels
    pf::Vec2 positionInitialThumbArea;           // ring centre B, pixels
    pf::Ref<JoystickCircle> otherJoystickToControl;  // switched on while this one is held, off on reset
    OutputForceType forceOutputType = OutputForceType::Linear;
    float outputAngleRad = 0;       // radians around B, 0 = up, clockwise positive
    pf::Vec2 outputXY;              // unit direction from B, (0, 0) when released
    float outputForce = 0;          // 0..1
    int lastFingerId = -1;          // the finger holding it, -1 none
    bool isResetPreviously = true;  // a reset was done since the last touch
    float alphaInitialThumbArea = 0,
          alphaInitialThumbFinger = 0;  // opacities from the scene: fade-in targets
    pf::Ref<InputManager> manager;      // receives the direction
    pf::Touch touch;                    // the touch being examined
    pf::Vec2 touchPositionFinger;       // the touch position less touchOffset, pixels
    bool isHitOnRect = false;           // the touch lies in areaAvailable
    bool hasTouchOnButton = false;      // some touch holds the joystick this frame

    static void reflect(pf::TypeBuilder<JoystickCircle>& t);

    // Copies outputXY into the hub's dir; with no finger on the joystick, the move keys' direction.
    virtual void UpdateDir();
    // A finger put down at this point (touch coordinates, pixels) this frame would take the joystick.
    bool TakesTouchAt(pf::Vec2 position) const;
    void start() override;
    // Deactivates the joystick's own object.
    virtual void Disable();
    // Releases the joystick: outputs cleared at once, pictures fade out, thumb springs back.
    virtual void Reset();
    virtual pf::Routine ReturnBackThumbFingerToOrigin(float timeToReturnBack);
    // Moves ring and thumb to a point (pixels); the outputs stay.
    virtual void showThumbArea(pf::Vec2 centerPositionThumbArea);
    // Computes the outputs for a finger at a point (pixels) and places the thumb.
    virtual void showThumbFinger(pf::Vec2 touchPositionFinger);
    virtual pf::Routine fadeIn(pf::Ref<pf::ScreenPicture> guiTextureForFadeIn, float timeFadeIn,
                               float alphaAfterFadeIn);
    virtual pf::Routine fadeOut(pf::Ref<pf::ScreenPicture> guiTextureForFadeOut, float timeFadeOut,
                                float alphaAfterFadeOut);
    void update() override;
    virtual void TouchControlForJoystick();

  private:
    void setThumbOffset(pf::Vec2 offset);
    bool usable() const;
};

}  // namespace city
