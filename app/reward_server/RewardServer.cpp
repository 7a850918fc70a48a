// The reward stand-in server: the reward and maker endpoints on 127.0.0.1, faults on demand.
#include "app/reward_server/RewardServer.h"
#include "app/reward_server/WorkerPool.h"
#include "platform/core/Files.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qv::reward {

using nlohmann::json;

namespace {

// Equal-length compare that does not stop at the first difference.
bool sameSecret(std::string_view given, std::string_view expected) {
    // The loop covers the longer text and reads missing bytes as 0. The length difference is put
    // into diff beforehand, otherwise "ab" and "ab" followed by a zero byte would match.
    const std::size_t n = std::max(given.size(), expected.size());
    unsigned diff = given.size() != expected.size() ? 1u : 0u;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        diff |= static_cast<unsigned>(a ^ b);
    }
    // An empty expected key matches nothing, not even an empty given one, which is what a missing
    // form field or header looks like.
    return diff == 0 && !expected.empty();
}

// The value 0 to 15, or -1 for a character that is no hex digit; formDecode uses the -1 to spot a
// broken escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// HTML form decoding: '+' is a space, %XX a byte; a broken escape stays as it is.
std::string formDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Both digits must lie inside the text: "%41" has i + 2 = 2 below its size 3 and gives 4 * 16
    // + 1 = 65, 'A'. "%4" is copied as it stands.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Fields keep their order and duplicates, and empty pairs are dropped: "a=1&&b&a=2" gives a=1, b
