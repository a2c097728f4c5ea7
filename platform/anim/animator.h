// The animator component: a controller's parameters and the current state of each of its layers, and the
// pose the states' clips give the bones under its object. The game reads states and normalized times to
// drive its logic. The animation system advances enabled animators in the frame's animate phase.
//
// Sections: state info; the component (parameters, playback, layers, the frame, bones, the test fake).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator_controller.h"
#include "platform/runtime/object.h"

namespace pf {

// A snapshot of one state of a layer. `name` views the controller's (or the test fake's) storage: it stays
// valid while the animator keeps its controller and the fake is not changed.
struct AnimatorStateInfo {
    std::string_view name;
    int index = -1;            // in the layer's states; -1 for no state or a forced test state
    float normalizedTime = 0;  // 0 at entry, 1 after one play; grows past 1 (loops and held ends alike)
    float length = 0;          // seconds of one play at speed 1
    float speed = 1;
    bool loop = false;

    bool isName(std::string_view n) const { return !name.empty() && name == n; }
    bool valid() const { return !name.empty(); }
};

class Animator : public Component {
    PF_COMPONENT(Animator)
  public:
    AssetRef<AnimatorController> controller;
    float speed = 1;  // multiplier of the animator's clock; below 0 counts as 0

    static void reflect(TypeBuilder<Animator>& t);
    void onEnable() override;
    void onDisable() override;

    // ---- parameters ----
    // A name the controller lacks is ignored (reads give 0 / false) with one debug line per name and
    // controller; a write of the wrong type is ignored with one warning per name and controller.
    void setFloat(AnimParam p, float v);
    void setInt(AnimParam p, int v);
    void setBool(AnimParam p, bool v);  // on a trigger: sets or resets it
    void setTrigger(AnimParam p);
    void resetTrigger(AnimParam p);
    float getFloat(AnimParam p);
    int getInt(AnimParam p);
    bool getBool(AnimParam p);  // on a trigger: whether it is set
    // By name: the name is looked up on each call; keep an AnimParam for writes made every frame.
    void setFloat(std::string_view name, float v);
    void setInt(std::string_view name, int v);
    void setBool(std::string_view name, bool v);
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    float getFloat(std::string_view name);
    int getInt(std::string_view name);
    bool getBool(std::string_view name);
    bool hasParameter(std::string_view name);

    // ---- playback ----
    // Both take effect at once and end a transition in progress; layer -1 means the first layer that has the
    // state. An unknown state is logged once and ignored.
    // Without a time, a state already current keeps running and any other starts at 0.
    void play(std::string_view state, int layer = -1, std::optional<float> normalizedTime = std::nullopt);
    // A transition of `duration` seconds from the current state; 0 or less is play at time 0. A cross-fade
    // while a transition runs first completes that one. A cross-fade to the current state does nothing.
    void crossFade(std::string_view state, float duration, int layer = -1);

    // ---- layers ----
    int layerCount();
    int layerIndex(std::string_view name);
    // A layer out of range gives an empty info (logged once).
    AnimatorStateInfo currentState(int layer = 0);
    // The target while a transition runs, else an empty info.
    AnimatorStateInfo nextState(int layer = 0);
    bool isInTransition(int layer = 0);
    float layerWeight(int layer);
    // Clamped to 0..1; layer 0 stays at 1.
    void setLayerWeight(int layer, float weight);

    // ---- the frame ----
    // Advances every layer by `dt` seconds of scaled time, checks transitions (one may start per layer), then
    // poses the bones.
    void step(float dt);

    // ---- bones ----
    // The bones the controller's clips name are looked up once, by object name among the descendants (the
    // first in pre-order wins), with their local pose at that moment as the rest pose that bones take where
    // no clip moves them. Binding again is needed only when the hierarchy under the animator changed.
    void rebindBones();
    // The bone the controller's bone `index` is bound to, or null (none found, or destroyed since).
    Transform* boundBone(int index) const;

    // ---- test fake ----
    // Forces what a layer reports, with or without a controller; the layer then stays frozen (no time, no
    // transitions) until debugClearState, play or crossFade.
    void debugSetState(int layer, std::string_view name, float normalizedTime, float length = 1);
    void debugClearState(int layer);

  private:
    struct ParamValue {
        float f = 0;
        int32_t i = 0;  // ints, bools and triggers
    };
    struct LayerRun {
        int state = 0;
        double time = 0;      // normalized
        double evalFrom = 0;  // exit times passed after this (exclusive) count in the next check
        int next = -1;        // target of a running transition
        double nextTime = 0;
        double nextEvalFrom = 0;
        float elapsed = 0;  // seconds into the transition
        float duration = 0;
        float weight = 1;
    };
    struct Forced {
        bool active = false;
        std::string name;
        float normalizedTime = 0;
        float length = 1;
    };

    void bindIfChanged() {
        if (controller.get() != bound_.get()) bind();
    }
    void bind();
    int paramFor(AnimParam p, AnimParamType want, bool write);
    int paramFor(std::string_view name, AnimParamType want, bool write);
    int checked(int index, AnimParamType want, bool write, uint32_t id, std::string_view name);
    bool firstReport(uint32_t id);
    bool layerOk(int layer, const char* what);
    int resolveLayer(std::string_view state, int layer, int& stateIndex);
    void enter(int layer, int state, double normalizedTime);
    void evaluate(int layer);
    bool conditionsHold(const AnimatorController::Layer& l, const AnimatorController::Transition& t) const;
    void fire(int layer, const AnimatorController::Transition& t);
    AnimatorStateInfo info(int layer, int state, double time) const;
    void bindBones();
    void pose();
    void gather(const AnimClip& clip, float phase, float weight, bool second);

    // Held so that a freed controller's address can never be mistaken for the bound one.
    std::shared_ptr<const AnimatorController> bound_;
    std::vector<uint32_t> reported_;  // AnimParam ids already logged for the bound controller
    std::vector<ParamValue> params_;
    std::vector<LayerRun> layers_;
    std::vector<Forced> forced_;

    struct Bone {
        Ref<Transform> transform;
        Vec3 restPosition;
        Quat restRotation;
    };
    // One bone's pose while the layers are blended: the result so far, and the current layer's value with
    // the share of it that its clips cover.
    struct BoneWork {
        Quat rotation;
        Vec3 position;
        Quat layerRotation;
        Vec3 layerPosition;
        float rotationShare = 0;
        float positionShare = 0;
    };
    bool bonesBound_ = false;
    std::vector<Bone> bones_;  // by the controller's bone index
    std::vector<BoneWork> work_;
};

}  // namespace pf
