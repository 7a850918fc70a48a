// The steering-mode toggle: on-screen wheel or left and right buttons.
#include "menus/ChangeControl.h"

#include "vehicles/Vehicles.h"

namespace qv {

void ChangeControl::onStart() {
    ChangeControll = 0;
    StearingOnOff();
}

void ChangeControl::StearingOnOff() {
    VehicleSettings& s = vehicleSettings();
    s.tiltSteering = false;
    s.steeringWheel = ChangeControll == 1;
    ChangeControll = ChangeControll == 1 ? 0 : 1;
}

}  // namespace qv
