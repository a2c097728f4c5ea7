// The door's swing: opening, holding and closing by itself, on the frame's fixed steps; zero times; a door
// asked to open while it moves; and the random paint of CarColorChager.
#include "vehicles/CarDoor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "tests/support/game_world.h"
#include "vehicles/CarColorChager.h"

namespace city {
namespace {

struct DoorWorld : test::GameWorld {
    // The closed pose is set before the component is added, and one frame runs after its fields
    // are filled, so the caller gets a door that has started from that pose with its final times.
    CarDoor* door(float opening, float pause, float closing, pf::Vec3 open = {0, 70, 0},
                  pf::Vec3 closed = {}) {
        pf::Object* o = world.createObject("door");
        o->transform().setLocalEulerAngles(closed);
        auto* d = o->addComponent<CarDoor>();
        d->OpeningTime = opening;
        d->PauseTime = pause;
        d->ClosingTime = closing;
        d->RotatingAngel = open;
        frames(1);
        return d;
    }
    // Frames until the door is in the state, or `limit` seconds; the seconds it took.
    float until(CarDoor& d, DoorState s, float limit = 10) {
        // A door already in the state returns 0 without running a frame. On a timeout the result
        // is about `limit`, which fails a comparison with a shorter expected time, but a caller
        // that drops the result gets no failure from here.
        float t = 0;
        while (d._state != s && t < limit) {
            frames(1);
            t += 1.f / 60.f;
        }
        return t;
    }
};

float yawOf(CarDoor& d) {
    return d.transform().localEulerAngles().y;
}

TEST(CarDoor, OpensHoldsAndClosesByItself) {
    DoorWorld g;
    CarDoor* d = g.door(0.5f, 1, 0.5f);
    EXPECT_EQ(d->_state, DoorState::ClosedDoor);
    d->OpenDoor();
    EXPECT_EQ(d->_state, DoorState::OpeningDoor);
    // 15 frames of 1/60 s are 0.25 s, half of OpeningTime. An even swing to 70 would stand at 35
    // by then, and 0.25 s is left until the door is open.
    g.frames(15);
    EXPECT_GT(yawOf(*d), 20);
    EXPECT_LT(yawOf(*d), 50) << "half way after a quarter second of a half";
    EXPECT_NEAR(g.until(*d, DoorState::OpenedDoor), 0.25f, 0.05f);
    EXPECT_NEAR(yawOf(*d), 70, 1e-3f);
    EXPECT_NEAR(g.until(*d, DoorState::ClosingDoor), 1, 0.05f);
    EXPECT_NEAR(g.until(*d, DoorState::ClosedDoor), 0.5f, 0.05f);
    EXPECT_NEAR(yawOf(*d), 0, 1e-3f);
}

TEST(CarDoor, ThePauseIsStretchedByTheDelay) {
    DoorWorld g;
    CarDoor* d = g.door(0.2f, 2, 0.2f);
    d->DelayClosingDoor = 1.5f;
    d->OpenDoor();
    g.until(*d, DoorState::OpenedDoor);
    // 2 s times 1.5 is 3 s, so the delay multiplies the pause. Adding it would give 3.5 s, outside
    // the tolerance.
    EXPECT_NEAR(g.until(*d, DoorState::ClosingDoor), 3, 0.05f);
}

TEST(CarDoor, OpenWhileMovingChangesNothing) {
    DoorWorld g;
    CarDoor* d = g.door(0.5f, 0.5f, 0.5f);
    d->OpenDoor();
    // The states follow the order of one cycle, so the first OpenDoor carries the door through
    // them.
    for (DoorState s : {DoorState::OpeningDoor, DoorState::OpenedDoor, DoorState::ClosingDoor}) {
        g.until(*d, s);
        g.frames(3);
        // Three frames, 0.05 s, go some way into a 0.5 s state without ending it. If the second
        // OpenDoor restarted the state, the timer would differ.
        const float timer = d->_timer;
        d->OpenDoor();
        EXPECT_EQ(d->_state, s);
        EXPECT_FLOAT_EQ(d->_timer, timer);
    }
}

TEST(CarDoor, TimesOfZeroOrLessEndTheirStateAtOnce) {
    for (float t : {0.f, -1.f}) {
        DoorWorld g;
        CarDoor* d = g.door(t, t, t);
        d->OpenDoor();
        g.frames(1);
        // Dividing by a time of zero could give NaN in the rotation. The angle is read after the
        // first frame too, because a later state could overwrite a bad value.
        EXPECT_FALSE(std::isnan(yawOf(*d))) << t;
        g.frames(3);
        EXPECT_EQ(d->_state, DoorState::ClosedDoor) << t;
        const pf::Vec3 e = d->transform().localEulerAngles();
        EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z)) << t;
        EXPECT_NEAR(e.y, 0, 1e-3f) << t;
    }
}

