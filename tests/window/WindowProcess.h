// The game in a window on its own virtual display, for the window tests.
#pragma once
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <stb_image.h>

#include "app/AppProcess.h"
#include "support/TestEngine.h"

namespace qv::test {

// build/bin/quorvane in a window on its own virtual display (Mesa's software GL on 2 threads, silent audio), run
// from `workDir`. Answers false when the machine has no virtual display server.
inline bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// A shell command line, stdout and stderr together.
inline Result runShell(const std::string& cmd) {
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// `env`: assignments put before the command (e.g. "PATH=/x:$PATH"); `screen`: the virtual display's size, as large
// as the window asked for with `window_size`.
inline Result runWindowed(const std::filesystem::path& workDir, const std::string& args, const std::string& env = "",
                          const std::string& screen = "1280x720") {
    static std::atomic<int> serial{0};
    // Parallel runs start their search for a free display at different numbers.
    int first = 100 + static_cast<int>((getpid() * 13 + serial++ * 7) % 3000);
    return runShell("cd '" + workDir.string() + "' && " + env +
                    " LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy xvfb-run -a -n " + std::to_string(first) +
                    " -s '-screen 0 " + screen + "x24' " + std::string(QV_BIN_DIR) + "/quorvane " + args);
}

// A run of the game in a window and the folder it ran in.
struct WindowRun {
    TempDir dir;
    Result result{-1, "xvfb-run is not installed"};
};

// Runs the suite's games side by side: each registered run starts when the test program starts, and its test
// waits for it.
class EarlyRuns : public ::testing::Environment {
public:
    using Future = std::shared_future<std::shared_ptr<const WindowRun>>;
    // `run` writes what the run needs into its folder and runs the game there.
    static Future add(std::function<void(WindowRun&)> run) {
        auto task = std::make_shared<std::packaged_task<std::shared_ptr<const WindowRun>()>>([run] {
            auto r = std::make_shared<WindowRun>();
            if (haveXvfb()) run(*r);
            return std::shared_ptr<const WindowRun>(r);
        });
        if (tasks().empty()) ::testing::AddGlobalTestEnvironment(new EarlyRuns);
        tasks().push_back(task);
        return task->get_future().share();
    }
    void SetUp() override {
        for (auto& t : tasks()) threads_.emplace_back([t] { (*t)(); });
    }
    void TearDown() override {
        for (auto& t : threads_) t.join();
    }

private:
    static std::vector<std::shared_ptr<std::packaged_task<std::shared_ptr<const WindowRun>()>>>& tasks() {
        static std::vector<std::shared_ptr<std::packaged_task<std::shared_ptr<const WindowRun>()>>> t;
        return t;
    }
    std::vector<std::thread> threads_;
};

// A PNG read back as RGB.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    explicit Picture(const std::filesystem::path& file) {
        int n = 0;
        unsigned char* data = stbi_load(file.string().c_str(), &width, &height, &n, 3);
        if (!data) return;
        rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
        stbi_image_free(data);
    }
    bool loaded() const { return !rgb.empty(); }
    // x, y in the 1280x720 reference.
    const unsigned char* at(double x, double y) const {
        int px = std::clamp(static_cast<int>(x * width / 1280), 0, width - 1);
        int py = std::clamp(static_cast<int>(y * height / 720), 0, height - 1);
        return &rgb[(static_cast<std::size_t>(py) * width + px) * 3];
    }
    template <class Pred>
    long count(Pred p) const {
        long n = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3) n += p(rgb[i], rgb[i + 1], rgb[i + 2]) ? 1 : 0;
        return n;
    }
};

// The truck's red, lit or in shade.
inline bool isRed(const unsigned char* c) { return c[0] > 110 && c[0] > 2.5 * c[1] && c[0] > 2 * c[2]; }

// Written through a descriptor closed on exec: the suite's runs start side by side, and a game started by another
// thread while this file was open for writing would keep it open, so running it (the stand-in opener) would fail
// with "text file busy".
inline void writeScript(const std::filesystem::path& file, const std::string& lines) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (std::size_t done = 0; done < lines.size();) {
        ssize_t n = ::write(fd, lines.data() + done, lines.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace qv::test
