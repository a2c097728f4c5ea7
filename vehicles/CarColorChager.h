// Gives a car a random body colour when it starts.
#pragma once

#include <vector>

#include "platform/render/mesh_renderer.h"
#include "platform/runtime/object.h"

namespace city {

class CarColorChager : public pf::Component {
    PF_COMPONENT(CarColorChager)
  public:
    std::vector<pf::Ref<pf::MeshRenderer>> Renderer;  // body renderers
    std::vector<int> NumbersMaterials;                // per renderer, the slot of its paint material

    static void reflect(pf::TypeBuilder<CarColorChager>& t) {
        t.PF_FIELD(Renderer).PF_FIELD(NumbersMaterials).PF_OP(DestroyCar);
    }

    void start() override;
    void DestroyCar();

  private:
    // Calls f on the paint material of every renderer that has one.
    template <class F>
    void forEachPaint(F&& f);
};

}  // namespace city
