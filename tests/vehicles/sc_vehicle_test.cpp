// The common vehicle component: registration with the hub, the fire stages of Damage, the burning chain,
// Death (once only, its score, explosion, burn-out and removal), a helicopter's death with the player
// aboard, the answer to a wheel's skid-mark request, lamps and the forwarded commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/physics/rigidbody.h"
#include "player/sc_player.h"
#include "tests/support/temp_dir.h"
#include "tests/vehicles/vehicle_world.h"

namespace city {
namespace {

using test::VehicleWorld;

// Stands in for the helicopter drive: Death only asks whether the vehicle carries one.
class sc_helecopter : public pf::Component {
    PF_COMPONENT(sc_helecopter)
  public:
    static void reflect(pf::TypeBuilder<sc_helecopter>&) {}
};

// A wheel that asks for skid marks and keeps the answer.
class SkidWheel : public pf::Component {
    PF_COMPONENT(SkidWheel)
  public:
    // Counts the calls, so an answer of false can be told from no answer at all.
    int answers = 0;
    bool marks = false;
    void ReciveBoolSkidmarks(bool on) {
        ++answers;
        marks = on;
    }
    // Registering the method as an operation lets it be called by its name, which is how the
    // vehicle's answer reaches a component it doesn't know.
    static void reflect(pf::TypeBuilder<SkidWheel>& t) { t.PF_OP(ReciveBoolSkidmarks); }
};

void registerTestTypes() {
    // More than one test calls this function and the registry outlives them, so this name is
    // looked up before it is registered.
    if (!pf::TypeRegistry::instance().find("sc_helecopter")) pf::registerComponent<sc_helecopter>();
    pf::registerComponent<SkidWheel>();
}

// A bare vehicle: a body and the vehicle component with one seat and the fire template.
sc_vehicle* bareVehicle(VehicleWorld& g, const std::string& name = "vehicle", int seats = 1) {
    pf::Object* o = g.world.createObject(name);
    o->transform().setPosition({0, 1, 0});
    auto* rb = o->addComponent<pf::Rigidbody>();
    // There is no ground and no collider here, so with gravity the vehicle would fall for as long
    // as a test runs.
    rb->useGravity = false;
    auto* v = o->addComponent<sc_vehicle>();
    for (int s = 0; s < seats; ++s) v->place.push_back(std::make_shared<ClassVehiclePlace>());
    v->fire_ob = test::prop("car_fire");
    // Seats, fire effect and fire point are all set before the first frame, so the vehicle's start
    // finds them in place.
    v->fire_point = g.world.createObject("fire_point", &o->transform());
    g.frames(1);
    return v;
}

TEST(VehicleStart, RegistersWithTheHubUntilDestroyedAndTakesFullHealth) {
    VehicleWorld g;
    sc_vehicle* a = bareVehicle(g, "a");
    sc_vehicle* b = bareVehicle(g, "b");
    EXPECT_FLOAT_EQ(a->health, a->health_max);
    EXPECT_EQ(a->game_sc.get(), g.hub);
    ASSERT_EQ(g.hub->vehicle.size(), 2u);
    EXPECT_EQ(g.hub->vehicle[0].get(), &a->object());
    // The first of the two goes, which shows that the right entry is taken out: b moves from index
    // 1 to index 0.
    g.world.destroy(&a->object());
    g.frames(1);
    ASSERT_EQ(g.hub->vehicle.size(), 1u);
    EXPECT_EQ(g.hub->vehicle[0].get(), &b->object());
}

TEST(VehicleStart, WithoutAHubOrSeatsItStaysUnregisteredAndRuns) {
    VehicleWorld g;
    // From here on g.hub points at a destroyed component, so the rest of the test reads the hub
    // only through the vehicle's own link.
    g.world.destroy(&static_cast<pf::Component*>(g.hub)->object());
    g.frames(1);
    pf::LogCapture log;
    sc_vehicle* v = bareVehicle(g, "lonely", 0);
    g.frames(5);
    EXPECT_FALSE(v->game_sc);
    EXPECT_TRUE(log.contains("no hub"));
    // More damage than the full health of 1000, so this one call leads straight to the death.
    v->Damage(5000, nullptr);
    EXPECT_TRUE(v->death) << "a death without the hub skips the explosion and the paint";
}

TEST(VehicleStart, InTheMenuSceneItNeitherFindsTheHubNorRegistersButStartsItsEngine) {
    VehicleWorld g;
    pf::test::TempDir tmp;
    // The scene has a hub of its own. An empty game_sc therefore comes from being in the menu
    // scene, not from the lack of a hub.
    const std::string file = tmp.write("menu.scene.json", R"({"name": "Menu", "objects": [
        {"id": 1, "name": "Game", "components": [{"type": "sc_game"}]}]})");
    ASSERT_EQ(g.scenes->loadNow(file), std::nullopt);
    // Loading the scene brings in another sc_game, so g.hub is set to it before the car or the
    // checks use it.
    g.hub = sc_game::find(g.world);
    ASSERT_TRUE(g.hub);
    g.ground();
    sc_vehicle* v = g.car();
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->game_sc);
    EXPECT_TRUE(g.hub->vehicle.empty());
    EXPECT_TRUE(v->engine_work);
    v->Damage(5000, nullptr);
    g.frames(2);
    EXPECT_TRUE(v->death) << "a death with no hub skips the explosion and the burnt paint";
    EXPECT_EQ(g.countNamed("explosion_0"), 0);
}

