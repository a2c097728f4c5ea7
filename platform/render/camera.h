// Cameras: projection, viewport, clearing, culling mask, an optional render-texture target, and the
// conversions between world, viewport and screen points. A camera looks along its object's +z with +y up and
// ignores the object's scale.
//
// Viewport points run 0..1 across the camera's own rect from the bottom-left; screen points are pixels of
// the target (the screen, or the target texture) from its bottom-left. In both, z is the distance in metres
// along the view direction.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/mat4.h"
#include "platform/math/rect.h"
#include "platform/render/ray.h"
#include "platform/render/texture.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace pf {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
    PF_COMPONENT(Camera)
  public:
    float fieldOfView = 60;      // degrees, vertical
    float nearClipPlane = 0.3f;  // metres
    float farClipPlane = 1000;   // metres
    Rect rect{0, 0, 1, 1};       // viewport as fractions of the target, clamped to 0..1 when used
    float depth = 0;             // lower draws first
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19215687f, 0.3019608f, 0.4745098f, 0};
    uint32_t cullingMask = 0xFFFFFFFFu;  // bit n shows layer n
    bool orthographic = false;
    float orthographicSize = 5;             // metres, half the viewport height
    AssetRef<RenderTexture> targetTexture;  // null: the screen

    static void reflect(TypeBuilder<Camera>& t) {
        t.PF_FIELD(fieldOfView)
            .PF_FIELD(nearClipPlane)
            .PF_FIELD(farClipPlane)
            .PF_FIELD(rect)
            .PF_FIELD(depth)
            .PF_FIELD(clearFlags)
            .PF_FIELD(backgroundColor)
            .PF_FIELD(cullingMask)
            .PF_FIELD(orthographic)
            .PF_FIELD(orthographicSize)
            .PF_FIELD(targetTexture);
    }
    void awake() override;

    // The first enabled camera on an active object tagged "MainCamera", in scene order; null when none.
    static Camera* main(World& w);
    // Enabled cameras of active objects in the order they render: texture targets first, then the screen,
    // each by depth, ties in scene order.
    static std::vector<Camera*> allCameras(World& w);

    // Size of what the camera draws into, pixels.
    int targetWidth() const;
    int targetHeight() const;
    // The viewport in target pixels (fractional), origin bottom-left.
    Rect pixelRect() const;
    void setPixelRect(const Rect& pixels);
    int pixelWidth() const;  // rounded to the nearest pixel
    int pixelHeight() const;
    // Width over height of the viewport; 1 for an empty one.
    float aspect() const;
    bool showsLayer(int layer) const { return layer >= 0 && layer < 32 && (cullingMask >> layer) & 1u; }

    // World to camera space: x right, y up, z forward (left-handed, like the world).
    Mat4 worldToCameraMatrix() const;
    Mat4 cameraToWorldMatrix() const;
    // Camera space to GL clip space: x right, y up, z from -1 at the near plane to +1 at the far plane,
    // w = camera-space z for a perspective camera. Front faces stay clockwise on screen.
    Mat4 projectionMatrix() const;
    // The clip planes actually used: near at least 0.01 m for a perspective camera, far beyond near.
    float effectiveNear() const;
    float effectiveFar() const;

    Vec3 worldToViewportPoint(Vec3 world) const;
    Vec3 viewportToWorldPoint(Vec3 viewport) const;
    Vec3 worldToScreenPoint(Vec3 world) const;
    Vec3 screenToWorldPoint(Vec3 screen) const;
    Vec3 viewportToScreenPoint(Vec3 viewport) const;
    Vec3 screenToViewportPoint(Vec3 screen) const;
    // From the near plane through the point (z is ignored), away from the camera.
    Ray viewportPointToRay(Vec3 viewport) const;
    Ray screenPointToRay(Vec3 screen) const;
};

}  // namespace pf
