// Input made to break the game: deep nesting in every file it reads, absurd run lengths, keys given the wrong
// type, stored strings that are not UTF-8.
#include <sqlite3.h>

#include <sys/stat.h>

#include <functional>

#include "AppProcess.h"
#include "GameRegistry.h"
#include "app/reward_server/RewardServer.h"
#include "core/Engine.h"
#include "core/Settings.h"
#include "online/Json_my.h"
#include "replay/PlayScript.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

// Builds input that is too deep, too large, of the wrong kind or of the wrong type, and checks
// that it is refused with a short message that names its source and gives no secret away. The file
// readers are called inside the test process through small functions that turn a thrown or
// returned error into a string, empty when the input was accepted, so one loop can try many inputs
// on many readers. Command line options, scripted settings and the prefs store are tried on the
// real executable through run(). Most refusals are paired with a similar input that must be
// accepted.
std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    // This is the exact final length, so the text is built without growing again: nested(2, "[",
    // "1", "]") needs 2 * 2 + 1 = 5 characters and gives [[1]].
    s.reserve(depth * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

// One reader with a text that is too deep for it. The text is valid JSON apart from its depth, so
// depth is the only reason to refuse it.
struct DeepCase {
    const char* reader;
    std::string file;  // written into a temp folder
    std::string text;
    std::function<std::string(const std::filesystem::path&)> read;  // answers the error message
};

// Loads the scene into a fresh engine, so a load that fails halfway leaves nothing for the next
// case. An empty string means the scene was accepted.
std::string loadSceneFile(const std::filesystem::path& f) {
    TestEngine game;
    try {
        SceneManager::of(*game).loadSceneNow(f.string());
    } catch (const std::exception& e) { return e.what(); }
    return "";
}

TEST(DeepInput, IsRefusedWithTheFileAndWhereInAShortMessage) {
    // Each step opens an object and its children array, so 10000 steps add 20000 levels.
    const std::string objects = R"({"objects": [)" + nested(10000, R"({"name": "o", "children": [)", "", "]}") + "]}";
    // Here the objects themselves are shallow. Seven levels lead to the argument, and the 5000
    // arrays are all inside its value, so a limit on child objects alone would miss them.
    const std::string binding =
        R"({"objects": [{"name": "B", "components": [{"type": "Button", "onClick": [{"target": "B", "action": "x", "arg": )" +
        nested(5000, "[", "1", "]") + "}]}]}]}";
    // The third case has an escaped quote in a name ahead of the nesting: a scan that took it for
    // the end of the string would from there on confuse brackets in text with brackets that count.
    const std::vector<DeepCase> cases = {
        {"scene objects", "deep.json", objects, loadSceneFile},
        {"scene binding argument", "arg.json", binding, loadSceneFile},
        {"scene after an escaped quote", "quote.json",
         R"({"objects": [{"name": "a\"b", "children": [)" + nested(10000, R"({"name": "o", "children": [)", "", "]}") +
             "]}]}",
         loadSceneFile},
        {"settings file", "settings.json", R"({"ServerApiKey": )" + nested(100000, "[", "", "]") + "}",
         [](const std::filesystem::path& f) -> std::string {
             Settings s = gameRegistry().defaultSettings();
             try {
                 s.loadFile(f);
             } catch (const SettingsError& e) { return e.what(); }
             return "";
         }},
        {"play script value", "play.jsonl",
         "{\"at\":0,\"click\":\"X\"}\n{\"at\":1,\"set\":\"today\",\"value\":" + nested(100000, "{\"a\":", "1", "}") +
             "}\n",
         [](const std::filesystem::path& f) -> std::string {
             try {
                 PlayScript::load(f.string(), gameRegistry().defaultSettings());
             } catch (const ScriptError& e) { return e.what(); }
             return "";
         }},
    };
    for (const DeepCase& c : cases) {
        SCOPED_TRACE(c.reader);
        TempDir d;
        const auto file = d.path() / c.file;
        std::ofstream(file) << c.text;
        const std::string error = c.read(file);
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find("nested deeper than 64 levels at "), std::string::npos) << error;
        // The input runs to many thousands of characters, so the bound shows that the message does
        // not quote it. A failure prints only the first 300 characters for the same reason.
        EXPECT_LT(error.size(), 300u) << error.substr(0, 300);
    }
}

