/*
 * Places a trigger area that switches a list of objects on while the player stands in it on foot
 * and off when he leaves. People are moved by setting their position, and the tests then run a few
 * frames so that physics can notice the entry or exit. NPCs and a seated player must change
 * nothing in either direction.
 */
#include "weapons/sc_hitarea.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/weapons/pickup_world.h"

namespace city {
namespace {

using test::PickupWorld;

struct AreaWorld : PickupWorld {
    sc_hitarea* area = nullptr;
    pf::Object* sign = nullptr;
    pf::Object* arrow = nullptr;

    AreaWorld() {
        area = trigger("area", {0, 0, 0}, {6, 3, 6})->addComponent<sc_hitarea>();
        sign = world.createObject("sign");
        arrow = world.createObject("arrow");
        sign->setActive(false);
        arrow->setActive(false);
        area->objects = {sign, arrow};
    }
    // This is not the opposite of hidden(): with just one of the two objects on, both return
    // false, so a half-switched list fails either check.
    bool shown() const { return sign->activeSelf() && arrow->activeSelf(); }
    bool hidden() const { return !sign->activeSelf() && !arrow->activeSelf(); }
};

TEST(AreaDisplay, ShowsItsObjectsWhileThePlayerOnFootStandsInside) {
    AreaWorld w;
    sc_man* m = w.player({20, 0, 0});
    w.frames(3);
    EXPECT_TRUE(w.hidden());
    m->transform().setPosition({1, 0, 1});
    w.frames(3);
    EXPECT_TRUE(w.shown());
    // Stays shown while he stays, also when something switched an object off meanwhile.
    w.sign->setActive(false);
    // The area switches its objects on again while he stays, not only at the moment of entry.
    w.frames(2);
    EXPECT_TRUE(w.shown());
    m->transform().setPosition({20, 0, 0});
    w.frames(3);
    EXPECT_TRUE(w.hidden());
}

TEST(AreaDisplay, IgnoresNpcsAndTheSeatedPlayer) {
    struct Case {
        const char* name;
        bool player;
        bool seated;
    };
    for (const Case& c : {Case{"an NPC", false, false}, Case{"the player in a car", true, true}}) {
        SCOPED_TRACE(c.name);
        AreaWorld w;
        test::ManWorld::PersonOptions o;
        o.player = c.player;
        o.position = {1, 0, 1};
        sc_man* m = w.person("person", o);
        // Only the state text changes; the person still stands inside the area, so the state alone
        // must keep the objects hidden.
        if (c.seated) m->doing = std::string(doing_state::kSitVehicle);
        w.frames(5);
        EXPECT_TRUE(w.hidden());
        // Shown by hand, an NPC or the seated player leaving does not hide it.
        w.sign->setActive(true);
        m->transform().setPosition({20, 0, 0});
        w.frames(3);
        EXPECT_TRUE(w.sign->activeSelf());
    }
}

TEST(AreaDisplay, ALostObjectIsSkipped) {
    AreaWorld w;
    // The list keeps its entry for the destroyed object, and the area has to pass over it and
    // still show the other one.
    w.world.destroy(w.arrow);
    w.player({1, 0, 1});
    w.frames(3);
    EXPECT_TRUE(w.sign->activeSelf());
}

}  // namespace
}  // namespace city
