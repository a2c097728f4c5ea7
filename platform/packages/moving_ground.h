// Marks an object whose colliders are ground that carries what stands on it (a lift, a moving platform):
// a character controller standing on one of its colliders moves along with the object's motion.
#pragma once

#include "platform/runtime/object.h"

namespace pf {

class MovingGround : public Component {
    PF_COMPONENT(MovingGround)
  public:
    bool carriesRiders = true;

    static void reflect(TypeBuilder<MovingGround>& t);
};

}  // namespace pf
