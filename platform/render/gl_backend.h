// The OpenGL 3.3 core backend: forward rendering of the render system's draw lists into a window or into an
// offscreen framebuffer (EGL, no display needed).
//
// What it draws: the first directional light of the frame lights every lit surface per pixel, with the
// ambient light; up to four point and spot lights reach each draw (the nearest to it), further directional
// lights are left out. Fog per RenderSettings (linear, exponential, exponential squared, by distance from the
// camera). A clear of kind Skybox clears to the background colour, as there is no sky.
//
// Every camera draws into the framebuffer of its target: the screen, or its RenderTexture (written back
// to the texture's pixels after the camera when the texture is readable). The screen is drawn off to the
// side and copied at present, so readPixels always returns the last presented frame, even while the next
// one is being drawn. The screen's alpha stays opaque.
//
// GPU copies of meshes, textures and render textures are keyed by uid, refreshed when their version moves,
// and released at the next frame once nobody holds the resource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/render_backend.h"

namespace pf {

class GameWindow;
class GLSurface;

class GLRenderBackend : public RenderBackend {
  public:
    // Offscreen, at width x height pixels (clamped to 1..16384). Null with `error` when EGL gives no
    // OpenGL 3.3 core context (no driver, no device) or the shaders do not build.
    static std::unique_ptr<GLRenderBackend> createOffscreen(int width, int height, std::string& error);
    // Draws into the window's GL context and shows frames in it; the screen follows the window's size. The
    // window must outlive the backend.
    static std::unique_ptr<GLRenderBackend> createForWindow(GameWindow& window, std::string& error);
    ~GLRenderBackend() override;

    const char* name() const override { return "gl"; }
    int screenWidth() const override;
    int screenHeight() const override;
    // Offscreen only (a window's size is the window's): takes effect at the next frame's start.
    void setScreenSize(int width, int height);

    void beginFrame(const FrameInfo& frame) override;
    void drawCamera(const CameraView& view, const std::vector<DrawCommand>& draws) override;
    void drawDebugLines(const CameraView& view, const std::vector<DebugLine>& lines) override;
    void drawOverlay(const std::vector<OverlayQuad>& quads) override;
    void present() override;
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) override;

    // Waits until the GPU finished every command issued (timing, tests).
    void finish();

    struct FrameStats {
        int cameras = 0;
        int drawCalls = 0;
        int64_t triangles = 0;
    };
    // Counts of the last frame begun.
    const FrameStats& frameStats() const;
    // GPU copies held now.
    size_t meshCopies() const;
    size_t textureCopies() const;
    size_t renderTargetCopies() const;
    // The GL driver, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)", and the surface kind ("egl", "window").
    const std::string& rendererName() const;
    const char* surfaceKind() const;

    struct Impl;

  private:
    explicit GLRenderBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Registers "gl-offscreen" (1280x720, null with a log line when no context) with createRenderBackend.
void registerGLRenderBackend();

}  // namespace pf
