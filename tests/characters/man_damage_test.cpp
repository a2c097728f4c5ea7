// The character's damage, death, drops, wanted score and get-up, in the small character city.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/sc_RagDoll1.h"
#include "characters/sc_man.h"
#include "core/sc_game.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "tests/characters/man_world.h"
#include "vehicles/sc_vehicle.h"

namespace city::test {
namespace {

// The amount is added once and the sum limited to 600: 550 + 100 gives 600, and 0 + 200 gives 200.
// Zero or a negative amount leaves the score alone but still marks the person and restarts the
// timer.
TEST(ManWantedScore, AddWantedScoreTakesOneCappedStepAndIgnoresAmountsOfZeroOrLess) {
    struct Case {
        float start;
        int amount;
        float expected;
    };
    const Case cases[] = {
        {0, 0, 0},        // a scene's ws_index of 0 must not hang the game
        {120, -50, 120},  // negative amounts take nothing away
        {0, 200, 200},    // one offence is one step, not a jump to the cap
        {599, 2, 600},   {550, 100, 600}, {600, 5, 600}, {300, 300, 600},
    };
    for (const Case& c : cases) {
        ManWorld g;
        sc_man* m = g.person("p");
        m->wanted_score = c.start;
        // Starts away from zero so that the reset can be seen.
        m->danger_timer = 7;
        m->AddWantedScore(c.amount);
        EXPECT_FLOAT_EQ(m->wanted_score, c.expected) << c.start << " + " << c.amount;
        EXPECT_TRUE(m->danger) << "every call marks the person wanted";
        EXPECT_FLOAT_EQ(m->danger_timer, 0) << "and restarts the escape timer";
    }
}

// Danger() has no effect on a cop, and AddWantedScore() leaves him unmarked as well, but the score
// itself is not blocked.
TEST(ManWantedScore, ACopIsNeverMarkedButHisScoreStillRises) {
    ManWorld g;
    sc_man* cop = g.person("cop", {.cop = true});
    cop->Danger();
    EXPECT_FALSE(cop->danger);
    cop->AddWantedScore(50);
    EXPECT_FALSE(cop->danger);
    EXPECT_FLOAT_EQ(cop->wanted_score, 50);
}

// now_punished is a pending flag that PunishByCops() uses up, for cops too. A civilian gets 50
// points and is marked as wanted; a cop's score stays at 0.
TEST(ManWantedScore, PullingACopOutOfHisCarIsPunishedOnlyOnCivilians) {
    ManWorld g;
    sc_man* jacker = g.person("jacker");
    sc_man* cop = g.person("cop", {.cop = true});
    for (sc_man* m : {jacker, cop}) {
        m->now_punished = true;
        m->PunishByCops();
        EXPECT_FALSE(m->now_punished);
    }
    EXPECT_FLOAT_EQ(jacker->wanted_score, 50);
    EXPECT_TRUE(jacker->danger);
    EXPECT_FLOAT_EQ(cop->wanted_score, 0);
}

// The timer counts only while timer_dangar_access is set. The first 1.5 s exceed the 1 s limit
// without effect; after access is given, 0.83 s is too short and 1.17 s is enough. Time spent
// without access is not credited, or the 50-frame check would fail.
TEST(ManWantedScore, TheEscapeTimerClearsTheScoreOnlyWhileThePursuitAllowsIt) {
    ManWorld g;
    sc_man* m = g.person("p");
    m->AddWantedScore(250);
    m->danger_timer_max = 1;
    g.frames(90);
    EXPECT_TRUE(m->danger) << "no timer without the pursuit zone's access";
    m->timer_dangar_access = true;
    g.frames(50);
    EXPECT_TRUE(m->danger);
    g.frames(20);
    EXPECT_FALSE(m->danger);
    EXPECT_FLOAT_EQ(m->wanted_score, 0);
}

// The hit that breaks the armour is not reduced by what was left of it: with armour 10, a hit of
// 50 takes health from 100 to 50, not to 60. While armour remains above zero, health is untouched.
TEST(ManDamage, ArmourTakesTheHitFirstAndTheBreakingHitCostsHealthInFull) {
    ManWorld g;
    sc_man* m = g.person("p");
    pf::Object* vest = g.world.createObject("vest", &m->transform());
    m->armor_ob = vest;
    m->armor = 10;
    m->Damage(50, 0, {}, {}, nullptr);
    EXPECT_EQ(m->armor, 0);
    EXPECT_FALSE(vest->activeSelf());
    EXPECT_EQ(m->health, 50);
    m->armor = 100;
    m->Damage(30.9f, 0, {}, {}, nullptr);
    EXPECT_EQ(m->armor, 69) << "100 - 30.9, truncated toward 0";
    EXPECT_EQ(m->health, 50);
}

// The key is written at death, not at the hit. The first blow leaves 60 health and records its
// attacker; the second kills without naming one, so the stored value comes from the first. Cops
// and police cars give 1, a civilian gives 0, and with no attacker at all the key is not written.
TEST(ManDeath, ThePlayersRespawnKeyNamesTheLastAttacker) {
    struct Case {
        const char* attacker;  // "cop", "civilian", "police car", or none
        int stored;            // -1: the key stays absent
    };
    for (const Case c : {Case{"cop", 1}, Case{"civilian", 0}, Case{"police car", 1}, Case{nullptr, -1}}) {
        ManWorld g;
        sc_man* p = g.person("player", {.player = true});
        sc_man* cop = g.person("cop", {.position = {3, 0, 0}, .cop = true});
        sc_man* civilian = g.person("civilian", {.position = {-3, 0, 0}});
        pf::Object* car = g.world.createObject("police car");
        car->setTag("vehicle");
        // The police flag on the vehicle makes it count like a cop.
        car->addComponent<sc_vehicle>()->police = true;
        pf::Object* attacker = nullptr;
        if (c.attacker && std::string(c.attacker) == "cop") attacker = &cop->object();
        if (c.attacker && std::string(c.attacker) == "civilian") attacker = &civilian->object();
        if (c.attacker && std::string(c.attacker) == "police car") attacker = car;
        p->Damage(40, 0, {}, {}, attacker);
        EXPECT_FALSE(g.world.prefs().hasKey("SpawnPoint2"));
        p->Damage(80, 0, {}, {}, nullptr);  // the last blow has no attacker: the remembered one counts
        ASSERT_TRUE(p->death);
        const char* who = c.attacker ? c.attacker : "none";
        if (c.stored < 0)
            EXPECT_FALSE(g.world.prefs().hasKey("SpawnPoint2")) << who;
        else
            EXPECT_EQ(g.world.prefs().getInt("SpawnPoint2"), c.stored) << who;
    }
}

// The limit is strict: 60000 leaves the person standing and 60001 throws him. Damage of 10 keeps
// him alive, so death cannot be the cause of the fall.
TEST(ManDamage, OnlyForcesAboveAKicksThrowASurvivor) {
    for (const float force : {60000.f, 60001.f}) {
        ManWorld g;
        sc_man* m = g.person("p");
        m->Damage(10, force, pf::Vec3::forward(), m->transform().position(), nullptr);
        EXPECT_EQ(m->rag_doll, force > 60000) << force;
        EXPECT_EQ(m->_ragDoll->active, force > 60000) << force;
    }
}

// The second fall comes at 2 s and must move the get-up from 3 s to 5 s. The checks at 3.1 s and
// 5.1 s lie just after those two moments.
TEST(ManRagDoll, AKnockDownInsideThreeSecondsOfAnotherGetsItsOwnThreeSeconds) {
    ManWorld g;
    sc_man* m = g.person("p");
    m->RagDoll();
    g.frames(120);  // 2 s
    m->RagDoll();
    g.frames(66);  // 3.1 s after the first fall
    EXPECT_TRUE(m->rag_doll) << "the first fall's get-up does not cut the second short";
    EXPECT_NE(m->doing, doing_state::kStandUp);
    g.frames(120);  // 5.1 s
    EXPECT_FALSE(m->rag_doll);
    EXPECT_EQ(m->doing, doing_state::kStandUp);
    EXPECT_FALSE(m->_ragDoll->active);
}

// StandUp() may be called late or for the wrong person, so it has to leave the state and position
// alone unless the person is limp.
TEST(ManRagDoll, AGetUpCallForSomeoneWhoIsNotLimpDoesNothing) {
    ManWorld g;
    sc_man* m = g.person("p");
    // Run() gives the person a state set by movement, so a StandUp() that overwrote it would show.
    m->Run(pf::Vec3::forward(), 0, false);
    g.frames(2);
    const std::string before = m->doing;
    const pf::Vec3 at = m->transform().position();
    m->StandUp();
    EXPECT_EQ(m->doing, before);
    EXPECT_LT(pf::distance(m->transform().position(), at), 1e-4f);

    // Being seated is tried separately, because a get-up here would take the person out of the
    // vehicle state.
    m->doing = std::string(doing_state::kSitVehicle);
    m->can_doing = 4;
    m->StandUp();
    EXPECT_EQ(m->doing, doing_state::kSitVehicle) << "a seated person stays seated";
}

// A person with one limb of the rig: a kinematic body with a switched-off collider under the spine.
struct Limb {
    pf::Rigidbody* body;
    pf::BoxCollider* collider;
};
Limb addLimb(ManWorld& g, sc_man& m) {
    // The limb hangs under the spine bone when the rig has that path, otherwise directly under the
    // person.
    pf::Transform* spine = m.transform().find("Root_int/Body_int/Spine_int");
    pf::Object* arm = g.world.createObject("arm", spine ? spine : &m.transform());
    auto* rb = arm->addComponent<pf::Rigidbody>();
    // Kinematic with its collider off is how a limb rests before a fall; the death test checks
    // that both are reversed.
    rb->isKinematic = true;
    rb->mass = 3;
    auto* box = arm->addComponent<pf::BoxCollider>();
    box->size = {0.1f, 0.3f, 0.1f};
    box->setEnabled(false);
    return {rb, box};
}

// Follows one death through its effects: the body goes limp, a single pickup drops, the killer is
// scored, one cry is played, and the body is moved away later.
TEST(ManDeath, ADeathOnFootGoesLimpDropsAPickupScoresTheKillerAndCallsTheWitnesses) {
    ManWorld g;
    // Each possible drop gets a name starting with pickup_, so the count below finds it whichever
    // one is drawn.
    g.hub->money_ob = prop("pickup_money");
    g.hub->health_ob = prop("pickup_health");
    g.hub->armor_ob = prop("pickup_armor");
    for (pf::TemplateRef* t :
         {&g.hub->pm_ob, &g.hub->p90_ob, &g.hub->ak47_ob, &g.hub->lr300_ob, &g.hub->deagle_ob, &g.hub->m4_ob,
          &g.hub->aksu_ob, &g.hub->awp_ob, &g.hub->flametower_ob, &g.hub->rpg_ob, &g.hub->fnt_ob,
          &g.hub->m16_ob, &g.hub->m60_ob, &g.hub->minigun_ob})
        *t = prop("pickup_weapon");
    ClassVoice voice;
    for (int n = 0; n < 4; ++n)
        voice.voice.push_back(ClassSound{clips("voice_" + std::to_string(n) + "_", 1)});
    g.hub->sound_voice = {voice};
    g.hub->sound_death = {ClassSound{clips("death_", 1)}};

    sc_man* victim = g.personUnstarted("victim", {.position = {0, 0, 0}});
    const Limb limb = addLimb(g, *victim);
    // The fixture adds the limb after the switch was created: gather the rig again, as a template's
    // creation would find it.
    victim->_ragDoll->awake();
    g.frames(1);
    sc_man* killer = g.person("killer", {.position = {3, 0, 0}});
    sc_man* witness = g.person("witness", {.position = {0, 0, 8}});
    sc_man* farAway = g.person("far", {.position = {0, 0, 40}});
    // ws_index is the score the killer earns for this victim, checked below as 50.
    victim->ws_index = 50;
    g.frames(5);

    // 150 damage on 100 health leaves -50, as health is not stopped at zero. The force of 10 is
    // far below the limit for throwing a survivor, so it is the death that makes the body limp.
    victim->Damage(150, 10, pf::Vec3::forward(), victim->transform().position(), &killer->object());
    EXPECT_TRUE(victim->death);
    EXPECT_EQ(victim->health, -50);
    EXPECT_TRUE(victim->rag_doll);
    EXPECT_TRUE(victim->_ragDoll->active);
    EXPECT_FALSE(limb.body->isKinematic) << "the limb falls under physics";
    EXPECT_TRUE(limb.collider->enabled());
    EXPECT_FALSE(victim->getComponent<pf::CapsuleCollider>()->enabled()) << "the body capsule is off";
    EXPECT_TRUE(victim->getComponent<pf::Rigidbody>()->isKinematic) << "and the person's own body is held";
    EXPECT_FLOAT_EQ(killer->wanted_score, 50);
    EXPECT_TRUE(killer->danger);
    EXPECT_EQ(victim->killer.get(), &killer->object());
    EXPECT_EQ(g.clipsOf(pf::AudioEvent::PointOneShot), std::vector<std::string>{"death_0"})
        << "one death cry";

    // Exactly one pickup, a metre above the body.
    std::vector<pf::Object*> drops;
    // Root objects are enough because the drop is not attached to the body.
    for (pf::Object* o : g.world.rootObjects())
        if (o->name().rfind("pickup_", 0) == 0) drops.push_back(o);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_NEAR(drops[0]->transform().position().y, 1, 1e-3f);

    // Witnesses within 20 m speak 1 to 5 s later, with a 50 % chance each line.
    g.frames(6 * 60);
    EXPECT_TRUE(victim->death);
    EXPECT_NE(victim->doing, doing_state::kStandUp) << "the dead never get up";
    EXPECT_FALSE(farAway->audio_voice->clip) << "40 m away is no witness";
    // After 5 s the NPC's body is moved out of the play area.
    EXPECT_FLOAT_EQ(victim->transform().position().x, 100000);

    // Further hits on the dead are ignored.
    victim->Damage(10, 0, {}, {}, &witness->object());
    EXPECT_EQ(victim->health, -50);
    EXPECT_FLOAT_EQ(witness->wanted_score, 0);
}

// The farthest witness stands at x 11, z 5, about 12 m from the victim, so all twelve are within
// the 20 m. With roughly even odds for each, all or none of them speaking happens about once in
// 2000 runs.
TEST(ManDeath, WitnessesOfADeathSayTheirLineByChance) {
    ManWorld g;
    ClassVoice voice;
    for (int n = 0; n < 4; ++n)
        voice.voice.push_back(ClassSound{clips("voice_" + std::to_string(n) + "_", 1)});
    g.hub->sound_voice = {voice};
    std::vector<sc_man*> witnesses;
    for (int i = 0; i < 12; ++i)
        witnesses.push_back(
            g.person("witness" + std::to_string(i), {.position = {static_cast<float>(i), 0, 5}}));
    sc_man* victim = g.person("victim");
    victim->Damage(500, 0, {}, {}, nullptr);
    g.frames(6 * 60);
    int spoke = 0;
    // The clip stays set after the line has ended, so it can be read after six seconds, when
    // playback may be over. voice_2_0 is the one clip of the third entry, the line for witnesses.
    for (sc_man* w : witnesses)
        if (w->audio_voice->clip && w->audio_voice->clip.ptr->name() == "voice_2_0") ++spoke;
    EXPECT_GT(spoke, 0);
    EXPECT_LT(spoke, 12);
}

// At 21 in 100, a thousand tries average 210 with a standard deviation of about 13, so the
// tolerance of 40 is roughly three of those.
TEST(ManVoice, ALineOfChanceTwentySpeaksInAboutOneFifthOfTries) {
    ManWorld g;
    ClassVoice voice;
    for (int n = 0; n < 4; ++n)
        voice.voice.push_back(ClassSound{clips("voice_" + std::to_string(n) + "_", 1)});
    g.hub->sound_voice = {voice};
    sc_man* m = g.person("p");
    int spoke = 0;
    for (int i = 0; i < 1000; ++i) {
        // A line still playing from the previous try would otherwise be counted again.
        m->audio_voice->stop();
        m->Voice(1, 20);
        if (m->audio_voice->isPlaying()) ++spoke;
    }
    EXPECT_NEAR(spoke, 210, 40) << "a draw of 0..99 at most 20 speaks: 21 in 100";
}

}  // namespace
}  // namespace city::test
