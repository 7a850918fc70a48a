#pragma once
// Replaying a recording headless and comparing what two runs left behind.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppProcess.h"

namespace qv::test {

// The log lines the game wrote: without the play script's echo of its own lines ("script: ..." and errors naming a
// script line), which differ between a script and its recording, the autopilot's progress (a replay drives without
// it) and the window's own lines.
inline std::vector<std::string> gameLines(const std::string& logText) {
    std::vector<std::string> out;
    std::stringstream in(logText);
    for (std::string line; std::getline(in, line);) {
        auto space = line.find(' ', line.find(' ') + 1);
        std::string text = space == std::string::npos ? line : line.substr(space + 1);
        if (text.rfind("script: ", 0) == 0 || text.rfind("autopilot: ", 0) == 0 || text.rfind("window: ", 0) == 0 ||
            text.rfind("sound: ", 0) == 0 || text.rfind("screenshot: ", 0) == 0 ||
            text.find(".jsonl:") != std::string::npos)
            continue;
        out.push_back(line);
    }
    return out;
}

// The recording's closing comment, {"at":S,"frame":N}; null when it has none.
inline nlohmann::json runEnd(const std::string& recordingText) {
    std::stringstream in(recordingText);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("# run ended: ", 0) == 0) {
            auto j = nlohmann::json::parse(line.substr(13, line.find('}') - 12), nullptr, false);
            if (j.is_object()) return j;
        }
    return nullptr;
}

// A recording's input lines, without the comments and without what was noted as the run closed (the window lets go
// of its hold on the login screens then), which no replay reaches.
inline std::vector<std::string> scriptLines(const std::string& text) {
    std::vector<std::string> out;
    const nlohmann::json endsAt = runEnd(text);
    const long long end = endsAt.is_object() ? endsAt.value("frame", -1LL) : -1;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    std::erase_if(out, [end](const std::string& line) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        return end >= 0 && j.is_object() && j.value("frame", -1LL) >= end;
    });
    return out;
}

struct RunResult {
    Result process;
    nlohmann::json prefs;
    std::string log;
};

inline RunResult runAndRead(const std::string& args, const std::filesystem::path& dataDir,
                            const std::filesystem::path& logFile) {
    RunResult r;
    r.process = run(args + " --data-dir " + dataDir.string() + " --log " + logFile.string());
    r.prefs = nlohmann::json::parse(run("prefs --data-dir " + dataDir.string()).out, nullptr, false);
    r.log = slurp(logFile);
    return r;
}

// Replays `recording` headless with --fast, the settings its head names and as long as the recorded run lasted,
// into `dir` (recording the replay too, as replay.jsonl).
inline RunResult replay(const std::filesystem::path& recording, const std::filesystem::path& dir) {
    const std::string text = slurp(recording);
    std::string settings, runFor;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("# settings: ", 0) == 0) settings = line.substr(12);
    if (nlohmann::json end = runEnd(text); end.is_object()) runFor = std::to_string(end.value("at", 0.0));
    EXPECT_FALSE(settings.empty()) << "the recording names no settings";
    EXPECT_FALSE(runFor.empty()) << "the recording does not say when the run ended";
    std::ofstream(dir / "replay-settings.json") << settings;
    return runAndRead("--headless --fast --quiet --script " + recording.string() + " --settings " +
                          (dir / "replay-settings.json").string() + " --run-for " + runFor + " --record " +
                          (dir / "replay.jsonl").string(),
                      dir / "replay-data", dir / "replay.log");
}

// The replay ended where the recorded session did: same saved state, same game log, and its own recording holds
// the same inputs in the same frames.
inline void expectSameRun(const RunResult& recorded, const std::filesystem::path& recording, const RunResult& replayed,
                          const std::filesystem::path& dir) {
    ASSERT_EQ(recorded.process.code, 0) << recorded.process.out;
    ASSERT_EQ(replayed.process.code, 0) << replayed.process.out;
    EXPECT_TRUE(recorded.prefs.is_object());
    EXPECT_EQ(replayed.prefs, recorded.prefs);
    EXPECT_EQ(gameLines(replayed.log), gameLines(recorded.log));
    EXPECT_EQ(scriptLines(slurp(dir / "replay.jsonl")), scriptLines(slurp(recording)));
}

}  // namespace qv::test
