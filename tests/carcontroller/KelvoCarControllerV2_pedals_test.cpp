// The player's side of the car controller: the pedal ramp of both pedal kinds, pedals to control values,
// tilt steering, the on-screen steering wheel, the dashboard needles, the pedal holder, the GUI pass and the
// desktop keys through the pedals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "carcontroller/KelvoDashboardInputs.h"
#include "carcontroller/KelvoMobileButtons.h"
#include "carcontroller/KelvoUIController.h"
#include "carcontroller/KelvoVoskController.h"
#include "platform/gui/gui.h"
#include "platform/input/input_bindings.h"
#include "platform/math/scalar.h"
#include "platform/render/render_system.h"
#include "player/CarCameraQuennelVersion.h"
#include "player/KelvoCarCameraConfig.h"
#include "tests/carcontroller/controller_world.h"

namespace city {
namespace {

using test::ControllerWorld;

// The frame step that the expected numbers are worked out from. A pedal at sensitivity 3 moves 3 /
// 60 = 0.05 a frame, so it needs 20 frames from rest to full.
constexpr float kDt = 1.f / 60.f;

// The scene's on-screen controls: a canvas with a "CarInput" panel holding the six pedal objects, each
// carrying both pedal kinds, and the holder that hands them out.
struct PedalWorld : ControllerWorld {
    // The parent of all the pedals. Switching it off makes every pedal inactive at once without
    // touching the pedals' own active flags.
    pf::Object* panel = nullptr;
    pf::Object* gas = nullptr;
    pf::Object* brake = nullptr;
    pf::Object* left = nullptr;
    pf::Object* right = nullptr;
    pf::Object* handbrake = nullptr;
    // Stays null unless the world is built with boost, and the holder then gets a null boost
    // button as well.
    pf::Object* boost = nullptr;
    KelvoMobileButtons* holder = nullptr;

    // Builds the pedals first and the holder last, because addHolder copies the object pointers as
    // they are at that moment.
    explicit PedalWorld(bool withBoost = false) {
        pf::Object* canvas = world.createObject("Canvas");
        canvas->addComponent<pf::Canvas>();
        panel = world.createObject("CarInput", &canvas->transform());
        panel->addComponent<pf::RectTransform>()->fillParent();
        // Left edge of the next pedal. Each is 100 wide with a gap of 20, so gas covers 0..100,
        // brake 120..220, left 240..340 and so on; touch positions in the tests depend on this
        // order.
        float x = 0;
        auto pedal = [&](const char* name) {
            pf::Object* o = world.createObject(name, &panel->transform());
            auto* rt = o->addComponent<pf::RectTransform>();
            // With both anchors and the pivot at the lower left corner, anchoredPosition is simply
            // the pedal's lower left corner measured from that of the panel.
            rt->anchorMin = rt->anchorMax = {0, 0};
            rt->pivot = {0, 0};
            rt->anchoredPosition = {x, 0};
            rt->sizeDelta = {100, 100};
            x += 120;
            o->addComponent<pf::UiImage>();
            o->addComponent<KelvoUIController>();
            o->addComponent<KelvoVoskController>();
            return o;
        };
        gas = pedal("Gas");
        brake = pedal("Brake");
        left = pedal("Left");
        right = pedal("Right");
        handbrake = pedal("Handbrake");
        if (withBoost) boost = pedal("Boost");
        addHolder();
    }

    // As a scene file makes it: the fields are set before it wakes.
    KelvoMobileButtons* addHolder() {
        pf::Object* h = world.createObject("MobileButtons");
        // A component added to an active object wakes at once, which would be before its button
        // fields are filled. Keeping the object inactive delays that until setActive(true) below.
        h->setActive(false);
        holder = h->addComponent<KelvoMobileButtons>();
        holder->gasButton = gas;
        holder->brakeButton = brake;
        holder->leftButton = left;
        holder->rightButton = right;
        holder->handbrakeButton = handbrake;
        holder->boostButton = boost;
        // Waking publishes the holder as the singleton from which cars take their pedals, so a car
        // has to be started after this point to find them.
        h->setActive(true);
        return holder;
    }

