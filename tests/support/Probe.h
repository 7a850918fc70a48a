// A component that records its hooks, for the engine tests.
#pragma once
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/Registry.h"
#include "core/SceneObject.h"
#include "core/Visitor.h"
#include "ui/Widgets.h"

namespace qv::test {

// Records its hooks in one shared journal, "<object>.<hook>", and offers sequences and calls to drive.
class Probe : public Component {
    QV_COMPONENT(Probe)
public:
    static std::vector<std::string>& journal();

    int number = 0;
    float ratio = 0;
    bool flag = false;
    std::string label;
    std::vector<float> times;
    std::vector<int> counts;
    std::vector<std::string> words;
    Ref<SceneObject> other;
    std::vector<Ref<SceneObject>> others;
    Ref<Text> text;
    bool logFrames = false;
    bool keep = false;
    int lastArg = 0;
    std::string lastText;

    void visit(FieldVisitor& v) override;
    void onCreate() override {
        note("create");
        if (keep) object().keepAcrossLoads();
    }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void onStart() override { note("start"); }
    void onFrame() override {
        ++frames;
        if (logFrames) note("frame");
    }
    void onDestroy() override { note("destroy"); }
    void onAppPause(bool p) override { note(p ? "pause" : "resume"); }

    void Ping() { note("ping"); }
    void Take(int n) {
        lastArg = n;
        note("take " + std::to_string(n));
    }
    void Say(std::string s) {
        lastText = s;
        note("say " + s);
    }
    void LoadNext() {
        engine().loadScene(label);
        note("asked load in " + engine().activeSceneName());
    }

    Sequence WaitThenNote(double seconds, std::string what);
    Sequence Repeat(double seconds);  // notes "tick" every `seconds`, restarting itself
    Sequence Chain();                 // notes "0", then "1" and "2" a frame apart
    Sequence HideSelf();              // hides its own object while running, then waits
    Sequence SlowThenWait();          // drops the game speed to 0.1, then waits 0.125 s
    void StartSlow() { StartSequence(&Probe::SlowThenWait); }
    void Called() { note("called"); }

    int frames = 0;
    void note(const std::string& what) { journal().push_back(object().name() + "." + what); }
};

// The test registry: the platform's components and Probe.
const Registry& probeRegistry();

}  // namespace qv::test
