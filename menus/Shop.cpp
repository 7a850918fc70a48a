// The vehicle shop: spends the coins earned by completing levels.
#include "menus/Shop.h"

#include <string>
#include <utility>

#include "core/SceneObject.h"
#include "prefs/Prefs.h"
#include "saved/Keys.h"

namespace qv {

void Buyvehical::visit(FieldVisitor& v) {
    v.field("text1", text1, Need::required);
    v.field("Lowcoin", Lowcoin, Need::required);
    v.field("button1", button1);
    v.field("button2", button2);
    v.action("Buy1", &Buyvehical::Buy1);
    v.action("Buy2", &Buyvehical::Buy2);
}

void Buyvehical::onFrame() {
    text1->text = std::to_string(prefs().getInt(keys::score));
    // Buy1 and Buy2 charge whenever they are called; the button of a bought truck no longer calls them.
    for (auto [button, key] : {std::pair{button1.get(), keys::buyed1}, std::pair{button2.get(), keys::buyed2}}) {
        if (!button || prefs().getInt(key) != 1 || !button->interactable) continue;
        button->label = "Owned";
        button->accent = false;
        button->interactable = false;
    }
}

void Buyvehical::Buy1() { buy(kPrice1, keys::buyed1); }

// The second purchase shows the same notice as the first when the coins do not suffice.
void Buyvehical::Buy2() { buy(kPrice2, keys::buyed2); }

void Buyvehical::buy(int price, const char* boughtKey) {
    int score = prefs().getInt(keys::score);
    if (score < price) {
        Lowcoin->setShown(true);
        return;
    }
    Prefs::Group purchase(prefs());  // the coins go with the flag, or not at all
    prefs().setInt(keys::score, score - price);
    prefs().setInt(boughtKey, 1);
}

bool TruckPick::owned(Prefs& prefs, int n) {
    if (n == 0) return true;
    if (n == 1) return prefs.getInt(keys::buyed1) == 1;
    if (n == 2) return prefs.getInt(keys::buyed2) == 1;
    return false;
}

void TruckPick::visit(FieldVisitor& v) {
    v.field("models", models);
    v.field("buttons", buttons);
    v.field("names", names);
    v.action("Pick", &TruckPick::Pick);
}

void TruckPick::onStart() {
    if (!owned(prefs(), picked)) picked = 0;
    show();
}

// A purchase made in the shop on this visit opens its truck here at once.
void TruckPick::onFrame() {
    const int state = picked * 4 + (owned(prefs(), 1) ? 1 : 0) + (owned(prefs(), 2) ? 2 : 0);
    if (state != shownFor_) show();
}

void TruckPick::Pick(int Truck) {
    const int n = Truck - 1;
    if (n < 0 || n >= static_cast<int>(buttons.size()) || !owned(prefs(), n)) return;
    picked = n;
    show();
}

void TruckPick::show() {
    shownFor_ = picked * 4 + (owned(prefs(), 1) ? 1 : 0) + (owned(prefs(), 2) ? 2 : 0);
    static constexpr int kPrices[] = {0, Buyvehical::kPrice1, Buyvehical::kPrice2};
    for (std::size_t i = 0; i < models.size(); ++i)
        if (SceneObject* m = models[i].get()) m->setShown(static_cast<int>(i) == picked);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Button* b = buttons[i].get();
        if (!b) continue;
        const int n = static_cast<int>(i);
        const bool open = owned(prefs(), n);
        b->interactable = open;
        b->accent = n == picked;
        if (open) b->label = i < names.size() ? names[i] : "Truck " + std::to_string(n + 1);
        else b->label = std::to_string(n < 3 ? kPrices[n] : 0) + " coins";
        b->icon = open ? "truck" : "coin";
    }
}

void unlock::onStart() {
    int status = prefs().getInt(keys::UnlockStatus);
    int unlocked = prefs().getInt(keys::Unlock);
    if (status < unlocked) {
        status = unlocked;
        prefs().setInt(keys::UnlockStatus, status);
    }
    for (int i = 0; i <= status && static_cast<std::size_t>(i) < Locks.size(); ++i)
        Locks[static_cast<std::size_t>(i)]->setShown(false);
    for (std::size_t k = 0; k < Stars.size(); ++k)
        if (SceneObject* row = Stars[k].get()) {
            const int earned = prefs().getInt(keys::starsOf(static_cast<int>(k) + 1));
            for (std::size_t i = 0; i < row->children().size(); ++i)
                row->children()[i]->setShown(static_cast<int>(i) < earned);
        }
}

}  // namespace qv
