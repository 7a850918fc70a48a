#include <epoxy/gl.h>

#include "window/Window.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include "core/Engine.h"
#include "core/Log.h"
#include "window/UiStub.h"

namespace qv {

namespace {

// A slow display catches up at most this many engine frames per display frame, then lets the wall clock go.
constexpr int kMaxCatchUp = 4;

bool offscreenDriver(const char* name) {
    return !name || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 ||
           std::strcmp(name, "evdev") == 0;
}

// Rows bottom-up from GL, written top-down.
bool writePng(const std::filesystem::path& file, int w, int h, std::vector<unsigned char>& rgba) {
    std::vector<unsigned char> flipped(rgba.size());
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(&flipped[static_cast<std::size_t>(y) * row], &rgba[static_cast<std::size_t>(h - 1 - y) * row], row);
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    return stbi_write_png(file.string().c_str(), w, h, 4, flipped.data(), static_cast<int>(row)) != 0;
}

}  // namespace

bool windowAvailable(std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    bool ok = !offscreenDriver(driver);
    if (!ok) why = std::string("only the '") + (driver ? driver : "?") + "' video driver, which shows nothing";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

struct Window::Impl {
    Engine& engine;
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool imguiUp = false;
    UiLayerStub ui;

    std::vector<std::filesystem::path> screenshots;  // saved after the next picture
    struct Tap {
        int x, y;
    };
    std::vector<Tap> taps;          // pressed before the next display frame
    std::vector<Tap> releases;      // released one display frame after their press
    bool quit = false;
    bool glDebug = false;

    Impl(Engine& e, WindowOptions o) : engine(e), options(o), ui(e) {}

    void open() {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw WindowError(std::string("SDL: ") + SDL_GetError());
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("Quorvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                  options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
        if (!window) throw WindowError(std::string("cannot open the window: ") + SDL_GetError());
        gl = SDL_GL_CreateContext(window);
        if (!gl) throw WindowError(std::string("cannot make a GL 3.3 core context: ") + SDL_GetError());
        SDL_GL_MakeCurrent(window, gl);
        SDL_GL_SetSwapInterval(options.fast ? 0 : 1);
        engine.log().engine(std::string("window: ") + SDL_GetCurrentVideoDriver() + ", GL " +
                            reinterpret_cast<const char*>(glGetString(GL_VERSION)) + ", " +
                            reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini beside the game
        ImGui_ImplSDL2_InitForOpenGL(window, gl);
        ImGui_ImplOpenGL3_Init("#version 330");
        imguiUp = true;
        ui.loadFonts();
        glDebug = engine.settings().getBool("gl_debug");
    }

    void close() {
        if (imguiUp) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext();
        }
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    void pushMouse(Uint32 type, const Tap& t) {
        SDL_Event e{};
        if (type == SDL_MOUSEMOTION) {
            e.motion.type = type;
            e.motion.windowID = SDL_GetWindowID(window);
            e.motion.x = t.x;
            e.motion.y = t.y;
        } else {
            e.button.type = type;
            e.button.windowID = SDL_GetWindowID(window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = t.x;
            e.button.y = t.y;
        }
        SDL_PushEvent(&e);
    }

    // Input comes before the frames it affects; the UI layer sees every event first.
    void pollEvents() {
        for (auto& t : releases) pushMouse(SDL_MOUSEBUTTONUP, t);
        releases.clear();
        for (auto& t : taps) {
            pushMouse(SDL_MOUSEMOTION, t);
            pushMouse(SDL_MOUSEBUTTONDOWN, t);
            releases.push_back(t);
        }
        taps.clear();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            if (e.type == SDL_QUIT) quit = true;
            if (ui.handleEvent(e)) continue;
        }
    }

    void drawPicture() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.612f, 0.788f, 0.910f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ui.draw(ww, wh);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

        for (auto& file : screenshots) saveBackBuffer(file, w, h);
        screenshots.clear();
        if (glDebug) checkGl();
        SDL_GL_SwapWindow(window);
    }

    void saveBackBuffer(const std::filesystem::path& file, int w, int h) {
        std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        if (writePng(file, w, h, rgba)) engine.log().engine("screenshot: " + file.string());
        else engine.log().error("screenshot: cannot write " + file.string());
    }

    void checkGl() {
        for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%04X", err);
            engine.log().error(std::string("GL error ") + code + " drawing scene '" + engine.activeSceneName() + "'");
        }
    }

    void run(long frames, const std::atomic<bool>& stop) {
        using clock = std::chrono::steady_clock;
        long done = 0;
        auto last = clock::now();
        double owed = 0;  // wall-clock seconds not yet simulated
        while (!quit && !stop && (frames < 0 || done < frames)) {
            pollEvents();
            int due = 1;
            if (!options.fast) {
                auto now = clock::now();
                owed += std::chrono::duration<double>(now - last).count();
                last = now;
                due = static_cast<int>(owed / Engine::kFrame);
                if (due > kMaxCatchUp) {
                    due = kMaxCatchUp;
                    owed = 0;
                } else {
                    owed -= due * Engine::kFrame;
                }
            }
            for (int i = 0; i < due && (frames < 0 || done < frames); ++i, ++done) engine.frame();
            if (due > 0 || options.fast) drawPicture();
            else SDL_Delay(1);
        }
    }
};

Window::Window(Engine& engine, WindowOptions options) : impl_(std::make_unique<Impl>(engine, options)) {
    try {
        impl_->open();
    } catch (...) {
        impl_->close();
        throw;
    }
}

Window::~Window() { impl_->close(); }

void Window::run(long frames, const std::atomic<bool>& stop) { impl_->run(frames, stop); }

void Window::saveScreenshot(const std::filesystem::path& file) { impl_->screenshots.push_back(file); }

void Window::tap(double x, double y) {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    impl_->taps.push_back({static_cast<int>(std::lround(x * w / 1280.0)), static_cast<int>(std::lround(y * h / 720.0))});
}

}  // namespace qv
