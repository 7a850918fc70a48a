// The include graph keeps the layers: every folder, of the platform or of the game, includes only its own headers
// and those of the libraries it links, as the build says them (the registration table at the top of platform/ may
// include any); the game reaches the engine only as core/ScriptEngine.h. The build refuses most of these faults
// itself (each library sees only its own folder and those it links); this names the cause.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The platform's own view of the engine; the game's folders see it as core/ScriptEngine.h.
const std::set<std::string> kInternal = {"core/Engine.h", "core/Scheduler.h", "scene/SceneLoader.h"};

// Each folder's library and what it links directly ("qv_shell" -> {"qv_platform", "qv_online"}).
using Links = std::map<std::string, std::set<std::string>>;

// "gameplay: qv_platform;qv_menus" lines, as the build writes them (one file for the platform, one for the game).
Links readLinks(const fs::path& file) {
    // The line "online: qv_platform;qv_saved" becomes links["qv_online"] with those two names: the
    // folder gets the prefix here, the libraries already have it. A file that cannot be opened
    // gives an empty map, which the source tree test checks for.
    Links links;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Indexing creates the entry even when nothing follows the colon. That matters, as having
        // an entry is what makes a folder a known library, linked to others or not.
        auto& set = links["qv_" + line.substr(0, colon)];
        std::stringstream rest(line.substr(colon + 1));
        std::string lib;
        while (std::getline(rest, lib, ';')) {
            // For a name of blanks alone, find_first_not_of gives npos and the erase empties the
            // string, so the next line skips it.
            lib.erase(0, lib.find_first_not_of(' '));
            if (!lib.empty()) set.insert(lib);
        }
    }
    return links;
}

// Everything lib reaches through its links, directly or not, and lib itself, so a folder may
// include its own headers. In the small tree qv_shell gives qv_shell, qv_platform, qv_online and
// qv_saved. A library with no entry of its own, as qv_platform in the game's map, is kept but
// leads no further.
std::set<std::string> linkedFrom(const Links& links, const std::string& lib) {
    std::set<std::string> seen;
    std::vector<std::string> todo{lib};
    while (!todo.empty()) {
        std::string l = todo.back();
        todo.pop_back();
        // Skipping what was seen before keeps shared libraries from being walked twice and ends
        // the loop if links form a circle.
        if (!seen.insert(l).second) continue;
        if (auto it = links.find(l); it != links.end()) todo.insert(todo.end(), it->second.begin(), it->second.end());
    }
    return seen;
}

// Reads the text line by line without preprocessing, so an include inside an #if counts whichever
// way the condition goes. Includes in angle brackets do not match, and a file that cannot be
// opened gives an empty list.
std::vector<std::string> quotedIncludes(const fs::path& file) {
    // The backslash before the last quote in the pattern keeps it apart from the parenthesis; the
    // two side by side would end the raw string there.
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, include)) out.push_back(m[1]);
    return out;
}

// A folder that does not exist gives no files rather than an exception, so a library without a
// source folder passes.
std::vector<fs::path> sources(const fs::path& dir) {
    std::vector<fs::path> out;
    if (!fs::is_directory(dir)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        auto ext = e.path().extension();
        if (e.is_regular_file() && (ext == ".h" || ext == ".cpp")) out.push_back(e.path());
    }
    // Directory iteration has no fixed order; sorting makes the faults come out in the same order
    // on every run.
    std::sort(out.begin(), out.end());
    return out;
}

// "core/Engine.h" gives "core" and "E.h" gives an empty string, which the callers take as a header
// beside the file or at the top of platform/.
std::string firstFolder(const std::string& include) {
    auto slash = include.find('/');
    return slash == std::string::npos ? "" : include.substr(0, slash);
}

// The platform header `include` and, through it, every platform header it includes: the first internal one it
// reaches, as "A.h -> B.h -> core/Engine.h", or empty.
std::string reachesInternal(const fs::path& platform, const std::string& include) {
    // Maps each header found to the chain that led to it, and doubles as the record of what was
    // visited. From physics/Physics.h, core/Engine.h gets "physics/Physics.h -> core/Engine.h".
    std::map<std::string, std::string> via{{include, include}};
    std::vector<std::string> todo{include};
    while (!todo.empty()) {
        std::string h = todo.back();
        todo.pop_back();
        // The starting header is tested too, so including core/Engine.h directly gives a chain of
        // one. Headers are taken from the back of the list, so the chain returned need not be the
        // shortest.
        if (kInternal.count(h)) return via[h];
        fs::path file = platform / h;
        for (auto& inc : quotedIncludes(file)) {
            std::string next = inc;
            // A bare name is looked for beside the including header and rewritten relative to
            // platform/, so a header has one key however it was included and can be matched
            // against kInternal.
            if (firstFolder(inc).empty() && fs::exists(file.parent_path() / inc))
                next = fs::relative(file.parent_path() / inc, platform).string();
            // Names not found under platform/, such as third-party headers, end their branch here;
            // headers already reached are skipped, so includes in a circle end as well.
            if (!fs::exists(platform / next) || via.count(next)) continue;
            via[next] = via[h] + " -> " + next;
            todo.push_back(next);
        }
    }
    return "";
}

