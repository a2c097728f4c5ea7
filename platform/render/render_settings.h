// The world's lighting environment (fog, ambient light) and the six quality levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/runtime/object.h"

namespace pf {

enum class FogMode { Linear, Exponential, ExponentialSquared };
enum class LightShadows { None, Hard, Soft };

struct RenderSettings {
    PF_RECORD(RenderSettings)
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    FogMode fogMode = FogMode::ExponentialSquared;
    float fogDensity = 0.01f;    // per metre, exponential modes
    float fogStartDistance = 0;  // metres from the camera, linear mode
    float fogEndDistance = 300;  // metres from the camera, linear mode
    Color ambientLight{0.2f, 0.2f, 0.2f, 1};
    float ambientIntensity = 1;  // multiplies ambientLight

    static void reflect(RecordBuilder<RenderSettings>& r);
    // The settings of the world's render system (installed on first use).
    static RenderSettings& of(World& w);

    // How much of a surface's own colour survives at a distance (metres): 1 without fog, falling to 0.
    float fogFactor(float distance) const;
    Color ambient() const { return ambientLight * ambientIntensity; }
};

struct QualityLevel {
    std::string name;
    int pixelLightCount = 1;                    // lights lit per pixel; the rest per vertex
    LightShadows shadows = LightShadows::Hard;  // the most any light casts
    float shadowDistance = 40;                  // metres
    int antiAliasing = 0;                       // samples: 0, 2, 4 or 8
    int textureLimit = 0;                       // mip levels skipped: 0 full size, 1 half, ...
    float lodBias = 1;
    bool softParticles = false;
};

// Levels 0..5, "Fastest" to "Fantastic"; level 3 ("Good") at start. The presets are our own: the game reads
// and sets level numbers only.
class QualitySettings {
  public:
    static constexpr int kLevelCount = 6;
    static constexpr int kDefaultLevel = 3;

    QualitySettings();
    static QualitySettings& of(World& w);

    int levelCount() const { return kLevelCount; }
    std::vector<std::string> names() const;
    int level() const { return level_; }
    const QualityLevel& current() const { return levels_[static_cast<size_t>(level_)]; }
    // Out of range is clamped (logged once).
    const QualityLevel& levelAt(int level) const;
    // A level outside 0..5 is clamped (logged once). Setting the current level returns false and does
    // nothing else, so callers may set it every frame.
    bool setLevel(int level);
    bool increaseLevel() { return setLevel(level_ + 1); }
    bool decreaseLevel() { return setLevel(level_ - 1); }
    // Counts real changes; a backend re-applies its settings when this moved.
    uint64_t changeCount() const { return changes_; }

  private:
    std::vector<QualityLevel> levels_;
    int level_ = kDefaultLevel;
    uint64_t changes_ = 0;
};

// Applies its settings to the world's RenderSettings when created, so a scene carries its own fog and
// ambient light.
class SceneRenderSettings : public Component {
    PF_COMPONENT(SceneRenderSettings)
  public:
    RenderSettings settings;
    static void reflect(TypeBuilder<SceneRenderSettings>& t) { t.PF_FIELD(settings); }
    void awake() override;
};

}  // namespace pf
