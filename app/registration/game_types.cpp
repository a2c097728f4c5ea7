/*
 * Calls the registration functions of the platform modules and then those of the game folders, in
 * one fixed sequence. It keeps no flag of its own, so a second call works only as long as each
 * function called here accepts a repeat.
 */
#include "app/registration/game_types.h"

#include "carcontroller/register_types.h"
#include "characters/register_types.h"
#include "core/register_types.h"
#include "frontend/register_types.h"
#include "missions/register_types.h"
#include "platform/anim/animation_system.h"
#include "platform/audio/audio_system.h"
#include "platform/gui/ui.h"
#include "platform/packages/registration.h"
#include "platform/physics/colliders.h"
#include "platform/render/registration.h"
#include "platform/services/nav_mesh_agent.h"
#include "player/register_types.h"
#include "traffic/register_types.h"
#include "vehicles/register_types.h"
#include "weapons/register_types.h"

namespace city {

void registerGameTypes() {
    pf::registerPhysicsComponents();
    pf::registerRenderComponents();
    pf::registerAnimation();
    pf::registerAudioTypes();
    pf::registerGuiComponents();
    pf::registerNavigationComponents();
    pf::registerPackageComponents();

    // Each folder registers its own; adding a type touches its folder only.
    registerCoreTypes();
    registerPlayerTypes();
    registerMissionsTypes();
    registerCharactersTypes();
    registerWeaponsTypes();
    registerVehiclesTypes();
    registerCarcontrollerTypes();
    registerTrafficTypes();
    // A new folder needs its header included above and its call added here; a new type in a listed
    // folder needs neither.
    registerFrontendTypes();
}

}  // namespace city
