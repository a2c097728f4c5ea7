// A door that swings open, holds, and swings shut by itself. The seats open it when someone gets in or out.
#pragma once

#include "platform/math/vector.h"
#include "platform/runtime/object.h"

namespace city {

enum class DoorState { OpeningDoor = 0, OpenedDoor = 1, ClosingDoor = 2, ClosedDoor = 3 };

class CarDoor : public pf::Component {
    PF_COMPONENT(CarDoor)
  public:
    float OpeningTime = 0;   // seconds; 0 or less opens at once
    float PauseTime = 0;     // seconds held open, times DelayClosingDoor
    float ClosingTime = 0;   // seconds; 0 or less shuts at once
    pf::Vec3 RotatingAngel;  // local euler degrees of the open door
    DoorState _state = DoorState::ClosedDoor;
    float _timer = 0;      // seconds in the current state
    pf::Vec3 _startAngel;  // local euler degrees of the closed door
    float DelayClosingDoor = 1;

    static void reflect(pf::TypeBuilder<CarDoor>& t) {
        t.PF_FIELD(OpeningTime)
            .PF_FIELD(PauseTime)
            .PF_FIELD(ClosingTime)
            .PF_FIELD(RotatingAngel)
            .PF_FIELD(_state)
            .PF_FIELD(_timer)
            .PF_FIELD(_startAngel)
            .PF_FIELD(DelayClosingDoor)
            .PF_OP(OpenDoor)
            .PF_OP(CloseDoor);
    }

    void start() override;
    void update() override;
    void fixedUpdate() override;

    void OpenDoor();
    void CloseDoor();

  private:
    void setState(DoorState s);
};

}  // namespace city
