// Lane nodes: set-up (empty links dropped, markers hidden, piece and indicator found), the link editing
// helpers, the first-step and boat queries, and the registry append.
#include "traffic/WendmarNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/base/log.h"
#include "platform/render/mesh_renderer.h"
#include "tests/traffic/node_network.h"
#include "traffic/TrafficNodeContainer.h"
#include "traffic/WendmarPiece.h"

namespace city {
namespace {

using test::NodeNetwork;

TEST(WendmarNodeSetUp, EmptySuccessorsAreDroppedInOrderAndChangeLaneEntriesKept) {
    NodeNetwork net;
    net.node("N");
    net.node("A");
    net.node("B");
    net.node("Gone");
    net.node("C");
    // Empty entries stand between live ones, so a set-up that only trimmed the ends would fail, as
    // would one that reordered the rest.
    net["N"].m_connectedNodes = {pf::Ref<WendmarNode>(&net["A"]), nullptr, pf::Ref<WendmarNode>(&net["B"]),
                                 nullptr, pf::Ref<WendmarNode>(&net["Gone"])};
    net["N"].m_connectedChangeLaneNodes = {nullptr, pf::Ref<WendmarNode>(&net["C"])};
    // A node deleted before the scene goes live reads as an empty link too.
    pf::Object* gone = &net["Gone"].object();
    // The object has to leave the list of roots before it is discarded, or the commit would be
    // handed a pointer to an object that no longer exists.
    net.roots.erase(std::find(net.roots.begin(), net.roots.end(), gone));
    net.world.discardStaging(gone);
    net.commit();

    // Of the five entries A, empty, B, empty, Gone, two remain. The change-lane list keeps its
    // leading empty entry and so its size of 2, which means code reading that list must expect
    // empty links.
    ASSERT_EQ(net["N"].m_connectedNodes.size(), 2u);
    EXPECT_EQ(NodeNetwork::nameOf(net["N"].m_connectedNodes[0]), "A");
    EXPECT_EQ(NodeNetwork::nameOf(net["N"].m_connectedNodes[1]), "B");
    EXPECT_EQ(net["N"].m_connectedChangeLaneNodes.size(), 2u);
}

TEST(WendmarNodeSetUp, MarkersAreHiddenAndTheFirstChildIsTheIndicator) {
    NodeNetwork net;
    WendmarNode* n = net.node("N");
    auto* own = n->object().addComponent<pf::MeshRenderer>();
    pf::MeshRenderer* childRenderers[2] = {};
    pf::Object* first = nullptr;
    // The third child gets no renderer, so set-up also has to cope with a child that has nothing
    // to hide.
    for (int i = 0; i < 3; ++i) {
        pf::Object* c = net.world.newStagingObject("child" + std::to_string(i));
        c->transform().setParent(&n->transform(), false);
        if (i == 0) first = c;
        if (i < 2) childRenderers[i] = c->addComponent<pf::MeshRenderer>();
    }
    pf::Object* grandchild = net.world.newStagingObject("grandchild");
    grandchild->transform().setParent(&first->transform(), false);
    auto* deep = grandchild->addComponent<pf::MeshRenderer>();
    net.commit();

    EXPECT_FALSE(own->enabled());
    EXPECT_FALSE(childRenderers[0]->enabled());
    EXPECT_FALSE(childRenderers[1]->enabled());
    EXPECT_TRUE(deep->enabled()) << "only direct children are markers";
    EXPECT_EQ(n->m_linkedIndicator.get(), first);

    // Showing must undo the hiding on the node itself as well as on its direct children.
    n->ShowRenderers(true);
    EXPECT_TRUE(own->enabled());
    EXPECT_TRUE(childRenderers[1]->enabled());
}

TEST(WendmarNodeSetUp, ParentIsTheNearestRoadPiece) {
    NodeNetwork net;
    pf::Object* outer = net.world.newStagingObject("OuterPiece");
    auto* outerPiece = outer->addComponent<WendmarPiece>();
    pf::Object* inner = net.world.newStagingObject("InnerPiece");
    inner->transform().setParent(&outer->transform(), false);
    auto* innerPiece = inner->addComponent<WendmarPiece>();
    pf::Object* plain = net.world.newStagingObject("Group");
    plain->transform().setParent(&inner->transform(), false);
    net.roots.push_back(outer);

    WendmarNode* underInner = net.node("UnderInner");
    underInner->transform().setParent(&plain->transform(), false);
    WendmarNode* underOuter = net.node("UnderOuter");
    underOuter->transform().setParent(&outer->transform(), false);
    WendmarNode* ownPiece = net.node("OwnPiece");
    ownPiece->transform().setParent(&inner->transform(), false);
    auto* own = ownPiece->object().addComponent<WendmarPiece>();
    WendmarNode* loose = net.node("Loose");
    // Only the objects without a parent may be listed as roots. The nodes moved under the pieces
    // come along with outer, so the list is set anew to the two tree tops.
    net.roots = {outer, &loose->object()};
    net.commit();

    // UnderInner climbs past Group, which has no piece, and stops at InnerPiece before reaching
    // OuterPiece. OwnPiece shows that the search begins at the node's own object.
    EXPECT_EQ(underInner->Parent.get(), innerPiece);
    EXPECT_EQ(underOuter->Parent.get(), outerPiece);
    EXPECT_EQ(ownPiece->Parent.get(), own);
    EXPECT_FALSE(loose->Parent);
    EXPECT_FALSE(loose->m_linkedIndicator);
}

TEST(WendmarNodeLinks, EditingSkipsEmptyAndRepeatedNodesAndRemovesTheFirstOccurrence) {
    NodeNetwork net;
    net.node("N");
    net.node("A");
    net.node("B");
    net.commit();
    WendmarNode& n = net["N"];
    const pf::Ref<WendmarNode> a(&net["A"]), b(&net["B"]);

    // Adding A, empty, A, B leaves A, B. Removing A then leaves B alone at index 0.
    n.AddConnectedNode(a);
    n.AddConnectedNode(nullptr);
    n.AddConnectedNode(a);
    n.AddConnectedNode(b);
    ASSERT_EQ(n.m_connectedNodes.size(), 2u);
    n.RemoveConnectedNode(a);
    ASSERT_EQ(n.m_connectedNodes.size(), 1u);
    EXPECT_EQ(n.m_connectedNodes[0].get(), b.get());

    n.AddChangeLaneNode(b);
    n.AddChangeLaneNode(b);
    n.AddChangeLaneNode(nullptr);
    // Pushing straight into the list gets past the helper's check for repeats. The list is now B,
    // B, and one removal must leave one B.
    n.m_connectedChangeLaneNodes.push_back(b);  // a repeat authored by hand
    n.RemoveChangeLangeNode(b);
    ASSERT_EQ(n.m_connectedChangeLaneNodes.size(), 1u);
    n.RemoveChangeLangeNode(a);  // not there: nothing happens
    EXPECT_EQ(n.m_connectedChangeLaneNodes.size(), 1u);
}

TEST(WendmarNodeQueries, FirstStepIsAUniformSuccessor) {
    NodeNetwork net;
    net.node("N");
    for (const char* s : {"A", "B", "C"}) net.node(s);
    net.link("N", {"A", "B", "C"});
    net.commit();
    std::map<std::string, int> seen;
    // With three successors, 3000 draws give about 1000 each with a standard deviation near 26.
    // The tolerance of 120 is over four times that, so a uniform pick hardly ever fails while a
    // skewed one does.
    for (int i = 0; i < 3000; ++i) ++seen[NodeNetwork::nameOf(net["N"].GetNextNode())];
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [name, count] : seen) EXPECT_NEAR(count, 1000, 120) << name;
}

TEST(WendmarNodeQueries, BoatPointIsTheFirstSuccessor) {
    NodeNetwork net;
    net.node("P");
    net.node("Q");
    net.node("R");
    net.link("P", {"Q", "R"});
    net.commit();
    // A random pick between Q and R could hit Q once by luck, so the call is repeated; five hits
    // in a row would have a chance of 1 in 32.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(net["P"].GetNextBoatPoint().get(), &net["Q"].transform());
}

TEST(WendmarNodeQueries, DeadEndsAndGoneLinksGiveNoneWithOneLogLine) {
    NodeNetwork net;
    net.node("End");
    net.node("Lone");
    net.node("Doomed");
    net.link("Lone", {"Doomed"});
    net.commit();
    // The target goes after the commit because set-up would have dropped a link that was already
    // empty. Lone therefore still has one entry, but it leads nowhere.
    net.world.destroyImmediate(&net["Doomed"].object());
    // Messages logged once per process may have been used up by an earlier test, so their record
    // is cleared before the capture begins.
    pf::resetLogOnce();
    pf::LogCapture log;

    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(net["End"].GetNextNode());
        EXPECT_FALSE(net["End"].GetNextBoatPoint());
        EXPECT_FALSE(net["Lone"].GetNextNode());
        EXPECT_FALSE(net["Lone"].GetNextBoatPoint());
    }
    // Twelve calls ran, four in each of three rounds, yet each message appears once.
    EXPECT_EQ(log.count("no successor to start on"), 1);
    EXPECT_EQ(log.count("has no next point"), 1);
    EXPECT_EQ(log.count("links to a node that is gone"), 1);
}

