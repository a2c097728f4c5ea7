// A vehicle's driving-camera settings: the follow views (one `ParametresCamera` per position 0 and 1),
// the fixed camera points (position 2), which position is chosen and whether the view looks backward.
// The driving rig on the game camera reads it while the player drives the vehicle; the player's rear-view
// buttons reach it as the messages "SpreadVBool" and "SpreadShiftBool".
#pragma once

#include <vector>

#include "platform/runtime/object.h"

namespace pf {
class Camera;
class Rigidbody;
}  // namespace pf

namespace city {

class InputManager;

struct ParametresCamera {
    PF_RECORD(ParametresCamera)
    float HaightCam = 0;   // metres: camera height above the pivot
    float XAxis = 0;       // metres: sideways offset of the camera from the pivot
    float ViewHaight = 0;  // metres: height above the vehicle's origin at which the camera aims
    float Distance = 0;    // metres along the pivot's forward axis (negative behind the vehicle)

    static void reflect(pf::RecordBuilder<ParametresCamera>& r) {
        r.PF_FIELD(HaightCam).PF_FIELD(XAxis).PF_FIELD(ViewHaight).PF_FIELD(Distance);
    }
};

class KelvoCarCameraConfig : public pf::Component {
    PF_COMPONENT(KelvoCarCameraConfig)
  public:
    pf::Ref<pf::Object> CamPointsParant;            // parent of the fixed camera points
    std::vector<pf::Ref<pf::Object>> CameraPoints;  // 0 the forward, 1 the backward fixed view
    pf::Ref<pf::Camera> cam;                        // the main camera, taken at wake
    int PositionCamera = 0;                         // 0 and 1 follow views, 2 the fixed points
    bool Reverse = false;                           // the view looks backward
    pf::Ref<InputManager> IManager;                 // the input hub, taken at start
    pf::Ref<pf::Rigidbody> rigid;                   // the vehicle's body, taken at wake
    std::vector<ParametresCamera> ParamCar;         // follow views for positions 0 and 1
    bool on = false;                                // the player's back-view toggle

    static void reflect(pf::TypeBuilder<KelvoCarCameraConfig>& t);

    void awake() override;
    void start() override;
    void update() override;

    // Steps the position 0, 1, 2, 0.
    void SpreadVBool();
    // Flips the backward view until the next frame sets it again.
    void SpreadShiftBool();
};

}  // namespace city
