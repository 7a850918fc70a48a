// The window's UI layer: SDL's mouse, touch, keyboard and window events turned into presses and typing.
#include <SDL.h>

#include <algorithm>
#include <string>

#include "ui/Widgets.h"
#include "window/Ui.h"

namespace qv {

namespace {

constexpr long long kMouse = -1;  // the mouse is one more pointer beside the fingers
// Counted in UTF-8 bytes, not characters: 64 ASCII letters fit, but only 32 two-byte ones. Text
// that would pass the limit is dropped whole, so no character is cut in half.
constexpr std::size_t kMaxInputBytes = 64;

// Removes one whole code point from the end. For "aé" (61 C3 A9), A9 is a continuation byte and
// the loop goes on; C3 is the lead byte and stops it, leaving "a". An empty string stays empty.
void popUtf8(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;  // stop after the lead byte
    }
}

}  // namespace

// Returns true when the UI takes the event. Pointer positions are divided by scale_ to get
// reference pixels: at scale 1.5, window x 960 becomes 640.
bool UiLayer::handleEvent(const SDL_Event& e) {
    const float toRef = 1.0f / scale_;
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also report a touch as a mouse event; the finger cases below handle it, so
            // taking both would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            return pressDown(kMouse, static_cast<float>(e.button.x) * toRef, static_cast<float>(e.button.y) * toRef);
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            mouse_ = {static_cast<float>(e.motion.x) * toRef, static_cast<float>(e.motion.y) * toRef};
            // pointerMove and pointerUp look the press up with [], which would create a missing
            // entry, so the id is checked first. A press on an input field leaves no entry.
            if (!presses_.count(kMouse)) return false;
            pointerMove(kMouse, static_cast<float>(e.motion.x) * toRef, static_cast<float>(e.motion.y) * toRef);
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !presses_.count(kMouse))
                return false;
            pointerUp(kMouse, static_cast<float>(e.button.x) * toRef, static_cast<float>(e.button.y) * toRef);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const long long id = static_cast<long long>(e.tfinger.fingerId);
            // SDL gives finger positions as fractions of the window, so they are multiplied by its
            // size before scaling.
            const float x = e.tfinger.x * static_cast<float>(width_) * toRef;
            const float y = e.tfinger.y * static_cast<float>(height_) * toRef;
            if (e.type == SDL_FINGERDOWN) return pressDown(id, x, y);
            if (!presses_.count(id)) return false;
            if (e.type == SDL_FINGERMOTION) pointerMove(id, x, y);
            else pointerUp(id, x, y);
            return true;
        }
        case SDL_TEXTINPUT:
        case SDL_KEYDOWN:
        case SDL_KEYUP: return typing(e);
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                presses_.clear();  // nothing stays held while the window is away
                // Must follow the clear, because the input is rebuilt from the presses that
                // remain.
                updateDriveInput();
            }
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) mouse_.reset();
            return false;
        default: return false;
    }
}

// A press that lands on an input field gives it the keyboard.
bool UiLayer::pressDown(long long id, float x, float y) {
    // Runs first because it may move or drop the focus that the next line tests.
    const bool used = pointerDown(id, x, y);
    if (SceneObject* f = focused_.get(); used && f && objectAt(x, y) == f) SDL_StartTextInput();
    return used;
}

bool UiLayer::typing(const SDL_Event& e) {
    if (screens_.shown()) {  // the ad or login panel has the keyboard; Escape closes it
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) { screens_.press(0); }
        return true;
    }
    SceneObject* o = focused_.get();
    InputField* field = o && o->shownInHierarchy() ? o->get<InputField>() : nullptr;
    if (!field) return false;
    // Kept so that a key that changes nothing, such as backspace in an empty field, records no
    // typing.
    const std::string before = field->text;
    if (e.type == SDL_TEXTINPUT) {
        std::string add = e.text.text;
        if (field->text.size() + add.size() <= kMaxInputBytes) field->text += add;
    } else if (e.type == SDL_KEYDOWN) {
        SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_BACKSPACE) popUtf8(field->text);
        else if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_ESCAPE || k == SDLK_TAB) focused_ = nullptr;
        else if (k == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) {
            // SDL hands over a copy that must be released with SDL_free, so the text is moved into
            // a string first.
            if (char* clip = SDL_GetClipboardText()) {
                std::string add = clip;
                SDL_free(clip);
                // Line breaks go before the length check, so they don't count towards the limit.
                add.erase(std::remove_if(add.begin(), add.end(), [](char c) { return c == '\n' || c == '\r'; }),
                          add.end());
                if (field->text.size() + add.size() <= kMaxInputBytes) field->text += add;
            }
        }
    }
    if (field->text != before) typeText(field, field->text);  // the player's typing, as a recorded input
    return true;                                              // keys typed into a field do not drive
}

}  // namespace qv
