#pragma once
#include "core/Component.h"
#include "scene/Visitor.h"

namespace qv {

class Main_Menu : public Component {
    QV_COMPONENT(Main_Menu)
public:
    // Shared for the run; reset when a run starts.
    static inline int levlnum = 0;  // 1-based level being played
    static inline int x = 0;        // truck colour: 1 red, 2 blue, 3 white
    static void resetStatics() {
        levlnum = 0;
        x = 0;
    }
};

}  // namespace qv
