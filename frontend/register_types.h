// The component types of frontend/, with their frame priorities.
#pragma once

namespace city {

void registerFrontendTypes();

}  // namespace city
