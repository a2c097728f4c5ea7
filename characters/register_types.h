// The component types and records of characters/, with their frame priorities.
#pragma once

namespace city {

void registerCharactersTypes();

}  // namespace city
