// The player controller's HUD: the percentages, the wanted stars and the helicopter request, the target's
// health bar in the GUI pass, the hit flash and the death sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"
#include "tests/player/player_scene.h"

namespace city {
namespace {

using test::PlayerScene;

std::shared_ptr<pf::Texture2D> picture(const std::string& name) {
    auto t = std::make_shared<pf::Texture2D>(2, 2);
    t->setName(name);
    return t;
}

// The label becomes a child of the HUD object, so hiding the HUD hides it as well.
gui_label* addLabel(PlayerScene& s, const std::string& name) {
    return s.world.createObject(name, &s.hud->transform())->addComponent<gui_label>();
}

// The constructor wires up what the HUD reads but leaves `begin()` to the test, so a test can
// still add people, labels or textures before the controller starts.
struct HudScene : PlayerScene {
    gui_label *health = nullptr, *armor = nullptr, *stars = nullptr, *death = nullptr;
    std::vector<std::shared_ptr<pf::Texture2D>> starPictures;
    std::shared_ptr<pf::Texture2D> bar1 = picture("bar1"), bar2 = picture("bar2");

    HudScene() {
        pf::GuiSystem::install(world);
        pf::RenderSystem::install(world).nullBackend()->setScreenSize(1280, 720);
        health = addLabel(*this, "label_health");
        armor = addLabel(*this, "label_armor");
        stars = addLabel(*this, "label_stars");
        // This label is created outside the HUD object because death deactivates the HUD; as a
        // child it would vanish just when it has to fade in.
        death = world.createObject("label_death")->addComponent<gui_label>();
        death->alpha = 0;
        ctl->label_health = health;
        ctl->label_armor = armor;
        ctl->label_stars = stars;
        ctl->label_death = death;
        // The index of a picture is its number of stars, 0 to 6, so a test can look up the
        // expected texture by star count.
        for (int n = 0; n <= 6; ++n) {
            starPictures.push_back(picture("stars_" + std::to_string(n)));
            ctl->tex_wanted_stars.push_back({starPictures.back()});
        }
        ctl->tex_healthbar1 = {bar1};
        ctl->tex_healthbar2 = {bar2};
        hub->helecopter_active = {false};
        // As the game's content sets them: the character reports to the controller, and regains no health
        // while a test reads the labels.
        man->player_sc = ctl;
        man->TimeForHPRecovery = 1000;
        camera->fieldOfView = 60;
    }

