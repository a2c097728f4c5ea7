#include "traffic/TrafficNodeContainer.h"

#include "platform/runtime/world.h"
#include "traffic/WendmarNode.h"

namespace city {

std::optional<std::vector<pf::Ref<WendmarNode>>> TrafficNodeContainer::NodeContainer;
std::optional<std::vector<pf::Ref<PedestrianNode>>> TrafficNodeContainer::PedestrianNodes;
float TrafficNodeContainer::MinDist = 0;

namespace {
// The registry whose lists are current: only its own end drops them, not that of an older one.
pf::Ref<TrafficNodeContainer> currentOwner;
}  // namespace

void TrafficNodeContainer::reflect(pf::TypeBuilder<TrafficNodeContainer>&) {}

void TrafficNodeContainer::awake() {
    NodeContainer.emplace();
    PedestrianNodes.emplace();
    currentOwner = this;
    // Kept objects survive an unload, the nodes they list do not.
    world().addSceneUnloadListener(this, [] { ClearLists(); });
}

void TrafficNodeContainer::onDestroy() {
    world().removeSceneUnloadListener(this);
    if (currentOwner.same(pf::Ref<TrafficNodeContainer>(this))) ClearLists();
}

void TrafficNodeContainer::ClearLists() {
    NodeContainer.reset();
    PedestrianNodes.reset();
    currentOwner = nullptr;
}

}  // namespace city
