// Hooks that destroy objects while the engine is still walking them: at a load, an unload, a destroy outside a
// frame, and an onDestroy that adds components. Run under AddressSanitizer these read freed memory if the
// engine frees too early.
#include "Platform.h"
#include "scene/SceneManager.h"
#include "support/Probe.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

using J = std::vector<std::string>;

// The usual "destroy the duplicate" script: it removes its own object as soon as it is created.
struct DestroySelf : Component {
    QV_COMPONENT(DestroySelf)
public:
    void onCreate() override { engine().destroy(&object()); }
};

// Takes another object with it when it goes.
struct DestroyOther : Component {
    QV_COMPONENT(DestroyOther)
public:
    Ref<SceneObject> victim;
    void visit(FieldVisitor& v) override { v.field("victim", victim); }
    void onDestroy() override { engine().destroy(victim.get()); }
};

// Leaves something behind on its way out: enough components to make the list grow.
struct AddOnDestroy : Component {
    QV_COMPONENT(AddOnDestroy)
public:
    void onDestroy() override {
        for (int i = 0; i < 3; ++i) object().add<Probe>();
    }
};

const Registry& hookRegistry() {
    static const Registry r = [] {
        Registry reg;
        registerPlatform(reg);
        reg.component<Probe>();
        reg.component<DestroySelf>();
        reg.component<DestroyOther>();
        reg.component<AddOnDestroy>();
        return reg;
    }();
    return r;
}

struct DestroyInHooks : ::testing::Test {
    TestEngine t{hookRegistry()};
    Engine& e = *t;
    J& journal = Probe::journal();
    void SetUp() override { journal.clear(); }
};

TEST_F(DestroyInHooks, AnObjectThatDestroysItselfAsALoadCreatesItGoesWhenTheLoadIsDone) {
    SceneManager::of(e).loadSceneText(R"({"objects":[
        {"name":"Dup","components":[{"type":"DestroySelf"},{"type":"Probe"}]},
        {"name":"Other","components":[{"type":"Probe"}]}]})",
                                      "dup");
    EXPECT_EQ(journal, (J{"Dup.create", "Dup.enable", "Other.create", "Other.enable", "Dup.disable", "Dup.destroy"}));
    EXPECT_EQ(e.find("Dup"), nullptr);
    ASSERT_NE(e.find("Other"), nullptr);
    e.frame();
    EXPECT_EQ(journal.back(), "Other.start");
}

TEST_F(DestroyInHooks, AnOnDestroyThatDestroysAnotherRootDuringAnUnloadDestroysEachOnce) {
    SceneManager::of(e).loadSceneText(R"({"objects":[
        {"name":"A","components":[{"type":"DestroyOther","victim":"B"},{"type":"Probe"}]},
        {"name":"B","components":[{"type":"Probe"}]},
        {"name":"C","components":[{"type":"Probe"}]}]})",
                                      "first");
    journal.clear();
    SceneManager::of(e).loadSceneText(R"({"objects":[{"name":"D","components":[{"type":"Probe"}]}]})", "second");
    EXPECT_EQ(journal, (J{"A.disable", "A.destroy", "B.disable", "B.destroy", "C.disable", "C.destroy", "D.create",
                          "D.enable"}));
    ASSERT_EQ(e.roots().size(), 1u);
    EXPECT_EQ(e.roots().front()->name(), "D");
}

TEST_F(DestroyInHooks, AnOnDestroyThatDestroysAChildOutsideAFrameDestroysEachOnce) {
    SceneManager::of(e).loadSceneText(R"({"objects":[
        {"name":"A","components":[{"type":"DestroyOther","victim":"A/Kid"},{"type":"Probe"}],
         "children":[{"name":"Kid","components":[{"type":"Probe"}]}]}]})",
                                      "parent");
    journal.clear();
    e.destroy(e.find("A"));
    EXPECT_EQ(journal, (J{"A.disable", "Kid.disable", "A.destroy", "Kid.destroy"}));
    EXPECT_TRUE(e.roots().empty());
}

TEST_F(DestroyInHooks, ComponentsAddedByOnDestroyGoWithTheirObjectWithoutHooks) {
    SceneObject& o = e.createObject("X");
    o.add<AddOnDestroy>();
    o.add<Probe>();
    Ref<SceneObject> ref(&o);
    e.frame();
    journal.clear();
    e.destroy(&o);
    e.frame();
    EXPECT_EQ(journal, (J{"X.disable", "X.destroy"}));
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace qv::test
