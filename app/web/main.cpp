// The game in a web page. Settings come from the page's address (?autopilot=true&level=3: the keys of --set); the
// reward and maker servers are the page's own origin unless the address says otherwise. The saved state lives in
// /data, a folder the page keeps in the browser's store.
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "GameRegistry.h"
#include "Runner.h"
#include "core/Log.h"
#include "web/WebPage.h"
#include "window/Window.h"

EM_JS(char*, qv_page_query, (), { return allocateUTF8(window.location.search || ""); });
EM_JS(char*, qv_page_origin, (), { return allocateUTF8(window.location.origin || ""); });
EM_JS(void, qv_page_failed, (const char* why), { Module.showProblem(UTF8ToString(why)); });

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

// "?a=1&b=2" as KEY=VALUE settings, each checked on its own: one the game does not know (or whose value does not
// fit) is refused with its name on the page's console, and the rest still apply.
std::vector<std::string> querySettings(const std::string& query) {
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
    RunOptions o;
    o.headless = false;
    o.dataDir = "/data";
    o.scenesDir = "/scenes";
    const std::string origin = taken(qv_page_origin());
    o.sets = {"RewardApiBase=" + origin, "MakerWebBase=" + origin};
    for (std::string& s : querySettings(taken(qv_page_query()))) o.sets.push_back(std::move(s));
    try {
        // Both live as long as the page: the animation frame runs the game after main has returned.
        auto* engine = new Engine(gameRegistry(), runConfig(o));
        auto* page = new WebPage(*engine);
        engine->startRun();
        page->start();
    } catch (const std::exception& e) {
        std::cerr << "quorvane: " << e.what() << "\n";
        qv_page_failed(e.what());
        return 2;
    }
    return 0;
}
