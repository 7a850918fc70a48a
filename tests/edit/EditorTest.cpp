// The level editor headless: edits made by play-script lines, saved as only what changed, undone byte for byte, the
// level then played with them; the scene files' layout written back as it was read.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Files.h"
#include "edit/Editor.h"
#include "edit/SceneText.h"
#include "physics/Physics.h"
#include "render/Model.h"
#include "replay/PlayScript.h"
#include "replay/Recorder.h"
#include "scene/SceneLoader.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string slurp(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The lines of `b` that differ from `a` (same line count expected).
std::vector<std::string> changedLines(const std::string& a, const std::string& b) {
    auto x = lines(a), y = lines(b);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i)
        if (i >= x.size() || i >= y.size() || x[i] != y[i]) out.push_back(i < y.size() ? y[i] : "<gone>");
    return out;
}

// The whole game on a copy of the scenes folder (edits are saved into it, never into the repository's), driven by a
// play script one stretch at a time so a test can look at the files between its lines.
class Editing : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(QV_SCENES_DIR, scenes.path() / "scenes", fs::copy_options::recursive);
        level1 = scenes.path() / "scenes/levels/Level1.json";
        original = slurp(level1);
        game = std::make_unique<TestEngine>(gameRegistry(), scenes.path() / "scenes");
    }
    Engine& engine() { return **game; }
    Editor& editor() { return Editor::of(engine()); }

    // Runs `script` (play-script lines) from now until `seconds` have passed.
    void play(const std::string& script, double seconds) {
        std::string text;
        const double base = engine().clock().realTime();
        for (auto& l : lines(script)) {
            if (l.empty()) continue;
            json j = json::parse(l);
            j["at"] = base + j["at"].get<double>();
            text += j.dump() + "\n";
        }
        scripts.push_back(std::make_unique<PlayScript>(PlayScript::parse(text, engine().settings(), "edit.jsonl")));
        PlayScript* s = scripts.back().get();
        engine().setBeforeFrame([this, s] { s->runDue(engine(), engine().clock().realTime()); });
        engine().runFor(seconds);
    }
    // A log line holding `text`.
    bool logged(const std::string& text) const {
        for (auto& l : game->engine->log().lines())
            if (l.text.find(text) != std::string::npos) return true;
        return false;
    }
    std::string logText() const {
        std::string out;
        for (auto& l : game->engine->log().lines()) out += l.text + "\n";
        return out;
    }

    // From the menu into level 1, as a player gets there, and into the editor.
    void openLevel1() {
        engine().startRun();
        play(R"({"at":4,"call":"Main_Menu.Play"}
{"at":5,"call":"Main_Menu.select"}
{"at":6,"call":"Main_Menu.Select_Level","arg":1}
{"at":8,"edit":"open"})",
             8.1);
        ASSERT_TRUE(editor().editing()) << logText();
    }

    TempDir scenes;
    fs::path level1;
    std::string original;
    std::unique_ptr<TestEngine> game;
    std::vector<std::unique_ptr<PlayScript>> scripts;
};

// The issue's own case: the loading bay of level 1 picked, moved 5 m and its zone made longer, saved; the file
// differs only in the bay's line; the autopilot completes the level with the bay where it was moved; undo restores
// the file byte for byte.
TEST_F(Editing, AMovedLoadingBayIsSavedAloneAndTheAutopilotCompletesTheLevelWithIt) {
    openLevel1();
    EXPECT_EQ(engine().gameSpeed(), 0);
    play(R"({"at":0,"edit":"pick","name":"Load"}
{"at":0,"edit":"move","by":[-5,0,0]}
{"at":0,"edit":"set","field":"CollisionBox.size","value":[6,3,16]}
{"at":0,"edit":"save"})",
         0.1);
    EXPECT_EQ(engine().gameSpeed(), 0) << "the game stays paused while editing";
    const std::string saved = slurp(level1);
    const auto changed = changedLines(original, saved);
    ASSERT_EQ(changed.size(), 1u) << saved;
    EXPECT_NE(changed[0].find(
                  R"("name": "Load", "prefab": "prefabs/LoadingBayC.json", "position": [-89.0, 0.0, -237.5])"),
              std::string::npos)
        << changed[0];
    EXPECT_NE(changed[0].find(R"(, "#CollisionBox.size": [6.0, 3.0, 16.0]}})"), std::string::npos)
        << "a field of a prefab instance stays an override: " << changed[0];

    // The loader reads the saved file back to the same scene: the bay where it was moved, with the longer zone.
    play(R"({"at":0,"edit":"play"}
{"at":1,"call":"Game_ui.Instruction_Ok"}
{"at":1,"autopilot":true})",
         1.5);
    EXPECT_FALSE(editor().editing());
    SceneObject* bay = editor().objectAt("Levels/Level1/Load");
    ASSERT_TRUE(bay);
    EXPECT_NEAR(bay->position().x, -89.0, 1e-9);
    EXPECT_EQ(bay->get<CollisionBox>()->size, (std::vector<float>{6, 3, 16}));
    engine().runUntil([&] { return logged("autopilot: level 1 completed"); }, 90);
    EXPECT_TRUE(logged("autopilot: level 1 completed")) << logText();

    // Back in the editor, the two edits undone and saved: the file is as it was, byte for byte.
    play(R"({"at":0,"edit":"open"}
{"at":0,"edit":"undo"}
{"at":0,"edit":"undo"}
{"at":0,"edit":"save"})",
         0.1);
    EXPECT_EQ(slurp(level1), original);
    EXPECT_NEAR(editor().objectAt("Levels/Level1/Load")->localPosition().x, -84.0, 1e-9);
    // And redone, the edits come back as they were saved.
    play(R"({"at":0,"edit":"redo"}
{"at":0,"edit":"redo"}
{"at":0,"edit":"save"})",
         0.1);
    EXPECT_EQ(slurp(level1), saved);
}

