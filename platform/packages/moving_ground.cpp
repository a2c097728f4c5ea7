#include "platform/packages/moving_ground.h"

namespace pf {

void MovingGround::reflect(TypeBuilder<MovingGround>& t) {
    t.field("carriesRiders", &MovingGround::carriesRiders);
}

}  // namespace pf
