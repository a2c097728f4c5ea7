/*
 * Registers each camera with its world's render system and derives matrices, viewport and point
 * conversions from the camera's fields and transform. Nothing is cached, so a changed field counts
 * from the next call. World points go through camera space to viewport fractions and then to
 * target pixels; the reverse conversions undo those steps in the opposite order. pixelRect() is
 * the base for aspect() and the screen conversions, and projectionMatrix() works with the
 * corrected clip planes, not the raw fields.
 */
#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"

namespace pf {

void Camera::awake() {
    RenderSystem::install(world()).addCamera(*this);
}

Camera* Camera::main(World& w) {
    return RenderSystem::install(w).mainCamera();
}

std::vector<Camera*> Camera::allCameras(World& w) {
    return RenderSystem::install(w).cameras();
}

int Camera::targetWidth() const {
    if (targetTexture) return targetTexture->width();
    return RenderSystem::install(world()).screenWidth();
}

int Camera::targetHeight() const {
    if (targetTexture) return targetTexture->height();
    return RenderSystem::install(world()).screenHeight();
}

// Clamps the edges, not the size, so a rect hanging over the target loses just the outside part: x
// -0.25 with width 0.5 on 800 pixels gives 0 to 200. max() turns a negative size into an empty
// rect.
Rect Camera::pixelRect() const {
    const float w = static_cast<float>(targetWidth()), h = static_cast<float>(targetHeight());
    const float x0 = clamp01(rect.x), x1 = clamp01(rect.x + rect.width);
    const float y0 = clamp01(rect.y), y1 = clamp01(rect.y + rect.height);
    return Rect::minMax(x0 * w, y0 * h, std::max(x0, x1) * w, std::max(y0, y1) * h);
}

// Stores the fractions unclamped; a target side below 1 counts as 1 to avoid dividing by zero.
void Camera::setPixelRect(const Rect& px) {
    const float w = static_cast<float>(std::max(targetWidth(), 1)),
                h = static_cast<float>(std::max(targetHeight(), 1));
    rect = {px.x / w, px.y / h, px.width / w, px.height / h};
}

int Camera::pixelWidth() const {
    return static_cast<int>(std::lround(pixelRect().width));
}

int Camera::pixelHeight() const {
    return static_cast<int>(std::lround(pixelRect().height));
}

float Camera::aspect() const {
    const Rect r = pixelRect();
    return (r.width > 0 && r.height > 0) ? r.width / r.height : 1.0f;
}

// Without scale the inverse is the conjugate rotation applied after the negated translation, so no
// general matrix inverse is needed.
Mat4 Camera::worldToCameraMatrix() const {
    const Quat q = transform().rotation();
    return Mat4::rotation(q.conjugate()) * Mat4::translation(-transform().position());
}

Mat4 Camera::cameraToWorldMatrix() const {
    return Mat4::TRS(transform().position(), transform().rotation(), Vec3::one());
}

float Camera::effectiveNear() const {
    if (orthographic) return nearClipPlane;
    // The negated comparison also catches NaN. Orthographic cameras skip the limit because their
    // projection does not divide by depth.
    if (!(nearClipPlane >= 0.01f)) {
        logOnce(LogLevel::Warning, "camera-near:" + object().name(),
                "Camera on '" + object().name() + "': near clip plane " + std::to_string(nearClipPlane) +
                    " is too small; using 0.01");
        return 0.01f;
    }
    return nearClipPlane;
}

float Camera::effectiveFar() const {
    const float n = effectiveNear();
    if (!(farClipPlane > n + 0.01f)) {
        logOnce(LogLevel::Warning, "camera-far:" + object().name(),
                "Camera on '" + object().name() + "': far clip plane " + std::to_string(farClipPlane) +
                    " is not beyond the near plane; using near + 0.01");
        return n + 0.01f;
    }
    return farClipPlane;
}

// With n = 1 and f = 3 the perspective depth is (2z - 3) / z: -1 at z = 1 and +1 at z = 3.
Mat4 Camera::projectionMatrix() const {
    const float n = effectiveNear(), f = effectiveFar(), a = aspect();
    Mat4 p = Mat4::zero();
    if (orthographic) {
        const float size = orthographicSize != 0 ? orthographicSize : 1e-6f;
        p(0, 0) = 1.0f / (size * a);
        p(1, 1) = 1.0f / size;
        p(2, 2) = 2.0f / (f - n);
        p(2, 3) = -(f + n) / (f - n);
        p(3, 3) = 1;
    } else {
        const float fov = std::clamp(fieldOfView, 0.01f, 179.0f);
        const float cot = 1.0f / std::tan(radians(fov) * 0.5f);
        p(0, 0) = cot / a;
        p(1, 1) = cot;
        p(2, 2) = (f + n) / (f - n);
        p(2, 3) = -2.0f * f * n / (f - n);
        p(3, 2) = 1;
    }
    return p;
}

namespace {

// Half the viewport's height at one metre along the view (perspective), or in metres (orthographic).
float halfHeightScale(const Camera& c) {
    if (c.orthographic) return c.orthographicSize;
    return std::tan(radians(std::clamp(c.fieldOfView, 0.01f, 179.0f)) * 0.5f);
}

}  // namespace

// With a 90 degree view and aspect 1, the camera-space point (1, 0, 2) lands at (0.75, 0.5, 2). A
// negative z in the result means the point is behind the camera.
Vec3 Camera::worldToViewportPoint(Vec3 p) const {
    const Vec3 c = worldToCameraMatrix().multiplyPoint3x4(p);
    const float hh = halfHeightScale(*this), hw = hh * aspect();
    const float depthScale = orthographic ? 1.0f : c.z;
    return {(c.x / (depthScale * hw) + 1.0f) * 0.5f, (c.y / (depthScale * hh) + 1.0f) * 0.5f, c.z};
}

Vec3 Camera::viewportToWorldPoint(Vec3 v) const {
    const float hh = halfHeightScale(*this), hw = hh * aspect();
    const float depthScale = orthographic ? 1.0f : v.z;
    const Vec3 c{(v.x * 2.0f - 1.0f) * hw * depthScale, (v.y * 2.0f - 1.0f) * hh * depthScale, v.z};
    return cameraToWorldMatrix().multiplyPoint3x4(c);
}

Vec3 Camera::viewportToScreenPoint(Vec3 v) const {
    const Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vec3 Camera::screenToViewportPoint(Vec3 s) const {
    const Rect r = pixelRect();
    return {r.width != 0 ? (s.x - r.x) / r.width : 0.0f, r.height != 0 ? (s.y - r.y) / r.height : 0.0f, s.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 p) const {
    return viewportToScreenPoint(worldToViewportPoint(p));
}

Vec3 Camera::screenToWorldPoint(Vec3 s) const {
    return viewportToWorldPoint(screenToViewportPoint(s));
}

// Orthographic rays are parallel to the view direction; perspective rays start on the near plane
// and spread from the camera's position.
Ray Camera::viewportPointToRay(Vec3 v) const {
    const Vec3 onNear = viewportToWorldPoint({v.x, v.y, effectiveNear()});
    if (orthographic) return Ray(onNear, transform().forward());
    return Ray(onNear, onNear - transform().position());
}

Ray Camera::screenPointToRay(Vec3 s) const {
    return viewportPointToRay(screenToViewportPoint(s));
}

}  // namespace pf
