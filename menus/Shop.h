#pragma once
#include <vector>

#include "core/Visitor.h"
#include "script/Script.h"
#include "ui/Widgets.h"

namespace qv {

// The vehicle shop: spends the coins earned by completing levels.
class Buyvehical : public Script {
    QV_COMPONENT(Buyvehical)
public:
    static constexpr int kPrice1 = 2000;
    static constexpr int kPrice2 = 4000;

    Ref<Text> text1;           // coin balance
    Ref<SceneObject> Lowcoin;  // "not enough coins"

    void visit(FieldVisitor& v) override;
    void onFrame() override;
    void Buy1();
    void Buy2();

private:
    void buy(int price, const char* boughtKey);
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
