// The game in a web page. Settings come from the page's address (?autopilot=true&level=3: the keys of --set); the
// reward and maker servers are the page's own origin unless the address says otherwise. The saved state lives in
// /data, a folder the page keeps in the browser's store. Beside the settings the address may say `record` (the
// session's inputs are written as --record writes them, for Module.recording() to hand over), and the page may run
// play-script lines (Module.play).
#include <emscripten.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "GameRegistry.h"
#include "Runner.h"
#include "core/Log.h"
#include "replay/PlayScript.h"
#include "replay/Recorder.h"
#include "web/WebPage.h"
#include "window/Window.h"

EM_JS(char*, qv_page_query, (), { return allocateUTF8(window.location.search || ""); });
EM_JS(char*, qv_page_origin, (), { return allocateUTF8(window.location.origin || ""); });
EM_JS(void, qv_page_failed, (const char* why), { Module.showProblem(UTF8ToString(why)); });
EM_JS(void, qv_page_mark, (const char* step), {
    if (Module.mark) Module.mark(UTF8ToString(step));
});

using namespace qv;

namespace {

std::string taken(char* s) {
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One part of a query string: '+' is a space, %XX a byte (left as it is when not two hex digits).
std::string decoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

constexpr const char* kRecordingFile = "/recording.jsonl";

// The page's one game, for the page's calls.
Engine* gEngine = nullptr;
std::optional<Recorder> gRecorder;
std::vector<PlayScript> gScripts;  // lines the page asked to run, each script's as they come due

// "?a=1&b=2" as KEY=VALUE settings, each checked on its own: one the game does not know (or whose value does not
// fit) is refused with its name on the page's console, and the rest still apply. `record` is the page's own.
std::vector<std::string> querySettings(const std::string& query, bool& record) {
    std::vector<std::string> sets;
    std::size_t at = query.empty() || query[0] != '?' ? 0 : 1;
    while (at < query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        const std::size_t eq = part.find('=');
        const std::string key = decoded(part.substr(0, eq));
        const std::string value = eq == std::string::npos ? "true" : decoded(part.substr(eq + 1));
        if (key == "record") {
            record = value != "false" && value != "0";
            continue;
        }
        const std::string set = key + "=" + value;
        try {
            runSettings("", {set});
            sets.push_back(set);
        } catch (const std::exception& e) { std::cerr << "quorvane: address setting refused: " << e.what() << "\n"; }
    }
    return sets;
}

}  // namespace

int main() {
    qv_page_mark("main");
    RunOptions o;
    o.headless = false;
    o.dataDir = "/data";
    o.scenesDir = "/scenes";
    const std::string origin = taken(qv_page_origin());
    o.sets = {"RewardApiBase=" + origin, "MakerWebBase=" + origin};
    bool record = false;
    for (std::string& s : querySettings(taken(qv_page_query()), record)) o.sets.push_back(std::move(s));
    try {
        // Both live as long as the page: the animation frame runs the game after main has returned.
        auto* engine = new Engine(gameRegistry(), runConfig(o));
        gEngine = engine;
        qv_page_mark("engine");
        auto* page = new WebPage(*engine);
        qv_page_mark("page");
        if (record) gRecorder.emplace(kRecordingFile, *engine, gameRegistry().defaultSettings());
        engine->setBeforeFrame([engine] {
            for (PlayScript& script : gScripts) script.runDue(*engine, engine->clock().realTime());
            std::erase_if(gScripts, [](const PlayScript& script) { return script.finished(); });
        });
        engine->startRun();
        qv_page_mark("started");
        page->start();
    } catch (const std::exception& e) {
        std::cerr << "quorvane: " << e.what() << "\n";
        qv_page_failed(e.what());
        return 2;
    }
    return 0;
}

// The session's recording so far, closed as a finished run's is (its last line says the frame it ended at); the
// recording stops there. "" when the address did not ask for one.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qv_web_recording() {
    static std::string text;
    if (!gRecorder) return text.c_str();
    gRecorder.reset();
    std::ifstream in(kRecordingFile);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    return text.c_str();
}

// Play-script lines (their "at" in the game's own seconds) to run as they come due; answers "" or why the script was
// refused (naming the line).
extern "C" EMSCRIPTEN_KEEPALIVE const char* qv_web_play(const char* lines) {
    static std::string answer;
    answer.clear();
    if (!gEngine) return answer.c_str();
    try {
        gScripts.push_back(PlayScript::parse(lines, gEngine->settings(), "page"));
    } catch (const std::exception& e) { answer = e.what(); }
    return answer.c_str();
}
