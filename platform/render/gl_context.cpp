// Sections: EGL displays; the offscreen EGL surface; the window surface.
#include "platform/render/gl_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "platform/render/window.h"

namespace pf {
namespace {

// Matches whole names in a space-separated extension list, so a longer name that merely starts or
// ends with the wanted one does not count. After a partial hit the search resumes past it. A null
// list, which EGL returns when a query fails, counts as having no extensions.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// Reading eglGetError also resets it, so this has to run straight after the failing call, before
// another EGL call replaces the code.
std::string eglErrorText(const char* what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
    return buf;
}

// An EGL display is one per platform and process, and eglTerminate would end every context on it, other
// backends' included: displays stay initialised until the process ends (the driver stays loaded with them).
bool initialise(EGLDisplay d) {
    if (d == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    // Initialising a display that is already initialised succeeds and changes nothing, so several
    // surfaces can share one.
    return eglInitialize(d, &major, &minor) == EGL_TRUE;
}

// Candidate displays, best first: Mesa's surfaceless platform (no window system at all), a rendering
// device, then whatever the default display is.
std::vector<EGLDisplay> candidateDisplays() {
    std::vector<EGLDisplay> out;
    // Client extensions belong to no display and are queried before one exists. An EGL without
    // them returns null here, which leaves only the default display as a candidate.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    const bool platformBase = hasExtension(client, "EGL_EXT_platform_base");
    if (platformBase && hasExtension(client, "EGL_MESA_platform_surfaceless"))
        out.push_back(eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
    if (platformBase && hasExtension(client, "EGL_EXT_platform_device") &&
        hasExtension(client, "EGL_EXT_device_enumeration")) {
        // At most eight devices are considered. Entries may turn out to be EGL_NO_DISPLAY;
        // initialise() filters those out later.
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        if (eglQueryDevicesEXT(8, devices, &count))
            for (EGLint i = 0; i < count; ++i)
                out.push_back(eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr));
    }
    out.push_back(eglGetDisplay(EGL_DEFAULT_DISPLAY));
    return out;
}

// Owns one context and, where the driver needs it, one pbuffer, but not the display. The members
// are filled step by step in tryDisplay, so the destructor has to cope with an object that stopped
// halfway.
class EglOffscreenSurface : public GLSurface {
  public:
    ~EglOffscreenSurface() override {
        if (display_ == EGL_NO_DISPLAY) return;
        // EGL postpones destroying a context that is still current, so it is unbound first.
        if (eglGetCurrentContext() == context_)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        if (pbuffer_ != EGL_NO_SURFACE) eglDestroySurface(display_, pbuffer_);
    }

    const char* kind() const override { return "egl"; }
    bool makeCurrent() override {
        // Skips the driver call when nothing would change. Otherwise pbuffer_ may be
        // EGL_NO_SURFACE, which is accepted only because tryDisplay leaves it so just when the
        // display supports surfaceless contexts.
        if (eglGetCurrentContext() == context_) return true;
        return eglMakeCurrent(display_, pbuffer_, pbuffer_, context_) == EGL_TRUE;
    }
    bool windowSize(int&, int&) const override { return false; }
    // There is no screen to copy to; the flush just hands the queued commands to the GPU without
    // waiting for them.
    void show(unsigned, int, int) override { glFlush(); }

    // Takes over an initialised display; false (the display released) when it gives no context.
    bool tryDisplay(EGLDisplay d, std::string& error) {
        // Stored before anything can fail, because the destructor cleans up a partly built surface
        // only when display_ is set.
        display_ = d;
        // The bound API is per thread and starts as OpenGL ES, so desktop GL must be selected
        // before eglCreateContext.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error = eglErrorText("EGL has no desktop OpenGL");
            return false;
        }
        const char* ext = eglQueryString(d, EGL_EXTENSIONS);
        const bool noSurface = hasExtension(ext, "EGL_KHR_surfaceless_context");
        const bool noConfig = hasExtension(ext, "EGL_KHR_no_config_context");
        EGLConfig config = EGL_NO_CONFIG_KHR;
        // A config can be left out only when both extensions exist: without the first a pbuffer
        // has to be created from one, without the second the context itself needs one.
        if (!noSurface || !noConfig) {
            const EGLint want[] = {EGL_SURFACE_TYPE,
                                   EGL_PBUFFER_BIT,
                                   EGL_RENDERABLE_TYPE,
                                   EGL_OPENGL_BIT,
                                   EGL_RED_SIZE,
                                   8,
                                   EGL_GREEN_SIZE,
                                   8,
                                   EGL_BLUE_SIZE,
                                   8,
                                   EGL_NONE};
            EGLint count = 0;
            // Finding no match is still a successful call, hence the separate count test; the
            // message then carries 0x3000, EGL's success code.
            if (!eglChooseConfig(d, want, &config, 1, &count) || count < 1) {
                error = eglErrorText("no EGL configuration for OpenGL");
                return false;
            }
        }
        const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                  3,
                                  EGL_CONTEXT_MINOR_VERSION,
                                  3,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_NONE};
        context_ = eglCreateContext(d, config, EGL_NO_CONTEXT, attribs);
        if (context_ == EGL_NO_CONTEXT) {
            error = eglErrorText("no OpenGL 3.3 core context from EGL");
            return false;
        }
        if (!noSurface) {
            // Drawing goes to framebuffer objects; the pbuffer only makes the context current.
            const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            pbuffer_ = eglCreatePbufferSurface(d, config, size);
            if (pbuffer_ == EGL_NO_SURFACE) {
                error = eglErrorText("no EGL pbuffer");
                return false;
            }
        }
        // The context stays current after success, so GL calls can follow directly on this thread.
        if (!makeCurrent()) {
            error = eglErrorText("EGL context does not become current");
            return false;
        }
        return true;
    }

