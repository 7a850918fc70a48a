// The platform's registration table: every folder's components and settings.
#pragma once

// The registration table: the one place at the top of the platform that knows every folder's components and
// settings. The engine reaches them only through the Registry it fills.
namespace qv {

class Registry;

// The platform's own components and settings.
void registerPlatform(Registry&);

}  // namespace qv
