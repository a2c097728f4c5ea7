// Who sits where. A seat is recorded in three places: the seat record (`man`, `use`), the vehicle
// (`driver`) and the character (`vehicle`, `vehicle_place`, `doing`). Every change to them goes through
// these functions, so the three cannot drift apart; `check` tells whether they agree.
#pragma once

#include <memory>
#include <string>

#include "platform/runtime/object.h"
#include "vehicles/ClassVehiclePlace.h"

namespace city {

class sc_man;
class sc_vehicle;

namespace seat_state {

using Seat = std::shared_ptr<ClassVehiclePlace>;

// Seat `index` of the vehicle, or none (logged once) when the vehicle has no such seat.
Seat seatAt(const sc_vehicle& vehicle, int index);
// Whether the seat belongs to the vehicle's seat list.
bool belongsTo(const sc_vehicle& vehicle, const Seat& seat);
// Whether the seat has a living occupant other than `man`.
bool occupiedByOther(const Seat& seat, const sc_man& man);

// The character walks to the seat: it claims it (`use`) and remembers vehicle and seat. A seat the
// character claimed before and nobody sits in is given back first, so repeated requests hold one seat.
void reserve(sc_man& man, pf::Object& vehicle, const Seat& seat);
// Gives back the claim on the character's seat when nobody sits in it but the character.
void releaseClaim(sc_man& man);
// The character takes the seat: the seat names it, the vehicle's driver is it, its state is "sit_vehicle".
void take(sc_man& man, pf::Object& vehicle, const Seat& seat);
// The seated character changes seat inside its vehicle (the player sliding over to the driver's seat).
void moveTo(sc_man& man, const Seat& seat);
// Getting out or being thrown out begins: the state changes, the claim is given back, the seat still
// names the character until `leave`.
void beginLeaving(sc_man& man, std::string_view doing);
// The character is out: the seat is cleared only when it still names this character, and the character
// forgets vehicle and seat.
void leave(sc_man& man);

// The seat stops naming the character (who stays where it is: the dead on an open seat fall off).
void freeSeat(sc_man& man);
// An approach is given up: the character forgets the vehicle and keeps its claim until Move gives it back;
// with `toIdle` it also stops walking.
void giveUpApproach(sc_man& man, bool toIdle);

// Empty when the seats of every vehicle and the characters of the world agree, else what disagrees.
std::string check(pf::World& world);

}  // namespace seat_state

}  // namespace city
