// The scene objects the car-controller cars share, in every generated city: the on-screen pedals on a
// canvas under the car panel, laid out clear of the buttons shown while driving, with their holder, which
// every car takes them from; the skid-mark mesh at the origin, following the player; and the holder of
// the scrape sparks and flames.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "carcontroller/KelvoCarControllerV2.h"
#include "carcontroller/KelvoMobileButtons.h"
#include "carcontroller/KelvoSkidmarks.h"
#include "carcontroller/KelvoUIController.h"
#include "core/sc_game.h"
#include "platform/gui/gui.h"
#include "platform/gui/ui.h"
#include "platform/math/rect.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_system.h"
#include "player/Button.h"
#include "player/InputManager.h"
#include "player/in_joystick.h"
#include "tests/support/game_world.h"
#include "vehicles/SparksSinglton.h"

namespace city {
namespace {

// Loads each city on a headless screen of fixed size and checks the shared objects that its
// car-controller cars depend on. The fixture finds the hub, its car panel and the pedals below it,
// and the tests start from those pointers or look objects up by name. Layout is checked by turning
// pedals, touch buttons and the look stick into rectangles in one pixel space and testing them for
// overlap. The wiring is checked partly right after loading and partly after a few frames, once
// the objects have had time to set themselves up.
const std::string kBuildList = std::string(CITY_CONTENT_DIR) + "/buildlist.json";
// The rectangle helpers use the same numbers as the screen set in SetUp; both have to change
// together or the layout checks mean nothing.
constexpr int kW = 1280, kH = 720;  // the game's default screen
const char* const kPedals[] = {"pedal_gas", "pedal_brake", "pedal_handbrake", "pedal_left", "pedal_right"};

// The parameter is the city's scene name. The raw pointers point into the world owned by g and are
// valid only as long as it lives.
class CityHolders : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        // The GUI and render systems go in, and the screen gets its size, before the scene loads,
        // so that objects waking during the load already find them.
        pf::GuiSystem::install(g.world);
        pf::RenderSystem::install(g.world).nullBackend()->setScreenSize(kW, kH);
        ASSERT_EQ(g.scenes->loadBuildList(kBuildList), std::nullopt);
        ASSERT_EQ(g.scenes->loadNow(GetParam()), std::nullopt);
        hub = g.world.findObjectOfType<sc_game>();
        ASSERT_NE(hub, nullptr);
        ASSERT_TRUE(hub->CarInput);
        // Looked up through the hub's own panel, so pedals placed anywhere else in the scene do
        // not count.
        pedals = hub->CarInput->transform().find("CarPedals");
        ASSERT_NE(pedals, nullptr);
    }
    // Gives null for an unknown name, which lets a test report the missing pedal by name.
    pf::Object* pedal(const char* name) {
        pf::Transform* t = pedals->find(name);
        return t ? &t->object() : nullptr;
    }
    test::GameWorld g;
    sc_game* hub = nullptr;
    pf::Transform* pedals = nullptr;
};

// A pedal's rect on the default screen in GUI pixels (y from the top), from its anchors and size.
pf::Rect pedalRect(const pf::RectTransform& rt) {
    // Anchors count y from the bottom, GUI pixels from the top, hence 1 - y. An anchor of (0.5,
    // 0.25) gives the centre (640, 540), and a size of 100 by 80 then puts the corner at (590,
    // 500). One anchor point serves as the centre because both anchors are equal, which the first
    // test checks.
    const float cx = rt.anchorMin.x * kW, cy = (1 - rt.anchorMin.y) * kH;
    return {cx - rt.sizeDelta.x / 2, cy - rt.sizeDelta.y / 2, rt.sizeDelta.x, rt.sizeDelta.y};
}

// A touch button's rect on the default screen (GUI pixels), as the button computes it.
pf::Rect buttonRect(const Button& b) {
    // Position is a fraction of the screen with y already from the top, so nothing is flipped.
    // Both sides scale by the mean of width and height, 1000 here, so equal scales give a square:
    // scale 0.1 at x = 0.9 is 100 pixels wide, from 1102 to 1202.
    const pf::Vec3 p = b.transform().position(), s = b.transform().localScale();
    const float mean = (kW + kH) / 2.f;
    return {p.x * kW - s.x * mean / 2, p.y * kH - s.y * mean / 2, s.x * mean, s.y * mean};
}

