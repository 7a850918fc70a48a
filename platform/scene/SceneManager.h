// The scene manager: the build list, loads asked for, shared assets.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Engine.h"
#include "scene/Assets.h"
#include "scene/SceneLoader.h"

namespace qv {

struct BuildEntry {
    std::string name;
    std::filesystem::path file;
};

// Scene loading: the build list (scenes/build.json), the load a script asked for, the assets every scene shares,
// and the one way a scene file becomes the world (read, build, then the engine swaps it in).
class SceneManager : public System, public SceneLoads {
public:
    explicit SceneManager(Engine& engine);
    ~SceneManager() override;
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;
    static SceneManager& of(Engine& engine);

    const std::vector<BuildEntry>& buildList() const { return build_; }
    Assets& assets() { return assets_; }
    FileStandIns& standIns() { return standIns_; }
    ReadFiles& readFiles() { return readFiles_; }  // the scene and prefab files as last read
    // Starts reading the build list's large scene files and the large prefab files they instance on a worker thread
    // (see ReadFiles::readAhead), so that a scene's load does not parse them in its frame.
    void readAhead();
    // Prefab instances written in a scene file that a load leaves unbuilt (an empty, hidden object stands in their
    // place, and references into them are empty): asked with the scene's file and the instance's scene path.
    using LeaveOut = std::function<bool(const std::string& sceneFile, const std::string& objectPath)>;
    void setLeaveOut(LeaveOut leaveOut) { leaveOut_ = std::move(leaveOut); }
    bool leavesOut(const std::string& sceneFile, const std::string& objectPath) const {
        return leaveOut_ && leaveOut_(sceneFile, objectPath);
    }

    void requestLoad(int buildIndex) override;
    void requestLoad(const std::string& name) override;
    // Loads a scene at once (tests, tools): a build-list name or a file. Throws SceneError on a bad file.
    void loadNow(const std::string& nameOrPath) override;
    void loadFirst() override;
    void loadSceneNow(const std::string& nameOrPath) { loadNow(nameOrPath); }
    void loadSceneText(const std::string& jsonText, const std::string& name, int index = -1);

    void frameEnd() override;  // the asked-for load, if any

private:
    void loadBuildList();
    int indexOf(const std::string& name) const;
    void place(const nlohmann::json& scene, const std::string& file, const std::string& name, int index);

    Engine& engine_;
    Assets assets_;
    FileStandIns standIns_;
    ReadFiles readFiles_;
    LeaveOut leaveOut_;
    std::vector<BuildEntry> build_;
    struct PendingLoad {
        int index;
        std::string name;
    };
    std::optional<PendingLoad> pending_;
};

}  // namespace qv
