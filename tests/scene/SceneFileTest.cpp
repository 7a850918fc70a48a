// Every scene file of the game loads; a bad file is refused naming file, object, component and field.
#include <filesystem>
#include <fstream>

#include "scene/BadScene.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"
#include "support/Probe.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

// Loads the scenes one after another in a single engine, so each load also has to replace the
// scene left by the one before it. The check for an empty list comes first, because the loop would
// pass without loading anything if the list had no entries.
TEST(SceneFiles, EverySceneOfTheBuildListLoads) {
    TestEngine t(gameRegistry(), QV_SCENES_DIR);
    ASSERT_FALSE(SceneManager::of(*t).buildList().empty());
    // The positions matter as well as the names, since scenes can also be loaded by number: the
    // prompt tests call loadScene(2) to reach the menu. Moving an entry in the list changes what
    // such a call opens.
    EXPECT_EQ(SceneManager::of(*t).buildList()[0].name, "OurSplash");
    EXPECT_EQ(SceneManager::of(*t).buildList()[3].name, "Game Play");
    for (auto& entry : SceneManager::of(*t).buildList()) {
        // loadSceneNow throws to its caller when a scene is bad, so no frame is needed here before
        // the active scene is read. The test further down that goes through loadScene finds the
        // failure in the log instead.
        EXPECT_NO_THROW(SceneManager::of(*t).loadSceneNow(entry.name)) << entry.name;
        EXPECT_EQ(t->activeSceneName(), entry.name);
    }
}

// The opposite direction of the test above: that one starts from the list and finds the files,
// this one starts from the folder and finds the list entries. A scene file added without an entry
// in the build list fails here.
TEST(SceneFiles, EveryFileInTheScenesFolderIsInTheBuildList) {
    TestEngine t(gameRegistry(), QV_SCENES_DIR);
    for (auto& f : std::filesystem::directory_iterator(QV_SCENES_DIR)) {
        auto name = f.path().filename().string();
        if (name == "build.json" || name == "assets.json" || f.path().extension() != ".json") continue;
        bool listed = false;
        // Compares bare file names, so the folder part of an entry plays no role. The folder is
        // read without going into subfolders, as directory_iterator is not recursive.
        for (auto& e : SceneManager::of(*t).buildList()) listed = listed || e.file.filename() == name;
        EXPECT_TRUE(listed) << name;
    }
}

class BadScenes : public ::testing::TestWithParam<BadCase> {};

// Runs once for each BadCase below, so a new kind of refusal needs just another entry in that list
// and no new test body.
TEST_P(BadScenes, AreRefusedNamingThePlace) { expectRefused(GetParam()); }

