// The simulated services' screens (ads, social login), drawn from the services' state.
#include "window/ServiceScreens.h"

#include <imgui.h>

#include "core/Engine.h"
#include "services/AdMediation.h"
#include "services/SocialLogin.h"
#include "window/UiDraw.h"

namespace qv {

using ui::Painter;

// From here until the destructor runs, the simulated login leaves its screens for the player to
// answer; press() delivers that answer.
ServiceScreens::ServiceScreens(Engine& engine) : engine_(engine) {
    engine_.system<SimulatedSocialLogin>().setPlayerAnswers(true);
}

ServiceScreens::~ServiceScreens() {
    // Looked up with a null check, as the login system may be absent by now; the constructor's
    // setting is undone only if it is still found.
    if (auto* login = engine_.findSystem<SimulatedSocialLogin>()) login->setPlayerAnswers(false);
}

// A system that isn't found counts as showing nothing, so either service may be absent.
bool ServiceScreens::shown() const {
    auto* ads = engine_.findSystem<SimulatedAdClient>();
    auto* login = engine_.findSystem<SimulatedSocialLogin>();
    return (ads && ads->onScreen() != AdOnScreen::none) || (login && login->screensShown());
}

bool ServiceScreens::coversScreen() const {
    auto* ads = engine_.findSystem<SimulatedAdClient>();
    return ads && ads->onScreen() != AdOnScreen::none;
}

// The order of the list is a contract: press() takes an index into it and draw() reads bit i of
// `held` for entry i. An ad wins over a login and has the close button alone, at index 0. The
// login isn't tested here, so its pair also comes back when nothing is shown; ask shown() first.
std::vector<ServiceScreens::Button> ServiceScreens::buttons(const UiRect& screen) const {
    auto* ads = engine_.findSystem<SimulatedAdClient>();
    if (ads && ads->onScreen() != AdOnScreen::none) return {{{screen.w - 24 - 96, 24, 96, 96}, "", "close", false}};
    float cx = screen.w / 2, cy = screen.h / 2;
    // Cancel spans cx - 356 to cx - 16 and Continue cx + 16 to cx + 356: a gap of 32 between them,
    // and 24 left at each side of the card, which draw() makes 760 wide.
    return {{{cx - 356, cy + 96, 340, 80}, "Cancel", "", false}, {{cx + 16, cy + 96, 340, 80}, "Continue", "", true}};
}

void ServiceScreens::press(int button) {
    // The ad is checked first, as in buttons(), and any index closes it. Returning here keeps the
    // same press from also answering a login underneath.
    if (auto* ads = engine_.findSystem<SimulatedAdClient>(); ads && ads->onScreen() != AdOnScreen::none) {
        ads->closeNow();
        return;
    }
    // Index 1 confirms; any other value cancels.
    if (auto* login = engine_.findSystem<SimulatedSocialLogin>(); login && login->screensShown())
        login->answerScreens(button == 1);
}

void ServiceScreens::draw(ImDrawList& dl, const ui::Fonts& fonts, float scale, const UiRect& screen,
                          unsigned held) const {
    if (!shown()) return;
    Painter pt{dl, scale};
    const double now = engine_.clock().realTime();
    const UiRect full = screen;
    auto text = [&](const UiRect& r, const char* s, float size, bool bold, ImU32 col) {
        // Scaled before the font is picked, so the choice goes by real pixels: size 28 at scale
        // 0.5 asks for 14.
        float px = size * scale;
        ui::drawText(dl, fonts.pick(bold, px), px, pt.min(r), pt.max(r), s, col, ui::Align::center);
    };
    float cx = full.w / 2, cy = full.h / 2;
    auto* ads = engine_.findSystem<SimulatedAdClient>();
    if (ads && ads->onScreen() != AdOnScreen::none) {
        // A stand-in advertisement: the whole screen, a label saying what it is, and the close button.
        dl.AddRectFilledMultiColor(pt.min(full), pt.max(full), ui::colour::rgba(0x1B6CA8), ui::colour::rgba(0x1B6CA8),
                                   ui::colour::rgba(0x0B2A45), ui::colour::rgba(0x0B2A45));
        UiRect badge{24, 24, 72, 40};
        dl.AddRectFilled(pt.min(badge), pt.max(badge), ui::colour::rgba(0xF2C230), 8 * scale);
        text(badge, "AD", 24, true, ui::colour::kTextOnAccent);
        UiRect icon{cx - 120, cy - 200, 240, 144};
        ui::drawIcon(dl, "truck", pt.min(icon), pt.max(icon), ui::colour::kText, {0, false, now, 0});
        // Whatever is neither a rewarded video nor an offerwall gets the plain label; `none` can't
        // reach this branch.
        const char* what = ads->onScreen() == AdOnScreen::rewardedVideo ? "Rewarded video"
                           : ads->onScreen() == AdOnScreen::offerwall   ? "Offers"
                                                                        : "Advertisement";
        text({cx - 500, cy - 30, 1000, 72}, what, 56, true, ui::colour::kText);
        text({cx - 500, cy + 50, 1000, 40}, "A simulated ad: close it to go back to the game.", 28, false,
             ui::colour::kTextMuted);
    } else {
        auto* login = engine_.findSystem<SimulatedSocialLogin>();
        std::string name = engine_.settings().getString("login_name");
        dl.AddRectFilled(pt.min(full), pt.max(full), ui::colour::kDim);
        UiRect card{cx - 380, cy - 220, 760, 440};
        dl.AddRectFilled(pt.min(card), pt.max(card), ui::colour::rgba(0xF4F4F0), 24 * scale);
        UiRect icon{cx - 36, cy - 196, 72, 72};
        ui::drawIcon(dl, "user", pt.min(icon), pt.max(icon), ui::colour::rgba(0x1B6CA8), {0, false, now, 0});
        text({cx - 356, cy - 112, 712, 60}, "Log in", 48, true, ui::colour::kPanelSolid);
        text({cx - 340, cy - 44, 680, 80}, "Quorvane asks for your public profile and e-mail address.", 28, false,
             ui::colour::rgba(0x4A4E54));
        // Without a saved name the line is left out and nothing else moves, as each position is
        // fixed from the centre.
        if (login && !name.empty())
            text({cx - 340, cy + 40, 680, 40}, ("Continue as " + name).c_str(), 28, true, ui::colour::rgba(0x1B6CA8));
    }
    bool light = !(ads && ads->onScreen() != AdOnScreen::none);
    auto all = buttons(screen);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Button& b = all[i];
        // With `held` at 2, bit 1 is set and only Continue looks pressed.
        const bool pressed = (held >> i) & 1u;
        ImVec2 mn = pt.min(b.rect), mx = pt.max(b.rect);
        ImU32 face = b.accent ? ui::colour::kAccent : light ? ui::colour::rgba(0xDDE3EA) : ui::colour::kPanel;
        if (pressed) face = ui::scaled(face, 0.75f);
        // An icon button rounds by its width, which is already in pixels, so the scale isn't
        // applied again: 96 wide at scale 1 gives about 27.
        float r = b.label.empty() ? (mx.x - mn.x) * 0.28f : 18 * scale;
        dl.AddRectFilled(mn, mx, face, r);
        ImU32 ink = b.accent || light ? ui::colour::kTextOnAccent : ui::colour::kText;
        if (!b.icon.empty()) {
            float side = (mx.x - mn.x) * 0.5f;
            ImVec2 c((mn.x + mx.x) / 2, (mn.y + mx.y) / 2);
            ui::drawIcon(dl, b.icon, ImVec2(c.x - side / 2, c.y - side / 2), ImVec2(c.x + side / 2, c.y + side / 2),
                         ink, {});
        } else {
            text(b.rect, b.label.c_str(), 32, true, ink);
        }
    }
}

}  // namespace qv
