#include "weapons/sc_object_death.h"

namespace city {

void sc_object_death::reflect(pf::TypeBuilder<sc_object_death>& t) {
    t.PF_FIELD(health).PF_FIELD(object).PF_FIELD(object_death).PF_FIELD(sound_death).PF_OP(Damage);
}

void sc_object_death::Damage(int) {}

}  // namespace city
