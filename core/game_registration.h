// Registers every game component type with its frame priority.
#pragma once

namespace city {

// Every platform type the game's scenes use, then the game's own. Idempotent.
void registerGameComponents();

}  // namespace city
