// The road-network store on "Game": the lane-point graph and the pedestrian point graphs as plain
// records. Each point's index equals its list position; neighbour lists hold list positions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/object.h"

namespace city {

struct ClassPointCar {
    PF_RECORD(ClassPointCar)
    bool use = false;             // claimed by a vehicle area
    int index = 0;                // position in point_car
    pf::Vec3 _position{};         // metres
    pf::Vec3 _rotation{};         // degrees
    std::vector<int> near_point;  // successors
    bool stop = false;            // a parked-car spot
    bool boat = false;            // a water lane point

    static void reflect(pf::RecordBuilder<ClassPointCar>& r) {
        r.PF_FIELD(use)
            .PF_FIELD(index)
            .PF_FIELD(_position)
            .PF_FIELD(_rotation)
            .PF_FIELD(near_point)
            .PF_FIELD(stop)
            .PF_FIELD(boat);
    }
};

struct ClassPointMan {
    PF_RECORD(ClassPointMan)
    bool use = false;
    int index = 0;
    pf::Vec3 _position{};  // metres
    pf::Vec3 rotation{};   // degrees
    int distance = 0;      // metres: radius within which a pedestrian picks his target
    int doing = 0;         // activity: 0 none, 1 pause, 2 random, 3 facing rotation, 4 fixed
    bool door = false;
    bool create = false;  // a pedestrian may be created here
    bool car = false;
    std::vector<int> near_point;
    std::vector<int> controll_point;  // on build points: positions in point_man_build

    static void reflect(pf::RecordBuilder<ClassPointMan>& r) {
        r.PF_FIELD(use)
            .PF_FIELD(index)
            .PF_FIELD(_position)
            .PF_FIELD(rotation)
            .PF_FIELD(distance)
            .PF_FIELD(doing)
            .PF_FIELD(door)
            .PF_FIELD(create)
            .PF_FIELD(car)
            .PF_FIELD(near_point)
            .PF_FIELD(controll_point);
    }
};

class sc_patches : public pf::Component {
    PF_COMPONENT(sc_patches)
  public:
    std::vector<std::shared_ptr<ClassPointCar>> point_car;
    std::vector<std::shared_ptr<ClassPointMan>> point_man;
    std::vector<std::shared_ptr<ClassPointMan>> point_man_build;
    std::vector<std::shared_ptr<ClassPointCar>>
        point_police;  // the same records police points put in point_car

    // The lane point at a position of point_car, or null (logged once) when there is none.
    ClassPointCar* Car(int position);
    // The successors of a lane point that lie inside point_car; a bad entry is logged once and skipped.
    std::vector<ClassPointCar*> NearCar(int position);

    // Run-time appends of boat and police points. AppendCar gives the record the next position of
    // point_car and returns it; a null record appends nothing and returns -1.
    int AppendCar(const std::shared_ptr<ClassPointCar>& record);
    // Appends to the record's near_point the index of each neighbour record that exists, in order, so a
    // missing neighbour leaves no gap.
    void LinkCar(ClassPointCar& record, const std::vector<const ClassPointCar*>& neighbours);
    // Lists a police record, which must already be in point_car at its index, in point_police as well.
    bool AppendPolice(const std::shared_ptr<ClassPointCar>& record);

    // The faults against the store's invariants: index = position in point_car and point_man, successors
    // and build-point lists inside their lists, police records shared with point_car. Empty when sound.
    std::vector<std::string> Faults() const;

    static void reflect(pf::TypeBuilder<sc_patches>& t) {
        t.PF_FIELD(point_car).PF_FIELD(point_man).PF_FIELD(point_man_build).PF_FIELD(point_police);
    }
};

}  // namespace city
