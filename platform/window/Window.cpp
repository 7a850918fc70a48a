// The desktop window (SDL2, OpenGL): input before each engine frame, the picture after it.
#include <epoxy/gl.h>

#include "window/Window.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "core/Engine.h"
#include "core/Log.h"
#include "device/Device.h"
#include "render/ScreenshotTool.h"
#include "ui/HitTest.h"
#include "vehicles/Vehicles.h"
#include "window/DriveKeys.h"
#include "window/EditorLayer.h"
#include "window/SceneRenderer.h"
#include "window/Sound.h"
#include "window/Ui.h"
#include "window/UiDraw.h"
#include "window/UiRender.h"

extern char** environ;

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

// The desktop's opener, run directly with the URL as its one argument (never through a shell); only web
// addresses, so a URL cannot pass itself off as an option or a local file.
void openWithDesktop(const std::string& url, Log& log) {
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        log.error("open url: not a web address, not opened: " + url);
        return;
    }
    std::string opener;
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        for (std::size_t at = 0; at <= dirs.size();) {
            std::size_t end = dirs.find(':', at);
            if (end == std::string::npos) end = dirs.size();
            std::string candidate = dirs.substr(at, end - at) + "/xdg-open";
            if (end > at && access(candidate.c_str(), X_OK) == 0) {
                opener = candidate;
                break;
            }
            at = end + 1;
        }
    }
    if (opener.empty()) {
        log.engine("open url: no desktop opener (xdg-open); logged only");
        return;
    }
    std::string arg0 = "xdg-open", arg1 = url;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) {
        log.error("open url: cannot run " + opener);
        return;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &tm);
    return buf;
}

// What prepareWindow() began: the GL library being loaded, the fonts being rasterised into an atlas of their own
// that the window's ImGui context then shares. Only SDL's video is touched meanwhile, by the GL library's thread
// alone; the main thread starts the engine.
struct Prepared {
    ImFontAtlas atlas;
    std::unique_ptr<ui::Fonts> uiFonts;
    // Last, so that they go first: a run that ends before its window opens (a scene that does not load) waits here
    // for the threads still using the fonts, instead of freeing the fonts under them.
    std::future<bool> gl;  // SDL_GL_LoadLibrary succeeded: the window unloads it as it closes
    std::future<void> fonts;
};

Prepared& prepared() {
    static Prepared p;
    return p;
}

}  // namespace

void prepareWindow() {
    Prepared& p = prepared();
    if (p.gl.valid() || p.fonts.valid()) return;
    p.gl = std::async(std::launch::async, [] { return SDL_GL_LoadLibrary(nullptr) == 0; });
    p.uiFonts = std::make_unique<ui::Fonts>();
    p.fonts = std::async(std::launch::async, [&p] {
        p.uiFonts->load(p.atlas);
        // The pixels as the UI's back end uploads them, so its first frame has only the upload left to do.
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        p.atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
    });
}

bool windowAvailable(std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    bool ok = !offscreenDriver(driver);
    if (ok) return true;  // the video stays up for the window, which would only set it up again
    why = std::string("only the '") + (driver ? driver : "?") + "' video driver, which shows nothing";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}

struct Window::Impl {
    Engine& engine;
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool imguiUp = false;
    bool glPreloaded = false;  // SDL_GL_LoadLibrary was called for the window by prepareWindow()
    UiLayer ui;
    EditorLayer editor;                       // the level editor, over the picture while it is open
    std::unique_ptr<SceneRenderer> renderer;  // lives inside the GL context
    std::unique_ptr<ui::UiRender> uiRender;   // ImGui's draw data on the screen, in the GL context too
    std::unique_ptr<Sound> sound;

