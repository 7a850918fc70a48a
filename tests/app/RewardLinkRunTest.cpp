// The game and the stand-in server as separate processes: a play script links the player with a refer id,
// and a later run of the same day with five minutes played posts the daily activity once.
#include <nlohmann/json.hpp>

#include "AppProcess.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

using nlohmann::json;

TEST(RewardLinkRun, AScriptedReferIdLinksAndALaterRunPostsTheDayOnce) {
    TempDir d;
    std::ofstream(d.path() / "accounts.json") << R"({"ABCD": {"userid": "u-1001", "user_name": "Ann"}})";
    const auto record = d.path() / "requests.jsonl";
    RewardServerProcess server(
        {"--accounts", (d.path() / "accounts.json").string(), "--today", "2024-03-07", "--record", record.string()});
    ASSERT_GT(server.port(), 0);

    const std::string data = " --data-dir " + (d.path() / "data").string();
    const std::string game = "--headless --fast --quiet" + data + " --set RewardApiBase=" + server.baseUrl() +
                             " --set MakerWebBase=" + server.baseUrl() +
                             " --set installed_apps=com.orvellumapp --set today=2024-03-07";
    // The splash moves a new player on to the entry scene at 3 s.
    std::ofstream(d.path() / "link.jsonl") << R"({"at":4,"type":"Orvellum.ReferID","text":"ABCD"}
{"at":4,"call":"Orvellum.Submit"}
{"at":5,"click":"Canvas/ConfirmPnl/Confirm"}
)";
    auto first = run(game + " --run-for 8 --script " + (d.path() / "link.jsonl").string());
    ASSERT_EQ(first.code, 0) << first.out;
    json saved = json::parse(run("prefs" + data).out, nullptr, false);
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.value("Test1", ""), "u-1001");
    EXPECT_EQ(saved.value("api_call_flag", 0), 1);  // the splash's version check
    EXPECT_FALSE(saved.contains("Test2") && saved["Test2"] == 1);

    ASSERT_EQ(run("prefs" + data + " set-int TimeofMin 5").code, 0);
    // A linked player waits at the splash for up to 16 s before the entry scene.
    auto second = run(game + " --run-for 20");
    ASSERT_EQ(second.code, 0) << second.out;
    saved = json::parse(run("prefs" + data).out, nullptr, false);
    EXPECT_EQ(saved.value("Test2", 0), 1);
    EXPECT_EQ(saved.value("TimeofMin", -1), 0);
    EXPECT_EQ(saved.value("isDailyPost_Init", -1), 0);

    int dailyPosts = 0;
    std::stringstream lines(slurp(record));
    for (std::string line; std::getline(lines, line);) {
        json r = json::parse(line, nullptr, false);
        if (r.value("path", "") != "/Game_apis/game_daily_check") continue;
        ++dailyPosts;
        EXPECT_EQ(r["form"][1], json::array({"userid", "u-1001"}));
    }
    EXPECT_EQ(dailyPosts, 1);
}

}  // namespace
}  // namespace qv::test
