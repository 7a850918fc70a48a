// The vehicle shop: spends the coins earned by completing levels.
#pragma once
#include <string>
#include <vector>

#include "core/Visitor.h"
#include "script/Script.h"
#include "ui/Widgets.h"

namespace qv {

class Prefs;

// The vehicle shop: spends the coins earned by completing levels.
class Buyvehical : public Script {
    QV_COMPONENT(Buyvehical)
public:
    static constexpr int kPrice1 = 2000;
    static constexpr int kPrice2 = 4000;

    Ref<Text> text1;           // coin balance
    Ref<SceneObject> Lowcoin;  // "not enough coins"
    // The two buy buttons: a bought truck's says "Owned" and takes no further press.
    Ref<Button> button1;
    Ref<Button> button2;

    void visit(FieldVisitor& v) override;
    void onFrame() override;
    void Buy1();
    void Buy2();

private:
    void buy(int price, const char* boughtKey);
};

// The vehicle page's trucks: the first one, and the shop's two once bought ("buyed1", "buyed2"), each with its
// model in the showroom. A locked one's button shows its price and takes no press. The pick holds for the run, as the
// colour does; the gameplay scene drives the picked truck.
class TruckPick : public Component {
    QV_COMPONENT(TruckPick)
public:
    static inline int picked = 0;  // 0 the first truck, 1 and 2 the shop's; reset when a run starts
    static void resetStatics() { picked = 0; }
    // Whether truck `n` may be driven: the first always, the others once bought.
    static bool owned(Prefs& prefs, int n);

    std::vector<Ref<SceneObject>> models;  // the showroom's model of each truck
    std::vector<Ref<Button>> buttons;      // the vehicle page's button of each truck
    std::vector<std::string> names;        // each button's label once the truck may be driven

    void visit(FieldVisitor& v) override;
    void onStart() override;
    void onFrame() override;
    void Pick(int Truck);  // 1-based, as the buttons pass it

private:
    void show();
    int shownFor_ = -1;  // the pick and purchases the page last showed
};

// The level page: opens every level up to the one after the highest ever completed, and shows the stars each earned.
class unlock : public Script {
    QV_COMPONENT(unlock)
public:
    std::vector<Ref<SceneObject>> Locks;  // overlay of level k at position k - 1
    std::vector<Ref<SceneObject>> Stars;  // level k's row of stars at position k - 1: as many shown as it earned

    void visit(FieldVisitor& v) override {
        v.field("Locks", Locks);
        v.field("Stars", Stars);
    }
    void onStart() override;
};

}  // namespace qv
