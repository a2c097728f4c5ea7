/*
 * Picks one body colour per car at start and writes it to the paint material of each listed
 * renderer; DestroyCar later turns the same materials black. The chosen colour is not stored, so
 * it cannot be put back afterwards.
 */
#include "vehicles/CarColorChager.h"

#include "core/checked.h"
#include "platform/math/color.h"
#include "platform/runtime/world.h"

namespace city {

template <class F>
void CarColorChager::forEachPaint(F&& f) {
    for (size_t i = 0; i < Renderer.size(); ++i) {
        pf::MeshRenderer* r = Renderer[i].get();
        // Renderer and NumbersMaterials run in parallel; an entry without a usable number or
        // material is skipped.
        const int* slot = at(NumbersMaterials, static_cast<long long>(i), "paint material numbers");
        if (!r || !slot) continue;
        auto own = r->materials();
        const auto* m = at(own, *slot, "paint materials");
        if (m && *m) f(**m);
    }
}

void CarColorChager::start() {
    pf::Random& rnd = world().random();
    // Draws 0 to 9: six in ten give a tint, 7 gives white, and 6, 8 and 9 keep the near-black.
    const int k = rnd.range(0, 10);
    pf::Color body{0.05f, 0.05f, 0.05f, 1};
    bool reflect = false;
    if (k <= 5) {
        const int first = rnd.range(0, 3);
        int second = rnd.range(0, 3);
        while (second == first) second = rnd.range(0, 3);
        // One value is left by now, so first 2 and second 0 force third 1: a mostly blue body.
        int third = rnd.range(0, 3);
        while (third == first || third == second) third = rnd.range(0, 3);
        float channel[3] = {0, 0, 0};
        channel[first] = rnd.range(0.25f, 0.35f);
        channel[second] = rnd.range(0.05f, 0.1f);
        channel[third] = rnd.range(0.f, 0.05f);
        body = {channel[0], channel[1], channel[2], 1};
        reflect = true;
    } else if (k == 7) {
        body = pf::Color::white();
    }
    forEachPaint([&](pf::Material& m) {
        if (reflect) m.setColor("_ReflectColor", {0.1f, 0.1f, 0.1f, 1});
        m.setColor("_Color", body);
    });
}

void CarColorChager::DestroyCar() {
    forEachPaint([](pf::Material& m) {
        m.setColor("_Color", pf::Color::black());
        m.setColor("_ReflectColor", pf::Color::black());
    });
}

}  // namespace city
