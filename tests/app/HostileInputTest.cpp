// Input made to break the game: deep nesting in every file it reads, absurd run lengths, keys given the wrong
// type, stored strings that are not UTF-8.
#include <sqlite3.h>

#include <functional>

#include "AppProcess.h"
#include "GameRegistry.h"
#include "core/Engine.h"
#include "core/Settings.h"
#include "online/Json_my.h"
#include "replay/PlayScript.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    s.reserve(depth * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

struct DeepCase {
    const char* reader;
    std::string file;  // written into a temp folder
    std::string text;
    std::function<std::string(const std::filesystem::path&)> read;  // answers the error message
};

std::string loadSceneFile(const std::filesystem::path& f) {
    TestEngine game;
    try {
        SceneManager::of(*game).loadSceneNow(f.string());
    } catch (const std::exception& e) { return e.what(); }
    return "";
}

TEST(DeepInput, IsRefusedWithTheFileAndWhereInAShortMessage) {
    const std::string objects = R"({"objects": [)" + nested(10000, R"({"name": "o", "children": [)", "", "]}") + "]}";
    const std::string binding =
        R"({"objects": [{"name": "B", "components": [{"type": "Button", "onClick": [{"target": "B", "action": "x", "arg": )" +
        nested(5000, "[", "1", "]") + "}]}]}]}";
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
        EXPECT_LT(error.size(), 300u) << error.substr(0, 300);
    }
}

TEST(DeepInput, AServerAnswerNestedTooDeeplyMakesNoRecord) {
    for (const std::string& body : {R"({"msg": "Success", "data": )" + nested(100000, "[", "", "]") + "}",
                                    R"({"msg": )" + nested(100000, "{\"x\":", "1", "}") + "}"}) {
        std::string error;
        EXPECT_FALSE(Json_my::CreateFromJSON(body, &error).has_value());
        EXPECT_EQ(error, "response is nested too deeply");
    }
    EXPECT_TRUE(Json_my::CreateFromJSON(R"({"msg": "Success", "data": ["a"]})").has_value());
}

TEST(DeepInput, NestingUpToTheLimitIsRead) {
    std::string error;
    EXPECT_TRUE(Json_my::CreateFromJSON("{\"data\": " + nested(63, "[", "", "]") + "}", &error).has_value()) << error;
    EXPECT_FALSE(Json_my::CreateFromJSON("{\"data\": " + nested(64, "[", "", "]") + "}", &error).has_value());
}

TEST(RunFor, NonFiniteAndAbsurdValuesAreRefusedWithTheOptionsName) {
    TempDir d;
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
    for (const std::string& value : {"[\"" + secret + "\"]", "{\"k\": \"" + secret + "\"}", std::string("731337")}) {
        for (const char* key : {"ServerApiKey", "ServerAuthKey"}) {
            SCOPED_TRACE(std::string(key) + " = " + value);
            const auto file = d.path() / "settings.json";
            std::ofstream(file) << "{\"" << key << "\": " << value << "}";
            Settings s = gameRegistry().defaultSettings();
            try {
                s.loadFile(file);
                ADD_FAILURE() << "accepted";
            } catch (const SettingsError& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find(key), std::string::npos) << what;
                EXPECT_EQ(what.find(secret), std::string::npos) << what;
                EXPECT_EQ(what.find("731337"), std::string::npos) << what;
            }
            std::ofstream(d.path() / "play.jsonl")
                << "{\"at\":0,\"set\":\"" << key << "\",\"value\":" << value << "}\n";
            auto r = run("--headless --fast --quiet --run-for 0.1 --data-dir " + d.path().string() + " --script " +
                         (d.path() / "play.jsonl").string());
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("731337"), std::string::npos) << r.out;
        }
    }
    auto r = run("--headless --fast --quiet --run-for 0.1 --data-dir " + d.path().string() + " --set =" + secret);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
}

TEST(PrefsCommand, PrintsStringsThatAreNotUtf8InAnEscapedForm) {
    TempDir d;
    std::string dir = " --data-dir " + d.path().string();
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
    EXPECT_EQ(shown.out, R"({"fbName":{"bytes":"A\\xff\\\\\\nB"},"score":5})"
                         "\n");
}

}  // namespace
}  // namespace qv::test
