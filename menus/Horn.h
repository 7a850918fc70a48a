// The horn button.
#pragma once
#include "audio/Audio.h"
#include "core/Visitor.h"
#include "script/Script.h"
#include "ui/Widgets.h"

namespace qv {

class AudioClip;

// A horn button: plays its clip once on every press.
class hornsound : public Script {
    QV_COMPONENT(hornsound)
public:
    AudioClip* Sound = nullptr;

    Button& button() const;       // the button on this object
    AudioSource& source() const;  // the source this component added to its object

    void visit(FieldVisitor& v) override { v.field("Sound", Sound); }
    void onStart() override;
    void playSound();

private:
    Ref<AudioSource> source_;
};

// The traffic horn, on the object named "horn"; traffic zones sound it through playhorn1.
class playhorn : public Script {
    QV_COMPONENT(playhorn)
public:
    AudioClip* impact = nullptr;
    Ref<AudioSource> audio;

    void visit(FieldVisitor& v) override {
        v.field("impact", impact);
        v.field("audio", audio);
        v.action("playhorn1", &playhorn::playhorn1);
    }
    void playhorn1();
};

}  // namespace qv
