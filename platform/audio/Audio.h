// Sound: audio sources and the record of every play (mixed by the window).
#pragma once
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/System.h"
#include "core/Visitor.h"

namespace qv {

class AudioClip;

struct PlayRecord {
    double time;         // game seconds
    std::string object;  // path of the source's object
    std::string clip;
    double volume;        // the play's own volume
    double masterVolume;  // the master volume at that moment
};

// Headless, sound is a record of every play; the window build also mixes it.
class AudioSystem : public System {
public:
    explicit AudioSystem(Engine& e) : engine_(e) {}
    void record(const std::string& object, const AudioClip* clip, double volume);
    const std::vector<PlayRecord>& plays() const { return plays_; }
    void clear() { plays_.clear(); }

private:
    Engine& engine_;
    std::vector<PlayRecord> plays_;
};

class AudioSource : public Component {
    QV_COMPONENT(AudioSource)
public:
    AudioClip* clip = nullptr;
    bool playOnStart = true;
    bool loop = false;
    float volume = 1;

    void play();
    void playOneShot(const AudioClip* c, double volumeScale = 1.0);
    void visit(FieldVisitor& v) override;
    void onStart() override;
};

}  // namespace qv
