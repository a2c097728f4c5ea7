// A road piece of the traffic network: the parent of its lane nodes, with the lane paths and speed
// limit of the road editor. The running game reads none of it; nodes find their piece at set-up.
#pragma once

#include <vector>

#include "platform/runtime/object.h"

namespace city {

struct WendmarLane {
    PF_RECORD(WendmarLane)
    std::vector<pf::Vec3> m_path;   // metres
    bool m_pathIsRelative = false;  // points relative to the piece

    static void reflect(pf::RecordBuilder<WendmarLane>& r) { r.PF_FIELD(m_path).PF_FIELD(m_pathIsRelative); }
};

class WendmarPiece : public pf::Component {
    PF_COMPONENT(WendmarPiece)
  public:
    std::vector<WendmarLane> m_lanes;
    float m_speedLimit = 50;  // km/h

    static void reflect(pf::TypeBuilder<WendmarPiece>& t) { t.PF_FIELD(m_lanes).PF_FIELD(m_speedLimit); }
};

}  // namespace city
