/*
 * Runs a controller's layered state machines and writes the blended pose to bones found by name
 * below the object. bind builds the parameter values and layer clocks, and the parameter, layer
 * and playback calls go through bindIfChanged before they use them. In each step the layers move
 * their clocks and finish or start transitions, and then pose mixes the layers from first to last.
 * A layer faked through debugSetState is left out of both stages until the fake is cleared.
 */
#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/anim/animation_system.h"
#include "platform/base/log.h"

namespace pf {

void Animator::reflect(TypeBuilder<Animator>& t) {
    t.PF_FIELD(controller).PF_FIELD(speed);
}

void Animator::onEnable() {
    AnimationSystem::install(world()).add(*this);
}

void Animator::onDisable() {
    if (auto* s = AnimationSystem::of(world())) s->remove(*this);
}

namespace {

// Just below `t`, so that an exit time equal to the entry time counts in the first check.
double before(double t) {
    return std::nextafter(t, -std::numeric_limits<double>::infinity());
}

std::string controllerLabel(const AnimatorController* c) {
    return c ? "'" + c->name() + "'" : "(none)";
}

// Whether the source's time passed the exit time since the last check (from, now].
bool exitReached(float exitTime, bool loop, double from, double now) {
    if (loop && exitTime < 1) {
        // k is the latest play in which the exit time was passed. With exit time 0.75, going from
        // 1.6 to 1.8 gives k = 1 and 1.75 > 1.6, so it counts; from 1.8 to 2.1 k is still 1 and
        // 1.75 lies before the window.
        double k = std::floor(now - exitTime);
        return k >= 0 && k + exitTime > from;
    }
    // Here the test stays true once reached, so a transition whose conditions come to hold later
    // can still fire.
    return now >= exitTime;
}

}  // namespace

// Drops everything derived from the previous controller, parameter values included, and puts each
// layer in its default state. Without a controller the lists stay empty. Faked states in forced_
// survive, and bones are looked up later, on the first step that poses them.
void Animator::bind() {
    bound_ = controller.ptr;
    bonesBound_ = false;
    bones_.clear();
    work_.clear();
    reported_.clear();
    params_.clear();
    layers_.clear();
    if (!bound_) return;
    for (const auto& p : bound_->parameters()) {
        ParamValue v;
        // Only floats live in f; ints, bools and triggers share i, with 0 and 1 for the last two.
        // conditionsHold reads the values by the same split.
        if (p.type == AnimParamType::Float)
            v.f = static_cast<float>(p.defaultValue);
        else
            v.i = static_cast<int32_t>(p.defaultValue);
        params_.push_back(v);
    }
    layers_.resize(bound_->layers().size());
    for (size_t i = 0; i < layers_.size(); ++i) {
        layers_[i].weight = bound_->layers()[i].weight;
        enter(static_cast<int>(i), bound_->layers()[i].defaultState, 0);
    }
}

// ---- parameters ----

bool Animator::firstReport(uint32_t id) {
    // Remembers ids per animator, so a bad access repeated every frame costs one short search and
    // builds no message text.
    if (std::find(reported_.begin(), reported_.end(), id) != reported_.end()) return false;
    reported_.push_back(id);
    return true;
}

// The slow path of paramFor, for a parameter that is missing or has another type. The -1 it
// returns makes setters do nothing and getters give 0 or false.
int Animator::checked(int index, AnimParamType want, bool write, uint32_t id, std::string_view name) {
    if (index < 0) {
        if (firstReport(id)) {
            const std::string n(name);
            std::string text =
                bound_ ? "Animator on '" + object().name() + "': controller " +
                             controllerLabel(bound_.get()) + " has no parameter '" + n + "'"
                       : "Animator on '" + object().name() + "' has no controller: parameter '" + n + "'";
            text += write ? " not set" : " read as 0";
            logOnce(LogLevel::Debug, "anim-param:" + std::to_string(bound_ ? bound_->serial() : 0) + ":" + n,
                    text);
        }
        return -1;
    }
    AnimParamType have = bound_->parameters()[index].type;
    // A trigger may be used through the bool calls, as both keep 0 or 1 in i. The reverse,
    // setTrigger on a bool, is refused.
    if (have == want || (want == AnimParamType::Bool && have == AnimParamType::Trigger)) return index;
    if (firstReport(id)) {
        const std::string n(name);
        logOnce(LogLevel::Warning, "anim-type:" + std::to_string(bound_->serial()) + ":" + n,
                "Animator on '" + object().name() + "': parameter '" + n + "' of controller " +
                    controllerLabel(bound_.get()) + " is " + animParamTypeName(have) + ", not " +
                    animParamTypeName(want) + (write ? " (not set)" : " (read as 0)"));
    }
    return -1;
}

// Returns an index that is valid for params_ too, since bind fills that list in the controller's
// parameter order. The usual case ends at the type test without touching the reporting code.
int Animator::paramFor(AnimParam p, AnimParamType want, bool write) {
    bindIfChanged();
    int i = bound_ ? bound_->parameterIndex(p) : -1;
    if (i >= 0 && bound_->parameters()[i].type == want) return i;
    return checked(i, want, write, p.id(), p.name());
}

int Animator::paramFor(std::string_view name, AnimParamType want, bool write) {
    bindIfChanged();
    int i = bound_ ? bound_->parameterIndex(name) : -1;
    if (i >= 0 && bound_->parameters()[i].type == want) return i;
    // The AnimParam is made from the name only on this path, so a matching access by name does not
    // need it.
    return checked(i, want, write, AnimParam(name).id(), name);
}

void Animator::setFloat(AnimParam p, float v) {
    if (int i = paramFor(p, AnimParamType::Float, true); i >= 0) params_[i].f = v;
}
void Animator::setInt(AnimParam p, int v) {
    if (int i = paramFor(p, AnimParamType::Int, true); i >= 0) params_[i].i = v;
}
void Animator::setBool(AnimParam p, bool v) {
    if (int i = paramFor(p, AnimParamType::Bool, true); i >= 0) params_[i].i = v ? 1 : 0;
}
// The trigger stays set over any number of frames until a transition that tests it fires or it is
// reset.
void Animator::setTrigger(AnimParam p) {
    if (int i = paramFor(p, AnimParamType::Trigger, true); i >= 0) params_[i].i = 1;
}
void Animator::resetTrigger(AnimParam p) {
    if (int i = paramFor(p, AnimParamType::Trigger, true); i >= 0) params_[i].i = 0;
}
float Animator::getFloat(AnimParam p) {
    int i = paramFor(p, AnimParamType::Float, false);
    return i >= 0 ? params_[i].f : 0.f;
}
int Animator::getInt(AnimParam p) {
    int i = paramFor(p, AnimParamType::Int, false);
    return i >= 0 ? params_[i].i : 0;
}
bool Animator::getBool(AnimParam p) {
    int i = paramFor(p, AnimParamType::Bool, false);
    return i >= 0 && params_[i].i != 0;
}

void Animator::setFloat(std::string_view name, float v) {
    if (int i = paramFor(name, AnimParamType::Float, true); i >= 0) params_[i].f = v;
}
void Animator::setInt(std::string_view name, int v) {
    if (int i = paramFor(name, AnimParamType::Int, true); i >= 0) params_[i].i = v;
}
void Animator::setBool(std::string_view name, bool v) {
    if (int i = paramFor(name, AnimParamType::Bool, true); i >= 0) params_[i].i = v ? 1 : 0;
}
void Animator::setTrigger(std::string_view name) {
    if (int i = paramFor(name, AnimParamType::Trigger, true); i >= 0) params_[i].i = 1;
}
void Animator::resetTrigger(std::string_view name) {
    if (int i = paramFor(name, AnimParamType::Trigger, true); i >= 0) params_[i].i = 0;
}
float Animator::getFloat(std::string_view name) {
    int i = paramFor(name, AnimParamType::Float, false);
    return i >= 0 ? params_[i].f : 0.f;
}
int Animator::getInt(std::string_view name) {
    int i = paramFor(name, AnimParamType::Int, false);
    return i >= 0 ? params_[i].i : 0;
}
bool Animator::getBool(std::string_view name) {
    int i = paramFor(name, AnimParamType::Bool, false);
    return i >= 0 && params_[i].i != 0;
}
bool Animator::hasParameter(std::string_view name) {
    bindIfChanged();
    return bound_ && bound_->parameterIndex(name) >= 0;
}

// ---- layers ----

int Animator::layerCount() {
    bindIfChanged();
    int n = static_cast<int>(layers_.size());
    // A faked layer counts even if the controller lacks it: with 2 real layers and layer 4 faked
    // the result is 5.
    for (size_t i = 0; i < forced_.size(); ++i)
        if (forced_[i].active) n = std::max(n, static_cast<int>(i) + 1);
    return n;
}

int Animator::layerIndex(std::string_view name) {
    bindIfChanged();
    return bound_ ? bound_->layerIndex(name) : -1;
}

// The log key holds the controller and the layer but not `what`, so a missing layer is reported
// once, naming the first operation that asked for it.
bool Animator::layerOk(int layer, const char* what) {
    bindIfChanged();
    if (layer >= 0 && layer < static_cast<int>(layers_.size())) return true;
    logOnce(LogLevel::Warning,
            "anim-layer:" + std::to_string(bound_ ? bound_->serial() : 0) + ":" + std::to_string(layer),
            "Animator on '" + object().name() + "': " + what + " of layer " + std::to_string(layer) +
                ", which controller " + controllerLabel(bound_.get()) + " does not have");
    return false;
}

AnimatorStateInfo Animator::info(int layer, int state, double time) const {
    const AnimatorController::State& s = bound_->layers()[layer].states[state];
    AnimatorStateInfo i;
    i.name = s.name;
    i.index = state;
    i.normalizedTime = static_cast<float>(time);
    i.length = s.length;
    i.speed = s.speed;
    i.loop = s.loop;
    return i;
}

AnimatorStateInfo Animator::currentState(int layer) {
    // Fakes are looked at before the controller, so they work on an animator that has none. Index,
    // speed and loop keep their default values.
    if (layer >= 0 && layer < static_cast<int>(forced_.size()) && forced_[layer].active) {
        const Forced& f = forced_[layer];
        AnimatorStateInfo i;
        i.name = f.name;
        i.normalizedTime = f.normalizedTime;
        i.length = f.length;
        return i;
    }
    if (!layerOk(layer, "current state")) return {};
    const LayerRun& r = layers_[layer];
    return info(layer, r.state, r.time);
}

AnimatorStateInfo Animator::nextState(int layer) {
    if (layer >= 0 && layer < static_cast<int>(forced_.size()) && forced_[layer].active) return {};
    if (!layerOk(layer, "next state")) return {};
    const LayerRun& r = layers_[layer];
    // Outside a transition the default info is returned, the same answer as for a faked or missing
    // layer.
    return r.next >= 0 ? info(layer, r.next, r.nextTime) : AnimatorStateInfo{};
}

bool Animator::isInTransition(int layer) {
    if (layer >= 0 && layer < static_cast<int>(forced_.size()) && forced_[layer].active) return false;
    bindIfChanged();
    // A layer that does not exist gives false without a log entry, whereas nextState warns about
    // it.
    return layer >= 0 && layer < static_cast<int>(layers_.size()) && layers_[layer].next >= 0;
}

float Animator::layerWeight(int layer) {
    bindIfChanged();
    return layer >= 0 && layer < static_cast<int>(layers_.size()) ? layers_[layer].weight : 0.f;
}

void Animator::setLayerWeight(int layer, float weight) {
    // Layer 0 is refused silently because pose gives it full weight whatever is stored.
    if (!layerOk(layer, "weight") || layer == 0) return;
    layers_[layer].weight = weight >= 0 ? std::min(weight, 1.f) : 0.f;  // NaN reads as 0
}

// ---- playback ----

void Animator::enter(int layer, int state, double normalizedTime) {
    // Cuts straight to the state and drops a transition in progress. The caller must pass a valid
    // layer and state, as neither is checked.
    LayerRun& r = layers_[layer];
    r.state = state;
    r.time = normalizedTime;
    r.evalFrom = before(normalizedTime);
    r.next = -1;
    r.elapsed = 0;
    r.duration = 0;
}

// A negative layer searches all layers in order and takes the first that has the state; otherwise
// only the given layer is searched. The state's index comes back through stateIndex, and a result
// of -1 means nothing was found and playback must stay as it is.
int Animator::resolveLayer(std::string_view state, int layer, int& stateIndex) {
    bindIfChanged();
    stateIndex = -1;
    if (bound_) {
        if (layer < 0) {
            for (int l = 0; l < static_cast<int>(layers_.size()) && stateIndex < 0; ++l) {
                stateIndex = bound_->stateIndex(l, state);
                if (stateIndex >= 0) layer = l;
            }
        } else {
            stateIndex = bound_->stateIndex(layer, state);
        }
    }
    if (stateIndex >= 0) return layer;
    const std::string n(state);
    logOnce(
        LogLevel::Warning,
        "anim-state:" + std::to_string(bound_ ? bound_->serial() : 0) + ":" + std::to_string(layer) + ":" + n,
        "Animator on '" + object().name() + "': controller " + controllerLabel(bound_.get()) +
            " has no state '" + n + "'" + (layer >= 0 ? " in layer " + std::to_string(layer) : ""));
    return -1;
}

void Animator::play(std::string_view state, int layer, std::optional<float> normalizedTime) {
    int s = -1;
    int l = resolveLayer(state, layer, s);
    if (l < 0) return;
    if (l < static_cast<int>(forced_.size())) forced_[l].active = false;
    LayerRun& r = layers_[l];
    // Without an explicit time, asking for the state already playing changes nothing, so play can
    // be called every frame. Passing 0 restarts it, and during a transition the call cuts to the
    // state either way.
    if (!normalizedTime && r.state == s && r.next < 0) return;
    float t = normalizedTime.value_or(0.f);
    // Steps only add to the clock, so a NaN or infinite start would never leave it; 0 is used
    // instead.
    enter(l, s, std::isfinite(t) ? t : 0.0);
}

void Animator::crossFade(std::string_view state, float duration, int layer) {
    int s = -1;
    int l = resolveLayer(state, layer, s);
    if (l < 0) return;
    if (l < static_cast<int>(forced_.size())) forced_[l].active = false;
    if (!(duration > 0)) {
        enter(l, s, 0);
        return;
    }
    LayerRun& r = layers_[l];
    // A transition still running is cut short: its target becomes the source of the new fade and
    // keeps its clock. Calling for C while A fades to B therefore fades from B alone.
    if (r.next >= 0) {
        r.state = r.next;
        r.time = r.nextTime;
        r.evalFrom = r.nextEvalFrom;
        r.next = -1;
    }
    // This covers a fade to the state already current and one to the target just promoted; neither
    // restarts.
    if (r.state == s) return;
    r.next = s;
    r.nextTime = 0;
    r.nextEvalFrom = before(0);
    r.elapsed = 0;
    r.duration = duration;
}

// ---- the frame ----

bool Animator::conditionsHold(const AnimatorController::Layer& l,
                              const AnimatorController::Transition& t) const {
    // A transition's conditions lie side by side in the layer's array and must all hold. With a
    // count of 0 the result is true, which leaves the decision to the exit time.
    const AnimatorController::Condition* c = l.conditions.data() + t.firstCondition;
    for (uint32_t k = 0; k < t.conditionCount; ++k, ++c) {
        const ParamValue& v = params_[c->param];
        // A double holds any 32-bit integer exactly, so large int parameters compare without
        // rounding.
        const double x =
            c->type == AnimParamType::Float ? static_cast<double>(v.f) : static_cast<double>(v.i);
        bool ok = false;
        switch (c->op) {
            case AnimConditionOp::Greater:
                ok = x > c->value;
                break;
            case AnimConditionOp::Less:
                ok = x < c->value;
                break;
            case AnimConditionOp::Equals:
                ok = x == c->value;
                break;
            case AnimConditionOp::NotEqual:
                ok = x != c->value;
                break;
            case AnimConditionOp::If:
                ok = v.i != 0;
                break;
            case AnimConditionOp::IfNot:
                ok = v.i == 0;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::fire(int layer, const AnimatorController::Transition& t) {
    const AnimatorController::Layer& l = bound_->layers()[layer];
    // Triggers are used up when the transition starts, so a layer evaluated later in the same step
    // already reads 0. A transition that fails its other conditions leaves them set.
    if (t.usesTrigger) {
        const AnimatorController::Condition* c = l.conditions.data() + t.firstCondition;
        for (uint32_t k = 0; k < t.conditionCount; ++k, ++c)
            if (c->type == AnimParamType::Trigger) params_[c->param].i = 0;
    }
    // With no duration the target is current at once and no frame mixes the two states.
    if (t.duration <= 0) {
        enter(layer, t.to, 0);
        return;
    }
    LayerRun& r = layers_[layer];
    r.next = t.to;
    r.nextTime = 0;
    r.nextEvalFrom = before(0);
    r.elapsed = 0;
    r.duration = t.duration;
}

void Animator::evaluate(int layer) {
    const AnimatorController::Layer& l = bound_->layers()[layer];
    LayerRun& r = layers_[layer];
    const bool loop = l.states[r.state].loop;
    const double from = r.evalFrom;
    // The window moves on even if nothing fires. Otherwise an exit time passed on a loop would
    // count again on later frames.
    r.evalFrom = r.time;
    // The first candidate that passes wins and ends the search, so their stored order is their
    // priority.
    for (uint16_t ti : l.candidates[r.state]) {
        const AnimatorController::Transition& t = l.transitions[ti];
        // A negative `from` does not tie the transition to one source state, so without this test
        // it could keep re-entering the state it leads to.
        if (t.from < 0 && t.to == r.state && !t.canTransitionToSelf) continue;
        if (t.exitTime >= 0 && !exitReached(t.exitTime, loop, from, r.time)) continue;
        if (!conditionsHold(l, t)) continue;
        fire(layer, t);
        return;
    }
}

void Animator::step(float dt) {
    bindIfChanged();
    if (!bound_) return;
    // A negative or NaN speed counts as 0: clocks never run backwards, but transitions are still
    // checked.
    const double advance = static_cast<double>(dt) * (speed > 0 ? speed : 0.f);
    const auto& layers = bound_->layers();
    for (size_t li = 0; li < layers_.size(); ++li) {
        if (li < forced_.size() && forced_[li].active) continue;
        LayerRun& r = layers_[li];
        const auto& states = layers[li].states;
        // Clocks count plays of the state, not seconds, hence the state's own rate.
        r.time += advance * states[r.state].rate;
        if (r.next >= 0) {
            r.nextTime += advance * states[r.next].rate;
            // The fade is timed without the state rates but with the animator's speed: at speed 2
            // a fade of 0.5 s takes 0.25 s of frame time.
            r.elapsed += static_cast<float>(advance);
            if (r.elapsed >= r.duration) {
                // The target goes on from where the fade brought it. At rate 2 and speed 1, a fade
                // that ends after 0.25 s leaves it at 0.5 of a play.
                r.state = r.next;
                r.time = r.nextTime;
                r.evalFrom = r.nextEvalFrom;
                r.next = -1;
            }
        }
        // A running transition is not interrupted by another. If one ended in this step the target
        // is checked now, over the whole time since its entry, because evalFrom was carried along.
        if (r.next < 0) evaluate(static_cast<int>(li));
    }
    // Posing waits until all layers have advanced, since one bone may mix several of them.
    if (!bound_->bones().empty()) {
        if (!bonesBound_) bindBones();
        pose();
    }
}

// ---- bones ----

namespace {

// Searches depth first and never tests t itself. Of two bones with the same name, a deep one in
// the first branch is found before a shallow one in the second.
Transform* findDescendant(const Transform& t, std::string_view name) {
    for (Transform* c : t.children()) {
        if (c->object().name() == name) return c;
        if (Transform* d = findDescendant(*c, name)) return d;
    }
    return nullptr;
}

// Where one play of the state has got to: loops wrap, a held end stays at 1.
float phaseOf(const AnimatorController::State& s, double normalizedTime) {
    // A clock of 2.25 gives phase 0.25 on a loop and 1 on a state that does not loop.
    if (s.loop) return static_cast<float>(normalizedTime - std::floor(normalizedTime));
    return static_cast<float>(std::clamp(normalizedTime, 0.0, 1.0));
}

}  // namespace

// Call this after bones below the object were replaced or renamed, since the lookup otherwise
// happens once per controller. The pose they have at that moment becomes the new rest pose.
void Animator::rebindBones() {
    bindIfChanged();
    bonesBound_ = false;
    if (bound_) bindBones();
}

void Animator::bindBones() {
    // Set even if some bones turn out to be missing, so they are not searched for again each
    // frame.
    bonesBound_ = true;
    const auto& names = bound_->bones();
    bones_.assign(names.size(), Bone{});
    work_.assign(names.size(), BoneWork{});
    for (size_t b = 0; b < names.size(); ++b) {
        Transform* t = findDescendant(transform(), names[b]);
        // The entry stays in place with a null transform, because curves address bones by position
        // in this list.
        if (!t) {
            logOnce(LogLevel::Debug, "anim-bone:" + std::to_string(bound_->serial()) + ":" + names[b],
                    "Animator on '" + object().name() + "': no bone '" + names[b] +
                        "' under it for controller " + controllerLabel(bound_.get()));
            continue;
        }
        bones_[b] = {t, t->localPosition(), t->localRotation()};
    }
}

Transform* Animator::boundBone(int index) const {
    // Null covers an index out of range, a bone that was not found and the time before bones are
    // first bound.
    if (index < 0 || index >= static_cast<int>(bones_.size())) return nullptr;
    return bones_[index].transform.get();
}

namespace {

// The second clip of a cross-fade mixes into what the first left, in proportion to the two weights; the
// first (or a lone clip) sets the value.
template <class V, class Mix>
void blendShare(V& value, float& share, const V& sample, float weight, bool second, Mix mix) {
    // If the source left a share of 0.75 and the target brings 0.25, the mix factor is 0.25. If
    // the source does not animate this bone, the target's sample is taken whole and its share of
    // 0.25 later weighs it against the layers below.
    if (second && share > 0) {
        value = mix(value, sample, weight / (share + weight));
        share += weight;
    } else {
        value = sample;
        share = weight;
    }
}

}  // namespace

// Fills only the scratch values of one layer. The tests for empty lists are required, as a curve
// may have just one kind of key and the samplers read the first key unchecked.
void Animator::gather(const AnimClip& clip, float phase, float weight, bool second) {
    for (const AnimClip::Curve& c : clip.curves) {
        BoneWork& w = work_[c.bone];
        if (!c.rotations.empty())
            blendShare(w.layerRotation, w.rotationShare, AnimClip::sampleRotation(c, phase), weight, second,
                       [](const Quat& a, const Quat& b, float t) { return slerpUnclamped(a, b, t); });
        if (!c.positions.empty())
            blendShare(w.layerPosition, w.positionShare, AnimClip::samplePosition(c, phase), weight, second,
                       [](const Vec3& a, const Vec3& b, float t) { return lerpUnclamped(a, b, t); });
    }
}

// Layers in order, each over the result of those before it (the first over the rest pose): a layer sets
// only the bones its current clips animate, by its weight, and a transition hands them from the source's
// clip to the target's over its duration. A state without a clip leaves the bones to the layers below.
void Animator::pose() {
    // Starting from rest each time keeps blends from building up over frames, and a bone that no
    // current clip drives goes back to its rest values.
    for (size_t b = 0; b < bones_.size(); ++b) {
        work_[b].rotation = bones_[b].restRotation;
        work_[b].position = bones_[b].restPosition;
    }
    const auto& clips = bound_->clips();
    const auto& layers = bound_->layers();
    for (size_t li = 0; li < layers_.size(); ++li) {
        if (li < forced_.size() && forced_[li].active) continue;
        const LayerRun& r = layers_[li];
        const float weight = li == 0 ? 1.f : r.weight;
        if (!(weight > 0)) continue;
        const auto& states = layers[li].states;
        const float fade = r.next >= 0 && r.duration > 0 ? std::clamp(r.elapsed / r.duration, 0.f, 1.f) : 0.f;
        const int from = states[r.state].clip;
        const int to = r.next >= 0 ? states[r.next].clip : -1;
        if (from < 0 && to < 0) continue;
        // The source must be gathered before the target, which mixes into what it left.
        if (from >= 0 && fade < 1) gather(clips[from], phaseOf(states[r.state], r.time), 1 - fade, false);
        if (to >= 0 && fade > 0) gather(clips[to], phaseOf(states[r.next], r.nextTime), fade, true);
        for (BoneWork& w : work_) {
            if (w.rotationShare > 0) {
                // With layer weight 0.5 and a share of 0.4 the bone moves 20% of the way from the
                // lower layers' result. Setting the share back to 0 readies the scratch entry for
                // the next layer.
                const float k = weight * w.rotationShare;
                w.rotation = k >= 1 ? w.layerRotation : slerpUnclamped(w.rotation, w.layerRotation, k);
                w.rotationShare = 0;
            }
            if (w.positionShare > 0) {
                const float k = weight * w.positionShare;
                w.position = k >= 1 ? w.layerPosition : lerpUnclamped(w.position, w.layerPosition, k);
                w.positionShare = 0;
            }
        }
    }
    const auto& turned = bound_->bonesTurned();
    const auto& moved = bound_->bonesMoved();
    for (size_t b = 0; b < bones_.size(); ++b) {
        Transform* t = bones_[b].transform.get();
        // A bone may be missing or destroyed since it was bound. For the others the flags leave a
        // position or rotation that is not marked to other code.
        if (!t) continue;
        // Unchanged bones are not written, so physics does not see them as moved.
        if (turned[b] && !(t->localRotation() == work_[b].rotation)) t->setLocalRotation(work_[b].rotation);
        if (moved[b] && !(t->localPosition() == work_[b].position)) t->setLocalPosition(work_[b].position);
    }
}

// ---- test fake ----

void Animator::debugSetState(int layer, std::string_view name, float normalizedTime, float length) {
    // The layer need not exist in the controller; the list grows to fit it. The fake holds until
    // debugClearState, or a successful play or crossFade on that layer.
    if (layer < 0) return;
    if (layer >= static_cast<int>(forced_.size())) forced_.resize(layer + 1);
    Forced& f = forced_[layer];
    f.active = true;
    f.name = std::string(name);
    f.normalizedTime = normalizedTime;
    f.length = length;
}

// The real layer's clock stood still under the fake, so it resumes from the same point.
void Animator::debugClearState(int layer) {
    if (layer >= 0 && layer < static_cast<int>(forced_.size())) forced_[layer].active = false;
}

}  // namespace pf
