// Sound: audio sources and the record of every play (mixed by the window).
#include "audio/Audio.h"

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "scene/Assets.h"

namespace qv {

// Turns a source's play into an entry stamped with game time. play and playOneShot drop the
// request on a null clip or inactive source; otherwise the object's path, the volume and the
// current master volume are stored.
void AudioSystem::record(const std::string& object, const AudioClip* clip, double volume) {
    plays_.push_back(
        {engine_.clock().time(), object, clip ? clip->name : std::string(), volume, engine_.masterVolume()});
}

void AudioSource::play() {
    if (!clip || !isActive()) return;
    engineOf(*this).system<AudioSystem>().record(object().path(), clip, volume);
}

// The scale multiplies the source's own volume: 0.5 scaled by 0.5 records 0.25.
void AudioSource::playOneShot(const AudioClip* c, double volumeScale) {
    if (!c || !isActive()) return;
    engineOf(*this).system<AudioSystem>().record(object().path(), c, volume * volumeScale);
}

void AudioSource::onStart() {
    if (playOnStart) play();
}

void AudioSource::visit(FieldVisitor& v) {
    v.field("clip", clip);
    v.field("playOnStart", playOnStart);
    v.field("loop", loop);
    v.field("volume", volume);
}

}  // namespace qv
