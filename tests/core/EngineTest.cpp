// Lifecycle, frame order, game time, sequences, scenes and kept objects.
#include <algorithm>

#include "support/Probe.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

using J = std::vector<std::string>;

// Steps an engine by hand and compares what its components wrote to Probe's shared journal with
// the exact order expected. Most tests use Fixture, which starts the run and spends one frame so
// that pending start hooks are out of the way. A test then notes the journal's length, acts, runs
// frames and reads the new lines with since(). Small components declared between the tests add
// what Probe is not used for: a hook that throws, a class without a frame hook, and a hook that
// runs a given action. Times are checked in whole frames, 60 to a second of real time.
struct Bad : Component {
    QV_COMPONENT(Bad)
public:
    Ref<SceneObject> missing;
    // The reference is never set, so using it throws; AThrowingScriptIsLoggedAndTheFrameGoesOn
    // expects that as a log line.
    void onFrame() override { missing->setShown(false); }
};

struct Fixture : ::testing::Test {
    // Declared before e, which is bound to the engine inside it; members are initialised in this
    // order.
    TestEngine t{probeRegistry(), QV_TEST_SCENES_DIR};
    Engine& e = *t;
    J& journal = Probe::journal();

    void SetUp() override {
        e.startRun();
        e.frame();  // past the first frame's starts
    }
    // Walks all objects rather than calling find(), which does not see hidden ones such as C. The
    // first match wins when names repeat. The name must belong to an object with a Probe, as the
    // result is dereferenced.
    Probe& probe(const std::string& name) {
        SceneObject* o = nullptr;
        e.forEachObject([&](SceneObject& x) {
            if (!o && x.name() == name) o = &x;
        });
        EXPECT_NE(o, nullptr) << name;
        return *o->get<Probe>();
    }
    // Returns a copy, so lines written later do not change a slice already taken.
    J since(std::size_t mark) const { return J(journal.begin() + mark, journal.end()); }
    void frames(long n) {
        for (long i = 0; i < n; ++i) e.frame();
    }
};

TEST(Lifecycle, LoadRunsCreateAndEnablePerObjectInFileOrderThenStartNextFrame) {
    // Builds its own engine because Fixture's set-up already runs the first frame, which is the
    // one under test here.
    TestEngine t{probeRegistry(), QV_TEST_SCENES_DIR};
    t->startRun();
    auto& journal = Probe::journal();
    // C is hidden in the scene and so is missing here: create waits until an object is first
    // shown.
    EXPECT_EQ(journal, (J{"Keeper.create", "Keeper.enable", "A.create", "A.enable", "B.create", "B.enable"}));
    Probe& a = *t->find("A")->get<Probe>();
    EXPECT_EQ(a.frames, 0);
    t->frame();
    EXPECT_EQ(J(journal.begin() + 6, journal.end()), (J{"Keeper.start", "A.start", "B.start"}));
    EXPECT_EQ(a.frames, 1);  // start came first, then the frame
}

TEST_F(Fixture, ShowingAndHidingRunHooksDownTheHierarchy) {
    EXPECT_EQ(probe("C").frames, 0);  // hidden: nothing at all
    std::size_t mark = journal.size();
    probe("C").object().setShown(true);
    EXPECT_EQ(since(mark), (J{"C.create", "C.enable"}));
    e.frame();
    EXPECT_EQ(since(mark).back(), "C.start");

    mark = journal.size();
    // B is disabled along with its parent but keeps its own shown flag, which is how showing A
    // again brings B back.
    probe("A").object().setShown(false);
    EXPECT_EQ(since(mark), (J{"A.disable", "B.disable"}));
    EXPECT_FALSE(probe("B").object().shownInHierarchy());
    EXPECT_TRUE(probe("B").object().shown());
    int before = probe("B").frames;
    frames(3);
    EXPECT_EQ(probe("B").frames, before);

    mark = journal.size();
    probe("A").object().setShown(true);
    EXPECT_EQ(since(mark), (J{"A.enable", "B.enable"}));  // created once only
}

