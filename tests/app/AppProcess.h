// Runs the game executable as a process, for the app tests.
#pragma once
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>

namespace qv::test {

struct Result {
    int code;
    std::string out;  // stdout and stderr
};

// Runs build/bin/quorvane with `args` (shell words) and waits for it; `shell` comes first in the same shell
// ("ulimit -n 4;").
inline Result run(const std::string& args, const std::string& shell = "") {
    // stderr joins stdout first: a redirection after `shell` might need a descriptor a limit set there forbids.
    std::string cmd = "exec 2>&1; " + shell + std::string(QV_BIN_DIR) + "/quorvane " + args;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

inline std::string slurp(const std::filesystem::path& f) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// build/bin/quorvane-reward-server as a process on a free loopback port, stopped with SIGTERM at the end.
class RewardServerProcess {
public:
    explicit RewardServerProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        args.insert(args.begin(), {std::string(QV_BIN_DIR) + "/quorvane-reward-server", "--port", "0"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        // The server prints its port as its first line once it is serving.
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        port_ = line.empty() ? 0 : std::stoi(line);
    }
    ~RewardServerProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    RewardServerProcess(const RewardServerProcess&) = delete;
    RewardServerProcess& operator=(const RewardServerProcess&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace qv::test
