// Sits on each wheel collider of a car-controller car: lowers the wheel's grip off the road, and lays
// skid marks into the scene's skid-mark mesh while the wheel slides, on cars the player has driven and at
// high graphics quality.
#pragma once

#include "platform/physics/physic_material.h"
#include "platform/physics/wheel_collider.h"
#include "platform/runtime/object.h"
#include "platform/scene/asset_library.h"

namespace pf {
class Rigidbody;
}

namespace city {

class KelvoCarControllerV2;
class KelvoSkidmarks;

class KelvoWheelCollider : public pf::Component {
    PF_COMPONENT(KelvoWheelCollider)
  public:
    pf::Ref<KelvoCarControllerV2> carController;  // on the car's root object
    pf::Ref<pf::Rigidbody> carRigid;
    pf::Ref<pf::WheelCollider> wheelCollider;
    float startSlipValue = 0.25f;  // sideways slip above which marks are laid
    pf::Ref<KelvoSkidmarks> skidmarks;
    int lastSkidmark = -1;  // this wheel's previous mark; -1: no streak
    float wheelSlipAmountSideways = 0, wheelSlipAmountForward = 0;  // |slip| of the last physics step
    pf::AssetRef<pf::PhysicMaterial> grassPhysicsMaterial, sandPhysicsMaterial;
    pf::WheelFrictionCurve forwardFrictionCurve, sidewaysFrictionCurve;
    float defForwardStiffness = 1, defSidewaysStiffness = 1;  // as on the template
    bool trueSkid = true;                                     // the skid-mark permission is still to be asked
    bool HighGraphics = false;                                // quality high enough for marks
    bool BoolSkidmarks = false;                               // the vehicle allows marks

    static void reflect(pf::TypeBuilder<KelvoWheelCollider>& t);
    void start() override;
    void update() override;
    void fixedUpdate() override;

    void ReciveBoolSkidmarks(bool on);
    // Moves both stiffnesses toward the template's divided by `divider` (1 asphalt, 2 sand, 3 grass).
    void SetWheelStiffnessByGroundPhysic(float divider);
};

}  // namespace city
