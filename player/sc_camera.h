// The third-person camera rig on "Camera". Three levels: "Camera" (position and yaw), its child
// "camera_child" (side offset, height, pitch) and that child's first child, the rendering camera
// (distance along its local z). The player controller picks a mode by number from the on-foot or the
// vehicle list and sets what to follow; the rig applies the view distance, keeps the camera out of walls
// and carries the minimap's camera holder above the followed object.
#pragma once

#include <memory>
#include <vector>

#include "platform/runtime/object.h"
#include "player/ClassCamera.h"

namespace pf {
class Camera;
}

namespace city {

class InputManager;

class sc_camera : public pf::Component {
    PF_COMPONENT(sc_camera)
  public:
    int sensetivity = 1;                 // divisor of the orbit speed of behaviour 0
    pf::Ref<InputManager> input_man_sc;  // its `view` turns the camera
    pf::Ref<pf::Object> target;          // followed; none stops following and turning
    pf::Ref<pf::Object> fog;             // optional, scaled to the view distance (metres)
    bool raycast = false;                // wall test of the current mode
    std::vector<std::shared_ptr<ClassCameraType>>
        camera_type_man;  // 0 unarmed, 1 armed, 2 aiming, 3 parachute
    std::vector<std::shared_ptr<ClassCameraType>> camera_type_vehicle;  // chosen through a vehicle's entries
    std::shared_ptr<ClassCameraType> camera_type = std::make_shared<ClassCameraType>();  // the current mode
    pf::Ref<pf::Object> camera_children;                                                 // "camera_child"
    pf::Ref<pf::Object> camera_transform;  // child 0 of "camera_child", the rendering camera
    pf::Ref<pf::Object> mini_map;          // the child "MiniMap", detached at start
    int mmap_distance = 10;                // metres: base height of the minimap holder above the target
    int rotation_speed = 50;               // orbit speed of behaviour 0, from "touch_speed2"
    float rotate_y = 0;                    // degrees, -90..90: camera pitch of behaviour 0
    int index = 0;                         // number of the current mode, shared by both lists

    static void reflect(pf::TypeBuilder<sc_camera>& t);

    void start() override;
    void update() override;
    void lateUpdate() override;

    // get = true selects on-foot mode num; get = false the mode after `index`. Past the end: mode 0.
    void NextCamera(bool get, int num);
    void NextCameraVehicle(bool get, int num);
    void UpdateCameraRotateValue();

  private:
    void selectMode(const std::vector<std::shared_ptr<ClassCameraType>>& list, bool get, int num);
    void applyViewDistance(float distance);
    void moveMiniMap();
    void keepCameraDistance(float dt);
    void followTarget(float dt);
    void turn(float dt);
    pf::Camera* renderCamera() const;
};

}  // namespace city
