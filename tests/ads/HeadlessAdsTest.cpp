// The game as build/bin/quorvane runs it: a returning player's splash interstitial, read back from the log file.
#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/reward_server/RewardServer.h"
#include "prefs/Prefs.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

struct Line {
    std::string time, level, text;
};

// Splits each line at its first two spaces, so the text part keeps its own spaces: "4.000 x
// Mediation_ADs: a b" gives "4.000", "x" and "Mediation_ADs: a b". Lines with fewer than two
// spaces are skipped, and a file that cannot be opened gives an empty result.
std::vector<Line> readLog(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<Line> lines;
    std::string raw;
    while (std::getline(in, raw)) {
        auto a = raw.find(' '), b = raw.find(' ', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        lines.push_back({raw.substr(0, a), raw.substr(a + 1, b - a - 1), raw.substr(b + 1)});
    }
    return lines;
}

// Gives the game's exit code, or -1 when it did not exit normally, for example when a signal ended
// it.
int runGame(const std::string& args) {
    std::string cmd = std::string(QV_BIN_DIR) + "/quorvane " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    // The output is read to its end and dropped; a child writing to a full pipe nobody reads would
    // block, and pclose would then wait for it.
    while (fread(buf.data(), 1, buf.size(), p) > 0) {}
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HeadlessAds, AReturningPlayerSeesTheSplashInterstitialAndMovesOnFromItsEventUncounted) {
    reward::RewardServer server;
    ASSERT_TRUE(server.start());
    TempDir d;
    auto data = d.path() / "data";
    {
        // The inner scope ends this Prefs object before the game process starts on the same
        // directory.
        Prefs prefs(data, [](const std::string&) {});
        prefs.setString("Test1", "u-1001");
    }
    auto log = d.path() / "run.log";
    ASSERT_EQ(runGame("--headless --fast --run-for 8 --quiet --data-dir " + data.string() + " --log " + log.string() +
                      " --set RewardApiBase=" + server.baseUrl() + " --set ads_fill_seconds=3"),
              0);
    auto lines = readLog(log);
    // Index of the first line with exactly this text, or -1; the assertions below must rule out -1
    // before the results index lines.
    auto at = [&](const std::string& text) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text == text) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    auto ready = at("Mediation_ADs: InterstitialAdReadyEvent");
    auto opened = at("Mediation_ADs: InterstitialAdOpenedEvent");
    auto entry = at("scene loaded: Entry #1");
    ASSERT_GE(ready, 0);
    ASSERT_GE(opened, 0);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(lines[ready].time, "4.000");   // asked for at 1 s, filled 3 s later
    EXPECT_EQ(lines[opened].time, "6.000");  // the splash's next look at 6 s shows it
    EXPECT_EQ(lines[entry].time, "6.000");   // and its open event moves the player on
    // Both lines carry the time 6.000, so only their positions in the log can prove the order.
    EXPECT_LT(opened, entry);
    for (auto& l : lines) EXPECT_EQ(l.text.find("AdPlaced"), std::string::npos) << l.text;
}

}  // namespace
}  // namespace qv::test
