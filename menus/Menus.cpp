#include "menus/Menus.h"

#include "core/Registry.h"
#include "menus/Main_Menu.h"

namespace qv {

void registerMenus(Registry& r) {
    r.component<Main_Menu>();
    r.onRunStart(&Main_Menu::resetStatics);
}

}  // namespace qv
