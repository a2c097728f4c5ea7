// The one list of component types the game registers, with their frame priorities (lower runs first).
#pragma once

namespace citygame {
void registerAllComponents();
}
