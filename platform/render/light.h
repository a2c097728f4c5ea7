// Lights. The backend receives every enabled light of an active object each frame; quality levels bound
// how many are lit per pixel and whether shadows are cast.
#pragma once

#include "platform/math/color.h"
#include "platform/render/render_settings.h"
#include "platform/runtime/object.h"

namespace pf {

enum class LightType { Directional, Point, Spot };
enum class LightRenderMode { Auto, ForcePixel, ForceVertex };

class Light : public Component {
    PF_COMPONENT(Light)
  public:
    LightType type = LightType::Point;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;      // metres, point and spot lights
    float spotAngle = 30;  // degrees, the full cone of a spot light
    LightRenderMode renderMode = LightRenderMode::Auto;
    LightShadows shadows = LightShadows::None;

    static void reflect(TypeBuilder<Light>& t) {
        t.PF_FIELD(type)
            .PF_FIELD(color)
            .PF_FIELD(intensity)
            .PF_FIELD(range)
            .PF_FIELD(spotAngle)
            .PF_FIELD(renderMode)
            .PF_FIELD(shadows);
    }
    void awake() override;
};

}  // namespace pf
