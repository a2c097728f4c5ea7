// The generated projectiles, explosions, fire patch and destructible props, and shots in the loaded City:
// a bullet marking the shop window and a flame breaking a barrel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/sc_game.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/particle_system.h"
#include "platform/scene/scene_io.h"
#include "tests/support/game_world.h"
#include "weapons/sc_bullet.h"
#include "weapons/sc_explosion.h"
#include "weapons/sc_fire.h"
#include "weapons/sc_object_death.h"

namespace city {
namespace {

const std::string kBuildList = std::string(CITY_CONTENT_DIR) + "/buildlist.json";

class WeaponsFxContent : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to look up
    // templates that did not load. The loader returns an optional error text, and nullopt means
    // success.
    void SetUp() override { ASSERT_EQ(g.scenes->loadBuildList(kBuildList), std::nullopt); }

    // The template's root component, in a copy built in the world.
    template <class T>
    T* made(const std::string& name) {
        auto t = g.scenes->assets().get<pf::Template>(name);
        if (!t) {
            // ASSERT macros need a function returning void, so the failure is recorded here and
            // null is returned; the callers stop on it with their own ASSERT_NE.
            ADD_FAILURE() << "no template " << name;
            return nullptr;
        }
        pf::Object* o = pf::instantiate(g.world, *t);
        // A failed instantiation and a root without a T both end as null, so the one check below
        // reports either.
        T* c = o ? o->getComponent<T>() : nullptr;
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    test::GameWorld g;
};

// An empty reference gives "", which lets the tables below write "no template here" as an empty
// string.
std::string nameOf(const pf::TemplateRef& t) {
    return t ? t->name() : "";
}

TEST_F(WeaponsFxContent, TheProjectilesAreOfTheirKinds) {
    // The rocket and the grenade share type 1 and the same explosion and differ only in their
    // flags: the rocket sets RPGBullet, the grenade use_gravity. The flame is the one kind that
    // carries a fire template and no explosion.
    struct Case {
        const char* name;
        int type;
        bool rpg, gravity;
        const char* explosion;
        const char* fire;
    };
    for (const Case c :
         {Case{"bullet", 0, false, false, "", ""}, Case{"rocket", 1, true, false, "explosion_rocket", ""},
          Case{"launcher_grenade", 1, false, true, "explosion_rocket", ""},
          Case{"flame", 2, false, false, "", "fire_patch"}}) {
        SCOPED_TRACE(c.name);
        auto* b = made<sc_bullet>(c.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->type, c.type);
        EXPECT_EQ(b->RPGBullet, c.rpg);
        EXPECT_EQ(b->use_gravity, c.gravity);
        EXPECT_EQ(nameOf(b->explosion), c.explosion);
        EXPECT_EQ(nameOf(b->fire), c.fire);
        // Projectiles fly on their ray alone.
        EXPECT_EQ(b->object().getComponentInChildren<pf::Collider>(true), nullptr);
        EXPECT_EQ(b->getComponent<pf::Rigidbody>(), nullptr);
    }
}

TEST_F(WeaponsFxContent, ExplosionsThrowBodiesAndSoundAndSmoke) {
    for (const char* name : {"explosion_rocket", "explosion_0"}) {
        SCOPED_TRACE(name);
        auto* e = made<sc_explosion>(name);
        ASSERT_NE(e, nullptr);
        EXPECT_GT(e->part_count, 0);
        // Fatal because the loop below would pass without checking anything on an empty list.
        ASSERT_FALSE(e->expl_part.empty());
        for (const auto& part : e->expl_part) {
            ASSERT_TRUE(part);
            // Each part is built in the world and examined as an object, since a piece can only be
            // thrown when its own root has both a body and a collider.
            pf::Object* piece = pf::instantiate(g.world, *part.get());
            ASSERT_NE(piece, nullptr);
            EXPECT_NE(piece->getComponent<pf::Rigidbody>(), nullptr) << part->name();
            EXPECT_NE(piece->getComponent<pf::Collider>(), nullptr) << part->name();
        }
        ASSERT_FALSE(e->sound_expl.empty());
        for (const auto& clip : e->sound_expl) EXPECT_TRUE(clip && clip->samples() > 0);
        EXPECT_EQ(nameOf(e->smoke), "explosion_smoke");
        EXPECT_EQ(nameOf(e->fire), "explosion_flash");
        EXPECT_FLOAT_EQ(e->radius, 10);
        EXPECT_EQ(e->root.get(), nullptr);
    }
    // The patch is the one sc_fire template here; its particle system may sit on a child, so the
    // search goes below the root.
    auto* patch = made<sc_fire>("fire_patch");
    ASSERT_NE(patch, nullptr);
    EXPECT_NE(patch->object().getComponentInChildren<pf::ParticleSystem>(), nullptr);
}

TEST_F(WeaponsFxContent, TheCityHasHitEffectsAndDestructibleProps) {
    ASSERT_EQ(g.scenes->loadNow("City"), std::nullopt);
    pf::Object* game = g.world.find("Game");
    ASSERT_NE(game, nullptr);
    auto* hub = game->getComponent<sc_game>();
    ASSERT_EQ(hub->decal.size(), 6u);
    for (size_t i = 0; i < hub->decal.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(hub->decal[i].particle);
        ASSERT_FALSE(hub->decal[i].sound.empty());
        EXPECT_TRUE(hub->decal[i].sound[0]);
        // Only the entry at index 5 carries a decal to leave behind; the other five have just a
        // particle effect and a sound.
        EXPECT_EQ(hub->decal[i].decal.size(), i == 5 ? 1u : 0u);
    }
    EXPECT_EQ(nameOf(hub->explosion_0), "explosion_0");

    int barrels = 0, stalls = 0;
    for (auto* d : g.world.findObjectsOfType<sc_object_death>()) {
        SCOPED_TRACE(d->transform().object().name());
        // The comparison adds 1 for a match and 0 otherwise. A prop with another name is still
        // checked by the rest of the loop but is not counted.
        barrels += d->transform().object().name() == "Barrel";
        stalls += d->transform().object().name() == "Stall";
        ASSERT_TRUE(d->object && d->object_death);
        // An unbroken prop shows `object` and hides `object_death`; breaking it swaps the two,
        // which the last test checks after the flame.
        EXPECT_TRUE(d->object->activeSelf());
        EXPECT_FALSE(d->object_death->activeSelf());
        EXPECT_TRUE(d->sound_death);
        auto* box = d->getComponent<pf::BoxCollider>();
        ASSERT_NE(box, nullptr);
        // The surface name includes the " (Instance)" suffix, so a plain "Metal" or "Wood" fails
        // here.
        const std::string surface = box->materialName();
        EXPECT_TRUE(surface == "Metal (Instance)" || surface == "Wood (Instance)") << surface;
    }
    EXPECT_EQ(barrels, 3);
    EXPECT_EQ(stalls, 1);
}

// A projectile of the template, as a weapon leaves it, `back` metres in front of the target's collider
// (on its -z side), flying +z at its middle.
pf::Object* fireAt(test::GameWorld& g, const std::string& templateName, pf::Collider& target, float back,
                   sc_game* hub, float speed) {
    auto t = g.scenes->assets().get<pf::Template>(templateName);
    if (!t) return nullptr;
    const pf::Bounds b = target.bounds();
    pf::InstantiateArgs args;
    // Measured from the near face and not from the centre: with extents.z of 0.5 and `back` of 3
    // the shot starts 3.5 m before the middle.
    args.position = b.center - pf::Vec3{0, 0, b.extents.z + back};
    pf::Object* o = pf::instantiate(g.world, *t, args);
    // Both fields are set before the next frame runs, so the projectile already has its hub and
    // speed when it first moves. An object without sc_bullet is still returned, unset.
    if (auto* s = o ? o->getComponent<sc_bullet>() : nullptr) {
        s->game_sc = pf::Ref<sc_game>(hub);
        s->_speed = speed;
    }
    return o;
}

TEST_F(WeaponsFxContent, ABulletMarksTheShopWindowAndAFlameBreaksABarrel) {
    ASSERT_EQ(g.scenes->loadNow("City"), std::nullopt);
    auto* hub = g.world.find("Game")->getComponent<sc_game>();
    pf::Object* window = g.world.find("ShopWindow");
    ASSERT_NE(window, nullptr);
    pf::Object* barrel = g.world.find("Barrel");
    ASSERT_NE(barrel, nullptr);
    auto* prop = barrel->getComponent<sc_object_death>();
    // Lets the loaded scene's components start before anything is fired at them.
    g.frames(2);

    // Three metres out at 2 m a step, so no step ends on a face: a ray starting on or inside a collider
    // does not report it.
    ASSERT_NE(fireAt(g, "bullet", *window->getComponent<pf::Collider>(), 3, hub, 120), nullptr);
    ASSERT_NE(fireAt(g, "flame", *barrel->getComponent<pf::Collider>(), 3, hub, 120), nullptr);
    // Ten steps of 2 m go well past the 3 m gap, so both shots have landed, and it is still early
    // enough to find the mark.
    g.frames(10);
    pf::Object* mark = g.world.find("mark_glass");
    ASSERT_NE(mark, nullptr);
    // Being a child of what was hit, the mark follows the window; the fire patch is tied to the
    // barrel in the same way.
    EXPECT_EQ(mark->transform().parent(), &window->transform());
    pf::Object* patch = g.world.find("fire_patch");
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->transform().parent(), &barrel->transform());

    g.frames(60 * 2 + 10);  // three doses of 10 on a barrel of 30
    // `prop` is read after the break, so the barrel's own object has to outlive it; only the two
    // objects it refers to change state.
    EXPECT_LE(prop->health, 0);
    EXPECT_FALSE(prop->object->activeSelf());
    EXPECT_TRUE(prop->object_death->activeSelf());
    // With the 10 and 130 frames before, this makes 320 frames, about 5.3 s after the shot, by
    // which time the mark has removed itself.
    g.frames(60 * 3);
    EXPECT_EQ(g.world.find("mark_glass"), nullptr);
}

}  // namespace
}  // namespace city