    // Dereferences without a check, so it is only for the pedal objects, which carry both kinds,
    // and not for the panel or a null boost.
    static KelvoUIController& ui(pf::Object* o) { return *o->getComponent<KelvoUIController>(); }
    static KelvoVoskController& vosk(pf::Object* o) { return *o->getComponent<KelvoVoskController>(); }
};

// Sets a pedal's value and keeps it there: the pedal's own ramp is switched off.
template <class Pedal>
void hold(pf::Object* o, float value) {
    auto* p = o->getComponent<Pedal>();
    // Disabling comes before the write, so that neither the ramp nor anything the pedal does on
    // being disabled can change the value afterwards.
    p->setEnabled(false);
    p->input = value;
}

// Loads the game's own key bindings instead of a made-up set, so the key tests also notice when
// the shipped file and the pedals' action names drift apart.
void useShippedBindings(pf::World& w) {
    pf::InputBindingsResult shipped = pf::InputBindings::loadFile(CITY_CONTENT_DIR "/bindings.json");
    // A failed ASSERT leaves only this helper, not the test that called it. The world then keeps
    // its former bindings, and the failure is still reported.
    ASSERT_TRUE(shipped.ok()) << shipped.error;
    w.input().setBindings(*shipped.bindings);
}

// ---- the pedals ----

TEST(Pedal, BothKindsRampAtTheirSensitivityAndClamp) {
    struct Case {
        // Change of input per second while pressed or released. The expected value is sensitivity
        // * frames / 60, kept within 0..1: at 6, five frames give 0.5 and two released frames take
        // off 0.2, leaving 0.3.
        float sensitivity;
        int pressFrames, releaseFrames;
        float afterPress, afterRelease;
    };
    const Case cases[] = {
        {3, 10, 0, 0.5f, 0.5f},  // half-way after a sixth of a second
        {3, 20, 0, 1, 1},        // full after a third of a second
        {3, 60, 10, 1, 0.5f},    // held long: clamped at 1, then falls at the same rate
        {3, 10, 40, 0.5f, 0},    // falls no lower than 0
        {6, 5, 2, 0.5f, 0.3f},   // the rate is the sensitivity
    };
    for (const Case& c : cases) {
        PedalWorld g;
        auto& ui = PedalWorld::ui(g.gas);
        auto& vosk = PedalWorld::vosk(g.gas);
        ui.sensitivity = vosk.sensitivity = c.sensitivity;
        // The two kinds are pressed in different ways: this one through its flag, the other
        // through the OnPress message sent to the object. After that both have to ramp
        // identically.
        ui.pressing = true;
        g.gas->sendMessage("OnPress", true);
        EXPECT_TRUE(vosk.pressing);
        g.frames(c.pressFrames);
        EXPECT_NEAR(ui.input, c.afterPress, 1e-4f) << c.sensitivity << " " << c.pressFrames;
        EXPECT_NEAR(vosk.input, c.afterPress, 1e-4f);
        ui.pressing = false;
        g.gas->sendMessage("OnPress", false);
        EXPECT_FALSE(vosk.pressing);
        // With zero release frames this advances nothing, so those rows check that letting go does
        // not by itself change the value.
        g.frames(c.releaseFrames);
        EXPECT_NEAR(ui.input, c.afterRelease, 1e-4f) << c.sensitivity << " " << c.releaseFrames;
        EXPECT_NEAR(vosk.input, c.afterRelease, 1e-4f);
    }
}

TEST(Pedal, APointerHeldOnTheRetainedUiPedalPressesIt) {
    PedalWorld g;
    // Pointer presses reach the pedals through the GUI system, so it must be installed first. The
    // frame after it gives the canvas a chance to be laid out before the first touch.
    pf::GuiSystem::install(g.world);
    g.frames(1);
    const float h = static_cast<float>(pf::Screen::height(g.world));
    auto& pedal = PedalWorld::ui(g.brake);  // canvas x 120..220, the bottom 100 pixels
    // The middle of the brake pedal: x is 120 + 50 and y is 50 up from the bottom, since touch
    // positions count upward.
    const int finger = g.world.input().fingerDown({170, 50});
    // Two frames leave room for the press to be noticed and for the ramp to take a step, whichever
    // of the two happens first within a frame.
    g.frames(2);
    EXPECT_TRUE(pedal.pressing);
    EXPECT_GT(pedal.input, 0);
    g.world.input().fingerUp(finger);
    g.frames(2);
    EXPECT_FALSE(pedal.pressing);
    // A finger elsewhere presses nothing.
    g.world.input().fingerDown({170, h - 50});
    // Same column as the brake pedal but near the top of the screen, so only the height separates
    // this touch from a press. The finger is never lifted and stays down for the rest of the test.
    g.frames(2);
    EXPECT_FALSE(pedal.pressing);
    // Hiding a held pedal lets it go.
    g.world.input().fingerDown({170, 50});
    // This is a second finger, joining the one still resting near the top. The pedal has to react
    // to it regardless of the first.
    g.frames(2);
    ASSERT_TRUE(pedal.pressing);
    // The release must happen during the call itself: no frame follows, and a hidden pedal could
    // not be counted on to update and let go later.
    g.brake->setActive(false);
    EXPECT_FALSE(pedal.pressing);
}

// ---- pedals to control values ----

TEST(CarControllerPedals, PedalsBecomeTheControlValuesForBothKinds) {
    struct Case {
        const char* what;
        // Pedal values before the call, followed further down by the control values expected after
        // it. Steering is right minus left, so 0.75 and 0.25 give 0.5, and two full arrows give 0.
        float gas, brake, left, right, handbrake, boost;
        bool changingGear;
        // The boost values fit twice the pedal held within 1..1.5: 0.3 gives 0.6 and is raised to
        // 1, 0.6 gives 1.2, and 1 gives 2 and is cut to 1.5. The neutral boost is therefore 1, not
        // 0.
        float gasInput, brakeInput, steerInput, handbrakeInput, boostInput;
    };
    const Case cases[] = {
        {"plain gas and brake", 0.5f, 0.25f, 0, 0, 0, 0, false, 0.5f, 0.25f, 0, 0, 1},
        {"no gas during a gear change", 1, 0, 0, 0, 0, 0, true, 0, 0, 0, 0, 1},
        {"left and right cancel", 0, 0, 1, 1, 0, 0, false, 0, 0, 0, 0, 1},
        {"half-ramped arrows", 0, 0, 0.25f, 0.75f, 0, 0, false, 0, 0, 0.5f, 0, 1},
        {"left alone", 0, 0, 0.4f, 0, 0, 0, false, 0, 0, -0.4f, 0, 1},
        {"handbrake at 0.1 is off", 0, 0, 0, 0, 0.1f, 0, false, 0, 0, 0, 0, 1},
        {"handbrake past 0.1 is full", 0, 0, 0, 0, 0.11f, 0, false, 0, 0, 0, 1, 1},
        {"boost below half adds nothing", 0, 0, 0, 0, 0, 0.3f, false, 0, 0, 0, 0, 1},
        {"boost", 0, 0, 0, 0, 0, 0.6f, false, 0, 0, 0, 0, 1.2f},
        {"full boost is capped", 0, 0, 0, 0, 0, 1, false, 0, 0, 0, 0, 1.5f},
    };
    // Kind 0 uses the KelvoUIController pedals and UIControlling, kind 1 the KelvoVoskController
    // pedals and VoskControlling. Both must turn the same table into the same results.
    for (int kind = 0; kind < 2; ++kind) {
        for (const Case& c : cases) {
            PedalWorld g(true);
            KelvoCarControllerV2* car = g.carUnstarted();
            // Has to be set before the first frame, because the car picks up the pedals of its
            // kind when it starts.
            car->_mobileControllerType = kind;
            car->runEngineAtAwake = false;
            g.frames(1);
            // Writes only to the pedal kind under test. The other kind on the same object stays at
            // rest, so reading the wrong one would show up as a zero.
            auto set = [&](pf::Object* o, float v) {
                if (kind == 0)
                    hold<KelvoUIController>(o, v);
                else
                    hold<KelvoVoskController>(o, v);
            };
            set(g.gas, c.gas);
            set(g.brake, c.brake);
            set(g.left, c.left);
            set(g.right, c.right);
            set(g.handbrake, c.handbrake);
            set(g.boost, c.boost);
            // Written after the only frame and directly before the call, so the gearbox gets no
            // chance to change it in between.
            car->changingGear = c.changingGear;
            if (kind == 0)
                car->UIControlling();
            else
                car->VoskControlling();
            EXPECT_NEAR(car->gasInput, c.gasInput, 1e-5f) << c.what << " kind " << kind;
            EXPECT_NEAR(car->brakeInput, c.brakeInput, 1e-5f) << c.what << " kind " << kind;
            EXPECT_NEAR(car->steerInput, c.steerInput, 1e-5f) << c.what << " kind " << kind;
            // Compared exactly, because the handbrake is a switch: 0 up to and including 0.1, and
            // 1 above it. No in-between value is acceptable.
            EXPECT_EQ(car->handbrakeInput, c.handbrakeInput) << c.what << " kind " << kind;
            EXPECT_NEAR(car->boostInput, c.boostInput, 1e-5f) << c.what << " kind " << kind;
        }
    }
}

TEST(CarControllerPedals, EachKindTakesOnlyItsOwnPedalsAndBoostOnlyWhenHeld) {
    for (int kind = 0; kind < 2; ++kind) {
        PedalWorld g;  // no boost object
        KelvoCarControllerV2* car = g.carUnstarted();
        car->_mobileControllerType = kind;
        g.frames(1);
        // Each kind has its own set of fields on the car. One set is filled and the other must
        // stay null, so leftovers of the other kind cannot steer the car.
        EXPECT_EQ(car->gasPedalUI.get() != nullptr, kind == 0);
        EXPECT_EQ(car->handbrakeUI.get() != nullptr, kind == 0);
        EXPECT_EQ(car->gasPedal.get() != nullptr, kind == 1);
        EXPECT_EQ(car->rightArrow.get() != nullptr, kind == 1);
        EXPECT_FALSE(car->boostUI);
        EXPECT_FALSE(car->boostGui);
        // Both methods are called for each kind, so one of them always meets a full set of null
        // pedals and has to cope with it.
        car->UIControlling();
        car->VoskControlling();
        EXPECT_EQ(car->boostInput, 1) << "a missing boost pedal leaves the boost as it was";
    }
}

TEST(CarControllerPedals, TheHandbrakeJumpsToFullOnceItsRampPassesATenth) {
    PedalWorld g;
    KelvoCarControllerV2* car = g.car();
    PedalWorld::ui(g.handbrake).pressing = true;
    // The next frame would bring the ramp to about 0.10, where rounding decides which side of the
    // limit it falls on. The test therefore checks at 0.05 and then at 0.15, skipping the step
    // between.
    g.frames(1);  // 0.05
    EXPECT_EQ(car->handbrakeInput, 0);
    g.frames(2);  // 0.15
    EXPECT_EQ(car->handbrakeInput, 1);
}

TEST(CarControllerPedals, HoldingGasThroughAGearChangeGivesNoGasUntilItEnds) {
    PedalWorld g;
    KelvoCarControllerV2* car = g.car();
    PedalWorld::ui(g.gas).pressing = true;
    // Set on the first frame that shows a gear change. Without it, a car that never shifts would
    // pass the remaining checks without testing anything.
    bool sawChange = false;
    // Gives the car up to ten seconds to reach its first gear change and stops as soon as one is
    // seen.
    for (int i = 0; i < 600 && !sawChange; ++i) {
        g.frames(1);
        if (car->changingGear) {
            sawChange = true;
        } else if (i > 20) {
            // Checked only once more than 20 frames have passed, because the pedal needs that many
            // at 0.05 each to reach exactly 1.
            EXPECT_EQ(car->gasInput, 1);
        }
    }
    ASSERT_TRUE(sawChange);
    g.frames(1);  // the gearbox starts the change after the pedals were read
    // Gas is checked before each step, so every frame that ends with the change still under way is
    // covered. The loop ends only when the gearbox clears the flag.
    while (car->changingGear) {
        EXPECT_EQ(car->gasInput, 0);
        g.frames(1);
    }
    // In the frame where the change ends, the pedals may already have been read as gas 0. One more
    // frame makes the car read them again.
    g.frames(1);
    EXPECT_EQ(car->gasInput, 1);
    EXPECT_GT(ControllerWorld::forwardSpeed(*car), 5) << "the gas pedal drives the car";
}

TEST(CarControllerPedals, WithoutAHolderTheCarGetsNoPedalsAndRunsOn) {
    ControllerWorld g;
    // Must exist before the car is made, since the message is logged while the car sets itself up.
    pf::LogCapture log;
    KelvoCarControllerV2* car = g.car();
    EXPECT_FALSE(car->gasPedalUI);
    EXPECT_FALSE(car->leftArrowUI);
    EXPECT_TRUE(car->isActiveAndEnabled());
    EXPECT_EQ(log.count("the scene has no KelvoMobileButtons"), 1);
    g.frames(60);
    EXPECT_EQ(car->gasInput, 0);
    EXPECT_EQ(car->steerInput, 0);
    // The count is taken again after 60 more frames, to show that the missing holder is reported
    // once and not on each frame.
    EXPECT_EQ(log.count("the scene has no KelvoMobileButtons"), 1);
}

TEST(CarControllerPedals, WithoutAutoFindTheTemplatesPedalsStay) {
    PedalWorld g;
    KelvoCarControllerV2* car = g.carUnstarted();
    // Turns off the lookup through the holder. The world does have a holder with pedals, so a
    // filled field here could only come from that lookup. The template's own field is null and
    // must stay so.
    car->autoFindButtons = false;
    g.frames(1);
    EXPECT_FALSE(car->gasPedalUI);
}

// ---- the holder ----

TEST(MobileButtons, TheHolderHidesItselfAndReadsEmptyOnceGone) {
    ControllerWorld g;
    pf::Object* o = g.world.createObject("MobileButtons");
    auto* holder = o->addComponent<KelvoMobileButtons>();
    // True without running a frame: the object is active, so the component wakes inside
    // addComponent and registers itself there.
    EXPECT_EQ(KelvoMobileButtons::singleton.get(), holder);
    // Only the object holding the references is hidden. The pedals are separate objects and are
    // not affected by this.
    EXPECT_FALSE(o->activeSelf());
    g.world.destroy(o);
    // Lets the destroy take effect. The singleton is a reference that then reads as empty, not as
    // a pointer to a dead object.
    g.frames(1);
    EXPECT_FALSE(KelvoMobileButtons::singleton);
    // A car set up after that gets no pedals and no crash.
    KelvoCarControllerV2* car = g.car();
    EXPECT_FALSE(car->gasPedalUI);
}

TEST(MobileButtons, ChangeCameraStepsTheDrivingRigsViewWhenThereIsOne) {
    ControllerWorld g;
    pf::Object* o = g.world.createObject("MobileButtons");
    auto* holder = o->addComponent<KelvoMobileButtons>();
    // The call has to tolerate three stages in turn: no rig at all, a rig whose Config is still
    // empty, and finally a rig with a config to step.
    holder->ChangeCamera();  // no rig: nothing happens

    pf::Object* pivot = g.world.createObject("Pivot");
    auto* rig = pivot->addComponent<CarCameraQuennelVersion>();
    holder->ChangeCamera();  // a rig without a vehicle: nothing happens
    pf::Object* vehicle = g.world.createObject("Vehicle");
    auto* config = vehicle->addComponent<KelvoCarCameraConfig>();
    rig->Config = config;
    holder->ChangeCamera();
    // The view index starts at 0 and runs round three views: 1, 2, then back to 0. A fourth view
    // would break the last check of this test.
    EXPECT_EQ(config->PositionCamera, 1);
    holder->ChangeCamera();
    EXPECT_EQ(config->PositionCamera, 2);
    holder->ChangeCamera();
    EXPECT_EQ(config->PositionCamera, 0);
}

// ---- tilt steering ----

TEST(CarControllerTilt, TiltSteersAndTheArrowsAreHiddenAndIgnored) {
    for (int kind = 0; kind < 2; ++kind) {
        PedalWorld g;
        KelvoCarControllerV2* car = g.carUnstarted();
        car->_mobileControllerType = kind;
        car->useAccelerometerForSteer = true;
        // Both steering modes are requested at once, to find out which has priority. The car is
        // expected to clear this flag itself.
        car->steeringWheelControl = true;
        g.frames(1);
        if (kind == 0)
            hold<KelvoUIController>(g.right, 1);
        else
            hold<KelvoVoskController>(g.right, 1);
        // The sideways tilt of 0.3 is doubled to a steering value of 0.6. The right arrow is held
        // at 1 meanwhile, so any share it had in the result would push it past 0.6.
        g.world.input().setAcceleration({0.3f, -0.5f, 0});
        g.frames(2);
        EXPECT_NEAR(car->steerInput, 0.6f, 1e-5f) << "kind " << kind;
        EXPECT_FALSE(g.left->activeSelf());
        EXPECT_FALSE(g.right->activeSelf());
        EXPECT_TRUE(g.handbrake->activeSelf());
        EXPECT_FALSE(car->steeringWheelControl) << "tilt wins over the wheel";
        if (kind == 1) {
            // For the second kind the brake pedal and the left arrow end up in the same place.
            // They do not collide on the screen because the arrow is hidden while tilt is on.
            EXPECT_EQ(g.brake->transform().position(), g.left->transform().position());
        }
        // Tilt off: the arrows are back and steer.
        car->useAccelerometerForSteer = false;
        // The tilt of 0.3 is still set, so a steering value of 1 rather than 0.6 proves that tilt
        // is no longer read. The 1 is the value held on the right arrow since before it was
        // hidden.
        g.frames(1);
        EXPECT_TRUE(g.left->activeSelf());
        EXPECT_TRUE(g.right->activeSelf());
        EXPECT_NEAR(car->steerInput, 1, 1e-5f);
    }
}

// ---- the on-screen steering wheel ----

struct WheelWorld : PedalWorld {
    KelvoCarControllerV2* car = nullptr;
    // Measured with y counting upward, unlike the GUI rectangle of the wheel. Taken once after the
    // first frame, so it holds as long as the screen size does not change.
    pf::Vec2 centre;  // touch pixels
    WheelWorld() {
        car = carUnstarted();
        // Set before the first frame, because the wheel's size and centre are worked out when the
        // car starts. Later the tests rely on the copied centre.
        car->steeringWheelControl = true;
        car->runEngineAtAwake = false;
        frames(1);
        centre = car->steeringWheelWheelCenter;
    }
};

TEST(CarControllerSteeringWheel, TheLayoutFollowsTheScreen) {
    WheelWorld g;
    const float w = static_cast<float>(pf::Screen::width(g.world));
    const float h = static_cast<float>(pf::Screen::height(g.world));
    // The wheel is a square whose side is the screen width divided by 2.7. For a width of 1080
    // that would be 400 pixels.
    const float s = w / 2.7f;
    EXPECT_NEAR(g.car->_steeringWheelGuiScale, s, 1e-3f);
    const pf::Rect r = g.car->steeringWheelTextureRect;
    // s / w is 1 / 2.7 on any screen, so the left edge lies about 30.37 pixels in. This follows
    // the controller's own formula, and dropping the small term would miss the tolerance.
    EXPECT_NEAR(r.x, 30 + s / w, 1e-3f);
    // GUI y counts down from the top, so this puts the lower edge of the wheel 30 pixels above the
    // bottom of the screen.
    EXPECT_NEAR(r.y, h - s - 30, 1e-3f);
    EXPECT_NEAR(r.width, s, 1e-3f);
    EXPECT_NEAR(r.height, s, 1e-3f);
    EXPECT_NEAR(g.centre.x, r.x + s / 2, 1e-3f);
    EXPECT_NEAR(g.centre.y, h - (r.y + s / 2), 1e-3f) << "touch coordinates";
    EXPECT_EQ(g.car->steeringWheelsteerAngle, 0);
    EXPECT_FALSE(g.car->steeringWheelIsTouching);
}

TEST(CarControllerSteeringWheel, ATouchNearTheCentreDoesNotTurnTheWheel) {
    WheelWorld g;
    pf::Input& in = g.world.input();
    // About 7 pixels from the centre: well inside the wheel's rectangle, so it counts as a grip
    // even though it is too close to turn anything.
    const int f = in.fingerDown(g.centre + pf::Vec2{5, 5});
    g.frames(1);
    EXPECT_TRUE(g.car->steeringWheelIsTouching);
    EXPECT_EQ(g.car->touchId, f);
    // These points lie on different sides of the centre and at most about 19.2 pixels from it. So
    // near the centre a tiny movement is a huge change of angle, and the wheel has to ignore it.
    for (pf::Vec2 p : {pf::Vec2{-10, 10}, pf::Vec2{-15, -12}, pf::Vec2{12, -5}}) {
        in.fingerMove(f, g.centre + p);
        g.frames(1);
        EXPECT_EQ(g.car->steeringWheelsteerAngle, 0);
    }
}

TEST(CarControllerSteeringWheel, TurningTheGripSteersAndReleasingReturnsItToStraight) {
    WheelWorld g;
    pf::Input& in = g.world.input();
    // From above the centre to its left: a quarter turn to the left.
    const int f = in.fingerDown(g.centre + pf::Vec2{0, 100});
    // Lets the car record the angle at which the grip began. The wheel turns by the change from
    // there, not by the absolute angle of the finger.
    g.frames(1);
    in.fingerMove(f, g.centre + pf::Vec2{-100, 0});
    g.frames(1);
    // Left turns count as positive angles, while steering is negative to the left. The relation is
    // steer = -angle / 180, so 90 degrees gives -0.5.
    EXPECT_NEAR(g.car->steeringWheelsteerAngle, 90, 1e-3f);
    EXPECT_NEAR(g.car->steerInput, -0.5f, 1e-5f);
    // On to straight below the centre: the wheel is at its limit.
    in.fingerMove(f, g.centre + pf::Vec2{-1, -100});
    // The finger is one pixel left of straight below, because exactly below could be read as +180
    // or -180. That pixel is worth about 0.57 degrees, which is why the check allows 0.6.
    g.frames(1);
    EXPECT_NEAR(g.car->steeringWheelsteerAngle, 180, 0.6f);
    in.fingerMove(f, g.centre + pf::Vec2{-100, 0});  // back up the left side: it turns back
    g.frames(1);
    EXPECT_NEAR(g.car->steeringWheelsteerAngle, 90, 0.1f);
    in.fingerMove(f, g.centre + pf::Vec2{0, 100});
    // Stopping above the centre splits the way from left to right into two quarter turns. A single
    // jump across would be a half turn, whose direction cannot be told.
    g.frames(1);
    in.fingerMove(f, g.centre + pf::Vec2{100, 0});  // on down the right side: a turn to the right
    g.frames(1);
    EXPECT_NEAR(g.car->steeringWheelsteerAngle, -90, 0.1f);
    EXPECT_NEAR(g.car->steerInput, 0.5f, 1e-3f);
    const float turned = g.car->steeringWheelsteerAngle;
    in.fingerUp(f);
    // This frame only ends the grip. The wheel starts back on the next one, as the check against
    // exactly one step below requires.
    g.frames(1);
    EXPECT_FALSE(g.car->steeringWheelIsTouching);
    EXPECT_EQ(g.car->touchId, -1);
    // 200 / 60 is about 3.33 degrees a frame, so 90 degrees take 27 frames and the 200 frames that
    // follow are more than enough.
    const float step = 200 * kDt;
    g.frames(1);
    EXPECT_NEAR(g.car->steeringWheelsteerAngle, turned + step, 1e-3f) << "back at 200 degrees a second";
    g.frames(200);
    // Exactly 0, so the return has to stop at straight and must not swing back and forth around it
    // by a fraction of a step.
    EXPECT_EQ(g.car->steeringWheelsteerAngle, 0);
    // The last step to straight leaves the steering of the frame before.
    EXPECT_LT(g.car->steerInput, 2 * step / 180);
    // The leftover steering is below about 0.037 and still on the right-hand side, which shows
    // that the return never crossed over to a left turn.
    EXPECT_GE(g.car->steerInput, 0);
}

TEST(CarControllerSteeringWheel, ATouchThatBeginsOutsideTheWheelIsNoGrip) {
    WheelWorld g;
    const float w = static_cast<float>(pf::Screen::width(g.world));
    // The lower right corner, while the wheel sits at the lower left and is little more than a
    // third of the screen wide. The touch is real but must not be taken as the grip.
    g.world.input().fingerDown({w - 10, 10});
    g.frames(1);
    EXPECT_FALSE(g.car->steeringWheelIsTouching);
    EXPECT_EQ(g.car->touchId, -1);
}

// ---- the dashboard ----

struct DashboardWorld : ControllerWorld {
    KelvoDashboardInputs* dash = nullptr;
    pf::Object* rpm = nullptr;
    pf::Object* kmh = nullptr;
    // `uiType` 0 gives needle objects with UI rectangles.
    explicit DashboardWorld(int uiType) {
        pf::Object* canvas = world.createObject("Canvas");
        canvas->addComponent<pf::Canvas>();
        pf::Object* o = world.createObject("Dashboard", &canvas->transform());
        dash = o->addComponent<KelvoDashboardInputs>();
        // Decides which needle fields GetNeedles fills: 0 for the UI rectangles, 1 for plain
        // objects. The car has a type of its own, and the dashboard works only when the two agree.
        dash->_UIType = uiType;
        rpm = world.createObject("RPMNeedle", &o->transform());
        kmh = world.createObject("KMHNeedle", &o->transform());
        if (uiType == 0) {
            rpm->addComponent<pf::RectTransform>();
            kmh->addComponent<pf::RectTransform>();
        }
        dash->RPMNeedle = rpm;
        dash->KMHNeedle = kmh;
    }
    // Returns a car that has already looked up its dashboard. The engine is left off, so the test
    // can write speed and gear values without the engine working against them.
    KelvoCarControllerV2* dashCar(int dashboardType) {
        KelvoCarControllerV2* c = carUnstarted();
        c->dashBoard = true;
        c->_dashboardType = dashboardType;
        c->runEngineAtAwake = false;
        frames(1);
        return c;
    }
};

TEST(Dashboard, GetNeedlesFillsTheKindOfItsType) {
    for (int type = 0; type < 2; ++type) {
        DashboardWorld g(type);
        // Called directly, without a car, to check the lookup on its own. Fields of the other type
        // have to stay null, since the car uses them to detect a mismatch.
        g.dash->GetNeedles();
        EXPECT_EQ(g.dash->RPMNeedleUI.get() != nullptr, type == 0);
        EXPECT_EQ(g.dash->KMHNeedleUI.get() != nullptr, type == 0);
        EXPECT_EQ(g.dash->RPMNeedleVosk.get(), type == 1 ? g.rpm : nullptr);
        EXPECT_EQ(g.dash->KMHNeedleVosk.get(), type == 1 ? g.kmh : nullptr);
    }
}

TEST(Dashboard, TheNeedlesFollowEngineSpeedAndCarSpeed) {
    struct Case {
        // At 4000 rpm the fraction is 3333.3 / 9000, about 0.37, giving 20 + 140 * 0.37, or 71.85
        // degrees. A speed of 110 is half of 220, which is 65 on the scale from -25 to 155. The
        // other rows lie at or beyond the ends and are clamped.
        float rpm, speed;
        float rpmAngle, kmhAngle;
    };
    // The RPM needle's fraction is (rpm - 1000 / 1.5) / (1000 + 8000); the speed needle's speed / 220.
    const Case cases[] = {
        {0, 0, 20, -25},
        {4000, 110, 20 + 140 * (4000 - 1000 / 1.5f) / 9000, 65},
        {10000, 400, 160, 155},
    };
    for (int type = 0; type < 2; ++type) {
        for (const Case& c : cases) {
            DashboardWorld g(type);
            KelvoCarControllerV2* car = g.dashCar(type);
            ASSERT_TRUE(car->dashBoard);
            car->engineRPM = c.rpm;
            car->speed = c.speed;
            car->currentGear = 2;
            // A known starting point for the smoothing. One call moves it by 5 * dt of the
            // remaining way, so at 60 frames a second 10 goes to about 15.15 for a target of
            // 71.85.
            car->smoothedNeedleRotation = 10;
            // Called directly and with no frame afterwards, so the values written above are the
            // ones used and exactly one smoothing step is taken.
            car->DashboardGUI();
            EXPECT_NEAR(car->RPMNeedleRotation, c.rpmAngle, 1e-3f);
            EXPECT_NEAR(car->KMHNeedleRotation, c.kmhAngle, 1e-3f);
            const float dt = g.world.time().deltaTime;
            const float smoothed = 10 + (c.rpmAngle - 10) * 5 * dt;
            EXPECT_NEAR(car->smoothedNeedleRotation, smoothed, 1e-3f);
            // The needles turn clockwise, hence the minus. deltaAngle compares the shortest way
            // round, so an angle reported as 345 matches -15. The RPM needle shows the smoothed
            // angle, the speed needle the direct one.
            EXPECT_NEAR(pf::deltaAngle(g.rpm->transform().eulerAngles().z, -smoothed), 0, 1e-2f);
            EXPECT_NEAR(pf::deltaAngle(g.kmh->transform().eulerAngles().z, -c.kmhAngle), 0, 1e-2f);
            EXPECT_EQ(g.dash->RPM, c.rpm);
            EXPECT_EQ(g.dash->KMH, c.speed);
            EXPECT_EQ(g.dash->Gear, 2);
        }
    }
}

TEST(Dashboard, TheGearReadsMinusOneWhileTheFrontWheelTurnsBackward) {
    DashboardWorld g(1);
    KelvoCarControllerV2* car = g.dashCar(1);
    // The car was built with its engine off, so this toggle starts it. The 150 frames after it
    // give the engine 2.5 seconds to come up before the brake is used to back the car.
    car->KillOrStartEngine();
    g.frames(150);
    bool reversed = false;
    for (int i = 0; i < 300 && !reversed; ++i) {
        car->brakeInput = 1;  // no pedals: the value set here stands
        g.frames(1);
        // The front left wheel's speed decides, not the gearbox. Waiting for -10 rpm makes sure
        // the wheel is really turning backward when the display is read.
        reversed = car->FrontLeftWheelCollider->rpm() <= -10;
    }
    ASSERT_TRUE(reversed);
    EXPECT_EQ(g.dash->Gear, -1);
}

TEST(Dashboard, MissingDashboardOrNeedlesLogOnceAndSwitchTheDashboardOff) {
    struct Case {
        const char* what;
        bool dashboard;
        int uiType, carType;
        const char* message;
    };
    const Case cases[] = {
        {"no dashboard in the scene", false, 0, 0, "the scene has no KelvoDashboardInputs"},
        {"UI needles for a car that wants objects", true, 0, 1, "the dashboard has no needles for type 1"},
        {"needle objects for a car that wants UI", true, 1, 0, "the dashboard has no needles for type 0"},
    };
    for (const Case& c : cases) {
        // Clears the memory of messages that are logged only once. Otherwise a message already
        // given by an earlier case would be suppressed and its count would be 0.
        pf::resetLogOnce();
        pf::LogCapture log;
        std::unique_ptr<DashboardWorld> dw;
        std::unique_ptr<ControllerWorld> cw;
        // Points to whichever world the case needs. The two owners above keep it alive until the
        // end of the iteration, and only one of them is ever filled.
        ControllerWorld* g;
        if (c.dashboard) {
            dw = std::make_unique<DashboardWorld>(c.uiType);
            g = dw.get();
        } else {
            cw = std::make_unique<ControllerWorld>();
            g = cw.get();
        }
        KelvoCarControllerV2* car = g->carUnstarted();
        car->dashBoard = true;
        car->_dashboardType = c.carType;
        // Thirty frames give a car that kept retrying many chances to log again, so a count of 1
        // shows that switching the dashboard off ends the attempts.
        g->frames(30);
        EXPECT_FALSE(car->dashBoard) << c.what;
        EXPECT_TRUE(car->isActiveAndEnabled()) << c.what;
        EXPECT_EQ(log.count(c.message), 1) << c.what;
    }
}

TEST(Dashboard, ANeedleGoneInPlayLogsOnceAndSwitchesTheDashboardOff) {
    DashboardWorld g(1);
    KelvoCarControllerV2* car = g.dashCar(1);
    ASSERT_TRUE(car->dashBoard);
    pf::LogCapture log;
    // Only the speed needle goes, while the RPM needle stays valid. Losing either of them has to
    // be enough to switch the whole dashboard off.
    g.world.destroy(g.kmh);
    g.frames(10);
    EXPECT_FALSE(car->dashBoard);
    EXPECT_EQ(log.count("the dashboard has no needles for type 1"), 1);
}

// ---- the GUI pass ----

bool drew(pf::World& w, const std::string& text) {
    const pf::GuiSystem* gui = pf::GuiSystem::of(w);
    if (!gui) return false;
    for (const pf::GuiTextRecord& t : gui->texts())
        if (t.text.rfind(text, 0) == 0) return true;
    return false;
}

TEST(CarControllerGui, ThePassSetsTheFontSizeAndShowsThePedalsWhileInControl) {
    PedalWorld g;
    // Hidden before the car exists, so pedals found active later can only have been switched on by
    // the GUI pass.
    for (pf::Object* o : {g.gas, g.brake, g.left, g.right, g.handbrake}) o->setActive(false);
    KelvoCarControllerV2* car = g.carUnstarted();
    car->demoGUI = true;
    car->runEngineAtAwake = false;
    g.frames(2);
    for (pf::Object* o : {g.gas, g.brake, g.left, g.right, g.handbrake})
        EXPECT_TRUE(o->activeSelf()) << o->name();
    pf::Gui& gui = pf::GuiSystem::of(g.world)->gui();
    EXPECT_EQ(gui.skin().label.fontSize, 12);
    EXPECT_EQ(gui.skin().box.fontSize, 12);
    for (const char* caption :
         {"Engine RPM : ", "speed : ", "Horizontal Tilt : ", "Vertical Tilt : ", "Left Wheel RPM : ",
          "Right Wheel RPM : ", "Left Wheel Torque : ", "Right Wheel Torque : ", "Left Wheel brake : ",
          "Right Wheel brake : ", "Steer Angle : ", "Use Accelerometer\nFor Steer", "Use Steering Wheel"})
        EXPECT_TRUE(drew(g.world, caption)) << caption;
}

TEST(CarControllerGui, EachKindSwitchesOnItsOwnPedals) {
    struct Case {
        // Under tilt the pass switches on the handbrake alone. It leaves gas and brake as they
        // are, so here they stay hidden.
        int kind;
        bool tilt;
        bool gas, brake, arrows, handbrake;  // switched on by the pass
    };
    const Case cases[] = {
        {0, false, true, true, true, true},
        {1, false, true, false, true, true},  // the second kind leaves the brake pedal to the scene
        {0, true, false, false, false, true},
        {1, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        PedalWorld g;
        KelvoCarControllerV2* car = g.carUnstarted();
        car->_mobileControllerType = c.kind;
        car->useAccelerometerForSteer = c.tilt;
        car->runEngineAtAwake = false;
        g.frames(1);
        // Hidden after the car has started and for exactly one frame, so the result shows what a
        // single pass switches on and not what the start did.
        for (pf::Object* o : {g.gas, g.brake, g.left, g.right, g.handbrake}) o->setActive(false);
        g.frames(1);
        EXPECT_EQ(g.gas->activeSelf(), c.gas) << c.kind << c.tilt;
        EXPECT_EQ(g.brake->activeSelf(), c.brake) << c.kind << c.tilt;
        EXPECT_EQ(g.left->activeSelf(), c.arrows) << c.kind << c.tilt;
        EXPECT_EQ(g.right->activeSelf(), c.arrows) << c.kind << c.tilt;
        EXPECT_EQ(g.handbrake->activeSelf(), c.handbrake) << c.kind << c.tilt;
    }
}

TEST(CarControllerGui, OutOfControlThePassDrawsAndSwitchesNothing) {
    PedalWorld g;
    KelvoCarControllerV2* car = g.carUnstarted();
    car->demoGUI = true;
    car->runEngineAtAwake = false;
    g.frames(2);
    car->canControl = false;
    // While in control this would hide the arrows. Together with the hidden gas pedal it gives the
    // pass one thing to switch off and one to switch on, and it must do neither.
    car->steeringWheelControl = true;
    g.gas->setActive(false);
    g.frames(2);
    EXPECT_FALSE(g.gas->activeSelf()) << "nothing switched on";
    EXPECT_TRUE(g.left->activeSelf()) << "nothing switched off";
    EXPECT_FALSE(drew(g.world, "Engine RPM : "));
    EXPECT_FALSE(drew(g.world, "Use Steering Wheel"));
    EXPECT_EQ(pf::GuiSystem::of(g.world)->gui().skin().label.fontSize, 12);
    // The retained mark separates images that belong to scene objects from what the pass draws
    // itself, of which there must be nothing. The font size is still set without control.
    for (const pf::GuiDrawCommand& d : pf::GuiSystem::of(g.world)->drawList())
        EXPECT_TRUE(d.retained) << "only the pedals' own images are drawn";
}

TEST(CarControllerGui, TheDemoButtonsToggleTiltAndTheSteeringWheel) {
    PedalWorld g;
    KelvoCarControllerV2* car = g.carUnstarted();
    car->demoGUI = true;
    car->runEngineAtAwake = false;
    g.frames(2);
    const float w = static_cast<float>(pf::Screen::width(g.world));
    const float h = static_cast<float>(pf::Screen::height(g.world));
    // Presses and releases at a height given in GUI coordinates. Touch y counts upward, so it is
    // flipped with h - guiY. Frames after both the press and the release let the button see a
    // complete click.
    auto tap = [&](float guiY) {
        const int f = g.world.input().fingerDown({w - 150, h - guiY});
        g.frames(2);
        g.world.input().fingerUp(f);
        g.frames(2);
    };
    tap(300);
    EXPECT_TRUE(car->steeringWheelControl);
    EXPECT_FALSE(g.left->activeSelf()) << "the wheel hides the arrows";
    // The second tap on the same button turns the wheel off again, so the tilt button is then
    // tried with no other steering mode active.
    tap(300);
    EXPECT_FALSE(car->steeringWheelControl);
    tap(225);
    EXPECT_TRUE(car->useAccelerometerForSteer);
}

TEST(CarControllerGui, TheSteeringWheelIsDrawnTurnedAboutItsCentre) {
    WheelWorld g;
    auto tex = std::make_shared<pf::Texture2D>(4, 4);
    g.car->steeringWheelTexture.ptr = tex;
    // There is no finger on the wheel, so the frame first turns it back by 3.33 degrees and then
    // draws it at about 86.67. The comparison must use that angle and not 90.
    g.car->steeringWheelsteerAngle = 90;
    g.frames(1);
    const float drawn = g.car->steeringWheelsteerAngle;  // after this frame's return step
    ASSERT_GT(drawn, 80);
    const pf::GuiSystem* gui = pf::GuiSystem::of(g.world);
    ASSERT_NE(gui, nullptr);
    // Found by its texture, which no other drawing uses. The pointer leads into the draw list, so
    // it may only be used until the next frame is run.
    const pf::GuiDrawCommand* wheel = nullptr;
    for (const pf::GuiDrawCommand& d : gui->drawList())
        if (d.texture == tex) wheel = &d;
    ASSERT_NE(wheel, nullptr);
    // Turned about its own centre: the centre stays where it is.
    const pf::Vec2 c = g.car->steeringWheelTextureRect.center();
    const pf::Vec4 moved = wheel->transform * pf::Vec4{c.x, c.y, 0, 1};
    EXPECT_NEAR(moved.x, c.x, 1e-2f);
    EXPECT_NEAR(moved.y, c.y, 1e-2f);
    // A point 10 pixels right of the centre ends up about 0.6 to the right and 10 above it. GUI y
    // counts down, so a left turn makes y smaller, hence the minus sign below.
    const pf::Vec4 corner = wheel->transform * pf::Vec4{c.x + 10, c.y, 0, 1};
    const float a = drawn * 3.14159265f / 180;
    EXPECT_NEAR(corner.x, c.x + 10 * std::cos(a), 1e-2f);
    EXPECT_NEAR(corner.y, c.y - 10 * std::sin(a), 1e-2f) << "turned left: counterclockwise on the screen";
}

// ---- the desktop keys ----

TEST(CarControllerKeys, TheDrivingKeysHoldThePedals) {
    PedalWorld g;
    // The bindings only connect keys to action names. A pedal listens for the action it was given,
    // so W reaches the gas pedal by way of move_forward.
    useShippedBindings(g.world);
    KelvoCarControllerV2* car = g.car();
    EXPECT_EQ(PedalWorld::ui(g.gas).action, "move_forward");
    EXPECT_EQ(PedalWorld::ui(g.handbrake).action, "handbrake");
    pf::Input& in = g.world.input();

    in.keyDown(pf::Key::W);
    in.keyDown(pf::Key::A);
    // Half a second is more than the 20 frames a full ramp takes, so both pedals have settled at
    // exactly 1.
    g.frames(30);
    EXPECT_EQ(car->gasInput, 1);
    EXPECT_NEAR(car->steerInput, -1, 1e-5f);
    in.keyUp(pf::Key::A);
    in.keyDown(pf::Key::RightArrow);
    // Two ramps run at once here: the left arrow falls to 0 while the right one rises to 1. Only
    // when both are finished is the difference 1.
    g.frames(30);
    EXPECT_NEAR(car->steerInput, 1, 1e-5f) << "the arrows too";
    in.keyUp(pf::Key::RightArrow);
    g.frames(90);
    in.keyUp(pf::Key::W);
    EXPECT_GT(ControllerWorld::forwardSpeed(*car), 2);

    in.keyDown(pf::Key::Space);
    // Three steps of 0.05 bring the handbrake ramp to 0.15, just past the tenth at which it
    // switches to full.
    g.frames(3);
    EXPECT_EQ(car->handbrakeInput, 1);
    in.keyUp(pf::Key::Space);
    in.keyDown(pf::Key::S);
    // Long enough for the gas and handbrake ramps to fall back to 0 and for the brake to reach 1,
    // so no leftover of the earlier keys remains in the control values.
    g.frames(30);
    EXPECT_EQ(car->handbrakeInput, 0);
    EXPECT_EQ(car->brakeInput, 1);
    EXPECT_EQ(car->gasInput, 0);
}

TEST(CarControllerKeys, WithThePanelHiddenTheKeysPressNoPedal) {
    PedalWorld g;
    useShippedBindings(g.world);
    KelvoCarControllerV2* car = g.car();
    // Done after the car has taken its pedals. It still refers to them, but while inactive they do
    // not ramp, so it keeps reading 0 even though W is down.
    g.panel->setActive(false);  // on foot
    g.world.input().keyDown(pf::Key::W);
    g.frames(30);
    EXPECT_EQ(PedalWorld::ui(g.gas).input, 0);
    EXPECT_EQ(car->gasInput, 0);
}

TEST(CarControllerKeys, APedalWithItsOwnActionKeepsIt) {
    PedalWorld g;
    // The first holder gave this pedal its usual action when it woke. The value is replaced here
    // to see whether a second holder overwrites it.
    PedalWorld::ui(g.gas).action = "jump";
    g.world.destroy(&g.holder->object());
    g.frames(1);
    // The new holder hands out actions as it wakes. It must leave the changed gas pedal alone,
    // while the brake pedal still has its usual action on the other kind as well.
    g.addHolder();
    EXPECT_EQ(PedalWorld::ui(g.gas).action, "jump");
    EXPECT_EQ(PedalWorld::vosk(g.brake).action, "move_back");
}

}  // namespace
}  // namespace city
