// The HUD's status line: the vehicle in control with its speed, and the step of the job under way.
#pragma once
#include <climits>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Visitor.h"
#include "script/Script.h"
#include "ui/Widgets.h"

namespace qv {

class VehicleController;

// What the HUD tells the driver at a glance: the vehicle in control ("Truck" or "Car") with its speed, and the
// step of the job (load, deliver, finish). The step follows the car carried on the truck: it is "Load" until the
// car is on board, "Deliver" while it rides there, and "Finish" once it has come off again.
class HudStatus : public Script {
    QV_COMPONENT(HudStatus)
public:
    Ref<Text> label;                  // the vehicle's name
    Ref<Image> icon;                  // its picture, a truck or a car
    Ref<Text> speed;                  // km/h
    std::vector<Ref<Text>> steps;     // load, deliver, finish
    Ref<Text> hint;                   // what to do in the step under way, from the level's first second
    std::vector<std::string> hints;   // one a step
    std::string boarding;             // the load step's hint once the car has taken over from the truck
    Ref<SceneObject> carried;         // the car on the truck's bed, shown while loaded
    std::string current = "#F4F4F0";  // colour of the step under way
    std::string done = "#3CCB7F";     // of those behind it
    std::string coming = "#7E8899";   // of those ahead

    int step() const { return step_; }

    void visit(FieldVisitor& v) override;
    void onFrame() override;

private:
    const VehicleController* inControl() const;
    int step_ = 0;
    int shownKmh_ = INT_MIN;  // the speed last written (none yet)...
    std::string shownSpeed_;  // ...and its text
};

}  // namespace qv
