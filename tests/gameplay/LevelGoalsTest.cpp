// Level set-up, the two ways a level is completed, and the guide scripts along the route.
#include "MissionScene.h"
#include "online/Orvellum.h"
#include "prefs/Prefs.h"
#include "services/AdMediation.h"

namespace qv::test {
namespace {

// Gives the trigger tests one script in a zone at the origin. loadZone() parks a mover for each
// tag away from the zone, and enter() and leave() move the one named after the tag and step once
// so the script sees the change. Preferences and static state are set before loading; panels,
// preferences, game speed and volume are read afterwards.
class LevelGoals : public Mission {
protected:
    // A zone with one script and a mover per tag, waiting well away from it.
    void loadZone(json script, std::vector<json> more = {}) {
        more.push_back(ground());
        more.push_back(zone("Zone", {0, 1, 0}, std::move(script), {4, 2, 4}));
        for (const char* tag : {"Player", "Car", "level", "TrafficCar"}) more.push_back(mover(tag, tag, far(tag)));
        load(more);
    }
    // The tag's length spaces the movers out: Car waits at x = 80, level at 100, Player at 110 and
    // TrafficCar at 150. Two tags of equal length would share a place.
    static Vec3 far(const std::string& tag) { return {50.0 + 10 * static_cast<double>(tag.size()), 1, 0}; }
    void enter(const std::string& tag) {
        moveTo(tag, {0, 1, 0});
        step();
    }
    void leave(const std::string& tag) {
        moveTo(tag, far(tag));
        step();
    }
};

// ---- Level_Manager ----

TEST_F(LevelGoals, LevelManagerShowsTheLevelAndPutsTheTruckAtItsStart) {
    // Level n takes entry n - 1 of both lists: level 2 shows L2 and puts the truck at S2, at (-40,
    // 0, 80) with a yaw of 90. Level 4 is past the end, so no content shows, the truck keeps its
    // place at the origin and each list logs an error.
    struct Case {
        int level;
        const char* content;  // null: no entry for the level
        Vec3 start;
        double yaw;
    } cases[] = {{1, "L1", {10, 0, 5}, 0},
                 {2, "L2", {-40, 0, 80}, 90},
                 {3, "L3", {7, 0, -30}, 180},
                 {4, nullptr, {0, 0, 0}, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.level);
        fresh();
        Main_Menu::levlnum = c.level;
        // A finished level can leave the game at a tenth of its speed; starting from that value
        // shows that loading a level puts it back to 1.
        e->setGameSpeed(0.1);
        auto marker = [](const std::string& n, const Vec3& p, double yaw) {
            json o = object(n, p);
            o["rotation"] = vec({0, yaw, 0});
            return o;
        };
        load({ground(), vehicle("Truck", "truck", {0, 0, 0}, "Player"), plain("L1", false), plain("L2", false),
              plain("L3", false), marker("S1", {10, 0, 5}, 0), marker("S2", {-40, 0, 80}, 90),
              marker("S3", {7, 0, -30}, 180),
              object("Manager", {0, 0, 0},
                     {{{"type", "Level_Manager"},
                       {"Truck", "Truck"},
                       {"Levels", {"L1", "L2", "L3"}},
                       {"References", {"S1", "S2", "S3"}}}})});
        EXPECT_EQ(e->gameSpeed(), 1);
        for (const char* l : {"L1", "L2", "L3"}) EXPECT_EQ(shown(l), c.content && std::string(l) == c.content) << l;
        EXPECT_NEAR((at("Truck").position() - c.start).length(), 0, 1e-9);
        EXPECT_NEAR(at("Truck").rotation().angleTo(Quat::euler(0, c.yaw, 0)), 0, 1e-6);
        frames(framesFor(1));
        EXPECT_NEAR((at("Truck").position() - c.start).length(), 0, 0.1) << "the body starts there too";
        if (!c.content) {
            EXPECT_EQ(errors(),
                      (std::vector<std::string>{"Level_Manager on 'Manager': 'Levels' has no entry for level 4",
                                                "Level_Manager on 'Manager': 'References' has no entry for level 4"}));
        }
    }
}

// ---- End ----

TEST_F(LevelGoals, EndAdds200OnceAndRecordsOnlyLevels1To15) {
    // The stored level replaces Unlock even when it is lower than the 7 already there, so 1 gives
    // 1. Outside 1 to 15 nothing is recorded: 0 and 16 both leave 7.
    struct Case {
        int levels;  // "Levels" as the menu stored it
        int unlock;  // "Unlock" afterwards; it held 7 before
    } cases[] = {{1, 1}, {3, 3}, {15, 15}, {0, 7}, {16, 7}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.levels);
        fresh();
        e->prefs().setInt("Levels", c.levels);
        e->prefs().setInt("Unlock", 7);
        e->prefs().setInt("score", 100);
        loadZone({{"type", "End"}, {"EndPenal", "Panel"}}, {plain("Panel", false)});
        enter("Player");
        EXPECT_EQ(e->gameSpeed(), 1) << "only the cargo car completes the level";
        enter("Car");
        EXPECT_EQ(e->gameSpeed(), 0.1);
        EXPECT_EQ(e->masterVolume(), 0);
        EXPECT_EQ(e->prefs().getInt("Unlock"), c.unlock);
        EXPECT_EQ(e->prefs().getInt("score"), 100) << "the coins come with the panel";
        EXPECT_FALSE(shown("Panel"));
        // Backing out and in again pays nothing more: the level is paid once per play.
        frames(framesFor(1));
        // The 60 frames just run are short of the 76 the panel takes, so this second entry happens
        // while the payment is still waiting. The score must end at 100 + 200 = 300; paying for
        // both entries would give 500.
        leave("Car");
        enter("Car");
        frames(framesFor(2));
        EXPECT_EQ(e->prefs().getInt("score"), 300);
        EXPECT_TRUE(shown("Panel"));
        EXPECT_EQ(e->prefs().getInt("Unlock"), c.unlock);
    }
}

TEST_F(LevelGoals, EndAndFailureShowTheirPanel0125GameSecondsAfterTheEntry) {
    struct Case {
        const char* type;
        const char* tag;
    } cases[] = {{"End", "Car"}, {"End1", "man"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.type);
        fresh();
        loadZone({{"type", c.type}, {"EndPenal", "Panel"}}, {plain("Panel", false), mover("man", "man", {90, 1, 0})});
        frames(10);
        moveTo(c.tag, {0, 1, 0});
        double entered = e->clock().time();
        long n = framesUntil([&] { return shown("Panel"); }, 3);
        // The slow-down takes hold as the entry frame ends: 0.125 s of game time is 75 frames at a tenth,
        // 1.25 s of real time.
        EXPECT_EQ(n, 76) << "the entry frame and 75 more";
        // The clock has already moved on to the next frame, so one frame's time is taken off to
        // get the moment the panel appeared. Frame 76 runs 75 slowed frames of 1/600 s after the
        // entry, which is 0.125 s.
        double shownAt = e->clock().time() - e->deltaTime();
        EXPECT_GE(shownAt + 1e-9, entered + 0.125);
        EXPECT_LT(shownAt - e->deltaTime(), entered + 0.125);
        EXPECT_EQ(e->gameSpeed(), 0.1) << "until the next scene";
    }
}

struct LevelEnding {
    const char* what;
    const char* type;
    const char* tag;
    int entries;  // of the tagged mover
};

// The countdown of the level, 3 s long, with its failure panel; a time-out with no splash object shows the panel.
TEST_F(LevelGoals, EveryEndOfALevelStopsItsCountdownForGood) {
    // The last case is the control: the truck does not complete an End zone, so its countdown must
    // run out and show the failure panel. Without it, a timer that never ran would pass the other
    // four.
    for (LevelEnding c :
         {LevelEnding{"end zone", "End", "Car", 1}, LevelEnding{"level trigger", "level", "level", 1},
          LevelEnding{"pedestrian hit", "End1", "man", 1}, LevelEnding{"fourth traffic hit", "End1", "TrafficCar", 4},
          LevelEnding{"still running", "End", "Player", 1}}) {
        SCOPED_TRACE(c.what);
        fresh();
        json timer =
            plain("Timer", true,
                  {{{"type", "Text"}},
                   {{"type", "TimerGame"}, {"TimerText", "Timer"}, {"LevelTime", {3}}, {"Faild_penal1", "Failed"}}});
        json script = {{"type", c.type}, {std::string(c.type) == "level" ? "levelComplete" : "EndPenal", "Panel"}};
        loadZone(script, {plain("Panel", false), plain("Failed", false), timer, mover("man", "man", {90, 1, 0})});
        // Uses up 1 s of the 3 s limit, so the countdown is already running when the level ends.
        frames(60);
        for (int i = 0; i < c.entries; ++i) {
            // Leaving first makes each pass a new entry, which the fourth traffic hit depends on;
            // a mover that stays inside counts once.
            leave(c.tag);
            enter(c.tag);
        }
        const std::string left = part<Text>("Timer").text;
        frames(framesFor(40));  // 4 s of game time at the slowed speed, past the time limit
        bool running = std::string(c.tag) == "Player";
        EXPECT_EQ(shown("Failed"), running);
        EXPECT_EQ(part<Text>("Timer").text == left, !running) << "the label stops with the countdown";
    }
}

// ---- level ----

TEST_F(LevelGoals, LevelTriggerShowsItsPanelAtOnceAndAsksTheSplashForTheInterstitial) {
    // An interstitial shows only when an ad is loaded and the splash object exists. The panel must
    // appear in every case, so a missing ad does not hold up the end of the level.
    struct Case {
        const char* name;
        bool splash, adReady;
        int shows;
        const char* error;
    } cases[] = {{"ad ready", true, true, 1, nullptr},
                 {"no ad ready", true, false, 0, "Ad Not Ready"},
                 {"no splash object", false, true, 0,
                  "level on 'Zone': no object named \"SplashAds\": no level-end interstitial"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // This flag outlives the scene; with it cleared here, the check below can pass only if it
        // was set again during this case.
        Orvellum::isRestarted = false;
        auto& ads = e->system<SimulatedAdClient>();
        if (c.adReady) {
            ads.init("test");
            // With a fill time of 0 the request is answered as soon as events are delivered, so
            // the ad is ready before the trigger is entered.
            e->settings().set("ads_fill_seconds", 0.0);
            ads.loadInterstitial();
            ads.deliverEvents();
        }
        std::vector<json> more = {plain("Done", false)};
        if (c.splash) {
            // The splash script's own labels and loader: it cannot be placed without them.
            more.push_back(plain("SplashAds", true,
                                 {{{"type", "SplashScript"},
                                   {"enabled", false},
                                   {"LOader", "Loader"},
                                   {"Prec", "Prec"},
                                   {"Version", "Version"}}}));
            more.push_back(plain("Loader", false, {{{"type", "Slider"}}}));
            more.push_back(plain("Prec", false, {{{"type", "Text"}}}));
            more.push_back(plain("Version", false, {{{"type", "Text"}}}));
        }
        loadZone({{"type", "level"}, {"levelComplete", "Done"}}, more);
        enter("Car");
        EXPECT_FALSE(shown("Done")) << "only an object tagged \"level\"";
        enter("level");
        EXPECT_TRUE(shown("Done"));
        EXPECT_TRUE(Orvellum::isRestarted);
        EXPECT_EQ(ads.counts().interstitialShows, c.shows);
        EXPECT_EQ(Orvellum::AdPlaced, c.shows);
        EXPECT_EQ(e->gameSpeed(), 1);
        EXPECT_EQ(e->masterVolume(), 1);
        if (c.error) { EXPECT_TRUE(logged(c.error)); }
    }
}

// ---- guides ----

TEST_F(LevelGoals, InstructionHidesItsHint3sAfterTheFirstOfOverlappingEntries) {
    // The hide time belongs to the first entry: 59 frames, one to leave and one to enter make 61,
    // and 118 more reach 179, one short of 3 s at 60 frames a second. The last two seconds run
    // past frame 241, when 3 s from the second entry are over, and the hint must stay hidden.
    loadZone({{"type", "Instruction"}, {"Instruction1", "Hint"}}, {plain("Hint", false)});
    enter("Player");
    EXPECT_TRUE(shown("Hint"));
    frames(59);
    leave("Player");
    enter("Player");  // 61 frames after the first entry
    frames(118);
    EXPECT_TRUE(shown("Hint"));
    frames(1);  // 3 s after the first entry
    EXPECT_FALSE(shown("Hint"));
    frames(framesFor(2));
    EXPECT_FALSE(shown("Hint"));
}

// Frames add up as 89 + 1 + 1 + 88 = 179 with the hint still shown, and the next one hides it.
// Entering again at frame 91 does not extend the time.
TEST_F(LevelGoals, DirectionHintHides3sAfterTheFirstEntry) {
    loadZone({{"type", "dirctioncube"}, {"dirction", "Hint"}}, {plain("Hint", false)});
    enter("Car");
    EXPECT_FALSE(shown("Hint"));
    enter("Player");
    EXPECT_TRUE(shown("Hint"));
    frames(89);
    leave("Player");
    enter("Player");
    frames(88);
    EXPECT_TRUE(shown("Hint"));
    frames(1);
    EXPECT_FALSE(shown("Hint"));
}

TEST_F(LevelGoals, ArrowsRopesAndMarkersSwitchOnTheTrucksEntry) {
    struct Case {
        const char* name;
        json nextcubes;
    } cases[] = {{"two markers", {"M1", "M2"}}, {"no markers", json::array()}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Arrow and Vlc begin shown, and Arrow1, Rope and the markers hidden, so the checks after
        // the truck's entry see real changes. An empty marker list must log no error.
        loadZone({{"type", "Arrowoff"},
                  {"Arrow", "Arrow"},
                  {"Arrow1", "Arrow1"},
                  {"vlc", "Vlc"},
                  {"rope1", "Rope"},
                  {"nextcubes", c.nextcubes}},
                 {plain("Arrow"), plain("Arrow1", false), plain("Vlc"), plain("Rope", false), plain("M1", false),
                  plain("M2", false)});
        enter("Car");
        EXPECT_TRUE(shown("Arrow"));
        enter("Player");
        EXPECT_FALSE(shown("Arrow"));
        EXPECT_TRUE(shown("Arrow1"));
        EXPECT_TRUE(shown("Rope"));
        EXPECT_FALSE(shown("Vlc"));
        EXPECT_EQ(shown("M1"), !c.nextcubes.empty());
        EXPECT_EQ(shown("M2"), !c.nextcubes.empty());
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
}

TEST_F(LevelGoals, CarCheckpointSwapsTheRopes) {
    // The truck enters first and must change nothing; the cargo car makes the swap.
    loadZone({{"type", "carscript"}, {"rope1", "Rope1"}, {"rope2", "Rope2"}, {"cubeon", "Next"}},
             {plain("Rope1"), plain("Rope2", false), plain("Next", false)});
    enter("Player");
    EXPECT_TRUE(shown("Rope1"));
    enter("Car");
    EXPECT_FALSE(shown("Rope1"));
    EXPECT_TRUE(shown("Rope2"));
    EXPECT_TRUE(shown("Next"));
}

TEST_F(LevelGoals, RingIsDestroyedOnceTheTruckStaysInIt) {
    struct Case {
        const char* name;
        const char* tag;
        // One frame inside counts as passing through and two as staying. The cargo car's 30 frames
        // show that the tag matters, not the time alone.
        int framesInside;
        bool gone;
    } cases[] = {{"the truck passes in one step", "Player", 1, false},
                 {"the truck stays a step", "Player", 2, true},
                 {"the cargo car stays", "Car", 30, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        loadZone({{"type", "circle"}});
        // Moved without enter(), whose own step would add a frame to framesInside.
        moveTo(c.tag, {0, 1, 0});
        frames(c.framesInside);
        leave(c.tag);
        frames(5);
        EXPECT_EQ(maybe("Zone") == nullptr, c.gone);
    }
}

}  // namespace
}  // namespace qv::test
