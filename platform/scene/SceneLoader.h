// The scene loader: scene files and prefabs into objects and components.
#pragma once
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

class Component;
class Engine;
class SceneObject;

// A scene file that cannot be loaded; the message names the file, object, component and field.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct BuiltScene {
    std::vector<std::unique_ptr<SceneObject>> objects;  // every object, file order
    std::vector<SceneObject*> roots;
};

// Builds a scene's objects from its JSON without putting them in the world: create every object and component,
// then set every field and resolve every reference. Throws SceneError.
BuiltScene buildScene(Engine& engine, const nlohmann::json& scene, const std::string& file);
nlohmann::json readJsonFile(const std::string& file);  // throws SceneError

// Files as last read, each by its full path with its text: reading a file whose text has not changed since gives the
// value parsed then, so a load that takes the same file again (the town, in every level) neither parses it again nor
// frees the old value in its frame. The scene manager keeps one for the scene and prefab files.
class ReadFiles {
public:
    // Files at least this large are worth reading ahead: parsing one shows in the frame that loads it.
    static constexpr std::size_t kReadAheadBytes = std::size_t{16} << 10;

    ReadFiles() = default;
    ReadFiles(const ReadFiles&) = delete;
    ReadFiles& operator=(const ReadFiles&) = delete;
    ~ReadFiles();

    // The file's value, as readJsonFile(path) gives it (and throwing as it does); valid until the next read of the
    // same file.
    const nlohmann::json& read(const std::string& path);
    // Reads and parses on a worker thread the large files (kReadAheadBytes and more) among the scene files and the
    // prefab files they instance, for a later read to take (when their text is still the same). A file that cannot
    // be read is left to the load, which reports it. Does nothing where there are no threads (the browser).
    void readAhead(const std::filesystem::path& scenesFolder, const std::vector<std::filesystem::path>& sceneFiles);

private:
    struct File {
        std::string text;
        nlohmann::json value;
    };
    std::map<std::string, File> files_;
    struct Ahead {  // what the worker has read, shared with it
        std::mutex mutex;
        std::condition_variable ready;
        std::map<std::string, std::optional<File>> done;  // nothing for a file it could not read or parse
    };
    std::set<std::string> aheadFiles_;  // the worker's files that no read has taken yet
    std::shared_ptr<Ahead> ahead_;
    std::future<void> worker_;
};

// Files held in memory in place of their text on disk (an editor's unsaved level): a scene or prefab file whose full
// path is here is built from this JSON instead of being read.
class FileStandIns {
public:
    void hold(const std::string& fullPath, nlohmann::json content) { files_[fullPath] = std::move(content); }
    void drop(const std::string& fullPath) { files_.erase(fullPath); }
    const nlohmann::json* find(const std::string& fullPath) const {
        auto it = files_.find(fullPath);
        return it == files_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, nlohmann::json> files_;
};
// The one name of a file however it is reached (links and ".." resolved), as the stand-ins and cycle checks know it.
std::string fullFilePath(const std::string& file);

// Sets one field of a live component as a component entry of `file` would set it, with the loader's checks and
// messages (naming `file`, the object, component and field). A reference resolves among the objects below
// `fileRoot` first (as the file writes them), then by scene path. Throws SceneError; a refused value may be half
// set (a checked text is checked once set), so the caller sets the old value again.
void setFieldAsLoaded(Engine& engine, Component& component, const std::string& field, const nlohmann::json& value,
                      const std::string& file, const SceneObject* fileRoot);

}  // namespace qv
