// The saved state in a real SQLite file: values, damaged files, failures.
#include "prefs/Prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "support/SqliteFaults.h"

namespace fs = std::filesystem;
using qv::Prefs;
using qv::test::SqliteFaults;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string and no
// error, because the iterator over a failed stream equals the end iterator at once.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's content. The folder must already exist, since an ofstream creates the file
// but not its parents; tests that plant a file inside dir_ create that folder first.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A second, plain connection to a file, to build foreign files and to hold locks.
struct RawDb {
    // sqlite3_open creates a missing database, so a RawDb on a new path followed by a CREATE TABLE
    // is enough to build a foreign file.
    explicit RawDb(const fs::path& p) {
        if (sqlite3_open(p.c_str(), &db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
    // Closing a connection that is inside a transaction rolls it back, so destroying a RawDb also
    // gives up a lock taken with BEGIN IMMEDIATE.
    ~RawDb() { sqlite3_close(db); }
    // Runs one or more statements separated by semicolons and throws on the first that fails, with
    // its SQL in the message.
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The text belongs to SQLite, so it is copied before sqlite3_free releases it.
            std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(msg + " in " + sql);
        }
    }
    // The integer stored under key, or nullopt if the file has no such row.
    std::optional<long long> storedInt(const std::string& key) {
        // This connection is separate from the store's, so it sees what has been committed to the
        // file and not what a Prefs still holds in memory. That lets a test tell a saved value
        // from a pending one.
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT ival FROM prefs WHERE key = ?1", -1, &s, nullptr);
        // Bound parameters count from 1, while the result columns read below count from 0.
        sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        std::optional<long long> v;
        if (sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return v;
    }
    sqlite3* db = nullptr;
};

// Each test gets its own fixture object and its own temporary folder. errors_ gathers the lines
// reported by all stores the test opens, so the expected counts run on across reopenings unless
// the test clears the list.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place with the name it picked, so it needs a writable
        // buffer, and tmpl afterwards holds the path of the real folder.
        std::string tmpl = (fs::temp_directory_path() / "qv-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        dir_ = root_ / "data";  // not there yet: the store creates it
        file_ = dir_ / "prefs.sqlite3";
    }
    void TearDown() override { fs::remove_all(root_); }

    std::unique_ptr<Prefs> open() {
        // The callback keeps a pointer to the fixture, so a store must be gone before the fixture
        // is. Tests hold it in a local variable, which also lets a line reported while closing
        // still reach errors_.
        return std::make_unique<Prefs>(dir_, [this](const std::string& line) { errors_.push_back(line); });
    }

    // Runs check on the store that was written, then again on a fresh instance reading the same file.
    void checkLiveAndReopened(const std::function<void(Prefs&)>& write,
                              const std::function<void(const Prefs&)>& check) {
        auto p = open();
        write(*p);
        {
            SCOPED_TRACE("same run");
            check(*p);
        }
        // Closed explicitly first: in "p = open()" alone the new store would be built before the
        // old one is destroyed, and both would have the file open at once.
        p.reset();
        p = open();
        {
            SCOPED_TRACE("after reopening");
            check(*p);
        }
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(errors_.empty()) << errors_.front();
    }

    fs::path root_, dir_, file_;
    std::vector<std::string> errors_;
};

using Stored = std::variant<int, std::string>;

// The alternative held by the variant picks the setter, so one table of cases can mix both kinds.
void put(Prefs& p, const std::string& key, const Stored& v) {
    if (const int* i = std::get_if<int>(&v)) p.setInt(key, *i);
    else p.setString(key, std::get<std::string>(v));
}

// Checks the value through the getter of its own kind and also that the other getter gives its
// default. A key that kept an old value of the other kind would fail here.
void expectHolds(const Prefs& p, const std::string& key, const Stored& v) {
    SCOPED_TRACE("key \"" + key + "\"");
    EXPECT_TRUE(p.hasKey(key));
    if (const int* i = std::get_if<int>(&v)) {
        EXPECT_EQ(p.getInt(key), *i);
        EXPECT_EQ(p.getString(key), "");  // the other kind reads as absent
    } else {
        EXPECT_EQ(p.getString(key), std::get<std::string>(v));
        EXPECT_EQ(p.getInt(key), 0);
    }
}

TEST_F(PrefsTest, FreshStoreReadsEveryKeyAsAbsent) {
    auto p = open();
    EXPECT_EQ(p->file(), file_);
    EXPECT_TRUE(fs::exists(file_));
    // The getters answer 0 and "" both for an absent key and for a stored 0 or empty string, so
    // hasKey is what tells the two apart.
    for (const std::string key : {"score", "Test1", "", "never written"}) {
        EXPECT_EQ(p->getInt(key), 0) << key;
        EXPECT_EQ(p->getString(key), "") << key;
        EXPECT_FALSE(p->hasKey(key)) << key;
    }
    EXPECT_EQ(p->dump(), nlohmann::json::object());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(PrefsTest, ValuesKeepTheirExactBytesAndRange) {
    // Values at the edges of int and strings that break careless handling: the NUL case passes its
    // length 3, as the constructor from a plain literal would stop at "a", and the quoted texts
    // would change a statement if they were pasted into it.
    const std::vector<std::pair<std::string, Stored>> cases = {
        {"min", INT_MIN},
        {"max", INT_MAX},
        {"zero", 0},
        {"minus one", -1},
        {"empty", std::string()},
        {"utf8", std::string("Grüße aus Köln 🚚")},
        {"embedded nul", std::string("a\0b", 3)},
        {"not utf8", std::string("\xff\xfe\x80")},
        {"sql", std::string("'); DROP TABLE prefs; --")},
        {"long", std::string(100000, 'x')},
        {"", std::string("the empty key")},
        {"k'\"; DELETE FROM prefs; --", 7},
        {"ключ", 8},
    };
    checkLiveAndReopened(
        [&](Prefs& p) {
            for (const auto& [key, v] : cases) put(p, key, v);
        },
        [&](const Prefs& p) {
            for (const auto& [key, v] : cases) expectHolds(p, key, v);
            // The count shows that no two keys were merged and no extra row appeared. Only the
            // size is taken, because turning the object into text would make nlohmann::json throw
            // on the value that is not UTF-8.
            EXPECT_EQ(p.dump().size(), cases.size());
        });
}

TEST_F(PrefsTest, KeysAreCaseSensitive) {
    // The ASCII spellings catch a comparison that folds A to Z, as SQLite's NOCASE does; the
    // accented pair catches one that folds Unicode letters too.
    const std::vector<std::pair<std::string, Stored>> cases = {
        {"score", 1}, {"Score", 2}, {"SCORE", 3}, {"Test1", std::string("ab")}, {"test1", std::string("cd")},
        {"é", 4},     {"É", 5},
    };
    checkLiveAndReopened(
        [&](Prefs& p) {
            for (const auto& [key, v] : cases) put(p, key, v);
        },
        [&](const Prefs& p) {
            for (const auto& [key, v] : cases) expectHolds(p, key, v);
            // A fourth spelling that was not written: a lookup that ignored case would find one of
            // the other three.
            EXPECT_FALSE(p.hasKey("sCORE"));
            EXPECT_EQ(p.dump().size(), cases.size());
        });
}

TEST_F(PrefsTest, SetReplacesValueAndKind) {
    struct Case {
        Stored first, second;
    };
    // Covers a change of kind in both directions, a new value of the same kind, and an emptied
    // string. In the last pair the number 0 and the text "0" look alike, so a store that converted
    // between them would be caught.
    const std::vector<Case> cases = {
        {5, std::string("five")}, {std::string("five"), 5}, {5, -6}, {std::string("a"), std::string("")},
        {0, std::string("0")},
    };
    checkLiveAndReopened(
        [&](Prefs& p) {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                // Each case has its own key, k0 to k4, and both writes go to it, so the check
                // further down must find the second value and its kind.
                put(p, "k" + std::to_string(i), cases[i].first);
                put(p, "k" + std::to_string(i), cases[i].second);
            }
        },
        [&](const Prefs& p) {
            for (std::size_t i = 0; i < cases.size(); ++i) expectHolds(p, "k" + std::to_string(i), cases[i].second);
        });
}

TEST_F(PrefsTest, DeleteMakesKeyAbsent) {
    checkLiveAndReopened(
        [](Prefs& p) {
            p.setInt("NoUpdate", 1);
            p.setString("Terms", "accepted");
            p.setInt("again", 1);
            p.deleteKey("NoUpdate");
            p.deleteKey("Terms");
            // Deleting an absent key must neither report an error nor leave a row behind.
            p.deleteKey("never there");
            p.deleteKey("again");
            p.setString("again", "back");
        },
        [](const Prefs& p) {
            EXPECT_FALSE(p.hasKey("NoUpdate"));
            EXPECT_EQ(p.getInt("NoUpdate"), 0);
            EXPECT_FALSE(p.hasKey("Terms"));
            EXPECT_EQ(p.getString("Terms"), "");
            EXPECT_FALSE(p.hasKey("never there"));
            expectHolds(p, "again", std::string("back"));
            // Three keys were written and deleted, and "again" was then written once more with the
            // other kind, which leaves one.
            EXPECT_EQ(p.dump().size(), 1u);
        });
}

TEST_F(PrefsTest, DumpIsOneObjectSortedByteWise) {
    auto p = open();
    p->setInt("b", 1);
    p->setString("B", "x");
    p->setString("a", "");
    p->setInt("\xc3\x84", -5);  // "Ä" sorts after every ASCII key
    p->setInt("score", INT_MIN);
    // The order follows the first bytes: B is 0x42, a 0x61, b 0x62, s 0x73, and the two-byte
    // letter starts with 0xC3. An order that ignored case would put "a" before "B".
    EXPECT_EQ(p->dump().dump(), R"({"B":"x","a":"","b":1,"score":-2147483648,"Ä":-5})");
}

TEST_F(PrefsTest, ChangesSurviveTheProcessBeingKilledRightAfter) {
    fs::create_directories(dir_);
    // The fork comes before this process opens the store, because an SQLite connection must not be
    // carried across a fork.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        try {
            Prefs p(dir_, {});
            p.setInt("NoUpdate", 1);
            p.setInt("score", 4200);
            p.setString("Test1", "ab12");
            p.setInt("Levels", 3);
            p.setString("Levels", "kind changed");
            p.deleteKey("NoUpdate");
            // SIGKILL cannot be caught, so the destructor of p does not run and nothing is saved
            // by a clean close.
            raise(SIGKILL);
        } catch (...) {}
        // Reached only if something above threw. _exit keeps the child from returning into the
        // test runner, and the parent sees an exit code where it expects a signal.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    // No clean close happened: the changes are only in the write-ahead log.
    EXPECT_TRUE(fs::exists(fs::path(file_.string() + "-wal")));

