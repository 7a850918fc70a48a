// The whole game against the reward stand-in server, for whole-run tests.
#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/reward_server/RewardServer.h"
#include "core/Engine.h"
#include "prefs/Prefs.h"
#include "services/AdMediation.h"
#include "support/TestEngine.h"

namespace qv::test {

// The whole game against the reward stand-in server on 127.0.0.1: the real scenes, a fresh data folder, and
// every frame waiting for in-flight requests so runs are reproducible.
class GameFixture : public ::testing::Test {
protected:
    static reward::RewardServerConfig serverConfig();  // accounts ABCD (u-1001, Ann) and R2D2 (u-2002, Bob)

    // Starts the server (once) and makes the engine; `set` holds settings as KEY=VALUE.
    void makeEngine(std::vector<std::string> set = {}, reward::RewardServerConfig config = serverConfig());
    void startRun() { engine().startRun(); }
    Engine& engine() { return **game; }
    Prefs& prefs() { return engine().prefs(); }
    SimulatedAdClient& adClient() { return engine().system<SimulatedAdClient>(); }
    // Makes the ad client hold a ready interstitial now, as if the ad set-up had run.
    void readyInterstitial();

    void runFor(double seconds) { engine().runFor(seconds); }
    bool runUntil(const std::function<bool()>& done, double maxSeconds) { return engine().runUntil(done, maxSeconds); }
    // The start time of the frame in which the active scene became `name` (negative if not within `maxSeconds`).
    double secondsUntilScene(const std::string& name, double maxSeconds);
    bool logged(const std::string& text) const { return (*game)->log().contains(text); }
    bool logged(const std::string& text, LogLevel level) const { return (*game)->log().contains(text, level); }
    double now() { return engine().clock().realTime(); }  // start of the next frame
    double lastFrame() { return now() - engine().clock().realFrameTime(); }

    // Same data folder, new run: a later launch of the game.
    void relaunch(std::vector<std::string> set = {});

    std::unique_ptr<reward::RewardServer> server;
    std::unique_ptr<TempDir> data = std::make_unique<TempDir>();
    std::unique_ptr<TestEngine> game;
    std::vector<std::string> lastSet;
};

}  // namespace qv::test
