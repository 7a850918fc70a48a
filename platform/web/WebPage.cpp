// The game in a browser page: WebGL 2, the page's input and sound, engine frames on its animation frame.
#include <epoxy/gl.h>

#include "web/WebPage.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/Log.h"
#include "device/Device.h"
#include "prefs/Prefs.h"
#include "ui/HitTest.h"
#include "vehicles/Vehicles.h"
#include "window/DriveKeys.h"
#include "window/SceneRenderer.h"
#include "window/Sound.h"
#include "window/Ui.h"
#include "window/Window.h"

// The page's side (web/pre.js): its size, the storage it could not open, copying the saved state to the browser's
// store, opening a link.
EM_JS(int, qv_page_width, (), { return Math.max(1, Math.round(window.innerWidth)); });
EM_JS(int, qv_page_height, (), { return Math.max(1, Math.round(window.innerHeight)); });
EM_JS(char*, qv_storage_problem, (), {
    var s = Module.storageProblem || "";
    return s ? allocateUTF8(s) : 0;
});
EM_JS(void, qv_persist, (), { Module.persistSavedState(); });
EM_JS(void, qv_open_url, (const char* url), { window.open(UTF8ToString(url), "_blank", "noopener"); });
EM_JS(void, qv_first_picture, (), { Module.firstPicture(); });
EM_JS(void, qv_mark, (const char* step), {
    if (Module.mark) Module.mark(UTF8ToString(step));
});

namespace qv {

namespace {

// A slow page catches up at most this many engine frames per animation frame, then lets the wall clock go.
constexpr int kMaxCatchUp = 4;

}  // namespace

struct WebPage::Impl {
    Engine& engine;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    UiLayer ui;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<Sound> sound;
    int width = 0, height = 0;
    double last = -1, owed = 0;
    bool drewFirst = false;
    bool hidden = false;

    // The saved state: commits already copied to the browser's store, and whether a copy is under way.
    unsigned long long copiedCommits = 0;
    bool persisting = false, storage = true;

    DriveKeys driveKeys;  // held for driving

    // Frame times per scene, when asked for (the setting window_frame_stats).
    bool keepStats = false;
    std::string statsScene;
    std::vector<double> work, between;

    explicit Impl(Engine& e) : engine(e), ui(e) {}

    void open() {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw WindowError(std::string("SDL: ") + SDL_GetError());
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        width = qv_page_width();
        height = qv_page_height();
        window = SDL_CreateWindow("Quorvane", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        if (!window) throw WindowError(std::string("cannot make the page's canvas: ") + SDL_GetError());
        gl = SDL_GL_CreateContext(window);
        if (!gl) throw WindowError(std::string("no WebGL 2 in this browser: ") + SDL_GetError());
        SDL_GL_MakeCurrent(window, gl);
        engine.log().engine(std::string("web: ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + ", " +
                            reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplSDL2_InitForOpenGL(window, gl);
        ImGui_ImplOpenGL3_Init("#version 300 es");
        ui.loadFonts();
        renderer = std::make_unique<SceneRenderer>();
        keepStats = engine.settings().getBool("window_frame_stats");
        statsScene = engine.activeSceneName();
        Device::of(engine).setOpener([](const std::string& url) {
            if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) qv_open_url(url.c_str());
        });
        if (char* problem = qv_storage_problem()) {
            storage = false;
            engine.log().error(std::string("Prefs: the browser keeps no saved state (") + problem +
                               "); this visit's changes last until the page is closed");
            std::free(problem);
        }
        emscripten_set_visibilitychange_callback(this, false, &Impl::onVisibility);
    }

    static EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
        auto* p = static_cast<Impl*>(self);
        if (static_cast<bool>(e->hidden) != p->hidden) {
            p->hidden = e->hidden;
            p->engine.appPause(p->hidden);
        }
        return false;
    }

    // The canvas follows the page: the UI scales the 1280x720 reference to it as the window does.
    void followPageSize() {
        const int w = qv_page_width(), h = qv_page_height();
        if (w == width && h == height) return;
        width = w;
        height = h;
        SDL_SetWindowSize(window, w, h);
    }

    void key(SDL_Keycode k, bool down) {
        bool changed = false;
        if (driveKeys.press(k, down, changed)) {
            if (changed) VehicleInput::of(engine).set(driveKeys.input());
            return;
        }
        if (down) pressKey(engine, SDL_GetKeyName(k));  // the button the scene binds to the key
    }

    // Input comes before the frames it affects; the UI layer sees every event first.
    void pollEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            const bool taken = ui.handleEvent(e);
            if (e.type == SDL_KEYUP) key(e.key.keysym.sym, false);
            else if (e.type == SDL_KEYDOWN && !taken && !e.key.repeat) key(e.key.keysym.sym, true);
        }
    }

