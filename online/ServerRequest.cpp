// The reward and maker server calls: addresses, form fields and headers.
#include "online/ServerRequest.h"

#include "core/Component.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "online/Characters.h"
#include "saved/SettingKeys.h"

namespace qv {

namespace {

// Builds the server calls and turns their outcome into a ServerReply. Each builder joins a
// configured base address to a path and fills the form; the reward calls also send these two key
// headers, while the profile upload has no headers and carries its key in the form alone.
// sendRequest wraps the built request in a ServerAwait, and the caller's co_await ends in
// await_resume, which logs the outcome and reads the body. checkServerBase is separate: it checks
// the base addresses when they are set up as settings.
net::Fields rewardHeaders(const Settings& s) {
    return {{"Client-Service", s.getString(settingKeys::ServerApiKey)},
            {"Auth-Key", s.getString(settingKeys::ServerAuthKey)}};
}

std::string join(const std::string& base, const char* path) {
    // The paths begin with a slash, so those ending the base are dropped: a base ending in "//"
    // still gives a single slash at the join.
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + path;
}

}  // namespace

ServerRequest versionCheckRequest(const Settings& s, const std::string& vcode) {
    return {ServerCall::versionCheck,
            join(s.getString(settingKeys::RewardApiBase), "/Game_apis/check_game_version"),
            {{"X-API-KEY", s.getString(settingKeys::ServerApiKey)}, {"package", kPackage}, {"vcode", vcode}},
            rewardHeaders(s)};
}

ServerRequest referralCheckRequest(const Settings& s, const std::string& referid) {
    return {ServerCall::referralCheck,
            join(s.getString(settingKeys::RewardApiBase), "/Game_apis/check_user_new"),
            {{"X-API-KEY", s.getString(settingKeys::ServerApiKey)}, {"referid", referid}},
            rewardHeaders(s)};
}

ServerRequest dailyPostRequest(const Settings& s, const std::string& userid, int adv) {
    return {ServerCall::dailyPost,
            join(s.getString(settingKeys::RewardApiBase), "/Game_apis/game_daily_check"),
            {{"X-API-KEY", s.getString(settingKeys::ServerApiKey)},
             {"userid", userid},
             {"gameid", "6"},
             {"package", kPackage},
             {"adv", std::to_string(adv)}},
            rewardHeaders(s)};
}

ServerRequest profileUploadRequest(const Settings& s, const std::string& rewardUserId, const std::string& name,
                                   const std::string& email, const std::string& fuserId) {
    // A reward user id under three characters goes out as one space: "ab" becomes " ", while "abc"
    // is sent as it is.
    return {ServerCall::profileUpload,
            join(s.getString(settingKeys::MakerWebBase), "/game_fb_data.php"),
            {{"user_id", characterCount(rewardUserId) >= 3 ? rewardUserId : std::string(" ")},
             {"auth_key", s.getString(settingKeys::ServerApiKey)},
             {"gameid", "1"},
             {"package", kOtherGamePackage},
             {"name", name},
             {"email", email},
             {"fuser_id", fuserId}},
            {}};
}

ServerAwait sendRequest(Component& caller, const ServerRequest& r) {
    caller.log().normal("Post");
    // The call kind goes along only to choose the log lines. The log is kept by reference, so it
    // must last until the request is over.
    return ServerAwait(caller.log(), net::post(caller.http(), r.url, r.form, r.headers), r.call);
}

ServerReply ServerAwait::await_resume() {
    net::HttpResult res = request_.await_resume();  // releases the request
    ServerReply reply;
    reply.status = res.status;
    if (call_ == ServerCall::profileUpload) log_.normal(std::to_string(res.status));
    // Returns before the body is read, so `record` is empty here too. Callers have to test
    // `failed` first to tell this from a body that could not be read.
    if (res.transportError || res.httpError) {
        reply.failed = true;
        reply.errorText = res.errorText;
        log_.normal(call_ == ServerCall::profileUpload ? "fb error: " + res.errorText : res.errorText);
        return reply;
    }
    log_.normal("www.download: " + res.body);
    std::string error;
    std::vector<std::string> warnings;
    reply.record = Json_my::CreateFromJSON(res.body, &error, &warnings);
    // Warnings do not spoil the record: the members concerned keep their defaults and the caller
    // still gets the rest.
    for (auto& w : warnings) log_.normal("response: " + w);
    if (!reply.record) {
        log_.error("response not read: " + error);
        return reply;
    }
    switch (call_) {
        case ServerCall::versionCheck:
            log_.normal(std::string("Data.api_call_flag: ") + (reply.record->api_call_flag ? "True" : "False"));
            break;
        case ServerCall::profileUpload: log_.normal("fb Data.msg: " + reply.record->msg); break;
        default: log_.normal("Data.msg: " + reply.record->msg); break;
    }
    return reply;
}

std::string checkServerBase(const std::string& url) {
    if (url.rfind("https://", 0) == 0 && url.size() > 8) return "";
    if (url.rfind("http://", 0) == 0) {
        std::string rest = url.substr(7);
        // The host ends at the first colon or slash: "localhost:8080/x" gives "localhost", while
        // "localhost.example" stays whole and is refused.
        std::string host = rest.substr(0, rest.find_first_of(":/"));
        // The IPv6 form contains colons itself, so the cut above would leave only "[".
        if (rest.rfind("[::1]", 0) == 0) host = "[::1]";
        if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return "";
        return "plain http is only allowed to this machine (127.0.0.1, localhost): use https";
    }
    return "expected an https:// address";
}

}  // namespace qv
