// What the game executable loads as it starts: a headless run maps none of the window's libraries, and a window
// front end that cannot be loaded is said plainly.
#include <regex>

#include "AppProcess.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

TEST(StartUp, HeadlessRunLoadsNoWindowGlSdlOrSoundLibrary) {
    TempDir d;
    // The dynamic linker names every library it maps, at start and by dlopen alike.
    auto r = run("--headless --fast --run-for 0.5 --quiet --data-dir " + d.path().string(), "LD_DEBUG=files ");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_TRUE(std::regex_search(r.out, std::regex(R"(file=\S*libBulletDynamics)"))) << "no trace of the loader";
    for (const char* lib : {"libSDL2", "libGL", "libEGL", "libgbm", "libX11", "libxcb", "libwayland", "libepoxy",
                            "libimgui", "libstb", "libasound", "libpulse", "libsndfile", "quorvane-window"}) {
        std::smatch m;
        EXPECT_FALSE(std::regex_search(r.out, m, std::regex(std::string(R"(file=\S*)") + lib))) << m.str();
    }
}

TEST(StartUp, WindowFrontEndThatCannotBeLoadedIsSaidPlainly) {
    // The executable alone, without the window's module beside it.
    TempDir d;
    std::filesystem::copy_file(std::string(QV_BIN_DIR) + "/quorvane", d.path() / "quorvane");
    std::string cmd = "exec 2>&1; " + (d.path() / "quorvane").string() + " --run-for 1 --quiet --data-dir " +
                      (d.path() / "data").string();
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 2) << out;
    EXPECT_NE(out.find("quorvane: the window front end cannot be loaded ("), std::string::npos) << out;
    EXPECT_NE(out.find("quorvane-window.so"), std::string::npos) << out;
    EXPECT_NE(out.find("run with --headless to play without a window"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(d.path() / "data")) << "refused before anything is saved";
}

}  // namespace
}  // namespace qv::test
