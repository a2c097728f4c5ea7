// Clips of an animator controller: keyframed curves that turn (and, for some bones, move) bones named by
// object name. Key times are fractions of one play of the state that plays the clip, so one clip fits
// states of any length. Rotations are sampled by spherical blends between keys, positions by straight ones.
//
// Sections: the definition; the built clip and its sampling.
#pragma once

#include <string>
#include <vector>

#include "platform/math/quat.h"
#include "platform/math/vector.h"

namespace pf {

// ---- the definition ----

struct AnimKeyDef {
    float time = 0;  // 0..1 of one play, increasing within a curve
    Vec3 value{};  // rotation: euler degrees (z, then x, then y); position: metres in the parent bone's frame
};

struct AnimBoneCurveDef {
    std::string bone;  // object name, searched under the animator's object
    std::vector<AnimKeyDef> rotation;
    std::vector<AnimKeyDef> position;
};

struct AnimClipDef {
    std::string name;
    std::vector<AnimBoneCurveDef> bones;
};

// ---- the built clip ----

struct AnimClip {
    struct Curve {
        int bone = -1;  // into the controller's bones()
        std::vector<float> rotationTimes;
        std::vector<Quat> rotations;
        std::vector<float> positionTimes;
        std::vector<Vec3> positions;
    };
    std::string name;
    std::vector<Curve> curves;

    // `phase` is a fraction of one play, clamped to the first and last keys. Curves have at least one key.
    static Quat sampleRotation(const Curve& c, float phase);
    static Vec3 samplePosition(const Curve& c, float phase);
};

// Checks a clip definition and builds it, adding the bones it names to `bones`; `at` prefixes the error,
// e.g. "clips[2].bones[0].rotation[3]: times must increase".
bool buildAnimClip(const AnimClipDef& def, const std::string& at, std::vector<std::string>& bones,
                   AnimClip& out, std::string& error);

}  // namespace pf
