#pragma once
#include "core/Registry.h"

namespace qv {
// Everything a run of the game is made of.
void registerGame(Registry&);
const Registry& gameRegistry();
}  // namespace qv
