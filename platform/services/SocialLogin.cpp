// The simulated social-login SDK and its screens.
#include "services/SocialLogin.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/Registry.h"

namespace qv {

// Imitates a login SDK by queueing its answers as timed events, which reach the game when
// deliverEvents drains them. A login puts up screens, and endScreens, reached from a timer or from
// answerScreens, settles the outcome, updates the login state and calls the game back. An
// initialisation must have been delivered with success before logIn opens screens. Graph queries
// look at the login state and settings when their answer is delivered, not when they are made.
SimulatedSocialLogin::SimulatedSocialLogin(Engine& e) : engine_(e), events_(e.clock()) {}

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The fields a graph path asks for: "me?fields=name,email" -> name, email.
std::vector<std::string> askedFields(const std::string& path) {
    std::vector<std::string> out;
    const std::string marker = "fields=";
    auto at = path.find(marker);
    if (at == std::string::npos) return out;
    std::string rest = path.substr(at + marker.size());
    // Without a further '&', find gives npos and substr keeps the whole rest.
    rest = rest.substr(0, rest.find('&'));
    std::size_t start = 0;
    // For "name,email" the passes start at 0 and 5. The <= admits start == size after a trailing
    // comma, where substr gives an empty field that is skipped.
    while (start <= rest.size()) {
        auto comma = rest.find(',', start);
        std::string f = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!f.empty()) out.push_back(f);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

// Callbacks into the game run from here, under engine_.guard. A delay of 0 still waits for a later
// deliverEvents, so no callback runs inside the call that asked for it.
void SimulatedSocialLogin::queue(double after, std::function<void()> deliver) {
    events_.after(after,
                  [this, deliver = std::move(deliver)] { engine_.guard(nullptr, "social login callback", deliver); });
}

void SimulatedSocialLogin::tellGameShown(bool shown) {
    if (onGameShown_) onGameShown_(shown);
}

void SimulatedSocialLogin::initialise(InitialisedCallback onInitialised, GameShownCallback onGameShown) {
    ++counts_.initialisations;
    onGameShown_ = std::move(onGameShown);
    // A call made while one is pending has already replaced the game-shown callback, but its
    // onInitialised is not kept; the first call's runs.
    if (initialising_) return;
    initialising_ = true;
    queue(0, [this, onInitialised = std::move(onInitialised)] {
        initialising_ = false;
        // Read at delivery. onInitialised runs after a failure too, so the game has to ask
        // initialised() for the result.
        initialised_ = !engine_.settings().getBool("login_init_fails");
        if (onInitialised) onInitialised();
    });
}

void SimulatedSocialLogin::reportActivation() {
    ++counts_.activations;
    engine_.log().engine("social login: app activation reported");
}

void SimulatedSocialLogin::logIn(const std::vector<std::string>& readPermissions, LoginCallback done) {
    ++counts_.logins;
    asked_ = readPermissions;
    // A refusal leaves loginDone_ alone, so the login already on screen keeps its callback. The
    // refused caller gets its answer through the queue like any other.
    if (!initialised_ || screens_) {
        LoginResult refused{false, initialised_ ? "a login is already in progress" : "the SDK is not initialised"};
        queue(0, [done, refused] {
            if (done) done(refused);
        });
        return;
    }
    screens_ = true;
    ++screensShown_;
    loginDone_ = std::move(done);
    queue(0, [this] { tellGameShown(false); });
    // With player answers on, no timer is queued and the screens stay up until answerScreens.
    if (playerAnswers_) return;
    // The outcome setting is read when the timer fires, so a change made while the screens are up
    // counts. The screens number is captured now to tie the timer to this login.
    queue(engine_.settings().getDouble("login_screen_seconds"),
          [this, screens = screensShown_] { endScreens(screens, engine_.settings().getString("login_outcome")); });
}

void SimulatedSocialLogin::setPlayerAnswers(bool on) {
    if (on != playerAnswers_)
        engine_.noteInput({InputEvent::Login{on ? InputEvent::Login::wait : InputEvent::Login::timed}});
    playerAnswers_ = on;
}

void SimulatedSocialLogin::answerScreens(bool logIn) {
    if (!screens_) return;
    engine_.noteInput({InputEvent::Login{logIn ? InputEvent::Login::confirm : InputEvent::Login::cancel}});
    // screens_ stays true until the queued event runs, so a second answer can be queued before it;
    // endScreens ignores the later one.
    queue(0, [this, logIn, screens = screensShown_] { endScreens(screens, logIn ? "success" : "cancel"); });
}

void SimulatedSocialLogin::endScreens(std::uint64_t screens, const std::string& outcome) {
    // Example: login 1 is answered early and login 2 opens. When the timer of login 1 fires, it
    // carries 1 while screensShown_ is 2, so it cannot end the new screens.
    if (!screens_ || screens != screensShown_) return;  // answered already
    LoginResult result;
    // Grants are what was asked and is also allowed, in the order asked: asking for "email" and
    // "birthday" under the default setting grants "email". A cancel or an error leaves loggedIn_
    // and granted_ as they were.
    if (outcome == "success") {
        loggedIn_ = true;
        granted_.clear();
        const auto allowed = engine_.settings().getStrings("login_permissions");
        for (auto& p : asked_)
            if (contains(allowed, p)) granted_.push_back(p);
    } else if (outcome == "cancel") {
        result.cancelled = true;
    } else {
        result.error = "login failed";
    }
    screens_ = false;
    tellGameShown(true);
    // The callback is moved out and the member cleared before the call, because done may start
    // another login, which stores its own callback in loginDone_.
    auto done = std::move(loginDone_);
    loginDone_ = nullptr;
    if (done) done(result);
}

GraphResult SimulatedSocialLogin::profileFor(const std::string& path) const {
    GraphResult r;
    const Settings& s = engine_.settings();
    // The first failing check gives the error. The path test, rfind at position 0, matches a
    // prefix, so "me?fields=name" passes.
    if (!loggedIn_) r.error = "not logged in";
    else if (!s.getString("login_graph_error").empty()) r.error = s.getString("login_graph_error");
    else if (path.rfind("me", 0) != 0) r.error = "unknown graph path '" + path + "'";
    if (!r.error.empty()) return r;
    auto put = [&](const char* name, const std::string& value) {
        if (!value.empty()) r.values[name] = value;
    };
    // The id goes in whether or not the path asks for it; other fields need asking, and the e-mail
    // needs its permission as well.
    put("id", s.getString("login_id"));
    for (auto& f : askedFields(path)) {
        if (f == "name") put("name", s.getString("login_name"));
        if (f == "email" && contains(granted_, "email")) put("email", s.getString("login_email"));
    }
    return r;
}

void SimulatedSocialLogin::graphQuery(const std::string& path, GraphMethod method,
                                      const std::map<std::string, std::string>& form, GraphCallback done) {
    ++counts_.graphQueries;
    queries_.push_back({path, method, form});
    // The method and form are recorded but do not affect the answer. A logOut before delivery
    // turns it into "not logged in".
    queue(kGraphSeconds, [this, path, done] {
        if (done) done(profileFor(path));
    });
}

void SimulatedSocialLogin::logOut() {
    ++counts_.logouts;
    loggedIn_ = false;
    granted_.clear();
}

void SimulatedSocialLogin::deliverEvents() { events_.deliverDue(); }

SocialLogin& SocialLogin::of(Engine& e) { return e.system<SimulatedSocialLogin>(); }

void registerSocialLoginSettings(Registry& r) {
    r.setting("login_init_fails", false, "simulated social login: initialisation fails");
    r.setting("login_outcome", "success", "simulated social login: \"success\", \"cancel\" or \"error\"",
              [](const nlohmann::json& v) {
                  // An empty string accepts the value; other text says why it is refused.
                  auto s = v.get<std::string>();
                  return s == "success" || s == "cancel" || s == "error"
                             ? std::string()
                             : std::string("expected \"success\", \"cancel\" or \"error\"");
              });
    r.setting("login_permissions", nlohmann::json::array({"public_profile", "email"}),
              "simulated social login: the permissions the player grants (comma-separated on --set)");
    r.setting("login_screen_seconds", 2.0, "simulated social login: real seconds the login screens cover the game",
              [](const nlohmann::json& v) {
                  return v.get<double>() >= 0 ? std::string() : std::string("must be 0 or more");
              });
    r.setting("login_name", "Ann Example", "simulated social login: the profile's name (empty: missing)");
    r.setting("login_email", "ann@example.com", "simulated social login: the profile's e-mail (empty: missing)");
    r.setting("login_id", "1000001", "simulated social login: the profile's id (empty: missing)");
    r.setting("login_graph_error", "", "simulated social login: when not empty, the profile query fails with it");
}

}  // namespace qv
