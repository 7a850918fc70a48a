#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

// The game's persistent key-value store: 32-bit integers and strings under case-sensitive keys, kept in one
// SQLite file. Everything is cached in memory (the store is small); every set and delete is written through to
// the file before it returns. Main thread only.
class Prefs {
public:
    using ErrorSink = std::function<void(const std::string&)>;  // receives error lines for the debug log

    // Opens or creates <dataDir>/prefs.sqlite3 (creating dataDir if needed). WAL mode, synchronous=NORMAL.
    // A file that is not a readable SQLite prefs store (corrupt, wrong schema, unreadable) is moved aside to
    // prefs.sqlite3.corrupt-<N> (first free N; also its -wal/-shm) with one error line naming both paths, and a
    // fresh store is started. Never silently overwrites. If even a fresh store cannot be made, throws
    // std::runtime_error.
    Prefs(const std::filesystem::path& dataDir, ErrorSink onError);
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    int getInt(const std::string& key) const;             // absent (or stored as a string) -> 0
    void setInt(const std::string& key, int value);       // 32-bit signed; write-through at once
    std::string getString(const std::string& key) const;  // absent (or stored as int) -> ""
    void setString(const std::string& key, const std::string& value);
    void deleteKey(const std::string& key);
    bool hasKey(const std::string& key) const;
    nlohmann::json dump() const;  // one object: keys sorted, ints as numbers, strings as strings
    const std::filesystem::path& file() const;

private:
    using Value = std::variant<int, std::string>;
    enum class Opened { ok, notAStore, failed };

    Opened tryOpen(std::string& reason);
    void moveAside(const std::string& reason);
    void closeDb();
    void report(std::string line) const;
    void changed(const std::string& key);
    bool flush();
    bool writeKey(const std::string& key);

    std::filesystem::path file_;
    ErrorSink onError_;
    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> unsaved_;  // changed in memory, not yet in the file
    bool memoryOnly_ = false;                     // the file went away during the run
    sqlite3* db_ = nullptr;
    sqlite3_stmt* putInt_ = nullptr;
    sqlite3_stmt* putString_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
};

}  // namespace qv
