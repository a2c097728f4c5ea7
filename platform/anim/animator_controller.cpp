/*
 * Checks an animator controller definition and turns it into tables that refer to parameters,
 * clips, states and bones by index instead of by name. Work runs in the order of those references:
 * parameters first, then clips, which collect the bones, then layers, whose states point at clips
 * and whose conditions point at parameters. The first problem ends the build with a null result
 * and an error that starts with the path of the offending field. Parameter names also get ids from
 * one table shared by the whole process, so an AnimParam made once works with every controller
 * that has that name.
 */
#include "platform/anim/animator_controller.h"

#include <cmath>
#include <unordered_set>

namespace pf {

namespace {

// Two directions of one mapping: an id is the position of its name in `names`, and `ids` leads
// back from the name. Both must grow together and nothing may be removed, or ids already held by
// AnimParam objects would point at other names.
struct ParamNames {
    std::unordered_map<std::string, uint32_t, AnimNameHash, std::equal_to<>> ids;
    std::vector<std::string> names;
};

// A static inside the function is built on first use, so an AnimParam that is itself a static in
// another source file can be constructed before main.
ParamNames& paramNames() {
    static ParamNames n;
    return n;
}

uint32_t internParam(std::string_view name) {
    ParamNames& n = paramNames();
    auto it = n.ids.find(name);
    if (it != n.ids.end()) return it->second;
    // Taken before the push, so the id equals the index the name is about to get. The first name
    // gets 0, the next new one 1, and asking for the first again returns 0.
    auto id = static_cast<uint32_t>(n.names.size());
    n.names.emplace_back(name);
    n.ids.emplace(std::string(name), id);
    return id;
}

bool finite(double v) {
    return std::isfinite(v);
}

std::string inQuotes(std::string_view s) {
    // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "x" + std::string&&.
    return std::string("'").append(s).append("'");
}

}  // namespace

AnimParam::AnimParam(std::string_view name) : id_(internParam(name)) {}

// The reference points into the shared vector, so it holds only until another new name is
// interned; copy the string to keep it longer.
const std::string& AnimParam::name() const {
    return paramNames().names[id_];
}

const char* animParamTypeName(AnimParamType t) {
    switch (t) {
        case AnimParamType::Float:
            return "float";
        case AnimParamType::Int:
            return "int";
        case AnimParamType::Bool:
            return "bool";
        case AnimParamType::Trigger:
            return "trigger";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new type is not handled.
    return "?";
}

const char* animConditionOpName(AnimConditionOp op) {
    switch (op) {
        case AnimConditionOp::Greater:
            return "greater";
        case AnimConditionOp::Less:
            return "less";
        case AnimConditionOp::Equals:
            return "equals";
        case AnimConditionOp::NotEqual:
            return "notEqual";
        case AnimConditionOp::If:
            return "if";
        case AnimConditionOp::IfNot:
            return "ifNot";
    }
    return "?";
}

int AnimatorController::parameterIndex(std::string_view name) const {
    auto it = paramByName_.find(name);
    return it == paramByName_.end() ? -1 : it->second;
}

int AnimatorController::layerIndex(std::string_view name) const {
    for (size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i].name == name) return static_cast<int>(i);
    return -1;
}

// create also calls this while clips are still being added. It then sees only the clips stored so
// far, which is what makes it work as the duplicate check.
int AnimatorController::clipIndex(std::string_view name) const {
    for (size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i].name == name) return static_cast<int>(i);
    return -1;
}