TEST_F(Fixture, DestroyIsDeferredToTheEndOfTheFrame) {
    Probe& a = probe("A");
    Ref<SceneObject> b(&probe("B").object());
    a.Schedule(&Probe::Called, 0);
    std::size_t mark = journal.size();
    // Destroy from inside a step: the object stays until the frame ends.
    e.setBeforeFrame([&] {
        // Runs as part of the frame, so the destroy has to wait. Called between frames, destroy
        // takes effect at once.
        e.destroy(&a.object());
        EXPECT_NE(e.find("A"), nullptr);
    });
    e.frame();
    // The callback refers to A's probe, which went with the frame just run, so it must not be
    // called again.
    e.setBeforeFrame({});
    // Still there for the rest of the frame: its due call runs, then it goes.
    EXPECT_EQ(since(mark), (J{"A.called", "A.disable", "B.disable", "A.destroy", "B.destroy"}));
    EXPECT_EQ(e.find("A"), nullptr);
    EXPECT_FALSE(b);
}

TEST_F(Fixture, ManyDestroyedObjectsLeaveTheRestRunning) {
    std::vector<Probe*> probes;
    // Of the 300, those with an index divisible by 4 stay: 75 objects, the last being p296. The
    // pointers to the others dangle after the destroy loop and are not followed again.
    for (int i = 0; i < 300; ++i) probes.push_back(&e.createObject("p" + std::to_string(i)).add<Probe>());
    e.frame();
    for (int i = 0; i < 300; ++i)
        if (i % 4) e.destroy(&probes[i]->object());
    std::vector<Probe*> alive;
    for (int i = 0; i < 300; i += 4) alive.push_back(probes[i]);
    e.frame();  // the lists are compacted as this frame ends
    Probe& late = e.createObject("late").add<Probe>();
    frames(2);
    // Four frames: one before the destroys, one that compacts the lists, and two after "late"
    // joined, which has therefore counted 2.
    for (auto* p : alive) EXPECT_EQ(p->frames, 4) << p->object().name();
    EXPECT_EQ(late.frames, 2);
    e.destroy(&alive.back()->object());  // its place in the compacted lists must be the right one
    alive.pop_back();
    e.frame();
    for (auto* p : alive) EXPECT_EQ(p->frames, 5) << p->object().name();
    EXPECT_EQ(e.find("p1"), nullptr);
    EXPECT_EQ(e.find("p292"), &probes[292]->object());
    EXPECT_EQ(e.find("p296"), nullptr);
}

// A component whose class has no frame hook, and one that has it only through its own subclass.
struct Quiet : Component {
    QV_COMPONENT(Quiet)
};
struct Loud : Quiet {
    int frames = 0;
    void onFrame() override { ++frames; }
};

TEST_F(Fixture, ComponentsWithoutAFrameHookLeaveTheFrameOrderAlone) {
    std::vector<Probe*> probes;
    std::vector<SceneObject*> quiet;
    for (int i = 0; i < 200; ++i) {
        // Quiet objects alternate with probes, so destroying them leaves gaps throughout the
        // lists, and compaction must close these without reordering the probes.
        quiet.push_back(&e.createObject("q" + std::to_string(i)));
        quiet.back()->add<Quiet>();
        Probe& p = e.createObject("p" + std::to_string(i)).add<Probe>();
        p.logFrames = true;
        probes.push_back(&p);
    }
    Loud& loud = e.createObject("loud").add<Loud>();
    e.frame();
    for (int i = 0; i < 200; ++i) e.destroy(quiet[i]);
    e.frame();  // the lists are compacted as this frame ends
    std::size_t mark = journal.size();
    e.frame();
    J order;
    for (int i = 0; i < 200; ++i) order.push_back("p" + std::to_string(i) + ".frame");
    EXPECT_EQ(since(mark), order);
    // Loud is called in all three frames, before, during and after the compaction, although its
    // base class has no frame hook.
    EXPECT_EQ(loud.frames, 3);
}

// Runs a given action as its frame hook.
struct Actor : Component {
    QV_COMPONENT(Actor)
public:
    std::function<void()> act;
    void onFrame() override {
        // The action is still empty in the frame that starts the objects, and calling an empty
        // std::function throws.
        if (act) act();
    }
};