// Checks what a press needs: an image that takes the ray, a controller on the same object, and a
// caption that does not get in the way.
TEST_P(CityHolders, ThePedalsAreACanvasUnderTheCarPanelEachATargetWithItsCaption) {
    EXPECT_NE(pedals->object().getComponent<pf::Canvas>(), nullptr);
    EXPECT_FALSE(hub->CarInput->activeSelf()) << "the pedals show only once the player sits in a car";
    for (const char* name : kPedals) {
        pf::Object* o = pedal(name);
        ASSERT_NE(o, nullptr) << name;
        auto* rt = o->getComponent<pf::RectTransform>();
        ASSERT_NE(rt, nullptr) << name;
        EXPECT_EQ(rt->anchorMin, rt->anchorMax) << name << ": a fixed size";
        auto* image = o->getComponent<pf::UiImage>();
        ASSERT_NE(image, nullptr) << name;
        EXPECT_TRUE(image->raycastTarget) << name;
        auto* caption = o->getComponentInChildren<pf::UiText>(true);  // the car panel is hidden on foot
        ASSERT_NE(caption, nullptr) << name;
        EXPECT_FALSE(caption->text.empty()) << name;
        EXPECT_FALSE(caption->raycastTarget) << name << ": the caption lets presses through to its pedal";
        EXPECT_NE(o->getComponent<KelvoUIController>(), nullptr) << name;
    }
}

// Follows the pedals in two steps: first from the scene into the holder, then from the holder into
// every car.
TEST_P(CityHolders, TheHolderHandsEveryCarItsPedals) {
    pf::Object* h = g.world.findIncludingInactive("MobileButtons");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->transform().parent(), nullptr);
    auto* holder = h->getComponent<KelvoMobileButtons>();
    ASSERT_NE(holder, nullptr);
    // Holds pointers to the holder's own fields, so the loop reads the references where they are.
    const std::pair<const pf::Ref<pf::Object>*, const char*> wired[] = {
        {&holder->gasButton, "pedal_gas"},
        {&holder->brakeButton, "pedal_brake"},
        {&holder->leftButton, "pedal_left"},
        {&holder->rightButton, "pedal_right"},
        {&holder->handbrakeButton, "pedal_handbrake"},
    };
    for (const auto& [ref, name] : wired) EXPECT_EQ(ref->get(), pedal(name)) << name;

    // The fields above are read as loaded; the hiding, the singleton and the cars' pedals are read
    // after these frames.
    g.frames(2);
    EXPECT_FALSE(h->activeSelf()) << "the holder hides itself";
    EXPECT_EQ(KelvoMobileButtons::singleton.get(), holder);
    const auto cars = g.world.findObjectsOfType<KelvoCarControllerV2>(true);
    // With no cars the loop below would pass without checking anything.
    ASSERT_FALSE(cars.empty());
    for (KelvoCarControllerV2* car : cars) {
        const std::string what = car->object().name();
        // Pointers are compared, so all cars must share the very same controllers, not equal
        // copies.
        EXPECT_EQ(car->gasPedalUI.get(), pedal("pedal_gas")->getComponent<KelvoUIController>()) << what;
        EXPECT_EQ(car->brakePedalUI.get(), pedal("pedal_brake")->getComponent<KelvoUIController>()) << what;
        EXPECT_EQ(car->leftArrowUI.get(), pedal("pedal_left")->getComponent<KelvoUIController>()) << what;
        EXPECT_EQ(car->rightArrowUI.get(), pedal("pedal_right")->getComponent<KelvoUIController>()) << what;
        EXPECT_EQ(car->handbrakeUI.get(), pedal("pedal_handbrake")->getComponent<KelvoUIController>())
            << what;
    }
}

