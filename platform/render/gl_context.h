// Where a GLRenderBackend gets its OpenGL 3.3 core context and where finished frames go: an SDL window, or
// an offscreen EGL context (Mesa's surfaceless platform first, then a device, then a pbuffer on the default
// display), which needs no display at all. Used only by the backend.
#pragma once

#include <memory>
#include <string>

namespace pf {

class GameWindow;

class GLSurface {
  public:
    virtual ~GLSurface() = default;
    virtual const char* kind() const = 0;
    // Cheap when the context is already current.
    virtual bool makeCurrent() = 0;
    // The window's drawable size; false for an offscreen surface, whose size the backend chooses.
    virtual bool windowSize(int& width, int& height) const = 0;
    // Copies the image of framebuffer `fbo` (width x height) to the screen and shows it; nothing offscreen.
    virtual void show(unsigned fbo, int width, int height) = 0;
};

// Null with `error` when no EGL display gives an OpenGL 3.3 core context.
std::unique_ptr<GLSurface> createEglOffscreenSurface(std::string& error);
// The window's own context; the window must outlive the surface.
std::unique_ptr<GLSurface> createWindowSurface(GameWindow& window, std::string& error);

}  // namespace pf
