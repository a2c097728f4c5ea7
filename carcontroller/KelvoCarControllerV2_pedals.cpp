// The player's side of the car: on-screen pedals and steering, the dashboard and the GUI pass.
#include <cmath>
#include <sstream>
#include <string>

#include "carcontroller/KelvoCarControllerV2.h"
#include "carcontroller/KelvoMobileButtons.h"
#include "platform/base/log.h"
#include "platform/gui/gui.h"
#include "platform/math/scalar.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"

namespace city {

namespace {

// Returns null for an empty reference and for an object without that component, so a caller can
// store the result directly as an absent pedal.
template <class Pedal>
Pedal* pedalOn(const pf::Ref<pf::Object>& o) {
    pf::Object* obj = o.get();
    return obj ? obj->getComponent<Pedal>() : nullptr;
}

// A missing pedal leaves its input as it was.
template <class Pedal>
void readPedals(KelvoCarControllerV2& c, const pf::Ref<Pedal>& gas, const pf::Ref<Pedal>& brake,
                const pf::Ref<Pedal>& left, const pf::Ref<Pedal>& right, const pf::Ref<Pedal>& handbrake,
                const pf::Ref<Pedal>& boost) {
    // Gas is held at 0 while the gear changes, even with the pedal down; the brake below has no
    // such cut.
    if (const Pedal* p = gas.get()) c.gasInput = c.changingGear ? 0.f : p->input;
    if (const Pedal* p = brake.get()) c.brakeInput = p->input;
    // With tilt or the on-screen wheel active, steerInput belongs to MobileSteeringInputs or
    // SteeringWheelControlling, and writing it here would overwrite their value.
    if (!c.useAccelerometerForSteer && !c.steeringWheelControl) {
        const Pedal* l = left.get();
        const Pedal* r = right.get();
        // One arrow is enough to steer, the missing one counting as 0. Equal presses cancel: right
        // 1 and left 1 give 0, while left 1 alone gives -1.
        if (l || r) c.steerInput = (r ? r->input : 0.f) - (l ? l->input : 0.f);
    }
    // The analogue press becomes a switch: 0.1 or less is off, anything above it is fully on.
    if (const Pedal* p = handbrake.get()) c.handbrakeInput = p->input > 0.1f ? 1.f : 0.f;
    // The result is a factor that rests at 1, not 0. A press up to 0.5 still gives 1, 0.6 gives
    // 1.2, and 0.75 or more gives 1.5.
    if (const Pedal* p = boost.get()) c.boostInput = pf::clamp(2 * p->input, 1.f, 1.5f);
}

template <class Pedal>
void show(const pf::Ref<Pedal>& pedal, bool on) {
    // onGUI asks for the same state on every pass, so setActive is called only when the object's
    // own flag really differs. A missing pedal is skipped.
    if (Pedal* p = pedal.get(); p && p->object().activeSelf() != on) p->object().setActive(on);
}

// Rounds up, not to the nearest: 2.1 shows as 3 and -2.7 as -2.
std::string rounded(float v) {
    return std::to_string(static_cast<long long>(std::ceil(v)));
}

// Uses the stream's default format of six significant digits, which keeps the fraction that small
// tilt values need.
std::string plain(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

// Dashboard

void KelvoCarControllerV2::DashboardInit() {
    // Clearing dashBoard is how both failures below switch the feature off; this check then makes
    // a repeated call do nothing.
    if (!dashBoard) return;
    auto* inputs = world().findObjectOfType<KelvoDashboardInputs>();
    if (!inputs) {
        pf::logOnce(pf::LogLevel::Error, "KelvoCarControllerV2:nodashboard",
                    "KelvoCarControllerV2 on '" + object().name() +
                        "': the scene has no KelvoDashboardInputs; the dashboard is switched off");
        dashBoard = false;
        return;
    }
    UIInputs = inputs;
    // GetNeedles has to run before takeNeedles, because it fills the typed needle references that
    // takeNeedles copies.
    inputs->GetNeedles();
    if (!takeNeedles()) {
        pf::logOnce(pf::LogLevel::Error, "KelvoCarControllerV2:noneedles",
                    "KelvoCarControllerV2 on '" + object().name() +
                        "': the dashboard has no needles for type " + std::to_string(_dashboardType) +
                        "; the dashboard is switched off");
        dashBoard = false;
    }
}

// Copies the pair chosen by _dashboardType and succeeds only if both needles exist. GetNeedles
// fills its pair by the dashboard's own _UIType, so the two settings must agree: with _UIType 0
// and _dashboardType 1, GetNeedles has not filled the pair that is read here.
bool KelvoCarControllerV2::takeNeedles() {
    const KelvoDashboardInputs* inputs = UIInputs.get();
    if (!inputs) return false;
    if (_dashboardType == 1) {
        RPMNeedleVosk = inputs->RPMNeedleVosk;
        KMHNeedleVosk = inputs->KMHNeedleVosk;
        return RPMNeedleVosk && KMHNeedleVosk;
    }
    RPMNeedle = inputs->RPMNeedleUI;
    KMHNeedle = inputs->KMHNeedleUI;
    return RPMNeedle && KMHNeedle;
}

// Resolves the needles again on each call, since they may have gone after DashboardInit. Then it
// publishes the readings and turns the needles. Losing either needle or the inputs turns the whole
// dashboard off.
void KelvoCarControllerV2::DashboardGUI() {
    KelvoDashboardInputs* inputs = UIInputs.get();
    pf::Transform* rpmNeedle = nullptr;
    pf::Transform* kmhNeedle = nullptr;
    if (_dashboardType == 1) {
        if (pf::Object* o = RPMNeedleVosk.get()) rpmNeedle = &o->transform();
        if (pf::Object* o = KMHNeedleVosk.get()) kmhNeedle = &o->transform();
    } else {
        if (pf::RectTransform* r = RPMNeedle.get()) rpmNeedle = &r->transform();
        if (pf::RectTransform* r = KMHNeedle.get()) kmhNeedle = &r->transform();
    }
    if (!inputs || !rpmNeedle || !kmhNeedle) {
        pf::logOnce(pf::LogLevel::Error, "KelvoCarControllerV2:noneedles",
                    "KelvoCarControllerV2 on '" + object().name() +
                        "': the dashboard has no needles for type " + std::to_string(_dashboardType) +
                        "; the dashboard is switched off");
        dashBoard = false;
        return;
    }
    inputs->RPM = engineRPM;
    inputs->KMH = speed;
    const pf::WheelCollider* fl = FrontLeftWheelCollider.get();
    // Reverse is read from the front left wheel, not from currentGear. At -10 rpm or below the
    // dashboard gets -1; a slow roll back at -5 rpm, or a missing wheel, still reports the current
    // gear.
    inputs->Gear = fl && fl->rpm() <= -10 ? -1.f : static_cast<float>(currentGear);

    // The sweep starts at two thirds of minEngineRPM. With limits 1500 and 6000, 1000 rpm gives
    // the minimum angle, and 6000 rpm gives 5000 / 7500, two thirds of the way to the maximum
    // angle.
    RPMNeedleRotation = pf::lerp(minimumRPMNeedleAngle, maximumRPMNeedleAngle,
                                 (engineRPM - minEngineRPM / 1.5f) / (minEngineRPM + maxEngineRPM));
    KMHNeedleRotation = pf::lerp(minimumKMHNeedleAngle, maximumKMHNeedleAngle, speed / maxspeed);
    // The rev needle closes a share of the remaining gap on each call, a tenth of it at 0.02 s, so
    // it trails sudden rev changes. The speed needle is set directly.
    smoothedNeedleRotation =
        pf::lerp(smoothedNeedleRotation, RPMNeedleRotation, 5 * world().time().deltaTime);
    // Only z is replaced; x and y are read back first so that a tilted dashboard keeps its
    // orientation.
    const pf::Vec3 r = rpmNeedle->eulerAngles();
    rpmNeedle->setEulerAngles({r.x, r.y, -smoothedNeedleRotation});
    const pf::Vec3 k = kmhNeedle->eulerAngles();
    kmhNeedle->setEulerAngles({k.x, k.y, -KMHNeedleRotation});
}

// Pedals

void KelvoCarControllerV2::FindButtons() {
    // Resolves the holder's buttons into the pedal references that readPedals and onGUI use.
    // Without a holder it returns early and leaves the references as they were.
    KelvoMobileButtons* holder = KelvoMobileButtons::singleton.get();
    if (!holder) {
        pf::logOnce(pf::LogLevel::Warning, "KelvoCarControllerV2:nobuttons",
                    "KelvoCarControllerV2 on '" + object().name() +
                        "': the scene has no KelvoMobileButtons; the car gets no pedals");
        return;
    }
    // Only the set for the current type is filled. After a change of _mobileControllerType this
    // must run again, or the other set stays as it was.
    if (_mobileControllerType == 0) {
        gasPedalUI = pedalOn<KelvoUIController>(holder->gasButton);
        brakePedalUI = pedalOn<KelvoUIController>(holder->brakeButton);
        leftArrowUI = pedalOn<KelvoUIController>(holder->leftButton);
        rightArrowUI = pedalOn<KelvoUIController>(holder->rightButton);
        handbrakeUI = pedalOn<KelvoUIController>(holder->handbrakeButton);
        // The boost button is optional: without one, the earlier reference is kept instead of
        // being cleared.
        if (holder->boostButton) boostUI = pedalOn<KelvoUIController>(holder->boostButton);
    } else {
        gasPedal = pedalOn<KelvoVoskController>(holder->gasButton);
        brakePedal = pedalOn<KelvoVoskController>(holder->brakeButton);
        leftArrow = pedalOn<KelvoVoskController>(holder->leftButton);
        rightArrow = pedalOn<KelvoVoskController>(holder->rightButton);
        handbrakeGui = pedalOn<KelvoVoskController>(holder->handbrakeButton);
        if (holder->boostButton) boostGui = pedalOn<KelvoVoskController>(holder->boostButton);
    }
}

// Reads the set that FindButtons fills for type 0. If those references are empty, no input
// changes.
void KelvoCarControllerV2::UIControlling() {
    readPedals(*this, gasPedalUI, brakePedalUI, leftArrowUI, rightArrowUI, handbrakeUI, boostUI);
}

// Same mapping for the set that FindButtons fills for the other types.
void KelvoCarControllerV2::VoskControlling() {
    readPedals(*this, gasPedal, brakePedal, leftArrow, rightArrow, handbrakeGui, boostGui);
}

// Writes steerInput only in tilt mode, when readPedals leaves it alone. A tilt of 0.2 with a
// multiplier of 2 steers by 0.4.
void KelvoCarControllerV2::MobileSteeringInputs() {
    // Not clamped: the steer angle is.
    if (useAccelerometerForSteer) steerInput = world().input().acceleration().x * gyroTiltMultiplier;
}

// On-screen steering wheel

void KelvoCarControllerV2::SteeringWheelInit() {
    const float w = static_cast<float>(pf::Screen::width(world()));
    const float h = static_cast<float>(pf::Screen::height(world()));
    // The wheel is a square sized from the screen width. A steeringWheelGuiScale of 256 makes its
    // side the width / 2.7, so 1080 pixels give 400.
    _steeringWheelGuiScale = w / 2.7f * steeringWheelGuiScale / 256;
    // Guards the division when the width is 0. For the 400 pixel wheel on a 1080 pixel screen the
    // nudge is about 0.37 of a pixel.
    const float nudge = w > 0 ? _steeringWheelGuiScale / w : 0.f;
    steeringWheelTextureRect = {steeringWheelXOffset + nudge,
                                h - _steeringWheelGuiScale - steeringWheelYOffset, _steeringWheelGuiScale,
                                _steeringWheelGuiScale};
    const pf::Vec2 c = steeringWheelTextureRect.center();
    // The rectangle counts y downwards from the top, while touches count it upwards from the
    // bottom, so the centre is flipped for touch maths. On a 1920 pixel high screen, a 400 pixel
    // wheel with offset 20 has its top at 1500, its centre at 1700, and a touch centre of 220.
    steeringWheelWheelCenter = {c.x, h - c.y};
    steeringWheelsteerAngle = 0;
    steeringWheelIsTouching = false;
}

// Works as a small state machine: a free wheel looks for a new touch on it, a held wheel follows
// that finger, and a released one turns back to centre. SteeringWheelInit must have set the
// rectangle and centre first.
void KelvoCarControllerV2::SteeringWheelControlling() {
    const pf::Input& in = world().input();
    const float h = static_cast<float>(pf::Screen::height(world()));
    const pf::Vec2 up{0, 1};
    if (!steeringWheelIsTouching) {
        for (const pf::Touch& t : in.touches()) {
            // Only a touch that begins on the wheel can take it; a finger sliding in from
            // elsewhere is ignored. The first match wins, and other fingers cannot take over until
            // it is released.
            if (t.phase != pf::TouchPhase::Began) continue;
            if (!steeringWheelTextureRect.contains({t.position.x, h - t.position.y})) continue;
            touchId = t.fingerId;
            touchPos = t.position;
            // Remembers where the finger landed, so the wheel turns by the movement from there and
            // does not jump to the finger.
            steeringWheelOldAngle = pf::angle(up, t.position - steeringWheelWheelCenter);
            steeringWheelIsTouching = true;
            break;
        }
    }
    if (!steeringWheelIsTouching) {
        const float step = steeringWheelResetPosspeed * world().time().deltaTime;
        // Closer to centre than one step, the angle is set to 0. Subtracting a full step would
        // overshoot and make the wheel swing from side to side: with a step of 4, an angle of 3
        // would become -1.
        if (std::abs(steeringWheelsteerAngle) < step) {
            steeringWheelsteerAngle = 0;
            return;
        }
        steeringWheelsteerAngle -= steeringWheelsteerAngle > 0 ? step : -step;
    } else {
        const pf::Touch* grip = nullptr;
        // The touch is looked up by finger id on each call, because its place in the list can
        // change as other fingers come and go.
        for (const pf::Touch& t : in.touches())
            if (t.fingerId == touchId) grip = &t;
        // A finger that has vanished from the list counts as released too; otherwise the wheel
        // would stay held for good. The return to centre starts on the next call.
        if (!grip || grip->phase == pf::TouchPhase::Ended || grip->phase == pf::TouchPhase::Canceled) {
            steeringWheelIsTouching = false;
            touchId = -1;
        } else {
            touchPos = grip->position;
            const pf::Vec2 offset = touchPos - steeringWheelWheelCenter;
            const float a = pf::angle(up, offset);
            // Within 20 units of the centre a tiny movement swings the angle widely, so such
            // positions do not turn the wheel.
            if (offset.length() > 20) {
                const float turn = a - steeringWheelOldAngle;
                // The side of the centre decides the sign. Moving from 30 to 50 degrees off
                // vertical on the right side is clockwise and lowers the wheel angle by 20; the
                // same change on the left raises it by 20.
                steeringWheelsteerAngle += touchPos.x <= steeringWheelWheelCenter.x ? turn : -turn;
                // Clamping the stored angle, not just the result, means turning back takes effect
                // at once after the finger has gone past the limit.
                steeringWheelsteerAngle = pf::clamp(steeringWheelsteerAngle, -steeringWheelMaximumsteerAngle,
                                                    steeringWheelMaximumsteerAngle);
                steeringWheelOldAngle = a;
            }
        }
    }
    // Positive wheel angles mean left and positive steerInput means right, hence the minus. An
    // angle of -20 with a maximum of 200 steers by 0.1. A maximum of 0 would divide by zero, so
    // steerInput is then left alone.
    if (steeringWheelMaximumsteerAngle != 0)
        steerInput = -steeringWheelsteerAngle / steeringWheelMaximumsteerAngle;
}

// The GUI pass

void KelvoCarControllerV2::onGUI() {
    // Decides which controls are visible from the steering mode, draws the wheel, and finally the
    // demo panel. The font sizes are set before the canControl check, so they apply even for a car
    // that draws nothing.
    pf::Gui& g = pf::Gui::of(*this);
    // The shared skin: everything drawn after this in the pass sees it too.
    g.skin().label.fontSize = 12;
    g.skin().box.fontSize = 12;
    if (!canControl) return;

    const bool kindUI = _mobileControllerType == 0;
    auto showArrows = [&](bool on) {
        if (kindUI) {
            show(leftArrowUI, on);
            show(rightArrowUI, on);
        } else {
            show(leftArrow, on);
            show(rightArrow, on);
        }
    };
    auto showHandbrake = [&] {
        if (kindUI)
            show(handbrakeUI, true);
        else
            show(handbrakeGui, true);
    };
    if (mobileController && !useAccelerometerForSteer) {
        if (kindUI) {
            show(gasPedalUI, true);
            show(brakePedalUI, true);
        } else {
            show(gasPedal, true);
        }
        // The on-screen wheel steers instead of the arrows; they are not flipped on and off in one pass.
        showArrows(!steeringWheelControl);
        showHandbrake();
    } else if (mobileController) {
        // Tilt steering needs no arrows. For the other pedal type, the brake pedal is moved to the
        // place the hidden left arrow leaves free.
        showArrows(false);
        showHandbrake();
        if (!kindUI)
            if (KelvoVoskController* b = brakePedal.get())
                if (const KelvoVoskController* l = leftArrow.get())
                    b->transform().setPosition(l->transform().position());
        // Tilt wins over the on-screen wheel: if both were chosen, the wheel is switched off here,
        // before the drawing step below tests it.
        steeringWheelControl = false;
    }

    if (steeringWheelControl && mobileController) {
        showArrows(false);
        // The rotation changes the matrix for everything drawn later, so it is saved and put back;
        // otherwise the demo panel would turn with the wheel.
        const pf::Mat4 saved = g.matrix();
        g.rotateAroundPivot(-steeringWheelsteerAngle,
                            steeringWheelTextureRect.center() + steeringWheelPivotPos);
        if (steeringWheelTexture) g.drawTexture(steeringWheelTextureRect, steeringWheelTexture.ptr);
        g.setMatrix(saved);
    }

    // Comes last, so a mode toggled by the panel's buttons affects the visibility of the controls
    // from the next pass on.
    if (demoGUI) demoPanel(g);
}

void KelvoCarControllerV2::demoPanel(pf::Gui& g) {
    const float w = static_cast<float>(pf::Screen::width(world()));
    // The shift centres the panel roughly. On a 1000 pixel wide screen it is 300, the text starts
    // at 300, and the box spans 290 to 690.
    const float shift = w / 2 - 200;
    const float x = w - 400 - shift;
    g.setColor(pf::Color::black());
    g.box({w - 410 - shift, 10, 400, 220});
    // The colour is shared by later drawing, so it must return to white or the labels would be
    // black on black.
    g.setColor(pf::Color::white());

    // Front wheels are shown only for FWD; every other drive type shows the rear pair. The steer
    // angle is taken from the front left wheel in both cases, and a missing wheel reads as 0.
    const bool front = _wheelTypeChoise == WheelType::FWD;
    const pf::WheelCollider* l = front ? FrontLeftWheelCollider.get() : RearLeftWheelCollider.get();
    const pf::WheelCollider* r = front ? FrontRightWheelCollider.get() : RearRightWheelCollider.get();
    const pf::WheelCollider* steer = FrontLeftWheelCollider.get();
    const pf::Vec3 tilt = world().input().acceleration();
    const std::string lines[] = {
        "Engine RPM : " + rounded(engineRPM),
        "speed : " + rounded(speed),
        "Horizontal Tilt : " + plain(tilt.x),
        "Vertical Tilt : " + plain(tilt.y),
        "Left Wheel RPM : " + rounded(l ? l->rpm() : 0.f),
        "Right Wheel RPM : " + rounded(r ? r->rpm() : 0.f),
        "Left Wheel Torque : " + rounded(l ? l->motorTorque : 0.f),
        "Right Wheel Torque : " + rounded(r ? r->motorTorque : 0.f),
        "Left Wheel brake : " + rounded(l ? l->brakeTorque : 0.f),
        "Right Wheel brake : " + rounded(r ? r->brakeTorque : 0.f),
        "Steer Angle : " + rounded(steer ? steer->steerAngle : 0.f),
    };
    float y = 10;
    // Eleven lines spaced 20 apart put the last at y 210, inside the box that ends at 230. Another
    // line would need a taller box.
    for (const std::string& line : lines) {
        g.label({x, y, 400, 150}, line);
        y += 20;
    }

    struct Bar {
        // The offset is measured leftwards from the right side, before the shift is applied.
        float offset, value;
        pf::Color color;
    };
    const Bar bars[] = {{30, gasInput, pf::Color::green()},
                        {45, brakeInput, pf::Color::red()},
                        {60, clutchInput, pf::Color::blue()}};
    pf::GuiStyle fill;
    for (const Bar& b : bars) {
        // Bars grow upwards from a fixed bottom at y 165: an input of 0.4 is 40 high with its top
        // at 125.
        const float height = 100 * b.value;
        fill.backgroundColor = b.color;
        g.box({w - b.offset - shift, 165 - height, 10, height}, {}, fill);
    }

    // These buttons ignore the shift and stay at the right edge of the screen. Both flags can end
    // up set; onGUI settles that on its next pass in favour of tilt.
    if (mobileController) {
        if (g.button({w - 275, 200, 250, 50}, "Use Accelerometer\nFor Steer"))
            useAccelerometerForSteer = !useAccelerometerForSteer;
        if (g.button({w - 275, 275, 250, 50}, "Use Steering Wheel"))
            steeringWheelControl = !steeringWheelControl;
    }
}

}  // namespace city
