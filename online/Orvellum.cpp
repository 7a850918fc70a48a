// The entry scene's reward-app link: refer id, daily posts and the minutes of play.
#include "online/Orvellum.h"

#include <exception>

#include "core/Log.h"
#include "core/SceneObject.h"
#include "core/ScriptEngine.h"
#include "device/Device.h"
#include "online/Characters.h"
#include "online/ServerRequest.h"
#include "prefs/Prefs.h"
#include "saved/Keys.h"

namespace qv {

// Links the player to a reward account, then reports play time from an object that outlives the
// entry scene. onEnable shows the refer-id panel or goes on to scene 2; UrlParam checks a
// submitted id and stores the user id that DailyPost needs. From onStart a one-second due-check
// and a one-minute counter work side by side and meet in the preferences: the counter adds
// minutes, and the check turns five of them, or five ads, into a post. The statics are shared by
// all objects, so a run has to begin with this reset.
void Orvellum::resetStatics() {
    userid = "Test1";
    isTodayDone = "Test2";
    isRestarted = true;
    AdPlaced = 0;
    TimeInLock = false;
    minuteCounter = nullptr;
    dueChecker = nullptr;
}

std::string dateText(int year, int month, int day) {
    return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

void Orvellum::visit(FieldVisitor& v) {
    v.field("ReferID", ReferID, Need::required);
    v.field("Error", Error, Need::required);
    v.field("Name", Name);
    v.field("OrvellumPnl", OrvellumPnl, Need::required);
    v.field("ConfirmPnl", ConfirmPnl, Need::required);
    v.field("Fb_Pnl", Fb_Pnl);
    v.field("once", once);
    v.field("isDailyPostonce", isDailyPostonce);
    v.field("isPauseApi", isPauseApi);
    v.action("Submit", &Orvellum::Submit);
    v.action("Skip", &Orvellum::Skip);
    v.action("Confirm", &Orvellum::Confirm);
    v.action("Edit", &Orvellum::Edit);
}

// ---- the reward link ----

void Orvellum::onEnable() {
    // Must come before the scene change below: the counter and the due-check run on this object in
    // the scenes that follow.
    object().keepAcrossLoads();
    // A stored user id of two or more characters counts as linked. The panel is shown only to an
    // unlinked player who has the reward app.
    if (characterCount(prefs().getString(userid)) < 2 && IsAppInstalled(BundleID)) {
        OrvellumPnl->setShown(true);
        return;
    }
    engine().loadScene(2);
}

bool Orvellum::IsAppInstalled(const std::string& bundleID) {
    PackageManager& packages = device().currentActivity().packageManager();
    log().normal(" ********LaunchOtherApp ");
    try {
        // Having a launch intent is what counts as installed. A query that throws counts as not
        // installed, so onEnable moves on to scene 2.
        return packages.launchIntentForPackage(bundleID).has_value();
    } catch (const std::exception& e) {
        log().normal(std::string("exception") + e.what());
        return false;
    }
}

void Orvellum::Submit() {
    if (characterCount(ReferID->text) < 4) {
        Error->text = "Refer id Invalid Plz Check";
        return;
    }
    StartSequence(&Orvellum::UrlParam);
}

// The answer may come after the player has left the entry scene: the id is kept all the same, and the labels
// and panels that went with the scene are left alone.
Sequence Orvellum::UrlParam() {
    ServerReply reply = co_await sendRequest(*this, referralCheckRequest(settings(), ReferID->text));
    auto say = [this](const char* message) {
        if (Text* label = Error.get()) label->text = message;
    };
    if (reply.failed) {
        say("Internet Problame");
        co_return;
    }
    if (!reply.record) co_return;
    const Json_my& data = *reply.record;
    // A false status gives "Server Error" whatever the message says. Only with a true status does
    // msg decide between a linked player and an unknown id.
    if (!data.status) {
        say("Server Error");
    } else if (data.msg == "Success") {
        prefs().setString(userid, data.userid);
        if (Text* label = Name.get()) label->text = "Name:- " + data.user_name;
        if (SceneObject* panel = ConfirmPnl.get()) panel->setShown(true);
    } else {
        say("Refer id not Exist Plz Check");
    }
}

void Orvellum::Skip() { engine().loadScene(2); }

// UrlParam has already stored the user id, so confirming only has to leave the scene.
void Orvellum::Confirm() { engine().loadScene(2); }

void Orvellum::Edit() {
    ReferID->text = "";
    OrvellumPnl->setShown(true);
    ConfirmPnl->setShown(false);
}

// ---- play time and the daily post ----

void Orvellum::onStart() {
    device().setKeepAwake(true);
    // Set before the call below, which returns at once for any object but the current checker. An
    // older object's check thereby ends at its next tick.
    dueChecker = this;
    CallDailyPostApi_on1Sec();
    if (!minuteCounter) {
        minuteCounter = this;
        StartSequence(&Orvellum::ExePerMin);
    }
    const Date d = device().today();
    const std::string today = dateText(d.year, d.month, d.day);
    log().normal(today);
    // Compared as text, so both sides must come from dateText: "2024-03-07" would count as another
    // day than "2024-3-7".
    if (prefs().getString(keys::Date) != today) {
        Prefs::Group newDay(prefs());  // a new date goes with its reset flags, or none of it does
        prefs().deleteKey(keys::NoUpdate);
        log().normal("Date is diffrent");
        prefs().setString(keys::Date, today);
        prefs().setInt(isTodayDone, 0);
        prefs().setInt(keys::TimeofMin, 0);
        prefs().setInt(keys::isDailyPost_Init, 0);
    }
}

void Orvellum::startDailyPost() {
    log().error(" ");
    log().error("start Daily activity post");
    log().error(" ");
    // Marked pending before the request goes out. Only a successful post or a new day clears the
    // mark, so after a failure a later object can retry.
    prefs().setInt(keys::isDailyPost_Init, 1);
    StartSequence(&Orvellum::DailyPost);
    isRestarted = false;
}

void Orvellum::CallDailyPostApi_on1Sec() {
    if (dueChecker != this) return;  // a newer entry object has taken the due-check over
    log().normal("Calling");
    // The cases are tried in order and each one spends `once`, so one object starts at most one
    // daily post. The second case retries a post already marked pending, and so starts DailyPost
    // directly.
    if (prefs().getInt(keys::TimeofMin) >= 5 && once) {
        Prefs::Group start(prefs());  // the spent minutes turn into a pending post together
        prefs().setInt(keys::TimeofMin, 0);
        once = false;
        startDailyPost();
    } else if (prefs().getInt(keys::isDailyPost_Init) == 1 && isDailyPostonce && once) {
        once = false;
        isDailyPostonce = false;
        StartSequence(&Orvellum::DailyPost);
    } else if (AdPlaced >= 5 && once) {
        once = false;
        startDailyPost();
    }
    // Rescheduling itself is what keeps the check going; the early return above is its only way to
    // stop.
    Schedule(&Orvellum::CallDailyPostApi_on1Sec, 1.0);
}

Sequence Orvellum::ExePerMin() {
    // Normally the due-check sets the count back to 0 at 5. Once `once` is spent it can climb to
    // 6, and the counter then stops and frees its place for a later object.
    if (prefs().getInt(keys::TimeofMin) > 5) {
        minuteCounter = nullptr;
        co_return;
    }
    co_await seconds(60);
    if (!TimeInLock) {
        TimeInLock = true;
        // The lock is far shorter than the 60-second wait, so this counter finds it open again at
        // its next minute. It holds back only another counter that finishes within these 3
        // seconds.
        Schedule(&Orvellum::Time_In_Lock_True, 3.0);
        const int minutes = prefs().getInt(keys::TimeofMin) + 1;
        prefs().setInt(keys::TimeofMin, minutes);
        log().error(std::to_string(minutes));
    }
    StartSequence(&Orvellum::ExePerMin);
}

void Orvellum::Time_In_Lock_True() { TimeInLock = false; }

Sequence Orvellum::DailyPost() {
    // Returning at any of these guards leaves the pending mark as it was.
    if (prefs().getInt(keys::api_call_flag) != 1) co_return;
    if (prefs().getInt(isTodayDone) >= 1) co_return;
    if (isPauseApi) co_return;
    const std::string user = prefs().getString(userid);
    if (characterCount(user) < 2) co_return;
    // Set before the sequence suspends, so the 3 seconds run from the start of the request and not
    // from its answer.
    isPauseApi = true;
    Schedule(&Orvellum::Pause_3Sec, 3.0);
    ServerReply reply = co_await sendRequest(*this, dailyPostRequest(settings(), user, AdPlaced));
    if (reply.failed || !reply.record) co_return;
    if (reply.record->msg == "Success") {
        // Grouped so that the post cannot end up both done and still pending.
        Prefs::Group done(prefs());
        prefs().setInt(keys::isDailyPost_Init, 0);
        prefs().setInt(isTodayDone, 1);
    }
}

void Orvellum::Pause_3Sec() { isPauseApi = false; }

}  // namespace qv
