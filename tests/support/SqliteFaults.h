// Faults in SQLite's file layer on demand: full disk, I/O error, read-only, kill.
#pragma once
#include <functional>
#include <string>

namespace qv::test {

// Replaces system calls of SQLite's unix file layer for as long as it lives, so that tests can make the real
// store meet a full disk, an I/O error, a read-only disk or a process kill at an exact write.
class SqliteFaults {
public:
    // Called before each write SQLite makes to a file (write, pwrite, pwrite64); answers 0 to let it happen or an
    // errno value to fail it. The count starts at 1.
    using OnWrite = std::function<int(int count)>;
    // Called before each open (with its flags) and each read (with 0); answers 0 or an errno value.
    using OnCall = std::function<int(int flags)>;

    SqliteFaults();
    ~SqliteFaults();
    SqliteFaults(const SqliteFaults&) = delete;
    SqliteFaults& operator=(const SqliteFaults&) = delete;

    void onWrite(OnWrite f);
    void onOpen(OnCall f);
    void onRead(OnCall f);
    int writes() const;  // writes seen so far

    // The process kills itself (SIGKILL, no clean-up) just before the n-th write.
    void killAtWrite(int n);
};

}  // namespace qv::test
