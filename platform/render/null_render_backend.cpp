/*
 * Records what a frame was asked to draw and keeps the screen as a list of clear rectangles
 * instead of pixels. beginFrame() empties the draw, camera and debug line records, drawCamera()
 * adds to them and queues a fill on back_, and present() copies back_ to front_. readPixels()
 * works on front_ alone, so it shows the last presented frame even while the next one is being
 * drawn.
 */
#include "platform/render/null_render_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/renderer.h"

namespace pf {

NullRenderBackend::NullRenderBackend(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pendingWidth_(width_),
      pendingHeight_(height_) {
    back_.width = width_;
    back_.height = height_;
}

void NullRenderBackend::setScreenSize(int width, int height) {
    pendingWidth_ = std::max(width, 1);
    pendingHeight_ = std::max(height, 1);
}

void NullRenderBackend::beginFrame(const FrameInfo& frame) {
    if (pendingWidth_ != width_ || pendingHeight_ != height_) {
        width_ = pendingWidth_;
        height_ = pendingHeight_;
        // A resize starts from a Screen with no base and no fills, which reads as zeros. Without a
        // resize back_ is left alone, so areas no camera clears keep what earlier frames put
        // there.
        back_ = Screen{width_, height_, nullptr, {}};
    }
    frame_ = frame;
    draws_.clear();
    cameras_.clear();
    debugLines_.clear();
    ++begun_;
}

void NullRenderBackend::drawDebugLines(const CameraView& view, const std::vector<DebugLine>& lines) {
    debugLines_.push_back({Ref<Camera>(view.camera), lines});
}

std::optional<NullRenderBackend::Fill> NullRenderBackend::clipped(int w, int h, const Rect& r, Color c,
                                                                  bool opaque) {
    // Edges are rounded to whole pixels and clamped to the surface: on a width of 100, x from -10
    // to 50.4 becomes 0 to 50. A rectangle wholly outside collapses to an empty box and gives
    // nullopt.
    Fill f{std::clamp(static_cast<int>(std::lround(r.xMin())), 0, w),
           std::clamp(static_cast<int>(std::lround(r.yMin())), 0, h),
           std::clamp(static_cast<int>(std::lround(r.xMax())), 0, w),
           std::clamp(static_cast<int>(std::lround(r.yMax())), 0, h),
           {colorByte(c.r), colorByte(c.g), colorByte(c.b), opaque ? uint8_t(255) : colorByte(c.a)}};
    if (f.x0 >= f.x1 || f.y0 >= f.y1) return std::nullopt;
    return f;
}

void NullRenderBackend::paint(std::vector<uint8_t>& px, int w, const Fill& f) {
    const size_t stride = static_cast<size_t>(w) * 4;
    // Fills the box's first row pixel by pixel, then copies that row to the others. The box must
    // be non-empty and inside the buffer, which clipped() ensures.
    uint8_t* first = &px[static_cast<size_t>(f.y0) * stride + static_cast<size_t>(f.x0) * 4];
    for (int x = f.x0; x < f.x1; ++x)
        std::copy(f.rgba, f.rgba + 4, first + static_cast<size_t>(x - f.x0) * 4);
    const size_t span = static_cast<size_t>(f.x1 - f.x0) * 4;
    for (int y = f.y0 + 1; y < f.y1; ++y)
        std::memcpy(&px[static_cast<size_t>(y) * stride + static_cast<size_t>(f.x0) * 4], first, span);
}

void NullRenderBackend::addFill(Screen& s, const Fill& f) {
    // A clear of the whole screen hides everything before it.
    if (f.x0 == 0 && f.y0 == 0 && f.x1 == s.width && f.y1 == s.height) {
        s.base.reset();
        s.fills.clear();
    } else if (s.fills.size() >= 64) {
        // Partial clears that never meet a full one: fold them into pixels now and then.
        s.base = pixelsOf(s);
        // The fills may go only after pixelsOf() has painted them into the new base. This caps the
        // list at 64 entries.
        s.fills.clear();
    }
    s.fills.push_back(f);
}

std::shared_ptr<const std::vector<uint8_t>> NullRenderBackend::pixelsOf(const Screen& s) {
    // The base may be shared between back_ and front_, so it is handed out as it is when nothing
    // needs painting and copied before any fill goes on top.
    if (s.fills.empty() && s.base) return s.base;
    auto px = s.base ? std::make_shared<std::vector<uint8_t>>(*s.base)
                     : std::make_shared<std::vector<uint8_t>>(
                           static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4, 0);
    for (const Fill& f : s.fills) paint(*px, s.width, f);
    return px;
}

void NullRenderBackend::drawCamera(const CameraView& view, const std::vector<DrawCommand>& draws) {
    cameras_.push_back(Ref<Camera>(view.camera));
    // Both colour clears leave the background colour: there is no sky to draw.
    const bool clearsColour =
        view.clearFlags == CameraClearFlags::Skybox || view.clearFlags == CameraClearFlags::SolidColor;
    if (clearsColour) {
        if (view.target) {
            // Render targets are painted at once rather than queued, and keep the background's
            // alpha, while the screen's fills are forced to alpha 255.
            if (view.target->readable) {
                const int w = view.target->width(), h = view.target->height();
                std::vector<uint8_t> px = view.target->pixels();
                if (auto f = clipped(w, h, view.pixelRect, view.backgroundColor, false)) paint(px, w, *f);
                view.target->setPixels(std::move(px));
            }
        } else if (auto f = clipped(width_, height_, view.pixelRect, view.backgroundColor, true)) {
            addFill(back_, *f);
        }
    }
    for (const DrawCommand& d : draws)
        draws_.push_back({Ref<Camera>(view.camera), Ref<Renderer>(d.renderer), d.mesh, d.subMesh, d.material,
                          d.localToWorld, d.kind});
}

void NullRenderBackend::present() {
    // A copy, not a move: back_ must keep its fills for the next frame's partial clears. The base
    // pixels are shared through the pointer, so only the short fill list is duplicated.
    front_ = back_;
    ++presented_;
}

bool NullRenderBackend::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    // Before the first present() the output arguments are left untouched.
    if (presented_ == 0) return false;
    // Keep the pixels made here, so that reading the same frame twice paints once.
    front_.base = pixelsOf(front_);
    front_.fills.clear();
    rgba = *front_.base;
    width = front_.width;
    height = front_.height;
    return true;
}

int NullRenderBackend::drawCountOf(const Renderer& r) const {
    int n = 0;
    for (auto& d : draws_)
        if (d.renderer.get() == &r) ++n;
    return n;
}

}  // namespace pf
