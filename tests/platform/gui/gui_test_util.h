// A fresh world per test with the GUI installed, a component whose onGUI runs a test's lambda, and
// pointer helpers that take GUI coordinates (top-left origin) and feed pf::Input as touches.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/base/log.h"
#include "platform/gui/gui.h"
#include "platform/gui/ui.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"

namespace pf::guitest {

inline constexpr float kFrame = 1.0f / 60.0f;

// Runs `draw` in every GUI pass.
class GuiProbe : public Component {
    PF_COMPONENT(GuiProbe)
  public:
    std::function<void(Gui&)> draw;
    static void reflect(TypeBuilder<GuiProbe>&) {}
    void onGUI() override {
        if (draw) draw(Gui::of(*this));
    }
};

class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetLogOnce();
        registerGuiComponents();
        registerComponent<GuiProbe>();
        GuiSystem::install(world);
    }
    GuiSystem& gui() { return *GuiSystem::of(world); }
    Input& input() { return world.input(); }
    float screenHeight() { return static_cast<float>(RenderSystem::install(world).screenHeight()); }
    void setScreen(int w, int h) { RenderSystem::install(world).nullBackend()->setScreenSize(w, h); }

    GuiProbe* probe(const std::string& name, std::function<void(Gui&)> draw) {
        auto* p = world.createObject(name)->addComponent<GuiProbe>();
        p->draw = std::move(draw);
        return p;
    }
    // GUI pixels (y down) to input pixels (y up).
    Vec2 toInput(Vec2 gui) { return {gui.x, screenHeight() - gui.y}; }
    int down(Vec2 gui) { return input().fingerDown(toInput(gui)); }
    void move(int finger, Vec2 gui) { input().fingerMove(finger, toInput(gui)); }
    void up(int finger) { input().fingerUp(finger); }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) world.frame(kFrame);
    }
    const std::vector<GuiDrawCommand>& drawList() { return gui().drawList(); }

    World world{3};
};

}  // namespace pf::guitest
