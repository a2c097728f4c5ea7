#include "traffic/register_types.h"

#include "core/priorities.h"

namespace city {

void registerTrafficTypes() {}

}  // namespace city
