/*
 * Turns clip definitions into key curves and reads values back at a given phase. buildAnimClip
 * checks each bone entry, then stores times and values as parallel arrays, converting euler angles
 * to quaternions once so that sampling only has to blend. Bone names become indices into a list
 * the caller passes in, so clips built with the same list agree on the numbering. The samplers
 * depend on the checked order of the times.
 */
#include "platform/anim/animation_clip.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {

// Index of the key segment holding `phase`: keys [i, i + 1] with times[i] <= phase < times[i + 1].
size_t segment(const std::vector<float>& times, float phase) {
    // The search leaves out the first and last time, so i + 1 always exists; at least two keys are
    // needed. With times 0, 0.4, 1 and phase 0.5 it stops at position 2, which gives segment 1.
    auto it = std::upper_bound(times.begin() + 1, times.end() - 1, phase);
    return static_cast<size_t>(it - times.begin()) - 1;
}

bool finiteVec(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool checkKeys(const std::vector<AnimKeyDef>& keys, const std::string& at, std::string& error) {
    for (size_t k = 0; k < keys.size(); ++k) {
        const std::string kat = at + "[" + std::to_string(k) + "]";
        const AnimKeyDef& key = keys[k];
        if (!std::isfinite(key.time) || key.time < 0 || key.time > 1) {
            error = kat + ": time must be in 0..1";
            return false;
        }
        // Equal times must be refused because sampling divides by the gap between neighbouring
        // keys.
        if (k > 0 && !(key.time > keys[k - 1].time)) {
            error = kat + ": times must increase";
            return false;
        }
        if (!finiteVec(key.value)) {
            error = kat + ": values must be finite numbers";
            return false;
        }
    }
    return true;
}

}  // namespace

Quat AnimClip::sampleRotation(const Curve& c, float phase) {
    const auto& t = c.rotationTimes;
    // Callers must check that the curve has rotation keys, since front() on an empty list is
    // undefined.
    if (t.size() == 1 || phase <= t.front()) return c.rotations.front();
    if (phase >= t.back()) return c.rotations.back();
    const size_t i = segment(t, phase);
    return slerpUnclamped(c.rotations[i], c.rotations[i + 1], (phase - t[i]) / (t[i + 1] - t[i]));
}

Vec3 AnimClip::samplePosition(const Curve& c, float phase) {
    const auto& t = c.positionTimes;
    if (t.size() == 1 || phase <= t.front()) return c.positions.front();
    if (phase >= t.back()) return c.positions.back();
    const size_t i = segment(t, phase);
    return lerpUnclamped(c.positions[i], c.positions[i + 1], (phase - t[i]) / (t[i + 1] - t[i]));
}

// After a failure `out` and `bones` may hold part of the clip, so the result is usable only when
// this returns true.
bool buildAnimClip(const AnimClipDef& def, const std::string& at, std::vector<std::string>& bones,
                   AnimClip& out, std::string& error) {
    if (def.name.empty()) {
        error = at + ".name: must not be empty";
        return false;
    }
    out.name = def.name;
    out.curves.clear();
    for (size_t b = 0; b < def.bones.size(); ++b) {
        const AnimBoneCurveDef& bd = def.bones[b];
        const std::string bat = at + ".bones[" + std::to_string(b) + "]";
        if (bd.bone.empty()) {
            error = bat + ".bone: must not be empty";
            return false;
        }
        for (size_t k = 0; k < b; ++k)
            if (def.bones[k].bone == bd.bone) {
                error = bat + ".bone: bone '" + bd.bone + "' has a curve already in this clip";
                return false;
            }
        if (bd.rotation.empty() && bd.position.empty()) {
            error = bat + ": needs rotation or position keys";
            return false;
        }
        if (!checkKeys(bd.rotation, bat + ".rotation", error) ||
            !checkKeys(bd.position, bat + ".position", error))
            return false;
        AnimClip::Curve c;
        auto found = std::find(bones.begin(), bones.end(), bd.bone);
        c.bone = static_cast<int>(found - bones.begin());
        // The index was taken before the push, when a name not found yields the list's size: the
        // third new name gets 2.
        if (found == bones.end()) bones.push_back(bd.bone);
        for (const AnimKeyDef& k : bd.rotation) {
            c.rotationTimes.push_back(k.time);
            c.rotations.push_back(Quat::euler(k.value));
        }
        for (const AnimKeyDef& k : bd.position) {
            c.positionTimes.push_back(k.time);
            c.positions.push_back(k.value);
        }
        out.curves.push_back(std::move(c));
    }
    return true;
}

}  // namespace pf
