#include "weapons/sc_explosion.h"

namespace city {

void sc_explosion::reflect(pf::TypeBuilder<sc_explosion>& t) {
    t.PF_FIELD(expl_part)
        .PF_FIELD(smoke)
        .PF_FIELD(fire)
        .PF_FIELD(sound_expl)
        .PF_FIELD(part_count)
        .PF_FIELD(part_scale)
        .PF_FIELD(part_mass)
        .PF_FIELD(root)
        .PF_FIELD(radius)
        .PF_FIELD(destroy_timer)
        .PF_FIELD(power)
        .PF_FIELD(force)
        .PF_FIELD(exp_power)
        .PF_OP(Explosion);
}

void sc_explosion::start() {}

void sc_explosion::Explosion() {}

}  // namespace city
