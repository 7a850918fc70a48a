// A component that records its hooks, for the engine tests.
#include "support/Probe.h"

#include "Platform.h"

namespace qv::test {

// Supplies the shared journal, the field and action names, and the sequences that engine tests run
// on Probe. All probes append to one static list, so entries keep their order across objects, and
// the registry's run-start hook empties it.
std::vector<std::string>& Probe::journal() {
    static std::vector<std::string> j;
    return j;
}

// lastArg, lastText and frames are not visited; tests read them directly.
void Probe::visit(FieldVisitor& v) {
    v.field("number", number);
    v.field("ratio", ratio);
    v.field("flag", flag);
    v.field("label", label);
    v.field("times", times);
    v.field("counts", counts);
    v.field("words", words);
    v.field("other", other);
    v.field("others", others);
    v.field("text", text);
    v.field("logFrames", logFrames);
    v.field("keep", keep);
    v.action("Ping", &Probe::Ping);
    v.action("Take", &Probe::Take);
    v.action("Say", &Probe::Say);
    v.action("LoadNext", &Probe::LoadNext);
}

Sequence Probe::WaitThenNote(double seconds, std::string what) {
    co_await qv::seconds(seconds);
    note(what);
}

Sequence Probe::Repeat(double s) {
    co_await qv::seconds(s);
    note("tick");
    // Each round is a new sequence, started as this one ends.
    StartSequence(&Probe::Repeat, s);
}

Sequence Probe::Chain() {
    note("0");
    co_await nextFrame();
    note("1");
    co_await nextFrame();
    note("2");
}

Sequence Probe::HideSelf() {
    note("hiding");
    object().setShown(false);
    note("hidden");
    co_await qv::seconds(0.1);
    // Noted only if the sequence is still resumed after its object was hidden.
    note("resumed");
}

Sequence Probe::SlowThenWait() {
    // Lowered before the wait begins, so the whole wait falls under the new speed.
    engine().setGameSpeed(0.1);
    co_await qv::seconds(0.125);
    note("slow done");
}

const Registry& probeRegistry() {
    // Built once, on the first call, then shared.
    static const Registry r = [] {
        Registry reg;
        registerPlatform(reg);
        reg.component<Probe>();
        reg.onRunStart([] { Probe::journal().clear(); });
        return reg;
    }();
    return r;
}

}  // namespace qv::test
