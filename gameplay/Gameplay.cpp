// The gameplay folder's registration: its components and settings.
#include "gameplay/Gameplay.h"

#include "core/Registry.h"
#include "gameplay/Animators.h"
#include "gameplay/Autopilot.h"
#include "gameplay/Hazards.h"
#include "gameplay/LevelGoals.h"
#include "gameplay/Loading.h"
#include "gameplay/RouteGuide.h"
#include "gameplay/Unloading.h"
#include "saved/SettingKeys.h"

namespace qv {

void registerGameplay(Registry& r) {
    // Cargo loading and unloading.
    r.component<ControlChange>();
    r.component<newscript>();
    r.component<loadcar>();
    r.component<unloadscript>();
    r.component<newunload>();
    r.component<trigger>();
    r.component<movecarscript>();
    r.component<unloadArrowon>();
    // Level set-up, guides and completion.
    r.component<Level_Manager>();
    r.component<End>();
    r.component<level>();
    r.component<Instruction>();
    r.component<Arrowoff>();
    r.component<dirctioncube>();
    r.component<circle>();
    r.component<carscript>();
    // Hazards, traffic and gates.
    r.component<End1>();
    r.component<avoidtrafic>();
    r.component<trafic>();
    r.component<Gate>();
    r.component<LookAhead>();
    // Turning props.
    r.component<arrowrotation>();
    r.component<truckrotate>();
    r.component<tyre_rotation>();
    r.component<fanrotate>();
    r.component<rotatetyre>();
    // Driving a level's route by itself.
    r.component<AutopilotLeg>();
    r.component<Autopilot>();
    r.component<RouteGuide>();
    r.setting(settingKeys::autopilot, false, "drive the level being played along its route");
}

}  // namespace qv