// Every include that breaks the layers, as "file: includes \"what\" (why)".
std::vector<std::string> violations(const fs::path& root, const Links& platformLinks, const Links& links) {
    std::vector<std::string> out;
    auto say = [&](const fs::path& file, const std::string& inc, const std::string& why) {
        out.push_back(fs::relative(file, root).string() + ": includes \"" + inc + "\" (" + why + ")");
    };
    const fs::path platform = root / "platform";

    // The link table decides what a platform folder is, not the disk, so a folder without a row in
    // it is noticed.
    auto isPlatformFolder = [&](const std::string& f) { return platformLinks.count("qv_" + f) > 0; };
    for (auto& file : sources(platform)) {
        auto rel = fs::relative(file, platform);
        std::string folder = rel.has_parent_path() ? rel.begin()->string() : "";
        if (folder.empty()) continue;  // the registration table
        // Without a row there are no links to judge by, so the file gets this one fault and its
        // includes are not looked at.
        if (!isPlatformFolder(folder)) {
            out.push_back(rel.string() + ": platform/" + folder +
                          " has no library: give it a row in platform/CMakeLists.txt");
            continue;
        }
        const std::string lib = "qv_" + folder;
        std::set<std::string> linked = linkedFrom(platformLinks, lib);
        for (auto& inc : quotedIncludes(file)) {
            // This has to come before the lookup at the top of platform/, so that a header beside
            // the file wins over one of the same name there.
            if (fs::exists(file.parent_path() / inc) && firstFolder(inc).empty()) continue;  // beside it
            // A folder the platform's table does not know, such as bullet/, is left alone, which
            // lets third-party headers through. The loop over the game's folders is stricter and
            // reports unknown folders.
            std::string to = firstFolder(inc);
            if (to.empty() && fs::exists(platform / inc))
                say(file, inc, "the registration table is above every folder");
            else if (isPlatformFolder(to) && !linked.count("qv_" + to))
                say(file, inc,
                    "platform/" + to + " is not below platform/" + folder + ": " + lib + " does not link qv_" + to);
        }
    }

    // The game's folders are checked against their own map. There the whole platform counts as one
    // library, qv_platform, whichever of its folders a header is in.
    for (auto& [lib, _] : links) {
        // Drops the "qv_" that readLinks put in front, which gives back the folder's name.
        std::string folder = lib.substr(3);
        std::set<std::string> linked = linkedFrom(links, lib);
        for (auto& file : sources(root / folder)) {
            for (auto& inc : quotedIncludes(file)) {
                std::string to = firstFolder(inc);
                if (to.empty()) {
                    if (fs::exists(file.parent_path() / inc)) continue;
                    // Headers at the top of platform/ are closed to the platform's own folders but
                    // open to a game folder that links the platform.
                    if (fs::exists(platform / inc) && linked.count("qv_platform")) continue;
                    say(file, inc, "no such header beside it or in the platform");
                } else if (isPlatformFolder(to)) {
                    // Linking the platform is not enough: a header that is allowed by itself still
                    // fails if it leads to an internal one, and the message shows the chain. The
                    // link check comes first, so an include gets one fault, not two.
                    if (!linked.count("qv_platform")) say(file, inc, lib + " does not link qv_platform");
                    else if (auto path = reachesInternal(platform, inc); !path.empty())
                        say(file, inc, "the platform's own, reached as " + path + "; scripts use core/ScriptEngine.h");
                } else if (!linked.count("qv_" + to)) {
                    // Names the library when the folder has one, as in "does not link qv_shell",
                    // and otherwise the bare folder, as in "does not link app/".
                    say(file, inc, lib + " does not link " + (links.count("qv_" + to) ? "qv_" + to : to + "/"));
                }
            }
        }
    }
    return out;
}

std::string lines(const std::vector<std::string>& v) {
    std::string s;
    for (auto& l : v) s += l + "\n";
    return s;
}

TEST(Layering, TheSourceTreeIncludesOnlyDownwardAndWhatItLinks) {
    Links platformLinks = readLinks(QV_PLATFORM_LINKS_FILE);
    // Both maps are checked before use. An empty game map above all would leave violations() no
    // game folder to look at, and the test would pass without having checked any.
    ASSERT_TRUE(platformLinks.count("qv_core")) << "no link graph in " << QV_PLATFORM_LINKS_FILE;
    Links links = readLinks(QV_GAME_LINKS_FILE);
    ASSERT_TRUE(links.count("qv_shell")) << "no link graph in " << QV_GAME_LINKS_FILE;
    auto found = violations(QV_SOURCE_DIR, platformLinks, links);
    EXPECT_TRUE(found.empty()) << lines(found);
}

