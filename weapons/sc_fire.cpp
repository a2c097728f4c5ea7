#include "weapons/sc_fire.h"

namespace city {

void sc_fire::reflect(pf::TypeBuilder<sc_fire>& t) {
    t.PF_FIELD(root).PF_OP(Damage);
}

void sc_fire::start() {}

void sc_fire::Damage() {}

}  // namespace city