TEST(WendmarNodeRegistry, NodesAppendThemselvesAtStartWhenARegistryExists) {
    NodeNetwork net;
    net.addRegistry();
    for (const char* s : {"A", "B", "C"}) net.node(s);
    // The world's own commit is used here so that the list can be checked before the first frame.
    // After net.commit() nodes are already registered, as the last test of this group shows.
    net.world.commit(net.roots);
    ASSERT_TRUE(TrafficNodeContainer::NodeContainer);
    EXPECT_TRUE(TrafficNodeContainer::NodeContainer->empty()) << "set-up alone registers nothing";
    net.frames(1);
    ASSERT_EQ(TrafficNodeContainer::NodeContainer->size(), 3u);
    const char* order[] = {"A", "B", "C"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(NodeNetwork::nameOf((*TrafficNodeContainer::NodeContainer)[i]), order[i]);
    // The pedestrian list exists as soon as the registry does, but lane nodes don't enter it.
    ASSERT_TRUE(TrafficNodeContainer::PedestrianNodes);
    EXPECT_TRUE(TrafficNodeContainer::PedestrianNodes->empty());

    net.frames(3);
    EXPECT_EQ(TrafficNodeContainer::NodeContainer->size(), 3u) << "a node registers once";

    net.world.destroy(&net["B"].object());
    net.frames(1);
    // The gap closes: A, B, C becomes A, C, so C moves from index 2 to 1. An index into this list
    // doesn't stay valid after a node is destroyed.
    ASSERT_EQ(TrafficNodeContainer::NodeContainer->size(), 2u) << "a destroyed node leaves the list";
    EXPECT_EQ(NodeNetwork::nameOf((*TrafficNodeContainer::NodeContainer)[1]), "C");

    // Unloading leaves the lists unset, not just empty, so readers must test for the list before
    // using it.
    net.world.unloadScene();
    EXPECT_FALSE(TrafficNodeContainer::NodeContainer);
    EXPECT_FALSE(TrafficNodeContainer::PedestrianNodes);
}

TEST(WendmarNodeRegistry, WithoutARegistryNodesStartQuietly) {
    // The lists are static and outlive a single test, so they are cleared to make sure that no
    // registry's lists are present.
    TrafficNodeContainer::ClearLists();
    NodeNetwork net;
    net.node("A");
    // The capture starts before the commit so that messages from set-up count as well as those
    // from the frames.
    pf::LogCapture log;
    net.commit();
    net.frames(2);
    EXPECT_FALSE(TrafficNodeContainer::NodeContainer);
    for (const auto& line : log.lines()) EXPECT_LT(line.level, pf::LogLevel::Warning) << line.text;
}

TEST(WendmarNodeRegistry, ANewRegistryStartsEmptyAndAnOldOneLeavingKeepsIt) {
    NodeNetwork net;
    TrafficNodeContainer* first = net.addRegistry();
    net.node("A");
    net.commit();
    ASSERT_EQ(TrafficNodeContainer::NodeContainer->size(), 1u);

    // The second registry is created in the running world and replaces the lists at once, without
    // a frame. Node A has already started and isn't carried over.
    pf::Object* o = net.world.createObject("SecondRegistry");
    o->addComponent<TrafficNodeContainer>();
    ASSERT_TRUE(TrafficNodeContainer::NodeContainer);
    EXPECT_TRUE(TrafficNodeContainer::NodeContainer->empty());

    // The lists now belong to the second registry, so the end of the first must leave them alone.
    // Destroying the second one below does drop them.
    net.world.destroy(&first->object());
    net.frames(1);
    EXPECT_TRUE(TrafficNodeContainer::NodeContainer) << "only the current registry's end drops the lists";
    net.world.destroy(o);
    net.frames(1);
    EXPECT_FALSE(TrafficNodeContainer::NodeContainer);
}

}  // namespace
}  // namespace city