// A small tree per case: one file with one include; the platform links vehicles -> physics, props -> core -> prefs
// (physics and props side by side), and the game shell -> online -> saved.
class LayeringCase : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name in the path keeps tests of this fixture apart, and clearing it first
        // removes what an interrupted run left behind.
        root_ = fs::temp_directory_path() /
                ("qv-layers-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        for (auto* d : {"platform/prefs", "platform/core", "platform/physics", "platform/props", "platform/vehicles",
                        "saved", "online", "shell", "app"})
            fs::create_directories(root_ / d);
        // Each stream is a temporary that closes at the end of its statement, so the file is
        // complete on disk before anything reads it. Physics.h includes core/Engine.h on purpose:
        // it is the ordinary header through which a game folder reaches an internal one.
        std::ofstream(root_ / "platform/core/Engine.h") << "#pragma once\n#include \"core/ScriptEngine.h\"\n";
        std::ofstream(root_ / "platform/core/ScriptEngine.h") << "#pragma once\n";
        std::ofstream(root_ / "platform/physics/Physics.h") << "#pragma once\n#include \"core/Engine.h\"\n";
        std::ofstream(root_ / "platform/Platform.h") << "#pragma once\n";
        std::ofstream(root_ / "platform/props/Props.h") << "#pragma once\n";
        std::ofstream(root_ / "platform/prefs/Prefs.h") << "#pragma once\n";
        platformLinks_ = {{"qv_prefs", {}},
                          {"qv_core", {"qv_prefs"}},
                          {"qv_physics", {"qv_core"}},
                          {"qv_props", {"qv_core"}},
                          {"qv_vehicles", {"qv_physics", "qv_props"}}};
        // There is no row for app, though its folder exists, so an include from it is reported by
        // folder name.
        links_ = {{"qv_saved", {}},
                  {"qv_online", {"qv_platform", "qv_saved"}},
                  {"qv_shell", {"qv_platform", "qv_online"}}};
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes the file and checks the whole tree, not just that file. The <vector> line shows that
    // angle-bracket includes are ignored. The file stays behind, so the caller removes it before
    // the next case.
    std::vector<std::string> check(const std::string& file, const std::string& include) {
        fs::create_directories((root_ / file).parent_path());
        std::ofstream(root_ / file) << "#pragma once\n#include <vector>\n#include \"" << include << "\"\n";
        return violations(root_, platformLinks_, links_);
    }

    fs::path root_;
    Links platformLinks_, links_;
};

struct Case {
    const char* file;
    const char* include;
    const char* fault;  // a part of the message; empty: allowed
};

TEST_F(LayeringCase, EachIncludeIsAllowedOrNamedWithItsCause) {
    const Case cases[] = {
        {"platform/physics/P.cpp", "core/Engine.h", ""},
        {"platform/vehicles/V.cpp", "core/Engine.h", ""},  // through physics
        {"platform/vehicles/V.cpp", "prefs/Prefs.h", ""},  // two rows down
        {"platform/core/Engine.cpp", "physics/Physics.h", "platform/physics is not below platform/core"},
        {"platform/physics/P.cpp", "vehicles/Vehicles.h", "qv_physics does not link qv_vehicles"},
        {"platform/physics/P.cpp", "props/Props.h", "platform/props is not below platform/physics"},  // same row
        {"platform/prefs/P.cpp", "core/Log.h", "platform/core is not below platform/prefs"},
        {"platform/core/E.cpp", "Platform.h", "the registration table is above every folder"},
        {"platform/Platform.cpp", "vehicles/Vehicles.h", ""},
        {"platform/core/E.cpp", "E.h", ""},
        {"platform/core/E.cpp", "bullet/btBulletDynamicsCommon.h", ""},
        {"platform/gadgets/G.cpp", "core/Engine.h", "platform/gadgets has no library"},
        {"shell/S.cpp", "online/O.h", ""},
        {"shell/S.cpp", "saved/Keys.h", ""},  // through online
        {"shell/S.cpp", "core/ScriptEngine.h", ""},
        {"shell/S.cpp", "core/Engine.h", "the platform's own, reached as core/Engine.h"},
        {"shell/S.cpp", "physics/Physics.h", "reached as physics/Physics.h -> core/Engine.h"},
        {"online/O.cpp", "shell/Keys.h", "qv_online does not link qv_shell"},
        {"online/O.cpp", "app/Runner.h", "qv_online does not link app/"},
        {"saved/Keys.h", "core/Log.h", "qv_saved does not link qv_platform"},
        {"online/O.cpp", "Missing.h", "no such header"},
    };
    for (const Case& c : cases) {
        auto found = check(c.file, c.include);
        // Tests the first character: an empty string means the include is allowed.
        if (*c.fault) {
            // Exactly one fault, so the rest of the tree must raise none; it must be an ASSERT
            // because found[0] is read next.
            ASSERT_EQ(found.size(), 1u) << c.file << " -> " << c.include << "\n" << lines(found);
            EXPECT_NE(found[0].find(c.fault), std::string::npos) << found[0];
            EXPECT_NE(found[0].find(fs::path(c.file).filename().string()), std::string::npos) << found[0];
        } else {
            EXPECT_TRUE(found.empty()) << c.file << " -> " << c.include << "\n" << lines(found);
        }
        // Otherwise this case's fault would be counted again in the next one. An emptied folder
        // such as platform/gadgets may stay, as only files are checked.
        fs::remove(root_ / c.file);
    }
}

}  // namespace
}  // namespace qv::test
