// The player's truck in the gameplay scene, and the steering-mode toggle.
#include "menus/ChangeControl.h"
#include "render/Model.h"
#include "support/SceneGame.h"
#include "vehicles/Vehicles.h"

namespace qv::test {
namespace {

class Driving : public SceneGame {
protected:
    VehicleSettings& vehicleSettings() { return VehicleSettings::of(engine()); }
};

TEST_F(Driving, SteeringStartsWithButtonsAndTheToggleSwitchesTheWheelOnAndOff) {
    open("Game Play");
    vehicleSettings().steeringWheel = true;  // whatever the last scene left
    vehicleSettings().tiltSteering = true;
    ChangeControl::ChangeControll = 0;
    // The first frame runs the scene's start, which has to undo all three values set above.
    engine().frame();
    EXPECT_FALSE(vehicleSettings().steeringWheel);
    EXPECT_FALSE(vehicleSettings().tiltSteering);
    EXPECT_EQ(ChangeControl::ChangeControll, 1);
    click("Canvas/Instrction_Penal/Ok");
    // Three presses go on, off and on again, so each must flip the state the last one left.
    // ChangeControll runs opposite to the wheel: 0 while it is on, 1 for buttons.
    for (bool wheel : {true, false, true}) {
        ASSERT_TRUE(click("Canvas/button/SteeringToggle"));
        EXPECT_EQ(vehicleSettings().steeringWheel, wheel);
        EXPECT_FALSE(vehicleSettings().tiltSteering);
        EXPECT_EQ(ChangeControl::ChangeControll, wheel ? 0 : 1);
    }
}

TEST_F(Driving, EveryStartResetsSteeringToButtonsWhateverTheToggleHeld) {
    // Both values are tried because a start that merely flipped the toggle would end at 1 from 0
    // but not from 1.
    for (int held : {0, 1}) {
        SCOPED_TRACE(held);
        open("Game Play");
        vehicleSettings().steeringWheel = true;
        ChangeControl::ChangeControll = held;  // the toggle as an earlier scene left it
        engine().frame();
        EXPECT_FALSE(vehicleSettings().steeringWheel);
        EXPECT_EQ(ChangeControl::ChangeControll, 1);
    }
}

TEST_F(Driving, TheTruckIsThePlayersDrivableVehicleAndTheChaseCameraFollowsIt) {
    open("Game Play");
    // Gives the truck time to settle, so that all four wheels touch the ground and it is nearly
    // still before any input.
    runFor(2);
    SceneObject* truck = engine().findWithTag("Player");
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->name(), "Truck");
    // Compares with the shared asset itself, so a copy of the material would not do.
    EXPECT_EQ(component<Model>("Truck/Body").material, Assets::of(engine()).material("TruckBody"));
    EXPECT_EQ(component<VehicleCamera>("ChaseCamera").targetVehicle(), truck);
    auto& drive = component<VehicleController>("Truck");
    EXPECT_EQ(drive.wheelsOnGround(), 4);
    EXPECT_LT(drive.speed(), 1);
    VehicleInput::of(engine()).hold({1, 0, 0}, 2);
    runFor(2);
    // The truck was below 1 before the input was held, so this speed comes from the input, and its
    // sign shows the truck went forwards.
    EXPECT_GT(drive.forwardSpeed(), 5);
}

}  // namespace
}  // namespace qv::test
