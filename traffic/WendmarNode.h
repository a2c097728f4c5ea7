// A lane node of the traffic network: where a car may drive next (successors, a preferred successor,
// successors in a neighbouring lane), its lane and road type, and the boat-route flags. Links are
// one-way and do not change while the game runs.
#pragma once

#include <vector>

#include "platform/runtime/object.h"

namespace city {

class WendmarPiece;

enum class RoadType { LANES_0 = 0, LANES_1 = 1, LANES_2 = 2, LANES_MULTI = 3, OFFRAMP = 4, CHANGE_LANE = 5 };
enum class DriveSide { RIGHT = 0, LEFT = 1 };

// The three chances a driver carries for the weighted next-node choice, each compared with a uniform
// draw from 0 to 1: a value of 1 or more always passes.
struct NodeChoiceChances {
    float m_chanceOfDirChange = 100;     // take a change-lane successor when there is one
    float m_randomLaneChange = 100;      // visit the successors in random order, preferring another lane
    float m_chanceOfUsingOfframp = 100;  // prefer an off-ramp while the lane goes on
};

class WendmarNode : public pf::Component {
    PF_COMPONENT(WendmarNode)
  public:
    RoadType m_roadType = RoadType::LANES_2;
    bool m_isPrimary = true;                             // editor data
    int m_lane = 0;                                      // a successor with the same lane continues this lane
    bool m_onlyConnectWithSameLane = false;              // editor data
    DriveSide m_driveSide = DriveSide::LEFT;             // editor data
    std::vector<pf::Ref<WendmarNode>> m_connectedNodes;  // successors, in editor order; no empty entries
    pf::Ref<WendmarNode> m_connectedLocalNode;           // the preferred successor, when asked for
    std::vector<pf::Ref<WendmarNode>> m_connectedChangeLaneNodes;  // may hold empty entries
    bool m_isInbound = false;                                      // editor data
    bool m_isOutbound = false;                                     // editor data
    int m_changeLaneID = 0;                                        // editor data
    int m_directionListing = 0;                                    // editor data
    int m_roundaboutExit = 0;                                      // editor data
    bool m_boatPoint = false;      // a point of a boat route: a boat spawns here instead of a car
    bool m_boatWithouBot = false;  // with m_boatPoint: the boat spawned here has no crew and no route
    pf::Ref<pf::Object> m_linkedIndicator;  // the first child object, taken at set-up
    bool m_debug = false;                   // editor data

    // The road piece the node belongs to (itself or its nearest ancestor carrying one), found at set-up.
    pf::Ref<WendmarPiece> Parent;

    static void reflect(pf::TypeBuilder<WendmarNode>& t);

    void awake() override;
    void start() override;
    void onDestroy() override;

    void ShowRenderers(bool a_show);

    // A uniformly random successor: the first step of a spawned car or boat. Null at a dead end.
    pf::Ref<WendmarNode> GetNextNode();
    // The AI driver's weighted choice; null when every way on is empty or blocked.
    pf::Ref<WendmarNode> GetNextNode(const NodeChoiceChances& a_vehicle, bool a_checkLocalConnectedNode,
                                     const std::vector<pf::Ref<WendmarNode>>* a_blockedNodes = nullptr);
    // The transform of the first successor (boat routes do not branch). Null at a dead end.
    pf::Ref<pf::Transform> GetNextBoatPoint();
    // A non-empty change-lane successor, the list visited in random order; null when there is none.
    pf::Ref<WendmarNode> GetRandomChangeLangeNode();

    // Authoring helpers: append unless empty or present; remove the first occurrence.
    void AddConnectedNode(pf::Ref<WendmarNode> a_node);
    void AddChangeLaneNode(pf::Ref<WendmarNode> a_node);
    void RemoveConnectedNode(pf::Ref<WendmarNode> a_node);
    void RemoveChangeLangeNode(pf::Ref<WendmarNode> a_node);
};

}  // namespace city
