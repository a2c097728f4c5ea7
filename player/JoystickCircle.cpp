/*
 * Turns one finger into a direction, an angle and a force, and moves and fades two pictures to
 * match. start() must run first: it finds the pictures and converts screen fractions to the pixels
 * that the touch code works in. Each update then matches the touches against `lastFingerId`,
 * takes, follows or releases that finger, and leaves the outputs for UpdateDir to copy into the
 * hub. Releasing goes through Reset, with `isResetPreviously` keeping an idle joystick from
 * resetting again every frame. Springs and fades run as routines over later frames, so the outputs
 * are already zero while the pictures still move.
 */
#include "player/JoystickCircle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/base/log.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"
#include "player/InputManager.h"

namespace city {

void JoystickCircle::reflect(pf::TypeBuilder<JoystickCircle>& t) {
    t.PF_FIELD(thumbComponents)
        .PF_FIELD(guiThumbArea)
        .PF_FIELD(guiThumbFinger)
        .PF_FIELD(transformThumbArea)
        .PF_FIELD(transformThumbFinger)
        .PF_FIELD(isActive)
        .PF_FIELD(isDynamicLocation)
        .PF_FIELD(touchOffsetRatio)
        .PF_FIELD(touchOffset)
        .PF_FIELD(areaAvailableRatio)
        .PF_FIELD(areaAvailable)
        .PF_FIELD(isThumbAreaAlwaysVisible)
        .PF_FIELD(isThumbFingerAlwaysVisible)
        .PF_FIELD(timeFadeInThumbArea)
        .PF_FIELD(timeFadeOutThumbArea)
        .PF_FIELD(timeFadeInThumbFinger)
        .PF_FIELD(timeFadeOutThumbFinger)
        .PF_FIELD(timeReturnBackOrigin)
        .PF_FIELD(radiusThumbAreaRatio)
        .PF_FIELD(radiusThumbArea)
        .PF_FIELD(positionInitialThumbArea)
        .PF_FIELD(otherJoystickToControl)
        .PF_FIELD(forceOutputType)
        .PF_FIELD(outputAngleRad)
        .PF_FIELD(outputXY)
        .PF_FIELD(outputForce)
        .PF_FIELD(lastFingerId)
        .PF_FIELD(isResetPreviously)
        .PF_FIELD(alphaInitialThumbArea)
        .PF_FIELD(alphaInitialThumbFinger)
        .PF_FIELD(manager)
        .PF_FIELD(touchPositionFinger)
        .PF_FIELD(isHitOnRect)
        .PF_FIELD(hasTouchOnButton)
        .PF_OP(UpdateDir)
        .PF_OP(Disable)
        .PF_OP(Reset)
        .PF_ROUTINE(ReturnBackThumbFingerToOrigin);
}

void JoystickCircle::UpdateDir() {
    InputManager* m = manager.get();
    if (!m) return;
    m->dir = outputXY;
    // A holding finger outranks the keys. Without one, outputXY is zero after a reset, so opposite
    // keys, which cancel out, leave the hub's direction at zero.
    if (lastFingerId != -1) return;
    const pf::Input& in = world().input();
    auto axis = [&](const char* negative, const char* positive) {
        return (in.getAction(positive) ? 1.f : 0.f) - (in.getAction(negative) ? 1.f : 0.f);
    };
    const pf::Vec2 keys{axis("move_left", "move_right"), axis("move_back", "move_forward")};
    // Normalizing keeps diagonals at unit length: right and forward give (1, 1), which becomes
    // about (0.71, 0.71).
    if (keys.length() > 0) m->dir = keys.normalized();
}

// Applies the same conditions under which TouchControlForJoystick takes a finger, including the
// raw position without touchOffset. Ask before this frame's update: once the finger is taken,
// `lastFingerId` is set and the answer turns false.
bool JoystickCircle::TakesTouchAt(pf::Vec2 position) const {
    return isActive && usable() && lastFingerId == -1 && isActiveAndEnabled() &&
           areaAvailable.contains(position);
}

void JoystickCircle::start() {
    thumbComponents.clear();
    for (pf::ScreenPicture* p : object().getComponentsInChildren<pf::ScreenPicture>())
        thumbComponents.emplace_back(p);
    if (thumbComponents.size() >= 2) {
        guiThumbArea = thumbComponents[0];
        guiThumbFinger = thumbComponents[1];
        transformThumbArea = guiThumbArea->gameObject();
        transformThumbFinger = guiThumbFinger->gameObject();
        // The scene's opacities must be read before the pictures are made transparent below, or
        // the later fade-ins would aim at 0.
        alphaInitialThumbArea = guiThumbArea->color.a;
        alphaInitialThumbFinger = guiThumbFinger->color.a;
    } else {
        pf::logOnce(pf::LogLevel::Warning, "JoystickCircle:pictures",
                    "JoystickCircle on " + object().name() +
                        " needs two screen pictures among its children (ring, thumb); it stays idle");
    }

    const float w = static_cast<float>(pf::Screen::width(world()));
    const float h = static_cast<float>(pf::Screen::height(world()));
    areaAvailable = {areaAvailableRatio.x * w, areaAvailableRatio.y * h, areaAvailableRatio.width * w,
                     areaAvailableRatio.height * h};
    touchOffset = {touchOffsetRatio.x * w, touchOffsetRatio.y * h};
    radiusThumbArea = radiusThumbAreaRatio * w;
    // With no ratio given, half the ring's width is the radius: a scale of 0.2 on a 1920-pixel
    // screen gives 0.2 * 1920 * 0.5 = 192. If this is not positive either, usable() keeps the
    // joystick from taking fingers.
    if (!(radiusThumbArea > 0) && transformThumbArea)
        radiusThumbArea = transformThumbArea->transform().localScale().x * w * 0.5f;
    if (guiThumbArea) {
        const pf::Vec2 v = guiThumbArea->viewportPosition();
        // Serves as the centre for a ring that stays in place; a dynamic ring overwrites it at
        // each new touch.
        positionInitialThumbArea = {v.x * w, v.y * h};
    }
    if (!isThumbAreaAlwaysVisible && guiThumbArea) guiThumbArea->color.a = 0;
    if (!isThumbFingerAlwaysVisible && guiThumbFinger) guiThumbFinger->color.a = 0;
}

void JoystickCircle::Disable() {
    object().setActive(false);
}

void JoystickCircle::Reset() {
    // The linked joystick sees the cleared flag in its own update and resets itself there.
    if (JoystickCircle* other = otherJoystickToControl.get()) other->isActive = false;
    startRoutine(ReturnBackThumbFingerToOrigin(timeReturnBackOrigin));
    outputAngleRad = 0;
    outputForce = 0;
    outputXY = {};
    lastFingerId = -1;
    if (!isThumbAreaAlwaysVisible) startRoutine(fadeOut(guiThumbArea, timeFadeOutThumbArea, 0));
    if (!isThumbFingerAlwaysVisible) startRoutine(fadeOut(guiThumbFinger, timeFadeOutThumbFinger, 0));
}

// The inset is a pixel shift from the thumb's viewport position, which showThumbArea sets equal to
// the ring's, so (0, 0) puts the thumb back on the ring's centre.
void JoystickCircle::setThumbOffset(pf::Vec2 offset) {
    if (pf::ScreenPicture* thumb = guiThumbFinger.get()) {
        thumb->pixelInset.x = offset.x;
        thumb->pixelInset.y = offset.y;
    }
}

pf::Routine JoystickCircle::ReturnBackThumbFingerToOrigin(float timeToReturnBack) {
    // A spring of no duration lands at once (the loop below would divide by zero).
    if (!(timeToReturnBack > 0)) {
        setThumbOffset({});
        co_return;
    }
    pf::ScreenPicture* thumb = guiThumbFinger.get();
    if (!thumb) co_return;
    const float x0 = thumb->pixelInset.x, y0 = thumb->pixelInset.y;
    float t = 0;
    // Moves the thumb in a straight line from its starting inset to zero: from x0 = 40 over 0.2 s,
    // it stands at 30 after 0.05 s. The time is tested before it is advanced, so the last step
    // passes the end, and the clamp makes it land exactly on zero.
    while (t <= timeToReturnBack) {
        t += world().time().deltaTime;
        const float p = std::clamp(t / timeToReturnBack, 0.f, 1.f);
        setThumbOffset({x0 - p * x0, y0 - y0 * p});
        co_await pf::nextFrame();
    }
}

void JoystickCircle::showThumbArea(pf::Vec2 centerPositionThumbArea) {
    const float w = static_cast<float>(pf::Screen::width(world()));
    const float h = static_cast<float>(pf::Screen::height(world()));
    const pf::Vec2 viewport{centerPositionThumbArea.x / w, centerPositionThumbArea.y / h};
    if (pf::ScreenPicture* ring = guiThumbArea.get()) ring->setViewportPosition(viewport);
    if (pf::ScreenPicture* thumb = guiThumbFinger.get()) thumb->setViewportPosition(viewport);
    // Later finger positions are measured from this point, so it must move together with the
    // pictures.
    positionInitialThumbArea = centerPositionThumbArea;
}

void JoystickCircle::showThumbFinger(pf::Vec2 finger) {
    const float r = radiusThumbArea;
    if (!(r > 0)) {
        // A ring of no size gives no direction (d / R would be undefined).
        outputAngleRad = 0;
        outputXY = {};
        outputForce = 0;
        return;
    }
    const pf::Vec2 rel = finger - positionInitialThumbArea;
    const float d = rel.length();
    // The arguments are swapped from the usual atan2(y, x), so the angle starts at up and grows
    // clockwise, and sin gives x while cos gives y. An offset of (30, 40) gives about 0.64 rad and
    // the direction (0.6, 0.8).
    const float a = std::atan2(rel.x, rel.y);
    outputAngleRad = a;
    outputXY = {std::sin(a), std::cos(a)};
    if (d > r) {
        outputForce = 1;
        // The thumb stops at the ring's edge while the direction still follows the finger: with r
        // = 100, an offset of (90, 120) has length 150 and puts the thumb at (60, 80).
        setThumbOffset({r * std::sin(a), r * std::cos(a)});
    } else {
        // Here q runs from 0 to 1, and each curve maps 0 to 0 and 1 to 1, so the force meets the
        // full value at the edge without a jump. At q = 0.5, Linear gives 0.5, Cubic 0.25 and
        // Exponential about 0.38. An unknown type logs an error and keeps the previous force.
        const float q = d / r;
        switch (forceOutputType) {
            case OutputForceType::Linear:
                outputForce = q;
                break;
            case OutputForceType::Cubic:
                outputForce = q * q;
                break;
            case OutputForceType::Exponential:
                outputForce = (std::exp(q) - 1.f) / 1.7182817f;
                break;
            default:
                pf::logError("Error - Unknown output force Type " +
                             std::to_string(static_cast<int>(forceOutputType)));
                break;
        }
        setThumbOffset(rel);
    }
    if (JoystickCircle* other = otherJoystickToControl.get(); other && !other->isActive)
        other->isActive = true;
}

pf::Routine JoystickCircle::fadeIn(pf::Ref<pf::ScreenPicture> picture, float timeFadeIn,
                                   float alphaAfterFadeIn) {
    if (!picture) co_return;
    if (!(timeFadeIn > 0)) {
        picture->color.a = alphaAfterFadeIn;
        co_return;
    }
    // Starting from the present opacity avoids a jump when the picture is still partly visible
    // from an earlier fade.
    const float a0 = picture->color.a;
    float t = 0;
    while (t <= timeFadeIn) {
        t += world().time().deltaTime;
        const float p = t / timeFadeIn;
        // The picture may be destroyed while the routine waits, so the handle is tested again
        // after each pause.
        if (!picture) co_return;
        picture->color.a = a0 + p * (alphaAfterFadeIn - a0);
        co_await pf::waitSeconds(0.01);
    }
    // The last step can overshoot, since p is not clamped; this sets the exact target.
    if (picture) picture->color.a = alphaAfterFadeIn;
}

pf::Routine JoystickCircle::fadeOut(pf::Ref<pf::ScreenPicture> picture, float timeFadeOut,
                                    float alphaAfterFadeOut) {
    if (!picture) co_return;
    if (!(timeFadeOut > 0)) {
        picture->color.a = alphaAfterFadeOut;
        co_return;
    }
    const float a0 = picture->color.a;
    float t = 0;
    while (t <= timeFadeOut) {
        t += world().time().deltaTime;
        const float p = t / timeFadeOut;
        if (!picture) co_return;
        // Falls evenly from the present opacity: from 0.8 to 0 over 0.4 s, it reaches 0.6 after
        // 0.1 s. As in fadeIn, the line after the loop corrects the overshoot of the last step.
        picture->color.a = a0 - p * (a0 - alphaAfterFadeOut);
        co_await pf::nextFrame();
    }
    if (picture) picture->color.a = alphaAfterFadeOut;
}

void JoystickCircle::update() {
    if (isActive) {
        TouchControlForJoystick();
    } else if (!isResetPreviously) {
        Reset();
        isResetPreviously = true;
    }
}

// Shared by TakesTouchAt and the touch handling, so that a press is not reported as taken by a
// joystick that would refuse it.
bool JoystickCircle::usable() const {
    return radiusThumbArea > 0;
}

void JoystickCircle::TouchControlForJoystick() {
    const auto touches = world().input().touches();
    // A ring of no size never takes a finger.
    if (touches.empty() || !usable()) {
        if (!isResetPreviously) {
            Reset();
            isResetPreviously = true;
        }
        return;
    }
    hasTouchOnButton = false;
    isResetPreviously = false;
    for (const pf::Touch& t : touches) {
        touch = t;
        touchPositionFinger = t.position - touchOffset;
        isHitOnRect = areaAvailable.contains(t.position);
        // The first listed touch inside the area wins; setting `lastFingerId` makes this test fail
        // for the others. The area is tested with the raw position, while the ring and thumb use
        // the one less touchOffset.
        if (isHitOnRect && lastFingerId == -1) {
            hasTouchOnButton = true;
            lastFingerId = t.fingerId;
            if (!isThumbAreaAlwaysVisible)
                startRoutine(fadeIn(guiThumbArea, timeFadeInThumbArea, alphaInitialThumbArea));
            if (!isThumbFingerAlwaysVisible)
                startRoutine(fadeIn(guiThumbFinger, timeFadeInThumbFinger, alphaInitialThumbFinger));
            // A dynamic ring is only placed in this frame, so the outputs stay zero until the next
            // one measures the finger from the new centre. A fixed ring gives a direction at once.
            if (isDynamicLocation)
                showThumbArea(touchPositionFinger);
            else
                showThumbFinger(touchPositionFinger);
            continue;
        }
        if (isHitOnRect && t.fingerId == lastFingerId) {
            hasTouchOnButton = true;
            showThumbFinger(touchPositionFinger);
            continue;
        }
        // The holding finger has left the area while still down, which releases the joystick.
        // Since `lastFingerId` is -1 again, a finger that comes back into the area takes it anew.
        if (t.fingerId == lastFingerId) {
            Reset();
            isResetPreviously = true;
        }
    }
    // Catches a holding finger that was lifted while others stay on the screen: the list is not
    // empty, but none of its entries matches `lastFingerId`.
    if (!hasTouchOnButton) {
        Reset();
        isResetPreviously = true;
    }
}

}  // namespace city
