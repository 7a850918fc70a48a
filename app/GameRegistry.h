// The game's registry: the platform's and every game folder's components and settings.
#pragma once
#include "core/Registry.h"

namespace qv {
// Everything a run of the game is made of.
void registerGame(Registry&);
const Registry& gameRegistry();
}  // namespace qv
