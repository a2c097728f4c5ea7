// Getting into cars, car-jacking, sitting and getting out, in a small world with fixture cars. Every
// scenario checks after each frame that seats, vehicles and characters agree on who sits where.
#include <gtest/gtest.h>

#include <algorithm>

#include "carcontroller/KelvoCarControllerV2.h"
#include "characters/sc_bot.h"
#include "characters/sc_man.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "tests/support/seat_world.h"
#include "vehicles/seat_state.h"

namespace city::test {
namespace {

constexpr int kSecond = 60;  // frames

// Makes a person on foot in the given world. The world is a parameter, so a test that builds its
// own SeatWorld can use it as well as the fixture.
sc_man* personIn(SeatWorld& w, const std::string& name, pf::Vec3 at, bool player = false) {
    return w.person(name, {.position = at, .player = player});
}

// A person seated at once, as spawning does.
sc_man* seatedIn(SeatWorld& w, const std::string& name, sc_vehicle& car, int seat, bool player = false) {
    // The starting spot, 6 m along world z from the car, lies outside it; SitVehicle then puts him
    // in the seat.
    sc_man* m = personIn(w, name, car.transform().position() + pf::Vec3{0, 0, 6}, player);
    // The seat number indexes place with no range check, so it must be 0 or more and below the
    // car's seat count.
    m->SitVehicle(&car.object(), car.place[static_cast<size_t>(seat)], true);
    return m;
}

struct Seats : ::testing::Test {
    SeatWorld w;

