// The older twin button: Button's layout and touch scan, drawn at half opacity while idle, with every
// operation open to a subclass; and a scene that names it (and the door-joint table of sc_info) loads.
#include "player/sc_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "core/sc_info.h"
#include "platform/render/texture.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/scene_manager.h"
#include "tests/player/hud_world.h"

namespace city {
namespace {

// Fixture for the tests that need a screen to touch and draw on. The world, the touches and the
// draw list come from HudTest; this class adds the placing of a button.
class ScButtonTest : public test::HudTest {
  protected:
    // The position is a fraction of the screen: {0.5, 0.5} puts the centre at pixel (640, 360),
    // and a scale of 0.1 gives 100 pixels on both axes. T lets a subclass be placed the same way.
    template <class T = sc_button>
    T* button(pf::Vec2 at, pf::Vec2 scale = {0.1f, 0.1f}) {
        pf::Object* o = world().createObject("button");
        o->transform().setPosition({at.x, at.y, 0});
        o->transform().setLocalScale({scale.x, scale.y, 1});
        return o->addComponent<T>();
    }
};

TEST_F(ScButtonTest, ItPressesLikeButtonWithHalfOpenEdges) {
    sc_button* b = button({0.5f, 0.5f});
    // 100 x 100 pixels centred on (640, 360): left and top edges count, right and bottom do not.
    EXPECT_EQ(b->GetPixelInset(nullptr), (pf::Rect{590, 310, 100, 100}));
    EXPECT_EQ(b->GetSize(nullptr), (pf::Vec2{100, 100}));
    struct Case {
        pf::Vec2 at;  // GUI pixels
        bool pressed;
    };
    // The rectangle spans x 590 to 690 and y 310 to 410, so (689, 409) is the last pixel inside,
    // while x = 690 or y = 410 alone is enough to miss.
    for (const Case c :
         {Case{{590, 310}, true}, Case{{689, 409}, true}, Case{{690, 360}, false}, Case{{640, 410}, false}}) {
        const int f = downGui(c.at);
        frames();
        EXPECT_EQ(b->IsPressed(), c.pressed) << c.at.x << ", " << c.at.y;
        EXPECT_EQ(b->IsDownPressed(), c.pressed);
        // The finger must go up before the next case: left down inside the rectangle, it would
        // keep the button pressed when a miss is expected.
        up(f);
        frames(2);
        EXPECT_FALSE(b->IsPressed());
    }
}

TEST_F(ScButtonTest, IdleItDrawsItsPictureAtHalfOpacityAndPressedAtFull) {
    sc_button* b = button({0.5f, 0.5f});
    auto picture = std::make_shared<pf::Texture2D>(2, 2);
    b->image.ptr = picture;
    frames();
    // Finds the button's draw call by its texture pointer. A picture that was not drawn gives -1,
    // which matches neither expected opacity.
    auto drawn = [&] {
        for (const auto& d : gui().drawList())
            if (d.texture == picture) return d.color.a;
        return -1.f;
    };
    EXPECT_FLOAT_EQ(drawn(), 0.5f);
    downGui({640, 360});
    frames();
    EXPECT_FLOAT_EQ(drawn(), 1.f);
}

// A subclass may change what a press is.
class AlwaysPressed : public sc_button {
  public:
    bool IsPressed() const override { return true; }
};

// The call goes through a base reference, so it reaches the override only if IsPressed is virtual.
// IsDownPressed is not overridden and stays false on a button that belongs to no object.
TEST_F(ScButtonTest, ItsOperationsCanBeOverridden) {
    AlwaysPressed held;
    const sc_button& base = held;
    EXPECT_TRUE(base.IsPressed());
    EXPECT_FALSE(base.IsDownPressed());
}

TEST(ScButtonScene, ASceneNamingTheTwinButtonAndTheDoorJointTableLoads) {
    test::GameWorld g;
    const nlohmann::json doc = nlohmann::json::parse(R"({
      "format": "citygame-scene", "version": 1, "name": "Twin",
      "objects": [
        {"id": 1, "name": "Game", "components": [{"type": "sc_info", "fields": {"vehicle_door": [
          {"collider_size": [0.1, 1, 1], "axis": [0, 1, 0], "limit": [-70, 0], "break_force": 2000,
           "break_torque": 500}]}}]},
        {"id": 2, "name": "old_button", "position": [0.1, 0.85, 0], "scale": [0.1, 0.1, 1],
         "components": [{"type": "sc_button"}]}
      ]})");
    pf::AssetLibrary& lib = g.scenes->assets();
    // The loader returns an optional error, so nullopt means that every component type and field
    // in the document was accepted.
    ASSERT_EQ(pf::loadSceneDocument(g.world, doc, "twin.json", lib), std::nullopt);
    pf::Object* game = g.world.find("Game");
    ASSERT_NE(game, nullptr);
    const auto* info = game->getComponent<sc_info>();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->vehicle_door.size(), 1u);
    EXPECT_EQ(info->vehicle_door[0].limit, (pf::Vec2{-70, 0}));
    EXPECT_FLOAT_EQ(info->vehicle_door[0].break_force, 2000);
    pf::Object* old = g.world.find("old_button");
    ASSERT_NE(old, nullptr);
    EXPECT_NE(old->getComponent<sc_button>(), nullptr);
}

}  // namespace
}  // namespace city
