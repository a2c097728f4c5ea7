// The one table of frame priorities (lower runs first; equal priorities run in scene order). Every folder's
// registration takes its numbers from here, so the order of the whole game reads in one place.
#pragma once

namespace city::priority {

// The hub starts before the input hub and everything that reads it.
constexpr int kHub = -100;
// The input hub before its readers.
constexpr int kInputHub = -50;
// A drive starts before the vehicle component on its object, whose start asks it to start the engine.
constexpr int kDrive = -10;
constexpr int kDefault = 0;

}  // namespace city::priority
