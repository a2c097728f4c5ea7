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
    back_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
}

void NullRenderBackend::setScreenSize(int width, int height) {
    pendingWidth_ = std::max(width, 1);
    pendingHeight_ = std::max(height, 1);
}

void NullRenderBackend::beginFrame(const FrameInfo& frame) {
    if (pendingWidth_ != width_ || pendingHeight_ != height_) {
        width_ = pendingWidth_;
        height_ = pendingHeight_;
        back_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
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

void NullRenderBackend::fill(std::vector<uint8_t>& px, int w, int h, const Rect& r, Color c, bool opaque) {
    const int x0 = std::clamp(static_cast<int>(std::lround(r.xMin())), 0, w);
    const int x1 = std::clamp(static_cast<int>(std::lround(r.xMax())), 0, w);
    const int y0 = std::clamp(static_cast<int>(std::lround(r.yMin())), 0, h);
    const int y1 = std::clamp(static_cast<int>(std::lround(r.yMax())), 0, h);
    if (x0 >= x1 || y0 >= y1) return;
    const uint8_t rgba[4] = {colorByte(c.r), colorByte(c.g), colorByte(c.b),
                             opaque ? uint8_t(255) : colorByte(c.a)};
    const size_t stride = static_cast<size_t>(w) * 4;
    uint8_t* first = &px[static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 4];
    for (int x = x0; x < x1; ++x) std::copy(rgba, rgba + 4, first + static_cast<size_t>(x - x0) * 4);
    const size_t span = static_cast<size_t>(x1 - x0) * 4;
    for (int y = y0 + 1; y < y1; ++y)
        std::memcpy(&px[static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 4], first, span);
}

void NullRenderBackend::drawCamera(const CameraView& view, const std::vector<DrawCommand>& draws) {
    cameras_.push_back(Ref<Camera>(view.camera));
    // Both colour clears leave the background colour: there is no sky to draw.
    const bool clearsColour =
        view.clearFlags == CameraClearFlags::Skybox || view.clearFlags == CameraClearFlags::SolidColor;
    if (clearsColour) {
        if (view.target) {
            if (view.target->readable) {
                std::vector<uint8_t> px = view.target->pixels();
                fill(px, view.target->width(), view.target->height(), view.pixelRect, view.backgroundColor,
                     false);
                view.target->setPixels(std::move(px));
            }
        } else {
            fill(back_, width_, height_, view.pixelRect, view.backgroundColor, true);
        }
    }
    for (const DrawCommand& d : draws)
        draws_.push_back({Ref<Camera>(view.camera), Ref<Renderer>(d.renderer), d.mesh, d.subMesh, d.material,
                          d.localToWorld, d.kind});
}

void NullRenderBackend::present() {
    front_ = back_;
    frontWidth_ = width_;
    frontHeight_ = height_;
    ++presented_;
}

bool NullRenderBackend::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (presented_ == 0) return false;
    rgba = front_;
    width = frontWidth_;
    height = frontHeight_;
    return true;
}

int NullRenderBackend::drawCountOf(const Renderer& r) const {
    int n = 0;
    for (auto& d : draws_)
        if (d.renderer.get() == &r) ++n;
    return n;
}

}  // namespace pf
