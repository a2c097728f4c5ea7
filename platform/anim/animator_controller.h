// The data-driven animator controller: parameters, layers, states and ordered transitions, and the clips its
// states play on the bones. It is built once
// from a definition (in code, or read from a JSON file by the asset loader, see docs/animator-format.md),
// checked as a whole, then shared read-only by every animator that uses it.
//
// Sections: interned parameter names; the definition; the built controller; the file loader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/anim/animation_clip.h"
#include "platform/runtime/codec.h"
#include "platform/scene/asset_library.h"

namespace pf {

// A parameter name hashed once, for writes made every frame: keep one as a static.
// `static const pf::AnimParam kSpeed("speed"); animator->setFloat(kSpeed, v);`
class AnimParam {
  public:
    explicit AnimParam(std::string_view name);
    uint32_t id() const { return id_; }
    const std::string& name() const;
    bool operator==(const AnimParam&) const = default;

  private:
    uint32_t id_;
};

enum class AnimParamType { Float, Int, Bool, Trigger };
enum class AnimConditionOp { Greater, Less, Equals, NotEqual, If, IfNot };

const char* animParamTypeName(AnimParamType t);
const char* animConditionOpName(AnimConditionOp op);

// ---- the definition ----

struct AnimParamDef {
    std::string name;
    AnimParamType type = AnimParamType::Float;
    // Float: any finite value; int: an integer; bool: 0 or 1; trigger: always 0 (unset).
    double defaultValue = 0;
};

struct AnimStateDef {
    std::string name;
    float length = 1;  // seconds of one play at speed 1
    bool loop = false;
    float speed = 1;   // multiplier, >= 0
    std::string clip;  // a clip of the controller, played over each play of the state; empty: none
};

struct AnimConditionDef {
    std::string parameter;
    AnimConditionOp op = AnimConditionOp::If;
    // The threshold of greater and less (float or int parameters) and the value of equals and not equal
    // (int parameters, an integer); unused by if and if not (bool or trigger parameters; triggers take "if").
    double value = 0;
};

// The source state name meaning "from any state".
inline constexpr std::string_view kAnyState = "*";

struct AnimTransitionDef {
    std::string from;  // a state of the layer, or kAnyState
    std::string to;
    std::vector<AnimConditionDef> conditions;  // all must hold
    // Normalized time of the source at which the transition may fire. For a looping source with an exit time
    // below 1 it is checked once per loop, when the time passes it; otherwise it holds from then on.
    std::optional<float> exitTime;
    float duration = 0;  // seconds of the animator's clock; 0 switches at once
    // From any state only: whether it may fire while its target is already the current state.
    bool canTransitionToSelf = false;
};

struct AnimLayerDef {
    std::string name;
    float weight = 1;          // 0..1; the first layer's is always 1
    std::string defaultState;  // empty: the first state
    std::vector<AnimStateDef> states;
    // One ordered list: the first that holds for the current state wins, whatever its source form.
    std::vector<AnimTransitionDef> transitions;
};

struct AnimatorControllerDef {
    std::vector<AnimParamDef> parameters;
    std::vector<AnimLayerDef> layers;
    std::vector<AnimClipDef> clips;  // names unique; states name them
};

// ---- the built controller ----

struct AnimNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class AnimatorController : public Asset {
  public:
    static constexpr const char* kKind = "animatorController";
    const char* kind() const override { return kKind; }

    // Checks the definition as a whole; on failure returns null and names the field, e.g.
    // "layers[0].transitions[2].to: unknown state 'walk'".
    static std::shared_ptr<AnimatorController> create(const AnimatorControllerDef& def, std::string& error);

    struct Param {
        std::string name;
        AnimParamType type;
        double defaultValue;
    };
    struct Condition {
        int param;
        AnimParamType type;  // the parameter's
        AnimConditionOp op;
        double value;
    };
    struct Transition {
        int from;  // -1: any state
        int to;
        uint32_t firstCondition;  // into the layer's conditions
        uint32_t conditionCount;
        float exitTime;  // < 0: none
        float duration;  // seconds
        bool canTransitionToSelf;
        bool usesTrigger;
    };
    struct State {
        std::string name;
        float length;
        bool loop;
        float speed;
        float rate;  // normalized time per second of the animator's clock: speed / length
        int clip;    // into clips(); -1: none
    };
    struct Layer {
        std::string name;
        float weight;
        int defaultState;
        std::vector<State> states;
        std::vector<Transition> transitions;
        std::vector<Condition> conditions;
        // Per state, the transitions that may leave it, in list order (its own and the any-state ones).
        std::vector<std::vector<uint16_t>> candidates;
    };

    const std::vector<Param>& parameters() const { return params_; }
    const std::vector<Layer>& layers() const { return layers_; }
    const std::vector<AnimClip>& clips() const { return clips_; }
    // Every bone some clip animates, by object name; clip curves index it.
    const std::vector<std::string>& bones() const { return bones_; }
    // Per bone: whether some clip turns it, whether some clip moves it.
    const std::vector<uint8_t>& bonesTurned() const { return bonesTurned_; }
    const std::vector<uint8_t>& bonesMoved() const { return bonesMoved_; }
    int clipIndex(std::string_view name) const;
    const AnimatorControllerDef& definition() const { return def_; }

    // -1 when the controller has no such parameter.
    int parameterIndex(AnimParam p) const { return p.id() < paramById_.size() ? paramById_[p.id()] : -1; }
    int parameterIndex(std::string_view name) const;
    int layerIndex(std::string_view name) const;
    int stateIndex(int layer, std::string_view name) const;

    // Distinguishes controllers in one-time log keys (names may repeat, or be empty for built ones).
    uint64_t serial() const { return serial_; }

  private:
    AnimatorController() = default;

    AnimatorControllerDef def_;
    std::vector<Param> params_;
    std::vector<Layer> layers_;
    std::vector<AnimClip> clips_;
    std::vector<std::string> bones_;
    std::vector<uint8_t> bonesTurned_, bonesMoved_;
    std::vector<int32_t> paramById_;  // by AnimParam id
    std::unordered_map<std::string, int, AnimNameHash, std::equal_to<>> paramByName_;
    uint64_t serial_ = 0;
};

// ---- the file loader ----

// Reads a controller from its JSON form; a failure names the file and the field.
std::shared_ptr<AnimatorController> parseAnimatorController(const Json& doc, const std::string& file,
                                                            std::string& error);
std::shared_ptr<AnimatorController> loadAnimatorControllerFile(const std::string& path, std::string& error);

}  // namespace pf
