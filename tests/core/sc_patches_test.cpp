// The road-network store: index = list position, successors by position, the boat and police points'
// appends at run time, and shared records.
#include "core/sc_patches.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/log.h"
#include "tests/core/hub_scene.h"

namespace city::test {

namespace {

// The index is passed in rather than derived, so a caller must give the position the record will
// take in point_car; any other value shows up in Faults().
std::shared_ptr<ClassPointCar> lanePoint(int index, pf::Vec3 at, std::vector<int> next) {
    auto p = std::make_shared<ClassPointCar>();
    p->index = index;
    p->_position = at;
    p->near_point = std::move(next);
    return p;
}

// A baked loop of four lane points, 10 m apart, each heading for the next.
void bakeLoop(sc_patches& s) {
    // The path runs 0 to 1 to 2 to 3 and back to 0. Point 3 also names 2, so it is the one record
    // with two successors, which lets a test check their order.
    s.point_car = {lanePoint(0, {0, 0, 0}, {1}), lanePoint(1, {10, 0, 0}, {2}),
                   lanePoint(2, {10, 0, 10}, {3}), lanePoint(3, {0, 0, 10}, {0, 2})};
}

}  // namespace

TEST(sc_patches, AFreshStoreAndFreshRecordsAreEmpty) {
    GameWorld g;
    Hub h = makeHub(g);
    EXPECT_TRUE(h.store->point_car.empty());
    EXPECT_TRUE(h.store->point_man.empty());
    EXPECT_TRUE(h.store->point_man_build.empty());
    EXPECT_TRUE(h.store->point_police.empty());
    EXPECT_TRUE(h.store->Faults().empty());
    ClassPointCar car;
    // One set flag is enough to make the whole expression true and fail the check.
    EXPECT_FALSE(car.use || car.stop || car.boat);
    EXPECT_EQ(car.index, 0);
    EXPECT_TRUE(car.near_point.empty());
    ClassPointMan man;
    EXPECT_TRUE(man.near_point.empty() && man.controll_point.empty());
    EXPECT_EQ(man.distance, 0);
    EXPECT_EQ(man.doing, 0);
}

TEST(sc_patches, ABakedGraphKeepsItsInvariantsAndNamesItsSuccessorsByPosition) {
    GameWorld g;
    Hub h = makeHub(g);
    bakeLoop(*h.store);
    EXPECT_TRUE(h.store->Faults().empty());
    // Point 3 holds {0, 2}, so the result must be those two records in that same order, as
    // pointers to the store's own objects and not to copies.
    std::vector<ClassPointCar*> next = h.store->NearCar(3);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0], h.store->point_car[0].get());
    EXPECT_EQ(next[1], h.store->point_car[2].get());
    EXPECT_EQ(h.store->Car(2)->_position, (pf::Vec3{10, 0, 10}));
}

// Each case bakes a sound loop in a new world, spoils one thing and expects exactly one fault with
// this exact text. A check that reported the same damage twice, or reported a side effect as well,
// would fail here.
TEST(sc_patches, FaultsNameTheRecordAndField) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture anything; all they may
        // touch is the store handed to them.
        void (*spoil)(sc_patches&);
        const char* fault;
    };
    const Case cases[] = {
        {"index off its position", [](sc_patches& s) { s.point_car[2]->index = 7; },
         "point_car[2].index is 7"},
        {"successor outside", [](sc_patches& s) { s.point_car[1]->near_point.push_back(4); },
         "point_car[1].near_point holds 4"},
        {"negative successor", [](sc_patches& s) { s.point_car[0]->near_point = {-1}; },
         "point_car[0].near_point holds -1"},
        {"empty entry", [](sc_patches& s) { s.point_car[3] = nullptr; }, "point_car[3] is empty"},
        {"pedestrian index",
         [](sc_patches& s) {
             // The record lands at position 0 of an empty list while claiming index 5.
             auto m = std::make_shared<ClassPointMan>();
             m->index = 5;
             s.point_man.push_back(m);
         },
         "point_man[0].index is 5"},
        {"police copy",
         [](sc_patches& s) {
             // The copy keeps index 1 and equal fields, yet it is a different object. The police
             // list must share the very record that point_car holds, so equality of contents is
             // not enough.
             auto copy = std::make_shared<ClassPointCar>(*s.point_car[1]);
             s.point_police.push_back(copy);
         },
         "point_police[0] is not the point_car record at its index"},
        {"build list",
         [](sc_patches& s) {
             auto b = std::make_shared<ClassPointMan>();
             // The build list has one entry, so 0 is accepted and 3 is outside. Had the check used
             // point_car with its four entries, 3 would have passed.
             b->controll_point = {0, 3};
             s.point_man_build.push_back(b);
         },
         "point_man_build[0].controll_point holds 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameWorld g;
        Hub h = makeHub(g);
        bakeLoop(*h.store);
        c.spoil(*h.store);
        std::vector<std::string> faults = h.store->Faults();
        // Must be an ASSERT, because the next line indexes the first element. On failure it leaves
        // the test, so the remaining cases do not run.
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0], c.fault);
    }
}