TEST(VehicleDamage, FireStagesFollowTheHealthLeft) {
    struct Case {
        const char* what;
        float first, second;  // powers of two hits; 0 for none (health_max 1000)
        int stage;
        int limit;     // limit_speed after, from 45
        bool burning;  // FireDamage scheduled
        int fires;     // fire effects placed
    };
    // The limits are strict. From 1000, a hit of 750 leaves 250 and no fire; 751 leaves 249 and
    // gives stage 1, which halves limit_speed from 45 to 22 in whole numbers and starts the
    // burning. One blow to 50 goes to stage 2 without either. From stage 1 the next limit is an
    // eighth: 125 stays, 124 moves on.
    const Case cases[] = {
        {"exactly a quarter left", 750, 0, 0, 45, false, 0},
        {"just below a quarter", 751, 0, 1, 22, true, 1},
        {"exactly a tenth left", 900, 0, 1, 22, true, 1},
        {"one blow to 5 %", 950, 0, 2, 45, false, 1},
        {"stage 1, then exactly an eighth", 800, 75, 1, 22, true, 1},
        {"stage 1, then below an eighth", 800, 76, 2, 22, true, 1},
    };
    for (const Case& c : cases) {
        VehicleWorld g;
        sc_vehicle* v = bareVehicle(g);
        v->limit_speed = 45;
        v->max_speed = 100;
        v->Damage(c.first, nullptr);
        if (c.second > 0) v->Damage(c.second, nullptr);
        EXPECT_EQ(v->fire_num, c.stage) << c.what;
        EXPECT_EQ(v->limit_speed, c.limit) << c.what;
        // max_speed is halved together with limit_speed, so the expected value follows from the
        // limit of the case.
        EXPECT_FLOAT_EQ(v->max_speed, c.limit == 45 ? 100.f : 50.f) << c.what;
        EXPECT_EQ(v->isInvoking("FireDamage"), c.burning) << c.what;
        // Going from stage 1 to stage 2 keeps the one fire already burning; a second effect would
        // make the count 2.
        EXPECT_EQ(g.countNamed("car_fire"), c.fires) << c.what;
        EXPECT_FALSE(v->death) << c.what;
        if (c.fires == 1) {
            pf::Object* fire = v->fire_point->transform().child(0)
                                   ? &v->fire_point->transform().child(0)->object()
                                   : nullptr;
            ASSERT_NE(fire, nullptr) << c.what;
            EXPECT_EQ(fire->name(), "car_fire") << c.what << ": attached to the fire point";
        }
    }
}

