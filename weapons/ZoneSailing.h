// A pay zone at a street trader: while the player on foot stands inside, the zone's price and kind are
// the player controller's and the pay button shows; the controller makes the payment (heal, or clear the
// wanted state at a corrupt cop). The zone is shut while its trader stands more than 1 m away from where
// he stood when the zone started.
#pragma once

#include "platform/math/vector.h"
#include "platform/runtime/object.h"

namespace pf {
class Collider;
}

namespace city {

class Button;

class ZoneSailing : public pf::Component {
    PF_COMPONENT(ZoneSailing)
  public:
    pf::Ref<Button> ButtonSail;           // the pay button, shown only inside the zone
    pf::Ref<pf::Object> TraderHotdogs;    // the trader standing in the zone
    int CostZone = 0;                     // dollars: price of the service
    bool CorruptCop = false;              // the service clears the wanted state instead of healing
    pf::Vec3 positionTraderHotdogs;       // world, metres: the trader's place when the zone started
    pf::Vec3 plusPositionTraderHotdogs;   // read by nothing
    pf::Vec3 minusPositionTraderHotdogs;  // read by nothing

    static void reflect(pf::TypeBuilder<ZoneSailing>& t);

    void start() override;
    void onTriggerEnter(pf::Collider& other) override;
    void onTriggerExit(pf::Collider& other) override;

  private:
    void showButton(bool on);
};

}  // namespace city
