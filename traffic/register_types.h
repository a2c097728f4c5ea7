// The component types and records of traffic/, with their frame priorities.
#pragma once

namespace city {

void registerTrafficTypes();

}  // namespace city
