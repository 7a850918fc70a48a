// Play-time tracking and the daily activity post: the start steps, the due-check's three cases, the minute
// counter and its lock, the post's guards and answers, across runs and days, all in game time.
#include "EntryFixture.h"
#include "device/Device.h"
#include "support/NetTestSupport.h"

namespace qv::test {
namespace {

using reward::Failure;
using Stored = std::vector<std::pair<std::string, nlohmann::json>>;

// Seeds stored values, steps the entry scene in game time, then reads the outcome from the stored
// values, the requests the server recorded and the log. enter starts with an empty data folder and
// empty server records, while reenter keeps both, so request counts run on across runs. Two stored
// marks recur: "isDailyPost_Init" is 1 while a post is pending, and "Test2" is 1 once the day is
// done. Orvellum's static ad count is set after enter and before the frame whose due check is to
// see it.
class DailyPost : public EntryFixture {
protected:
    // A linked player with posts switched on, already seen today.
    static Stored linked(Stored more = {}) {
        // The stored date is kToday without its leading zeros, so no day change is found and
        // nothing is reset. store writes in order, so an entry in `more` with a key listed here
        // replaces the default.
        Stored s = {{"Test1", "u-1001"}, {"api_call_flag", 1}, {"Date", "2024-3-7"}};
        s.insert(s.end(), more.begin(), more.end());
        return s;
    }
    std::size_t posts() { return requestsTo(reward::kDailyPath).size(); }
    std::size_t logCount(const std::string& text) { return engine().log().count(text); }
};

TEST(DateText, HasNoLeadingZeros) {
    EXPECT_EQ(dateText(2024, 3, 7), "2024-3-7");
    EXPECT_EQ(dateText(2024, 12, 31), "2024-12-31");
}

TEST_F(DailyPost, FirstFrameKeepsTheScreenAwakeAndChecksAtOnce) {
    enter(linked());
    EXPECT_FALSE(Device::of(engine()).keepAwake());
    engine().frame();
    EXPECT_TRUE(Device::of(engine()).keepAwake());
    EXPECT_EQ(logCount("Calling"), 1u);
    EXPECT_TRUE(logged("2024-3-7"));
    EXPECT_FALSE(logged("Date is diffrent"));
    runFor(10);
    EXPECT_GE(logCount("Calling"), 10u);  // once a second from then on
    EXPECT_LE(logCount("Calling"), 11u);
}

struct CaseRow {
    const char* name;
    int minutes, pending, ads;  // "TimeofMin", "isDailyPost_Init", Orvellum::AdPlaced at the first frame
    bool posts;
    bool startLines;  // the three error lines of cases A and C
    int minutesAfter;
    bool restartedAfter;
};

TEST_F(DailyPost, TheFirstDueCheckTakesCaseAThenBThenC) {
    // Row two meets all three conditions; start lines together with minutes set to 0 show that A
    // won. Row three meets B and C, and the absent start lines show B. The last row sits one below
    // both limits, 4 minutes and 4 ads, with nothing pending.
    const CaseRow rows[] = {
        {"A: five minutes", 5, 0, 0, true, true, 0, false},
        {"A before B", 7, 1, 5, true, true, 0, false},
        {"B: pending from an earlier run", 4, 1, 5, true, false, 4, true},
        {"C: five interstitials", 4, 0, 5, true, true, 4, false},
        {"none", 4, 0, 4, false, false, 4, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        enter(linked({{"TimeofMin", r.minutes}, {"isDailyPost_Init", r.pending}}));
        Orvellum::AdPlaced = r.ads;
        engine().frame();
        ASSERT_EQ(posts(), r.posts ? 1u : 0u);
        EXPECT_EQ(logged("start Daily activity post", LogLevel::error), r.startLines);
        EXPECT_EQ(prefs().getInt("TimeofMin"), r.minutesAfter);
        EXPECT_EQ(Orvellum::isRestarted, r.restartedAfter);
        EXPECT_EQ(orvellum().once, !r.posts);
        if (r.posts) {
            EXPECT_EQ(requestsTo(reward::kDailyPath)[0].form.back(),
                      (std::pair<std::string, std::string>{"adv", std::to_string(r.ads)}));
            EXPECT_EQ(prefs().getInt("Test2"), 1);
            EXPECT_EQ(prefs().getInt("isDailyPost_Init"), 0);
        }
        runFor(5);
        EXPECT_EQ(posts(), r.posts ? 1u : 0u);  // at most one post per object
    }
}

TEST_F(DailyPost, PostCarriesItsFieldsInOrderAndBothHeaders) {
    enter(linked({{"TimeofMin", 5}}));
    Orvellum::AdPlaced = 3;
    engine().frame();
    auto sent = requestsTo(reward::kDailyPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].form, (reward::Fields{{"X-API-KEY", "qowtrelam"},
                                            {"userid", "u-1001"},
                                            {"gameid", "6"},
                                            {"package", "dadu.brindlecove.Quorvane"},
                                            {"adv", "3"}}));
    EXPECT_EQ(sent[0].headers, (reward::Fields{{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                                               {"Client-Service", "qowtrelam"},
                                               {"Auth-Key", "plixvantorude"}}));
    EXPECT_TRUE(logged("Data.msg: Success"));
    auto days = server->dailyPosts();
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].day, kToday);
}

TEST_F(DailyPost, ThreeMinutesInOneRunAndTwoInALaterRunOfTheSameDayPostOnce) {
    enter(linked());
    // The 10 seconds past the third minute are not stored. The next run starts its minute from
    // zero: after 119 s it has added one, whereas carried seconds would have made 129 s and two
    // minutes.
    runFor(3 * 60 + 10);
    EXPECT_EQ(prefs().getInt("TimeofMin"), 3);
    EXPECT_EQ(posts(), 0u);

    reenter();
    runFor(119);
    EXPECT_EQ(prefs().getInt("TimeofMin"), 4);
    EXPECT_EQ(posts(), 0u);
    // At 120 s the second minute makes five, and a due check within the next second takes case A,
    // which sets the count back to 0.
    runFor(3);
    EXPECT_EQ(posts(), 1u);
    EXPECT_EQ(prefs().getInt("TimeofMin"), 0);
    EXPECT_EQ(prefs().getInt("Test2"), 1);
    runFor(5 * 60 + 10);  // the day is done
    EXPECT_EQ(posts(), 1u);
}

TEST_F(DailyPost, FiveInterstitialsBeforeFiveMinutesPostAtTheNextDueCheck) {
    enter(linked({{"TimeofMin", 2}}));
    double fifth = 0;
    for (int ad = 1; ad <= 5; ++ad) {
        // Seven seconds between ads let due checks see each count, so four ads prove not to be
        // enough. Five rounds take 35 s, less than a minute, so the stored minutes stay at 2.
        runFor(7);
        ASSERT_EQ(posts(), 0u) << ad;
        Orvellum::AdPlaced += 1;
        fifth = now();
    }
    ASSERT_TRUE(runUntil([&] { return posts() == 1; }, 2));
    EXPECT_LE(lastFrame() - fifth, 1.0 + 1e-9);
    EXPECT_EQ(requestsTo(reward::kDailyPath)[0].form.back().second, "5");
    EXPECT_EQ(prefs().getInt("TimeofMin"), 2);  // case C leaves the minutes alone
}

TEST_F(DailyPost, NothingCountsOrChecksAtGameSpeedZero) {
    enter(linked({{"TimeofMin", 4}}));
    // Game time stands at 30.5 s before the halt and at 59.5 s after the later 29, just short of
    // the minute; the last 2 s pass 60. The 300 s at speed zero add nothing.
    runFor(30.5);
    const std::size_t checks = logCount("Calling");
    engine().setGameSpeed(0);
    runFor(300);
    EXPECT_EQ(logCount("Calling"), checks);
    EXPECT_EQ(prefs().getInt("TimeofMin"), 4);
    engine().setGameSpeed(1);
    runFor(29);
    EXPECT_EQ(prefs().getInt("TimeofMin"), 4);
    runFor(2);
    EXPECT_EQ(prefs().getInt("TimeofMin"), 0);  // the fifth minute, then case A
    EXPECT_EQ(posts(), 1u);
}

TEST_F(DailyPost, TheMinuteCounterStopsOnceItFindsMoreThanFive) {
    // Case B uses up this run's post, so nothing sets the minutes back.
    enter(linked({{"TimeofMin", 4}, {"isDailyPost_Init", 1}, {"Test2", 1}}));
    // The counter adds at 60 s, giving 5, and at 120 s, giving 6. Five is not yet more than five,
    // so it goes on once more; having reached 6 it adds nothing further.
    runFor(2 * 60 + 10);
    EXPECT_EQ(prefs().getInt("TimeofMin"), 6);
    runFor(5 * 60);
    EXPECT_EQ(prefs().getInt("TimeofMin"), 6);
    EXPECT_EQ(posts(), 0u);
}

TEST_F(DailyPost, FurtherEntryObjectsShareOneCountThroughTheLock) {
    enter(linked());
    runFor(1);
    engine().loadScene(1);  // a second Orvellum, its minutes 1 s behind the first's
    runFor(1);
    int objects = 0;
    engine().forEachObject([&](SceneObject& o) { objects += o.get<Orvellum>() != nullptr; });
    EXPECT_EQ(objects, 2);
    // The clock now stands at 60.5 s. The first object's minute ended at 60 and took the lock; the
    // second's ends at 61 and finds it held, so that minute is counted once.
    runFor(58.5);
    EXPECT_EQ(prefs().getInt("TimeofMin"), 1);
    EXPECT_TRUE(Orvellum::TimeInLock);
    runFor(3);
    EXPECT_FALSE(Orvellum::TimeInLock);
    runFor(2 * 60);
    EXPECT_EQ(prefs().getInt("TimeofMin"), 3);
}

TEST_F(DailyPost, TheNewestEntryObjectRunsTheDueCheckAndStillStartsItsOwnPost) {
    enter(linked());
    server->setFailure(reward::kDailyPath, *Failure::parse("msg:Later"));
    Orvellum::AdPlaced = 5;
    runFor(1);
    EXPECT_EQ(posts(), 1u);  // case C, answered with something other than "Success": still pending
    for (int trip = 1; trip <= 3; ++trip) {
        // The pending mark is still 1, so a new object takes case B at its first check. `once`
        // belongs to the object, so a post used up by an earlier one does not hold it back.
        engine().loadScene(1);
        runFor(10);
        EXPECT_EQ(posts(), 1u + trip) << "each further object starts its one post";
    }
    std::size_t calls = logCount("Calling");
    // Four objects are alive by now, yet ten seconds bring ten checks rather than forty: one
    // object does the checking.
    runFor(10);
    EXPECT_EQ(logCount("Calling") - calls, 10u);
}

TEST_F(DailyPost, ANewDayRetriesYesterdaysFailedPostFirstThenResetsTheDailyKeys) {
    enter({{"Test1", "u-1001"},
           {"api_call_flag", 1},
           {"Date", "2024-3-6"},
           {"isDailyPost_Init", 1},
           {"Test2", 0},
           {"TimeofMin", 3},
           {"NoUpdate", 1}});
    // One frame holds the whole sequence: case B sends, the date is found to differ and the daily
    // keys are reset, then the answer arrives and writes "Test2". A reset after the answer would
    // wipe that 1 out.
    engine().frame();
    EXPECT_EQ(posts(), 1u);  // sent before the date was compared
    EXPECT_TRUE(logged("Date is diffrent"));
    EXPECT_EQ(prefs().getString("Date"), "2024-3-7");
    EXPECT_FALSE(prefs().hasKey("NoUpdate"));
    EXPECT_EQ(prefs().getInt("TimeofMin"), 0);
    EXPECT_EQ(prefs().getInt("isDailyPost_Init"), 0);
    EXPECT_EQ(prefs().getInt("Test2"), 1);  // the answer came after the reset: today is done
}

TEST_F(DailyPost, ANewDayAfterADoneDayWithFiveMinutesPostsInTheNextRun) {
    enter({{"Test1", "u-1001"}, {"api_call_flag", 1}, {"Date", "2024-3-6"}, {"Test2", 1}, {"TimeofMin", 5}});
    // Case A starts the post before the date is compared, so the guard still reads yesterday's
    // mark and sends nothing; the reset to 0 follows in the same frame.
    engine().frame();
    EXPECT_TRUE(logged("start Daily activity post", LogLevel::error));
    EXPECT_EQ(posts(), 0u);  // "Test2" was still yesterday's 1
    EXPECT_EQ(prefs().getInt("Test2"), 0);
    runFor(6 * 60);
    EXPECT_EQ(posts(), 0u);  // this object's one post is used up
    EXPECT_GE(prefs().getInt("TimeofMin"), 5);
    reenter();
    engine().frame();
    EXPECT_EQ(posts(), 1u);
    EXPECT_EQ(prefs().getInt("Test2"), 1);
}

TEST_F(DailyPost, APlayerWithoutAUserIdNeverPostsButThePostStaysPending) {
    for (const char* id : {"", "a"}) {
        SCOPED_TRACE(id);
        enter({{"Test1", id}, {"api_call_flag", 1}, {"Date", "2024-3-7"}, {"TimeofMin", 5}});
        // Case A marks the post pending before the id is checked, so an unusable id stops the
        // request but leaves the mark.
        engine().frame();
        EXPECT_EQ(prefs().getInt("isDailyPost_Init"), 1);
        reenter();  // case B next run, still no id
        runFor(10);
        EXPECT_EQ(posts(), 0u);
        EXPECT_EQ(prefs().getInt("isDailyPost_Init"), 1);
    }
}

struct GuardRow {
    const char* name;
    Stored stored;
};

TEST_F(DailyPost, AStartedPostSendsNothingWhenOffDoneOrUnlinked) {
    const GuardRow rows[] = {
        {"posts switched off", {{"api_call_flag", 0}}},
        {"no version check yet", {{"api_call_flag", 2}}},
        {"today done", {{"Test2", 1}}},
        {"today done twice", {{"Test2", 2}}},
        {"id too short", {{"Test1", "u"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The base entries alone would post at once through case A. The row's entries are stored
        // last, so each row spoils one condition: "u", for example, replaces "u-1001" as the id.
        Stored s = linked({{"TimeofMin", 5}});
        s.insert(s.end(), r.stored.begin(), r.stored.end());
        enter(s);
        engine().frame();
        EXPECT_EQ(posts(), 0u);
        EXPECT_EQ(prefs().getInt("isDailyPost_Init"), 1);
        EXPECT_FALSE(orvellum().isPauseApi);
    }
}

TEST_F(DailyPost, APostRequestBlocksTheNextForThreeSeconds) {
    enter(linked());
    // An answer other than "Success" leaves the day open, so the pause alone holds back the second
    // call and the third one can go out.
    server->setFailure(reward::kDailyPath, *Failure::parse("msg:Later"));
    engine().frame();
    Orvellum& o = orvellum();
    o.StartSequence(&Orvellum::DailyPost);
    o.StartSequence(&Orvellum::DailyPost);
    engine().frame();
    EXPECT_EQ(posts(), 1u);
    EXPECT_TRUE(o.isPauseApi);
    runFor(3);
    EXPECT_FALSE(o.isPauseApi);
    o.StartSequence(&Orvellum::DailyPost);
    engine().frame();
    EXPECT_EQ(posts(), 2u);
}

TEST_F(DailyPost, AFailedPostLeavesItPendingForTheNextRun) {
    for (const char* mode : {"http500", "msg:Nope", "msg:success", "empty", "not-object"}) {
        SCOPED_TRACE(mode);
        enter(linked({{"TimeofMin", 5}}));
        server->setFailure(reward::kDailyPath, *Failure::parse(mode));
        engine().frame();
        EXPECT_EQ(posts(), 1u);
        EXPECT_EQ(prefs().getInt("isDailyPost_Init"), 1);
        EXPECT_EQ(prefs().getInt("Test2"), 0);
        runFor(10);
        EXPECT_EQ(posts(), 1u);  // no retry in the same run
        server->clearFailures();
        // Case A set the minutes to 0 in the first run, so this second post comes from the pending
        // mark, through case B.
        reenter();
        engine().frame();
        EXPECT_EQ(posts(), 2u);
        EXPECT_EQ(prefs().getInt("Test2"), 1);
    }
}

TEST_F(DailyPost, ARefusedConnectionIsOnlyLogged) {
    RefusingPort port;
    enter(linked({{"TimeofMin", 5}}), {"RewardApiBase=http://127.0.0.1:" + std::to_string(port.port())});
    engine().frame();
    EXPECT_EQ(prefs().getInt("isDailyPost_Init"), 1);
    EXPECT_EQ(prefs().getInt("Test2"), 0);
    EXPECT_TRUE(logged("Post"));
}

}  // namespace
}  // namespace qv::test
