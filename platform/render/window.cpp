// Sections: display check and key codes; event translation; the window; the pumping service.
#include "platform/render/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "platform/base/log.h"

namespace pf {

// Looks only at the environment and contacts no display, so GameWindow::open() can still fail
// after a true result. SDL_VIDEODRIVER counts because it can name a driver that needs no display
// server. A variable set to nothing counts as unset.
bool displayAvailable() {
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

// Takes layout-dependent keycodes, not physical key positions. The range tests rely on both SDL's
// codes and the Key values being consecutive: SDLK_c lies 2 past SDLK_a and becomes Key::A + 2.
// Reordering Key within those runs would silently remap keys. Codes not listed give nullopt, and
// the caller drops them.
std::optional<Key> keyFromSdl(int code) {
    if (code >= SDLK_a && code <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    if (code >= SDLK_0 && code <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Digit0) + (code - SDLK_0));
    if (code >= SDLK_F1 && code <= SDLK_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
    switch (code) {
        case SDLK_SPACE:
            return Key::Space;
        // Both enter keys share one Key, so releasing either reports Return as up even while the
        // other is held.
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_UP:
            return Key::UpArrow;
        case SDLK_DOWN:
            return Key::DownArrow;
        case SDLK_LEFT:
            return Key::LeftArrow;
        case SDLK_RIGHT:
            return Key::RightArrow;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftCtrl;
        case SDLK_RCTRL:
            return Key::RightCtrl;
        case SDLK_LALT:
            return Key::LeftAlt;
        case SDLK_RALT:
            return Key::RightAlt;
        case SDLK_PAGEUP:
            return Key::PageUp;
        case SDLK_PAGEDOWN:
            return Key::PageDown;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_INSERT:
            return Key::Insert;
        case SDLK_DELETE:
            return Key::Delete;
        default:
            return std::nullopt;
    }
}

namespace {

// Window coordinates (top-left origin) to drawable pixels from the bottom-left: the top-left pixel becomes
// (0, height - 1).
Vec2 mousePixels(int x, int y, const WindowMetrics& m) {
    // The scales differ from 1 on high-density displays. For an 800x600 window with a 1600x1200
    // drawable, the point (10, 0) becomes (20, 1199). The lower limit of 1 prevents a division by
    // zero.
    const float sx = static_cast<float>(m.drawableWidth) / static_cast<float>(std::max(m.windowWidth, 1));
    const float sy = static_cast<float>(m.drawableHeight) / static_cast<float>(std::max(m.windowHeight, 1));
    return {static_cast<float>(x) * sx,
            static_cast<float>(m.drawableHeight - 1) - static_cast<float>(y) * sy};
}

// Touch positions come as 0..1 across the window from its top-left.
Vec2 touchPixels(float x, float y, const WindowMetrics& m) {
    // Scaling by size - 1 keeps the far edge on the last pixel: in a 1600x1200 drawable, (1, 1)
    // gives (1599, 0) and (0, 0) gives (0, 1199).
    return {x * static_cast<float>(m.drawableWidth - 1), (1 - y) * static_cast<float>(m.drawableHeight - 1)};
}

// SDL names a finger by (touch device, finger); the pair folds into one key per finger.
int64_t fingerKey(SDL_TouchID device, SDL_FingerID finger) {
    // Unsigned arithmetic makes the overflow wrap in a defined way. Fingers of one device always
    // get distinct keys, because the same value is xored into each. Down, motion and up must all
    // use this key to refer to the same touch.
    return static_cast<int64_t>(static_cast<uint64_t>(device) * 0x9E3779B97F4A7C15ull ^
                                static_cast<uint64_t>(finger));
}

// The order differs from SDL's own, where middle comes before right. Other buttons give -1, which
// translateWindowEvent() passes on to mouseButton() unfiltered.
int mouseButtonIndex(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

}  // namespace

// Input goes straight into the input source; the return value carries only what the window must
// act on. Positions are converted with the metrics passed in, so they have to be current when the
// event is handled.
WindowEventResult translateWindowEvent(const SDL_Event& e, WindowInputSource& input, const WindowMetrics& m) {
    switch (e.type) {
        case SDL_QUIT:
            return WindowEventResult::CloseRequested;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    return WindowEventResult::CloseRequested;
                // SDL can send both events for one resize; the second just measures the window
                // again.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    return WindowEventResult::Resized;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    // Once focus is gone, key releases may go to another window, so the input
                    // source has to be told.
                    input.focusLost();
                    return WindowEventResult::FocusLost;
                default:
                    return WindowEventResult::None;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            auto key = keyFromSdl(e.key.keysym.sym);
            if (!key) return WindowEventResult::None;
            // Key repeat is not filtered: a held key can call keyDown() many times before its
            // keyUp().
            if (e.type == SDL_KEYDOWN)
                input.keyDown(*key);
            else
                input.keyUp(*key);
            return WindowEventResult::None;
        }
        case SDL_MOUSEMOTION:
            // SDL can also report touches as mouse events under this id. Dropping them here and
            // below keeps one finger from acting as both a touch and a mouse.
            if (e.motion.which != SDL_TOUCH_MOUSEID) input.mouseMove(mousePixels(e.motion.x, e.motion.y, m));
            return WindowEventResult::None;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID) {
                // The press happens where the button is, even when no motion was reported before it.
                input.mouseMove(mousePixels(e.button.x, e.button.y, m));
                input.mouseButton(mouseButtonIndex(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            }
            return WindowEventResult::None;
        case SDL_MOUSEWHEEL:
            if (e.wheel.which != SDL_TOUCH_MOUSEID) {
                // The precise value keeps fractions of a step from smooth scrolling; the
                // whole-step count is used when it is zero. Horizontal scrolling is ignored.
                float y = e.wheel.preciseY != 0 ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
                // With flipped direction SDL reports the opposite sign, so a y of 1 is passed on
                // as -1.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                input.wheel(y);
            }
            return WindowEventResult::None;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The reverse filter: touches SDL makes up from the mouse are already handled as mouse
            // events.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return WindowEventResult::None;
            const int64_t key = fingerKey(e.tfinger.touchId, e.tfinger.fingerId);
            const Vec2 p = touchPixels(e.tfinger.x, e.tfinger.y, m);
            if (e.type == SDL_FINGERDOWN)
                input.touchDown(key, p);
            else if (e.type == SDL_FINGERMOTION)
                input.touchMove(key, p);
            else
                input.touchUp(key);
            return WindowEventResult::None;
        }
        default:
            return WindowEventResult::None;
    }
}

std::unique_ptr<GameWindow> GameWindow::open(const WindowSettings& s, std::string& error) {
    // SDL's video stays up once started: shutting it down unloads the GL driver, which a later window would
    // load again, and leaves what the driver still holds nameless to leak checkers.
    static bool videoUp = false;
    // videoUp is set only after success, so a failed start is tried again on the next call.
    if (!videoUp && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("SDL video: ") + SDL_GetError();
        return nullptr;
    }
    videoUp = true;
    // Owned from here on, so the error returns below release what was created through the
    // destructor.
    std::unique_ptr<GameWindow> w(new GameWindow());
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The backend draws into its own framebuffers and copies the result: the window needs no depth.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // High-DPI mode lets the drawable have more pixels than the window has units, which is why the
    // metrics hold both sizes.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
    w->window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  std::max(s.width, 1), std::max(s.height, 1), flags);
    if (!w->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // Creating the context also makes it current, which the swap interval call below depends on.
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("no OpenGL 3.3 core context for the window: ") + SDL_GetError();
        return nullptr;
    }
    // Vertical sync where the driver has it; the run loop paces frames to the target rate either way.
    SDL_GL_SetSwapInterval(1);
    // Filled before the first pump, so that early mouse and touch events are scaled correctly.
    w->refreshMetrics();
    return w;
}

// The context goes before the window it was created for. Either may be missing when open() failed
// partway.
GameWindow::~GameWindow() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
}

void GameWindow::refreshMetrics() {
    SDL_GetWindowSize(window_, &metrics_.windowWidth, &metrics_.windowHeight);
    SDL_GL_GetDrawableSize(window_, &metrics_.drawableWidth, &metrics_.drawableHeight);
    // Sizes are kept at 1 or more so that the position conversions never get a zero divisor or a
    // negative last pixel.
    metrics_.windowWidth = std::max(metrics_.windowWidth, 1);
    metrics_.windowHeight = std::max(metrics_.windowHeight, 1);
    metrics_.drawableWidth = std::max(metrics_.drawableWidth, 1);
    metrics_.drawableHeight = std::max(metrics_.drawableHeight, 1);
}

void GameWindow::pumpEvents(WindowInputSource& input) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // A close request does not end the loop; the queue is still drained. After a resize the
        // metrics are refreshed at once, so later events in the same queue use the new size.
        // FocusLost needs nothing more, as the translation already told the input source.
        switch (translateWindowEvent(e, input, metrics_)) {
            case WindowEventResult::CloseRequested:
                closeRequested_ = true;
                break;
            case WindowEventResult::Resized:
                refreshMetrics();
                break;
            default:
                break;
        }
    }
}

