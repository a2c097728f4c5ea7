/*
 * Lets other code look up and extend a road graph whose points refer to one another by list
 * position. Lookups go through Car, which answers a bad position with null, so NearCar returns
 * only points that exist. A police point goes through AppendCar first, because AppendPolice checks
 * the index set there. Faults changes nothing and describes in text whatever breaks these rules.
 */
#include "core/sc_patches.h"

#include "core/checked.h"
#include "platform/base/log.h"

namespace city {

namespace {

bool inside(int position, size_t size) {
    return position >= 0 && static_cast<size_t>(position) < size;
}

// Works for car and pedestrian points alike because it uses only index and near_point. A link to
// an empty slot inside the list is not reported as a bad link; the slot gets its own entry.
template <class Point>
void checkGraph(const std::vector<std::shared_ptr<Point>>& list, const char* name,
                std::vector<std::string>& faults) {
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string at = std::string(name) + "[" + std::to_string(i) + "]";
        if (!list[i]) {
            faults.push_back(at + " is empty");
            continue;
        }
        if (list[i]->index != static_cast<int>(i))
            faults.push_back(at + ".index is " + std::to_string(list[i]->index));
        for (int n : list[i]->near_point)
            if (!inside(n, list.size())) faults.push_back(at + ".near_point holds " + std::to_string(n));
    }
}

}  // namespace

ClassPointCar* sc_patches::Car(int position) {
    auto* slot = at(point_car, position, "sc_patches.point_car");
    return slot ? slot->get() : nullptr;
}

std::vector<ClassPointCar*> sc_patches::NearCar(int position) {
    std::vector<ClassPointCar*> out;
    ClassPointCar* from = Car(position);
    if (!from) return out;
    for (int n : from->near_point)
        if (ClassPointCar* next = Car(n)) out.push_back(next);
    return out;
}

int sc_patches::AppendCar(const std::shared_ptr<ClassPointCar>& record) {
    if (!record) {
        pf::logGuardOnce("sc_patches: no record to append to point_car");
        return -1;
    }
    // The size is read before the push: with 5 records present the new one gets index 5, the
    // position it then fills.
    record->index = static_cast<int>(point_car.size());
    point_car.push_back(record);
    return record->index;
}

void sc_patches::LinkCar(ClassPointCar& record, const std::vector<const ClassPointCar*>& neighbours) {
    // The number is copied, so neighbours need their final index first; a record not yet appended
    // still carries the default 0.
    for (const ClassPointCar* n : neighbours)
        if (n) record.near_point.push_back(n->index);
}

bool sc_patches::AppendPolice(const std::shared_ptr<ClassPointCar>& record) {
    // The range test must precede the subscript. The last test compares pointers, so an equal copy
    // of a record is refused.
    if (!record || !inside(record->index, point_car.size()) || point_car[record->index] != record) {
        pf::logGuardOnce("sc_patches: a police record must be in point_car at its index");
        return false;
    }
    point_police.push_back(record);
    return true;
}

std::vector<std::string> sc_patches::Faults() const {
    std::vector<std::string> faults;
    checkGraph(point_car, "point_car", faults);
    checkGraph(point_man, "point_man", faults);
    for (size_t i = 0; i < point_police.size(); ++i) {
        const auto& r = point_police[i];
        const std::string at = "point_police[" + std::to_string(i) + "]";
        if (!r || !inside(r->index, point_car.size()) || point_car[r->index] != r)
            faults.push_back(at + " is not the point_car record at its index");
    }
    // Empty build points are passed over without a report, and their index is not compared with
    // their position.
    for (size_t i = 0; i < point_man_build.size(); ++i) {
        if (!point_man_build[i]) continue;
        for (int c : point_man_build[i]->controll_point)
            if (!inside(c, point_man_build.size()))
                faults.push_back("point_man_build[" + std::to_string(i) + "].controll_point holds " +
                                 std::to_string(c));
    }
    return faults;
}

}  // namespace city
