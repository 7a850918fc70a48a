// The saved state: a key-value store in one SQLite file.
#include "prefs/Prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace qv {

namespace {

// Marks a file as this game's prefs store, so that any other SQLite file is told apart before it is touched.
constexpr int kApplicationId = 0x51565046;  // "QVPF"

// Keys compare byte for byte (BINARY), so "score" and "Score" are different keys. A value is either an integer
// or a string; string bytes are kept as a BLOB so that nothing is ever re-encoded.
constexpr const char* kCreateTable =
    "CREATE TABLE prefs ("
    "key TEXT NOT NULL PRIMARY KEY COLLATE BINARY, "
    "ival INTEGER CHECK (ival BETWEEN -2147483648 AND 2147483647), "
    "sval BLOB, "
    "CHECK ((ival IS NULL) <> (sval IS NULL))"
    ") WITHOUT ROWID";

// Result codes that say "SQLite read this file and it is not a database, or a damaged one". Every other failure
// (cannot open, I/O error, disk full, read-only, permission, out of memory, busy) may pass and says nothing about
// the file, so the file is kept.
bool meansNotADatabase(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT: return true;
        default: return false;
    }
}

bool onReadOnlyDisk(const fs::path& dir) {
    struct statvfs st {};
    return ::statvfs(dir.empty() ? "." : dir.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY);
}

bool meansReadOnly(int rc, int sysErrno) { return (rc & 0xff) == SQLITE_READONLY || sysErrno == EROFS; }

