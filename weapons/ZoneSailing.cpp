/*
 * Opens and closes a paid service through the trigger callbacks. Start records the trader's place,
 * and entry compares his present place with it before copying price and kind to the player
 * controller and showing the button. Exit takes the price back and hides the button. No payment
 * happens here.
 */
#include "weapons/ZoneSailing.h"

#include <cmath>

#include "characters/sc_man.h"
#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "player/Button.h"
#include "player/sc_player.h"

namespace city {

namespace {

constexpr float kTraderTolerance = 1;  // metres in x or z

}  // namespace

void ZoneSailing::reflect(pf::TypeBuilder<ZoneSailing>& t) {
    t.PF_FIELD(ButtonSail)
        .PF_FIELD(TraderHotdogs)
        .PF_FIELD(CostZone)
        .PF_FIELD(CorruptCop)
        .PF_FIELD(positionTraderHotdogs)
        .PF_FIELD(plusPositionTraderHotdogs)
        .PF_FIELD(minusPositionTraderHotdogs);
}

void ZoneSailing::start() {
    if (!TraderHotdogs) {
        pf::logGuardOnce("ZoneSailing: no trader (TraderHotdogs); the zone stays shut");
        return;
    }
    positionTraderHotdogs = TraderHotdogs->transform().position();
}

void ZoneSailing::onTriggerEnter(pf::Collider& other) {
    if (!TraderHotdogs) return;
    // The trader's own colliders also touch the trigger and must not count as a customer.
    if (&other.object() == TraderHotdogs.get() || &other.hitObject() == TraderHotdogs.get()) return;
    const pf::Vec3 at = TraderHotdogs->transform().position();
    // Height is ignored and the test runs only on entry: a trader moved 1.2 m in x shuts the zone
    // for the next visitor, one moved 0.8 m does not.
    if (std::abs(at.x - positionTraderHotdogs.x) > kTraderTolerance ||
        std::abs(at.z - positionTraderHotdogs.z) > kTraderTolerance)
        return;
    sc_man* man = other.object().getComponent<sc_man>();
    if (!man || !man->player || man->vehicle) return;
    if (!man->player_sc) {
        pf::logGuardOnce("ZoneSailing: the player's character has no player controller (sc_man.player_sc)");
        return;
    }
    man->player_sc->CostZone = CostZone;
    man->player_sc->CorruptCop = CorruptCop;
    showButton(true);
}

void ZoneSailing::onTriggerExit(pf::Collider& other) {
    sc_man* man = other.object().getComponent<sc_man>();
    // Neither the trader's place nor a vehicle is tested here, so the offer is withdrawn even if
    // either changed since entry.
    if (!man || !man->player) return;
    if (man->player_sc) man->player_sc->CostZone = 0;
    showButton(false);
}

void ZoneSailing::showButton(bool on) {
    if (!ButtonSail) {
        pf::logGuardOnce("ZoneSailing: no pay button (ButtonSail)");
        return;
    }
    ButtonSail->object().setActive(on);
}

}  // namespace city
