#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Engine;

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
