/*
 * Computes how fog fades colour with distance, holds the quality presets and lets a scene
 * component put its own environment in force. The live settings and quality objects belong to the
 * world's RenderSystem, and both of() functions reach them there. Quality changes pass through
 * setLevel, which keeps level_ within the table, so current() can index it unchecked.
 */
#include "platform/render/render_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/render/render_system.h"

namespace pf {

void RenderSettings::reflect(RecordBuilder<RenderSettings>& r) {
    r.PF_FIELD(fog)
        .PF_FIELD(fogColor)
        .PF_FIELD(fogMode)
        .PF_FIELD(fogDensity)
        .PF_FIELD(fogStartDistance)
        .PF_FIELD(fogEndDistance)
        .PF_FIELD(ambientLight)
        .PF_FIELD(ambientIntensity);
}

RenderSettings& RenderSettings::of(World& w) {
    return RenderSystem::install(w).settings();
}

float RenderSettings::fogFactor(float distance) const {
    if (!fog) return 1.0f;
    distance = std::max(distance, 0.0f);
    switch (fogMode) {
        case FogMode::Linear:
            // Avoids dividing by zero when both distances are equal, and a reversed ramp when the
            // end lies before the start: fog becomes a step at the end distance.
            if (fogEndDistance <= fogStartDistance) return distance >= fogEndDistance ? 0.0f : 1.0f;
            return clamp01((fogEndDistance - distance) / (fogEndDistance - fogStartDistance));
        case FogMode::Exponential:
            return clamp01(std::exp(-fogDensity * distance));
        case FogMode::ExponentialSquared: {
            // With density 0.01, x is 0.5 at 50 m and the result about 0.78, against 0.61 for
            // plain exponential; both give 0.37 at 100 m.
            const float x = fogDensity * distance;
            return clamp01(std::exp(-x * x));
        }
    }
    return 1.0f;
}

QualitySettings::QualitySettings() {
    //        name         pixel lights  shadows               distance  AA  texture limit  LOD bias  soft
    levels_ = {{"Fastest", 0, LightShadows::None, 15, 0, 1, 0.3f, false},
               {"Fast", 0, LightShadows::None, 20, 0, 0, 0.4f, false},
               {"Simple", 1, LightShadows::Hard, 20, 0, 0, 0.7f, false},
               {"Good", 2, LightShadows::Soft, 40, 0, 0, 1.0f, false},
               {"Beautiful", 3, LightShadows::Soft, 70, 2, 0, 1.5f, true},
               {"Fantastic", 4, LightShadows::Soft, 150, 2, 0, 2.0f, true}};
}

QualitySettings& QualitySettings::of(World& w) {
    return RenderSystem::install(w).quality();
}

std::vector<std::string> QualitySettings::names() const {
    std::vector<std::string> out;
    for (auto& l : levels_) out.push_back(l.name);
    return out;
}

const QualityLevel& QualitySettings::levelAt(int level) const {
    if (level < 0 || level >= kLevelCount) {
        logOnce(LogLevel::Warning, "quality-level-read",
                "Quality level " + std::to_string(level) + " out of 0..5; clamped");
        level = std::clamp(level, 0, kLevelCount - 1);
    }
    return levels_[static_cast<size_t>(level)];
}

bool QualitySettings::setLevel(int level) {
    if (level == level_) return false;
    if (level < 0 || level >= kLevelCount) {
        logOnce(LogLevel::Warning, "quality-level-set",
                "Quality level " + std::to_string(level) + " out of 0..5; clamped");
        level = std::clamp(level, 0, kLevelCount - 1);
        // Clamping may land on the current level: increaseLevel at 5 asks for 6, gets 5 and must
        // not count as a change.
        if (level == level_) return false;
    }
    level_ = level;
    ++changes_;
    return true;
}

void SceneRenderSettings::awake() {
    // Copies the whole record, so fields the scene left at their defaults also replace the world's
    // values, and the last component to awake wins.
    RenderSettings::of(world()) = settings;
}

}  // namespace pf
