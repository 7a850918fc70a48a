// The icons the UI painter draws, by name.
#pragma once
#include <array>
#include <string_view>

namespace qv {

// The icons the window's UI painter draws, by the name an image's sprite or a button's icon gives: the HUD's held
// controls, covers and bars, and the square glyphs. The painter draws every one of them (a window test holds it to
// that); a scene naming another is refused at load. A new icon is drawn in the painter and named here.
inline constexpr auto kIconNames = std::to_array<std::string_view>(
    {"accelerator", "brake",    "left",      "right",  "wheel", "lock",     "road",         "busy-bar",      "pause",
     "play",        "sound-on", "sound-off", "camera", "horn",  "steering", "chevron-left", "chevron-right", "back",
     "next",        "check",    "close",     "shop",   "star",  "grid",     "coin",         "home",          "restart",
     "clock",       "download", "user",      "link",   "truck", "hand",     "rope",         "rope-tied"});

inline bool isIconName(std::string_view name) {
    for (auto n : kIconNames)
        if (n == name) return true;
    return false;
}

}  // namespace qv