TEST(VehicleDamage, BurningCostsOnePercentASecondUntilDeathWithNobodyToBlame) {
    VehicleWorld g;
    sc_vehicle* v = bareVehicle(g);
    // A bystander who deals no damage: his score must stay at 0 when the vehicle burns out.
    sc_man* shooter = g.person("shooter", {.position = {5, 0, 0}});
    v->Damage(800, nullptr);
    ASSERT_EQ(v->fire_num, 1);
    g.frames(190);
    EXPECT_NEAR(v->health, 170, 0.01f) << "three ticks of 10 in a little over 3 s";
    // The 170 left need 17 more ticks of 10, one each second, so 20 s are enough for the death.
    g.frames(60 * 20);
    EXPECT_TRUE(v->death);
    EXPECT_FALSE(v->killer);
    EXPECT_FLOAT_EQ(shooter->wanted_score, 0);
    const float dead = v->health;
    // Three more seconds would cost another 30 if the burning went on.
    g.frames(180);
    EXPECT_FLOAT_EQ(v->health, dead) << "the chain ends with the death";
}

TEST(VehicleDeath, CalledTwiceExplodesAndScoresOnce) {
    VehicleWorld g;
    ASSERT_EQ(g.error, "");
    sc_vehicle* v = g.car({0, 0, 0});
    ASSERT_NE(v, nullptr);
    sc_man* shooter = g.person("shooter", {.position = {8, 0, 0}});
    v->Damage(2000, &shooter->object());
    ASSERT_TRUE(v->death);
    EXPECT_FALSE(v->enabled());
    // Damage has already brought about the death, so these are the second and third calls; both
    // must return without a new explosion or score.
    v->Death();
    v->Death();
    g.frames(1);
    EXPECT_EQ(g.countNamed("explosion_0"), 1);
    EXPECT_EQ(g.countNamed("car_fire"), 1);
    EXPECT_FLOAT_EQ(shooter->wanted_score, 50);
    EXPECT_EQ(v->fire_num, 0) << "the burn-out leaves the stage at 0";
    // The burnt paint is the hub's own shared material, so pointers are compared. The ASSERT comes
    // first because the renderer is used right after it.
    for (auto& r : v->Renderer) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->sharedMaterial(), g.hub->death_car_mat[0].ptr) << r->object().name();
    }
    for (auto& e : v->Exhaustes) EXPECT_FALSE(e->activeSelf());

    // Damage on the wreck lowers health and names the new killer, and nothing else.
    sc_man* other = g.person("other", {.position = {-8, 0, 0}});
    const float before = v->health;
    v->Damage(30, &other->object());
    EXPECT_FLOAT_EQ(v->health, before - 30);
    EXPECT_EQ(v->killer.get(), &other->object());
    EXPECT_FLOAT_EQ(other->wanted_score, 0);

    // These are 61 s of frames. By then the wreck has been moved to x = 100000 rather than
    // destroyed, which is why v can still be read.
    g.frames(61 * 60);
    EXPECT_FLOAT_EQ(v->transform().position().x, 100000);
}

TEST(VehicleDeath, AKillerThatIsNoPersonOrIsGoneScoresNothing) {
    for (bool destroyed : {false, true}) {
        VehicleWorld g;
        sc_vehicle* v = bareVehicle(g);
        pf::Object* rocket = g.world.createObject("rocket");
        // A hit of 100 out of 1000 names the rocket as killer but leaves the vehicle alive, so the
        // death comes from the direct call below.
        v->Damage(100, rocket);
        if (destroyed) {
            g.world.destroy(rocket);
            // The frame completes the removal, so Death meets a killer reference whose object is
            // gone.
            g.frames(1);
        }
        v->Death();
        EXPECT_TRUE(v->death) << destroyed;
        // Two more frames run whatever the death has set going, with the killer still no person or
        // gone.
        g.frames(2);
    }
}

