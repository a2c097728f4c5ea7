#include "missions/sc_money.h"

#include "platform/base/log.h"
#include "platform/runtime/world.h"
#include "player/sc_player.h"

namespace city {

namespace {

constexpr double kLifetime = 20;  // seconds
constexpr float kReach = 1;       // metres from the player's character

}  // namespace

void sc_money::reflect(pf::TypeBuilder<sc_money>& t) {
    t.PF_FIELD(money).PF_FIELD(player_sc);
}

void sc_money::start() {
    if (pf::Object* game = world().find("Game")) player_sc = game->getComponent<sc_player>();
    if (!player_sc)
        pf::logGuardOnce("sc_money: no player controller (sc_player on \"Game\"); nobody is paid");
    world().destroy(&object(), kLifetime);
}

void sc_money::update() {
    if (!player_sc || !player_sc->player) return;
    const pf::Vec3 d = player_sc->player->transform().position() - transform().position();
    if (!(d.length() < kReach)) return;
    // A whole number from 0 to money / 3 - 1; the range gives 0 when money / 3 is 0.
    const int bonus = world().random().range(0, money / 3);
    player_sc->MoneyAdd(money + bonus);
    world().destroy(&object());
}

}  // namespace city