// Everything a driver may see at once: the geared car's buttons, the enter button, the camera and pause
// buttons, the two rear-view buttons and the look stick; no pedal covers one of them or another pedal.
TEST_P(CityHolders, ThePedalsCoverNoButtonShownWhileDriving) {
    auto* in = g.world.findObjectOfType<InputManager>(true);
    ASSERT_NE(in, nullptr);
    std::vector<std::pair<std::string, pf::Rect>> taken;
    // Pairs each name with the address of its field, so a button missing from the input manager is
    // reported by name.
    for (auto [name, field] : {std::pair{"carForwardButton", &in->carForwardButton},
                               {"carBackButton", &in->carBackButton},
                               {"carLeftButton", &in->carLeftButton},
                               {"carRightButton", &in->carRightButton},
                               {"sitCarButton", &in->sitCarButton},
                               {"cameraButton", &in->cameraButton},
                               {"pauseButton", &in->pauseButton},
                               {"backCameraButton", &in->backCameraButton},
                               {"backCameraButton2", &in->backCameraButton2}}) {
        ASSERT_TRUE(*field) << name;
        taken.emplace_back(name, buttonRect(**field));
    }
    ASSERT_TRUE(in->movementJoystick2);
    const in_joystick& look = *in->movementJoystick2;
    const pf::Vec3 lp = look.transform().localPosition();
    // The mean term is 2000 / 10 = 200 pixels. With radius_max 2 and scale 0.5 the reach is 200,
    // and dividing by radius_max below leaves a drawn radius of 100.
    const float reach =
        look.radius_max * static_cast<float>((kW + kH) / 10) * look.transform().localScale().x;
    const float lookRadius = reach / look.radius_max;  // the drawn stick, not its capture circle
    // The stick is round but enters as its bounding square, so a pedal touching only a corner of
    // that square fails too.
    taken.emplace_back("look stick", pf::Rect{lp.x * kW - lookRadius, lp.y * kH - lookRadius, 2 * lookRadius,
                                              2 * lookRadius});

    for (const char* name : kPedals) {
        pf::Object* o = pedal(name);
        ASSERT_NE(o, nullptr) << name;
        const pf::Rect r = pedalRect(*o->getComponent<pf::RectTransform>());
        // The whole pedal must lie on the screen; touching the edge is allowed.
        EXPECT_TRUE(r.xMin() >= 0 && r.yMin() >= 0 && r.xMax() <= kW && r.yMax() <= kH) << name;
        for (const auto& [other, rect] : taken) EXPECT_FALSE(r.overlaps(rect)) << name << " and " << other;
        // Added only after its own check, so a pedal never meets itself, while each later pedal is
        // tested against it.
        taken.emplace_back(name, r);
    }
}

// Position, rotation and scale are compared exactly, with no tolerance.
TEST_P(CityHolders, TheSkidMarkMeshSitsAtTheOriginUnturnedOnAVertexColourMaterial) {
    pf::Object* marks = g.world.find("Skidmarks");
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->transform().parent(), nullptr);
    EXPECT_EQ(marks->transform().position(), pf::Vec3::zero());
    EXPECT_EQ(marks->transform().rotation(), pf::Quat::identity());
    EXPECT_EQ(marks->transform().localScale(), pf::Vec3::one());
    EXPECT_NE(marks->getComponent<pf::MeshFilter>(), nullptr);
    auto* r = marks->getComponent<pf::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    // Exactly one material, and fatal, because the next lines read entry 0.
    ASSERT_EQ(r->sharedMaterials().size(), 1u);
    ASSERT_TRUE(r->sharedMaterials()[0]);
    EXPECT_EQ(r->sharedMaterials()[0]->shaderName(), "Lines/Default");
    auto* skid = marks->getComponent<KelvoSkidmarks>();
    ASSERT_NE(skid, nullptr);
    EXPECT_EQ(skid->Player.get(), g.world.find("player"));
    ASSERT_TRUE(skid->Smoke);
    EXPECT_EQ(skid->Smoke->name(), "skidSmoke");
    EXPECT_EQ(g.world.findObjectsOfType<KelvoSkidmarks>(true).size(), 1u) << "one mesh for all cars";
}

// No frame has run when the instance is read, so loading the scene must be enough to set it.
TEST_P(CityHolders, OneSparkHolderWithItsSparksAndFlamesIsAwakeAtTheStart) {
    const auto holders = g.world.findObjectsOfType<SparksSinglton>(true);
    ASSERT_EQ(holders.size(), 1u);
    SparksSinglton* sparks = holders[0];
    EXPECT_EQ(sparks->transform().parent(), nullptr);
    EXPECT_EQ(SparksSinglton::instance.get(), sparks) << "awake before the first contact";
    for (pf::ParticleSystem* ps : {sparks->Sparks.get(), sparks->Fires.get()}) {
        ASSERT_NE(ps, nullptr);
        // Both effects must hang below the holder, not merely be referenced by it.
        EXPECT_TRUE(ps->transform().isChildOf(sparks->transform()));
        EXPECT_FALSE(ps->playOnAwake) << ps->object().name() << ": plays only while a car scrapes";
    }
    // Goes beyond the playOnAwake flag: nothing else may have started the sparks in the first
    // frames either.
    g.frames(2);
    EXPECT_FALSE(sparks->Sparks->isPlaying());
}

// The holders are checked in each city separately, since every scene carries its own set.
INSTANTIATE_TEST_SUITE_P(Cities, CityHolders, ::testing::Values("SmallCity", "SecondCity", "City"));

}  // namespace
}  // namespace city
