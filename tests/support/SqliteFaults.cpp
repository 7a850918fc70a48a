// Faults in SQLite's file layer on demand: full disk, I/O error, read-only, kill.
#include "support/SqliteFaults.h"

#include <sqlite3.h>

#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace qv::test {

namespace {

// Puts hooks between SQLite's unix VFS and the system calls it makes, so a test can make opens,
// reads and writes fail on demand. The hooks are plain functions with no context argument, so they
// find the callbacks and the real calls through one global State. Each hook asks its callback
// first: a nonzero answer becomes errno and a -1 return, and zero passes the call on. The
// SqliteFaults constructor installs the hooks and its destructor removes them, so the callbacks
// can be set only in between.
struct State {
    SqliteFaults::OnWrite write;
    SqliteFaults::OnCall open, read;
    int writes = 0;
    sqlite3_syscall_ptr realOpen = nullptr, realRead = nullptr, realPread = nullptr, realPread64 = nullptr,
                        realWrite = nullptr, realPwrite = nullptr, realPwrite64 = nullptr;
};
State* state = nullptr;

sqlite3_vfs* unixVfs() {
    // The built-in VFSes are registered during initialisation, so this comes before the lookup.
    sqlite3_initialize();
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || !vfs->xSetSystemCall) throw std::runtime_error("no unix VFS with replaceable system calls");
    return vfs;
}

// One count covers write, pwrite and pwrite64, starting at 1, and moves only while a callback is
// set. A write that is made to fail is counted too.
int failWrite() {
    if (!state->write) return 0;
    return state->write(++state->writes);
}
// Only open passes its flags, which lets a callback tell read-only opens from others; reads pass
// 0.
int fail(const SqliteFaults::OnCall& f, int flags = 0) { return f ? f(flags) : 0; }

int openHook(const char* path, int flags, int mode) {
    if (int e = fail(state->open, flags)) {
        errno = e;
        return -1;
    }
    // SQLite stores every call under one generic pointer type, so it must be cast back to its true
    // signature before use.
    return reinterpret_cast<int (*)(const char*, int, int)>(state->realOpen)(path, flags, mode);
}
ssize_t readHook(int fd, void* buf, size_t n) {
    if (int e = fail(state->read)) {
        errno = e;
        return -1;
    }
    return reinterpret_cast<ssize_t (*)(int, void*, size_t)>(state->realRead)(fd, buf, n);
}
ssize_t preadHook(int fd, void* buf, size_t n, off_t at) {
    if (int e = fail(state->read)) {
        errno = e;
        return -1;
    }
    return reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(state->realPread)(fd, buf, n, at);
}
ssize_t pread64Hook(int fd, void* buf, size_t n, off64_t at) {
    if (int e = fail(state->read)) {
        errno = e;
        return -1;
    }
    return reinterpret_cast<ssize_t (*)(int, void*, size_t, off64_t)>(state->realPread64)(fd, buf, n, at);
}
ssize_t writeHook(int fd, const void* buf, size_t n) {
    if (int e = failWrite()) {
        errno = e;
        return -1;
    }
    return reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(state->realWrite)(fd, buf, n);
}
ssize_t pwriteHook(int fd, const void* buf, size_t n, off_t at) {
    if (int e = failWrite()) {
        errno = e;
        return -1;
    }
    return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(state->realPwrite)(fd, buf, n, at);
}
ssize_t pwrite64Hook(int fd, const void* buf, size_t n, off64_t at) {
    if (int e = failWrite()) {
        errno = e;
        return -1;
    }
    return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off64_t)>(state->realPwrite64)(fd, buf, n, at);
}

struct Hook {
    const char* name;
    // A pointer to member, so one table can say which State slot keeps each real call.
    sqlite3_syscall_ptr State::*real;
    sqlite3_syscall_ptr hook;
};
const Hook kHooks[] = {
    {"open", &State::realOpen, reinterpret_cast<sqlite3_syscall_ptr>(&openHook)},
    {"read", &State::realRead, reinterpret_cast<sqlite3_syscall_ptr>(&readHook)},
    {"pread", &State::realPread, reinterpret_cast<sqlite3_syscall_ptr>(&preadHook)},
    {"pread64", &State::realPread64, reinterpret_cast<sqlite3_syscall_ptr>(&pread64Hook)},
    {"write", &State::realWrite, reinterpret_cast<sqlite3_syscall_ptr>(&writeHook)},
    {"pwrite", &State::realPwrite, reinterpret_cast<sqlite3_syscall_ptr>(&pwriteHook)},
    {"pwrite64", &State::realPwrite64, reinterpret_cast<sqlite3_syscall_ptr>(&pwrite64Hook)},
};

}  // namespace

SqliteFaults::SqliteFaults() {
    // A second instance would save the hooks themselves as the real calls, and they would then
    // call themselves forever.
    if (state) throw std::logic_error("one SqliteFaults at a time");
    state = new State;
    sqlite3_vfs* vfs = unixVfs();
    for (const Hook& h : kHooks) {
        // Null when this SQLite build does not have the call, such as pread64; it is then left
        // alone here and in the destructor.
        state->*h.real = vfs->xGetSystemCall(vfs, h.name);
        if (state->*h.real) vfs->xSetSystemCall(vfs, h.name, h.hook);
    }
}

SqliteFaults::~SqliteFaults() {
    sqlite3_vfs* vfs = unixVfs();
    for (const Hook& h : kHooks)
        if (state->*h.real) vfs->xSetSystemCall(vfs, h.name, nullptr);  // back to the built-in call
    // Freed only after the built-in calls are back, since every hook reads state.
    delete state;
    state = nullptr;
}

// Replacing the callback does not reset the count.
void SqliteFaults::onWrite(OnWrite f) { state->write = std::move(f); }
void SqliteFaults::onOpen(OnCall f) { state->open = std::move(f); }
void SqliteFaults::onRead(OnCall f) { state->read = std::move(f); }
int SqliteFaults::writes() const { return state->writes; }

// Takes the place of any onWrite callback. The hook runs before the real call, so with n = 3
// writes 1 and 2 reach the file and the third never does. SIGKILL cannot be caught, so no
// destructor or SQLite cleanup runs.
void SqliteFaults::killAtWrite(int n) {
    onWrite([n](int count) {
        if (count == n) ::kill(::getpid(), SIGKILL);
        return 0;
    });
}

}  // namespace qv::test
