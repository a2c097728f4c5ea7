// The scene's registry of traffic nodes. Creating one replaces the lists with new empty ones, so a new
// scene starts with an empty registry; each node appends itself when it starts, if the list exists.
// The entries are handles: a destroyed node reads as empty, and scene unload clears the lists.
#pragma once

#include <optional>
#include <vector>

#include "platform/runtime/object.h"

namespace city {

class WendmarNode;
class PedestrianNode;

class TrafficNodeContainer : public pf::Component {
    PF_COMPONENT(TrafficNodeContainer)
  public:
    // Unset until a registry is created; every lane node, in registration order.
    static std::optional<std::vector<pf::Ref<WendmarNode>>> NodeContainer;
    // Unset until a registry is created; every pedestrian node, in registration order.
    static std::optional<std::vector<pf::Ref<PedestrianNode>>> PedestrianNodes;
    static float MinDist;  // metres: the minimum distance of the latest car-node query

    static void reflect(pf::TypeBuilder<TrafficNodeContainer>& t);

    void awake() override;
    void onDestroy() override;

    // Drops both lists (scene unload); nodes starting afterwards stay unregistered.
    static void ClearLists();
};

}  // namespace city
