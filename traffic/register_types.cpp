/*
 * Registers the traffic components with the runtime, all at the same default priority, so the
 * priorities given here put no type ahead of another in the frame.
 */
#include "traffic/register_types.h"

#include "core/priorities.h"
#include "traffic/TrafficNodeContainer.h"
#include "traffic/WendmarIntersection.h"
#include "traffic/WendmarNode.h"
#include "traffic/WendmarPiece.h"
#include "traffic/WendmarTrafficLight.h"

namespace city {

void registerTrafficTypes() {
    pf::registerComponent<TrafficNodeContainer>(priority::kDefault);
    pf::registerComponent<WendmarPiece>(priority::kDefault);
    pf::registerComponent<WendmarNode>(priority::kDefault);
    pf::registerComponent<WendmarIntersection>(priority::kDefault);
    pf::registerComponent<WendmarTrafficLight>(priority::kDefault);
}

}  // namespace city
