/*
 * A seat carries two separate facts: `use` marks it as claimed, `man` names who sits in it. On the
 * usual path reserve sets the claim, take adds the occupant and the driver, beginLeaving drops the
 * claim while the name stays, and leave clears the name. The functions find the character's
 * current seat through its `vehicle_place`, so that field must change only after the old seat has
 * been dealt with. check changes nothing and reports mismatches as text.
 */
#include "vehicles/seat_state.h"

#include <algorithm>

#include "characters/sc_man.h"
#include "core/checked.h"
#include "platform/runtime/world.h"
#include "vehicles/sc_vehicle.h"

namespace city::seat_state {

namespace {

sc_man* occupantOf(const Seat& seat) {
    pf::Object* o = seat ? seat->man.get() : nullptr;
    return o ? o->getComponent<sc_man>() : nullptr;
}

bool isSelf(const Seat& seat, const sc_man& man) {
    return seat && seat->man && seat->man.get() == &man.object();
}

// States in which the character is still its seat's occupant.
bool inSeatState(std::string_view doing) {
    return doing == doing_state::kSitVehicle || doing == doing_state::kGoOutVehicle ||
           doing == doing_state::kFlyCar;
}

std::string nameOf(const pf::Object& o) {
    return "'" + o.name() + "'";
}

}  // namespace

Seat seatAt(const sc_vehicle& vehicle, int index) {
    const Seat* s = at(vehicle.place, index, "sc_vehicle.place");
    return s ? *s : nullptr;
}

bool belongsTo(const sc_vehicle& vehicle, const Seat& seat) {
    return seat && std::find(vehicle.place.begin(), vehicle.place.end(), seat) != vehicle.place.end();
}

// A seat that is merely claimed counts as unoccupied, since `use` is not looked at.
bool occupiedByOther(const Seat& seat, const sc_man& man) {
    return seat && seat->man && seat->man.get() != &man.object();
}

void reserve(sc_man& man, pf::Object& vehicle, const Seat& seat) {
    if (!seat) return;
    // This must precede the assignment of `vehicle_place`, from which releaseClaim learns the old
    // seat.
    if (man.vehicle_place != seat) releaseClaim(man);
    man.vehicle = &vehicle;
    man.vehicle_sc = vehicle.getComponent<sc_vehicle>();
    man.vehicle_place = seat;
    seat->use = true;
}

void releaseClaim(sc_man& man) {
    const Seat& seat = man.vehicle_place;
    if (!seat) return;
    // When the seat names somebody else, the claim now belongs to that occupant and stays.
    if (!seat->man || isSelf(seat, man)) seat->use = false;
}

void take(sc_man& man, pf::Object& vehicle, const Seat& seat) {
    if (!seat) return;
    // Seated at once somewhere else: the seat held before is given up whole.
    if (man.vehicle_place != seat) {
        // freeSeat also clears the old vehicle's driver through `vehicle_sc`, so it has to run
        // before that field points to the new vehicle.
        if (isSelf(man.vehicle_place, man))
            freeSeat(man);
        else
            releaseClaim(man);
    }
    man.vehicle = &vehicle;
    man.vehicle_sc = vehicle.getComponent<sc_vehicle>();
    man.vehicle_place = seat;
    // leave does not clear these two, so they still tell the last vehicle and seat after the
    // character has got out.
    man.my_vehicle = &vehicle;
    man.my_vehicle_place = seat;
    seat->man = man.gameObject();
    seat->use = true;
    if (auto* v = man.vehicle_sc.get()) v->driver = man.gameObject();
    man.doing = doing_state::kSitVehicle;
}

void moveTo(sc_man& man, const Seat& seat) {
    if (!seat) return;
    // The old seat is cleared by hand because freeSeat would also remove the character as driver,
    // though it stays in the vehicle. `old` refers to `vehicle_place` itself and would become the
    // new seat after the assignment below.
    if (const Seat& old = man.vehicle_place; old && old != seat && isSelf(old, man)) {
        old->man = nullptr;
        old->use = false;
    }
    man.vehicle_place = seat;
    man.my_vehicle_place = seat;
    seat->man = man.gameObject();
    seat->use = true;
}

void beginLeaving(sc_man& man, std::string_view doing) {
    man.doing = std::string(doing);
    if (const Seat& seat = man.vehicle_place; seat && (!seat->man || isSelf(seat, man))) seat->use = false;
}

void leave(sc_man& man) {
    // Comes first because it needs `vehicle_place` to find the seat.
    freeSeat(man);
    man.vehicle = nullptr;
    man.vehicle_place = nullptr;
}

void freeSeat(sc_man& man) {
    const Seat& seat = man.vehicle_place;
    // If another character has taken the seat meanwhile, its name, claim and driver entry stay
    // untouched.
    if (!isSelf(seat, man)) return;
    seat->man = nullptr;
    seat->use = false;
    if (sc_vehicle* v = man.vehicle_sc.get(); v && v->driver && v->driver.get() == &man.object())
        v->driver = nullptr;
}

void giveUpApproach(sc_man& man, bool toIdle) {
    // `vehicle_place` is kept, so that releaseClaim can still find the claimed seat.
    man.vehicle = nullptr;
    if (!toIdle) return;
    man.can_doing = 1;
    man.doing = doing_state::kIdle;
}

std::string check(pf::World& world) {
    std::string out;
    auto fault = [&](const std::string& s) { out += (out.empty() ? "" : "; ") + s; };

    // The first pass goes from seats to characters, the second from characters to seats; only the
    // second can find a seated character that no seat names.
    for (sc_vehicle* v : world.findObjectsOfType<sc_vehicle>()) {
        const std::string vn = nameOf(v->object());
        for (size_t i = 0; i < v->place.size(); ++i) {
            const Seat& seat = v->place[i];
            if (!seat || !seat->man) continue;
            const std::string sn = vn + " seat " + std::to_string(i);
            sc_man* m = occupantOf(seat);
            if (!m) {
                fault(sn + " names an occupant without sc_man");
                continue;
            }
            const std::string mn = nameOf(m->object());
            if (m->vehicle.get() != &v->object()) fault(sn + " names " + mn + ", whose vehicle is another");
            if (m->vehicle_place != seat) fault(sn + " names " + mn + ", whose seat is another");
            // The dead are exempt, as a seat may name them until it is freed.
            if (!m->death && !inSeatState(m->doing))
                fault(sn + " names " + mn + ", who is \"" + m->doing + "\"");
            // Only the sitting state requires the claim, because beginLeaving drops it while the
            // seat still names the character.
            if (!m->death && m->doing == doing_state::kSitVehicle && !seat->use)
                fault(sn + " is taken by " + mn + " but not in use");
        }
        if (pf::Object* d = v->driver.get()) {
            // All seats are searched, since take records the driver for whichever seat was taken.
            const bool seated = std::any_of(v->place.begin(), v->place.end(),
                                            [&](const Seat& s) { return s && s->man.get() == d; });
            if (!seated) fault(vn + " names driver " + nameOf(*d) + ", who sits in none of its seats");
        }
    }

    for (sc_man* m : world.findObjectsOfType<sc_man>()) {
        if (m->death) continue;
        const std::string mn = nameOf(m->object());
        const bool seated = m->doing == doing_state::kSitVehicle || m->doing == doing_state::kGoOutVehicle;
        if (!seated) continue;
        sc_vehicle* v = m->vehicle ? m->vehicle->getComponent<sc_vehicle>() : nullptr;
        if (!v) {
            fault(mn + " is \"" + m->doing + "\" without a vehicle");
            continue;
        }
        // A character without a seat is reported here too, as belongsTo is false for a null seat.
        if (!belongsTo(*v, m->vehicle_place))
            fault(mn + " is \"" + m->doing + "\" in a seat that is not its vehicle's");
        else if (!isSelf(m->vehicle_place, *m))
            fault(mn + " is \"" + m->doing + "\" but its seat names someone else");
    }
    return out;
}

}  // namespace city::seat_state
