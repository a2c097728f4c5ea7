// The headless backend: a fixed screen size (1280x720 unless set), a record of the last frame's draws and
// cameras, and a framebuffer that holds only the cameras' clear colours, so screenshots work anywhere.
// The screen is kept as the list of clears since the last full-screen one and turned into pixels only when
// a screenshot reads it: a headless frame costs no pixel work.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/render/render_backend.h"
#include "platform/runtime/ref.h"

namespace pf {

class NullRenderBackend : public RenderBackend {
  public:
    struct DrawRecord {
        Ref<Camera> camera;
        Ref<Renderer> renderer;
        std::shared_ptr<const Mesh> mesh;
        int subMesh = 0;
        std::shared_ptr<const Material> material;
        Mat4 localToWorld;
        DrawKind kind = DrawKind::Mesh;
    };

    struct DebugLinesRecord {
        Ref<Camera> camera;
        std::vector<DebugLine> lines;
    };

    explicit NullRenderBackend(int width = 1280, int height = 720);

    const char* name() const override { return "null"; }
    int screenWidth() const override { return width_; }
    int screenHeight() const override { return height_; }
    // Takes effect at the next frame's start; sizes below 1 become 1.
    void setScreenSize(int width, int height);

    void beginFrame(const FrameInfo& frame) override;
    void drawCamera(const CameraView& view, const std::vector<DrawCommand>& draws) override;
    void drawDebugLines(const CameraView& view, const std::vector<DebugLine>& lines) override;
    void drawOverlay(const std::vector<OverlayQuad>& quads) override { overlay_ = quads; }
    void present() override;
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;

    // The last frame: every draw in camera order, then per camera the renderer order.
    const std::vector<DrawRecord>& draws() const { return draws_; }
    // Cameras in the order they were drawn.
    const std::vector<Ref<Camera>>& cameras() const { return cameras_; }
    const FrameInfo& frame() const { return frame_; }
    uint64_t framesBegun() const { return begun_; }
    uint64_t framesPresented() const { return presented_; }
    // The last frame's overlay (GUI) quads.
    const std::vector<OverlayQuad>& overlay() const { return overlay_; }
    // The last frame's debug lines, one entry per screen camera they were drawn over.
    const std::vector<DebugLinesRecord>& debugLines() const { return debugLines_; }
    // Draws of one renderer in the last frame.
    int drawCountOf(const Renderer& r) const;

  private:
    // A clear of a pixel box (x0 <= x < x1, y0 <= y < y1) to one RGBA value.
    struct Fill {
        int x0, y0, x1, y1;
        uint8_t rgba[4];
    };
    // A screen's pixels: `base` (null: all zero) with `fills` painted over it in order.
    struct Screen {
        int width = 0, height = 0;
        std::shared_ptr<const std::vector<uint8_t>> base;
        std::vector<Fill> fills;
    };
    static std::optional<Fill> clipped(int w, int h, const Rect& r, Color c, bool opaque);
    static void paint(std::vector<uint8_t>& px, int w, const Fill& f);
    static void addFill(Screen& s, const Fill& f);
    static std::shared_ptr<const std::vector<uint8_t>> pixelsOf(const Screen& s);

    int width_, height_;
    int pendingWidth_, pendingHeight_;
    Screen back_;   // being drawn
    Screen front_;  // last presented
    std::vector<DrawRecord> draws_;
    std::vector<Ref<Camera>> cameras_;
    FrameInfo frame_;
    uint64_t begun_ = 0, presented_ = 0;
    std::vector<OverlayQuad> overlay_;
    std::vector<DebugLinesRecord> debugLines_;
};

}  // namespace pf
