// The driving camera rig on the game camera's pivot. While the player drives a vehicle that carries a
// `KelvoCarCameraConfig`, the seat logic switches the third-person rig off and this one on: late in each
// frame it follows `Target` with the configuration's chosen follow view, or puts pivot and camera on its
// fixed camera points.
#pragma once

#include "platform/math/vector.h"
#include "platform/runtime/object.h"
#include "player/KelvoCarCameraConfig.h"

namespace city {

class CarCameraQuennelVersion : public pf::Component {
    PF_COMPONENT(CarCameraQuennelVersion)
  public:
    pf::Ref<pf::Object> MainCam;           // the camera, below the pivot
    pf::Ref<KelvoCarCameraConfig> Config;  // the driven vehicle's configuration
    pf::Ref<pf::Object> Target;            // the driven vehicle
    float ModAngle = 0;                    // degrees: 0 looking forward, 180 backward
    float Sensetivity = 1;                 // 1/s: fraction of the yaw gap closed per second
    pf::Vec3 oldCamPosition;               // the camera's local position saved in the fixed view; zero: none
    pf::Vec3 oldCamRotation;               // its local euler angles (degrees), saved likewise

    static void reflect(pf::TypeBuilder<CarCameraQuennelVersion>& t);

    void lateUpdate() override;

  private:
    void followView(pf::Transform& camera, const KelvoCarCameraConfig& config, const pf::Object& target);
    void fixedView(pf::Transform& camera, const KelvoCarCameraConfig& config);
};

}  // namespace city
