// The menus folder's registration: its components and settings.
#include "menus/Menus.h"

#include "core/Registry.h"
#include "menus/ChangeControl.h"
#include "menus/Game_ui.h"
#include "menus/Horn.h"
#include "menus/HudStatus.h"
#include "menus/Main_Menu.h"
#include "menus/Shop.h"

namespace qv {

// Makes the menu components known to the registry and ties the resets of their shared values to
// the start of a run.
void registerMenus(Registry& r) {
    r.component<Main_Menu>();
    r.component<Game_ui>();
    r.component<TimerGame>();
    r.component<StarRating>();
    r.component<HudStatus>();
    r.component<Buyvehical>();
    r.component<unlock>();
    r.component<TruckPick>();
    r.component<hornsound>();
    r.component<playhorn>();
    r.component<ChangeControl>();
    // Reset per run, not per scene: levlnum must reach TimerGame, and Game_ui::x must come back to
    // the menu.
    r.onRunStart(&Main_Menu::resetStatics);
    r.onRunStart(&Game_ui::resetStatics);
    r.onRunStart(&ChangeControl::resetStatics);
    r.onRunStart(&TruckPick::resetStatics);
}

}  // namespace qv
