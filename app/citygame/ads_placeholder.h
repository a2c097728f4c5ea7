// What the window build draws in place of a full-screen ad: while the ads service shows one, a box covers the
// screen with the placement's name and the time it has run.
#pragma once

#include "platform/runtime/world.h"

namespace citygame {

class AdsPlaceholder : public pf::Component {
    PF_COMPONENT(AdsPlaceholder)
  public:
    static void reflect(pf::TypeBuilder<AdsPlaceholder>&) {}
    void onGUI() override;
};

}  // namespace citygame