bool GameWindow::makeCurrent() {
    // Skips the switch when this context is current already. SDL returns 0 on success, hence the
    // comparison below.
    if (SDL_GL_GetCurrentContext() == context_) return true;
    return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0;
}

void GameWindow::swapBuffers() {
    // With vertical sync active this can block until the display refreshes.
    SDL_GL_SwapWindow(window_);
}

void GameWindow::setCursorVisible(bool visible) {
    // pollInput() calls this on each poll, so SDL is reached only when the state changes.
    if (visible == cursorVisible_) return;
    cursorVisible_ = visible;
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// A world keeps its first service: when one exists, it is returned and the window argument is
// ignored.
WindowService& WindowService::install(World& w, GameWindow& window) {
    if (auto* s = of(w)) return *s;
    return *w.addService(std::make_unique<WindowService>(w, window));
}

// Only the window's address is kept, so the window must outlive the service.
WindowService::WindowService(World& w, GameWindow& window) : window_(&window), source_(w.input()) {}

// Events are pumped first, so a close request found in this poll reaches the world in the same
// call.
void WindowService::pollInput(World& w) {
    window_->pumpEvents(source_);
    window_->setCursorVisible(w.input().cursorVisible());
    if (window_->closeRequested()) w.requestQuit();
}

}  // namespace pf
