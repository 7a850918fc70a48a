// The keyboard's drive keys (arrows or WASD, space to brake), held into one drive input: both front ends' keys.
#pragma once
#include <SDL.h>

#include "vehicles/Vehicles.h"

namespace qv {

class DriveKeys {
public:
    // Whether `k` drives; `changed` says whether pressing (`down`) or letting it go changed what is held.
    bool press(SDL_Keycode k, bool down, bool& changed) {
        bool* held = find(k);
        if (!held) return false;
        changed = *held != down;
        *held = down;
        return true;
    }

    DriveInput input() const {
        DriveInput in;
        in.throttle = (ahead_ ? 1 : 0) - (back_ ? 1 : 0);
        in.steer = (right_ ? 1 : 0) - (left_ ? 1 : 0);
        in.brake = brake_ ? 1 : 0;
        return in;
    }

private:
    bool* find(SDL_Keycode k) {
        switch (k) {
            case SDLK_UP:
            case SDLK_w: return &ahead_;
            case SDLK_DOWN:
            case SDLK_s: return &back_;
            case SDLK_LEFT:
            case SDLK_a: return &left_;
            case SDLK_RIGHT:
            case SDLK_d: return &right_;
            case SDLK_SPACE: return &brake_;
            default: return nullptr;
        }
    }

    bool ahead_ = false, back_ = false, left_ = false, right_ = false, brake_ = false;
};

}  // namespace qv
