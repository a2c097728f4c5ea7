/*
 * Enters the platform's component types and then the game's into the platform's registry, giving
 * each game component the priority that fixes its place in the frame. The numbers decide the order
 * between types: -100 for the hub, -50 for the input hub, 0 for the rest. Moving a line within the
 * list therefore does not move a component in the frame.
 */
#include "core/game_registration.h"

#include "characters/sc_bot.h"
#include "characters/sc_man.h"
#include "characters/sc_ragdoll1.h"
#include "core/sc_game.h"
#include "core/sc_info.h"
#include "core/sc_patches.h"
#include "core/sc_place_death.h"
#include "core/sc_spawner.h"
#include "core/sc_weapon_info.h"
#include "missions/sc_buy_object.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_system.h"
#include "platform/gui/ui.h"
#include "platform/packages/registration.h"
#include "platform/physics/colliders.h"
#include "platform/render/registration.h"
#include "platform/services/nav_mesh_agent.h"
#include "player/Button.h"
#include "player/CameraController.h"
#include "player/InputManager.h"
#include "player/JoystickCircle.h"
#include "player/gui_button2.h"
#include "player/gui_inventory.h"
#include "player/gui_label.h"
#include "player/in_joystick.h"
#include "player/sc_camera.h"
#include "player/sc_minimap.h"
#include "player/sc_player.h"
#include "vehicles/sc_vehicle.h"
#include "weapons/sc_weapon.h"

namespace city {

// The one table of frame priorities (lower runs first; equal priorities run in scene order). The hub
// starts before the input hub and everything that reads it; the input hub before its readers.
namespace priority {
constexpr int kHub = -100;
constexpr int kInputHub = -50;
constexpr int kDefault = 0;
}  // namespace priority

void registerGameComponents() {
    pf::registerPhysicsComponents();
    pf::registerRenderComponents();
    pf::registerAnimation();
    pf::registerAudioTypes();
    pf::registerGuiComponents();
    pf::registerNavigationComponents();
    pf::registerPackageComponents();

    // The four hub types share one priority, so among themselves they run in scene order. None of
    // them may count on another hub component having started.
    pf::registerComponent<sc_game>(priority::kHub);
    pf::registerComponent<sc_info>(priority::kHub);
    pf::registerComponent<sc_weapon_info>(priority::kHub);
    pf::registerComponent<sc_patches>(priority::kHub);
    // The hub's start already calls UpdateSpawnDistance on the spawner, so that method has to work
    // before the spawner's own start has run.
    pf::registerComponent<sc_spawner>(priority::kDefault);
    pf::registerComponent<sc_player>(priority::kDefault);
    pf::registerComponent<sc_camera>(priority::kDefault);
    pf::registerComponent<CameraController>(priority::kDefault);
    pf::registerComponent<sc_buy_object>(priority::kDefault);
    pf::registerComponent<sc_minimap>(priority::kDefault);
    pf::registerComponent<sc_place_death>(priority::kDefault);
    pf::registerComponent<sc_man>(priority::kDefault);
    pf::registerComponent<sc_weapon>(priority::kDefault);
    pf::registerComponent<sc_RagDoll1>(priority::kDefault);
    pf::registerComponent<sc_bot>(priority::kDefault);
    pf::registerComponent<sc_band>(priority::kDefault);
    pf::registerComponent<sc_cop>(priority::kDefault);
    pf::registerComponent<sc_vehicle>(priority::kDefault);

    registerOutputForceType();
    // InputManager is the one type here at kInputHub. At kDefault its place among its readers
    // would be left to scene order.
    pf::registerComponent<InputManager>(priority::kInputHub);
    pf::registerComponent<Button>(priority::kDefault);
    pf::registerComponent<JoystickCircle>(priority::kDefault);
    pf::registerComponent<in_joystick>(priority::kDefault);
    pf::registerComponent<Joystick>(priority::kDefault);
    pf::registerComponent<sc_joystick>(priority::kDefault);
    pf::registerComponent<gui_button2>(priority::kDefault);
    pf::registerComponent<gui_label>(priority::kDefault);
    pf::registerComponent<gui_inventory>(priority::kDefault);
}

}  // namespace city
