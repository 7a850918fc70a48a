// The whole game against the reward stand-in server, for whole-run tests.
#include "support/GameFixture.h"

#include "core/Registry.h"

namespace qv::test {

// Builds whole-game runs from one reward server per test and an engine that can be replaced over
// the same data folder. makeEngine must come before anything that reaches the engine, and relaunch
// reuses the settings it remembered.
reward::RewardServerConfig GameFixture::serverConfig() {
    reward::RewardServerConfig cfg;
    cfg.accounts = {{"ABCD", {"u-1001", "Ann"}}, {"R2D2", {"u-2002", "Bob"}}};
    cfg.apiCallFlag = true;
    return cfg;
}

void GameFixture::makeEngine(std::vector<std::string> set, reward::RewardServerConfig config) {
    // The server outlives engine restarts, so config matters only on the first call.
    if (!server) {
        server = std::make_unique<reward::RewardServer>(std::move(config));
        std::string err;
        ASSERT_TRUE(server->start(&err)) << err;
    }
    lastSet = set;
    // The old engine goes first, so two never share the data folder.
    game.reset();
    auto dir = data->path();
    std::string base = server->baseUrl();
    game = std::make_unique<TestEngine>(gameRegistry(), QV_SCENES_DIR, [&](EngineConfig& c) {
        c.dataDir = dir;
        c.waitForHttp = true;
        c.settings.set("RewardApiBase", base);
        c.settings.set("MakerWebBase", base);
        for (auto& kv : set) c.settings.setAssignment(kv);
    });
}

void GameFixture::relaunch(std::vector<std::string> set) {
    game.reset();
    // An empty set means the previous settings, so relaunch cannot clear them.
    makeEngine(set.empty() ? lastSet : set);
    startRun();
}

void GameFixture::readyInterstitial() {
    auto& c = adClient();
    if (!c.initialised()) c.init("test");
    // Set before the load, so the ad needs no fill time.
    engine().settings().set("ads_fill_seconds", 0.0);
    c.loadInterstitial();
    c.deliverEvents();
}

double GameFixture::secondsUntilScene(const std::string& name, double maxSeconds) {
    if (!runUntil([&] { return engine().activeSceneName() == name; }, maxSeconds)) return -1;
    return lastFrame();
}

}  // namespace qv::test
