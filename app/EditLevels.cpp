// The level editor's targets: the levels, each a file instanced under "Levels" in the gameplay scene.
#include "EditLevels.h"

#include "core/Engine.h"
#include "edit/Editor.h"
#include "menus/Main_Menu.h"

namespace qv {

namespace {

constexpr const char* kScene = "Game Play";

}  // namespace

void installLevelEditing(Engine& engine) {
    Engine* e = &engine;
    Editor::of(engine).setTargets([e](const nlohmann::json& line, std::string& error) -> std::optional<EditTarget> {
        int level = 0;
        // A level named in the request wins. Otherwise levlnum counts only while the gameplay
        // scene is active, since elsewhere it may be left over from an earlier level; level then
        // stays 0 and the range check refuses it.
        if (line.contains("level")) level = line["level"].get<int>();
        else if (e->activeSceneName() == kScene) level = Main_Menu::levlnum;
        if (level < 1 || level > Main_Menu::kLastLevel) {
            error = line.contains("level")
                        ? "no level " + std::to_string(level) + " (1 to " + std::to_string(Main_Menu::kLastLevel) + ")"
                        : "no level is being played: open one with \"level\"";
            return std::nullopt;
        }
        // Level 7 gives the file "levels/Level7.json" and the root "Levels/Level7", the path that
        // the registry's leave-out rule also compares.
        const std::string n = std::to_string(level);
        EditTarget t;
        t.title = "level " + n;
        t.file = "levels/Level" + n + ".json";
        t.root = "Levels/Level" + n;
        t.scene = kScene;
        t.start = "Start";  // the level's entry in Level_Manager's References
        t.load = [e, level] {
            // The number is set before the load because that rule reads it to decide which level
            // gets built.
            Main_Menu::levlnum = level;
            e->loadScene(kScene);
        };
        return t;
    });
}

void startRunEditing(Engine& engine, int level) {
    engine.startRun(kScene, [level] { Main_Menu::levlnum = level; });
    Editor::of(engine).act({{"edit", "open"}, {"level", level}});
}

}  // namespace qv
