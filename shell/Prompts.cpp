// The update prompts of the update scenes.
#include "shell/Prompts.h"

#include "core/SceneObject.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "device/Device.h"
#include "online/ServerRequest.h"
#include "prefs/Prefs.h"
#include "saved/Keys.h"
#include "saved/SettingKeys.h"

namespace qv {

// Turns the buttons of the update and terms panels into stored answers, opened pages and scene
// loads. An answer is written to the preferences before the next scene is loaded.
std::string storePageUrl() { return std::string("market://details?id=") + kPackage; }

std::string privacyPageUrl(const Settings& settings) {
    std::string base = settings.getString(settingKeys::MakerWebBase);
    auto scheme = base.find("://");
    auto pathStart = base.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return base.substr(0, pathStart) + "/Quorvane_prpo.html";
}

void Update_Pnl::UpdateBtn() { device().openURL(storePageUrl()); }

void Update_Pnl::No_UpdateBtn() {
    // SplashScript::isCall_DailyPost_Update loads the optional update scene only while this is 0.
    prefs().setInt(keys::NoUpdate, 1);
    engine().loadScene(1);
}

// Answering reloads the menu, so an answered panel must not come back with it.
void ForTerms::onCreate() {
    if (!prefs().getString(keys::Terms).empty()) TermsPnl->setShown(false);
}

void ForTerms::Yes() { answer("accepted"); }
void ForTerms::No() { answer("Notaccepted"); }

void ForTerms::answer(const char* value) {
    prefs().setString(keys::Terms, value);
    TermsPnl->setShown(false);
    engine().loadScene(2);
}

void ForTerms::PrivacyLink() {
    device().openURL(privacyPageUrl(settings()));
    TermsPnl->setShown(false);
}

}  // namespace qv