TEST(CarDoor, EulerComponentsTurnTheLongWayRound) {
    DoorWorld g;
    // The angles are blended as plain numbers: half of the one second gives (350 + 10) / 2 = 180.
    // The shortest arc would be near 0 at that moment.
    CarDoor* d = g.door(1, 1, 1, {0, 10, 0}, {0, 350, 0});
    d->OpenDoor();
    g.frames(30);
    EXPECT_NEAR(yawOf(*d), 180, 15) << "about half way from 350 down to 10, not through 0";
}

TEST(CarColorChager, PaintsEveryBodyRendererOneOfTheThreeWays) {
    int dark = 0, white = 0, coloured = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        test::GameWorld g;
        // The seed must be set before the frame in which the changer picks its paint.
        g.world.random().setSeed(seed);
        auto paint = std::make_shared<pf::Material>();
        paint->setName("paint");
        auto trim = std::make_shared<pf::Material>();
        trim->setName("trim");
        trim->setColor("_ReflectColor", {0.5f, 0.5f, 0.5f, 1});
        pf::Object* car = g.world.createObject("car");
        auto* changer = car->addComponent<CarColorChager>();
        for (int i = 0; i < 2; ++i) {
            pf::Object* part = g.world.createObject("part", &car->transform());
            auto* r = part->addComponent<pf::MeshRenderer>();
            // Slot 0 is trim and slot 1 is paint. The 1 pushed to NumbersMaterials, at the same
            // index as the renderer, selects the paint.
            r->setSharedMaterials({trim, paint});
            changer->Renderer.push_back(r);
            changer->NumbersMaterials.push_back(1);
        }
        g.frames(1);
        const pf::Color c = changer->Renderer[0]->materials()[1]->color();
        EXPECT_EQ(c, changer->Renderer[1]->materials()[1]->color()) << seed;
        EXPECT_EQ(changer->Renderer[0]->materials()[0]->color(), trim->color()) << "only the paint slot";
        const pf::Color reflect = changer->Renderer[0]->materials()[1]->getColor("_ReflectColor");
        if (c == pf::Color{1, 1, 1, 1}) {
            ++white;
        } else if (c == pf::Color{0.05f, 0.05f, 0.05f, 1}) {
            ++dark;
        } else {
            ++coloured;
            EXPECT_EQ(reflect, (pf::Color{0.1f, 0.1f, 0.1f, 1})) << seed;
            float ch[3] = {c.r, c.g, c.b};
            // The strong channel may be red, green or blue, so the values are sorted ascending
            // before the ranges are checked: (0.08, 0.3, 0.02) becomes 0.02, 0.08, 0.3.
            std::sort(ch, ch + 3);
            EXPECT_GE(ch[2], 0.25f);
            EXPECT_LE(ch[2], 0.35f);
            EXPECT_GE(ch[1], 0.05f);
            EXPECT_LE(ch[1], 0.1f);
            EXPECT_LE(ch[0], 0.05f);
        }
    }
    EXPECT_GT(dark, 0);
    EXPECT_GT(white, 0);
    EXPECT_GT(coloured, dark) << "60 % against 30 %";
}

TEST(CarColorChager, AMissingMaterialNumberSkipsThatRenderer) {
    test::GameWorld g;
    pf::Object* car = g.world.createObject("car");
    auto* changer = car->addComponent<CarColorChager>();
    auto* r = car->addComponent<pf::MeshRenderer>();
    changer->Renderer = {r, nullptr};
    // The number 3 points past the materials of a renderer that was given none, and the null entry
    // has no number at all. Getting through without a crash is the whole check.
    changer->NumbersMaterials = {3};
    g.frames(2);
    changer->DestroyCar();
    SUCCEED();
}

}  // namespace
}  // namespace city
