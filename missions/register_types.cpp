/*
 * Registers the shop item and the money pickup with the runtime, both at default priority.
 */
#include "missions/register_types.h"

#include "core/priorities.h"
#include "missions/sc_buy_object.h"
#include "missions/sc_money.h"

namespace city {

void registerMissionsTypes() {
    pf::registerComponent<sc_buy_object>(priority::kDefault);
    pf::registerComponent<sc_money>(priority::kDefault);
}

}  // namespace city