    std::vector<std::filesystem::path> screenshots;  // saved after the next picture
    struct Tap {
        int x, y;
    };
    std::vector<Tap> taps;      // pressed before the next display frame
    std::vector<Tap> releases;  // released one display frame after their press
    struct Key {
        SDL_Keycode key;
        double releaseAt;  // simulated real time; negative: at the next display frame
        bool pressed = false;
    };
    std::vector<Key> keys;
    bool quit = false;
    bool glDebug = false;
    bool appPaused = false;
    bool away = false;  // the window lost its focus or was minimised

    DriveKeys driveKeys;  // held for driving
    // The screenshot tool: which of its cameras is shown (-1: the game's own), and a save asked for.
    int toolCamera = -1;
    bool toolShot = false;
    long pictures = 0;  // drawn so far
    bool warm = false;  // the renderer's warm-up done

    Impl(Engine& e, WindowOptions o) : engine(e), options(o), ui(e), editor(e) {}

    void open() {
        parseWindowSize(engine.settings().getString("window_size"), options.width, options.height);
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw WindowError(std::string("SDL: ") + SDL_GetError());
        Prepared& ready = prepared();
        if (ready.gl.valid()) glPreloaded = ready.gl.get();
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
        const bool fontsReady = ready.fonts.valid();
        if (fontsReady) ready.fonts.get();
        ImGui::CreateContext(fontsReady ? &ready.atlas : nullptr);
        ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini beside the game
        ImGui_ImplSDL2_InitForOpenGL(window, gl);
        imguiUp = true;
        if (fontsReady) ui.useFonts(std::move(ready.uiFonts));
        else ui.loadFonts();
        // The fonts' texture, with them all.
        uiRender = std::make_unique<ui::UiRender>(*ImGui::GetIO().Fonts,
                                                  engine.settings().getBool("ui_reference_renderer"));
        glDebug = engine.settings().getBool("gl_debug");
        renderer = std::make_unique<SceneRenderer>();
        Log& log = engine.log();
        Device::of(engine).setOpener([&log](const std::string& url) { openWithDesktop(url, log); });
    }

    void close() {
        Device::of(engine).setOpener(nullptr);
        sound.reset();
        renderer.reset();
        if (imguiUp) {
            uiRender.reset();
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext();
        }
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        if (glPreloaded) SDL_GL_UnloadLibrary();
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

    void pushKey(Uint32 type, SDL_Keycode key) {
        SDL_Event e{};
        e.key.type = type;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&e);
    }

    // Queued taps and keys become events; releases come a display frame (or the hold) after their press.
    void pushQueuedInput() {
        for (auto& t : releases) pushMouse(SDL_MOUSEBUTTONUP, t);
        releases.clear();
        for (auto& t : taps) {
            pushMouse(SDL_MOUSEMOTION, t);
            pushMouse(SDL_MOUSEBUTTONDOWN, t);
            releases.push_back(t);
        }
        taps.clear();
        const double now = engine.clock().realTime();
        for (auto& k : keys) {
            if (!k.pressed) {
                pushKey(SDL_KEYDOWN, k.key);
                k.pressed = true;
            } else if (k.releaseAt < 0 || now + 1e-9 >= k.releaseAt) {
                pushKey(SDL_KEYUP, k.key);
                k.key = SDLK_UNKNOWN;
            }
        }
        std::erase_if(keys, [](const Key& k) { return k.key == SDLK_UNKNOWN; });
    }

