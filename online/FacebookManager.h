// The entry scene's social login: log in, greet, keep the profile and upload it once.
#pragma once
#include <functional>
#include <string>

#include "core/Visitor.h"
#include "script/Script.h"
#include "services/SocialLogin.h"
#include "ui/Widgets.h"

namespace qv {

// The social login of the entry scene: logs the player in, greets them, keeps their profile and uploads it once
// to the maker's web server. Every way on from it leads to the main menu.
class FacebookManager : public Script {
    QV_COMPONENT(FacebookManager)
public:
    Ref<Text> FB_Name;

    // The SDK's initialised and game-shown callbacks: made once per run, handed to every initialisation.
    static void resetStatics();

    void visit(FieldVisitor& v) override;
    void onCreate() override;

    void FacebookLogin();
    void AuthCallback(const LoginResult& result);
    void GetFacebookData(const GraphResult& result);
    Sequence SendFbData();
    void Skip();
    void GoToPlay();
    void FacebookLogout();

private:
    // A callback into this component that is dropped once the component is gone and logs what it throws.
    template <class R>
    std::function<void(const R&)> answerTo(void (FacebookManager::*handler)(const R&));

    std::string isfbDone = "TestFB";  // key of the upload-done flag
};

}  // namespace qv
