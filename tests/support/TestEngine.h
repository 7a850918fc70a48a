// An engine in a fresh temporary folder, for tests.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "GameRegistry.h"
#include "core/Engine.h"
#include "core/Registry.h"

namespace qv::test {

// A fresh folder under the system temp dir, removed when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An engine with its own data folder and settings. `scenesDir` empty: scenes come from JSON text.
struct TestEngine {
    // `configure` may change the settings and the rest of the engine's configuration before it is made.
    explicit TestEngine(const Registry& registry = gameRegistry(), std::filesystem::path scenesDir = {},
                        std::function<void(EngineConfig&)> configure = {});
    Engine& operator*() { return *engine; }
    Engine* operator->() { return engine.get(); }

    TempDir dir;
    std::unique_ptr<Engine> engine;
};

// Frames for a span of simulated real time.
inline long framesFor(double seconds) { return std::lround(seconds * 60.0); }

}  // namespace qv::test
