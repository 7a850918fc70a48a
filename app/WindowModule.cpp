// Loads the window front end's module when the game is started with a window.
#include "WindowModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace qv {

const WindowModule* loadWindowModule(std::string& why) {
    static const WindowModule* loaded = nullptr;
    if (loaded) return loaded;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        why = "cannot find the game's own folder: " + ec.message();
        return nullptr;
    }
    const std::string file = (self.parent_path() / kWindowModuleFile).string();
    // Every symbol bound now, so a module that does not fit this executable is refused here, not mid-game.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        why = e ? e : "cannot load " + file;
        return nullptr;
    }
    auto entry = reinterpret_cast<const WindowModule* (*)()>(dlsym(handle, kWindowModuleEntry));
    if (!entry) {
        why = file + " has no " + kWindowModuleEntry;
        return nullptr;
    }
    // Never unloaded: the window's libraries keep threads and handlers until the process ends.
    loaded = entry();
    return loaded;
}

}  // namespace qv
