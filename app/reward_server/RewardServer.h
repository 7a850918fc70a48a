// The reward stand-in server: the reward and maker endpoints on 127.0.0.1, faults on demand.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace qv::reward {

using Fields = std::vector<std::pair<std::string, std::string>>;  // ordered

inline constexpr const char* kVersionPath = "/Game_apis/check_game_version";
inline constexpr const char* kReferralPath = "/Game_apis/check_user_new";
inline constexpr const char* kDailyPath = "/Game_apis/game_daily_check";
inline constexpr const char* kProfilePath = "/game_fb_data.php";
inline constexpr const char* kPrivacyPath = "/Quorvane_prpo.html";

struct Account {
    std::string userid, user_name;
};
using Accounts = std::map<std::string, Account>;  // by refer id, exact match

// How an endpoint misbehaves on purpose.
struct Failure {
    enum class Kind {
        Http500,      // 500 carrying the normal answer with msg "Success"
        StatusFalse,  // normal answer with status false
        Msg,          // normal answer with msg = text
        Empty,        // 200, empty body
        NotObject,    // 200, "[1,2]"
        Delay,        // normal answer after `amount` ms
        Body,         // 200, body = text exactly
        Oversize,     // 200, `amount` bytes, chunked (no length known in advance)
    };
    Kind kind = Kind::Empty;
    std::string text;
    std::uint64_t amount = 0;

    // "http500", "status-false", "msg:TEXT", "empty", "not-object", "delay:MS", "body:TEXT", "oversize:BYTES"
    static std::optional<Failure> parse(std::string_view mode, std::string* error = nullptr);
};

struct ReceivedRequest {
    std::string method, path;
    Fields form;       // in body order, decoded
    Fields headers;    // Content-Type, Client-Service, Auth-Key when present (fixed order: the header map is sorted)
    std::string body;  // raw
    int status = 0;    // what was answered
};

// Every post is kept (the last `historyLimit` in memory), repeats too. A repeat for the same user and day is answered "Success" again (the
// day is done either way, so the game must not keep retrying) with daily_active_done true.
// Posts and uploads answered with an injected failure (other than a delay) are not kept.
struct DailyPost {
    std::string userid, day, adv;
    bool repeat = false;  // the same user already posted on this day
    Fields form;
};

struct RewardServerConfig {
    std::string bindAddress = "127.0.0.1";  // nothing else is accepted
    int port = 0;                           // 0: any free port
    std::string apiKey = "qowtrelam";
    std::string authKey = "plixvantorude";
    std::string latestVersion;  // empty: never offers an update
    bool compulsory = false;
    bool apiCallFlag = true;
    std::string today;  // YYYY-MM-DD; empty: the server's local date
    Accounts accounts;
    std::map<std::string, Failure> failures;  // by path
    std::string recordFile;                   // JSON lines, key values redacted; empty: none
    std::string tlsCert, tlsKey;              // both set: https
    std::size_t maxBodyBytes = 8192;          // any larger request body is answered 413 and not kept
    std::size_t historyLimit = 1000;          // requests, posts and uploads kept in memory (the record file has all)
    int requestDeadlineMs = 2000;             // a connection that brings no whole request in this time is closed
    std::string serveDir;  // files of this folder answer GETs at / (the web build's page); empty: none
};

// Dotted numeric versions ("1.10" > "1.9", "1.2" == "1.2.0"). nullopt when either is not one.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

// Stand-in for the reward server and the maker's web server, on loopback only.
class RewardServer {
public:
    explicit RewardServer(RewardServerConfig config = {});
    ~RewardServer();
    RewardServer(const RewardServer&) = delete;
    RewardServer& operator=(const RewardServer&) = delete;

    bool start(std::string* error = nullptr);  // binds, then serves on its own threads
    void stop();
    int port() const { return port_; }
    std::string baseUrl() const;  // http(s)://127.0.0.1:PORT

    void setFailure(const std::string& path, Failure f);
    void clearFailure(const std::string& path);
    void clearFailures();
    void setAccounts(Accounts accounts);
    void setVersionInfo(std::string latestVersion, bool compulsory, bool apiCallFlag);
    void setToday(std::string day);

    std::vector<ReceivedRequest> requests() const;
    std::vector<DailyPost> dailyPosts() const;
    std::vector<Fields> profileUploads() const;
    void clearRecords();

    static std::optional<Accounts> loadAccounts(const std::string& path, std::string* error = nullptr);
    static bool validDay(std::string_view day);

private:
    struct Answer;
    void handle(const httplib::Request& req, httplib::Response& res, const std::string& path, const std::string& body);
    Answer answerFor(const std::string& path, const Fields& form, const httplib::Request& req);
    void record(ReceivedRequest r);
    void remember(std::size_t postedDay);
    void closeSlowClients();
    bool waitOrStopped(std::uint64_t ms);
    std::string currentDay() const;

    mutable std::mutex mutex_;
    RewardServerConfig config_;
    std::deque<ReceivedRequest> requests_;
    std::deque<DailyPost> dailyPosts_;
    std::deque<Fields> profileUploads_;
    std::unordered_set<std::size_t> postedDays_;  // hashes of user and day, for repeats beyond the history
    std::deque<std::size_t> postedOrder_;
    std::map<std::string, int> busyPeers_;  // "ip:port" of connections whose request is being answered
    std::map<std::string, std::chrono::steady_clock::time_point> answeredPeers_;
    std::ofstream recordOut_;

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::thread watchdog_;
    int listenFd_ = -1;
    int port_ = 0;
    bool tls_ = false;
    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
};

}  // namespace qv::reward
