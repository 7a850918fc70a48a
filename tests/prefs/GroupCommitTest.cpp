// Steps of the game that change several keys, with the game killed just before each write the run makes: the
// store that the next start finds holds every key of the step as before it or every key as after it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "GameRegistry.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "prefs/Prefs.h"
#include "support/SqliteFaults.h"
#include "support/TestEngine.h"
#include "ui/Widgets.h"

namespace qv::test {
namespace {

using nlohmann::json;
using Keys = std::vector<std::pair<std::string, json>>;  // null: absent

json read(const Prefs& p, const std::string& key) {
    const json all = p.dump();
    return all.contains(key) ? all[key] : json();
}

struct Step {
    const char* name;
    Keys before;                       // the store when the game starts
    Keys after;                        // the step's keys once it has run
    std::function<void(Engine&)> run;  // the game's run up to and including the step
};

void click(Engine& e, const std::string& path) {
    SceneObject* o = e.find(path);
    if (!o || !o->get<Button>() || !o->get<Button>()->click()) _exit(4);
    e.frame();
}

const std::vector<Step>& steps() {
    static const std::vector<Step> s = {
        {"the day roll-over",
         {{"Date", "2024-3-6"}, {"Test2", 1}, {"TimeofMin", 4}, {"isDailyPost_Init", 1}, {"NoUpdate", 1}},
         {{"Date", "2024-3-7"}, {"Test2", 0}, {"TimeofMin", 0}, {"isDailyPost_Init", 0}, {"NoUpdate", nullptr}},
         [](Engine& e) {
             e.startRun("Entry");
             e.frame();
         }},
        {"a purchase",
         {{"score", 2500}, {"buyed1", 0}},
         {{"score", 500}, {"buyed1", 1}},
         [](Engine& e) {
             e.startRun("Menu");
             e.frame();
             click(e, "Canvas/MainPannel/OpenShop");
             click(e, "Canvas/Shop/Buy1");
         }},
    };
    return s;
}

// Runs the step in a child process that kills itself just before its n-th write; answers whether it was killed
// (false: the run made fewer writes and ended normally).
bool runKilledAtWrite(const Step& step, const std::filesystem::path& dataDir, int n) {
    const pid_t child = fork();
    if (child == 0) {
        SqliteFaults faults;
        faults.killAtWrite(n);
        TestEngine game(gameRegistry(), QV_SCENES_DIR, [&](EngineConfig& c) {
            c.dataDir = dataDir;
            c.settings.setAssignment("today=2024-03-07");
            c.settings.set("RewardApiBase", "http://127.0.0.1:9");
        });
        step.run(*game);
        _exit(0);  // no clean close: what is in the file now is what a kill would leave
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return false;
}

TEST(GroupCommit, AStepOfSeveralKeysIsFoundWholeOrNotAtAllAfterAKillAtAnyWrite) {
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.name);
        int killed = 0;
        for (int n = 1; n < 200; ++n) {
            TempDir dir;
            const auto dataDir = dir.path() / "data";
            {
                Prefs seed(dataDir, {});
                for (auto& [k, v] : step.before) {
                    if (v.is_string()) seed.setString(k, v.get<std::string>());
                    else seed.setInt(k, v.get<int>());
                }
            }
            const bool wasKilled = runKilledAtWrite(step, dataDir, n);
            killed += wasKilled;
            std::vector<std::string> errors;
            Prefs found(dataDir, [&](const std::string& e) { errors.push_back(e); });
            EXPECT_TRUE(errors.empty()) << errors.front();
            int asBefore = 0, asAfter = 0;
            for (std::size_t i = 0; i < step.after.size(); ++i) {
                const json v = read(found, step.after[i].first);
                asBefore += v == step.before[i].second;
                asAfter += v == step.after[i].second;
            }
            const int all = static_cast<int>(step.after.size());
            if (!wasKilled) {  // the step ran to its end: a kill now finds all of it
                EXPECT_EQ(asAfter, all) << "after the whole step: " << found.dump().dump();
                break;
            }
            EXPECT_TRUE(asBefore == all || asAfter == all) << "killed at write " << n << ": " << found.dump().dump();
        }
        EXPECT_GT(killed, 1) << "the step's run writes to the store";
    }
}

// A first start makes the store and writes its first keys: killed at any write, the next start finds a whole store
// (nothing moved aside, no error) or none, and starts from there.
TEST(GroupCommit, AFirstStartKilledAtAnyWriteLeavesAWholeStoreOrNone) {
    const Step first{"a first start", {}, {}, [](Engine& e) {
                         e.startRun("Entry");
                         e.frame();
                     }};
    int killed = 0;
    for (int n = 1; n < 200; ++n) {
        TempDir dir;
        const auto dataDir = dir.path() / "data";
        const bool wasKilled = runKilledAtWrite(first, dataDir, n);
        killed += wasKilled;
        std::vector<std::string> errors;
        {
            Prefs found(dataDir, [&](const std::string& e) { errors.push_back(e); });
            EXPECT_TRUE(errors.empty()) << "killed at write " << n << ": " << errors.front();
            EXPECT_TRUE(found.saving());
            if (!wasKilled) { EXPECT_FALSE(found.dump().empty()); }
        }
        for (const auto& f : std::filesystem::directory_iterator(dataDir))
            EXPECT_EQ(f.path().filename().string().find("corrupt"), std::string::npos) << f.path();
        if (!wasKilled) break;
    }
    EXPECT_GT(killed, 1) << "a first start writes to the store";
}

}  // namespace
}  // namespace qv::test
