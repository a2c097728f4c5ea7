// The component types and records of player/, with their frame priorities.
#pragma once

namespace city {

void registerPlayerTypes();

}  // namespace city
