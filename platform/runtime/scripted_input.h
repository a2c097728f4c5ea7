// Feeds an input script into a world's input at the start of each frame (headless runs and tests).
#pragma once

#include "platform/input/input_script.h"
#include "platform/runtime/world.h"

namespace pf {

class ScriptedInput : public Service {
  public:
    explicit ScriptedInput(InputScript script) : script_(std::move(script)) {}
    void pollInput(World& w) override {
        // Frames count from 0 in scripts, and a frame's time is when it starts; the world has already
        // counted and timed the frame about to run.
        const Time& t = w.time();
        script_.apply(w.input(), static_cast<int>(t.frameCount) - 1, t.unscaledTime - t.unscaledDeltaTime);
    }
    const InputScript& script() const { return script_; }

  private:
    InputScript script_;
};

}  // namespace pf