    auto p = open();
    expectHolds(*p, "score", 4200);
    expectHolds(*p, "Test1", std::string("ab12"));
    expectHolds(*p, "Levels", std::string("kind changed"));
    EXPECT_FALSE(p->hasKey("NoUpdate"));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(PrefsTest, UnreadableFilesAreMovedAsideAndAFreshStoreStarts) {
    // make builds the broken file at the given path; withWal adds a log beside it, to see that the
    // log moves along with its database.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool withWal;
    };
    const std::vector<Case> cases = {
        {"garbage bytes", [](const fs::path& f) { writeBytes(f, std::string(5000, '\x5a') + "not a database"); }, true},
        {"foreign schema",
         [](const fs::path& f) {
             RawDb db(f);
             db.exec("CREATE TABLE scores (player TEXT, points INTEGER); INSERT INTO scores VALUES ('x', 1)");
         },
         false},
        {"our id but other columns",
         [](const fs::path& f) {
             RawDb db(f);
             // The application id matches here, so the store has to look at the columns as well to
             // refuse the file.
             db.exec("PRAGMA application_id=" + std::to_string(0x51565046) +
                     "; CREATE TABLE prefs (key TEXT PRIMARY KEY, value); INSERT INTO prefs VALUES ('score', 1)");
         },
         false},
        {"damaged store",
         [](const fs::path& f) {
             {
                 Prefs p(f.parent_path(), {});
                 // Fifty values of 100 characters are 5000 bytes before keys and overhead, more
                 // than one 4096-byte page holds, so the table spreads over several pages.
                 for (int i = 0; i < 50; ++i) p.setString("key" + std::to_string(i), std::string(100, 'v'));
             }
             std::string bytes = readBytes(f);
             // A failed ASSERT leaves just this lambda, not the test. The size check also keeps
             // the replacement below, bytes 4096 to 4159, inside the file.
             ASSERT_GT(bytes.size(), 8192u);
             bytes.replace(4096, 64, std::string(64, '\xff'));  // the header of the table's root page
             writeBytes(f, bytes);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the folder for each case frees the name ending in .corrupt-1 again, and
        // clearing errors_ makes the count of one hold per case.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        errors_.clear();
        c.make(file_);
        const fs::path wal = file_.string() + "-wal";
        if (c.withWal) writeBytes(wal, "leftover log");
        const std::string before = readBytes(file_);

        const fs::path aside = file_.string() + ".corrupt-1";
        {
            auto p = open();
            ASSERT_EQ(errors_.size(), 1u);
            EXPECT_NE(errors_[0].find(file_.string()), std::string::npos) << errors_[0];
            EXPECT_NE(errors_[0].find(aside.string()), std::string::npos) << errors_[0];
            EXPECT_EQ(errors_[0].find('\n'), std::string::npos) << "one line: " << errors_[0];
            EXPECT_EQ(p->dump(), nlohmann::json::object());
            p->setInt("score", 200);
        }
        // The copy must equal the file byte for byte: it is moved, not repaired or rewritten.
        EXPECT_EQ(readBytes(aside), before);
        if (c.withWal) { EXPECT_EQ(readBytes(aside.string() + "-wal"), "leftover log"); }

        auto p = open();
        EXPECT_EQ(errors_.size(), 1u) << "the fresh store opens cleanly";
        EXPECT_EQ(p->dump(), (nlohmann::json{{"score", 200}}));
    }
}

TEST_F(PrefsTest, MovingAsideNeverOverwritesEarlierCopies) {
    fs::create_directories(dir_);
    writeBytes(file_, "fourth broken file");
    const std::string base = file_.string() + ".corrupt-";
    // Numbers 1, 2 and 3 are each taken by a different one of the three names a database can have:
    // the file, its -wal and its -shm. One taken name rules out the number, so 4 is the first free
    // one.
    writeBytes(base + "1", "first");
    writeBytes(base + "2-wal", "log of the second");
    writeBytes(base + "3-shm", "index of the third");

    auto p = open();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(base + "4"), std::string::npos) << errors_[0];
    EXPECT_EQ(readBytes(base + "1"), "first");
    EXPECT_EQ(readBytes(base + "2-wal"), "log of the second");
    EXPECT_EQ(readBytes(base + "3-shm"), "index of the third");
    // Number 2 must stay unused although no main file has it, since SQLite would take the old log
    // beside it as belonging to a database put there.
    EXPECT_FALSE(fs::exists(base + "2"));
    EXPECT_FALSE(fs::exists(base + "3"));
    EXPECT_EQ(readBytes(base + "4"), "fourth broken file");
}

// A store that cannot be opened for a reason that may pass is never taken for a broken one: the file stays as it
// is, the run goes on in memory (with the values it could read) and says so, and the next start opens it again.
TEST_F(PrefsTest, PassingFailuresKeepTheFileAndTheRunGoesOnInMemory) {
    struct Case {
        const char* name;
        // An empty function selects the descriptor limit of NoFiles in place of an injected fault.
        std::function<void(SqliteFaults&)> fault;  // set up just before the store opens
        int readOnly = 0;                          // the message says it is read-only: 1 yes, 0 no, -1 either
        bool skipAsRoot = false;
        bool valuesRead = false;  // the failure comes after the values were read
    };
    struct NoFiles {  // a real limit: not one more file descriptor
        rlimit saved{};
        NoFiles() {
            getrlimit(RLIMIT_NOFILE, &saved);
            // dup returns the lowest free descriptor, so all below it are in use. The limit is one
            // above the highest number allowed: with next at 7, descriptors 0 to 6 stay valid and
            // the next open, which needs 7, fails.
            const int next = ::dup(0);
            ::close(next);
            rlimit low = saved;
            low.rlim_cur = static_cast<rlim_t>(next);
            // Only the soft limit is lowered, so the destructor can raise it again without special
            // rights.
            setrlimit(RLIMIT_NOFILE, &low);
        }
        ~NoFiles() { setrlimit(RLIMIT_NOFILE, &saved); }
    };
    const std::vector<Case> cases = {
        {"too many open files", {}},
        {"I/O error on reading", [](SqliteFaults& f) { f.onRead([](int) { return EIO; }); }},
        {"disk full", [](SqliteFaults& f) { f.onWrite([](int) { return ENOSPC; }); }},
        {"disk full on a store without a write-ahead log",
         [this](SqliteFaults& f) {
             // The temporary connection closes at the end of this statement, before the write
             // fault is set, so its own change of the journal mode still succeeds.
             RawDb(file_).exec("PRAGMA journal_mode=DELETE");  // reading it writes nothing; switching to WAL does
             f.onWrite([](int) { return ENOSPC; });
         },
         0, false, true},
        {"read-only disk",
         [](SqliteFaults& f) { f.onOpen([](int flags) { return flags & (O_RDWR | O_WRONLY | O_CREAT) ? EROFS : 0; }); },
         1, false, true},
        {"read-only data folder",
         [this](SqliteFaults&) { fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec); }, -1, true},
        {"no permission to read the file", [this](SqliteFaults&) { fs::permissions(file_, fs::perms::none); }, -1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.skipAsRoot && geteuid() == 0) continue;  // root writes anywhere
        fs::remove_all(dir_);
        errors_.clear();
        {
            auto p = open();
            p->setInt("score", 4200);
            p->setString("Test1", "ab12");
        }
        std::string before;
        {
            // Declared before the store, so it is destroyed after it: the store also closes with
            // the injected fault still in force.
            std::optional<SqliteFaults> faults;
            std::optional<NoFiles> noFiles;
            if (c.fault) c.fault(faults.emplace());
            before = readBytes(file_);  // as the store finds it
            // The limit is set after the read above, which needs a descriptor of its own, and
            // right before the store opens.
            if (!c.fault) noFiles.emplace();
            auto p = open();
            // Lifted as soon as the open has returned. The store must stay in memory for the rest
            // of the run even though files could be opened again.
            noFiles.reset();
            ASSERT_EQ(errors_.size(), 1u);
            const std::string& e = errors_[0];
            EXPECT_NE(e.find(file_.string()), std::string::npos) << e;
            EXPECT_NE(e.find("left as it is"), std::string::npos) << e;
            EXPECT_NE(e.find("in memory only"), std::string::npos) << e;
            if (c.readOnly >= 0) { EXPECT_EQ(e.find("read-only") != std::string::npos, c.readOnly == 1) << e; }
            EXPECT_FALSE(p->saving());
            EXPECT_EQ(e.find("No such file"), std::string::npos) << e;  // a cause that is not the cause
            // A player whose saved state is not read plays as a new one, and the line says so.
            EXPECT_EQ(e.find("this run plays as a new player") != std::string::npos, !c.valuesRead) << e;
            if (c.valuesRead) {  // what could be read before the failure is what the run goes on with
                EXPECT_NE(e.find("the values read from it"), std::string::npos) << e;
                expectHolds(*p, "Test1", std::string("ab12"));
            }
            p->setInt("score", 1);  // the run goes on with the value in memory
            EXPECT_EQ(p->getInt("score"), 1);
            EXPECT_EQ(errors_.size(), 1u) << "said once";
        }
        // Undoes the permission cases, so that the store can open again below and the next case
        // can empty the folder.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_FALSE(fs::exists(file_.string() + ".corrupt-1"));
        EXPECT_EQ(readBytes(file_), before);

        auto p = open();  // the cause has passed: the next start has the saved values
        EXPECT_EQ(errors_.size(), 1u);
        EXPECT_TRUE(p->saving());
        expectHolds(*p, "score", 4200);
        expectHolds(*p, "Test1", std::string("ab12"));
    }
}

