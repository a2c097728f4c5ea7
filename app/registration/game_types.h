// Every type the game's scenes use: the platform's, then each game folder's own list. The game, the content
// generator and the tests share this one list.
#pragma once

namespace city {

// Idempotent.
void registerGameTypes();

}  // namespace city