    void draw() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        renderer->draw(engine, SceneRenderer::activeView(engine), w, h);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ui.draw(ww, wh);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        if (!drewFirst) {
            drewFirst = true;
            engine.log().engine("web: first picture drawn");
            qv_first_picture();
        }
    }

    // After a commit, the file is copied to the browser's store; one copy at a time, the next when it is done.
    void persist() {
        if (!storage || persisting) return;
        const unsigned long long commits = engine.prefs().commits();
        if (commits == copiedCommits) return;
        copiedCommits = commits;
        persisting = true;
        qv_persist();
    }

    void persisted(bool ok, const char* why) {
        persisting = false;
        if (ok) return;
        storage = false;
        engine.log().error(std::string("Prefs: cannot keep the saved state in the browser (") + (why ? why : "?") +
                           "); this visit's changes last until the page is closed");
    }

    void logFrameStats() {
        for (auto* v : {&work, &between}) {
            const std::size_t skip = std::min<std::size_t>(10, v->size() / 2);
            v->erase(v->begin(), v->begin() + static_cast<long>(skip));
            std::sort(v->begin(), v->end());
        }
        if (!work.empty() && !between.empty()) {
            char line[240];
            std::snprintf(line, sizeof line,
                          "web: scene '%s': %zu frames, median %.2f ms, worst %.2f ms; between animation frames "
                          "median %.2f ms, worst %.2f ms",
                          statsScene.c_str(), work.size(), work[work.size() / 2], work.back(),
                          between[between.size() / 2], between.back());
            engine.log().engine(line);
        }
        work.clear();
        between.clear();
    }

    void tick() {
        const double begin = emscripten_get_now() / 1000.0;
        followPageSize();
        pollEvents();
        const double since = last < 0 ? Engine::kFrame : begin - last;
        last = begin;
        owed += since;
        int due = static_cast<int>(owed / Engine::kFrame + 1e-6);
        if (due > kMaxCatchUp) {
            due = kMaxCatchUp;
            owed = 0;
        } else {
            owed = std::max(0.0, owed - due * Engine::kFrame);
        }
        for (int i = 0; i < due; ++i) engine.frame();
        if (!drewFirst) qv_mark("firstFrame");
        if (sound) sound->update();
        persist();
        if (due == 0 && drewFirst) return;  // a display faster than the game: the last picture stands
        draw();
        // The page's audio opens after the first picture, which it would hold back; the browser lets it sound only
        // after the player's first touch anyway.
        if (!sound) sound = std::make_unique<Sound>(engine);
        if (!keepStats) return;
        if (engine.activeSceneName() != statsScene) {
            logFrameStats();
            statsScene = engine.activeSceneName();
        }
        work.push_back((emscripten_get_now() / 1000.0 - begin) * 1000.0);
        between.push_back(since * 1000.0);
    }

    static void onFrame(void* self) { static_cast<Impl*>(self)->tick(); }
};

namespace {
void* gPage = nullptr;  // the page's one game (its Impl), for the page's callbacks
}

WebPage::WebPage(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {
    impl_->open();
    gPage = impl_.get();
}

WebPage::~WebPage() {
    emscripten_cancel_main_loop();
    gPage = nullptr;
}

void WebPage::start() { emscripten_set_main_loop_arg(&Impl::onFrame, impl_.get(), 0, false); }

void WebPage::savedStateCopied(bool ok, const char* why) {
    if (gPage) static_cast<Impl*>(gPage)->persisted(ok, why);
}

std::string WebPage::objectAt(float x, float y) {
    if (!gPage) return "";
    auto* p = static_cast<Impl*>(gPage);
    const float scale = std::min(static_cast<float>(p->width) / kUiReferenceWidth,
                                 static_cast<float>(p->height) / kUiReferenceHeight);
    const UiRect screen{0, 0, static_cast<float>(p->width) / scale, static_cast<float>(p->height) / scale};
    SceneObject* o = uiObjectAt(p->engine, x, y, screen);
    return o ? o->path() : "";
}

double WebPage::clock() { return gPage ? static_cast<Impl*>(gPage)->engine.clock().realTime() : 0; }

std::string WebPage::savedState() {
    return gPage ? static_cast<Impl*>(gPage)->engine.prefs().dump().dump() : std::string("{}");
}

}  // namespace qv

// Called by the page when a copy of the saved state to the browser's store has ended.
extern "C" EMSCRIPTEN_KEEPALIVE void qv_web_persisted(int ok, const char* why) {
    qv::WebPage::savedStateCopied(ok != 0, why);
}

// The path of the UI object a tap at (x, y) of the reference would reach ("" for none), for whoever looks.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qv_web_object_at(float x, float y) {
    static std::string text;
    text = qv::WebPage::objectAt(x, y);
    return text.c_str();
}

// The game's clock: simulated seconds since the run started.
extern "C" EMSCRIPTEN_KEEPALIVE double qv_web_clock() { return qv::WebPage::clock(); }

// The saved state as one JSON object (as `quorvane prefs` prints it), for whoever looks from the page.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qv_web_saved_state() {
    static std::string text;
    text = qv::WebPage::savedState();
    return text.c_str();
}
