// The world's render service: cameras, renderers, lights and particle systems register with it; each frame
// it advances particles (animation phase), culls every renderer against every camera's frustum and hands
// the draw lists to its backend (render phase), sends visibility events, and presents after the GUI pass.
//
// Visibility: a renderer is visible when an enabled camera whose culling mask shows its layer has its
// world bounds inside the frustum. When that changes, every component of its object gets onBecameVisible
// or onBecameInvisible once, after all cameras rendered. An object that goes inactive loses its
// visibility without events (it gets no callbacks).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"
#include "platform/runtime/world.h"

namespace pf {

class NullRenderBackend;

class RenderSystem : public Service {
  public:
    // Adds itself (with a NullRenderBackend) the first time; the same service afterwards.
    static RenderSystem& install(World& w);
    static RenderSystem* of(World& w) { return w.service<RenderSystem>(); }

    explicit RenderSystem(World& w);
    ~RenderSystem() override;

    // Null restores the NullRenderBackend.
    void setBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend& backend() { return *backend_; }
    // The backend as a NullRenderBackend, or null when another one is in use.
    NullRenderBackend* nullBackend();

    int screenWidth() const { return backend_->screenWidth(); }
    int screenHeight() const { return backend_->screenHeight(); }
    RenderSettings& settings() { return settings_; }
    QualitySettings& quality() { return quality_; }

    Camera* mainCamera();
    // Enabled cameras of active objects in render order (see Camera::allCameras).
    std::vector<Camera*> cameras();
    // Enabled lights of active objects, scene order.
    std::vector<Light*> lights();
    // Frames rendered since the service started.
    uint64_t renderedFrames() const { return rendered_; }

    // The last presented screen image scaled up by an integer factor (1..8, clamped with a log line), as a
    // PNG file. False (logged) when nothing was presented yet or the file cannot be written.
    bool captureScreenshot(const std::string& path, int superSize = 1);
    // The same image as a texture; null when nothing was presented yet.
    std::shared_ptr<Texture2D> captureScreenshotTexture(int superSize = 1);

    // Called by the components from their creation hooks.
    void addCamera(Camera& c);
    void addRenderer(Renderer& r);
    void addLight(Light& l);
    void addParticleSystem(ParticleSystem& p);
    // A mesh for geometry built per camera (lines, particles), valid until the next frame's render.
    std::shared_ptr<Mesh> scratchMesh();

    // The GUI pass hands its quads here; the backend draws them over the cameras before presenting.
    void submitOverlay(std::vector<OverlayQuad> quads) { overlay_ = std::move(quads); }
    // The debug overlay: drawn over every screen camera each frame until replaced; empty turns it off.
    void setDebugLines(std::vector<DebugLine> lines) { debugLines_ = std::move(lines); }
    const std::vector<DebugLine>& debugLines() const { return debugLines_; }

    void animate(World& w, float dt) override;
    void render(World& w) override;
    void endFrame(World& w) override;

  private:
    std::vector<OverlayQuad> overlay_;
    std::vector<DebugLine> debugLines_;
    template <class T>
    static void insertInOrder(std::vector<Ref<T>>& list, T& item);
    template <class T>
    static void compact(std::vector<Ref<T>>& list);
    CameraView makeView(const Camera& c) const;
    FrameInfo makeFrameInfo();
    void sendVisibility(World& w, const std::vector<std::pair<Ref<Renderer>, bool>>& changes);

    World* world_;
    std::unique_ptr<RenderBackend> backend_;
    RenderSettings settings_;
    QualitySettings quality_;
    std::vector<Ref<Camera>> cameras_;
    std::vector<Ref<Renderer>> renderers_;
    std::vector<Ref<Light>> lights_;
    std::vector<Ref<ParticleSystem>> particles_;
    std::vector<std::shared_ptr<Mesh>> scratch_;
    size_t scratchUsed_ = 0;
    bool frameOpen_ = false;
    uint64_t rendered_ = 0;
};

// Screen size in pixels, from the world's render backend.
struct Screen {
    static int width(World& w) { return RenderSystem::install(w).screenWidth(); }
    static int height(World& w) { return RenderSystem::install(w).screenHeight(); }
};

}  // namespace pf