TEST(sc_patches, MissingPositionsReadAsNoneAndBadSuccessorsAreSkipped) {
    pf::resetLogOnce();
    GameWorld g;
    Hub h = makeHub(g);
    bakeLoop(*h.store);
    // With four records the valid positions are 0 to 3: 9 is too high, -3 is negative, and just 2
    // survives in NearCar(1).
    h.store->point_car[1]->near_point = {9, 2, -3};
    EXPECT_EQ(h.store->Car(-1), nullptr);
    // 4 equals the list size, the first position past the end.
    EXPECT_EQ(h.store->Car(4), nullptr);
    EXPECT_TRUE(h.store->NearCar(12).empty());
    std::vector<ClassPointCar*> next = h.store->NearCar(1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]->index, 2);
}

TEST(sc_patches, BoatAndPolicePointsAppendAfterTheBakedPoints) {
    GameWorld g;
    Hub h = makeHub(g);
    sc_patches& s = *h.store;
    bakeLoop(s);

    auto boatA = std::make_shared<ClassPointCar>();
    auto boatB = std::make_shared<ClassPointCar>();
    boatA->boat = boatB->boat = true;
    // AppendCar returns the position the record took: four baked points occupy 0 to 3, so the
    // first append gets 4.
    EXPECT_EQ(s.AppendCar(boatA), 4);
    EXPECT_EQ(s.AppendCar(boatB), 5);
    // The second link names a neighbour that does not exist: it leaves no gap.
    s.LinkCar(*boatA, {boatB.get(), nullptr, boatB.get()});
    // Linking turns record pointers into positions, so both boats have to be appended before
    // either one is linked to the other.
    s.LinkCar(*boatB, {nullptr, boatA.get()});
    // The null neighbour is dropped, while the repeated one is kept twice.
    EXPECT_EQ(boatA->near_point, (std::vector<int>{5, 5}));
    EXPECT_EQ(boatB->near_point, (std::vector<int>{4}));

    auto police = std::make_shared<ClassPointCar>();
    police->_position = {50, 0, 0};
    EXPECT_EQ(s.AppendCar(police), 6);
    s.LinkCar(*police, {s.Car(0)});
    // This comes after AppendCar because a police point is accepted when point_car already holds
    // that same record at its index.
    EXPECT_TRUE(s.AppendPolice(police));

    EXPECT_EQ(s.point_car.size(), 7u);
    ASSERT_EQ(s.point_police.size(), 1u);
    // A new record starts with index 0, so a nonzero value shows that the append wrote the real
    // position, here 6.
    EXPECT_NE(s.point_police[0]->index, 0);
    EXPECT_EQ(s.point_police[0]->near_point, (std::vector<int>{0}));
    EXPECT_TRUE(s.Faults().empty());

    // One record through both lists.
    s.point_police[0]->use = true;
    // The flag was set through the police list and is read through the car list, which works
    // because both hold the same shared object.
    EXPECT_TRUE(s.point_car[6]->use);
}

TEST(sc_patches, AppendsThatWouldBreakTheStoreAreRefused) {
    pf::resetLogOnce();
    GameWorld g;
    Hub h = makeHub(g);
    sc_patches& s = *h.store;
    bakeLoop(s);
    EXPECT_EQ(s.AppendCar(nullptr), -1);
    EXPECT_FALSE(s.AppendPolice(nullptr));
    auto stray = std::make_shared<ClassPointCar>();
    // Position 2 exists but belongs to another record, so the range alone does not let the stray
    // in; 40 below fails on the range.
    stray->index = 2;
    EXPECT_FALSE(s.AppendPolice(stray));
    stray->index = 40;
    EXPECT_FALSE(s.AppendPolice(stray));
    // A refused append leaves both lists at their earlier size, with nothing half added.
    EXPECT_EQ(s.point_car.size(), 4u);
    EXPECT_TRUE(s.point_police.empty());
    EXPECT_TRUE(s.Faults().empty());
}

TEST(sc_patches, AStoreWithoutRunTimePointsHoldsJustTheBakedOnes) {
    GameWorld g;
    Hub h = makeHub(g);
    bakeLoop(*h.store);
    // Running frames must not add points by itself; the appends are made by explicit calls.
    g.frames(30);
    EXPECT_EQ(h.store->point_car.size(), 4u);
    EXPECT_TRUE(h.store->point_police.empty());
}

}  // namespace city::test
