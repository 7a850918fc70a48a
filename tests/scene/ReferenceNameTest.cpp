// A reference field carries its field's name from the loader, so a script that finds it empty can say which.
#include <gtest/gtest.h>

#include "core/Engine.h"
#include "scene/SceneManager.h"
#include "support/Probe.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

// The fields text is spliced in straight after the Probe's type entry, so it must be empty or
// start with a comma, as in , "other": "A". The returned Probe belongs to the scene held by game,
// so game has to outlive the reference.
Probe& loadProbe(TestEngine& game, const std::string& fields) {
    SceneManager::of(*game).loadSceneText(
        R"({"objects": [{"name": "A"}, {"name": "T", "components": [{"type": "Text"}]},
        {"name": "P", "components": [{"type": "Probe")" +
            fields + "}]}]}",
        "names.json");
    return *game->find("P")->get<Probe>();
}

TEST(ReferenceNames, EveryReferenceFieldIsNamedWhetherTheSceneSetsItOrNot) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"set", R"(, "other": "A", "text": "T")"},
        {"left out", ""},
        {"set to null", R"(, "other": null, "text": null)"},
    };
    for (auto& [what, fields] : cases) {
        SCOPED_TRACE(what);
        TestEngine game(probeRegistry());
        Probe& p = loadProbe(game, fields);
        EXPECT_STREQ(p.other.field(), "other");
        EXPECT_STREQ(p.text.field(), "text");
    }
}

TEST(ReferenceNames, AFieldKeepsItsNameWhenItsTargetChangesOrIsDestroyed) {
    TestEngine game(probeRegistry());
    Probe& p = loadProbe(game, R"(, "other": "A")");
    SceneObject* a = game->find("A");
    game->destroy(a);
    game->frame();
    // A frame runs between the destroy and this check, so the test does not settle whether the
    // reference already reads as empty before that frame.
    EXPECT_FALSE(p.other);
    EXPECT_STREQ(p.other.field(), "other");

    Ref<SceneObject> copy = p.other;
    EXPECT_STREQ(copy.field(), "other") << "a copy names the field it came from";
    p.other = game->find("T");
    Ref<SceneObject> unnamed;
    p.other = unnamed;
    EXPECT_STREQ(p.other.field(), "other") << "a field takes another's target, not its name";
    // p.other has no target here, because the line above assigned it an empty reference. The name
    // therefore travels on assignment even when there is no target to take along.
    unnamed = p.other;
    EXPECT_STREQ(unnamed.field(), "other") << "an unnamed reference takes the name with the target";
}

}  // namespace
}  // namespace qv::test