    const std::vector<pf::GuiDrawCommand>& draws() { return pf::GuiSystem::of(world)->drawList(); }
    // Matches by texture identity, not by name, and returns the first hit, or null when the
    // texture was not drawn. The pointer leads into the GUI system's own list, so read it before
    // running more frames.
    const pf::GuiDrawCommand* drawOf(const std::shared_ptr<pf::Texture2D>& t) {
        for (const auto& d : draws())
            if (d.texture == t) return &d;
        return nullptr;
    }
};

TEST(PlayerHud, PercentagesUseRealArithmeticAndShowZeroWithoutAMaximum) {
    struct Case {
        int value, max, shown;
    };
    // 50 of 99 is 50.5 and must show 50, so the fraction is cut off, not rounded. A maximum of
    // zero or below gives 0 instead of a division.
    for (const Case c :
         {Case{75, 150, 50}, Case{100, 100, 100}, Case{1, 3, 33}, Case{50, 99, 50}, Case{20, 50, 40},
          Case{50, 0, 0}, Case{50, -10, 0}, Case{0, 100, 0}, Case{1000, 1000, 100}})
        EXPECT_EQ(sc_player::HudPercent(c.value, c.max), c.shown) << c.value << " of " << c.max;

    HudScene s;
    s.begin();
    s.man->max_health = 150;
    s.man->health = 75;
    s.man->max_armor = 50;  // below 100: the divisor of old was 0
    s.man->armor = 20;
    s.frames(1);
    EXPECT_EQ(s.health->text, "50");
    EXPECT_EQ(s.armor->text, "40");
    EXPECT_TRUE(s.armor->enabled());
    // Armor of 0 hides the label rather than showing "0".
    s.man->armor = 0;
    s.frames(1);
    EXPECT_FALSE(s.armor->enabled());
}

TEST(PlayerHud, WantedStarsAreTheCeilingOfTheScoreInHundredsAndAbove500TheHelicopterIsCalled) {
    HudScene s;
    s.begin();
    struct Case {
        float score;
        int picture;
        bool helicopter;
    };
    // The cases share one scene and their order matters. 250 / 100 = 2.5 gives 3 stars, 300 stays
    // at 3 and 301 gives 4. The last case drops back to one star and still expects the helicopter,
    // because 501 asked for it just before; moved ahead of 501 it would fail.
    for (const Case c : {Case{0, 0, false}, Case{250, 3, false}, Case{300, 3, false}, Case{301, 4, false},
                         Case{500, 5, false}, Case{501, 6, true}, Case{100, 1, true}}) {
        s.man->danger = true;
        s.man->wanted_score = c.score;
        s.frames(1);
        EXPECT_TRUE(s.stars->enabled()) << c.score;
        EXPECT_EQ(s.stars->texture.ptr, s.starPictures[static_cast<size_t>(c.picture)]) << c.score;
        EXPECT_EQ(s.hub->helecopter_active[0], c.helicopter) << c.score << ": the request stays";
    }
    s.man->danger = false;
    s.frames(1);
    EXPECT_FALSE(s.stars->enabled());

    // A score past the pictures there are draws nothing.
    s.ctl->tex_wanted_stars.resize(3);
    // Pictures 0 to 2 remain, while 450 asks for number 5, so the index has to be checked before
    // use.
    s.man->danger = true;
    s.man->wanted_score = 450;
    s.frames(1);
    EXPECT_FALSE(s.stars->texture);
}

TEST(PlayerHud, TheTargetsBarFillsByItsHealthAndAMaximumOfZeroDrawsNoBar) {
    struct Case {
        int health, max;
        bool drawn;
        float fraction;
        pf::Color colour;
    };
    // The fractions are 0.5, about 0.93 and about 0.27, one for each colour. The zero maximum
    // would otherwise end up as a divisor.
    for (const Case c : {Case{75, 150, true, 0.5f, pf::Color::yellow()},
                         Case{140, 150, true, 140.f / 150, pf::Color::green()},
                         Case{40, 150, true, 40.f / 150, pf::Color::red()}, Case{10, 0, false, 0, {}}}) {
        HudScene s;
        pf::Object* target = s.person("target", {0, 0, 10});
        s.begin();
        auto* m = target->getComponent<sc_man>();
        m->max_health = c.max;
        m->health = c.health;
        // The target is assigned directly, which keeps the choice made by `Aim()` out of this
        // test.
        s.ctl->enemy = target;
        s.ctl->fire = true;
        s.frames(1);
        const pf::GuiDrawCommand* back = s.drawOf(s.bar1);
        const pf::GuiDrawCommand* fill = s.drawOf(s.bar2);
        if (!c.drawn) {
            EXPECT_EQ(back, nullptr);
            EXPECT_EQ(fill, nullptr);
            continue;
        }
        // An assert, not an expect: it leaves the test before the null pointers are dereferenced
        // below.
        ASSERT_TRUE(back && fill) << c.health << " of " << c.max;
        // The division is done in integers, 2000 / 30 = 66, and only then becomes a float. Written
        // with floats it would be 66.67 and the exact width check would fail.
        constexpr float kWidth = (1280 + 720) / 30;  // 66 pixels
        EXPECT_FLOAT_EQ(back->rect.width, kWidth);
        EXPECT_NEAR(fill->rect.width, kWidth * c.fraction, 0.01f) << c.health << " of " << c.max;
        EXPECT_EQ(fill->color, c.colour) << c.health << " of " << c.max;
    }
}

TEST(PlayerHud, ATargetBehindTheCameraHasNoBar) {
    HudScene s;
    // The same distance as in the bar test but on the other side of the camera. A point behind the
    // camera can still project to screen coordinates, so its depth has to be checked too.
    pf::Object* target = s.person("target", {0, 0, -10});
    s.begin();
    s.ctl->enemy = target;
    s.ctl->fire = true;
    s.frames(1);
    EXPECT_EQ(s.drawOf(s.bar1), nullptr);
}

TEST(PlayerHud, AMoneyChangeShowsForThreeSecondsInGreenOrRed) {
    HudScene s;
    gui_label* cash = addLabel(s, "money");
    gui_label* change = addLabel(s, "money_add");
    // The colour is written into the label's style, so the label needs a style object of its own.
    change->gui_style = std::make_shared<pf::GuiStyle>();
    change->setEnabled(false);
    s.input->money = cash;
    s.input->money_add = change;
    s.begin();
    struct Case {
        int amount;
        const char* text;
        pf::Color colour;
    };
    for (const Case c : {Case{-200, "-200 $", pf::Color::red()}, Case{500, "+500 $", pf::Color::green()}}) {
        s.ctl->MoneyAdd(c.amount);
        s.frames(1);
        EXPECT_EQ(change->text, c.text);
        EXPECT_EQ(change->gui_style->normal.textColor, c.colour) << c.text;
        EXPECT_TRUE(change->enabled());
        // The cash starts at 0, so the label reads "-200 $" after the first case and "300 $" after
        // the second.
        EXPECT_EQ(cash->text, std::to_string(s.ctl->money) + " $");
        // With the frame above this makes 176 frames, 2.93 s at 60 a second; the next ten bring it
        // to 3.1 s.
        s.frames(175);
        EXPECT_TRUE(change->enabled()) << "still up before 3 s";
        s.frames(10);
        EXPECT_FALSE(change->enabled()) << c.text;
        EXPECT_EQ(s.ctl->add_money, 0);
    }
}

TEST(PlayerHud, AHitFlashesForHalfASecond) {
    HudScene s;
    auto flash = picture("hit");
    s.ctl->tex_hit = {flash};
    s.begin();
    s.man->Damage(10, 0, {}, {}, nullptr);
    EXPECT_TRUE(s.ctl->hit);
    s.frames(1);
    EXPECT_NE(s.drawOf(flash), nullptr);
    // 32 frames in all, 0.53 s, just past the half second.
    s.frames(31);
    EXPECT_FALSE(s.ctl->hit);
}

TEST(PlayerDeath, TimeSlowsTheTouchHudHidesTheTintFadesInAndLoadingIsAskedForAfterTwoGameSeconds) {
    HudScene s;
    s.begin();
    // No frame runs before the checks below, so the death sequence has to begin inside the
    // `Damage` call itself.
    s.man->Damage(200, 0, {}, {}, nullptr);
    ASSERT_TRUE(s.man->death);
    EXPECT_FLOAT_EQ(s.world.time().timeScale, 0.3f);
    EXPECT_FALSE(s.hud->activeSelf()) << "the touch HUD is hidden";
    EXPECT_TRUE(s.death->enabled());
    EXPECT_FALSE(s.cam->target) << "the view stays where it is";
    EXPECT_EQ(s.cam->rotation_speed, 10);

    // 200 frames are 3.3 s, but only 1 s of game time at a scale of 0.3, so the slow motion must
    // still hold.
    s.frames(200);
    EXPECT_NEAR(s.death->alpha, 1, 0.01f) << "about 200 frames to full opacity";
    EXPECT_FLOAT_EQ(s.world.time().timeScale, 0.3f);
    s.frames(210);  // past 2 s of game time at 0.3 (6.7 s of frames)
    EXPECT_FLOAT_EQ(s.world.time().timeScale, 1);
}

}  // namespace
}  // namespace city
