// The reward and maker server calls: addresses, form fields and headers.
#pragma once
#include <optional>
#include <string>

#include "core/HttpAwait.h"
#include "online/Json_my.h"

namespace qv {

class Component;
class Settings;
class Log;

inline constexpr const char* kPackage = "dadu.brindlecove.Quorvane";
inline constexpr const char* kOtherGamePackage = "dadu.brindlecove.Tessaline";

enum class ServerCall { versionCheck, referralCheck, dailyPost, profileUpload };

// One server call: its address, its form fields and its headers, each in the order they are sent.
struct ServerRequest {
    ServerCall call;
    std::string url;
    net::Fields form;
    net::Fields headers;
};

ServerRequest versionCheckRequest(const Settings&, const std::string& vcode);
ServerRequest referralCheckRequest(const Settings&, const std::string& referid);
ServerRequest dailyPostRequest(const Settings&, const std::string& userid, int adv);
ServerRequest profileUploadRequest(const Settings&, const std::string& rewardUserId, const std::string& name,
                                   const std::string& email, const std::string& fuserId);

// What the caller acts on once the request is over. `failed`: a transport or HTTP error (the caller's error
// branch). Otherwise `record` is the answer read into Json_my, or empty when the body made no record (the
// handling then stops: no result branch).
struct ServerReply {
    bool failed = false;
    long status = 0;
    std::string errorText;
    std::optional<Json_my> record;
};

// The procedure every call shares: logs "Post", sends, suspends the calling sequence until the request is
// over, then writes the log lines of its outcome, reads the body and releases the request.
class ServerAwait {
public:
    ServerAwait(Log& log, net::HttpAwait request, ServerCall call)
        : log_(log), request_(std::move(request)), call_(call) {}
    bool await_ready() const { return false; }
    void await_suspend(Sequence::Handle h) { request_.await_suspend(h); }
    ServerReply await_resume();

private:
    Log& log_;
    net::HttpAwait request_;
    ServerCall call_;
};

ServerAwait sendRequest(Component& caller, const ServerRequest& request);

// Base addresses must be https, or http to this machine only (the stand-in server): keys travel in the form.
std::string checkServerBase(const std::string& url);

}  // namespace qv
