// Reading the game's files: regular files only, refused past a size cap counted while they are read.
#pragma once
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv {

// The most the game reads of each kind of file; a longer one is refused, counted while it is read.
constexpr std::size_t kMaxSceneFileBytes = std::size_t{16} << 20;    // scenes, prefabs, levels, build list, assets
constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;  // --settings
constexpr std::size_t kMaxPlayScriptBytes = std::size_t{64} << 20;   // --script, recordings replayed
constexpr std::size_t kMaxAccountsFileBytes = std::size_t{1} << 20;  // the stand-in server's accounts

// A file the game will not read; the message names it ("scenes/x.json: not a regular file").
struct FileReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace detail {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace detail

// "16 MB", "512 KB", "100 bytes": a limit as messages and the README say it.
inline std::string sizeText(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

// The whole of `file`. Anything but a regular file (a device, a pipe, a folder) is refused before a byte is read,
// and a file is refused as soon as more than `limit` bytes have come in, so neither /dev/zero nor a file that keeps
// growing can fill memory. Throws FileReadError. Inline, so that the stand-in server reads its files the same way
// without linking the platform.
inline std::string readFileLimited(const std::filesystem::path& file, std::size_t limit) {
    const std::string name = file.string();
    // Non-blocking so that opening a pipe with no writer does not wait; a regular file reads the same either way.
    detail::Fd in{::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (in.fd < 0) throw FileReadError(name + ": cannot read the file (" + std::strerror(errno) + ")");
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) throw FileReadError(name + ": cannot read the file (" + std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode)) throw FileReadError(name + ": not a regular file");
    auto tooLarge = [&] { return FileReadError(name + ": larger than the limit of " + sizeText(limit)); };
    if (static_cast<unsigned long long>(st.st_size) > limit) throw tooLarge();
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileReadError(name + ": cannot read the file (" + std::strerror(errno) + ")");
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > limit) throw tooLarge();  // it grew while being read
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace qv