TEST_F(PrefsTest, NoDataFolderMeansARunInMemory) {
    // root_ exists, so a plain file can take the place of the folder. The store can then not
    // create its directory, and it must not remove the file to make room.
    writeBytes(dir_, "a file where the data folder should be");
    auto p = open();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("in memory only"), std::string::npos) << errors_[0];
    p->setInt("score", 2);
    EXPECT_EQ(p->getInt("score"), 2);
    EXPECT_EQ(readBytes(dir_), "a file where the data folder should be");
}

TEST_F(PrefsTest, FailedWriteIsReportedKeptInMemoryAndRetried) {
    auto p = open();
    p->setInt("score", 1);
    auto other = std::make_unique<RawDb>(file_);
    // Takes the write lock without changing anything; ROLLBACK or closing the connection gives it
    // back.
    other->exec("BEGIN IMMEDIATE");  // another writer holds the lock: our writes fail at once

    p->setInt("score", 200);
    p->setString("Test1", "ab");
    // Outside a group each change is saved by itself, so two failed changes give two reports,
    // while the getters already answer with the new values.
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_NE(errors_[0].find("\"score\""), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[1].find("\"Test1\""), std::string::npos) << errors_[1];
    EXPECT_EQ(p->getInt("score"), 200);
    EXPECT_EQ(p->getString("Test1"), "ab");

    other->exec("ROLLBACK");
    p->setInt("Levels", 2);  // the next change saves everything still pending
    EXPECT_EQ(errors_.size(), 2u);
    // Nothing set "score" again after the lock was released, so 200 can only have come from the
    // pending change.
    EXPECT_EQ(other->storedInt("score"), 200);
    EXPECT_EQ(other->storedInt("Levels"), 2);

    other->exec("BEGIN IMMEDIATE");
    p->deleteKey("Levels");
    EXPECT_EQ(errors_.size(), 3u);
    // The lock has to go before the store closes, or the last save would fail as well and "Levels"
    // would be back on the next open.
    other.reset();
    p.reset();  // closing saves what is still pending

    p = open();
    EXPECT_EQ(errors_.size(), 3u);
    expectHolds(*p, "score", 200);
    expectHolds(*p, "Test1", std::string("ab"));
    EXPECT_FALSE(p->hasKey("Levels"));
}