// A bad value is refused in the field with the loader's message, and changes nothing.
TEST_F(Editing, ABadValueIsRefusedWithTheLoadersMessage) {
    openLevel1();
    struct Case {
        const char* line;
        const char* message;
    };
    for (Case c : {
             Case{R"({"at":0,"edit":"set","field":"CollisionBox.size","value":"big"})",
                  "editor: levels/Level1.json: object 'Level1/Load', component 'CollisionBox', field 'size': expected "
                  "a list"},
             Case{R"({"at":0,"edit":"set","field":"Marker/Model.colour","value":"banana"})",
                  "field 'colour': 'banana' is not a colour (#RRGGBB or #RRGGBBAA)"},
             Case{R"({"at":0,"edit":"set","field":"CollisionBox.sise","value":1})", "field 'sise': unknown field"},
             Case{R"({"at":0,"edit":"set","field":"Gate.anm","value":"x"})", "has no component Gate"},
             Case{R"({"at":0,"edit":"set","field":"ControlChange.truck","value":"Nowhere"})", "no object 'Nowhere'"},
         }) {
        SCOPED_TRACE(c.line);
        play(std::string(R"({"at":0,"edit":"pick","name":"Load"})") + "\n" + c.line, 0.05);
        EXPECT_TRUE(logged(c.message)) << logText();
    }
    EXPECT_EQ(editor().undoable(), 0u);
    EXPECT_EQ(editor().objectAt("Levels/Level1/Load/Marker")->get<Model>()->colour, "#3CCB7F");
    EXPECT_EQ(editor().objectAt("Levels/Level1/Load")->get<CollisionBox>()->size, (std::vector<float>{6, 3, 14}));
    play(R"({"at":0,"edit":"save"})", 0.05);
    EXPECT_EQ(slurp(level1), original);
}

// A file changed on disk while it was being edited is not overwritten unless asked.
TEST_F(Editing, AFileChangedOnDiskIsNotOverwrittenWithoutAsking) {
    openLevel1();
    std::ofstream(level1, std::ios::app) << "\n";
    const std::string theirs = slurp(level1);
    play(R"({"at":0,"edit":"pick","name":"Hint"}
{"at":0,"edit":"move","to":[-30,0,-230]}
{"at":0,"edit":"save"})",
         0.05);
    EXPECT_TRUE(logged("levels/Level1.json was changed on disk since it was opened: not saved")) << logText();
    EXPECT_TRUE(editor().saveConflict());
    EXPECT_EQ(slurp(level1), theirs);
    play(R"({"at":0,"edit":"save","overwrite":true})", 0.05);
    EXPECT_EQ(changedLines(original, slurp(level1)).size(), 1u);
}

