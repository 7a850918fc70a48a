// Scene files that must be refused, and the part of the message that names the place.
#pragma once
#include <ostream>
#include <string>
#include <string_view>

#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"
#include "support/Probe.h"
#include "support/TestEngine.h"

namespace qv::test {

// A scene file that must be refused, and the part of the message that names the place.
struct BadCase {
    const char* what;
    std::string_view scene;  // may hold a NUL
    const char* message;
};

inline void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

// Loads the case's scene (prefabs come from the test scenes) and expects it refused with its message, leaving
// nothing of it in the engine.
inline void expectRefused(const BadCase& c) {
    TestEngine t(probeRegistry(), QV_TEST_SCENES_DIR);
    try {
        SceneManager::of(*t).loadSceneText(std::string(c.scene), "bad.json");
        FAIL() << "loaded";
    } catch (const SceneError& e) { EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what(); }
    EXPECT_EQ(t->roots().size(), 0u);  // nothing of it stays
}

}  // namespace qv::test
