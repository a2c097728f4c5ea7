// The AI driver's weighted next-node choice on fixture networks: the chance values at 0, 0.5 and 1,
// lane changes by link and by lane, off-ramps, the preferred successor, blocked and gone successors,
// dead ends, and the same route on every run with one seed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/world.h"
#include "tests/traffic/node_network.h"
#include "traffic/WendmarNode.h"

namespace city {
namespace {

using test::NodeNetwork;
// The plain type is also the default of NodeNetwork::node, so a node staged without a type behaves
// as a plain lane in these tests.
constexpr RoadType kPlain = RoadType::LANES_2;
constexpr RoadType kOfframp = RoadType::OFFRAMP;

// How often each answer came in n asks of node "N".
std::map<std::string, int> tally(NodeNetwork& net, const NodeChoiceChances& chances, int n,
                                 bool checkLocal = true,
                                 const std::vector<pf::Ref<WendmarNode>>* blocked = nullptr) {
    // An unset answer is counted too, because nameOf turns it into "none"; the counts therefore
    // add up to n, and a name that never came has no entry at all.
    std::map<std::string, int> seen;
    for (int i = 0; i < n; ++i)
        ++seen[NodeNetwork::nameOf(net["N"].GetNextNode(chances, checkLocal, blocked))];
    return seen;
}

// The order in the list is the order of the links, which matters where the choice keeps the last
// match.
struct Successor {
    std::string name;
    int lane;
    RoadType type;
};

struct ChoiceCase {
    const char* what;
    std::vector<Successor> successors;  // of "N", lane 0
    // Filled in the order direction chance (change-lane links), lane chance, off-ramp chance, so
    // {100, 0, 0.5f} refuses lane changes and takes a ramp half of the time. A chance of 1 or more
    // is expected to pass on every draw.
    NodeChoiceChances chances;
    // A successor that must never be chosen is left out of the map, and the test fails if it turns
    // up.
    std::map<std::string, int> expect;  // share in percent of 2000 asks, within 5 points
};

TEST(NextNodeChoice, SharesOfEachSuccessorFollowTheChances) {
    const NodeChoiceChances defaults;
    const ChoiceCase cases[] = {
        {"two plain lanes ahead split evenly",
         {{"A", 0, kPlain}, {"B", 0, kPlain}},
         defaults,
         {{"A", 50}, {"B", 50}}},
        {"an off-ramp always wins", {{"A", 0, kPlain}, {"R", 0, kOfframp}}, defaults, {{"R", 100}}},
        {"another lane always wins", {{"A", 0, kPlain}, {"L", 1, kPlain}}, defaults, {{"L", 100}}},
        {"a single successor in another lane", {{"L", 1, kOfframp}}, {0, 0, 0}, {{"L", 100}}},
        {"a single off-ramp with off-ramps refused", {{"R", 0, kOfframp}}, {0, 0, 0}, {{"R", 100}}},
        {"a single plain lane", {{"A", 0, kPlain}}, defaults, {{"A", 100}}},
        {"off-ramp chance 0 keeps the plain lane",
         {{"A", 0, kPlain}, {"R", 0, kOfframp}},
         {100, 0, 0},
         {{"A", 100}}},
        {"off-ramp chance 1 takes the ramp",
         {{"A", 0, kPlain}, {"R", 0, kOfframp}},
         {100, 0, 1},
         {{"R", 100}}},
        {"off-ramp chance 0.5 splits",
         {{"A", 0, kPlain}, {"R", 0, kOfframp}},
         {100, 0, 0.5f},
         {{"A", 50}, {"R", 50}}},
        // Keeping the lane (draw above 0.5) takes the ramp by the default off-ramp chance; the random
        // order (draw up to 0.5) finds the ramp whichever it visits first.
        {"lane chance 0.5 with a ramp ahead",
         {{"A", 0, kPlain}, {"R", 0, kOfframp}},
         {100, 0.5f, 100},
         {{"R", 100}}},
        // Keeping the lane: the plain successor in the lane; random order: the other lane at once.
        {"lane chance 0.5 beside another lane",
         {{"A", 0, kPlain}, {"L", 1, kPlain}},
         {100, 0.5f, 0},
         {{"A", 50}, {"L", 50}}},
        {"lane chance 1 beside another lane",
         {{"A", 0, kPlain}, {"L", 1, kPlain}},
         {100, 1, 0},
         {{"L", 100}}},
        // With lane changes off the final scan keeps the last successor of another lane, unless the lane
        // goes on plainly.
        {"lane chance 0 beside another lane",
         {{"L", 1, kPlain}, {"A", 0, kPlain}},
         {100, 0, 0},
         {{"A", 100}}},
        {"lane chance 0, only other lanes", {{"L", 1, kPlain}, {"M", 2, kPlain}}, {100, 0, 0}, {{"M", 100}}},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new network for each case: staging "N" again in the same world would leave the earlier
        // one standing, and commit would hand over the earlier roots a second time.
        NodeNetwork net;
        net.node("N", 0);
        std::vector<std::string> names;
        for (const Successor& s : c.successors) {
            net.node(s.name, s.lane, s.type);
            names.push_back(s.name);
        }
        // The links come after all nodes are staged, because link looks both ends up with at(),
        // which throws for an unknown name, and before the commit, so that set-up sees the
        // finished lists.
        net.link("N", names);
        net.commit();
        const int asks = 2000;
        const auto seen = tally(net, c.chances, asks);
        int total = 0;
        for (const auto& [name, count] : seen) {
            total += count;
            // An assert and not an expect: the next line calls at(name), which would throw for a
            // name without a share.
            ASSERT_TRUE(c.expect.count(name)) << "unexpected " << name;
            // For an even split over 2000 asks the standard deviation is about 1.1 points, so 5
            // points leave more than four deviations for chance and still tell 50 percent from 0
            // or 100.
            EXPECT_NEAR(100.0 * count / asks, c.expect.at(name), 5.0) << name;
        }
        // A successor that was never chosen has no entry in the tally, so the loop above cannot
        // notice it.
        for (const auto& [name, share] : c.expect) EXPECT_TRUE(seen.count(name)) << "never " << name;
        EXPECT_EQ(total, asks);
    }
}

TEST(NextNodeChoice, ChangeLaneLinksAreTakenByTheDirectionChance) {
    struct Case {
        const char* what;
        float chance;
        int changeLaneShare;  // percent, within 5 points
    };
    const Case cases[] = {{"always", 1, 100}, {"half", 0.5f, 50}, {"never", 0, 0}, {"default", 100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodeNetwork net;
        net.node("N", 0);
        net.node("A", 0);
        net.node("X", 1);
        net.node("Y", 1);
        net.link("N", {"A"});
        // Set directly, because linkChangeLane takes names and cannot add an empty entry. The
        // leading null must not be handed out and must not take draws away from X and Y.
        net["N"].m_connectedChangeLaneNodes = {nullptr, pf::Ref<WendmarNode>(&net["X"]),
                                               pf::Ref<WendmarNode>(&net["Y"])};
        net.commit();
        // The lane and off-ramp chances stay at 100, so the direction chance is the one thing that
        // differs between the cases.
        const auto seen = tally(net, {c.chance, 100, 100}, 2000);
        // The count is checked first since at() throws for a missing name, as happens at chance 0,
        // where neither X nor Y is expected.
        const int changed = (seen.count("X") ? seen.at("X") : 0) + (seen.count("Y") ? seen.at("Y") : 0);
        EXPECT_NEAR(100.0 * changed / 2000, c.changeLaneShare, 5.0);
        EXPECT_EQ(seen.count("none"), 0u);
        if (c.changeLaneShare == 100) {
            // X should get half of 2000 with a standard deviation of about 22. Had the null entry
            // kept a third of the draws, X would come near 667, far outside the 120 allowed.
            EXPECT_NEAR(seen.at("X"), 1000, 120) << "uniform among the change-lane links";
        }
    }
}

TEST(NextNodeChoice, ChangeLaneLinksAreTheWayOnWhenNothingElseIs) {
    NodeNetwork net;
    net.node("N", 0);
    net.node("X", 1);
    net.linkChangeLane("N", {"X"});
    net.commit();
    // The direction chance refuses, but there is no other way on.
    EXPECT_EQ(tally(net, {0, 100, 100}, 50), (std::map<std::string, int>{{"X", 50}}));
}

TEST(NextNodeChoice, PreferredSuccessorWinsOnlyWhenAskedFor) {
    NodeNetwork net;
    net.node("N", 0);
    net.node("P", 0);
    // P is set as the preferred successor and not added to the ordinary links, so the second ask,
    // with checkLocal false, has nothing left to choose from.
    net["N"].m_connectedLocalNode = &net["P"];
    net.commit();
    const NodeChoiceChances defaults;
    EXPECT_EQ(NodeNetwork::nameOf(net["N"].GetNextNode(defaults, true)), "P");
    pf::LogCapture log;
    EXPECT_EQ(NodeNetwork::nameOf(net["N"].GetNextNode(defaults, false)), "none");
}

TEST(NextNodeChoice, BlockedSuccessorsAreAvoidedUnlessTheyAreTheOnlyOne) {
    NodeNetwork net;
    net.node("N", 0);
    net.node("A", 0);
    net.node("B", 0);
    net.node("Single", 0);
    net.node("S", 0);
    net.link("N", {"A", "B"});
    net.link("Single", {"S"});
    net.commit();
    // A has a free neighbour and S has none. N must therefore answer B, while Single must still
    // answer S although it is on the list.
    const std::vector<pf::Ref<WendmarNode>> blocked = {&net["A"], &net["S"]};
    // The three sets make the draws pass, refuse and split, so the block has to hold whichever way
    // the choice goes. The count is exact: one A in 200 asks fails.
    for (const NodeChoiceChances& chances :
         {NodeChoiceChances{}, NodeChoiceChances{0, 0, 0}, NodeChoiceChances{1, 0.5f, 0.5f}})
        EXPECT_EQ(tally(net, chances, 200, true, &blocked), (std::map<std::string, int>{{"B", 200}}));
    EXPECT_EQ(NodeNetwork::nameOf(net["Single"].GetNextNode({}, true, &blocked)), "S");
}

TEST(NextNodeChoice, DeadEndsGoneSuccessorsAndEmptyChangeLaneListsGiveNone) {
    NodeNetwork net;
    net.node("N", 0);
    net.node("End", 0);
    net.node("Empties", 0);
    net.node("A", 0);
    net.node("B", 0);
    net.link("N", {"A", "B"});
    net["Empties"].m_connectedChangeLaneNodes = {nullptr, nullptr};
    net.commit();
    // Destroyed after the commit, so N keeps a link whose target is gone. The fixture's map holds
    // a raw pointer to it, so net["A"] must not be used from here on.
    net.world.destroyImmediate(&net["A"].object());
    // Messages that are logged once may have been used up by earlier tests; the reset before the
    // capture lets them appear and be counted here.
    pf::resetLogOnce();
    pf::LogCapture log;

    for (const NodeChoiceChances& chances : {NodeChoiceChances{}, NodeChoiceChances{0, 0, 0}}) {
        EXPECT_EQ(NodeNetwork::nameOf(net["End"].GetNextNode(chances, true)), "none");
        EXPECT_EQ(NodeNetwork::nameOf(net["Empties"].GetNextNode(chances, true)), "none");
        EXPECT_EQ(tally(net, chances, 100), (std::map<std::string, int>{{"B", 100}}))
            << "the gone one is skipped";
    }
    // End and Empties are asked once per chance set, twice in all, and still one line of each kind
    // is expected.
    EXPECT_EQ(log.count("is a dead end"), 1);
    EXPECT_EQ(log.count("no way on that is set and free"), 1);

    // Now both links of N lead to gone nodes: a list that is not empty, yet offers no way on. This
    // comes after the log counts so that it cannot change them.
    net.world.destroyImmediate(&net["B"].object());
    EXPECT_EQ(NodeNetwork::nameOf(net["N"].GetNextNode({}, true)), "none");
}

// A figure-eight of two lanes with a lane-change link, an off-ramp and a preferred successor: 60 steps
// from the start node are the same route on every run with the same seed.
TEST(NextNodeChoice, OneSeedGivesOneRoute) {
    auto drive = [](uint64_t seed, const NodeChoiceChances& chances) {
        NodeNetwork net;
        net.node("a0", 0);
        net.node("b0", 0);
        net.node("c0", 0);
        net.node("a1", 1);
        net.node("b1", 1);
        net.node("c1", 1);
        net.node("ramp", 0, kOfframp);
        net.node("exit", 0);
        net.link("a0", {"b0", "b1"});
        net.link("b0", {"c0", "ramp"});
        net.link("c0", {"a0"});
        net.link("a1", {"b1"});
        net.link("b1", {"c1"});
        net.link("c1", {"a1", "a0"});
        net.link("ramp", {"exit"});
        // The exit has no ordinary link. A drive that took the ramp gets back to the second loop
        // through this preferred successor, which is why the drive asks with checkLocal true.
        net["exit"].m_connectedLocalNode = &net["a1"];
        net.linkChangeLane("a1", {"b0"});
        net.commit();
        // Seeded after the commit, so that draws made during set-up or the first frame cannot
        // shift the route.
        net.world.random().setSeed(seed);
        std::string route;
        pf::Ref<WendmarNode> at = &net["a0"];
        for (int i = 0; i < 60 && at; ++i) {
            // The name is followed by one space and no name contains one, so the spaces in the
            // route count the nodes visited.
            route += NodeNetwork::nameOf(at) + " ";
            at = at->GetNextNode(chances, true);
        }
        return route;
    };
    for (const NodeChoiceChances& chances : {NodeChoiceChances{}, NodeChoiceChances{0.5f, 0.5f, 0.5f},
                                             NodeChoiceChances{0, 0, 0}, NodeChoiceChances{1, 1, 1}}) {
        const std::string first = drive(7, chances);
        EXPECT_EQ(first, drive(7, chances));
        EXPECT_EQ(std::count(first.begin(), first.end(), ' '), 60) << "never stuck: " << first;
    }
    // Compared with chances of 0.5, where the draws decide the way. With chances of 0 or 1 two
    // seeds could rightly give the same route, and this check is what shows that the seed matters
    // at all.
    EXPECT_NE(drive(7, {0.5f, 0.5f, 0.5f}), drive(8, {0.5f, 0.5f, 0.5f}));
}

}  // namespace
}  // namespace city