// Made, copied and removed objects: the scene is built again from the held document (the loader refusing what it
// would refuse in a file), picked by clicking, and saved as the lines added or gone.
TEST_F(Editing, CreateDuplicateAndDeleteGoThroughTheLoader) {
    openLevel1();
    play(R"({"at":0,"edit":"create","prefab":"prefabs/GuideArrow.json","position":[-60,6,-237.5]})", 0.05);
    ASSERT_TRUE(editor().editing()) << logText();
    SceneObject* made = editor().picked();
    ASSERT_TRUE(made) << logText();
    EXPECT_EQ(made->path(), "Levels/Level1/GuideArrow");
    EXPECT_NEAR(made->position().x, -60, 1e-9);
    // A ray from above the new arrow straight down picks it as one (its parts are the instance's).
    play(R"({"at":0,"edit":"pick"}
{"at":0,"edit":"pick","ray":[[-60,40,-237.5],[0,-1,0]]}
{"at":0,"edit":"duplicate"})",
         0.05);
    ASSERT_TRUE(editor().picked()) << logText();
    EXPECT_EQ(editor().picked()->path(), "Levels/Level1/GuideArrow2");
    play(R"({"at":0,"edit":"save"})", 0.05);
    auto added = changedLines(original, slurp(level1));
    EXPECT_NE(slurp(level1).find(
                  R"({"name": "GuideArrow", "prefab": "prefabs/GuideArrow.json", "position": [-60.0, 6.0, -237.5]},)"),
              std::string::npos)
        << slurp(level1);
    EXPECT_NE(slurp(level1).find(
                  R"({"name": "GuideArrow2", "prefab": "prefabs/GuideArrow.json", "position": [-58.0, 6.0, -237.5]})"),
              std::string::npos)
        << slurp(level1);

    // The cargo car is what the truck's scripts name: deleting it is refused with the loader's own message.
    play(R"({"at":0,"edit":"pick","name":"Car"}
{"at":0,"edit":"delete"})",
         0.05);
    EXPECT_TRUE(logged("field 'truck': no object 'Levels/Level1/Car'")) << logText();
    EXPECT_TRUE(editor().objectAt("Levels/Level1/Car"));

    play(R"({"at":0,"edit":"undo"}
{"at":0,"edit":"undo"}
{"at":0,"edit":"save"})",
         0.1);
    EXPECT_EQ(slurp(level1), original);
    EXPECT_FALSE(editor().objectAt("Levels/Level1/GuideArrow"));
}

// Played "here", the truck starts where the editor camera looks, heading its way; the file keeps its start.
TEST_F(Editing, PlayedFromHereTheTruckStartsWhereTheCameraLooks) {
    openLevel1();
    play(R"({"at":0,"edit":"camera","from":[-50,20,-257.5],"look":[-50,0,-237.5]}
{"at":0,"edit":"play","here":true})",
         0.1);
    SceneObject* truck = editor().objectAt("Truck");
    ASSERT_TRUE(truck);
    EXPECT_NEAR(truck->position().x, -50, 0.5);
    EXPECT_NEAR(truck->position().z, -237.5, 0.5);
    EXPECT_NEAR(truck->forward().z, 1, 0.05) << "heading north, as the camera looks";
    EXPECT_FALSE(editor().dirty());
    // Back in the editor, what is loaded is the file again: the start where it was.
    play(R"({"at":0,"edit":"open"}
{"at":0,"edit":"play"})",
         0.1);
    EXPECT_NEAR(editor().objectAt("Truck")->position().x, -18, 0.5);
    EXPECT_EQ(slurp(level1), original);
}

// The editor's actions are play-script lines: a session's edits are recorded as them and replay to the same file.
TEST_F(Editing, EditsAreRecordedAsPlayScriptLines) {
    const fs::path recording = scenes.path() / "rec.jsonl";
    {
        Recorder recorder(recording.string(), engine(), gameRegistry().defaultSettings());
        openLevel1();
        play(R"({"at":0,"edit":"pick","object":"Levels/Level1/Load/Marker"}
{"at":0,"edit":"set","field":"Model.opacity","value":0.5}
{"at":0,"edit":"pick","name":"Start"}
{"at":0,"edit":"rotate","by":[0,90,0]})",
             0.05);
    }
    const std::string text = slurp(recording);
    for (const char* line :
         {R"("edit":"open"})", R"("edit":"pick","object":"Levels/Level1/Load/Marker"})",
          R"("edit":"set","field":"Model.opacity","value":0.5})", R"("edit":"rotate","by":[0,90,0]})"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NEAR(editor().objectAt("Levels/Level1/Start")->localRotation().eulerDegrees().y, 0, 1e-9);  // was -90
}

// Every file the level generator writes (the levels, the town, the prefabs), read and written back by the editor's
// writer, is byte for byte what it was: so a save changes only the lines of the objects edited.
TEST(SceneText, EveryGeneratedSceneFileIsWrittenBackAsItWasRead) {
    int files = 0;
    for (const char* folder : {"levels", "prefabs"})
        for (auto& e : fs::directory_iterator(fs::path(QV_SCENES_DIR) / folder)) {
            if (e.path().extension() != ".json") continue;
            const std::string text = slurp(e.path());
            EXPECT_EQ(writeSceneText(readSceneText(text, e.path().string())), text) << e.path();
            ++files;
        }
    EXPECT_GT(files, 40);
}

TEST(SceneText, ValuesAreWrittenAsTheGeneratorWritesThem) {
    struct Case {
        const char* json;
        const char* text;
    };
    for (Case c : {Case{R"({"a": [1.5, -0.0, 2, 1e-05], "b": "é\"\n", "c": {}, "d": [], "e": null})",
                        R"({"a": [1.5, 0.0, 2, 1e-05], "b": "\u00e9\"\n", "c": {}, "d": [], "e": null})"}}) {
        EXPECT_EQ(writeSceneValue(nlohmann::ordered_json::parse(c.json)), c.text);
    }
}

}  // namespace
}  // namespace qv::test
