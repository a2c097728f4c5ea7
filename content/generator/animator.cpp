// The people's animator controller. The character drives it through "doing" (0 idle and moving, 1 fight,
// 2 jump, 3 fall, 4 vehicle, 5 stand up, 6 thrown out of a car, 7 activity, 8 swim, 15 parachute) and reads
// states and normalized times back, so every state it names exists and can be reached from the default one.
// Steps the game waits on (door, seat, exit, stand up) hold at their end until it changes "doing": none
// times out on its own.
//
// Each state plays a clip on the person's bones (see people.cpp). Angles are euler degrees in the parent
// bone's frame: on a hanging limb a positive x swings it backward and a positive z moves it toward +x (the
// person's right); on the spine a positive x leans forward. Key times are fractions of one play.
//
// Sections: conditions and transitions; the clips (gaits, fights, falls, vehicles, weapons); the controller.
#include <utility>

#include "content/generator/content.h"

namespace citygen {

namespace {

using pf::AnimConditionDef;
using pf::AnimConditionOp;
using pf::AnimParamType;
using pf::AnimTransitionDef;

AnimConditionDef is(const char* param, int value) {
    return {param, AnimConditionOp::Equals, static_cast<double>(value)};
}
AnimConditionDef isNot(const char* param, int value) {
    return {param, AnimConditionOp::NotEqual, static_cast<double>(value)};
}
AnimConditionDef on(const char* param) {
    return {param, AnimConditionOp::If, 0};
}
AnimConditionDef off(const char* param) {
    return {param, AnimConditionOp::IfNot, 0};
}
AnimConditionDef above(const char* param, double v) {
    return {param, AnimConditionOp::Greater, v};
}
AnimConditionDef below(const char* param, double v) {
    return {param, AnimConditionOp::Less, v};
}

AnimTransitionDef go(const char* from, const char* to, std::vector<AnimConditionDef> when, float duration = 0,
                     std::optional<float> exitTime = std::nullopt) {
    AnimTransitionDef t;
    t.from = from;
    t.to = to;
    t.conditions = std::move(when);
    t.duration = duration;
    t.exitTime = exitTime;
    return t;
}

// A layer of a flag: "none" while it is off, `state` while it is on.
pf::AnimLayerDef flagLayer(const char* name, const char* state, const char* flag, float length, bool loop) {
    pf::AnimLayerDef l;
    l.name = name;
    l.weight = 1;
    l.states = {{"none", 1, true, 1}, {state, length, loop, 1}};
    l.transitions = {go("none", state, {on(flag)}), go(state, "none", {off(flag)})};
    return l;
}

// ---- the clips ----

using Keys = std::vector<std::pair<float, pf::Vec3>>;
using Swing = std::vector<std::pair<float, float>>;  // (time, degrees about x)

class Clip {
  public:
    explicit Clip(const char* name) { def_.name = name; }
    Clip& turn(const char* bone, const Keys& keys) {
        for (const auto& [t, v] : keys) curve(bone).rotation.push_back({t, v});
        return *this;
    }
    Clip& swing(const char* bone, const Swing& keys) {
        for (const auto& [t, x] : keys) curve(bone).rotation.push_back({t, {x, 0, 0}});
        return *this;
    }
    // Positions of "Root_int" (the hips) above the feet.
    Clip& hips(const Keys& keys) {
        for (const auto& [t, v] : keys) curve("Root_int").position.push_back({t, v});
        return *this;
    }
    pf::AnimClipDef take() { return std::move(def_); }

