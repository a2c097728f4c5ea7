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
        t.field("type", &Light::type)
            .field("color", &Light::color)
            .field("intensity", &Light::intensity)
            .field("range", &Light::range)
            .field("spotAngle", &Light::spotAngle)
            .field("renderMode", &Light::renderMode)
            .field("shadows", &Light::shadows);
    }
    void awake() override;
};

}  // namespace pf
