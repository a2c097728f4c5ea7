// Whole rendered frames of 2,000 lit boxes (a grid of 50 x 40 in four colours under one sun, all in view)
// drawn offscreen through the GL backend (EGL; Mesa's llvmpipe on machines without a GPU), with the frame
// rate as a counter. The same world over the null backend shows what culling and draw lists cost alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/gl_backend.h"
#include "platform/render/light.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/registration.h"
#include "platform/render/render_system.h"
#include "platform/runtime/world.h"

namespace {

constexpr int kColumns = 50;
constexpr int kRows = 40;

// A world of kColumns x kRows boxes seen from above at an angle, on the given backend.
void buildBoxes(pf::World& w, std::unique_ptr<pf::RenderBackend> backend) {
    pf::registerRenderComponents();
    pf::RenderSystem::install(w).setBackend(std::move(backend));
    pf::Object* cam = w.createObject("cam");
    cam->setTag("MainCamera");
    cam->transform().setPosition({0, 45, -55});
    cam->transform().setEulerAngles({40, 0, 0});
    pf::Camera* c = cam->addComponent<pf::Camera>();
    c->clearFlags = pf::CameraClearFlags::SolidColor;
    c->backgroundColor = pf::Color(0.5f, 0.7f, 0.9f, 1);
    pf::Object* sun = w.createObject("sun");
    sun->transform().setEulerAngles({50, -30, 0});
    auto* l = sun->addComponent<pf::Light>();
    l->type = pf::LightType::Directional;

    auto box = pf::Mesh::primitive(pf::PrimitiveType::Box);
    std::vector<std::shared_ptr<pf::Material>> mats;
    for (pf::Color col : {pf::Color::red(), pf::Color::green(), pf::Color::blue(), pf::Color::yellow()}) {
        auto m = std::make_shared<pf::Material>("Standard");
        m->setColor(col);
        mats.push_back(m);
    }
    for (int z = 0; z < kRows; ++z)
        for (int x = 0; x < kColumns; ++x) {
            pf::Object* o = w.createObject("box");
            o->transform().setPosition({(x - kColumns / 2) * 2.0f, 0.5f, z * 2.0f - 20});
            o->transform().setEulerAngles({0, static_cast<float>((x * 7 + z * 13) % 90), 0});
            o->addComponent<pf::MeshFilter>()->setSharedMesh(box);
            o->addComponent<pf::MeshRenderer>()->setSharedMaterial(
                mats[static_cast<size_t>(x + z) % mats.size()]);
        }
}

void BM_RenderFrameBoxesGL(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::string error;
    auto backend = pf::GLRenderBackend::createOffscreen(width, height, error);
    if (!backend) {
        state.SkipWithError(("no offscreen OpenGL context from EGL: " + error).c_str());
        return;
    }
    pf::GLRenderBackend* gl = backend.get();
    pf::World w(1);
    buildBoxes(w, std::move(backend));
    w.frame(1.0f / 60.0f);  // uploads the mesh and compiles state once
    gl->finish();
    for (auto _ : state) {
        w.frame(1.0f / 60.0f);
        gl->finish();  // the frame counts when the driver has drawn it, not when it was queued
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws"] = gl->frameStats().drawCalls;
    state.SetLabel(gl->rendererName());
}
BENCHMARK(BM_RenderFrameBoxesGL)
    ->Args({1280, 720})
    ->Args({320, 180})
    ->ArgNames({"width", "height"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RenderFrameBoxesNull(benchmark::State& state) {
    pf::World w(1);
    buildBoxes(w, std::make_unique<pf::NullRenderBackend>(1280, 720));
    w.frame(1.0f / 60.0f);
    for (auto _ : state) w.frame(1.0f / 60.0f);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderFrameBoxesNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