// Each hook in a frame sees what the hooks before it left: hidden or disabled by one is not called, shown or enabled
// again before its turn is; a change after its turn counts from the next frame.
TEST_F(Fixture, EachFrameHookSeesWhatEarlierHooksOfTheFrameChanged) {
    struct Case {
        const char* name;
        std::function<void(SceneObject& b)> before;  // between the frames, outside any hook
        std::function<void(SceneObject& b)> first;   // the hook before b's
        std::function<void(SceneObject& b)> second;  // the hook after b's
        // The ".frame" lines expected in the frame where the actions run and in the one after it,
        // where they no longer do.
        J thisFrame, nextFrame;
    };
    auto hide = [](SceneObject& b) { b.setShown(false); };
    auto show = [](SceneObject& b) { b.setShown(true); };
    auto disable = [](SceneObject& b) { b.get<Probe>()->setEnabled(false); };
    auto enable = [](SceneObject& b) { b.get<Probe>()->setEnabled(true); };
    // Fills the places a case does not use, since before, first and second are called without a
    // check.
    auto nothing = [](SceneObject&) {};
    // In "hidden after its turn", b has already run when c hides it, so the first frame gives
    // b.frame and d.frame and the next d.frame alone. d shows that the walk carries on past b.
    const Case cases[] = {
        {"hidden before its turn", nothing, hide, nothing, {"d.frame"}, {"d.frame"}},
        {"shown again before its turn", hide, show, nothing, {"b.frame", "d.frame"}, {"b.frame", "d.frame"}},
        {"disabled before its turn", nothing, disable, nothing, {"d.frame"}, {"d.frame"}},
        {"enabled before its turn", disable, enable, nothing, {"b.frame", "d.frame"}, {"b.frame", "d.frame"}},
        {"hidden after its turn", nothing, nothing, hide, {"b.frame", "d.frame"}, {"d.frame"}},
        {"shown only after its turn", hide, nothing, show, {"d.frame"}, {"b.frame", "d.frame"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frame hooks run in creation order, so a, b, c, d puts one actor before b and one after
        // it.
        Actor& a = e.createObject("a").add<Actor>();
        SceneObject& b = e.createObject("b");
        b.add<Probe>().logFrames = true;
        Actor& cc = e.createObject("c").add<Actor>();
        e.createObject("d").add<Probe>().logFrames = true;
        e.frame();  // all started
        c.before(b);
        bool once = true;
        a.act = [&] {
            if (once) c.first(b);
        };
        cc.act = [&] {
            if (once) c.second(b);
            // Cleared in the later of the two actors, so a has already acted in this frame. The
            // next frame then shows what the change left behind.
            once = false;
        };
        // Runs one frame and keeps just the frame lines, as hiding and showing b also write enable
        // and disable lines.
        auto calls = [&] {
            const std::size_t mark = journal.size();
            e.frame();
            J out;
            for (auto& line : since(mark))
                if (line.ends_with(".frame")) out.push_back(line);
            return out;
        };
        EXPECT_EQ(calls(), c.thisFrame);
        EXPECT_EQ(calls(), c.nextFrame);
        // The actors' actions refer to locals of this round, so they must be gone before it ends.
        // It also leaves "d" free for the next round's find().
        for (SceneObject* o : {&a.object(), &b, &cc.object(), e.find("d")}) e.destroy(o);
    }
}

TEST_F(Fixture, DestroyAfterADelayCountsGameTime) {
    e.destroy(&probe("B").object(), 1.0);
    e.setGameSpeed(0.5);
    // At half speed a frame is 1/120 s of game time. The 120th frame starts 119/120 s after the
    // request, and the 121st is the first to start a full second after it.
    frames(120);
    EXPECT_NE(e.find("B"), nullptr);
    e.frame();
    EXPECT_EQ(e.find("B"), nullptr);
}

TEST_F(Fixture, ALoadTakesEffectAfterTheStepThatAskedForIt) {
    Probe& a = probe("A");
    a.Schedule(&Probe::LoadNext, 0);
    std::size_t mark = journal.size();
    e.frame();
    // One copy is searched twice, so that both iterators belong to the same vector and can be
    // compared.
    J j = since(mark);
    auto asked = std::find(j.begin(), j.end(), "A.asked load in Alpha");
    auto created = std::find(j.begin(), j.end(), "D.create");
    ASSERT_NE(asked, j.end());
    ASSERT_NE(created, j.end());
    EXPECT_LT(asked, created);
    EXPECT_EQ(e.activeSceneName(), "Beta");
    EXPECT_EQ(e.activeSceneIndex(), 1);
    EXPECT_EQ(e.find("A"), nullptr);
    EXPECT_NE(e.find("Keeper"), nullptr);
    EXPECT_TRUE(e.log().contains("scene loaded: Beta #1", LogLevel::engine));
}

TEST_F(Fixture, KeptObjectsKeepRunningAndAReloadMakesNewInstances) {
    Probe& keeper = probe("Keeper");
    // The wait must carry on across both loads: 60 + 61 frames are just enough for ticks at 1 s
    // and 2 s. The sequence is not started on the second Keeper, so both ticks come from the
    // first.
    keeper.StartSequence(&Probe::Repeat, 1.0);
    e.loadScene("Beta");
    frames(60);
    e.loadScene(0);
    frames(61);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Keeper.tick"), 2);
    int keepers = 0;
    e.forEachObject([&](SceneObject& o) { keepers += o.name() == "Keeper"; });
    // The kept Keeper stays, and loading its scene again creates another beside it rather than
    // reusing it.
    EXPECT_EQ(keepers, 2);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Keeper.create"), 2);
}

TEST_F(Fixture, GameSpeedStretchesAndStallsWaitsWhileFramesGoOn) {
    struct Case {
        double speed;
        long framesBefore;
    };
    // Two seconds of game time are 120 frames at full speed and 1200 at a tenth. Nothing may run
    // in those frames, and both waits end in the next one.
    for (Case c : {Case{1.0, 120}, Case{0.1, 1200}}) {
        std::size_t mark = journal.size();
        e.setGameSpeed(c.speed);
        probe("A").StartSequence(&Probe::WaitThenNote, 2.0, std::string("waited"));
        probe("A").Schedule(&Probe::Called, 2.0);
        frames(c.framesBefore);
        EXPECT_EQ(since(mark), J{}) << c.speed;
        e.frame();
        EXPECT_EQ(since(mark), (J{"A.waited", "A.called"})) << c.speed;
    }
    std::size_t mark = journal.size();
    e.setGameSpeed(0);
    probe("A").StartSequence(&Probe::WaitThenNote, 0.5, std::string("waited"));
    probe("A").Schedule(&Probe::Called, 0.5);
    int before = probe("A").frames;
    // Ten seconds of real time pass without bringing the half-second waits any closer, while frame
    // hooks still run with a delta of 0.
    frames(600);
    EXPECT_EQ(since(mark), J{});
    EXPECT_EQ(probe("A").frames, before + 600);
    EXPECT_DOUBLE_EQ(e.deltaTime(), 0.0);
    e.setGameSpeed(1);
    // The whole half second is still to go: 30 frames of waiting, and the 31st runs both.
    frames(31);
    EXPECT_EQ(since(mark), (J{"A.waited", "A.called"}));
}

TEST_F(Fixture, ASpeedSetDuringAFrameGovernsTheTimeBeforeTheNext) {
    probe("A").Schedule(&Probe::StartSlow, 0);
    e.frame();  // the call runs in this frame's resume step: speed 0.1 from here on
    std::size_t mark = journal.size();
    // Each frame adds 1/600 s, so the wait needs 75 of them. Had the first gap still counted 1/60
    // s, it would have ended nine frames earlier, in the 66th.
    frames(74);
    EXPECT_EQ(since(mark), J{});
    e.frame();  // 75 frames at a tenth: 0.125 s of game time, 1.25 s of real time
    EXPECT_EQ(since(mark), J{"A.slow done"});
}

TEST_F(Fixture, ASequenceRunsAtOnceAndEachWaitYieldsAtLeastOneFrame) {
    std::size_t mark = journal.size();
    // The body runs up to its first wait inside this call, before any frame.
    probe("A").StartSequence(&Probe::Chain);
    EXPECT_EQ(since(mark), J{"A.0"});
    e.frame();
    EXPECT_EQ(since(mark), (J{"A.0", "A.1"}));
    e.setGameSpeed(0);  // a 0 s wait is due even when time stands still
    e.frame();
    EXPECT_EQ(since(mark), (J{"A.0", "A.1", "A.2"}));
}

TEST_F(Fixture, SequencesEndWithTheirObjectButScheduledCallsOnlyWithDestruction) {
    Probe& a = probe("A");
    Probe& b = probe("B");
    a.StartSequence(&Probe::WaitThenNote, 1.0, std::string("seq"));
    a.Schedule(&Probe::Called, 1.0);
    b.StartSequence(&Probe::WaitThenNote, 1.0, std::string("seq"));
    std::size_t mark = journal.size();
    frames(30);
    // The sequences are ended, not suspended: showing A again does not resume them, so neither
    // "seq" line appears. The scheduled call still runs.
    a.object().setShown(false);  // ends A's and its child B's sequences
    EXPECT_EQ(a.runningSequences(), 0u);
    frames(10);
    a.object().setShown(true);
    frames(60);
    EXPECT_EQ(since(mark), (J{"A.disable", "B.disable", "A.enable", "B.enable", "A.called"}));

    // Starting one on a hidden object runs nothing of it.
    a.object().setShown(false);
    mark = journal.size();
    a.StartSequence(&Probe::Chain);
    EXPECT_EQ(since(mark), J{});
}

TEST_F(Fixture, ASequenceThatHidesItsOwnObjectEndsAtItsNextWait) {
    std::size_t mark = journal.size();
    probe("A").StartSequence(&Probe::HideSelf);
    frames(30);
    // "A.hidden" is written after the object was hidden: the body is not cut off in the middle but
    // runs on to its next wait, where it ends.
    EXPECT_EQ(since(mark), (J{"A.hiding", "A.disable", "B.disable", "A.hidden"}));
    EXPECT_EQ(probe("A").runningSequences(), 0u);
}

TEST_F(Fixture, ADestroyedObjectsSequencesAndCallsNeverRun) {
    probe("A").StartSequence(&Probe::WaitThenNote, 0.5, std::string("seq"));
    probe("A").Schedule(&Probe::Called, 0.5);
    e.destroy(&probe("A").object());
    // Marked after the destroy, which outside a frame writes its disable and destroy lines at
    // once. The 60 frames go well past the 0.5 s at which both would have been due.
    std::size_t mark = journal.size();
    frames(60);
    EXPECT_EQ(since(mark), J{});
}

TEST_F(Fixture, AppPauseReachesShownComponents) {
    std::size_t mark = journal.size();
    e.appPause(true);
    e.appPause(false);
    // All components get the pause before the resume, in scene order; hidden C gets neither.
    EXPECT_EQ(since(mark), (J{"Keeper.pause", "A.pause", "B.pause", "Keeper.resume", "A.resume", "B.resume"}));
}

TEST_F(Fixture, AThrowingScriptIsLoggedAndTheFrameGoesOn) {
    Probe& a = probe("A");
    a.other.reset(nullptr);
    a.object().add<Bad>();
    int before = probe("B").frames;
    frames(2);
    EXPECT_TRUE(e.log().contains("Bad.onFrame on 'A': reference not set", LogLevel::error));
    // B comes after A in the frame, so its full count shows that the throw stopped neither the
    // rest of that frame nor the next one.
    EXPECT_EQ(probe("B").frames, before + 2);
}

TEST_F(Fixture, FindSeesShownObjectsOnlyAndTagsInSceneOrder) {
    EXPECT_EQ(e.find("B"), &probe("B").object());
    EXPECT_EQ(e.find("A/B"), &probe("B").object());
    EXPECT_EQ(e.find("C"), nullptr);
    EXPECT_EQ(e.findWithTag("first"), &probe("A").object());
    // A and C carry the same tag. Hiding A does not pass the tag to C until C is shown as well.
    probe("A").object().setShown(false);
    EXPECT_EQ(e.find("B"), nullptr);
    EXPECT_EQ(e.findWithTag("first"), nullptr);
    probe("C").object().setShown(true);
    EXPECT_EQ(e.findWithTag("first"), &probe("C").object());
}

TEST_F(Fixture, SceneWalksGoDepthFirstInSceneOrderAndSkipOrStopWhereTold) {
    // R { A { A1 A2 } B { B1 } }  C
    SceneObject& r = e.createObject("R");
    SceneObject& a = e.createObject("A", &r);
    e.createObject("A1", &a);
    e.createObject("A2", &a);
    SceneObject& b = e.createObject("B", &r);
    e.createObject("B1", &b);
    SceneObject& c = e.createObject("C");
    // The walk is given these two roots, so the scene's own A and B do not mix with the objects of
    // the same names made here.
    const std::vector<SceneObject*> trees{&r, &c};
    struct Case {
        const char* what;
        std::string skip, stop;
        J want;
        bool finished;
    } cases[] = {
        {"everywhere", "", "", {"R", "A", "A1", "A2", "B", "B1", "C"}, true},
        {"a skipped object's children are left out", "A", "", {"R", "A", "B", "B1", "C"}, true},
        {"a skipped root's whole tree", "R", "", {"R", "C"}, true},
        {"a stop ends the walk there", "", "A2", {"R", "A", "A1", "A2"}, false},
        {"a stop on the last object", "", "C", {"R", "A", "A1", "A2", "B", "B1", "C"}, false},
    };
    for (const Case& k : cases) {
        J seen;
        bool finished = eachInTrees(trees, [&](SceneObject& o) {
            seen.push_back(o.name());
            // The name is noted before the decision, so an object that is skipped or stopped at
            // still counts as seen; skipping leaves out just what is below it.
            return o.name() == k.stop ? Walk::stop : o.name() == k.skip ? Walk::skip : Walk::into;
        });
        EXPECT_EQ(seen, k.want) << k.what;
        // False tells that a callback stopped the walk, even when the stop came on the last object
        // and nothing was left to visit.
        EXPECT_EQ(finished, k.finished) << k.what;
    }
    J below;
    eachDescendant(r, [&](SceneObject& o) { below.push_back(o.name()); });
    EXPECT_EQ(below, (J{"A", "A1", "A2", "B", "B1"})) << "below an object, without it";
}

TEST_F(Fixture, FieldsAndReferencesComeFromTheSceneFile) {
    Probe& a = probe("A");
    EXPECT_EQ(a.number, 7);
    EXPECT_FLOAT_EQ(a.ratio, 0.5f);
    EXPECT_TRUE(a.flag);
    EXPECT_EQ(a.times, (std::vector<float>{60, 90.5f}));
    EXPECT_EQ(a.words, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(a.other.get(), &probe("B").object());
    ASSERT_EQ(a.others.size(), 2u);
    // An entry that refers to nothing keeps its place in the list as an unset reference, so the
    // size stays 2.
    EXPECT_FALSE(a.others[1]);
    ASSERT_TRUE(a.text);
    EXPECT_EQ(a.text->text, "hello");
    EXPECT_EQ(a.object().position(), (Vec3{1, 2, 3}));
}

TEST_F(Fixture, ButtonsCallBoundOperationsWithTheirArguments) {
    std::size_t mark = journal.size();
    EXPECT_TRUE(e.find("Canvas/Three")->get<Button>()->click());
    EXPECT_TRUE(e.find("Canvas/Hi")->get<Button>()->click());
    // One click on Hi runs two bound operations, say and then ping, in that order.
    EXPECT_EQ(since(mark), (J{"A.take 3", "A.say hi", "A.ping"}));
    e.find("Canvas/Hi")->setShown(false);
    // Goes through the parent because find() no longer sees the hidden button. A click on it
    // reports false.
    EXPECT_FALSE(e.find("Canvas")->findChild("Hi")->get<Button>()->click());
}

}  // namespace
}  // namespace qv::test
