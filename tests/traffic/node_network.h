// Fixture lane networks: nodes staged by name with their lane and road type, linked, then committed
// together as a loaded scene is (every set-up before any start).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/game_world.h"
#include "traffic/TrafficNodeContainer.h"
#include "traffic/WendmarNode.h"

namespace city::test {

struct NodeNetwork : GameWorld {
    std::map<std::string, WendmarNode*> nodes;
    std::vector<pf::Object*> roots;

    // The registry comes first, as the city scene lists it.
    TrafficNodeContainer* addRegistry() {
        pf::Object* o = world.newStagingObject("TrafficNodeContainer");
        roots.push_back(o);
        return o->addComponent<TrafficNodeContainer>();
    }

    WendmarNode* node(const std::string& name, int lane = 0, RoadType type = RoadType::LANES_2) {
        pf::Object* o = world.newStagingObject(name);
        roots.push_back(o);
        auto* n = o->addComponent<WendmarNode>();
        n->m_lane = lane;
        n->m_roadType = type;
        nodes[name] = n;
        return n;
    }

    WendmarNode& operator[](const std::string& name) { return *nodes.at(name); }

    // from -> each of to, in order.
    void link(const std::string& from, const std::vector<std::string>& to) {
        for (const auto& t : to) nodes.at(from)->m_connectedNodes.emplace_back(nodes.at(t));
    }
    void linkChangeLane(const std::string& from, const std::vector<std::string>& to) {
        for (const auto& t : to) nodes.at(from)->m_connectedChangeLaneNodes.emplace_back(nodes.at(t));
    }

    // Set-up of every node, then one frame for the starts.
    void commit() {
        world.commit(roots);
        frames(1);
    }

    static std::string nameOf(const pf::Ref<WendmarNode>& n) { return n ? n->object().name() : "none"; }
};

}  // namespace city::test