// A layer out of range gives -1, the same answer as an unknown name, so callers need only one
// test.
int AnimatorController::stateIndex(int layer, std::string_view name) const {
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return -1;
    const auto& states = layers_[layer].states;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {

// Decides whether an operator fits the type of its parameter and whether the compared value is
// usable. On a mismatch it fills `error` and returns false, and create then gives up.
bool checkCondition(const AnimatorController::Param& p, const AnimConditionDef& c, const std::string& at,
                    std::string& error) {
    // Returns false so that a caller can set the error and leave in one statement. A message
    // begins like "layers[0].transitions[2].conditions[1].op: ".
    auto fail = [&](const std::string& field, const std::string& msg) {
        error = at + "." + field + ": " + msg;
        return false;
    };
    const bool numeric = p.type == AnimParamType::Float || p.type == AnimParamType::Int;
    switch (c.op) {
        case AnimConditionOp::Greater:
        case AnimConditionOp::Less:
            if (!numeric)
                return fail("op", std::string(animConditionOpName(c.op)) +
                                      " needs a float or int parameter, " + inQuotes(p.name) + " is " +
                                      animParamTypeName(p.type));
            // Every ordered comparison with NaN is false, so such a condition could never hold.
            if (!finite(c.value)) return fail("value", "must be a finite number");
            return true;
        case AnimConditionOp::Equals:
        case AnimConditionOp::NotEqual:
            // Float equality would depend on rounding; the game compares ints only.
            if (p.type != AnimParamType::Int)
                return fail("op", std::string(animConditionOpName(c.op)) + " needs an int parameter, " +
                                      inQuotes(p.name) + " is " + animParamTypeName(p.type));
            // The finite test comes first because infinity equals its own floor. 2.5 fails since
            // its floor is 2, and the limit is symmetric, so -2147483648 is refused as well.
            if (!finite(c.value) || c.value != std::floor(c.value) || std::fabs(c.value) > 2147483647.0)
                return fail("value", "must be an integer");
            return true;
        case AnimConditionOp::If:
            if (p.type != AnimParamType::Bool && p.type != AnimParamType::Trigger)
                return fail("op", "if needs a bool or trigger parameter, " + inQuotes(p.name) + " is " +
                                      animParamTypeName(p.type));
            return true;
        case AnimConditionOp::IfNot:
            if (p.type != AnimParamType::Bool)
                return fail("op", "ifNot needs a bool parameter, " + inQuotes(p.name) + " is " +
                                      animParamTypeName(p.type));
            return true;
    }
    return fail("op", "unknown condition");
}

}  // namespace

std::shared_ptr<AnimatorController> AnimatorController::create(const AnimatorControllerDef& def,
                                                               std::string& error) {
    // Advanced only when a build succeeds, so each controller made here gets its own serial and 0
    // is never handed out.
    static uint64_t nextSerial = 1;
    std::shared_ptr<AnimatorController> c(new AnimatorController());
    auto fail = [&](std::string msg) -> std::shared_ptr<AnimatorController> {
        error = std::move(msg);
        return nullptr;
    };

    uint32_t maxId = 0;
    // Interned ids in parameter order, kept until the largest is known and the id table can be
    // sized.
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < def.parameters.size(); ++i) {
        const AnimParamDef& p = def.parameters[i];
        const std::string at = "parameters[" + std::to_string(i) + "]";
        if (p.name.empty()) return fail(at + ".name: must not be empty");
        if (c->paramByName_.count(p.name)) return fail(at + ".name: duplicate parameter " + inQuotes(p.name));
        double v = p.defaultValue;
        switch (p.type) {
            case AnimParamType::Float:
                if (!finite(v)) return fail(at + ".default: must be a finite number");
                break;
            case AnimParamType::Int:
                if (!finite(v) || v != std::floor(v) || std::fabs(v) > 2147483647.0)
                    return fail(at + ".default: must be an integer");
                break;
            case AnimParamType::Bool:
                // NaN differs from both 0 and 1, so it is refused here without a separate finite
                // test; the trigger check below works the same way.
                if (v != 0 && v != 1) return fail(at + ".default: must be a bool");
                break;
            case AnimParamType::Trigger:
                if (v != 0) return fail(at + ".default: a trigger starts unset");
                break;
        }
        // The stored index is also the position in params_, because each parameter that passes
        // adds exactly one entry.
        c->paramByName_.emplace(p.name, static_cast<int>(i));
        c->params_.push_back({p.name, p.type, v});
        ids.push_back(AnimParam(p.name).id());
        maxId = std::max(maxId, ids.back());
    }
    // A direct table from process-wide id to local index, with -1 for ids this controller lacks.
    // Parameters with ids 2 and 5 give six entries: -1, -1, 0, -1, -1, 1. An id above the largest
    // lies past the end, so a reader must check the size first. Without the empty case, a
    // controller with no parameters would still get one entry.
    c->paramById_.assign(ids.empty() ? 0 : maxId + 1, -1);
    for (size_t i = 0; i < ids.size(); ++i) c->paramById_[ids[i]] = static_cast<int32_t>(i);

    for (size_t i = 0; i < def.clips.size(); ++i) {
        const std::string at = "clips[" + std::to_string(i) + "]";
        AnimClip clip;
        // All clips share one bone list, so a curve's bone index means the same bone in each of
        // them.
        if (!buildAnimClip(def.clips[i], at, c->bones_, clip, error)) return nullptr;
        // Must run before the push below, or the clip would find itself.
        if (c->clipIndex(clip.name) >= 0) return fail(at + ".name: duplicate clip " + inQuotes(clip.name));
        c->clips_.push_back(std::move(clip));
    }
    // Sized only now, because the bone list is complete once the last clip is built. The flags
    // tell, per bone, whether at least one clip has rotation or position keys for it.
    c->bonesTurned_.assign(c->bones_.size(), 0);
    c->bonesMoved_.assign(c->bones_.size(), 0);
    for (const AnimClip& clip : c->clips_)
        for (const AnimClip::Curve& curve : clip.curves) {
            if (!curve.rotations.empty()) c->bonesTurned_[curve.bone] = 1;
            if (!curve.positions.empty()) c->bonesMoved_[curve.bone] = 1;
        }

    if (def.layers.empty()) return fail("layers: needs at least one layer");
    std::unordered_set<std::string> layerNames;
    for (size_t li = 0; li < def.layers.size(); ++li) {
        const AnimLayerDef& ld = def.layers[li];
        const std::string at = "layers[" + std::to_string(li) + "]";
        if (ld.name.empty()) return fail(at + ".name: must not be empty");
        if (!layerNames.insert(ld.name).second)
            return fail(at + ".name: duplicate layer " + inQuotes(ld.name));
        if (!finite(ld.weight) || ld.weight < 0 || ld.weight > 1)
            return fail(at + ".weight: must be in 0..1");
        if (li == 0 && ld.weight != 1) return fail(at + ".weight: the first layer's weight is always 1");
        if (ld.states.empty()) return fail(at + ".states: needs at least one state");

        Layer layer;
        layer.name = ld.name;
        layer.weight = ld.weight;
        for (size_t si = 0; si < ld.states.size(); ++si) {
            const AnimStateDef& s = ld.states[si];
            const std::string sat = at + ".states[" + std::to_string(si) + "]";
            if (s.name.empty()) return fail(sat + ".name: must not be empty");
            // Transitions use this name as their source to mean any state, so a real state called
            // that could not be told apart.
            if (s.name == kAnyState) return fail(sat + ".name: " + inQuotes(kAnyState) + " is reserved");
            for (size_t k = 0; k < si; ++k)
                if (ld.states[k].name == s.name)
                    return fail(sat + ".name: duplicate state " + inQuotes(s.name));
            // The length is a divisor below, so zero has to be refused here.
            if (!finite(s.length) || s.length <= 0) return fail(sat + ".length: must be a positive number");
            if (!finite(s.speed) || s.speed < 0) return fail(sat + ".speed: must be a number >= 0");
            // A state may have no clip; it then keeps -1 and still runs for its own length. Only a
            // name that matches no clip is an error.
            const int clip = s.clip.empty() ? -1 : c->clipIndex(s.clip);
            if (!s.clip.empty() && clip < 0) return fail(sat + ".clip: unknown clip " + inQuotes(s.clip));
            // The fifth value is the rate in plays per second: a speed of 1.5 over a length of 2
            // seconds gives 0.75. A speed of 0 gives 0, so the state stands still.
            layer.states.push_back({s.name, s.length, s.loop, s.speed, s.speed / s.length, clip});
        }
        auto findState = [&](std::string_view n) {
            for (size_t k = 0; k < layer.states.size(); ++k)
                if (layer.states[k].name == n) return static_cast<int>(k);
            return -1;
        };
        // With no default named, the layer starts in its first state.
        layer.defaultState = 0;
        if (!ld.defaultState.empty()) {
            layer.defaultState = findState(ld.defaultState);
            if (layer.defaultState < 0)
                return fail(at + ".defaultState: unknown state " + inQuotes(ld.defaultState));
        }

        for (size_t ti = 0; ti < ld.transitions.size(); ++ti) {
            const AnimTransitionDef& t = ld.transitions[ti];
            const std::string tat = at + ".transitions[" + std::to_string(ti) + "]";
            Transition tr{};
            if (t.from == kAnyState) {
                tr.from = -1;
            } else {
                tr.from = findState(t.from);
                if (tr.from < 0)
                    return fail(tat + ".from: unknown state " + inQuotes(t.from) + " (\"*\" is any state)");
            }
            tr.to = findState(t.to);
            if (tr.to < 0) return fail(tat + ".to: unknown state " + inQuotes(t.to));
            if (t.exitTime && (!finite(*t.exitTime) || *t.exitTime < 0))
                return fail(tat + ".exitTime: must be a number >= 0");
            if (!finite(t.duration) || t.duration < 0) return fail(tat + ".duration: must be a number >= 0");
            if (t.canTransitionToSelf && tr.from >= 0)
                return fail(tat + ".canTransitionToSelf: only transitions from any state take it");
            // Without either it would hold in every frame and the layer could never settle.
            if (t.conditions.empty() && !t.exitTime) return fail(tat + ": needs a condition or an exit time");
            // -1 can stand for no exit time because given ones are at least 0; an exit time of 0
            // remains a real one.
            tr.exitTime = t.exitTime ? *t.exitTime : -1.f;
            tr.duration = t.duration;
            tr.canTransitionToSelf = t.canTransitionToSelf;
            // The conditions of all transitions lie in one vector per layer, and each transition
            // keeps its start and count. Transitions with 2, 0 and 1 conditions start at 0, 2 and
            // 2. The start must be read before the loop below appends.
            tr.firstCondition = static_cast<uint32_t>(layer.conditions.size());
            tr.conditionCount = static_cast<uint32_t>(t.conditions.size());
            tr.usesTrigger = false;
            for (size_t ci = 0; ci < t.conditions.size(); ++ci) {
                const AnimConditionDef& cd = t.conditions[ci];
                const std::string cat = tat + ".conditions[" + std::to_string(ci) + "]";
                int p = c->parameterIndex(cd.parameter);
                if (p < 0) return fail(cat + ".parameter: unknown parameter " + inQuotes(cd.parameter));
                if (!checkCondition(c->params_[p], cd, cat, error)) return nullptr;
                if (c->params_[p].type == AnimParamType::Trigger) tr.usesTrigger = true;
                layer.conditions.push_back({p, c->params_[p].type, cd.op, cd.value});
            }
            layer.transitions.push_back(tr);
        }
        // The candidate lists store transition indices in 16 bits.
        if (layer.transitions.size() > UINT16_MAX) return fail(at + ".transitions: too many transitions");
        // For each state, the transitions that can leave it, in definition order with those from
        // any state mixed in. Given A to B, any to C and B to A, state A lists 0 and 1, B lists 1
        // and 2, and C lists 1. C's entry leads to itself: canTransitionToSelf is not looked at
        // here, so whoever walks the list has to apply it.
        layer.candidates.resize(layer.states.size());
        for (size_t ti = 0; ti < layer.transitions.size(); ++ti) {
            const Transition& tr = layer.transitions[ti];
            for (size_t s = 0; s < layer.states.size(); ++s)
                if (tr.from < 0 || tr.from == static_cast<int>(s))
                    layer.candidates[s].push_back(static_cast<uint16_t>(ti));
        }
        c->layers_.push_back(std::move(layer));
    }
    c->def_ = def;
    c->serial_ = nextSerial++;
    return c;
}

}  // namespace pf
