#include "menus/Shop.h"

#include "core/SceneObject.h"
#include "prefs/Prefs.h"
#include "saved/Keys.h"

namespace qv {

void Buyvehical::visit(FieldVisitor& v) {
    v.field("text1", text1, Need::required);
    v.field("Lowcoin", Lowcoin, Need::required);
    v.action("Buy1", &Buyvehical::Buy1);
    v.action("Buy2", &Buyvehical::Buy2);
}

void Buyvehical::onFrame() { text1->text = std::to_string(prefs().getInt(keys::score)); }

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
