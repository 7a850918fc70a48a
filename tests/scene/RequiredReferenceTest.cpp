// References a script cannot do without are checked when the scene loads, not when the script first needs them.
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

struct RefCase {
    const char* what;
    std::string shop;   // the Buyvehical entry's fields
    std::string error;  // "" when the scene loads
};

TEST(RequiredReferences, AnEmptyOneRefusesTheSceneNamingFileObjectComponentAndField) {
    const std::vector<RefCase> cases = {
        {"both set", R"("text1": "Coins", "Lowcoin": "Low")", ""},
        {"left out", R"("text1": "Coins")",
         "shop.json: object 'Shop', component 'Buyvehical', field 'Lowcoin': a required reference is not set"},
        {"set to null", R"("text1": null, "Lowcoin": "Low")",
         "shop.json: object 'Shop', component 'Buyvehical', field 'text1': a required reference is not set"},
    };
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngine game;
        const std::string scene = R"({"objects": [
            {"name": "Coins", "components": [{"type": "Text"}]},
            {"name": "Low", "shown": false},
            {"name": "Shop", "components": [{"type": "Buyvehical", )" +
                                  c.shop + R"(}]}]})";
        try {
            SceneManager::of(*game).loadSceneText(scene, "shop.json");
            EXPECT_EQ(c.error, "");
        } catch (const SceneError& e) { EXPECT_EQ(e.what(), c.error); }
    }
}

TEST(RequiredReferences, OptionalOnesMayStayEmpty) {
    TestEngine game;
    // The traffic horn plays nothing without its source; the lock list may be empty.
    EXPECT_NO_THROW(SceneManager::of(*game).loadSceneText(R"({"objects": [
        {"name": "horn", "components": [{"type": "playhorn"}]},
        {"name": "Levels", "components": [{"type": "unlock"}]}]})",
                                                          "optional.json"));
}

}  // namespace
}  // namespace qv::test
