/*
 * Keeps a lane node's links and answers which node comes next, for cars and for boats. awake drops
 * empty successors and looks up the road piece, start adds the node to the shared NodeContainer
 * list when there is one, and onDestroy takes it out again. The weighted GetNextNode tries its
 * sources in turn: the preferred local successor, a change-lane successor, a pick steered by the
 * lane draw, then a pass in list order. A step that finds nothing falls through to the next.
 */
#include "traffic/WendmarNode.h"

#include <algorithm>
#include <numeric>

#include "platform/base/log.h"
#include "platform/render/renderer.h"
#include "platform/runtime/world.h"
#include "traffic/TrafficNodeContainer.h"
#include "traffic/WendmarGameUtils.h"
#include "traffic/WendmarPiece.h"

namespace city {

namespace {

// LANES_0, OFFRAMP and CHANGE_LANE fail this test; without the off-ramp draw, the last pass of
// GetNextNode keeps a same-lane successor of such a type only as a second choice.
bool isPlainLane(const WendmarNode& n) {
    return n.m_roadType == RoadType::LANES_1 || n.m_roadType == RoadType::LANES_2 ||
           n.m_roadType == RoadType::LANES_MULTI;
}

// Matches by object address, not by name or lane. A null list blocks nothing.
bool listed(const std::vector<pf::Ref<WendmarNode>>* list, const WendmarNode& n) {
    if (!list) return false;
    return std::any_of(list->begin(), list->end(),
                       [&](const pf::Ref<WendmarNode>& r) { return r.get() == &n; });
}

// Visits the indices 0..count-1 once each in a uniformly random order (one draw per visit, over the ones
// not yet visited) until the visitor returns true.
template <class Visit>
void visitInRandomOrder(pf::Random& random, size_t count, Visit visit) {
    std::vector<size_t> left(count);
    std::iota(left.begin(), left.end(), size_t{0});
    while (!left.empty()) {
        // The upper bound is exclusive, since k indexes left. With count 3, a first draw of 1
        // visits index 1 and leaves {0, 2}; a second draw of 1 then visits index 2.
        const int k = random.range(0, static_cast<int>(left.size()));
        const size_t index = left[static_cast<size_t>(k)];
        left.erase(left.begin() + k);
        if (visit(index)) return;
    }
}

}  // namespace

void WendmarNode::reflect(pf::TypeBuilder<WendmarNode>& t) {
    t.PF_FIELD(m_roadType)
        .PF_FIELD(m_isPrimary)
        .PF_FIELD(m_lane)
        .PF_FIELD(m_onlyConnectWithSameLane)
        .PF_FIELD(m_driveSide)
        .PF_FIELD(m_connectedNodes)
        .PF_FIELD(m_connectedLocalNode)
        .PF_FIELD(m_connectedChangeLaneNodes)
        .PF_FIELD(m_isInbound)
        .PF_FIELD(m_isOutbound)
        .PF_FIELD(m_changeLaneID)
        .PF_FIELD(m_directionListing)
        .PF_FIELD(m_roundaboutExit)
        .PF_FIELD(m_boatPoint)
        .PF_FIELD(m_boatWithouBot)
        .PF_FIELD(m_linkedIndicator)
        .PF_FIELD(m_debug)
        .PF_FIELD(Parent)
        .PF_OP(ShowRenderers);
}

void WendmarNode::awake() {
    // Backwards, so each erase leaves the entries still to be checked where they were.
    for (size_t i = m_connectedNodes.size(); i-- > 0;)
        if (!m_connectedNodes[i]) m_connectedNodes.erase(m_connectedNodes.begin() + static_cast<long>(i));
    // Parent and m_linkedIndicator keep the value they had when no piece is found or the node has
    // no child.
    if (pf::Object* piece = WendmarGameUtils::FindParentItem(gameObject(), WendmarItem::WENDMAR_PIECE).get())
        Parent = piece->getComponent<WendmarPiece>();
    if (transform().childCount() > 0) m_linkedIndicator = &transform().child(0)->object();
    // Node markers are for authoring; the running game never shows them.
    ShowRenderers(false);
}

void WendmarNode::start() {
    if (TrafficNodeContainer::NodeContainer) TrafficNodeContainer::NodeContainer->push_back(this);
}

void WendmarNode::onDestroy() {
    auto& list = TrafficNodeContainer::NodeContainer;
    if (!list) return;
    const pf::Ref<WendmarNode> self(this);
    std::erase_if(*list, [&](const pf::Ref<WendmarNode>& r) { return r.same(self); });
}

void WendmarNode::ShowRenderers(bool a_show) {
    if (auto* r = getComponent<pf::Renderer>()) r->setEnabled(a_show);
    // Reaches direct children only; renderers deeper down keep their state.
    for (pf::Transform* child : transform().children())
        if (auto* r = child->object().getComponent<pf::Renderer>()) r->setEnabled(a_show);
}

pf::Ref<WendmarNode> WendmarNode::GetNextNode() {
    if (m_connectedNodes.empty()) {
        pf::logGuardOnce("lane node '" + object().name() + "' has no successor to start on");
        return nullptr;
    }
    const int k = world().random().range(0, static_cast<int>(m_connectedNodes.size()));
    pf::Ref<WendmarNode> next = m_connectedNodes[static_cast<size_t>(k)];
    // awake has removed the links that were empty then, so this catches a successor that went away
    // later. The caller has to test the result.
    if (!next) pf::logGuardOnce("lane node '" + object().name() + "' links to a node that is gone");
    return next;
}

pf::Ref<pf::Transform> WendmarNode::GetNextBoatPoint() {
    WendmarNode* next = m_connectedNodes.empty() ? nullptr : m_connectedNodes.front().get();
    if (!next) {
        pf::logGuardOnce("boat point '" + object().name() + "' has no next point");
        return nullptr;
    }
    return &next->transform();
}

pf::Ref<WendmarNode> WendmarNode::GetRandomChangeLangeNode() {
    pf::Ref<WendmarNode> found;
    // Dead entries do not end the visit, so a live one is found whenever the list holds one.
    visitInRandomOrder(world().random(), m_connectedChangeLaneNodes.size(), [&](size_t i) {
        found = m_connectedChangeLaneNodes[i];
        return static_cast<bool>(found);
    });
    if (!found) found = nullptr;  // a dead entry reads as none, not as the dead handle
    return found;
}

pf::Ref<WendmarNode> WendmarNode::GetNextNode(const NodeChoiceChances& a_vehicle,
                                              bool a_checkLocalConnectedNode,
                                              const std::vector<pf::Ref<WendmarNode>>* a_blockedNodes) {
    const size_t count = m_connectedNodes.size();
    // Change-lane entries may be empty, so passing this test does not promise a result; the end of
    // the method reports that case.
    if (count == 0 && !m_connectedLocalNode && m_connectedChangeLaneNodes.empty()) {
        pf::logGuardOnce("lane node '" + object().name() + "' is a dead end");
        return nullptr;
    }
    // Answered before the draws, so this path uses up no random numbers.
    if (a_checkLocalConnectedNode && m_connectedLocalNode) return m_connectedLocalNode;

    pf::Random& random = world().random();
    const float offrampDraw = random.value();
    const float dirDraw = random.value();
    // Low draws pass: with a chance of 0.3, a draw of 0.25 takes the off-ramp and 0.31 does not.
    const bool takeOfframp = offrampDraw <= a_vehicle.m_chanceOfUsingOfframp;

    if (!m_connectedChangeLaneNodes.empty()) {
        // The draw is ignored when change-lane successors are the only way on, since refusing them
        // would strand the car.
        if (dirDraw <= a_vehicle.m_chanceOfDirChange || (count == 0 && !m_connectedLocalNode)) {
            if (pf::Ref<WendmarNode> n = GetRandomChangeLangeNode()) return n;
        }
    }

    // The first off-ramp in list order, looked up once for both in-order passes below.
    WendmarNode* offramp = nullptr;
    for (const auto& s : m_connectedNodes)
        if (WendmarNode* n = s.get(); n && n->m_roadType == RoadType::OFFRAMP) {
            offramp = n;
            break;
        }

    // A chance of 0 skips this step, draw included, and a single successor leaves nothing to
    // choose between. With a chance of 0.2, a draw of 0.7 keeps the lane and 0.1 goes to the
    // random visit.
    if (a_vehicle.m_randomLaneChange > 0 && count >= 2) {
        const float laneDraw = random.value();
        if (laneDraw > a_vehicle.m_randomLaneChange) {
            for (const auto& s : m_connectedNodes) {
                WendmarNode* n = s.get();
                if (!n || n->m_lane != m_lane || listed(a_blockedNodes, *n)) continue;
                // When the off-ramp draw passed but the list has no off-ramp, this loop returns
                // nothing and the last pass decides.
                if (takeOfframp) {
                    if (offramp) return offramp;
                } else if (isPlainLane(*n)) {
                    return n;
                }
            }
        } else {
            WendmarNode* fallback = nullptr;
            WendmarNode* other = nullptr;
            // A successor in another lane ends the visit at once; one in the same lane is
            // remembered and ends it only as an off-ramp. From lane 0 with successor lanes 0, 0,
            // 1, visiting entry 0 and then entry 2 returns entry 2.
            visitInRandomOrder(random, count, [&](size_t i) {
                WendmarNode* n = m_connectedNodes[i].get();
                if (!n || listed(a_blockedNodes, *n)) return false;
                if (n->m_lane != m_lane) {
                    other = n;
                    return true;
                }
                fallback = n;
                return n->m_roadType == RoadType::OFFRAMP;
            });
            if (other) return other;
            if (fallback) return fallback;
        }
    }

    WendmarNode* samePick = nullptr;
    WendmarNode* otherPick = nullptr;
    for (const auto& s : m_connectedNodes) {
        WendmarNode* n = s.get();
        // The blocked list counts only where there is an alternative: a lone successor is returned
        // even when listed.
        if (!n || (count >= 2 && listed(a_blockedNodes, *n))) continue;
        if (n->m_lane != m_lane) {
            // Later entries overwrite earlier ones, so the last one stands if nothing returns
            // before the loop ends.
            otherPick = n;
        } else if (takeOfframp) {
            // A usable successor in this lane is enough to take the off-ramp; it need not be the
            // off-ramp itself.
            if (offramp) return offramp;
            samePick = n;
            if (isPlainLane(*n)) return n;
        } else {
            otherPick = n;
            if (isPlainLane(*n)) return n;
        }
    }
    if (samePick) return samePick;
    if (otherPick) return otherPick;
    pf::logGuardOnce("lane node '" + object().name() + "' has no way on that is set and free");
    return nullptr;
}

void WendmarNode::AddConnectedNode(pf::Ref<WendmarNode> a_node) {
    if (a_node &&
        std::find(m_connectedNodes.begin(), m_connectedNodes.end(), a_node) == m_connectedNodes.end())
        m_connectedNodes.push_back(a_node);
}

void WendmarNode::AddChangeLaneNode(pf::Ref<WendmarNode> a_node) {
    if (a_node && std::find(m_connectedChangeLaneNodes.begin(), m_connectedChangeLaneNodes.end(), a_node) ==
                      m_connectedChangeLaneNodes.end())
        m_connectedChangeLaneNodes.push_back(a_node);
}

// The remaining entries keep their order, which GetNextBoatPoint and the in-order passes depend
// on.
void WendmarNode::RemoveConnectedNode(pf::Ref<WendmarNode> a_node) {
    auto it = std::find(m_connectedNodes.begin(), m_connectedNodes.end(), a_node);
    if (it != m_connectedNodes.end()) m_connectedNodes.erase(it);
}

void WendmarNode::RemoveChangeLangeNode(pf::Ref<WendmarNode> a_node) {
    auto it = std::find(m_connectedChangeLaneNodes.begin(), m_connectedChangeLaneNodes.end(), a_node);
    if (it != m_connectedChangeLaneNodes.end()) m_connectedChangeLaneNodes.erase(it);
}

}  // namespace city