  private:
    pf::AnimBoneCurveDef& curve(const char* bone) {
        for (auto& c : def_.bones)
            if (c.bone == bone) return c;
        def_.bones.push_back({bone, {}, {}});
        return def_.bones.back();
    }
    pf::AnimClipDef def_;
};

pf::Vec3 hip(float dy = 0, float dz = 0) {
    return {0, kPersonHipHeight + dy, dz};
}

// A looping gait: legs swing by `thigh` degrees either way, the knee of the leg swinging forward bends by
// `knee`, arms swing against the legs by `arm` with elbows bent by `elbow`, the body leans by `lean`, and
// the hips dip by `bob` metres at each footfall.
pf::AnimClipDef gait(const char* name, float thigh, float knee, float arm, float elbow, float lean,
                     float bob) {
    Clip c(name);
    c.swing("Thigh_L", {{0, -thigh}, {0.5f, thigh}, {1, -thigh}});
    c.swing("Thigh_R", {{0, thigh}, {0.5f, -thigh}, {1, thigh}});
    c.swing("Calf_L", {{0, 5}, {0.5f, 10}, {0.75f, knee}, {1, 5}});
    c.swing("Calf_R", {{0, 10}, {0.25f, knee}, {0.5f, 5}, {1, 10}});
    c.turn("UpperArm_L", {{0, {arm, 0, -6}}, {0.5f, {-arm, 0, -6}}, {1, {arm, 0, -6}}});
    c.turn("UpperArm_R", {{0, {-arm, 0, 6}}, {0.5f, {arm, 0, 6}}, {1, {-arm, 0, 6}}});
    c.swing("Hand_L", {{0, -elbow}, {0.5f, -elbow * 1.5f}, {1, -elbow}});
    c.swing("Hand_R", {{0, -elbow * 1.5f}, {0.5f, -elbow}, {1, -elbow * 1.5f}});
    c.turn("Spine_int", {{0, {lean, 4, 0}}, {0.5f, {lean, -4, 0}}, {1, {lean, 4, 0}}});
    c.hips({{0, hip(-bob)}, {0.25f, hip()}, {0.5f, hip(-bob)}, {0.75f, hip()}, {1, hip(-bob)}});
    return c.take();
}

pf::AnimClipDef idle() {
    Clip c("idle");
    c.swing("Spine_int", {{0, 0}, {0.5f, 2}, {1, 0}});
    c.turn("UpperArm_L", {{0, {0, 0, -6}}, {0.5f, {2, 0, -8}}, {1, {0, 0, -6}}});
    c.turn("UpperArm_R", {{0, {0, 0, 6}}, {0.5f, {2, 0, 8}}, {1, {0, 0, 6}}});
    c.swing("Hand_L", {{0, -8}});
    c.swing("Hand_R", {{0, -8}});
    c.swing("Thigh_L", {{0, 0}});
    c.swing("Thigh_R", {{0, 0}});
    c.swing("Calf_L", {{0, 0}});
    c.swing("Calf_R", {{0, 0}});
    c.hips({{0, hip()}, {0.5f, hip(-0.01f)}, {1, hip()}});
    return c.take();
}

// A kick of one leg ("L" or "R"): it draws up, strikes at 0.5 (when the game checks the hit) and comes back.
// `side` turns the strike outward (a roundhouse) by that many degrees.
pf::AnimClipDef kick(const char* name, bool left, float side) {
    Clip c(name);
    const char* thigh = left ? "Thigh_L" : "Thigh_R";
    const char* calf = left ? "Calf_L" : "Calf_R";
    const char* other = left ? "Thigh_R" : "Thigh_L";
    const float out = left ? -side : side;
    c.turn(thigh, {{0, {0, 0, 0}},
                   {0.3f, {-50, 0, out * 0.5f}},
                   {0.5f, {-85, 0, out}},
                   {0.65f, {-80, 0, out}},
                   {1, {0, 0, 0}}});
    c.swing(calf, {{0, 0}, {0.3f, 90}, {0.5f, 5}, {0.65f, 10}, {1, 0}});
    c.swing(other, {{0, 0}, {0.5f, 10}, {1, 0}});
    c.turn("Spine_int", {{0, {0, 0, 0}}, {0.5f, {-18, 0, -out * 0.3f}}, {1, {0, 0, 0}}});
    // Fists up in a guard.
    c.turn("UpperArm_L", {{0, {0, 0, -6}}, {0.25f, {-35, 0, -15}}, {0.75f, {-35, 0, -15}}, {1, {0, 0, -6}}});
    c.turn("UpperArm_R", {{0, {0, 0, 6}}, {0.25f, {-35, 0, 15}}, {0.75f, {-35, 0, 15}}, {1, {0, 0, 6}}});
    c.swing("Hand_L", {{0, -8}, {0.25f, -110}, {0.75f, -110}, {1, -8}});
    c.swing("Hand_R", {{0, -8}, {0.25f, -110}, {0.75f, -110}, {1, -8}});
    c.hips({{0, hip()}, {0.5f, hip(0.03f)}, {1, hip()}});
    return c.take();
}

pf::AnimClipDef jump() {
    Clip c("jump");
    // Crouch, push off, tuck in the air, reach for the ground.
    c.swing("Thigh_L", {{0, -40}, {0.2f, 0}, {0.5f, -60}, {1, -20}});
    c.swing("Thigh_R", {{0, -40}, {0.2f, 0}, {0.5f, -60}, {1, -20}});
    c.swing("Calf_L", {{0, 70}, {0.2f, 0}, {0.5f, 90}, {1, 30}});
    c.swing("Calf_R", {{0, 70}, {0.2f, 0}, {0.5f, 90}, {1, 30}});
    c.turn("UpperArm_L",
           {{0, {40, 0, -10}}, {0.2f, {-150, 0, -20}}, {0.6f, {-120, 0, -30}}, {1, {-40, 0, -20}}});
    c.turn("UpperArm_R", {{0, {40, 0, 10}}, {0.2f, {-150, 0, 20}}, {0.6f, {-120, 0, 30}}, {1, {-40, 0, 20}}});
    c.swing("Spine_int", {{0, 25}, {0.2f, -5}, {0.5f, 15}, {1, 10}});
    c.hips({{0, hip(-0.25f)}, {0.2f, hip()}, {0.5f, hip(0.1f)}, {1, hip(-0.1f)}});
    return c.take();
}

pf::AnimClipDef fall() {
    Clip c("fall");
    // Arms flail overhead, legs pedal.
    c.turn("UpperArm_L", {{0, {-20, 0, -130}}, {0.5f, {20, 0, -110}}, {1, {-20, 0, -130}}});
    c.turn("UpperArm_R", {{0, {20, 0, 110}}, {0.5f, {-20, 0, 130}}, {1, {20, 0, 110}}});
    c.swing("Hand_L", {{0, -20}, {0.5f, -40}, {1, -20}});
    c.swing("Hand_R", {{0, -40}, {0.5f, -20}, {1, -40}});
    c.swing("Thigh_L", {{0, -30}, {0.5f, 10}, {1, -30}});
    c.swing("Thigh_R", {{0, 10}, {0.5f, -30}, {1, 10}});
    c.swing("Calf_L", {{0, 40}, {0.5f, 20}, {1, 40}});
    c.swing("Calf_R", {{0, 20}, {0.5f, 40}, {1, 20}});
    c.swing("Spine_int", {{0, -10}});
    return c.take();
}

// Getting up from lying on the front (`front`) or on the back: the hips rise from the ground as the body
// turns upright over the knees.
pf::AnimClipDef standUp(const char* name, bool front) {
    Clip c(name);
    const float flat = front ? 85 : -85;
    c.turn("Root_int",
           {{0, {flat, 0, 0}}, {0.35f, {front ? 40.f : -30.f, 0, 0}}, {0.7f, {10, 0, 0}}, {1, {0, 0, 0}}});
    c.hips({{0, hip(-0.8f)}, {0.35f, hip(-0.45f)}, {0.7f, hip(-0.15f)}, {1, hip()}});
    c.swing("Thigh_L", {{0, 0}, {0.35f, -100}, {0.7f, -40}, {1, 0}});
    c.swing("Thigh_R", {{0, 0}, {0.35f, -70}, {0.7f, -20}, {1, 0}});
    c.swing("Calf_L", {{0, 0}, {0.35f, 120}, {0.7f, 50}, {1, 0}});
    c.swing("Calf_R", {{0, 0}, {0.35f, 110}, {0.7f, 30}, {1, 0}});
    // Hands push off the ground.
    c.turn("UpperArm_L", {{0, {front ? -80.f : 30.f, 0, -20}}, {0.35f, {-30, 0, -10}}, {1, {0, 0, -6}}});
    c.turn("UpperArm_R", {{0, {front ? -80.f : 30.f, 0, 20}}, {0.35f, {-30, 0, 10}}, {1, {0, 0, 6}}});
    c.swing("Hand_L", {{0, -20}, {0.35f, -10}, {1, -8}});
    c.swing("Hand_R", {{0, -20}, {0.35f, -10}, {1, -8}});
    return c.take();
}

pf::AnimClipDef flyCar() {
    Clip c("fly_car");
    // Thrown out: the body tips back through the air and lands on its back, where it lies.
    c.turn("Root_int", {{0, {0, 0, 0}}, {0.4f, {-50, 0, 10}}, {0.75f, {-85, 0, 0}}, {1, {-85, 0, 0}}});
    c.hips({{0, hip()}, {0.4f, hip(0.1f)}, {0.75f, hip(-0.8f)}, {1, hip(-0.8f)}});
    c.turn("UpperArm_L", {{0, {0, 0, -6}}, {0.4f, {-60, 0, -90}}, {0.75f, {-10, 0, -70}}, {1, {0, 0, -60}}});
    c.turn("UpperArm_R", {{0, {0, 0, 6}}, {0.4f, {-60, 0, 90}}, {0.75f, {-10, 0, 70}}, {1, {0, 0, 60}}});
    c.swing("Thigh_L", {{0, 0}, {0.4f, -50}, {0.75f, -10}, {1, -5}});
    c.swing("Thigh_R", {{0, 0}, {0.4f, -30}, {0.75f, -15}, {1, -10}});
    c.swing("Calf_L", {{0, 0}, {0.4f, 60}, {0.75f, 10}, {1, 5}});
    c.swing("Calf_R", {{0, 0}, {0.4f, 40}, {0.75f, 20}, {1, 15}});
    return c.take();
}

pf::AnimClipDef activity() {
    Clip c("activity");
    // Working with both hands at waist height: forearms rise and fall, the head bent over the work.
    c.turn("UpperArm_L", {{0, {-30, 0, -10}}});
    c.turn("UpperArm_R", {{0, {-30, 0, 10}}});
    c.swing("Hand_L", {{0, -50}, {0.25f, -80}, {0.5f, -50}, {0.75f, -80}, {1, -50}});
    c.swing("Hand_R", {{0, -80}, {0.25f, -50}, {0.5f, -80}, {0.75f, -50}, {1, -80}});
    c.swing("Head", {{0, 20}, {0.5f, 25}, {1, 20}});
    c.swing("Spine_int", {{0, 8}});
    return c.take();
}

pf::AnimClipDef swim() {
    Clip c("swim");
    // Flat in the water: arms sweep a breaststroke, legs kick. The water holds a swimmer's centre of mass
    // (1.4 m above the feet) at the surface: the hips lie just under it.
    c.swing("Root_int", {{0, 80}});
    c.hips({{0, hip(0.3f)}});
    c.turn("UpperArm_L",
           {{0, {-170, 0, -10}}, {0.4f, {-100, 0, -70}}, {0.7f, {-40, 0, -20}}, {1, {-170, 0, -10}}});
    c.turn("UpperArm_R",
           {{0, {-170, 0, 10}}, {0.4f, {-100, 0, 70}}, {0.7f, {-40, 0, 20}}, {1, {-170, 0, 10}}});
    c.swing("Hand_L", {{0, 0}, {0.4f, -30}, {0.7f, -100}, {1, 0}});
    c.swing("Hand_R", {{0, 0}, {0.4f, -30}, {0.7f, -100}, {1, 0}});
    c.swing("Thigh_L", {{0, 15}, {0.5f, -15}, {1, 15}});
    c.swing("Thigh_R", {{0, -15}, {0.5f, 15}, {1, -15}});
    c.swing("Calf_L", {{0, 10}, {0.5f, 30}, {1, 10}});
    c.swing("Calf_R", {{0, 30}, {0.5f, 10}, {1, 30}});
    c.swing("Head", {{0, -50}});
    return c.take();
}

pf::AnimClipDef parachute() {
    Clip c("parachute");
    // Hands up on the lines; legs dangle and sway.
    c.turn("UpperArm_L", {{0, {0, 0, -150}}});
    c.turn("UpperArm_R", {{0, {0, 0, 150}}});
    c.swing("Hand_L", {{0, -30}, {0.5f, -40}, {1, -30}});
    c.swing("Hand_R", {{0, -40}, {0.5f, -30}, {1, -40}});
    c.swing("Thigh_L", {{0, -10}, {0.5f, 5}, {1, -10}});
    c.swing("Thigh_R", {{0, 5}, {0.5f, -10}, {1, 5}});
    c.swing("Calf_L", {{0, 15}});
    c.swing("Calf_R", {{0, 15}});
    return c.take();
}

pf::AnimClipDef openDoor() {
    Clip c("open_right_door");
    // Reach for the handle on the right and pull the door open.
    c.turn("UpperArm_L", {{0, {0, 0, -6}}});
    c.turn("UpperArm_R", {{0, {0, 0, 6}}, {0.4f, {-70, 0, 30}}, {0.9f, {-40, 0, 45}}, {1, {-40, 0, 45}}});
    c.swing("Hand_R", {{0, -8}, {0.4f, -20}, {0.9f, -60}, {1, -60}});
    c.turn("Spine_int", {{0, {0, 0, 0}}, {0.4f, {10, 15, 0}}, {0.9f, {5, 25, 0}}, {1, {5, 25, 0}}});
    return c.take();
}

pf::AnimClipDef sitDown() {
    Clip c("siting_car_right");
    // From standing to seated: the legs fold up as the body lowers in.
    c.swing("Thigh_L", {{0, 0}, {0.5f, -60}, {1, -85}});
    c.swing("Thigh_R", {{0, 0}, {0.5f, -50}, {1, -85}});
    c.swing("Calf_L", {{0, 0}, {0.5f, 90}, {1, 85}});
    c.swing("Calf_R", {{0, 0}, {0.5f, 70}, {1, 85}});
    c.turn("UpperArm_L", {{0, {0, 0, -6}}, {0.5f, {-20, 0, -25}}, {1, {-45, 0, -10}}});
    c.turn("UpperArm_R", {{0, {0, 0, 6}}, {0.5f, {-20, 0, 25}}, {1, {-45, 0, 10}}});
    c.swing("Hand_L", {{0, -8}, {1, -40}});
    c.swing("Hand_R", {{0, -8}, {1, -40}});
    c.swing("Spine_int", {{0, 0}, {0.5f, 20}, {1, 0}});
    return c.take();
}

pf::AnimClipDef seated() {
    Clip c("seated");
    // Thighs forward, shins down, hands on the wheel making small turns.
    c.swing("Thigh_L", {{0, -85}});
    c.swing("Thigh_R", {{0, -85}});
    c.swing("Calf_L", {{0, 85}});
    c.swing("Calf_R", {{0, 85}});
    c.swing("Hand_L", {{0, -40}});
    c.swing("Hand_R", {{0, -40}});
    c.turn("UpperArm_L", {{0, {-45, 0, -10}}, {0.5f, {-50, 0, -12}}, {1, {-45, 0, -10}}});
    c.turn("UpperArm_R", {{0, {-45, 0, 10}}, {0.5f, {-40, 0, 8}}, {1, {-45, 0, 10}}});
    return c.take();
}

// Out of the seat: legs swing out and straighten; `reach` the arm that pushes the door.
pf::AnimClipDef getOut(const char* name, bool rightDoor) {
    Clip c(name);
    const char* reach = rightDoor ? "UpperArm_R" : "UpperArm_L";
    const char* rest = rightDoor ? "UpperArm_L" : "UpperArm_R";
    const float out = rightDoor ? 1.f : -1.f;
    c.swing("Thigh_L", {{0, -85}, {0.5f, -50}, {1, 0}});
    c.swing("Thigh_R", {{0, -85}, {0.5f, -40}, {1, 0}});
    c.swing("Calf_L", {{0, 85}, {0.5f, 60}, {1, 0}});
    c.swing("Calf_R", {{0, 85}, {0.5f, 40}, {1, 0}});
    c.turn(reach, {{0, {-45, 0, 10 * out}}, {0.3f, {-60, 0, 40 * out}}, {1, {0, 0, 6 * out}}});
    c.turn(rest, {{0, {-45, 0, -10 * out}}, {1, {0, 0, -6 * out}}});
    c.turn("Spine_int", {{0, {0, 0, 0}}, {0.4f, {25, 20 * out, 0}}, {1, {0, 0, 0}}});
    return c.take();
}

pf::AnimClipDef jumpOut() {
    Clip c("out_car_jump");
    // A dive out of a moving car: arms first, the body stretched, a roll onto the shoulder at the end.
    c.turn("Root_int", {{0, {0, 0, 0}}, {0.4f, {50, 0, 0}}, {0.8f, {80, 0, 30}}, {1, {40, 0, 10}}});
    c.hips({{0, hip()}, {0.4f, hip(0.05f)}, {0.8f, hip(-0.5f)}, {1, hip(-0.3f)}});
    c.turn("UpperArm_L", {{0, {-45, 0, -10}}, {0.4f, {-160, 0, -10}}, {1, {-60, 0, -20}}});
    c.turn("UpperArm_R", {{0, {-45, 0, 10}}, {0.4f, {-160, 0, 10}}, {1, {-60, 0, 20}}});
    c.swing("Thigh_L", {{0, -85}, {0.4f, 10}, {1, -60}});
    c.swing("Thigh_R", {{0, -85}, {0.4f, 20}, {1, -40}});
    c.swing("Calf_L", {{0, 85}, {0.4f, 10}, {1, 90}});
    c.swing("Calf_R", {{0, 85}, {0.4f, 20}, {1, 70}});
    return c.take();
}

// The weapon layers: only the arms.
pf::AnimClipDef holdPistol() {
    Clip c("pistol");
    c.turn("UpperArm_R", {{0, {-15, 0, 8}}});
    c.swing("Hand_R", {{0, -60}});
    return c.take();
}

pf::AnimClipDef holdLong(const char* name, float low) {
    Clip c(name);
    // Two hands on a long gun across the body; `low` carries it lower (a heavy one at the hip).
    c.turn("UpperArm_R", {{0, {-20 + low, 0, 12}}});
    c.swing("Hand_R", {{0, -75 + low}});
    c.turn("UpperArm_L", {{0, {-45 + low, 0, 25}}});
    c.turn("Hand_L", {{0, {-70 + low, 0, 20}}});
    return c.take();
}

pf::AnimClipDef aim() {
    Clip c("aim");
    // The gun arm straight along the view, the other hand supporting it.
    c.turn("UpperArm_R", {{0, {-88, 0, 0}}});
    c.swing("Hand_R", {{0, 0}});
    c.turn("UpperArm_L", {{0, {-80, 0, 30}}});
    c.turn("Hand_L", {{0, {-20, 0, 30}}});
    return c.take();
}

pf::AnimClipDef reload() {
    Clip c("reload");
    // The gun comes down to the chest; the other hand swaps the magazine.
    c.turn("UpperArm_R", {{0, {-88, 0, 0}}, {0.2f, {-30, 0, 15}}, {0.8f, {-30, 0, 15}}, {1, {-88, 0, 0}}});
    c.swing("Hand_R", {{0, 0}, {0.2f, -80}, {0.8f, -80}, {1, 0}});
    c.turn("UpperArm_L", {{0, {-80, 0, 30}},
                          {0.3f, {-20, 0, 10}},
                          {0.5f, {10, 0, -5}},
                          {0.7f, {-30, 0, 15}},
                          {1, {-80, 0, 30}}});
    c.swing("Hand_L", {{0, -20}, {0.3f, -100}, {0.5f, -60}, {0.7f, -110}, {1, -20}});
    return c.take();
}

pf::AnimClipDef shot() {
    Clip c("shot");
    // The recoil lifts the arm and lets it back.
    c.turn("UpperArm_R", {{0, {-88, 0, 0}}, {0.3f, {-100, 0, 0}}, {1, {-88, 0, 0}}});
    c.swing("Hand_R", {{0, 0}, {0.3f, -15}, {1, 0}});
    return c.take();
}

pf::AnimClipDef grenade() {
    Clip c("Grenade");
    // Wind up behind the head (the grenade is made at 0.4), throw over the shoulder (it leaves at 0.8).
    c.turn("UpperArm_R", {{0, {0, 0, 6}}, {0.4f, {-160, 0, 30}}, {0.8f, {-60, 0, 10}}, {1, {0, 0, 6}}});
    c.swing("Hand_R", {{0, -8}, {0.4f, -110}, {0.8f, -10}, {1, -8}});
    c.turn("UpperArm_L", {{0, {0, 0, -6}}, {0.4f, {-70, 0, -20}}, {0.8f, {10, 0, -15}}, {1, {0, 0, -6}}});
    c.turn("Spine_int", {{0, {0, 0, 0}}, {0.4f, {-10, 25, 0}}, {0.8f, {15, -20, 0}}, {1, {0, 0, 0}}});
    return c.take();
}

std::vector<pf::AnimClipDef> peopleClips() {
    return {idle(),
            gait("walk", 25, 45, 18, 12, 3, 0.03f),
            gait("run", 45, 95, 40, 75, 12, 0.06f),
            kick("kick_1", false, 0),
            kick("kick_2", true, 0),
            kick("kick_3", false, 55),
            jump(),
            fall(),
            standUp("stand_up_front", true),
            standUp("stand_up_back", false),
            flyCar(),
            activity(),
            swim(),
            parachute(),
            openDoor(),
            sitDown(),
            seated(),
            getOut("out_car", false),
            getOut("out_car_right", true),
            jumpOut(),
            holdPistol(),
            holdLong("rifle", 0),
            holdLong("heavy", 25),
            aim(),
            reload(),
            shot(),
            grenade()};
}

// Every state plays the clip of its own name, but for the resting states of the upper layers ("none",
// "unarmed"), which leave the bones to the layers below.
void bindClips(pf::AnimatorControllerDef& def) {
    for (auto& layer : def.layers)
        for (auto& state : layer.states)
            for (const auto& clip : def.clips)
                if (clip.name == state.name) state.clip = clip.name;
}

}  // namespace

pf::AnimatorControllerDef peopleController() {
    pf::AnimatorControllerDef def;
    for (const char* p : {"doing", "condition", "kick", "place", "door_direction", "dooor_direction",
                          "car_out_type", "stand_up", "weapon"})
        def.parameters.push_back({p, AnimParamType::Int, 0});
    for (const char* p :
         {"direction_x", "direction_z", "speed", "rotation_y", "aim_ver", "bike_side", "magnitude"})
        def.parameters.push_back({p, AnimParamType::Float, 0});
    for (const char* p : {"grounded", "run", "jump", "fire", "shot", "reload", "grenade"})
        def.parameters.push_back({p, AnimParamType::Bool, std::string_view(p) == "grounded" ? 1.0 : 0.0});

    pf::AnimLayerDef base;
    base.name = "Base";
    base.defaultState = "idle";
    base.states = {
        {"idle", 2, true, 1},
        {"walk", 1, true, 1},
        {"run", 0.7f, true, 1},
        {"kick_1", 0.8f, false, 1},
        {"kick_2", 0.8f, false, 1},
        {"kick_3", 0.8f, false, 1},
        {"jump", 0.9f, false, 1},
        {"fall", 1, true, 1},
        {"stand_up_front", 1.6f, false, 1},
        {"stand_up_back", 1.8f, false, 1},
        {"fly_car", 1.2f, false, 1},
        {"activity", 2, true, 1},
        {"swim", 1.2f, true, 1},
        {"parachute", 1, true, 1},
        {"open_right_door", 1, false, 1},
        {"siting_car_right", 1.2f, false, 1},
        {"seated", 2, true, 1},
        {"out_car", 1.4f, false, 1},
        {"out_car_right", 1.4f, false, 1},
        {"out_car_jump", 1.1f, false, 1},
    };
    auto& t = base.transitions;
    // Whatever the body is doing, these states take over at once (a kick, a jump, being thrown out, ...).
    for (int k = 1; k <= 3; ++k) {
        static const char* const kKick[] = {"", "kick_1", "kick_2", "kick_3"};
        t.push_back(go("*", kKick[k], {is("doing", 1), is("kick", k)}, 0.05f));
    }
    t.push_back(go("*", "jump", {is("doing", 2)}, 0.1f));
    t.push_back(go("*", "fall", {is("doing", 3)}, 0.2f));
    t.push_back(go("*", "stand_up_front", {is("doing", 5), is("stand_up", 0)}, 0.1f));
    t.push_back(go("*", "stand_up_back", {is("doing", 5), is("stand_up", 1)}, 0.1f));
    t.push_back(go("*", "fly_car", {is("doing", 6)}));
    t.push_back(go("*", "activity", {is("doing", 7)}, 0.2f));
    t.push_back(go("*", "swim", {is("doing", 8)}, 0.2f));
    t.push_back(go("*", "parachute", {is("doing", 15)}, 0.2f));

    // Standing and moving, by speed and the run flag.
    t.push_back(go("idle", "run", {is("doing", 0), above("speed", 0.1), on("run")}, 0.15f));
    t.push_back(go("idle", "walk", {is("doing", 0), above("speed", 0.1)}, 0.15f));
    t.push_back(go("walk", "idle", {below("speed", 0.1)}, 0.15f));
    t.push_back(go("walk", "run", {on("run")}, 0.15f));
    t.push_back(go("run", "idle", {below("speed", 0.1)}, 0.15f));
    t.push_back(go("run", "walk", {off("run")}, 0.15f));

    // The vehicle steps follow each other by normalized time and the character's "condition" (1 climbing
    // in, 2 seated, 3 pulling the occupant out or getting out); each holds past the point the game reads
    // ("open_right_door" > 0.9, "out_car" >= 0.93, "siting_car_right" >= 1, "out_car_right" >= 0.88).
    // Someone seated at once goes straight to "seated".
    for (const char* from : {"idle", "walk", "run"})
        t.push_back(go(from, "seated", {is("doing", 4), is("condition", 2)}, 0.1f));
    for (const char* from : {"idle", "walk", "run"})
        t.push_back(go(from, "open_right_door", {is("doing", 4)}, 0.1f));
    t.push_back(go("open_right_door", "out_car", {is("doing", 4), is("condition", 3)}, 0, 0.95f));
    t.push_back(go("open_right_door", "siting_car_right", {is("doing", 4), is("condition", 1)}, 0, 1.0f));
    t.push_back(go("out_car", "siting_car_right", {is("doing", 4), is("condition", 1)}, 0, 1.0f));
    t.push_back(go("siting_car_right", "seated", {is("doing", 4), is("condition", 2)}, 0.1f));
    t.push_back(go("seated", "out_car_jump", {is("car_out_type", 2), is("condition", 3)}));
    t.push_back(go("seated", "out_car_right", {is("car_out_type", 1), is("condition", 3)}));

    // Back to standing once the game says so.
    for (const char* from : {"kick_1", "kick_2", "kick_3", "jump", "fall", "stand_up_front", "stand_up_back",
                             "fly_car", "activity", "swim", "parachute", "open_right_door",
                             "siting_car_right", "seated", "out_car", "out_car_right", "out_car_jump"})
        t.push_back(go(from, "idle", {is("doing", 0)}, 0.15f));
    // A kick that ends while the fight goes on without a new kick number returns to standing too.
    for (const char* from : {"kick_1", "kick_2", "kick_3"})
        t.push_back(go(from, "idle", {isNot("doing", 1)}, 0.15f, 1.0f));

    def.layers.push_back(std::move(base));

    // Layer 1: how the weapon is held, by the animator weapon type.
    pf::AnimLayerDef hold;
    hold.name = "Weapon";
    hold.states = {
        {"unarmed", 1, true, 1}, {"pistol", 1, true, 1}, {"rifle", 1, true, 1}, {"heavy", 1, true, 1}};
    const char* const holds[] = {"unarmed", "pistol", "rifle", "heavy"};
    for (int k = 0; k < 4; ++k) hold.transitions.push_back(go("*", holds[k], {is("weapon", k)}, 0.1f));
    def.layers.push_back(std::move(hold));

    // Layers 2 and 3: aiming; a shot and a reload over it.
    def.layers.push_back(flagLayer("Aim", "aim", "fire", 1, true));
    pf::AnimLayerDef action = flagLayer("Action", "reload", "reload", 1.5f, false);
    action.states.push_back({"shot", 0.1f, false, 1});
    action.transitions.push_back(go("none", "shot", {on("shot")}));
    action.transitions.push_back(go("shot", "none", {off("shot")}));
    action.transitions.push_back(go("shot", "none", {}, 0, 1.0f));
    def.layers.push_back(std::move(action));

    // Layer 4: the throw; the game reads "Grenade" at 0.4 (the grenade is made) and 0.8 (it leaves the hand).
    def.layers.push_back(flagLayer("Grenade", "Grenade", "grenade", 1, false));

    def.clips = peopleClips();
    bindClips(def);
    return def;
}

}  // namespace citygen
