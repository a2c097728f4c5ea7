// A game world with the GUI installed on a fixed 1280 x 720 null screen, and touch helpers in both
// coordinate systems: touch (origin bottom-left, y up) and GUI (origin top-left, y down).
#pragma once

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/gui/gui.h"
#include "platform/gui/ui.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "tests/support/game_world.h"

namespace city::test {

class HudTest : public ::testing::Test {
  protected:
    static constexpr int kW = 1280, kH = 720;

    HudTest() {
        pf::resetLogOnce();
        pf::registerGuiComponents();
        pf::GuiSystem::install(world());
        setScreen(kW, kH);
    }

    pf::World& world() { return g.world; }
    pf::Input& input() { return g.world.input(); }
    void setScreen(int w, int h) { pf::RenderSystem::install(world()).nullBackend()->setScreenSize(w, h); }
    void frames(int n = 1) { g.frames(n); }

    // Touch coordinates.
    int down(pf::Vec2 p) { return input().fingerDown(p); }
    void move(int finger, pf::Vec2 p) { input().fingerMove(finger, p); }
    void up(int finger) { input().fingerUp(finger); }
    // GUI coordinates.
    int downGui(pf::Vec2 p) { return down({p.x, static_cast<float>(kH) - p.y}); }

    pf::GuiSystem& gui() { return *pf::GuiSystem::of(world()); }

    GameWorld g;
};

}  // namespace city::test
