// The entry scene's reward-app link: refer id, daily posts and the minutes of play.
#pragma once
#include <string>

#include "core/Visitor.h"
#include "script/Script.h"
#include "ui/Widgets.h"

namespace qv {

// The reward-app link of the entry scene. Its object is kept across loads and, from its first frame on, counts
// play time and posts the daily activity report for a linked player.
class Orvellum : public Script {
    QV_COMPONENT(Orvellum)
public:
    // Shared by every Orvellum for the run; reset when a run starts.
    static inline std::string userid = "Test1";       // key of the reward user id
    static inline std::string isTodayDone = "Test2";  // key of today's-post-done flag
    static inline bool isRestarted = true;
    static inline int AdPlaced = 0;         // interstitials shown this run
    static inline bool TimeInLock = false;  // a minute was just counted: no counter adds another
    static void resetStatics();
    // Each load of the entry scene keeps a further Orvellum. One minute counter serves them all (the first one
    // started; a later object starts one only once it has stopped), and only the newest object runs the due-check,
    // so a minute of play counts once and the work every second stays the same however many objects there are.
    static inline Ref<Orvellum> minuteCounter;
    static inline Ref<Orvellum> dueChecker;

    Ref<InputField> ReferID;
    Ref<Text> Error;
    Ref<Text> Name;
    Ref<SceneObject> OrvellumPnl;
    Ref<SceneObject> ConfirmPnl;
    Ref<SceneObject> Fb_Pnl;
    bool once = true;             // this object may still start a daily post
    bool isDailyPostonce = true;  // ...and may still retry one left pending by an earlier run
    bool isPauseApi = false;      // a daily post request began less than 3 s ago

    void visit(FieldVisitor& v) override;
    void onEnable() override;
    void onStart() override;

    // The reward link.
    bool IsAppInstalled(const std::string& bundleID);
    void Submit();
    void Skip();
    void Confirm();
    void Edit();
    Sequence UrlParam();

    // Play time and the daily post.
    void CallDailyPostApi_on1Sec();
    Sequence ExePerMin();
    void Time_In_Lock_True();
    Sequence DailyPost();
    void Pause_3Sec();

private:
    void startDailyPost();
    std::string BundleID = "com.orvellumapp";
};

// Today's date as the daily keys keep it: year-month-day without leading zeros, e.g. 2024-3-7.
std::string dateText(int year, int month, int day);

}  // namespace qv
