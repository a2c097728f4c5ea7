// The interface between the render system and a backend (null, OpenGL). Each frame the system calls
// beginFrame once, drawCamera once per camera in render order (texture targets first, then the screen,
// each by depth) with that camera's visible draws, and present once after the GUI pass. Pointers in these
// records are valid only during the call; shared pointers may be kept.
//
// Draws of a camera come in scene order; ordering them (opaque render queues below
// Material::kTransparentQueue first, blended ones far to near by viewDepth) is the backend's job. The GUI
// layer's draw list is meant to go to the backend between the last drawCamera and present.
//
// Conventions a backend relies on:
// - Matrices are column-major for column vectors (Mat4). World and camera space are left-handed (x right,
//   y up, z forward); CameraView::projection maps camera space to GL clip space, so with it front faces
//   wind clockwise on screen (glFrontFace(GL_CW), cull GL_BACK).
// - Pixel buffers (textures, render textures, readPixels) are RGBA8 with the bottom row first, the order
//   glReadPixels and glTexImage2D use; texture coordinate (0, 0) is the bottom-left pixel.
// - Meshes, materials and textures carry uid() and version() (render_resource.h) to key GPU copies.
// - Known shader names: "Standard" (lit: _Color, _MainTex), "Unlit/Color", "Unlit/Texture",
//   "Sprites/Default" (unlit, alpha blended, not culled: _MainTex, _Color), "Particles/Default" and
//   "Lines/Default" (unlit, alpha blended, vertex colours, not culled). Other names draw as "Standard".
//   Vertex colours, when a mesh has them, multiply the material colour.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/mat4.h"
#include "platform/math/rect.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/render_settings.h"
#include "platform/render/texture.h"

namespace pf {

class Renderer;

struct LightInfo {
    const Light* light = nullptr;
    LightType type = LightType::Point;
    Vec3 position;            // world, metres
    Vec3 direction{0, 0, 1};  // world, unit: where the light shines (the object's forward)
    Color color = Color::white();
    float intensity = 1;
    float range = 10;      // metres
    float spotAngle = 30;  // degrees, full cone
    LightRenderMode renderMode = LightRenderMode::Auto;
    LightShadows shadows = LightShadows::None;  // already limited by the quality level
};

struct FrameInfo {
    uint64_t frame = 0;   // the world's frame count
    int screenWidth = 0;  // pixels
    int screenHeight = 0;
    RenderSettings settings;
    int qualityLevel = 0;
    QualityLevel quality;
    std::vector<LightInfo> lights;  // enabled lights of active objects, scene order
};

struct CameraView {
    const Camera* camera = nullptr;
    Mat4 worldToCamera;
    Mat4 projection;
    Vec3 position;  // world, metres
    Vec3 forward{0, 0, 1};
    Rect pixelRect;  // target pixels, origin bottom-left
    int targetWidth = 0;
    int targetHeight = 0;
    RenderTexture* target = nullptr;  // null: the screen
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor;
    bool orthographic = false;
    float nearClip = 0.3f;  // metres, as used by the projection
    float farClip = 1000;
};

enum class DrawKind { Mesh, Sprite, Line, Particles };

struct DrawCommand {
    DrawKind kind = DrawKind::Mesh;
    const Renderer* renderer = nullptr;
    std::shared_ptr<const Mesh> mesh;
    int subMesh = 0;
    std::shared_ptr<const Material> material;
    Mat4 localToWorld;    // lines and particles come in world space with the identity here
    float viewDepth = 0;  // camera-space z of the renderer's bounds centre (for sorting blended draws)
};

// A screen-space quad drawn over every camera (the GUI): corners in screen pixels with the origin top-left
// and y down, in the order top-left, top-right, bottom-right, bottom-left; uv per corner, (0, 0) the
// texture's bottom-left; the colour multiplies the texture (a plain fill without one).
struct OverlayQuad {
    std::array<Vec2, 4> corners{};
    std::array<Vec2, 4> uv{};
    Color color = Color::white();
    std::shared_ptr<const Texture> texture;
};

// A segment of the debug overlay (edit-time gizmos), drawn over the scene of every screen camera.
struct DebugLine {
    Vec3 from, to;  // world, metres
    Color color = Color::white();
};

class RenderBackend {
  public:
    virtual ~RenderBackend() = default;
    virtual const char* name() const = 0;
    // The screen (window or offscreen surface) in pixels; may change between frames.
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;

    virtual void beginFrame(const FrameInfo& frame) = 0;
    // Clears the camera's pixel rect of its target per its clear flags, then draws. For a texture target
    // the backend writes the image back with target->setPixels when target->readable; the system counts
    // the render itself.
    virtual void drawCamera(const CameraView& view, const std::vector<DrawCommand>& draws) = 0;
    // Right after drawCamera of a camera that draws to the screen, while the render system holds debug
    // lines: those lines in that camera's view, over its scene (depth tested, one pixel wide).
    virtual void drawDebugLines(const CameraView& view, const std::vector<DebugLine>& lines) {}
    // After the GUI pass, before present: the frame's overlay quads in drawing order (later on top).
    virtual void drawOverlay(const std::vector<OverlayQuad>& quads) {}
    // After the GUI pass: show the frame.
    virtual void present() = 0;
    // The last presented screen image, bottom row first; false when there is none.
    virtual bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) = 0;
};

// Backends by name, chosen at start ("null" is always there).
using RenderBackendFactory = std::function<std::unique_ptr<RenderBackend>()>;
void registerRenderBackend(const std::string& name, RenderBackendFactory factory);
// Null (logged) for an unknown name.
std::unique_ptr<RenderBackend> createRenderBackend(const std::string& name);

}  // namespace pf