bool taken(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path withSuffix(fs::path p, const std::string& suffix) {
    p += suffix;
    return p;
}

// The file as an SQLite URI that reads it as it is, writing nothing beside it.
std::string asFoundUri(const fs::path& file) {
    std::string uri = "file:";
    for (char c : file.string()) {
        if (c == '%' || c == '?' || c == '#') {
            static const char* hex = "0123456789ABCDEF";
            uri += '%';
            uri += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            uri += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

std::string bytesOf(sqlite3_stmt* s, int col) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(s, col));
    const int size = sqlite3_column_bytes(s, col);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Steps a statement that returns no rows and makes it ready for the next use.
int run(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc;
}

}  // namespace

std::string Prefs::unusableFolder(const fs::path& dataDir) {
    for (fs::path p = dataDir; !p.empty(); p = p.parent_path()) {
        std::error_code ec;
        const auto st = fs::status(p, ec);
        if (fs::exists(st)) {
            if (fs::is_directory(st)) return "";
            return p == dataDir ? "the data folder " + dataDir.string() + " is a file, not a folder"
                                : "the data folder " + dataDir.string() + " is under " + p.string() +
                                      ", which is a file, not a folder";
        }
        if (p == p.parent_path()) break;
    }
    return "";
}

Prefs::Prefs(const fs::path& dataDir, ErrorSink onError)
    : file_(dataDir / "prefs.sqlite3"), onError_(std::move(onError)) {
    if (!dataDir.empty()) {
        std::error_code ec;
        fs::create_directories(dataDir, ec);
        if (ec) {
            runInMemory("cannot create the data folder " + dataDir.string() + ": " + ec.message(),
                        ec == std::errc::read_only_file_system || onReadOnlyDisk(dataDir.parent_path()));
            return;
        }
    }
    if (!taken(file_)) createStore();
    std::string reason;
    bool readOnly = false;
    Opened result = tryOpen(reason, readOnly);
    if (result == Opened::notAStore) {
        if (!moveAside(reason)) return;
        result = tryOpen(reason, readOnly);
    }
    if (result != Opened::ok) {
        // Nothing can write a file on a read-only disk, so it is read as it lies, without its -shm; the run then
        // goes on with what is saved in it.
        if (readOnly && values_.empty() && taken(file_)) {
            std::string why;
            bool ro = true;
            if (tryOpen(why, ro, true) != Opened::ok) values_.clear();
        }
        runInMemory(reason, readOnly);
    }
}

Prefs::~Prefs() {
    flush();  // a change that failed to save earlier gets a last try
    closeDb();
}

// A new store is made whole under a name of its own and then renamed into place: one sync instead of the six that
// SQLite makes when it switches an empty file to WAL and writes the first transaction. A kill or power loss before
// the rename leaves no store (the next start makes one again); the first commit's sync of the folder (a new -wal)
// makes the rename last too. Any failure here leaves the old way: the store is made in place.
void Prefs::createStore() {
    const fs::path building = withSuffix(file_, ".new");
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(withSuffix(building, suffix), ec);
    sqlite3* db = nullptr;
    const std::string sql = "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY; BEGIN; PRAGMA application_id=" +
                            std::to_string(kApplicationId) + "; " + kCreateTable + "; COMMIT; PRAGMA journal_mode=WAL;";
    bool ok = sqlite3_open_v2(building.c_str(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                              nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    if (ok) {
        const int fd = ::open(building.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fdatasync(fd) == 0;
        if (fd >= 0) ::close(fd);
    }
    if (ok && !taken(file_)) {
        // A log or index left by a store that was removed would be read as the new file's own.
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(withSuffix(file_, suffix), ec);
        fs::rename(building, file_, ec);
    }
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(withSuffix(building, suffix), ec);
}

Prefs::Opened Prefs::tryOpen(std::string& reason, bool& readOnly, bool asFound) {
    const bool existed = taken(file_);
    bool valuesRead = false;  // a later failure still leaves the values of this file to run on
    values_.clear();

    auto fail = [&](int rc, const std::string& what) {
        const int sysErrno = db_ ? sqlite3_system_errno(db_) : 0;
        // SQLite falls back to reading a file it may not write; the failure then shows further on.
        readOnly = meansReadOnly(rc, sysErrno) || (db_ && sqlite3_db_readonly(db_, "main") == 1) ||
                   onReadOnlyDisk(file_.parent_path());
        reason = what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        // On a read-only disk the last try is a read of a file (or its -shm) that is not there: the cause is the disk.
        if (readOnly && sysErrno == ENOENT) reason += " (read-only file system)";
        else if (sysErrno != 0) reason += " (" + std::generic_category().message(sysErrno) + ")";
        closeDb();
        if (!valuesRead) values_.clear();
        return existed && meansNotADatabase(rc) ? Opened::notAStore : Opened::failed;
    };
    auto foreign = [&](const std::string& what) {
        reason = what;
        closeDb();
        values_.clear();
        return Opened::notAStore;
    };
    auto exec = [&](const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); };

    int rc = asFound
                 ? sqlite3_open_v2(asFoundUri(file_).c_str(), &db_,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                   nullptr)
                 : sqlite3_open_v2(file_.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                       SQLITE_OPEN_EXRESCODE,
                                   nullptr);
    if (rc != SQLITE_OK) return fail(rc, "open");
    sqlite3_busy_timeout(db_, 1000);  // only while opening; during play the main thread never waits on a lock
    // Until the file is known to be ours, closing must not checkpoint a WAL into it: a foreign or damaged file
    // is moved aside exactly as it was found.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    sqlite3_stmt* s = nullptr;
    auto prepare = [&](const char* sql) {
        sqlite3_finalize(s);
        s = nullptr;
        return sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
    };
    struct Finalize {
        sqlite3_stmt*& s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{s};

    if ((rc = prepare("PRAGMA application_id")) != SQLITE_OK) return fail(rc, "reading the header");
    if ((rc = sqlite3_step(s)) != SQLITE_ROW) return fail(rc, "reading the header");
    const int appId = sqlite3_column_int(s, 0);

    if ((rc = prepare("SELECT type, name, sql FROM sqlite_schema")) != SQLITE_OK) return fail(rc, "reading the schema");
    int objects = 0;
    bool ourTable = false;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++objects;
        if (bytesOf(s, 0) == "table" && bytesOf(s, 1) == "prefs" && bytesOf(s, 2) == kCreateTable) ourTable = true;
    }
    if (rc != SQLITE_DONE) return fail(rc, "reading the schema");

    const bool fresh = objects == 0 && appId == 0;  // a new (or zero-length) file: nothing in it to keep
    if (!fresh) {
        if (appId != kApplicationId)
            return foreign("a foreign SQLite file (application id " + std::to_string(appId) + ")");
        if (!ourTable) return foreign("unexpected schema");

        if ((rc = prepare("PRAGMA quick_check")) != SQLITE_OK) return fail(rc, "checking the file");
        if ((rc = sqlite3_step(s)) != SQLITE_ROW) return fail(rc, "checking the file");
        if (std::string verdict = bytesOf(s, 0); verdict != "ok") {
            if (verdict.size() > 200) verdict.resize(200);
            return foreign("damaged: " + verdict);
        }

        if ((rc = prepare("SELECT key, ival, sval FROM prefs")) != SQLITE_OK) return fail(rc, "reading the values");
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const int keyType = sqlite3_column_type(s, 0), intType = sqlite3_column_type(s, 1),
                      strType = sqlite3_column_type(s, 2);
            std::string key = bytesOf(s, 0);
            if (keyType == SQLITE_TEXT && intType == SQLITE_INTEGER && strType == SQLITE_NULL) {
                const sqlite3_int64 v = sqlite3_column_int64(s, 1);
                if (v < INT32_MIN || v > INT32_MAX) return foreign("integer out of range under \"" + key + "\"");
                values_.emplace(std::move(key), Value(std::in_place_index<0>, static_cast<int>(v)));
            } else if (keyType == SQLITE_TEXT && intType == SQLITE_NULL &&
                       (strType == SQLITE_BLOB || strType == SQLITE_TEXT)) {
                values_.emplace(std::move(key), Value(std::in_place_index<1>, bytesOf(s, 2)));
            } else {
                return foreign("unexpected row under \"" + key + "\"");
            }
        }
        if (rc != SQLITE_DONE) return fail(rc, "reading the values");
    }
    valuesRead = storeRead_ = true;
    sqlite3_finalize(s);
    s = nullptr;
    if (asFound) {
        closeDb();
        return Opened::ok;
    }

    // From here on the file is ours (or new).
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if ((rc = prepare("PRAGMA journal_mode=WAL")) != SQLITE_OK) return fail(rc, "switching to WAL");
    rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return fail(rc, "switching to WAL");
    if (bytesOf(s, 0) != "wal")
        report("Prefs: " + file_.string() + " stays in journal mode " + bytesOf(s, 0) + " (WAL not available)");
    sqlite3_finalize(s);
    s = nullptr;
    if ((rc = exec("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc, "setting synchronous");

    if (fresh) {
        const std::string create = "BEGIN; PRAGMA application_id=" + std::to_string(kApplicationId) + "; " +
                                   kCreateTable + "; COMMIT;";
        if ((rc = exec(create.c_str())) != SQLITE_OK) return fail(rc, "creating the store");
    }

    auto keep = [&](const char* sql, sqlite3_stmt*& out) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr);
    };
    if ((rc = keep("INSERT INTO prefs (key, ival, sval) VALUES (?1, ?2, NULL) "
                   "ON CONFLICT (key) DO UPDATE SET ival = excluded.ival, sval = NULL",
                   putInt_)) != SQLITE_OK ||
        (rc = keep("INSERT INTO prefs (key, ival, sval) VALUES (?1, NULL, ?2) "
                   "ON CONFLICT (key) DO UPDATE SET ival = NULL, sval = excluded.sval",
                   putString_)) != SQLITE_OK ||
        (rc = keep("DELETE FROM prefs WHERE key = ?1", erase_)) != SQLITE_OK ||
        (rc = keep("BEGIN", begin_)) != SQLITE_OK || (rc = keep("COMMIT", commit_)) != SQLITE_OK)
        return fail(rc, "preparing statements");

    sqlite3_busy_timeout(db_, 0);
    return Opened::ok;
}

bool Prefs::moveAside(const std::string& reason) {
    fs::path aside;
    for (int n = 1;; ++n) {
        aside = withSuffix(file_, ".corrupt-" + std::to_string(n));
        if (!taken(aside) && !taken(withSuffix(aside, "-wal")) && !taken(withSuffix(aside, "-shm"))) break;
    }
    std::error_code ec;
    fs::rename(file_, aside, ec);
    if (ec) {
        runInMemory("it is not a readable prefs store (" + reason + ") and cannot be moved aside to " + aside.string() +
                        ": " + ec.message(),
                    ec == std::errc::read_only_file_system);
        return false;
    }
    // A log or index left beside a fresh file would be read as part of it, so they go along or nothing starts.
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path from = withSuffix(file_, suffix);
        if (!taken(from)) continue;
        fs::rename(from, withSuffix(aside, suffix), ec);
        if (ec) {
            runInMemory("moved it to " + aside.string() + " but cannot move " + from.string() + ": " + ec.message(),
                        ec == std::errc::read_only_file_system);
            return false;
        }
    }
    report("Prefs: " + file_.string() + " is not a readable prefs store (" + reason + "); moved it to " +
           aside.string() + " and started a fresh store");
    return true;
}

void Prefs::runInMemory(const std::string& reason, bool readOnly) {
    memoryOnly_ = true;
    unread_ = !storeRead_ && taken(file_);
    report("Prefs: " + std::string(readOnly ? "the disk or the file is read-only: " : "") + "cannot open " +
           file_.string() + " (" + reason + "); the file is left as it is, this run keeps " +
           (values_.empty() ? "its changes" : "the values read from it and its changes") +
           " in memory only, nothing is saved, and the next start tries again" +
           (unread_ ? "; nothing saved in it could be read, so this run plays as a new player: no link, no progress"
                    : ""));
}

void Prefs::closeDb() {
    for (sqlite3_stmt** s : {&putInt_, &putString_, &erase_, &begin_, &commit_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Prefs::report(std::string line) const {
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';  // one report is one log line, whatever a key or SQLite says
    if (onError_) onError_(line);
}

int Prefs::getInt(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : 0;
}

std::string Prefs::getString(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return {};
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string();
}

void Prefs::setInt(const std::string& key, int value) {
    values_.insert_or_assign(key, Value(std::in_place_index<0>, value));
    changed(key);
}

void Prefs::setString(const std::string& key, const std::string& value) {
    values_.insert_or_assign(key, Value(std::in_place_index<1>, value));
    changed(key);
}

void Prefs::deleteKey(const std::string& key) {
    values_.erase(key);
    changed(key);
}

bool Prefs::hasKey(const std::string& key) const { return values_.find(key) != values_.end(); }

nlohmann::json Prefs::dump() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        if (const int* i = std::get_if<int>(&value)) out[key] = *i;
        else out[key] = std::get<std::string>(value);
    }
    return out;
}

const fs::path& Prefs::file() const { return file_; }

void Prefs::changed(const std::string& key) {
    unsaved_.insert(key);
    if (grouping_ == 0) flush();
}

// Writes every unsaved change in one transaction. The memory copy is always the truth for this run: a change that
// cannot be written (disk full, file locked by another process) is reported, stays in memory and is tried again
// with the next change and when the store closes.
//
// Durability: in WAL mode with synchronous=NORMAL a commit has been handed to the OS (written to the -wal file)
// by the time it returns, so it survives the game process being killed at any moment after; only an OS crash or
// power loss can lose the last commits, which is the trade we take for ~30 us per set instead of a sync each time.
bool Prefs::flush() {
    if (memoryOnly_ || unsaved_.empty() || !db_) return unsaved_.empty();

    // SQLite keeps writing happily into a file that was deleted or replaced under it; nothing written there would
    // ever be read again, so that case is reported once and the rest of the run stays in memory.
    int moved = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
        memoryOnly_ = true;
        report("Prefs: " + file_.string() +
               " was removed or replaced while the game ran; changes are kept in memory for this run only");
        return false;
    }

    bool ok = run(begin_) == SQLITE_DONE;
    for (auto it = unsaved_.begin(); ok && it != unsaved_.end(); ++it) ok = writeKey(*it);
    ok = ok && run(commit_) == SQLITE_DONE;
    if (ok) {
        unsaved_.clear();
        ++commits_;
        return true;
    }

    const std::string why = sqlite3_errmsg(db_);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    std::string keys;
    for (const std::string& k : unsaved_) keys += (keys.empty() ? "\"" : ", \"") + k + "\"";
    report("Prefs: could not save " + keys + " to " + file_.string() + " (" + why +
           "); kept in memory, will try again with the next change");
    return false;
}

bool Prefs::writeKey(const std::string& key) {
    sqlite3_stmt* s = nullptr;
    auto it = values_.find(key);
    if (it == values_.end()) {
        s = erase_;
    } else if (const int* i = std::get_if<int>(&it->second)) {
        s = putInt_;
        sqlite3_bind_int(s, 2, *i);
    } else {
        s = putString_;
        const std::string& v = std::get<std::string>(it->second);
        sqlite3_bind_blob64(s, 2, v.data(), v.size(), SQLITE_STATIC);  // data() is never null: "" stays ""
    }
    sqlite3_bind_text64(s, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    return run(s) == SQLITE_DONE;
}

}  // namespace qv
