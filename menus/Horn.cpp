// The horn button.
#include "menus/Horn.h"

#include "core/SceneObject.h"

namespace qv {

// On start hornsound gives its object a source of its own and registers a press listener that
// plays the clip; playhorn plays through whatever source its field names.
Button& hornsound::button() const {
    Button* b = object().get<Button>();
    if (!b) throw NullReference("hornsound needs a Button on its object");
    return *b;
}

AudioSource& hornsound::source() const { return *source_; }

void hornsound::onStart() {
    source_ = &object().add<AudioSource>();
    source().clip = Sound;
    source().playOnStart = false;
    // Captures a Ref and tests it, so a press after this component is gone does nothing.
    button().addListener([self = Ref<hornsound>(this)] {
        if (self) self->playSound();
    });
}

void hornsound::playSound() { source().playOneShot(Sound, 1.0); }

// A horn without a source stays silent.
void playhorn::playhorn1() {
    if (audio) audio->playOneShot(impact, 0.7);
}

}  // namespace qv
