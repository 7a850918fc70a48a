// The window's sound: synthesised clips mixed at the master volume into SDL's audio.
#include "window/Sound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "audio/Audio.h"
#include "core/Engine.h"
#include "core/Math.h"
#include "scene/Assets.h"

namespace qv {

namespace sound {

// Turns clips into sound in two halves that run on different threads. Once per display frame,
// update reads the plays recorded since its last call, makes each clip's samples on first use and
// adds a voice for each play. SDL's audio thread calls the mixer back for blocks of output, and
// mix advances the voices and drops the finished ones. The two halves share the voice list,
// guarded by the device lock, and the master volume, which is atomic and needs no lock.
std::vector<float> synthesise(const AudioClip& clip) {
    const std::size_t n = static_cast<std::size_t>(std::max(0.0, std::min(clip.seconds, 30.0)) * kRate);
    std::vector<float> out(n);
    std::uint32_t noise = 0x12345678u;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double attack = std::min(1.0, t / 0.01), release = std::min(1.0, (clip.seconds - t) / 0.05);
        // The ramps keep the wave from starting or stopping with a click. In a 1 s clip the level
        // is 0.5 at 0.005 s and again at 0.975 s.
        const double env = std::max(0.0, std::min(attack, release));
        double v = 0;
        if (clip.synth == "horn") {
            // Two reedy tones a major third apart, softly clipped.
            auto reed = [&](double f) { return std::tanh(3.0 * std::sin(2 * kPi * f * t)) * 0.5; };
            v = 0.6 * (reed(clip.pitch) + reed(clip.pitch * 1.26));
        } else if (clip.synth == "noise") {
            // The seed is fixed and unsigned arithmetic wraps, so a clip sounds the same at each
            // synthesis.
            noise = noise * 1664525u + 1013904223u;
            v = (double(noise >> 8) / double(1u << 24) * 2 - 1) * std::exp(-3 * t / std::max(clip.seconds, 1e-3));
        } else {
            v = std::sin(2 * kPi * clip.pitch * t);
        }
        // Halved so that two voices at full volume still sum to within -1..1.
        out[i] = static_cast<float>(0.5 * env * v);
    }
    return out;
}

void mix(std::vector<Voice>& voices, float master, float* out, int frames) {
    std::fill(out, out + frames * 2, 0.0f);
    for (auto& v : voices) {
        const auto& s = *v.samples;
        for (int i = 0; i < frames && v.at < s.size(); ++i, ++v.at) {
            float x = s[v.at] * v.gain * master;
            out[2 * i] += x;
            out[2 * i + 1] += x;
        }
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    // Dropping a voice releases its share of the samples; a clip with no samples goes in its first
    // mix.
    std::erase_if(voices, [](const Voice& v) { return v.at >= v.samples->size(); });
}

}  // namespace sound

struct Sound::Mixer {
    SDL_AudioDeviceID device = 0;
    std::vector<sound::Voice> voices;  // guarded by the device lock
    std::atomic<float> master{1};

    static void callback(void* self, Uint8* stream, int bytes) {
        auto& m = *static_cast<Mixer*>(self);
        // A stereo frame is two floats, 8 bytes, so 8192 bytes make 1024 frames. SDL holds the
        // device lock during the callback.
        sound::mix(m.voices, m.master.load(), reinterpret_cast<float*>(stream),
                   bytes / static_cast<int>(2 * sizeof(float)));
    }
};

Sound::Sound(Engine& engine) : engine_(engine), mixer_(std::make_unique<Mixer>()) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine.log().error(std::string("sound: no audio (") + SDL_GetError() + "); playing silent");
        return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = sound::kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &Mixer::callback;
    want.userdata = mixer_.get();
    // The final 0 allows no change of format, so SDL converts for the hardware and the callback
    // can count on stereo floats at kRate.
    mixer_->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!mixer_->device) {
        engine.log().error(std::string("sound: cannot open the audio device (") + SDL_GetError() + "); playing silent");
        return;
    }
    engine.log().engine(std::string("sound: ") + SDL_GetCurrentAudioDriver());
    // SDL opens a device paused; the callback starts here.
    SDL_PauseAudioDevice(mixer_->device, 0);
}

Sound::~Sound() {
    // Closing stops the callback, which must happen before mixer_ is freed.
    if (mixer_->device) SDL_CloseAudioDevice(mixer_->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Sound::update() {
    mixer_->master = static_cast<float>(std::clamp(engine_.masterVolume(), 0.0, 1.0));
    auto* audio = engine_.findSystem<AudioSystem>();
    if (!audio) return;
    const auto& plays = audio->plays();
    if (plays.size() < heard_) heard_ = 0;  // the record was cleared
    if (!mixer_->device) {
        // Without a device the plays still count as heard.
        heard_ = plays.size();
        return;
    }
    for (; heard_ < plays.size(); ++heard_) {
        const PlayRecord& p = plays[heard_];
        AudioClip* clip = Assets::of(engine_).clip(p.clip);
        if (!clip) continue;
        auto& samples = clips_[clip->name];
        // Synthesis stays outside the lock, since holding it would stall the audio callback.
        if (!samples) samples = std::make_shared<const std::vector<float>>(sound::synthesise(*clip));
        SDL_LockAudioDevice(mixer_->device);
        mixer_->voices.push_back({samples, 0, static_cast<float>(std::clamp(p.volume, 0.0, 1.0))});
        SDL_UnlockAudioDevice(mixer_->device);
    }
}

}  // namespace qv
