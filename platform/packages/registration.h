// Registers the platform's ready-to-use gameplay components: the smooth-follow
// camera, the character controller with its state-machine base and moving ground, the slot machine and
// the keyboard sample car. Idempotent; call once at start.
#pragma once

namespace pf {
void registerPackageComponents();
}
