// The update prompts of the update scenes.
#pragma once
#include <string>

#include "core/Visitor.h"
#include "script/Script.h"

namespace qv {

class Settings;

// The update prompt of the update scenes: the store page, or go on without updating for today.
class Update_Pnl : public Script {
    QV_COMPONENT(Update_Pnl)
public:
    void visit(FieldVisitor& v) override {
        v.action("UpdateBtn", &Update_Pnl::UpdateBtn);
        v.action("No_UpdateBtn", &Update_Pnl::No_UpdateBtn);
    }
    void UpdateBtn();
    void No_UpdateBtn();
};

// The terms panel over the menu: records the player's answer and links to the privacy page. It asks until
// the player has answered once.
class ForTerms : public Script {
    QV_COMPONENT(ForTerms)
public:
    Ref<SceneObject> TermsPnl;

    void visit(FieldVisitor& v) override {
        v.field("TermsPnl", TermsPnl, Need::required);
        v.action("Yes", &ForTerms::Yes);
        v.action("No", &ForTerms::No);
        v.action("PrivacyLink", &ForTerms::PrivacyLink);
    }
    void onCreate() override;
    void Yes();
    void No();
    void PrivacyLink();

private:
    void answer(const char* value);
};

// The game's page in the platform store.
std::string storePageUrl();
// The privacy page on the maker's web server: scheme, host and port of MakerWebBase, then the page's path.
std::string privacyPageUrl(const Settings& settings);

}  // namespace qv