// Some cases give the message from bad.json onwards, others only a later part of it. The range
// cases use numbers that would look valid if cut to 32 bits: 4294967297 is 2^32 + 1 and would
// become 1, and 18446744073709551615 is 2^64 - 1 and would become -1. The NUL case passes its
// length, 32, because a plain C string would end at the NUL: 14 bytes of valid JSON, the NUL as
// byte 15, hence column 15, then 17 bytes of text.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadScenes,
    ::testing::Values(
        BadCase{"type", R"({"objects":[{"name":"A","components":[{"type":"Nope"}]}]})",
                "bad.json: object 'A', component 'Nope': unknown component type"},
        BadCase{"field",
                R"({"objects":[{"name":"A","children":[{"name":"B","components":[{"type":"Probe","nope":1}]}]}]})",
                "bad.json: object 'A/B', component 'Probe', field 'nope': unknown field"},
        BadCase{"int", R"({"objects":[{"name":"A","components":[{"type":"Probe","number":1.5}]}]})",
                "component 'Probe', field 'number': expected a whole number"},
        BadCase{"int range", R"({"objects":[{"name":"A","components":[{"type":"Probe","number":4294967297}]}]})",
                "field 'number': number out of range"},
        BadCase{"int range unsigned",
                R"({"objects":[{"name":"A","components":[{"type":"Probe","number":18446744073709551615}]}]})",
                "field 'number': number out of range"},
        BadCase{"int list range",
                R"({"objects":[{"name":"A","components":[{"type":"Probe","counts":[1,4294967297]}]}]})",
                "field 'counts': number out of range"},
        BadCase{"text", R"({"objects":[{"name":"A","components":[{"type":"Probe","label":3}]}]})",
                "field 'label': expected text"},
        BadCase{"list", R"({"objects":[{"name":"A","components":[{"type":"Probe","times":[1,"x"]}]}]})",
                "field 'times': expected a number"},
        BadCase{"dangling", R"({"objects":[{"name":"A","components":[{"type":"Probe","other":"Missing"}]}]})",
                "field 'other': no object 'Missing'"},
        BadCase{"component type", R"({"objects":[{"name":"A","components":[{"type":"Probe","text":"A#Probe"}]}]})",
                "field 'text': 'A#Probe' is not a Text"},
        BadCase{"component missing", R"({"objects":[{"name":"A","components":[{"type":"Probe","text":"A"}]}]})",
                "field 'text': object 'A' has no component Text"},
        BadCase{"duplicate", R"({"objects":[{"name":"A"},{"name":"A"}]})", "object 'A': duplicate object path"},
        BadCase{"binding", R"({"objects":[{"name":"A","components":[{"type":"Probe"},
                 {"type":"Button","onClick":[{"target":"A","action":"Fly"}]}]}]})",
                "component 'Button', field 'onClick': no operation 'Fly' on 'A'"},
        BadCase{"binding arg", R"({"objects":[{"name":"A","components":[{"type":"Probe"},
                 {"type":"Button","onClick":[{"target":"A","action":"Take","arg":"three"}]}]}]})",
                "operation 'Take' takes a whole number"},
        BadCase{"binding arg fraction", R"({"objects":[{"name":"A","components":[{"type":"Probe"},
                 {"type":"Button","onClick":[{"target":"A","action":"Take","arg":1.5}]}]}]})",
                "operation 'Take' takes a whole number"},
        BadCase{"binding arg range", R"({"objects":[{"name":"A","components":[{"type":"Probe"},
                 {"type":"Button","onClick":[{"target":"A","action":"Take","arg":4294967297}]}]}]})",
                "operation 'Take': number out of range"},
        BadCase{"asset", R"({"objects":[{"name":"A","components":[{"type":"AudioSource","clip":"nope"}]}]})",
                "field 'clip': unknown clip 'nope'"},
        BadCase{"object key", R"({"objects":[{"name":"A","colour":"red"}]})", "object 'A': unknown key 'colour'"},
        BadCase{"no name", R"({"objects":[{"components":[]}]})", "an object needs a \"name\""},
        BadCase{"model colour", R"({"objects":[{"name":"A","components":[{"type":"Model","colour":"banana"}]}]})",
                "bad.json: object 'A', component 'Model', field 'colour': 'banana' is not a colour (#RRGGBB or "
                "#RRGGBBAA)"},
        BadCase{"colour digits", R"({"objects":[{"name":"A","components":[{"type":"Text","colour":"#12345G"}]}]})",
                "component 'Text', field 'colour': '#12345G' is not a colour"},
        BadCase{"slider colour", R"({"objects":[{"name":"A","components":[{"type":"Slider","colour":"#1234"}]}]})",
                "component 'Slider', field 'colour': '#1234' is not a colour"},
        BadCase{"button colour", R"({"objects":[{"name":"A","components":[{"type":"Button","colour":"blue"}]}]})",
                "component 'Button', field 'colour': 'blue' is not a colour"},
        BadCase{"shape", R"({"objects":[{"name":"A","components":[{"type":"Model","shape":"banana"}]}]})",
                "component 'Model', field 'shape': 'banana' is not a shape (box, cylinder, wedge, sphere, plane, "
                "capsule, cone, terrain)"},
        BadCase{"sprite", R"({"objects":[{"name":"A","components":[{"type":"Image","sprite":"banana"}]}]})",
                "component 'Image', field 'sprite': 'banana' is not a texture or a drawn icon"},
        BadCase{"image colour", R"({"objects":[{"name":"A","components":[{"type":"Image","colour":"white"}]}]})",
                "component 'Image', field 'colour': 'white' is not a colour"},
        BadCase{"gradient", R"({"objects":[{"name":"A","components":[{"type":"Image","gradient":"banana"}]}]})",
                "component 'Image', field 'gradient': 'banana' is not a colour"},
        BadCase{"anchor", R"({"objects":[{"name":"A","components":[{"type":"Layout","anchor":"middle"}]}]})",
                "component 'Layout', field 'anchor': 'middle' is not an anchor (top-left, top, top-right, left, "
                "center, right, bottom-left, bottom, bottom-right, stretch)"},
        BadCase{"align", R"({"objects":[{"name":"A","components":[{"type":"Text","align":"justify"}]}]})",
                "component 'Text', field 'align': 'justify' is not an alignment (left, center, right)"},
        BadCase{"icon", R"({"objects":[{"name":"A","components":[{"type":"Button","icon":"banana"}]}]})",
                "component 'Button', field 'icon': 'banana' is not a drawn icon"},
        BadCase{"held input", R"({"objects":[{"name":"A","components":[{"type":"HeldControl","holds":"gas"}]}]})",
                "component 'HeldControl', field 'holds': 'gas' is not an input (throttle, brake, left, right, wheel)"},
        BadCase{"steering shown with",
                R"({"objects":[{"name":"A","components":[{"type":"HeldControl","steering":["wheel","joystick"]}]}]})",
                "component 'HeldControl', field 'steering': 'joystick' is not a steering control (buttons, wheel, "
                "tilt)"},
        BadCase{"json", R"({"objects":[)", "bad.json: not valid JSON"},
        BadCase{"bytes after a NUL", std::string_view("{\"objects\":[]}\0 this is not JSON", 32),
                "bad.json: a NUL byte at line 1, column 15"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "int range
        // unsigned" becomes int_range_unsigned. Names must also stay unique after the replacement:
        // "int range" and "int_range" would clash. The cast to unsigned char is there because
        // isalnum is undefined for negative values other than EOF.
        std::string n = info.param.what;
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// A refers to B, which stands later in the file, so references have to be resolved after the
// objects exist. B starts with a Probe, which shows that the first component of the wanted type is
// taken rather than the first component of the object.
TEST(SceneFiles, AReferenceByPathAlonePicksTheFirstComponentOfTheWantedType) {
    TestEngine t(probeRegistry());
    SceneManager::of(*t).loadSceneText(R"({"objects":[
        {"name":"A","components":[{"type":"Probe","text":"B"}]},
        {"name":"B","components":[{"type":"Probe"},{"type":"Text","text":"first"},{"type":"Text","text":"second"}]}]})",
                                       "refs.json");
    Probe& a = *t->find("A")->get<Probe>();
    ASSERT_TRUE(a.text);
    EXPECT_EQ(a.text->text, "first");
}

