#include "weapons/sc_bullet.h"

#include "core/sc_game.h"

namespace city {

void sc_bullet::reflect(pf::TypeBuilder<sc_bullet>& t) {
    t.PF_FIELD(game_sc)
        .PF_FIELD(team)
        .PF_FIELD(root)
        .PF_FIELD(target)
        .PF_FIELD(explosion)
        .PF_FIELD(fire)
        .PF_FIELD(use_gravity)
        .PF_FIELD(type)
        .PF_FIELD(_speed)
        .PF_FIELD(power)
        .PF_FIELD(force)
        .PF_FIELD(exp_radius)
        .PF_FIELD(RPGBullet)
        .PF_OP(CrieteExpl);
}

void sc_bullet::start() {}

void sc_bullet::update() {}

void sc_bullet::CrieteExpl() {}

void sc_bullet::CrieteFire(const pf::RaycastHit&) {}

void sc_bullet::CrieteDecal(int, const pf::RaycastHit&, bool) {}

void sc_bullet::impact(const pf::RaycastHit&, pf::Vec3) {}

}  // namespace city
