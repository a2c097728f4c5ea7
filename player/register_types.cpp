/*
 * Registers the component types of the player code with the platform, together with the value
 * names of one enumeration. Each component is given its frame priority here, and the input hub is
 * the only one that does not take the default.
 */
#include "player/register_types.h"

#include "core/priorities.h"
#include "player/Button.h"
#include "player/CameraController.h"
#include "player/CarCameraQuennelVersion.h"
#include "player/InputManager.h"
#include "player/Joystick.h"
#include "player/JoystickCircle.h"
#include "player/KelvoCarCameraConfig.h"
#include "player/gui_button2.h"
#include "player/gui_inventory.h"
#include "player/gui_label.h"
#include "player/in_joystick.h"
#include "player/sc_button.h"
#include "player/sc_camera.h"
#include "player/sc_joystick.h"
#include "player/sc_minimap.h"
#include "player/sc_player.h"

namespace city {

void registerPlayerTypes() {
    pf::registerComponent<sc_player>(priority::kDefault);
    pf::registerComponent<sc_camera>(priority::kDefault);
    pf::registerComponent<CameraController>(priority::kDefault);
    pf::registerComponent<CarCameraQuennelVersion>(priority::kDefault);
    pf::registerComponent<KelvoCarCameraConfig>(priority::kDefault);
    pf::registerComponent<sc_minimap>(priority::kDefault);
    // An enumeration, not a component, so it takes no priority.
    registerOutputForceType();
    // The hub has a priority of its own because components such as KelvoCarCameraConfig poll its
    // buttons in their update. At the default it would rank equal with its readers, and nothing
    // here would set their order.
    pf::registerComponent<InputManager>(priority::kInputHub);
    pf::registerComponent<Button>(priority::kDefault);
    pf::registerComponent<sc_button>(priority::kDefault);
    pf::registerComponent<JoystickCircle>(priority::kDefault);
    pf::registerComponent<in_joystick>(priority::kDefault);
    pf::registerComponent<Joystick>(priority::kDefault);
    pf::registerComponent<sc_joystick>(priority::kDefault);
    pf::registerComponent<gui_button2>(priority::kDefault);
    pf::registerComponent<gui_label>(priority::kDefault);
    pf::registerComponent<gui_inventory>(priority::kDefault);
}

}  // namespace city
