// The simulated services' screens (ads, social login), drawn from the services' state.
#pragma once
#include <string>
#include <vector>

#include "ui/Layout.h"

struct ImDrawList;

namespace qv {

class Engine;
namespace ui {
class Fonts;
}

// The simulated services' own screens, drawn over the game from the services' state: an ad on screen
// (interstitial, rewarded video, offerwall) covers everything with a close button; the social-login screens are a
// card the player confirms or cancels. The UI layer hands them the presses that land while they are shown.
class ServiceScreens {
public:
    explicit ServiceScreens(Engine& engine);  // the player answers the login screens while the window is open
    ~ServiceScreens();
    ServiceScreens(const ServiceScreens&) = delete;
    ServiceScreens& operator=(const ServiceScreens&) = delete;

    struct Button {
        UiRect rect;  // in the reference screen
        std::string label, icon;
        bool accent;
    };
    bool shown() const;
    bool coversScreen() const;  // an ad, painted over the whole screen
    std::vector<Button> buttons(const UiRect& screen) const;
    void press(int button);  // 0 cancels (or closes the ad), 1 continues
    // `held`: bit i for each button i held down with its pointer still over it.
    void draw(ImDrawList& dl, const ui::Fonts& fonts, float scale, const UiRect& screen, unsigned held) const;

private:
    Engine& engine_;
};

}  // namespace qv