// with an empty value, and a=2.
Fields parseForm(std::string_view body) {
    Fields out;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        if (!pair.empty()) {
            // The text is split before it is decoded, so an escaped '&' or '=' stays part of its
            // value. Only the first '=' divides: "k=a=b" gives "a=b".
            const std::size_t eq = pair.find('=');
            if (eq == std::string_view::npos) out.emplace_back(formDecode(pair), "");
            else out.emplace_back(formDecode(pair.substr(0, eq)), formDecode(pair.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return out;
}

// The first field of that name wins. The pointer goes into f and is good only while f is
// unchanged; null means the field is missing, as opposed to empty.
const std::string* field(const Fields& f, std::string_view name) {
    for (const auto& [n, v] : f)
        if (n == name) return &v;
    return nullptr;
}

// For callers to whom a missing field and an empty one are the same.
std::string fieldOr(const Fields& f, std::string_view name) {
    const std::string* v = field(f, name);
    return v ? *v : std::string();
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    // The casts matter: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The HTTP library takes route paths as regular expressions. Escaping makes each character stand
// for itself, so "/a.b" does not also match "/axb".
std::string regexEscape(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The whole text must be digits: a sign, a space or a trailing letter fails, and so does a number
// beyond 64 bits. On failure `out` may already be changed, as "12x" leaves 12 in it.
bool parseUnsigned(std::string_view s, std::uint64_t& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// "1.2.10" gives 1, 2, 10. An empty part fails in parseUnsigned, so "1.", ".1" and "1..2" are
// refused as a whole.
std::optional<std::vector<std::uint64_t>> versionParts(std::string_view v) {
    std::vector<std::uint64_t> parts;
    if (v.empty()) return std::nullopt;
    while (true) {
        const std::size_t dot = v.find('.');
        std::uint64_t n = 0;
        if (!parseUnsigned(v.substr(0, dot), n)) return std::nullopt;
        parts.push_back(n);
        if (dot == std::string_view::npos) break;
        v.remove_prefix(dot + 1);
    }
    return parts;
}

// Texts given on the command line may be any bytes; answers stay valid JSON.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

const char* kPrivacyPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quorvane privacy policy</title></head>\n"
    "<body><h1>Quorvane privacy policy</h1>\n"
    "<p>Quorvane stores your game progress on your device. If you link the reward app, your reward user id and "
    "a daily count of play are sent to the reward server. If you log in with your social account, your name, "
    "e-mail address and account id are sent once to the maker's server. Nothing else is collected.</p>\n"
    "</body></html>\n";

}  // namespace

// Parts are compared as numbers and missing ones count as 0: "1.10" is above "1.9", and "1.2"
// equals "1.2.0". No result when either text is malformed, which answerFor takes as no update.
std::optional<int> compareVersions(std::string_view a, std::string_view b) {
    auto pa = versionParts(a), pb = versionParts(b);
    if (!pa || !pb) return std::nullopt;
    const std::size_t n = std::max(pa->size(), pb->size());
    for (std::size_t i = 0; i < n; ++i) {
        // The shorter version is padded with zeros here.
        const std::uint64_t x = i < pa->size() ? (*pa)[i] : 0, y = i < pb->size() ? (*pb)[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Reads "NAME" or "NAME:ARG". Only the first colon divides, so "msg:a:b" has the text "a:b".
// `error` may be null when the caller does not want the reason.
std::optional<Failure> Failure::parse(std::string_view mode, std::string* error) {
    auto fail = [&](std::string text) -> std::optional<Failure> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    auto withNumber = [&](Kind k, std::string_view arg, const char* what) -> std::optional<Failure> {
        Failure f;
        f.kind = k;
        if (!parseUnsigned(arg, f.amount))
            return fail(std::string(what) + " needs a whole number, got '" + std::string(arg) + "'");
        return f;
    };
    const std::size_t colon = mode.find(':');
    const std::string_view name = mode.substr(0, colon);
    const std::string_view arg = colon == std::string_view::npos ? std::string_view() : mode.substr(colon + 1);
    // Kept apart from the argument itself, because an empty argument is still one: "msg:" is
    // accepted and means an empty message, while "msg" and "http500:" are refused.
    const bool hasArg = colon != std::string_view::npos;
    Failure f;
    if (name == "http500" && !hasArg) f.kind = Kind::Http500;
    else if (name == "status-false" && !hasArg) f.kind = Kind::StatusFalse;
    else if (name == "empty" && !hasArg) f.kind = Kind::Empty;
    else if (name == "not-object" && !hasArg) f.kind = Kind::NotObject;
    else if (name == "msg" && hasArg) {
        f.kind = Kind::Msg;
        f.text = std::string(arg);
    } else if (name == "body" && hasArg) {
        f.kind = Kind::Body;
        f.text = std::string(arg);
    } else if (name == "delay" && hasArg) return withNumber(Kind::Delay, arg, "delay");
    else if (name == "oversize" && hasArg) return withNumber(Kind::Oversize, arg, "oversize");
    else
        return fail("unknown failure mode '" + std::string(mode) +
                    "' (http500, status-false, msg:TEXT, empty, not-object, delay:MS, body:TEXT, oversize:BYTES)");
    return f;
}

// What answerFor decides while the lock is held and handle sends after letting it go. A delay or
// oversize of 0 means none.
struct RewardServer::Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::uint64_t delayMs = 0;
    std::uint64_t oversize = 0;
};

RewardServer::RewardServer(RewardServerConfig config) : config_(std::move(config)) {}

// The threads use this object, and destroying a std::thread that is still joinable ends the
// program, so they must be joined first.
RewardServer::~RewardServer() { stop(); }

bool RewardServer::validDay(std::string_view d) {
    // The size is tested first, so the fixed positions below all exist.
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (d[i] < '0' || d[i] > '9') return false;
    const int month = (d[5] - '0') * 10 + (d[6] - '0'), day = (d[8] - '0') * 10 + (d[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// One bad entry refuses the whole file, so the caller never gets a partial list. `error` may be
// null.
std::optional<Accounts> RewardServer::loadAccounts(const std::string& path, std::string* error) {
    auto fail = [&](std::string text) -> std::optional<Accounts> {
        if (error) *error = path + ": " + text;
        return std::nullopt;
    };
    std::string text;
    try {
        text = qv::readFileLimited(path, qv::kMaxAccountsFileBytes);
    } catch (const qv::FileReadError& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    // The parser would take a NUL as the end of the text.
    if (text.find('\0') != std::string::npos) return fail("a NUL byte in the file");
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    Accounts out;
    // Each key of the object is a refer id. Members other than the two required ones are ignored.
    for (const auto& [referId, entry] : doc.items()) {
        if (!entry.is_object() || !entry.contains("userid") || !entry["userid"].is_string() ||
            !entry.contains("user_name") || !entry["user_name"].is_string())
            return fail("account '" + referId + "' needs string members userid and user_name");
        out[referId] = Account{entry["userid"].get<std::string>(), entry["user_name"].get<std::string>()};
    }
    return out;
}

// Only meaningful after start(), which settles port_ and tls_; with a configured port of 0 the
// number is the one the system chose.
std::string RewardServer::baseUrl() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// The settings are checked first, then the server is made, its routes are set, the port is bound
// and the threads start. A non-null server_ means "started", so every failure after it is made
// resets it and start() can be called again.
bool RewardServer::start(std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (server_) return fail("already started");
    if (config_.bindAddress != "127.0.0.1")
        return fail("refusing to bind to '" + config_.bindAddress + "': loopback 127.0.0.1 only");
    if (config_.apiKey.empty() || config_.authKey.empty())
        return fail("the api key and the auth key must not be empty");
    if (!config_.today.empty() && !validDay(config_.today)) return fail("today must be YYYY-MM-DD");
    if (!config_.latestVersion.empty() && !versionParts(config_.latestVersion))
        return fail("latest version must be dotted numbers, e.g. 1.2");
    if (config_.tlsCert.empty() != config_.tlsKey.empty()) return fail("https needs both a certificate and a key");

    if (!config_.tlsCert.empty()) {
        // Kept in a local until it proves valid, so a failure here leaves server_ null.
        auto ssl = std::make_unique<httplib::SSLServer>(config_.tlsCert.c_str(), config_.tlsKey.c_str());
        if (!ssl->is_valid()) return fail("cannot load the TLS certificate or key");
        server_ = std::move(ssl);
        tls_ = true;
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!config_.recordFile.empty()) {
        // Opened for appending, so records of earlier runs stay.
        recordOut_.open(config_.recordFile, std::ios::app | std::ios::binary);
        if (!recordOut_) {
            server_.reset();
            return fail("cannot open the record file " + config_.recordFile);
        }
    }

    httplib::Server& s = *server_;
    // Delayed answers and open connections hold a worker each; more are started as connections come, so
    // they never hold up the other endpoints.
    s.new_task_queue = [] { return new WorkerPool(1024); };
    // In seconds: a connection idle for that long after an answer gives its worker back.
    s.set_keep_alive_timeout(2);
    // Every body, whatever its type: a larger one is answered 413 before it is read into memory.
    s.set_payload_max_length(config_.maxBodyBytes);
    s.set_tcp_nodelay(true);  // headers and body go out in separate writes
    // Shared because the callback below is stored in the server and lives longer than this
    // function's variables.
    auto listenFd = std::make_shared<int>(-1);
    // Setting a callback replaces the library's default one, so the defaults are applied by hand
    // first. Only the first socket is kept: it is the listening one, needed for the larger backlog
    // and for the watchdog to leave it alone.
    s.set_socket_options([listenFd](int fd) {
        httplib::default_socket_options(fd);
        if (*listenFd < 0) *listenFd = fd;
    });
    // A body with neither a length nor chunks ends only when the client stops: the library would read it whole
    // into memory, whatever the cap. Such a request is answered 411 before a byte of it is read, and the
    // connection closed, so the rest of it is never read either.
    s.set_pre_routing_handler([](const httplib::Request& q, httplib::Response& r) {
        const bool takesBody = q.method == "POST" || q.method == "PUT" || q.method == "PATCH" || q.method == "DELETE" ||
                               q.method == "PRI";
        // Unhandled lets the request go on to its route. A request with a Content-Length or chunks
        // has a visible end, so it passes.
        if (!takesBody || q.has_header("Content-Length") || q.get_header_value("Transfer-Encoding") == "chunked")
            return httplib::Server::HandlerResponse::Unhandled;
        r.status = 411;
        r.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Post bodies are read here, up to the cap: the library holds a body sent in chunks to no limit.
    auto post = [this](const std::string& p) {
        // The path is copied into the handler, since the server keeps the handler after start()
        // has returned.
        return [this, p](const httplib::Request& q, httplib::Response& r, const httplib::ContentReader& read) {
            std::string body;
            bool tooBig = false;
            const bool whole = read([&](const char* data, std::size_t n) {
                // Tested before appending, so body never grows past the cap: with a cap of 10 and
                // 8 bytes held, a piece of 3 is refused. Returning false makes the library stop
                // reading.
                tooBig = body.size() + n > config_.maxBodyBytes;
                if (!tooBig) body.append(data, n);
                return !tooBig;
            });
            std::uint64_t declared = 0;  // the library refuses a declared length over the cap without reading
            if (tooBig ||
                (parseUnsigned(q.get_header_value("Content-Length"), declared) && declared > config_.maxBodyBytes)) {
                r.status = 413;
                return;
            }
            // Must come after the size test: stopping the read for size also makes it report
            // failure, and the answer would be 400 instead of 413.
            if (!whole) {
                r.status = 400;
                return;
            }
            handle(q, r, p, body);
        };
    };
    // The page and its files, on the same origin as the endpoints; a file found there answers a GET first.
    if (!config_.serveDir.empty() && !s.set_mount_point("/", config_.serveDir)) {
        server_.reset();
        return fail("cannot serve the folder " + config_.serveDir);
    }
    // The HTTP library compresses every text answer afresh at brotli's slowest setting, a third of a second for the
    // page's script on each visit; the script goes as it is, like the .wasm and .data beside it.
    s.set_file_extension_and_mimetype_mapping("js", "application/x-javascript");
    // Each path is registered both as the pattern to match and as the plain name that answerFor
    // compares.
    for (const char* path : {kVersionPath, kReferralPath, kDailyPath, kProfilePath})
        s.Post(regexEscape(path), post(path));
    s.Get(regexEscape(kPrivacyPath),
          [this](const httplib::Request& q, httplib::Response& r) { handle(q, r, kPrivacyPath, q.body); });
    // The catch-all routes must come last, because the library takes the first route that matches.
    // They pass an empty path, so the request is still recorded and answerFor gives it a 404.
    s.Post(".*", post(std::string()));
    s.Get(".*", [this](const httplib::Request& q, httplib::Response& r) { handle(q, r, std::string(), q.body); });

    // Port 0 lets the system pick a free port. The number has to be kept, since baseUrl() and the
    // watchdog both use it.
    if (config_.port == 0) {
        port_ = s.bind_to_any_port(config_.bindAddress);
        if (port_ <= 0) {
            server_.reset();
            return fail("cannot bind to 127.0.0.1");
        }
    } else {
        // The range is tested before the bind, so a number such as 70000 is reported as a failure
        // and not cut down to 16 bits.
        if (config_.port < 0 || config_.port > 65535 || !s.bind_to_port(config_.bindAddress, config_.port)) {
            server_.reset();
            return fail("cannot bind to 127.0.0.1:" + std::to_string(config_.port));
        }
        port_ = config_.port;
    }
    // The library listens with a backlog of 5; listening again only enlarges the queue.
    if (*listenFd >= 0) ::listen(*listenFd, maxListenBacklog());
    // Cleared before either thread starts. Left true by an earlier stop(), it would end the
    // watchdog at once and cut every delayed answer short.
    stopping_ = false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Set before the watchdog starts, which reads it without a lock.
    listenFd_ = *listenFd;
    // A deadline of 0 or less means no watchdog, and slow clients are left alone.
    if (config_.requestDeadlineMs > 0) watchdog_ = std::thread([this] { closeSlowClients(); });
    // stop() only takes effect once the accept loop runs.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// A second call finds no server and returns, so the destructor may follow an explicit stop(). The
// waiters are woken before the joins; otherwise a delayed answer would hold up the shutdown for
// its whole delay.
void RewardServer::stop() {
    if (!server_) return;
    {
        // The flag is set under the lock so that a waiter which has just tested it, but is not yet
        // asleep, cannot miss the notification.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    stopCv_.notify_all();
    server_->stop();
    // Both threads are joined before server_ is reset, because the listening thread is still
    // inside it until then.
    if (thread_.joinable()) thread_.join();
    if (watchdog_.joinable()) watchdog_.join();
    server_.reset();
    // Taken only after the joins: handlers need mutex_ to finish, so holding it while waiting for
    // them would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (recordOut_.is_open()) recordOut_.close();
}

// True when the full time has passed, false when stop() cut it short. It serves both as the delay
// of an answer and as the watchdog's tick.
bool RewardServer::waitOrStopped(std::uint64_t ms) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    return !stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

// Holds from the next request that answerFor decides, since that reads config_ under the same
// lock. A path has one failure at a time; a new one replaces the old.
void RewardServer::setFailure(const std::string& path, Failure f) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.failures[path] = std::move(f);
}

void RewardServer::clearFailure(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.failures.erase(path);
}

void RewardServer::clearFailures() {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.failures.clear();
}

// Replaces the whole list; accounts missing from the new one are gone.
void RewardServer::setAccounts(Accounts accounts) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.accounts = std::move(accounts);
}

// The three values change under one lock, so no answer mixes old and new ones.
void RewardServer::setVersionInfo(std::string latestVersion, bool compulsory, bool apiCallFlag) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.latestVersion = std::move(latestVersion);
    config_.compulsory = compulsory;
    config_.apiCallFlag = apiCallFlag;
}

// An empty day goes back to the system's date.
void RewardServer::setToday(std::string day) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_.today = std::move(day);
}

// A copy made under the lock, so the caller can go through it while the server keeps receiving.
std::vector<ReceivedRequest> RewardServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

std::vector<DailyPost> RewardServer::dailyPosts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {dailyPosts_.begin(), dailyPosts_.end()};
}

std::vector<Fields> RewardServer::profileUploads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {profileUploads_.begin(), profileUploads_.end()};
}

// The posted days are forgotten too, so a user's next daily post counts as the first of its day.
// Failures and accounts stay.
void RewardServer::clearRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    dailyPosts_.clear();
    profileUploads_.clear();
    postedDays_.clear();
    postedOrder_.clear();
}

namespace {
// Drops from the front, where the oldest entries are; an n of 0 empties the history.
template <class T>
void keepLast(std::deque<T>& d, std::size_t n) {
    while (d.size() > n) d.pop_front();
}
}  // namespace

// Called with mutex_ held.
void RewardServer::remember(std::size_t postedDay) {
    // A day already known changes nothing, and is not moved to the back either. The set answers
    // "seen before?", the queue remembers which entry is oldest, and the two must hold the same
    // values.
    if (!postedDays_.insert(postedDay).second) return;
    postedOrder_.push_back(postedDay);
    // Kept far longer than the visible history, so repeats are still recognised after their posts
    // have dropped out of it. A historyLimit of 0 counts as 1, giving 100 entries. One was added,
    // so removing one is enough.
    if (postedOrder_.size() > 100 * std::max<std::size_t>(config_.historyLimit, 1)) {
        postedDays_.erase(postedOrder_.front());
        postedOrder_.pop_front();
    }
}

// Called with mutex_ held.
std::string RewardServer::currentDay() const {
    // A configured day wins over the clock. Otherwise it is the local date, unlike the UTC stamps
    // in the record file.
    if (!config_.today.empty()) return config_.today;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

// Called with mutex_ held. Decides the answer and applies the side effects of a good request.
RewardServer::Answer RewardServer::answerFor(const std::string& path, const Fields& form, const httplib::Request& req) {
    Answer a;
    const auto failIt = config_.failures.find(path);
    const Failure* failure = failIt == config_.failures.end() ? nullptr : &failIt->second;
    // A delayed request is answered properly in the end, so it counts. Under the other failures
    // nothing is stored, and a client that tries again is not told that it repeats itself.
    const bool sideEffects = !failure || failure->kind == Failure::Kind::Delay;

    // Returned before any failure is applied, as is the 401 below, so failures only alter answers
    // to authorised requests for known paths.
    if (path.empty()) {
        a.status = 404;
        a.body = dump(json{{"msg", "Not Found"}});
        return a;
    }

    json j;
    if (path == kPrivacyPath) {
        a.contentType = "text/html; charset=utf-8";
        a.body = kPrivacyPage;
    } else {
        // The profile path carries one key in its form. The reward paths need three matches: a
        // form field and two headers.
        const bool reward = path != kProfilePath;
        const bool authorised = reward ? sameSecret(fieldOr(form, "X-API-KEY"), config_.apiKey) &&
                                             sameSecret(req.get_header_value("Client-Service"), config_.apiKey) &&
                                             sameSecret(req.get_header_value("Auth-Key"), config_.authKey)
                                       : sameSecret(fieldOr(form, "auth_key"), config_.apiKey);
        if (!authorised) {
            a.status = 401;
            a.body = dump(json{{"msg", "Unauthorized"}});
            return a;
        }

        if (path == kVersionPath) {
            // Stays false when no latest version is set or when either version cannot be read.
            // With "1.3" as the latest, a "vcode" of "1.2" gives true and "1.3.0" gives false.
            bool update = false;
            if (!config_.latestVersion.empty())
                if (auto c = compareVersions(config_.latestVersion, fieldOr(form, "vcode"))) update = *c > 0;
            j = {{"api_call_flag", config_.apiCallFlag}, {"is_update", update}, {"is_complasury", config_.compulsory}};
        } else if (path == kReferralPath) {
            const std::string* referId = field(form, "referid");
            if (!referId || referId->empty()) {
                j = {{"status", false}, {"msg", "referid missing"}};
            } else if (auto it = config_.accounts.find(*referId); it != config_.accounts.end()) {
                j = {{"status", true},
                     {"msg", "Success"},
                     {"userid", it->second.userid},
                     {"user_name", it->second.user_name}};
            } else {
                // An unknown id still has the status true; the text and the lack of a userid
                // member tell it from a found one.
                j = {{"status", true}, {"msg", "Refer id not found"}};
            }
        } else if (path == kDailyPath) {
            const std::string userid = fieldOr(form, "userid");
            if (userid.empty()) {
                j = {{"msg", "userid missing"}};
            } else {
                const std::string day = currentDay();
                // Only a hash is kept for each post, so a long user id takes no more room than a
                // short one. The newline keeps day and id apart.
                const std::size_t postedDay = std::hash<std::string>{}(day + '\n' + userid);
                // Looked up before remember() adds the entry; afterwards it would always be found.
                const bool repeat = postedDays_.count(postedDay) != 0;
                if (sideEffects) {
                    remember(postedDay);
                    dailyPosts_.push_back(DailyPost{userid, day, fieldOr(form, "adv"), repeat, form});
                    keepLast(dailyPosts_, config_.historyLimit);
                }
                j = {{"msg", "Success"}, {"daily_active_done", repeat}};
            }
        } else if (path == kProfilePath) {
            if (sideEffects) {
                profileUploads_.push_back(form);
                keepLast(profileUploads_, config_.historyLimit);
            }
            j = {{"msg", "Success"}};
        }
        a.body = dump(j);
    }

    // A failure is applied to the finished good answer, so what it does not alter stays as a
    // working server would send it.
    if (!failure) return a;
    const bool isJson = path != kPrivacyPath;
    switch (failure->kind) {
        case Failure::Kind::Http500:
            a.status = 500;
            if (isJson) {
                // The body claims success while the status is 500, so a client that reads only the
                // body takes it for a good answer.
                j["msg"] = "Success";
                a.body = dump(j);
            }
            break;
        case Failure::Kind::StatusFalse:
            // The privacy page has no JSON to alter, so this kind leaves it as it is.
            if (isJson) {
                j["status"] = false;
                a.body = dump(j);
            }
            break;
        case Failure::Kind::Msg:
            if (isJson) {
                j["msg"] = failure->text;
                a.body = dump(j);
            }
            break;
        // This kind and the next two replace the body of the privacy page as well, and the content
        // type stays what it was.
        case Failure::Kind::Empty: a.body.clear(); break;
        case Failure::Kind::NotObject: a.body = "[1,2]"; break;
        case Failure::Kind::Body: a.body = failure->text; break;
        // Only noted here: waiting now would hold mutex_ and stall every other request. handle()
        // does the waiting.
        case Failure::Kind::Delay: a.delayMs = failure->amount; break;
        case Failure::Kind::Oversize: a.oversize = failure->amount; break;
    }
    return a;
}

void RewardServer::handle(const httplib::Request& req, httplib::Response& res, const std::string& path,
                          const std::string& body) {
    ReceivedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.body = body;
    // A prefix test, since a charset may follow the type. A body of any other type gives an empty
    // form, which fails the key test on the paths that need one.
    if (startsWithNoCase(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded"))
        rec.form = parseForm(body);
    // A header sent several times is recorded once for each value.
    for (const char* h : {"Content-Type", "Client-Service", "Auth-Key"})
        for (std::size_t i = 0, n = req.get_header_value_count(h); i < n; ++i)
            rec.headers.emplace_back(h, req.get_header_value(h, i));

    // While a request is being answered (a delay too) its connection is not a slow client.
    const std::string peer = req.remote_addr + ":" + std::to_string(req.remote_port);
    // Its destructor runs on every way out of handle(), so the early returns below cannot leave a
    // peer marked as busy.
    struct Busy {
        RewardServer& s;
        const std::string& peer;
        Busy(RewardServer& server, const std::string& p) : s(server), peer(p) {
            std::lock_guard<std::mutex> lock(s.mutex_);
            ++s.busyPeers_[peer];
        }
        ~Busy() {
            std::lock_guard<std::mutex> lock(s.mutex_);
            // Entries go at 0, so the map's mere presence test in the watchdog means "busy".
            if (--s.busyPeers_[peer] == 0) s.busyPeers_.erase(peer);
            // Noted under the same lock as the release, so the watchdog sees the peer either as
            // busy or as just answered, with no gap between.
            s.answeredPeers_[peer] = std::chrono::steady_clock::now();
        }
    } busy(*this, peer);

    Answer a;
    {
        // This block ends before the delay, so other requests can be answered meanwhile. The
        // request is recorded by then, and is visible to requests() while its answer still waits.
        std::lock_guard<std::mutex> lock(mutex_);
        a = answerFor(path, rec.form, req);
        rec.status = a.status;
        record(rec);
    }

    // The wait was cut short by stop(), so the decided answer is dropped for a 503.
    if (a.delayMs && !waitOrStopped(a.delayMs)) {
        res.status = 503;
        return;
    }
    res.status = a.status;
    // The filler replaces the decided body; the status stays.
    if (a.oversize) {
        const std::uint64_t total = a.oversize;
        // The library calls this after handle() has returned, once for each piece, so the total is
        // captured by value.
        res.set_chunked_content_provider("application/json", [this, total](std::size_t offset,
                                                                           httplib::DataSink& sink) {
            // Returning false breaks the transfer off, so a huge answer does not hold up stop().
            if (stopping_) return false;
            if (offset >= total) {
                sink.done();
                return true;
            }
            // Made once and shared by all such answers, so the size asked for costs no memory.
            static const std::string chunk(64 * 1024, 'x');
            // The minimum is taken in 64 bits before the cast. A total of 70000 goes out as 65536
            // and then 4464 bytes.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), total - offset));
            return sink.write(chunk.data(), n);
        });
        return;
    }
    res.set_content(a.body, a.contentType.c_str());
}

// Called with mutex_ held.
void RewardServer::record(ReceivedRequest r) {
    if (recordOut_.is_open()) {
        // Key values never reach the file; it only says whether they were right.
        auto redact = [&](const std::string& name, const std::string& value) -> std::string {
            if (name == "X-API-KEY" || name == "auth_key" || name == "Client-Service")
                return sameSecret(value, config_.apiKey) ? "(api key)" : "(not the api key)";
            if (name == "Auth-Key") return sameSecret(value, config_.authKey) ? "(auth key)" : "(not the auth key)";
            return value;
        };
        // Lists of [name, value] pairs and not objects, so the order and repeated names survive.
        // Starting as arrays, they are written as [] when empty.
        json form = json::array(), headers = json::array();
        for (const auto& [n, v] : r.form) form.push_back({n, redact(n, v)});
        for (const auto& [n, v] : r.headers) headers.push_back({n, redact(n, v)});
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        // UTC, as the 'Z' in the format below says.
        gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        const json line = {{"time", stamp},      {"method", r.method}, {"path", r.path},
                           {"status", r.status}, {"form", form},       {"headers", headers}};
        recordOut_ << dump(line) << '\n';
        // Flushed for each request, so a reader of the file sees it at once.
        recordOut_.flush();
    }
    // Comes last because the move empties r, which the file line above still needs. The history in
    // memory keeps the values as received.
    requests_.push_back(std::move(r));
    keepLast(requests_, config_.historyLimit);
}

// The library times out each read of a request, not the request as a whole, so a client that sends a byte now
// and then holds a worker for as long as it likes, and enough of them hold every worker. This watch shuts down
// any connection to the server that has brought no whole request within requestDeadlineMs of opening or of its
// last answer; requests being answered (delayed ones too) are left alone.
void RewardServer::closeSlowClients() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = std::chrono::milliseconds(config_.requestDeadlineMs);
    // A quarter of the deadline, but at least 20 ms: 10000 ms gives a look every 2500 ms. A
    // connection may therefore outlive its deadline by about one interval.
    const auto interval = std::max<std::chrono::milliseconds>(std::chrono::milliseconds(20), deadline / 4);
    struct Seen {
        std::string peer;
        Clock::time_point since;
    };
    std::map<int, Seen> seen;  // by descriptor
    // stop() wakes this wait at once, and its false result ends the thread.
    while (waitOrStopped(static_cast<std::uint64_t>(interval.count()))) {
        std::vector<int> fds;
        // Linux lists the process's open descriptors here. The numbers are gathered first and
        // examined after the folder is closed; its own descriptor is among them and is passed over
        // below, not being a socket.
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (const dirent* e = ::readdir(dir))
                if (e->d_name[0] != '.') fds.push_back(std::atoi(e->d_name));
            ::closedir(dir);
        }
        // One moment for the whole pass. An answer given after it yields a negative wait, which is
        // not over the deadline.
        const auto now = Clock::now();
        // Built afresh on each pass, so descriptors that have been closed drop out by themselves.
        std::map<int, Seen> next;
        for (int fd : fds) {
            sockaddr_in local{}, remote{};
            socklen_t localSize = sizeof local, remoteSize = sizeof remote;
            // Files and other non-sockets fail getsockname, and unconnected sockets fail
            // getpeername. A client in this same process has the server's port on its remote side,
            // so it is passed over too.
            if (fd == listenFd_ || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
                local.sin_family != AF_INET || ntohs(local.sin_port) != port_ ||
                ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0)
                continue;  // not a connection to this server
            char ip[INET_ADDRSTRLEN] = "";
            ::inet_ntop(AF_INET, &remote.sin_addr, ip, sizeof ip);
            const std::string peer = std::string(ip) + ":" + std::to_string(ntohs(remote.sin_port));
            auto it = seen.find(fd);
            // Descriptor numbers are reused, so the old start time counts only if the peer is the
            // same. Otherwise this is a new connection and its time starts now.
            Seen conn = it != seen.end() && it->second.peer == peer ? it->second : Seen{peer, now};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // A busy peer's time starts over at each look; for the others it runs from the
                // last answer if that is later than what was known.
                if (busyPeers_.count(peer)) conn.since = now;
                else if (auto a = answeredPeers_.find(peer); a != answeredPeers_.end() && a->second > conn.since)
                    conn.since = a->second;
            }
            if (now - conn.since > deadline) {
                ::shutdown(fd, SHUT_RDWR);  // the worker reading it gives up at once and closes it
                // Left out of `next`, so if the descriptor is still open at the following look it
                // counts as newly seen.
                continue;
            }
            next.emplace(fd, std::move(conn));
        }
        seen = std::move(next);
        std::lock_guard<std::mutex> lock(mutex_);
        // Without this the map would gain an entry for every client port ever used. An entry stays
        // while its connection is open or its answer is younger than the deadline, since a
        // connection just accepted may not have been seen yet.
        for (auto a = answeredPeers_.begin(); a != answeredPeers_.end();) {
            bool open = false;
            for (const auto& [fd, conn] : seen) open = open || conn.peer == a->first;
            // Either way the iterator moves on: erase() returns the one after the removed entry.
            a = open || now - a->second < deadline ? std::next(a) : answeredPeers_.erase(a);
        }
    }
}

}  // namespace qv::reward