// A write of a group that fails takes the whole group with it, however the writes after it go.
TEST_F(PrefsTest, AGroupWithOneFailedWriteSavesNoneOfItUntilAllCan) {
    auto p = open();
    p->setInt("score", 2500);
    RawDb other(file_);
    // RAISE(ABORT) undoes the one refused statement but leaves the transaction open, so a later
    // write in it could still succeed and be committed alone. That is the half-saved purchase this
    // test rules out.
    other.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'buyed1' BEGIN SELECT RAISE(ABORT, 'no'); "
        "END");
    {
        // The block ends the group before the checks, which expect one report for both keys and
        // not one for each.
        Prefs::Group purchase(*p);
        p->setInt("buyed1", 1);   // refused
        p->setInt("score", 500);  // written after it
    }
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("\"buyed1\", \"score\""), std::string::npos) << errors_[0];
    // The write of 500 was not refused itself, yet the file must keep 2500, since its partner was
    // not saved.
    EXPECT_EQ(other.storedInt("score"), 2500);
    EXPECT_EQ(other.storedInt("buyed1"), std::nullopt);

    other.exec("DROP TRIGGER refuse");
    // Any later change takes the pending group along: the file goes from 2500 without "buyed1" to
    // 500 with it set to 1.
    p->setInt("Levels", 2);
    EXPECT_EQ(other.storedInt("score"), 500);
    EXPECT_EQ(other.storedInt("buyed1"), 1);
    EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(PrefsTest, RemovedFileIsReportedOnceAndTheRunGoesOnInMemory) {
    auto p = open();
    p->setInt("score", 1);
    // On POSIX systems removing an open file takes away just its name, and writes through the open
    // descriptor still succeed. SQLite need not report an error, so the store has to notice the
    // loss itself.
    fs::remove(file_);

    p->setInt("score", 200);
    p->setString("Terms", "accepted");
    p->deleteKey("NoUpdate");
    // Three changes follow the removal, but the loss is told once, unlike a locked file, where
    // each failed change is reported.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(file_.string()), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("removed"), std::string::npos) << errors_[0];
    expectHolds(*p, "score", 200);
    expectHolds(*p, "Terms", std::string("accepted"));

    p.reset();
    p = open();  // next start: a fresh store, and nothing of the lost file's log leaks into it
    EXPECT_EQ(errors_.size(), 1u);
    // Neither the 1 saved before the removal nor the values kept in memory after it may turn up in
    // the new store.
    EXPECT_EQ(p->dump(), nlohmann::json::object());
}

}  // namespace
