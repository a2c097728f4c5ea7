// Sways its parent object's yaw slowly back and forth (an idle view, e.g. behind a menu). Nothing in the
// game refers to it; a scene may carry it.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class CameraController : public pf::Component {
    PF_COMPONENT(CameraController)
  public:
    bool animate = true;

    static void reflect(pf::TypeBuilder<CameraController>& t) { t.PF_FIELD(animate); }

    void lateUpdate() override;
};

}  // namespace city