TEST(DeepInput, AServerAnswerNestedTooDeeplyMakesNoRecord) {
    // The nesting is tried once under data and once under msg, where a string normally stands, so
    // a field of the wrong type must not hide the depth error.
    for (const std::string& body : {R"({"msg": "Success", "data": )" + nested(100000, "[", "", "]") + "}",
                                    R"({"msg": )" + nested(100000, "{\"x\":", "1", "}") + "}"}) {
        std::string error;
        EXPECT_FALSE(Json_my::CreateFromJSON(body, &error).has_value());
        EXPECT_EQ(error, "response is nested too deeply");
    }
    // The same kind of answer with a shallow list is taken, which ties the refusals above to the
    // depth.
    EXPECT_TRUE(Json_my::CreateFromJSON(R"({"msg": "Success", "data": ["a"]})").has_value());
}

TEST(DeepInput, NestingUpToTheLimitIsRead) {
    std::string error;
    // The outer object counts as a level: 63 arrays inside it make 64, which is still read, and 64
    // arrays make 65, which is refused.
    EXPECT_TRUE(Json_my::CreateFromJSON("{\"data\": " + nested(63, "[", "", "]") + "}", &error).has_value()) << error;
    EXPECT_FALSE(Json_my::CreateFromJSON("{\"data\": " + nested(64, "[", "", "]") + "}", &error).has_value());
}

// A reader of one kind of file the game (or its stand-in server) takes, answering the error it refused with.
struct FileReader {
    const char* name;
    // These numbers repeat the readers' own limits, so a change to a limit there has to be made
    // here as well.
    std::size_t limit;  // the size it reads at most
    std::string good;   // a file of its kind that it takes
    std::function<std::string(const std::filesystem::path&)> read;
};

// The caller names the error type and the compiler works out the other one. Only that type is
// turned into a message; any other exception leaves the function and fails the test.
template <class Error, class Read>
std::string refusal(Read read) {
    try {
        read();
    } catch (const Error& e) { return e.what(); }
    return "";
}