  private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface pbuffer_ = EGL_NO_SURFACE;
};

// Borrows the window and its context, so there is nothing to release here.
class WindowSurface : public GLSurface {
  public:
    explicit WindowSurface(GameWindow& w) : window_(&w) {}
    const char* kind() const override { return "window"; }
    bool makeCurrent() override { return window_->makeCurrent(); }
    bool windowSize(int& width, int& height) const override {
        width = window_->width();
        height = window_->height();
        return true;
    }
    // Expects the window's context to be current already. A 1280x720 frame shown in a 1920x1080
    // window is scaled with linear filtering, while equal sizes are copied pixel for pixel. On
    // return `fbo` is still bound for reading, framebuffer 0 for drawing, and the scissor test is
    // off, so later drawing must set its own state.
    void show(unsigned fbo, int width, int height) override {
        int w = window_->width(), h = window_->height();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Blits obey the scissor rectangle, so one left enabled would cut off part of the frame.
        glDisable(GL_SCISSOR_TEST);
        // The drawable may have been resized since the frame started: stretch rather than crop.
        glBlitFramebuffer(0, 0, width, height, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                          w == width && h == height ? GL_NEAREST : GL_LINEAR);
        window_->swapBuffers();
    }

  private:
    GameWindow* window_;
};

}  // namespace

// Takes the first display that yields a current context. Each failure overwrites `last`, so the
// caller sees the reason from the final candidate tried; on success `error` is left untouched.
std::unique_ptr<GLSurface> createEglOffscreenSurface(std::string& error) {
    std::string last = "no EGL display";
    for (EGLDisplay d : candidateDisplays()) {
        if (!initialise(d)) {
            last = eglErrorText("EGL display does not initialise");
            continue;
        }
        // A fresh object per display: when tryDisplay fails, leaving the scope destroys whatever
        // context or pbuffer it had made before the next attempt.
        auto s = std::make_unique<EglOffscreenSurface>();
        if (s->tryDisplay(d, last)) return s;
    }
    error = last;
    return nullptr;
}

std::unique_ptr<GLSurface> createWindowSurface(GameWindow& window, std::string& error) {
    // Tested up front so that an unusable context is reported here rather than at the first GL
    // call.
    if (!window.makeCurrent()) {
        error = "the window's GL context does not become current";
        return nullptr;
    }
    return std::make_unique<WindowSurface>(window);
}

}  // namespace pf