// During play there is no caller to catch a bad scene, so the failure has to end up in the log
// while the old scene goes on.
TEST(SceneFiles, AFailedLoadDuringPlayKeepsTheSceneAndSaysWhy) {
    TempDir tmp;
    auto dir = tmp.path() / "scenes";
    std::filesystem::create_directories(dir);
    // The checks at the end rely on alpha.json holding an object named A, as that object shows
    // that Alpha's contents are still there and not just its name.
    std::filesystem::copy_file(std::string(QV_TEST_SCENES_DIR) + "/alpha.json", dir / "alpha.json");
    // Valid JSON with an unknown component type, so the file parses and the load fails later, at
    // the component. Each of these streams is a temporary that closes at the end of its statement,
    // so both files are complete on disk before the engine below is given the folder.
    std::ofstream(dir / "beta.json") << R"({"objects":[{"name":"X","components":[{"type":"Nope"}]}]})";
    std::ofstream(dir / "build.json")
        << R"({"scenes":[{"name":"Alpha","file":"alpha.json"},{"name":"Beta","file":"beta.json"}]})";
    TestEngine u(probeRegistry(), dir);
    u->startRun();
    // Asks for the scene through the engine, and a frame follows before the outcome is checked.
    // Alpha, first in the list, is the scene that must still be active afterwards.
    u->loadScene("Beta");
    u->frame();
    EXPECT_EQ(u->activeSceneName(), "Alpha");
    EXPECT_NE(u->find("A"), nullptr);
    bool said = false;
    // One single line has to meet all three conditions: error level, the prefix at position 0, and
    // the object and component somewhere after it. Separate lines that each hold a part do not
    // count.
    for (auto& l : u->log().lines())
        said = said || (l.level == LogLevel::error && l.text.find("scene load failed:") == 0 &&
                        l.text.find("object 'X', component 'Nope'") != std::string::npos);
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace qv::test