TEST(FileInput, NulCutTextOtherThanRegularFilesAndOverLimitFilesAreRefusedByName) {
    const std::vector<FileReader> readers = {
        {"scene file", 16 << 20, R"({"objects": []})", loadSceneFile},
        {"settings file", 1 << 20, R"({"platform": "android"})",
         [](const std::filesystem::path& f) {
             Settings s = gameRegistry().defaultSettings();
             return refusal<SettingsError>([&] { s.loadFile(f); });
         }},
        {"play script", 64 << 20, R"({"at": 0, "click": "X"})",
         [](const std::filesystem::path& f) {
             return refusal<ScriptError>([&] { PlayScript::load(f.string(), gameRegistry().defaultSettings()); });
         }},
        {"server accounts", 1 << 20, R"({"ABCD": {"userid": "u1", "user_name": "A"}})",
         [](const std::filesystem::path& f) {
             std::string error;
             return reward::RewardServer::loadAccounts(f.string(), &error) ? std::string() : error;
         }},
    };
    struct Case {
        const char* what;
        std::function<std::filesystem::path(const TempDir&, const FileReader&)> make;
        std::string message;
    };
    auto file = [](const TempDir& d, const std::string& text) {
        const auto f = d.path() / "input.json";
        std::ofstream(f, std::ios::binary) << text;
        return f;
    };
    // The device never reaches an end, so a reader that went by the end of the file would not
    // return. Each message is only the part that tells the kinds of refusal apart; the path is
    // checked separately.
    const std::vector<Case> cases = {
        {"bytes after a NUL",
         [&](const TempDir& d, const FileReader& r) {
             // The part before the NUL is a complete good file, so a reader that stopped there
             // would accept it. The byte is made by count because a plain literal would end at it.
             return file(d, r.good + std::string(1, '\0') + " this is not JSON");
         },
         "a NUL byte"},
        {"a device", [](const TempDir&, const FileReader&) { return std::filesystem::path("/dev/zero"); },
         "/dev/zero: not a regular file"},
        {"a folder", [](const TempDir& d, const FileReader&) { return d.path(); }, ": not a regular file"},
        {"a pipe",
         [](const TempDir& d, const FileReader&) {
             const auto f = d.path() / "pipe";
             // Opening a pipe to read normally waits for a writer, and none ever comes here, so a
             // reader that opens before checking the kind of file would hang. EXPECT is used
             // because ASSERT cannot return from a function that has a result.
             EXPECT_EQ(mkfifo(f.c_str(), 0600), 0);
             return f;
         },
         ": not a regular file"},
        {"one byte over the limit",
         [&](const TempDir& d, const FileReader& r) {
             const auto f = file(d, r.good);
             // Growing the file fills it with zero bytes, for the settings file up to 1048577. The
             // expected message is the one about size, so the size has to be judged before the
             // content is searched for a NUL.
             std::filesystem::resize_file(f, r.limit + 1);
             return f;
         },
         ": larger than the limit of "},
    };
    for (const FileReader& r : readers) {
        SCOPED_TRACE(r.name);
        {
            TempDir d;
            // The unchanged file must be accepted first, or the refusals below would prove nothing
            // about what each case changes.
            EXPECT_EQ(r.read(file(d, r.good)), "");
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TempDir d;
            const auto f = c.make(d, r);
            const std::string error = r.read(f);
            EXPECT_NE(error.find(f.string()), std::string::npos) << error;
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

TEST(RunFor, NonFiniteAndAbsurdValuesAreRefusedWithTheOptionsName) {
    TempDir d;
    // A nan is neither below nor above any bound, so a plain range check lets it through. 1e18 is
    // finite, but at 60 frames a second it makes 6e19 frames, more than a 64-bit count can hold.
    for (const char* value : {"nan", "inf", "1e300", "1e18", "-1", "31536001"}) {
        SCOPED_TRACE(value);
        auto r = run(std::string("--headless --fast --quiet --run-for ") + value + " --data-dir " + d.path().string());
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.out.find("--run-for"), std::string::npos) << r.out;
    }
    EXPECT_EQ(run("--headless --fast --quiet --run-for 0.5 --data-dir " + d.path().string()).code, 0);
}

TEST(KeySettings, AWrongTypeNeverShowsTheValue) {
    const std::string secret = "s3cr3tVALUE";
    TempDir d;
    // A list, an object and a bare number, none of them the string these keys take. In the number
    // case the digits are the value itself, so they must stay out of the message too.
    for (const std::string& value : {"[\"" + secret + "\"]", "{\"k\": \"" + secret + "\"}", std::string("731337")}) {
        for (const char* key : {"ServerApiKey", "ServerAuthKey"}) {
            SCOPED_TRACE(std::string(key) + " = " + value);
            const auto file = d.path() / "settings.json";
            std::ofstream(file) << "{\"" << key << "\": " << value << "}";
            Settings s = gameRegistry().defaultSettings();
            try {
                s.loadFile(file);
                // Reaching this line means the wrong type was taken without an error, which would
                // otherwise skip every check in the handler.
                ADD_FAILURE() << "accepted";
            } catch (const SettingsError& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find(key), std::string::npos) << what;
                EXPECT_EQ(what.find(secret), std::string::npos) << what;
                EXPECT_EQ(what.find("731337"), std::string::npos) << what;
            }
            // The same value now comes through a script's set action, a second way into the
            // settings with its own error text, and the run's whole output is searched for it.
            std::ofstream(d.path() / "play.jsonl")
                << "{\"at\":0,\"set\":\"" << key << "\",\"value\":" << value << "}\n";
            auto r = run("--headless --fast --quiet --run-for 0.1 --data-dir " + d.path().string() + " --script " +
                         (d.path() / "play.jsonl").string());
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("731337"), std::string::npos) << r.out;
        }
    }
    // With no name before the equals sign, the natural message would quote the argument, and the
    // argument holds the secret.
    auto r = run("--headless --fast --quiet --run-for 0.1 --data-dir " + d.path().string() + " --set =" + secret);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
}

TEST(PrefsCommand, PrintsStringsThatAreNotUtf8InAnEscapedForm) {
    TempDir d;
    std::string dir = " --data-dir " + d.path().string();
    // This first write creates the store and its prefs table, which the INSERT below relies on.
    ASSERT_EQ(run("prefs" + dir + " set-int score 5").code, 0);
    {
        // A value written by another tool: bytes that are not UTF-8, a backslash, a line break.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((d.path() / "prefs.sqlite3").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO prefs (key, sval) VALUES ('fbName', x'41FF5C0A42')", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto shown = run("prefs" + dir);
    EXPECT_EQ(shown.code, 0) << shown.out;
    // The value is escaped twice. The byte form writes FF as \xff, the backslash as two and the
    // line break as \n; JSON then doubles each of those backslashes, so the single stored one
    // shows as four. The bytes object sets the value apart from an ordinary string.
    EXPECT_EQ(shown.out, R"({"fbName":{"bytes":"A\\xff\\\\\\nB"},"score":5})"
                         "\n");
}

}  // namespace
}  // namespace qv::test