    sc_man* personAt(const std::string& name, pf::Vec3 at, bool player = false) {
        return personIn(w, name, at, player);
    }
    sc_man* seated(const std::string& name, sc_vehicle& car, int seat) {
        return seatedIn(w, name, car, seat);
    }
    static bool kinematic(const sc_man& m) { return m.getComponent<pf::Rigidbody>()->isKinematic; }
    // Distance over the ground with height left out: (1, 5, 0) and (1, 0, 2) are 2 m apart.
    static float flat(pf::Vec3 a, pf::Vec3 b) { return pf::Vec3{a.x - b.x, 0, a.z - b.z}.length(); }
};

TEST_F(Seats, APersonWalksToTheDoorOfAFreeCarAndTakesTheDriversSeat) {
    sc_vehicle* car = w.car("car", {0, 0, 0});
    // He starts 2 m out and 1 m back, about 2.24 m from the door, well within the 10 m at which a
    // walk is given up.
    sc_man* m = personAt("walker", SeatWorld::doorOf(*car, 0) + pf::Vec3{-2, 0, -1});
    ASSERT_TRUE(w.step(2));
    ASSERT_TRUE(m->FindVehicle(true));
    EXPECT_EQ(m->doing, doing_state::kGoToVehicle);
    EXPECT_TRUE(car->place[0]->use);  // claimed on the way
    EXPECT_EQ(car->place[0]->man.get(), nullptr);

    // The limit is 600 frames. ASSERT ends the test here if he never sits, since the checks below
    // describe a finished entry.
    ASSERT_TRUE(w.stepUntil([&] { return m->doing == doing_state::kSitVehicle; }, 10 * kSecond));
    const auto& seat = car->place[0];
    EXPECT_EQ(seat->man.get(), &m->object());
    EXPECT_TRUE(seat->use);
    EXPECT_EQ(car->driver.get(), &m->object());
    EXPECT_EQ(m->vehicle.get(), &car->object());
    // vehicle and my_vehicle agree while he sits. They part when he leaves: vehicle is cleared and
    // my_vehicle can stay, as the car-jack test shows.
    EXPECT_EQ(m->my_vehicle.get(), &car->object());
    EXPECT_EQ(m->vehicle_place, seat);
    EXPECT_TRUE(kinematic(*m));
    ASSERT_TRUE(w.step(2));
    EXPECT_LT((m->transform().position() - seat->place_point->transform().position()).length(), 1e-3f);
    EXPECT_TRUE(car->place[1]->man.get() == nullptr && !car->place[1]->use);
}

// The two limits act at different moments. At 30 m the command itself fails and claims no seat; at
// 15 m it is accepted, because that is under 20 m, and the walk is dropped on the next frame.
TEST_F(Seats, TheEnterCommandFindsNothingBeyondTwentyMetresAndGivesUpBeyondTen) {
    sc_vehicle* car = w.car("car", {0, 0, 0});
    sc_man* far = personAt("far", {0, 0, 30});
    EXPECT_FALSE(far->FindVehicle(true));
    EXPECT_EQ(far->vehicle.get(), nullptr);
    EXPECT_FALSE(car->place[0]->use);

    sc_man* m = personAt("fifteen", {0, 0, 15});
    ASSERT_TRUE(m->FindVehicle(true));
    // Giving up shows in two steps: vehicle is empty after the first frame, and doing is checked
    // for idle after the second.
    ASSERT_TRUE(w.step(1));
    EXPECT_EQ(m->vehicle.get(), nullptr);  // beyond 10 m the walk is given up
    ASSERT_TRUE(w.step(1));
    EXPECT_EQ(m->doing, doing_state::kIdle);
}

TEST_F(Seats, ACarJackThrowsTheDriverOutAndTheJackerTakesHisSeat) {
    sc_vehicle* car = w.car("car", {0, 0, 0});
    sc_man* driver = seated("driver", *car, 0);
    ASSERT_TRUE(w.step(2));
    ASSERT_EQ(driver->doing, doing_state::kSitVehicle);
    sc_man* jacker = personAt("jacker", SeatWorld::doorOf(*car, 0) + pf::Vec3{-1.5f, 0, 0});
    // The command succeeds although the seat is taken. The driver is thrown out later, once the
    // jacker has come to the door.
    ASSERT_TRUE(jacker->FindVehicle(true));

    ASSERT_TRUE(w.stepUntil([&] { return driver->doing == doing_state::kFlyCar; }, 10 * kSecond));
    EXPECT_EQ(car->place[0]->man.get(), &driver->object());  // still his until he is out
    // This is the reverse of a claim. A walker's seat has use set and no man; a seat being emptied
    // still names its man but has use cleared.
    EXPECT_FALSE(car->place[0]->use);
    ASSERT_TRUE(w.stepUntil([&] { return jacker->doing == doing_state::kSitVehicle; }, 10 * kSecond));
    // The landing is waited for separately, because the jacker may be seated while the driver is
    // still in the air.
    ASSERT_TRUE(w.stepUntil([&] { return driver->doing != doing_state::kFlyCar; }, 5 * kSecond));

    EXPECT_EQ(car->place[0]->man.get(), &jacker->object());
    EXPECT_TRUE(car->place[0]->use);
    EXPECT_EQ(car->driver.get(), &jacker->object());
    EXPECT_EQ(driver->vehicle.get(), nullptr);
    EXPECT_EQ(driver->vehicle_place, nullptr);
    EXPECT_EQ(driver->my_vehicle.get(), &car->object());  // he remembers his car to walk back to it
    EXPECT_TRUE(driver->rag_doll);                        // thrown out limp
    ASSERT_TRUE(w.step(4 * kSecond));                     // he gets up and the seats still agree
    EXPECT_NE(driver->doing, doing_state::kFlyCar);
}

TEST_F(Seats, JackingACopMarksTheJackerForPunishmentOnce) {
    sc_vehicle* car = w.car("police", {0, 0, 0});
    // personIn has no cop option, so the cop is made through the world directly and then seated
    // like the others.
    sc_man* cop = w.person("cop", {.position = {0, 0, 6}, .cop = true});
    cop->SitVehicle(&car->object(), car->place[0], true);
    sc_man* jacker = personAt("jacker", SeatWorld::doorOf(*car, 0) + pf::Vec3{-1.5f, 0, 0});
    ASSERT_TRUE(w.step(2));
    ASSERT_TRUE(jacker->FindVehicle(true));
    ASSERT_TRUE(w.stepUntil([&] { return cop->doing == doing_state::kFlyCar; }, 10 * kSecond));
    // The mark is read at the moment of the throw, before the jacker has sat down, so it must come
    // from the throw and not from taking the seat.
    EXPECT_TRUE(jacker->now_punished);
    ASSERT_TRUE(w.stepUntil([&] { return jacker->doing == doing_state::kSitVehicle; }, 10 * kSecond));
}

TEST_F(Seats, ThePlayerEnteringByThePassengerDoorThrowsOutBothAndSlidesOver) {
    sc_vehicle* car = w.car("car", {0, 0, 0});
    sc_man* driver = seated("driver", *car, 0);
    sc_man* passenger = seated("passenger", *car, 1);
    ASSERT_TRUE(w.step(2));
    sc_man* player = personAt("player", SeatWorld::doorOf(*car, 1) + pf::Vec3{1.5f, 0, 0}, true);
    ASSERT_TRUE(player->FindVehicle(true));
    EXPECT_EQ(player->vehicle_place, car->place[1]);  // the passenger door is nearer

    ASSERT_TRUE(w.stepUntil([&] { return passenger->doing == doing_state::kFlyCar; }, 10 * kSecond));
    ASSERT_TRUE(w.stepUntil([&] { return player->doing == doing_state::kSitVehicle; }, 10 * kSecond));
    // No frame is run between the player sitting and this check, so the driver must already be
    // flying when the player first counts as seated.
    EXPECT_EQ(driver->doing, doing_state::kFlyCar);  // sliding over pushes the driver out
    // Three seconds let both thrown people settle before their links to the car are checked. The
    // player, who aimed for seat 1, must by then hold seat 0 and have left seat 1 free.
    ASSERT_TRUE(w.step(3 * kSecond));

    EXPECT_EQ(player->vehicle_place, car->place[0]);
    EXPECT_EQ(car->place[0]->man.get(), &player->object());
    EXPECT_EQ(car->place[1]->man.get(), nullptr);
    EXPECT_FALSE(car->place[1]->use);
    for (sc_man* out : {driver, passenger}) {
        SCOPED_TRACE(out->object().name());
        EXPECT_EQ(out->vehicle.get(), nullptr);
        EXPECT_EQ(out->vehicle_place, nullptr);
        EXPECT_NE(out->doing, doing_state::kSitVehicle);
    }
}

TEST_F(Seats, APassengerIsThrownOutASecondAfterThePlayerTakesTheDriversSeat) {
    sc_vehicle* car = w.car("car", {0, 0, 0});
    sc_man* passenger = seated("passenger", *car, 1);
    sc_man* player = personAt("player", {0, 0, 8}, true);
    ASSERT_TRUE(w.step(1));
    player->SitVehicle(&car->object(), car->place[0], true);
    // The delay is bracketed from both sides: after 30 frames the passenger still sits, and after
    // 32 more, 62 in all, he is flying. The two extra frames leave room for the delayed throw to
    // fire.
    ASSERT_TRUE(w.step(kSecond / 2));
    EXPECT_EQ(passenger->doing, doing_state::kSitVehicle);
    ASSERT_TRUE(w.step(kSecond / 2 + 2));
    EXPECT_EQ(passenger->doing, doing_state::kFlyCar);
    ASSERT_TRUE(w.step(2 * kSecond));
    EXPECT_EQ(car->place[1]->man.get(), nullptr);
    EXPECT_EQ(car->place[0]->man.get(), &player->object());
}

TEST_F(Seats, GettingOutSlowlyEndsBesideTheDoorAndFastIsAJumpOut) {
    struct Case {
        float speed;  // m/s of the car when the player gets out
        int outType;
    };
    // 0 and 3 m/s give the slow exit, type 1, and 12 m/s gives the jump, type 2. The switch lies
    // somewhere between 3 and 12; these cases do not fix the exact speed.
    for (const Case c : {Case{0, 1}, Case{3, 1}, Case{12, 2}}) {
        SCOPED_TRACE(c.speed);
        // A fresh world for each case, hiding the fixture's w. People must therefore come from
        // seatedIn with this world; the fixture's seated() would put them in the other one.
        SeatWorld w;
        sc_vehicle* car = w.car("car", {0, 0, 0});
        sc_man* m = seatedIn(w, "player", *car, 0, true);
        ASSERT_TRUE(w.step(kSecond));
        // The speed is set right before the command, with no frame between, so getting out is
        // judged by exactly this speed.
        car->getComponent<pf::Rigidbody>()->setVelocity({0, 0, c.speed});
        m->GoOutVehicle();
        EXPECT_EQ(m->doing, doing_state::kGoOutVehicle);
        EXPECT_EQ(m->animator->getInt("car_out_type"), c.outType);
        EXPECT_FALSE(car->place[0]->use);
        // The door's place is remembered now because a moving car carries its door along. At 12
        // m/s it could be 3 m further on after a quarter of a second, while he must end within 1 m
        // of where he got out.
        const pf::Vec3 door = SeatWorld::doorOf(*car, 0);
        // The jump has 15 frames to finish and the slow exit 180, so a jump that played the slow
        // exit's full course would run out of time.
        const int limit = c.outType == 2 ? kSecond / 4 : 3 * kSecond;
        ASSERT_TRUE(w.stepUntil([&] { return m->doing != doing_state::kGoOutVehicle; }, limit));
        EXPECT_EQ(car->place[0]->man.get(), nullptr);
        EXPECT_FALSE(car->place[0]->use);
        EXPECT_EQ(m->vehicle.get(), nullptr);
        EXPECT_FALSE(kinematic(*m));
        EXPECT_TRUE(m->getComponent<pf::CapsuleCollider>()->enabled());
        EXPECT_LT(flat(m->transform().position(), door), 1.f);
        EXPECT_NEAR(m->transform().position().y, 0, 0.05f);
    }
}

TEST_F(Seats, AFollowersRepeatedSeatRequestsHoldOneSeat) {
    // Four seats leave room for a mistake to show: if each request claimed another seat, the count
    // would climb from 1 to 4.
    sc_vehicle* car = w.car("car", {0, 0, 0}, 4);
    sc_man* follower = personAt("follower", SeatWorld::doorOf(*car, 0) + pf::Vec3{-3, 0, 0});
    ASSERT_TRUE(w.step(1));
    // Counts claimed seats in the first car, and goes on counting there after the follower asks
    // for the other one.
    auto claimed = [&] {
        return std::count_if(car->place.begin(), car->place.end(), [](const auto& s) { return s->use; });
    };
    for (int i = 0; i < 10; ++i) {
        follower->isKick = true;  // busy: the walk to the car is refused, the request is not
        ASSERT_TRUE(follower->SitTheVehicle(&car->object(), false, 0, true));
        ASSERT_TRUE(w.step(1));
        EXPECT_EQ(claimed(), 1) << "request " << i;
    }
    // Asking for another car gives the first one's seat back.
    sc_vehicle* other = w.car("other", {10, 0, 0}, 2);
    ASSERT_TRUE(follower->SitTheVehicle(&other->object(), false, 0, true));
    // No frame has run since the request, so the old seat must be given back within SitTheVehicle
    // itself.
    EXPECT_EQ(claimed(), 0);
    EXPECT_TRUE(other->place[0]->use);
}

TEST_F(Seats, GetOutOnAPersonOnFootOrOnTheWayChangesNothing) {
    sc_vehicle* car = w.car("car", {0, 0, 0});
    sc_man* driver = seated("driver", *car, 0);
    sc_man* walker = personAt("walker", {0, 0, 8});
    ASSERT_TRUE(w.step(1));
    walker->GoOutVehicle();
    EXPECT_EQ(walker->doing, doing_state::kIdle);
    ASSERT_TRUE(walker->FindVehicle(true));  // on the way to the driver's seat
    // He has a car and a seat as his goal but does not sit there yet. Getting out must go by what
    // he is doing, or it would empty the seat under the real driver.
    walker->GoOutVehicle();
    EXPECT_EQ(walker->doing, doing_state::kGoToVehicle);
    EXPECT_TRUE(car->place[0]->use);
    EXPECT_EQ(car->place[0]->man.get(), &driver->object());
    ASSERT_TRUE(w.step(2));
}

TEST_F(Seats, AnOccupantLeavingLateNeverClearsTheSeatSomeoneElseTook) {
    sc_vehicle* boat = w.car("boat", {0, 0, 0});
    boat->boat = true;
    for (auto& s : boat->place) s->anim = 2;  // open seats: getting out ends at once
    sc_man* skipper = seated("skipper", *boat, 0);
    sc_man* player = personAt("player", {0, 0, 8}, true);
    ASSERT_TRUE(w.step(2));
    // The same seat now has a new man while the skipper is still leaving it. When his exit ends,
    // it may clear the seat only if the seat still names him, or the player would lose his place.
    player->SitVehicle(&boat->object(), boat->place[0], true);
    EXPECT_EQ(skipper->doing, doing_state::kGoOutVehicle);  // boarding a boat sends its crew out
    ASSERT_TRUE(w.step(3));
    EXPECT_NE(skipper->doing, doing_state::kGoOutVehicle);
    EXPECT_EQ(boat->place[0]->man.get(), &player->object());
    EXPECT_TRUE(boat->place[0]->use);
    EXPECT_EQ(boat->driver.get(), &player->object());
}

TEST_F(Seats, ASeatNumberBeyondTheVehiclesSeatsSeatsNobody) {
    sc_vehicle* car = w.car("car", {0, 0, 0});
    sc_man* m = personAt("m", {0, 0, 8});
    // Seats count from 0, so in this two-seat car 2 is the first number past the end; 7 is far
    // past it and -1 lies below the range.
    for (int index : {2, 7, -1}) {
        m->SitVehicleAt(&car->object(), index, true);
        EXPECT_EQ(m->doing, doing_state::kIdle) << index;
    }
    // The last valid number then works for the same person, so the refusals left nothing behind
    // that blocks him.
    m->SitVehicleAt(&car->object(), 1, true);
    EXPECT_EQ(m->doing, doing_state::kSitVehicle);
    EXPECT_EQ(car->place[1]->man.get(), &m->object());
    ASSERT_TRUE(w.step(1));
}

TEST_F(Seats, ADriverKilledInHisSeatStaysThereAndTheSeatIsNoLongerInUse) {
    sc_vehicle* car = w.car("car", {0, 0, 0});
    sc_man* driver = seated("driver", *car, 0);
    ASSERT_TRUE(w.step(2));
    // The throttle is opened first so that the 0 expected below has to come from the driver's
    // death.
    car->throttle = 1;
    driver->Damage(500, 0, pf::Vec3::zero(), pf::Vec3::zero(), nullptr);
    ASSERT_TRUE(w.step(2));
    EXPECT_TRUE(driver->death);
    EXPECT_EQ(car->place[0]->man.get(), &driver->object());
    EXPECT_FALSE(car->place[0]->use);
    EXPECT_EQ(car->throttle, 0);
    // The capsule is removed altogether, unlike after getting out, where it is there and enabled.
    EXPECT_EQ(driver->getComponent<pf::CapsuleCollider>(), nullptr);
}

TEST_F(Seats, SeatedAtOnceInAnotherCarTheFirstSeatIsGivenUp) {
    sc_vehicle* first = w.car("first", {0, 0, 0});
    sc_vehicle* second = w.car("second", {6, 0, 0});
    sc_man* m = seated("m", *first, 0);
    ASSERT_TRUE(w.step(1));
    // There is no GoOutVehicle in between: SitVehicle must free the old seat itself, and the
    // checks follow before a frame runs.
    m->SitVehicle(&second->object(), second->place[1], true);
    EXPECT_EQ(first->place[0]->man.get(), nullptr);
    EXPECT_FALSE(first->place[0]->use);
    EXPECT_EQ(first->driver.get(), nullptr);
    EXPECT_EQ(second->place[1]->man.get(), &m->object());
    ASSERT_TRUE(w.step(2));
}

// A car-controller car takes its driver's inputs from the player while he sits at the wheel and from its AI
// while a person with a walking AI does; nobody's once the driver is out.
TEST_F(Seats, TheCarControllerFollowsWhoeverSitsAtTheWheel) {
    sc_vehicle* car = w.car("car", {0, 0, 0});
    auto* controller = car->object().addComponent<KelvoCarControllerV2>();
    // Starting from false means the true seen later under the player was set by his sitting down.
    controller->canControl = false;
    sc_man* npc = personAt("npc", {0, 0, 8});
    auto* bot = npc->object().addComponent<sc_bot>();
    npc->SitVehicle(&car->object(), car->place[0], true);
    EXPECT_TRUE(controller->AIController);
    EXPECT_FALSE(controller->canControl) << "a car without an AI driver does not drive for an NPC";
    EXPECT_FALSE(bot->enabled()) << "the walking AI rests in the car";

    ASSERT_TRUE(w.step(kSecond));
    npc->GoOutVehicle();
    EXPECT_EQ(npc->doing, doing_state::kGoOutVehicle);
    EXPECT_FALSE(controller->canControl);
    // The exit must be over before the player is put in the same seat, so that the controller's
    // flags below come from him alone.
    ASSERT_TRUE(w.stepUntil([&] { return npc->doing != doing_state::kGoOutVehicle; }, 3 * kSecond));

    sc_man* player = personAt("player", {0, 0, -8}, true);
    player->SitVehicle(&car->object(), car->place[0], true);
    EXPECT_TRUE(controller->canControl);
    EXPECT_FALSE(controller->AIController);
    ASSERT_TRUE(w.step(2));
}

TEST_F(Seats, TheCheckNamesASeatThatDisagreesWithItsOccupant) {
    sc_vehicle* car = w.car("car", {0, 0, 0});
    sc_man* m = personAt("m", {0, 0, 8});
    EXPECT_EQ(seat_state::check(w.world), "");
    // Only the seat's side is written; the person's own vehicle and vehicle_place stay as they
    // were. No frame is run afterwards, so check is asked directly.
    car->place[0]->man = m->gameObject();  // written behind the helper's back
    const std::string fault = seat_state::check(w.world);
    EXPECT_NE(fault.find("'car' seat 0 names 'm'"), std::string::npos) << fault;
}

}  // namespace
}  // namespace city::test
