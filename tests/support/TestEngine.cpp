// An engine in a fresh temporary folder, for tests.
#include "support/TestEngine.h"

#include <unistd.h>
#include <atomic>
#include <random>

namespace qv::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The pid separates concurrent processes, the counter folders within one; create_directories
    // accepts an existing folder, so a repeated name would be shared silently.
    path_ = std::filesystem::temp_directory_path() /
            ("qv-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

TestEngine::TestEngine(const Registry& registry, std::filesystem::path scenesDir,
                       std::function<void(EngineConfig&)> configure) {
    EngineConfig c;
    // `dir` is declared before `engine`, so the folder outlives it.
    c.dataDir = dir.path() / "data";
    c.scenesDir = std::move(scenesDir);
    c.settings = registry.defaultSettings();
    // Runs last, so it can override the values above.
    if (configure) configure(c);
    engine = std::make_unique<Engine>(registry, std::move(c));
}

}  // namespace qv::test
