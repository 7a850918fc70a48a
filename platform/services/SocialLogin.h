// The simulated social-login SDK and its screens.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/System.h"
#include "services/TimedEvents.h"

namespace qv {

class Engine;
class Registry;

// The answer to a login request. Whether the player is logged in afterwards is the SDK's own query.
struct LoginResult {
    bool cancelled = false;
    std::string error;  // empty: no error
};

// The answer to a graph query: an error, or a dictionary of named values.
struct GraphResult {
    std::string error;  // empty: no error
    std::map<std::string, std::string> values;
};

enum class GraphMethod { get, post };

// The social-login SDK as the game uses it. Every callback arrives on the main thread between frames.
class SocialLogin {
public:
    using InitialisedCallback = std::function<void()>;
    using GameShownCallback = std::function<void(bool gameShown)>;  // false while the SDK's screens cover the game
    using LoginCallback = std::function<void(const LoginResult&)>;
    using GraphCallback = std::function<void(const GraphResult&)>;

    virtual ~SocialLogin() = default;
    static SocialLogin& of(Engine& e);  // the engine's (simulated) SDK
    virtual bool initialised() const = 0;
    virtual void initialise(InitialisedCallback onInitialised, GameShownCallback onGameShown) = 0;
    virtual void reportActivation() = 0;
    virtual void logIn(const std::vector<std::string>& readPermissions, LoginCallback done) = 0;
    virtual bool loggedIn() const = 0;
    virtual std::vector<std::string> grantedPermissions() const = 0;  // of the current access token
    virtual void graphQuery(const std::string& path, GraphMethod method, const std::map<std::string, std::string>& form,
                            GraphCallback done) = 0;
    virtual void logOut() = 0;
};

// The SDK this machine runs on. Its outcomes come from settings read at each step (a play script's "set" changes
// them mid-run); its screens and answers take real time, so they go on while the game speed is 0:
//   login_init_fails (false)      initialisation fails: the SDK stays uninitialised
//   login_outcome ("success")     "success", "cancel" or "error": how the login screens end
//   login_permissions             the permissions the player grants ("public_profile,email")
//   login_screen_seconds (2)      how long the login screens cover the game
//   login_name, login_email, login_id   the profile; an empty one is missing from the graph result, and so is the
//                                 e-mail address when "email" was not granted
//   login_graph_error ("")        the graph query answers with this error
class SimulatedSocialLogin : public System, public SocialLogin {
public:
    static constexpr double kGraphSeconds = 0.5;

    explicit SimulatedSocialLogin(Engine& e);

    bool initialised() const override { return initialised_; }
    void initialise(InitialisedCallback onInitialised, GameShownCallback onGameShown) override;
    void reportActivation() override;
    void logIn(const std::vector<std::string>& readPermissions, LoginCallback done) override;
    bool loggedIn() const override { return loggedIn_; }
    std::vector<std::string> grantedPermissions() const override { return granted_; }
    void graphQuery(const std::string& path, GraphMethod method, const std::map<std::string, std::string>& form,
                    GraphCallback done) override;
    void logOut() override;

    void deliverEvents() override;

    // For tests and tools: what the game asked of the SDK.
    struct Counts {
        int initialisations = 0, activations = 0, logins = 0, graphQueries = 0, logouts = 0;
    };
    const Counts& counts() const { return counts_; }
    const std::vector<std::string>& askedPermissions() const { return asked_; }
    struct Query {
        std::string path;
        GraphMethod method;
        std::map<std::string, std::string> form;
    };
    const std::vector<Query>& queries() const { return queries_; }
    bool screensShown() const { return screens_; }
    // In the window the player answers the login screens (confirm or cancel) instead of the timed outcome.
    // Both are recorded inputs.
    void setPlayerAnswers(bool on);
    void answerScreens(bool logIn);  // ends the screens now, as a login or a cancellation

private:
    void queue(double after, std::function<void()> deliver);
    void tellGameShown(bool shown);
    GraphResult profileFor(const std::string& path) const;
    void endScreens(std::uint64_t screens, const std::string& outcome);

    Engine& engine_;
    TimedEvents events_;  // in real seconds
    Counts counts_;
    GameShownCallback onGameShown_;
    bool initialised_ = false;
    bool initialising_ = false;
    bool loggedIn_ = false;
    bool screens_ = false;
    bool playerAnswers_ = false;
    LoginCallback loginDone_;         // the login the screens are answering
    std::uint64_t screensShown_ = 0;  // the screens an answer belongs to
    std::vector<std::string> granted_, asked_;
    std::vector<Query> queries_;
};

void registerSocialLoginSettings(Registry&);

}  // namespace qv
