// The window's sound: synthesised clips mixed at the master volume into SDL's audio.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Engine;
class AudioClip;

namespace sound {
constexpr int kRate = 44100;

// Mono samples at kRate of a synthesised clip ("horn", "noise", else a tone at its pitch), at most 30 s long.
std::vector<float> synthesise(const AudioClip& clip);

struct Voice {
    std::shared_ptr<const std::vector<float>> samples;
    std::size_t at = 0;  // next sample
    float gain = 1;      // the play's own volume
};
// Mixes `frames` stereo frames of the voices into `out` (overwritten) at the master volume, clipped to -1..1, and
// drops the voices that have ended.
void mix(std::vector<Voice>& voices, float master, float* out, int frames);
}  // namespace sound

// Plays what the scenes' audio sources play, through SDL audio: each clip synthesised once, mixed at its source's
// volume and the live master volume (so muting silences what is already sounding).
class Sound {
public:
    explicit Sound(Engine& engine);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Starts the plays recorded since the last update. Once per display frame.
    void update();

private:
    struct Mixer;
    Engine& engine_;
    std::unique_ptr<Mixer> mixer_;
    std::size_t heard_ = 0;  // plays of the record already started
    std::map<std::string, std::shared_ptr<const std::vector<float>>> clips_;
};

}  // namespace qv
