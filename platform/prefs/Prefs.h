// The saved state: a key-value store in one SQLite file.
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
    // Only a file that SQLite reads and finds not to be a database, damaged, or not ours (foreign application id
    // or schema) is moved aside to prefs.sqlite3.corrupt-<N> (first free N; also its -wal/-shm) with one error
    // line naming both paths, and a fresh store is started. Any other failure (too many open files, disk full,
    // I/O error, read-only disk, no permission) leaves the file as it is: the run goes on with the values that
    // could be read (or none) in memory only, says so in one error line, and the next run tries again.
    Prefs(const std::filesystem::path& dataDir, ErrorSink onError);
    // Why `dataDir` can never hold a store (it is a file, or lies under one), naming the path; "" when it can.
    static std::string unusableFolder(const std::filesystem::path& dataDir);
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    int getInt(const std::string& key) const;             // absent (or stored as a string) -> 0
    void setInt(const std::string& key, int value);       // 32-bit signed; write-through at once
    std::string getString(const std::string& key) const;  // absent (or stored as int) -> ""
    void setString(const std::string& key, const std::string& value);
    void deleteKey(const std::string& key);
    bool hasKey(const std::string& key) const;
    bool saving() const { return !memoryOnly_; }  // false: this run's changes stay in memory
    // False when a store is there but could not be read at all: the run knows nothing saved in it.
    bool storeRead() const { return !unread_; }
    // Transactions written to the file so far: a front end that must copy the file on (the browser's persisted
    // store) does so when this moves.
    unsigned long long commits() const { return commits_; }

    // Changes made while a Group lives are written together, in one transaction, when the outermost Group ends:
    // a step that changes several keys is found after a crash either whole or not at all.
    class Group {
    public:
        explicit Group(Prefs& prefs) : prefs_(prefs) { ++prefs_.grouping_; }
        ~Group() {
            if (--prefs_.grouping_ == 0) prefs_.flush();
        }
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        Prefs& prefs_;
    };

    nlohmann::json dump() const;  // one object: keys sorted, ints as numbers, strings as strings
    const std::filesystem::path& file() const;

private:
    using Value = std::variant<int, std::string>;
    enum class Opened { ok, notAStore, failed };

    // `asFound`: read the values only, from a file that nothing can write (a read-only disk), as it is.
    Opened tryOpen(std::string& reason, bool& readOnly, bool asFound = false);
    bool moveAside(const std::string& reason);  // false: it could not, and the run stays in memory
    void runInMemory(const std::string& reason, bool readOnly);
    void createStore();  // a new file of ours, empty, in WAL mode
    void closeDb();
    void report(std::string line) const;
    void changed(const std::string& key);
    bool flush();
    bool writeKey(const std::string& key);

    std::filesystem::path file_;
    ErrorSink onError_;
    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> unsaved_;  // changed in memory, not yet in the file
    bool memoryOnly_ = false;                     // the file could not be opened, or went away during the run
    bool storeRead_ = false;                      // the values of the file were read
    bool unread_ = false;                         // a store is there whose values could not be read
    unsigned long long commits_ = 0;
    int grouping_ = 0;  // live Groups: writes wait for the outermost to end
    sqlite3* db_ = nullptr;
    sqlite3_stmt* putInt_ = nullptr;
    sqlite3_stmt* putString_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
};

}  // namespace qv