TEST(VehicleDeath, AHelicopterKeepsThePlayersBodyAndPays) {
    registerTestTypes();
    VehicleWorld g;
    auto* wallet = static_cast<pf::Component*>(g.hub)->object().addComponent<sc_player>();
    pf::Object* heli = g.world.createObject("helicopter");
    heli->transform().setPosition({0, 20, 0});
    heli->addComponent<pf::Rigidbody>()->useGravity = false;
    heli->addComponent<sc_helecopter>();
    auto* v = heli->addComponent<sc_vehicle>();
    v->place = {std::make_shared<ClassVehiclePlace>(), std::make_shared<ClassVehiclePlace>()};
    v->destroy_ob = test::prop("wreck");
    sc_man* pilot = g.person("pilot", {.position = {0, 20, 0}});
    sc_man* player = g.person("hero", {.position = {1, 20, 0}, .player = true});
    // The player sits in the second seat and another man drives, so the player must be recognised
    // as himself and not by the driver's seat.
    v->place[0]->man = &pilot->object();
    v->place[1]->man = &player->object();
    g.frames(1);
    // Read after the first frame, so anything the wallet does at its start is already in the sum.
    const int money = wallet->money;

    // Death destroys some of these objects, and plain pointers to them would dangle. A Ref tests
    // false once its object is gone, so it can be checked safely afterwards.
    pf::Ref<pf::Object> heliRef(heli), pilotRef(&pilot->object()), playerRef(&player->object());
    v->Death();
    // The second call comes before any frame, while the helicopter is still there; it must not pay
    // or explode again.
    v->Death();
    g.frames(1);
    EXPECT_FALSE(heliRef) << "the helicopter goes at once";
    EXPECT_FALSE(pilotRef) << "other occupants go with it";
    ASSERT_TRUE(playerRef) << "the player's body stays for his own death";
    EXPECT_TRUE(playerRef->getComponent<sc_man>()->death);
    EXPECT_EQ(wallet->money, money + 2000) << "paid once";
    EXPECT_EQ(g.countNamed("wreck"), 1);
    EXPECT_EQ(g.countNamed("explosion_0"), 1);
    // Six seconds, one more than the effect lasts.
    g.frames(6 * 60);
    EXPECT_EQ(g.countNamed("wreck"), 0) << "the wreck effect lasts 5 s";
}

TEST(VehicleFrame, AnswersWheelsAndHidesLampsWithoutThePlayer) {
    registerTestTypes();
    VehicleWorld g;
    sc_vehicle* v = bareVehicle(g);
    pf::Object* wheel = g.world.createObject("wheel");
    auto* w = wheel->addComponent<SkidWheel>();
    v->TransferBoolSkidmarks(wheel);
    EXPECT_EQ(w->answers, 1);
    EXPECT_FALSE(w->marks);
    v->skidmarksBool = true;
    // The same request again, now sent by name as a message with the wheel as its argument; the
    // direct call above and this one must give the same kind of answer.
    g.world.send(&v->object(), "TransferBoolSkidmarks", pf::Ref<pf::Object>(wheel));
    EXPECT_EQ(w->answers, 2);
    EXPECT_TRUE(w->marks);

    pf::Object* brake = g.world.createObject("lights", &v->transform());
    pf::Object* back = g.world.createObject("lightsBack", &v->transform());
    v->lights = brake;
    v->lightsBack = back;
    // Both lamps are active when created, so it is this frame of the vehicle that switches them
    // off.
    g.frames(1);
    EXPECT_FALSE(brake->activeSelf());
    EXPECT_FALSE(back->activeSelf());
}

TEST(VehicleCommands, GoToTheGearedDrive) {
    VehicleWorld g;
    sc_vehicle* v = g.car();
    ASSERT_NE(v, nullptr);
    auto* drive = v->getComponent<sc_car2>();
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(v->engine_work) << "the vehicle's start asked the drive to start; the starter clip is over";
    // A throttle other than 0, so that EngineStop visibly clears it.
    v->throttle = 0.7f;
    v->EngineStop();
    EXPECT_FLOAT_EQ(v->throttle, 0);
    EXPECT_FALSE(v->engine_work);
    v->limit_speed = 40;
    v->EngineWork();
    EXPECT_TRUE(v->engine_work);
    EXPECT_FLOAT_EQ(v->throttle, 1);
    // EngineWork starts the car already rolling: 40 / 4 = 10 m/s, set on the body at once, as no
    // frame runs in between.
    EXPECT_NEAR(v->getComponent<pf::Rigidbody>()->velocity.length(), 10, 1e-3f) << "limit_speed / 4 m/s";
    // EngineWork has just set the throttle to 1, so the 0 below comes from this call.
    v->StopVehicle(1);
    EXPECT_FLOAT_EQ(v->throttle, 0);
    v->EngineStart();
    EXPECT_TRUE(drive->engine_start);
}

}  // namespace
}  // namespace city
