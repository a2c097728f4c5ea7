// Registers every game component type with its frame priority.
#pragma once

namespace city {

void registerGameComponents();

}  // namespace city