    // Input comes before the frames it affects; the UI layer sees every event first.
    void pollEvents() {
        pushQueuedInput();
        updatePause();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            if (e.type == SDL_QUIT) quit = true;
            if (e.type == SDL_WINDOWEVENT) windowEvent(e.window.event);
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window, &ww, &wh);
            if (editor.handleEvent(e, ww, wh)) continue;  // while it is open, the HUD and the drive keys rest
            const bool taken = ui.handleEvent(e);
            if (e.type == SDL_KEYUP) keyUp(e.key.keysym.sym);  // a key let go always stops what it drove
            else if (e.type == SDL_KEYDOWN && !taken && !e.key.repeat) keyDown(e.key.keysym.sym);
        }
    }

    // Away (focus lost, minimised) or held upright on the turn notice, the app is paused.
    void windowEvent(Uint8 what) {
        if (what == SDL_WINDOWEVENT_FOCUS_LOST || what == SDL_WINDOWEVENT_MINIMIZED) away = true;
        if (what == SDL_WINDOWEVENT_FOCUS_GAINED || what == SDL_WINDOWEVENT_RESTORED) away = false;
        updatePause();
    }

    void updatePause() {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        const bool paused = away || uiScaleFor(w, h).portrait;
        if (paused != appPaused) {
            appPaused = paused;
            engine.appPause(paused);
        }
    }

    void drive() { VehicleInput::of(engine).set(driveKeys.input()); }

    void keyDown(SDL_Keycode k) {
        bool changed = false;
        if (driveKeys.press(k, true, changed)) return drive();
        switch (k) {
            case SDLK_F10: return nextToolCamera();
            case SDLK_F12: toolShot = true; return;
            default: qv::pressKey(engine, SDL_GetKeyName(k)); return;  // the button the scene binds to the key
        }
    }

    void keyUp(SDL_Keycode k) {
        bool changed = false;
        if (driveKeys.press(k, false, changed) && changed) drive();
    }

    ScreenshotTool* screenshotTool() {
        auto* c = engine.findComponent(ScreenshotTool::kTypeName);
        return c && c->enabled() ? static_cast<ScreenshotTool*>(c) : nullptr;
    }

    // The tool's cameras in turn, then the game's own view again.
    void nextToolCamera() {
        ScreenshotTool* tool = screenshotTool();
        if (!tool || tool->cameras.empty()) return;
        toolCamera = toolCamera + 1 >= static_cast<int>(tool->cameras.size()) ? -1 : toolCamera + 1;
        SceneObject* cam = toolCamera >= 0 ? tool->cameras[toolCamera].get() : nullptr;
        engine.log().engine(std::string("screenshot tool: showing ") + (cam ? cam->path() : "the game's camera"));
    }

    // The tool's camera when one is shown, else the game's own.
    View currentView() {
        if (editor.active()) return editor.view();
        ScreenshotTool* tool = screenshotTool();
        if (!tool) toolCamera = -1;
        if (tool && toolCamera >= static_cast<int>(tool->cameras.size())) toolCamera = -1;
        if (tool && toolCamera >= 0)
            if (SceneObject* cam = tool->cameras[toolCamera].get()) return SceneRenderer::viewOf(*cam);
        return SceneRenderer::activeView(engine);
    }

    void drawPicture() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        const View view = currentView();
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        // The editor's panels are see-through and the HUD is not drawn under them: the whole scene is drawn.
        std::vector<UiRect> covered = editor.active() ? std::vector<UiRect>{} : ui.cover(ww, wh);
        for (UiRect& r : covered) {  // window pixels to the drawable's
            const float sx = static_cast<float>(w) / static_cast<float>(std::max(1, ww)),
                        sy = static_cast<float>(h) / static_cast<float>(std::max(1, wh));
            r = {r.x * sx, r.y * sy, r.w * sx, r.h * sy};
        }
        // Once the first picture is up, the scene's programs are made and drawn with, a step a picture, so that
        // the first view does not wait for them.
        if (pictures > 0 && !warm) warm = renderer->warmUp(engine.log());
        ++pictures;
        renderer->draw(engine, view, w, h, covered);

        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        if (editor.active()) editor.draw(ww, wh, ImGui::GetIO().DeltaTime);
        else ui.draw(ww, wh);
        ImGui::Render();
        uiRender->draw(*ImGui::GetDrawData());

        for (auto& file : screenshots) saveBackBuffer(file, w, h);
        screenshots.clear();
        if (toolShot) saveToolShot(view, w, h);
        toolShot = false;
        if (glDebug) checkGl();
        SDL_GL_SwapWindow(window);
    }

    void saveBackBuffer(const std::filesystem::path& file, int w, int h) {
        glReadBuffer(GL_BACK);
        savePixels(file, w, h);
    }

    void savePixels(const std::filesystem::path& file, int w, int h) {
        std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        if (writePng(file, w, h, rgba)) engine.log().engine("screenshot: " + file.string());
        else engine.log().error("screenshot: cannot write " + file.string());
    }

    // The tool's picture: the view and the UI drawn again into a framebuffer of the window's size times the
    // tool's multiplier, saved under Screenshots/.
    void saveToolShot(const View& view, int w, int h) {
        ScreenshotTool* tool = screenshotTool();
        if (!tool) return engine.log().error("screenshot tool: no shown ScreenshotTool in this scene");
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
        const int k = tool->scale();
        if (w * k > maxSize || h * k > maxSize) {
            return engine.log().error("screenshot tool: " + std::to_string(w * k) + "x" + std::to_string(h * k) +
                                      " is larger than GL allows (" + std::to_string(maxSize) + ")");
        }
        const int sw = w * k, sh = h * k;
        GLuint fbo = 0, rb[2] = {};
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(2, rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, sw, sh);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, sw, sh);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
        renderer->draw(engine, view, sw, sh);
        ImDrawData* dd = ImGui::GetDrawData();
        const ImVec2 scale = dd->FramebufferScale;
        dd->FramebufferScale = ImVec2(scale.x * k, scale.y * k);
        uiRender->draw(*dd);
        dd->FramebufferScale = scale;
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        const std::filesystem::path file = tool->shotFile("Screenshots", view.valid ? view.camera : "NoCamera",
                                                          timeStamp());
        savePixels(file, sw, sh);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, rb);
        glDeleteFramebuffers(1, &fbo);
        glViewport(0, 0, w, h);
    }

    void checkGl() {
        for (GLenum err = glGetError(); err != GL_NO_ERROR; err = glGetError()) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%04X", err);
            engine.log().error(std::string("GL error ") + code + " drawing scene '" + engine.activeSceneName() + "'");
        }
    }

    // When the first picture was on screen, by the wall clock, so that a bench can tell how long after the
    // process's start it came.
    bool firstPictureLogged = false;
    void logFirstPicture() {
        firstPictureLogged = true;
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        char line[96];
        std::snprintf(line, sizeof line, "window: first picture at %.6f s of the wall clock", now);
        engine.log().engine(line);
    }

    // Display frames of one scene: the whole frame (input, engine frames, sound, drawing), its engine frames, the
    // process's CPU time over it (GL's own threads included) and the moving models it showed.
    struct FrameStats {
        std::string scene;
        std::vector<double> total, simulation, cpu, moving;
    };

    // Median and worst display frame of a scene, leaving out its first frames (the load and first draws); and the
    // same for its busiest second, the one showing the most moving models (traffic in view).
    void logFrameStats(FrameStats& s) {
        const std::size_t skip = std::min<std::size_t>(10, s.total.size() / 2);
        for (auto* v : {&s.total, &s.simulation, &s.cpu, &s.moving})
            v->erase(v->begin(), v->begin() + static_cast<long>(skip));
        if (s.total.empty()) return;
        const std::size_t span = std::min<std::size_t>(60, s.total.size());
        std::size_t busiest = 0;
        double most = -1, sum = 0;
        for (std::size_t i = 0; i < s.moving.size(); ++i) {
            sum += s.moving[i] - (i >= span ? s.moving[i - span] : 0);
            if (i + 1 >= span && sum > most) most = sum, busiest = i + 1 - span;
        }
        std::vector<double> busy(s.total.begin() + static_cast<long>(busiest),
                                 s.total.begin() + static_cast<long>(busiest + span));
        for (auto* v : {&s.total, &s.simulation, &s.cpu, &busy}) std::sort(v->begin(), v->end());
        const double median = s.total[s.total.size() / 2];
        char line[400];
        std::snprintf(line, sizeof line,
                      "window: scene '%s': %zu frames, median %.2f ms (%.0f fps), worst %.2f ms; simulation median "
                      "%.2f ms, worst %.2f ms; CPU median %.2f ms; busiest second (%.1f moving models in view): "
                      "median %.2f ms, worst %.2f ms",
                      s.scene.c_str(), s.total.size(), median, 1000.0 / median, s.total.back(),
                      s.simulation[s.simulation.size() / 2], s.simulation.back(), s.cpu[s.cpu.size() / 2],
                      most / static_cast<double>(span), busy[busy.size() / 2], busy.back());
        engine.log().engine(line);
        for (auto* v : {&s.total, &s.simulation, &s.cpu, &s.moving}) v->clear();
    }

    void run(long frames, const std::atomic<bool>& stop) {
        using clock = std::chrono::steady_clock;
        long done = 0;
        auto last = clock::now();
        FrameStats stats{engine.activeSceneName(), {}, {}, {}, {}};
        const bool keepStats = engine.settings().getBool("window_frame_stats");
        auto ms = [](clock::time_point from) {
            return std::chrono::duration<double, std::milli>(clock::now() - from).count();
        };
        double owed = Engine::kFrame;  // wall-clock seconds not yet simulated: the first frame is due at once
        while (!quit && !stop && (frames < 0 || done < frames)) {
            auto begin = clock::now();
            const double cpuBegin = processCpuSeconds();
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
            const auto simulating = clock::now();
            for (int i = 0; i < due && (frames < 0 || done < frames); ++i, ++done) {
                if (options.frame) options.frame();
                else engine.frame();
            }
            const double simulation = ms(simulating);
            if (sound) sound->update();
            if (due > 0 || options.fast) {
                const auto drawing = clock::now();
                const double cpu = options.drawn ? processCpuSeconds() : 0;
                drawPicture();
                if (options.drawn)
                    options.drawn(std::chrono::duration<double>(clock::now() - drawing).count(),
                                  processCpuSeconds() - cpu);
                if (keepStats && !firstPictureLogged) logFirstPicture();
                // The sound device once the first picture is up: a sound server may be slow to answer, and the
                // plays of the frames before are heard all the same.
                if (!sound) sound = std::make_unique<Sound>(engine);
                if (keepStats && engine.activeSceneName() != stats.scene) {
                    logFrameStats(stats);
                    stats.scene = engine.activeSceneName();
                }
                if (keepStats) {
                    stats.total.push_back(ms(begin));
                    stats.simulation.push_back(simulation);
                    stats.cpu.push_back(1000.0 * (processCpuSeconds() - cpuBegin));
                    stats.moving.push_back(static_cast<double>(renderer->movingInView()));
                }
            } else {
                SDL_Delay(1);
            }
        }
        if (keepStats) logFrameStats(stats);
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

WindowPixel windowPixelOf(double x, double y, int width, int height) {
    return {static_cast<int>(std::lround(x * width / 1280.0)), static_cast<int>(std::lround(y * height / 720.0))};
}

void Window::tap(double x, double y) {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    const WindowPixel p = windowPixelOf(x, y, w, h);
    impl_->taps.push_back({p.x, p.y});
}

void Window::pressKey(const std::string& name, double holdSeconds) {
    SDL_Keycode k = SDL_GetKeyFromName(name.c_str());
    if (k == SDLK_UNKNOWN) return;
    impl_->keys.push_back({k, holdSeconds > 0 ? impl_->engine.clock().realTime() + holdSeconds : -1});
}

bool Window::knowsKey(const std::string& name) { return SDL_GetKeyFromName(name.c_str()) != SDLK_UNKNOWN; }

}  // namespace qv
