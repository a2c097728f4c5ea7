#include "traffic/register_types.h"

#include "core/priorities.h"
#include "traffic/TrafficNodeContainer.h"
#include "traffic/WendmarNode.h"
#include "traffic/WendmarPiece.h"

namespace city {

void registerTrafficTypes() {
    pf::registerComponent<TrafficNodeContainer>(priority::kDefault);
    pf::registerComponent<WendmarPiece>(priority::kDefault);
    pf::registerComponent<WendmarNode>(priority::kDefault);
}

}  // namespace city
