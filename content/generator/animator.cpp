// The people's animator controller. The character drives it through "doing" (0 idle and moving, 1 fight,
// 2 jump, 3 fall, 4 vehicle, 5 stand up, 6 thrown out of a car, 7 activity, 8 swim, 15 parachute) and reads
// states and normalized times back, so every state it names exists and can be reached from the default one.
// Steps the game waits on (door, seat, exit, stand up) hold at their end until it changes "doing": none
// times out on its own.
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

    // The vehicle steps follow each other by normalized time; each holds past the point the game reads
    // ("open_right_door" > 0.9, "siting_car_right" >= 1) for a while before the next begins.
    for (const char* from : {"idle", "walk", "run"})
        t.push_back(go(from, "open_right_door", {is("doing", 4)}, 0.1f));
    t.push_back(go("open_right_door", "siting_car_right", {is("doing", 4)}, 0, 1.0f));
    t.push_back(go("siting_car_right", "seated", {is("doing", 4)}, 0.1f, 1.1f));
    t.push_back(go("seated", "out_car_jump", {is("car_out_type", 2)}));
    t.push_back(go("seated", "out_car_right", {is("car_out_type", 1), is("door_direction", 1)}));
    t.push_back(go("seated", "out_car", {is("car_out_type", 1)}));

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
    return def;
}

}  // namespace citygen
