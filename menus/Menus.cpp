#include "menus/Menus.h"

#include "core/Registry.h"

namespace qv {

void registerMenus(Registry&) {}

}  // namespace qv
