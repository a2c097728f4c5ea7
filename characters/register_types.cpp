/*
 * Registers the character components at one shared priority, so priority puts none of them ahead
 * of another; one that must run earlier needs a different value here.
 */
#include "characters/register_types.h"

#include "characters/sc_RagDoll1.h"
#include "characters/sc_band.h"
#include "characters/sc_bot.h"
#include "characters/sc_cop.h"
#include "characters/sc_man.h"
#include "core/priorities.h"

namespace city {

void registerCharactersTypes() {
    pf::registerComponent<sc_man>(priority::kDefault);
    pf::registerComponent<sc_RagDoll1>(priority::kDefault);
    pf::registerComponent<sc_bot>(priority::kDefault);
    pf::registerComponent<sc_band>(priority::kDefault);
    pf::registerComponent<sc_cop>(priority::kDefault);
}

}  // namespace city
