#include "online/Online.h"

#include "core/Registry.h"

namespace qv {

void registerOnline(Registry&) {}

}  // namespace qv
