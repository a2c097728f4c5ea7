/*
 * Exposes carriesRiders to reflection; the component itself has no per-frame code.
 */
#include "platform/packages/moving_ground.h"

namespace pf {

void MovingGround::reflect(TypeBuilder<MovingGround>& t) {
    t.PF_FIELD(carriesRiders);
}

}  // namespace pf
