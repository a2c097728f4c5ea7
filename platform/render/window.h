// The game window: an SDL2 window with an OpenGL 3.3 core context, its event pump, and the service that
// pumps it at the start of every frame (the frame's input phase).
//
// Events become input through a WindowInputSource: keys by their key code (the letter printed on the key),
// the mouse and touches in drawable pixels from the bottom-left. Mouse events that SDL makes up from touches
// are dropped (the touches arrive themselves), and so are touches made up from the mouse.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/input/key.h"
#include "platform/input/window_source.h"
#include "platform/runtime/world.h"

union SDL_Event;
struct SDL_Window;

namespace pf {

struct WindowSettings {
    std::string title = "citygame";
    int width = 1280;  // pixels of the drawable area asked for
    int height = 720;
    bool resizable = true;
};

// True when the environment names a display SDL could open: SDL_VIDEODRIVER, DISPLAY or WAYLAND_DISPLAY set
// and not empty.
bool displayAvailable();

// The game key of an SDL key code; nullopt for keys the game has no name for.
std::optional<Key> keyFromSdl(int sdlKeycode);

// Sizes needed to turn window coordinates into drawable pixels (they differ on high-density screens).
struct WindowMetrics {
    int windowWidth = 1, windowHeight = 1;      // SDL window coordinates
    int drawableWidth = 1, drawableHeight = 1;  // pixels
};

// What an event meant for the window itself.
enum class WindowEventResult { None, CloseRequested, Resized, FocusLost };

// Feeds one SDL event to the input source; no window or display is needed (tests make events by hand).
WindowEventResult translateWindowEvent(const SDL_Event& e, WindowInputSource& input, const WindowMetrics& m);

class GameWindow {
  public:
    // Null with `error` set when SDL has no video, or the window or its GL context cannot be made.
    static std::unique_ptr<GameWindow> open(const WindowSettings& settings, std::string& error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The drawable area in pixels, as of the last pumped resize.
    int width() const { return metrics_.drawableWidth; }
    int height() const { return metrics_.drawableHeight; }
    const WindowMetrics& metrics() const { return metrics_; }

    // Reads every pending event; input goes to `input`, closing and resizing stay with the window.
    void pumpEvents(WindowInputSource& input);
    // Set by a close of the window, a quit request of the system (SIGINT, SIGTERM) or requestClose().
    bool closeRequested() const { return closeRequested_; }
    void requestClose() { closeRequested_ = true; }

    bool makeCurrent();
    void swapBuffers();
    void setCursorVisible(bool visible);
    SDL_Window* sdlWindow() const { return window_; }

  private:
    GameWindow() = default;
    void refreshMetrics();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    WindowMetrics metrics_;
    bool closeRequested_ = false;
    bool cursorVisible_ = true;
};

// Pumps the window in the input phase, so the frame sees this frame's events; a close request asks the
// world to quit (the run then ends after the frame). Install it before the first frame.
class WindowService : public Service {
  public:
    static WindowService& install(World& w, GameWindow& window);
    static WindowService* of(World& w) { return w.service<WindowService>(); }

    WindowService(World& w, GameWindow& window);

    GameWindow& window() { return *window_; }
    WindowInputSource& source() { return source_; }

    void pollInput(World& w) override;

  private:
    GameWindow* window_;
    WindowInputSource source_;
};

}  // namespace pf
