// The entry scene's social login: log in, greet, keep the profile and upload it once.
#include "online/FacebookManager.h"

#include <optional>

#include "core/Log.h"
#include "core/SceneObject.h"
#include "core/ScriptEngine.h"
#include "online/Orvellum.h"
#include "online/ServerRequest.h"
#include "prefs/Prefs.h"
#include "saved/Keys.h"

namespace qv {

namespace {

// Runs the social login as a chain of asynchronous answers: initialise the SDK, log in, query the
// profile, store it, upload it, load scene 2. Each answer starts the next step, so a failed login
// or query ends the chain. The upload reads the profile back from the preferences, which is why it
// has to be stored first. The SDK-wide callbacks hold the engine and live in a function static,
// while login and query answers hold the component through a Ref.
struct SdkCallbacks {
    SocialLogin::InitialisedCallback initialised;
    SocialLogin::GameShownCallback gameShown;
};

std::optional<SdkCallbacks>& sdkCallbacks() {
    static std::optional<SdkCallbacks> callbacks;
    return callbacks;
}

// They reach the engine, never a FacebookManager: the SDK keeps them after the scene that asked has gone.
const SdkCallbacks& callbacksFor(ScriptEngine& engine) {
    // The first call decides which engine the callbacks hold; later calls ignore their argument
    // until resetStatics empties the slot.
    auto& cb = sdkCallbacks();
    if (!cb) {
        // The lambdas copy this plain pointer, so the engine must outlive any call the SDK makes
        // through them. A false gameShown stops the game at speed 0, and true sets speed 1, not
        // the speed from before.
        ScriptEngine* e = &engine;
        cb = SdkCallbacks{[e] {
                              if (Script::socialLogin(*e).initialised()) Script::socialLogin(*e).reportActivation();
                              else e->log().normal("Coudn't init");
                          },
                          [e](bool gameShown) { e->setGameSpeed(gameShown ? 1 : 0); }};
    }
    return *cb;
}

}  // namespace

void FacebookManager::resetStatics() { sdkCallbacks().reset(); }

void FacebookManager::visit(FieldVisitor& v) {
    v.field("FB_Name", FB_Name, Need::required);
    v.action("FacebookLogin", &FacebookManager::FacebookLogin);
    v.action("FacebookLogout", &FacebookManager::FacebookLogout);
    v.action("Skip", &FacebookManager::Skip);
    v.action("GoToPlay", &FacebookManager::GoToPlay);
}

template <class R>
std::function<void(const R&)> FacebookManager::answerTo(void (FacebookManager::*handler)(const R&)) {
    // The answer may come after the component has gone. get() then gives null and the answer is
    // dropped, where a captured `this` would dangle.
    Ref<FacebookManager> self(this);
    return [self, handler](const R& result) {
        FacebookManager* me = self.get();
        if (!me) return;
        me->asHook("login answer", [&] { (me->*handler)(result); });
    };
}

void FacebookManager::onCreate() {
    SocialLogin& sdk = socialLogin();
    // The SDK outlasts the scene, so a later visit finds it initialised and only reports the
    // activation. On the first visit the initialised callback reports it instead.
    if (sdk.initialised()) {
        sdk.reportActivation();
        return;
    }
    const SdkCallbacks& cb = callbacksFor(engine());
    sdk.initialise(cb.initialised, cb.gameShown);
}

void FacebookManager::FacebookLogin() {
    // The e-mail permission is needed further on: GetFacebookData drops a profile that has no
    // e-mail.
    socialLogin().logIn({"public_profile", "email"}, answerTo(&FacebookManager::AuthCallback));
}

// The result itself (error, cancellation) is not looked at: only whether the SDK now has the player logged in.
void FacebookManager::AuthCallback(const LoginResult&) {
    SocialLogin& sdk = socialLogin();
    if (!sdk.loggedIn()) {
        prefs().setString(keys::isfb_Login, "not");
        return;
    }
    for (const std::string& permission : sdk.grantedPermissions()) log().normal(permission);
    sdk.graphQuery("me?fields=name,email", GraphMethod::get, {}, answerTo(&FacebookManager::GetFacebookData));
    prefs().setString(keys::isfb_Login, "done");
}

// A failed query, or a profile without name, e-mail or id, ends the handling here: nothing shown, kept or sent.
void FacebookManager::GetFacebookData(const GraphResult& result) {
    if (!result.error.empty()) {
        log().error("profile query failed: " + result.error);
        return;
    }
    // Checked ahead of the at() calls below, which throw on a missing key.
    for (const char* key : {"name", "email", "id"}) {
        if (!result.values.count(key)) {
            log().error(std::string("profile query: no ") + key + " in the result");
            return;
        }
    }
    const std::string& name = result.values.at("name");
    const std::string& email = result.values.at("email");
    const std::string& id = result.values.at("id");
    FB_Name->text = "Welcome " + name + email;
    {
        // The group makes the three values change together, and its braces end it before
        // SendFbData starts and reads them.
        Prefs::Group profile(prefs());
        prefs().setString(keys::fbName, name);
        prefs().setString(keys::fbMail, email);
        prefs().setString(keys::id, id);
    }
    StartSequence(&FacebookManager::SendFbData);
    log().normal("fbName: " + name);
}

Sequence FacebookManager::SendFbData() {
    if (prefs().getInt(isfbDone) >= 1) co_return;
    ServerReply reply = co_await sendRequest(
        *this, profileUploadRequest(settings(), prefs().getString(Orvellum::userid), prefs().getString(keys::fbName),
                                    prefs().getString(keys::fbMail), prefs().getString(keys::id)));
    // A failed request skips the flag but still goes on to scene 2, so a later login tries the
    // upload again. Only the answer "Success" sets the flag.
    if (!reply.failed) {
        if (!reply.record) co_return;
        if (reply.record->msg == "Success") prefs().setInt(isfbDone, 1);
    }
    GoToPlay();
}

void FacebookManager::Skip() {
    // Skipping stores the same "done" as a login, so this key cannot tell the two apart.
    prefs().setString(keys::isfb_Login, "done");
    engine().loadScene(2);
}

void FacebookManager::GoToPlay() { engine().loadScene(2); }

void FacebookManager::FacebookLogout() { socialLogin().logOut(); }

}  // namespace qv
