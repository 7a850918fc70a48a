// An object entry can instance a prefab file: the instance takes its own name and place, overrides fields inside
// it, and references written in the prefab resolve inside the instance.
#include <sys/stat.h>

#include <fstream>

#include "scene/BadScene.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"
#include "support/Probe.h"
#include "support/TestEngine.h"
#include "ui/Widgets.h"

namespace qv::test {
namespace {

// Prefab paths are relative to the scenes folder: tests/scenes, whose prefabs/ holds the test prefabs.
struct Prefabs : ::testing::Test {
    // The engine is a fixture member, so each test gets its own, with the Probe component
    // registered and nothing loaded yet.
    TestEngine t{probeRegistry(), QV_TEST_SCENES_DIR};
    // The scene text has no file of its own; "level.json" is the name it goes by in error messages
    // and in the leave-out callback.
    void load(const char* scene) { SceneManager::of(*t).loadSceneText(scene, "level.json"); }
    SceneObject* at(const std::string& path) { return t->find(path); }
    // The index counts Probe components alone, from 0, in the order they sit on the object.
    Probe& probe(const std::string& path, std::size_t index = 0) {
        SceneObject* o = at(path);
        EXPECT_NE(o, nullptr) << path;
        std::size_t seen = 0;
        // The count goes up only when the cast succeeds, because && stops before seen++ for other
        // component types.
        for (auto& c : o->components())
            if (auto* p = dynamic_cast<Probe*>(c.get()); p && seen++ == index) return *p;
        // A throw makes the test fail here; ASSERT macros cannot be used in a function that
        // returns a value.
        throw std::runtime_error("no Probe on " + path);
    }
};

TEST_F(Prefabs, AnInstanceTakesItsEntrysNamePlaceChildrenAndOverrides) {
    // The keys show the forms an override can take: "Zone#Probe.label" is a field of a component
    // on a child, "[1]" picks the second Probe there, an empty path as in "#Probe.enabled" means
    // the instance's root, and a key without # such as "Marker.shown" sets a property of the
    // object itself.
    load(R"({"objects":[{"name":"Level","children":[
      {"name":"Bay1","prefab":"prefabs/Bay.json","position":[40,0,12],"rotation":[0,90,0],
       "overrides":{"Zone#Probe.label":"one","Zone#Probe[1].number":9,"Sign#Text.text":"hi","#Probe.enabled":false,
                    "Marker.shown":false,"Sign.position":[0,3,0],"Sign.tag":"sign"},
       "children":[{"name":"Extra"}]}]}]})");
    SceneObject* bay = at("Level/Bay1");
    ASSERT_NE(bay, nullptr);
    EXPECT_EQ(bay->localPosition().x, 40);
    EXPECT_EQ(bay->localPosition().z, 12);
    EXPECT_EQ(bay->tag(), "bay");  // not given on the entry: the prefab's own
    EXPECT_FALSE(probe("Level/Bay1").enabled());
    EXPECT_EQ(probe("Level/Bay1/Zone").label, "one");
    EXPECT_EQ(probe("Level/Bay1/Zone", 1).number, 9);
    EXPECT_EQ(at("Level/Bay1/Sign")->get<Text>()->text, "hi");
    EXPECT_EQ(at("Level/Bay1/Sign")->localPosition().y, 3);
    EXPECT_EQ(at("Level/Bay1/Sign")->tag(), "sign");
    // Marker is hidden by now, so it is looked up through its parent; find() passes over hidden
    // objects.
    EXPECT_FALSE(bay->findChild("Marker")->shown());
    ASSERT_EQ(bay->children().size(), 4u);
    EXPECT_EQ(bay->child(3)->name(), "Extra");  // after the prefab's own children
}

// A scene may leave instances unbuilt: an empty, hidden object stands in its place, references into it are empty,
// and a reference to an object that is nowhere is still refused.
TEST_F(Prefabs, AnInstanceLeftOutIsAnEmptyHiddenObjectAndReferencesIntoItAreEmpty) {
    // The callback gets the scene's file name and the object's path, and has to be set before the
    // load that should ask it.
    SceneManager::of(*t).setLeaveOut(
        [](const std::string& file, const std::string& path) { return file == "level.json" && path == "Level/Bay2"; });
    // Bay2 has an override for a Zone that will not be built, and Watch refers to objects inside
    // Bay2. Neither may make the load fail.
    load(R"({"objects":[{"name":"Level","children":[
      {"name":"Bay1","prefab":"prefabs/Bay.json"},
      {"name":"Bay2","prefab":"prefabs/Bay.json","position":[40,0,12],"overrides":{"Zone#Probe.label":"two"}}]},
      {"name":"Watch","components":[{"type":"Probe","other":"Level/Bay2/Zone","others":["Level/Bay2","Level/Bay1/Zone"],
       "text":"Level/Bay2/Sign"}]}]})");
    SceneObject* left = nullptr;  // hidden: not found by find()
    t->forEachObject([&](SceneObject& o) { left = o.path() == "Level/Bay2" ? &o : left; });
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->children().empty());
    EXPECT_TRUE(left->components().empty());
    EXPECT_FALSE(left->shown());
    EXPECT_EQ(left->localPosition().x, 40);
    EXPECT_FALSE(at("Level/Bay1")->children().empty());
    Probe& watch = probe("Watch");
    EXPECT_EQ(watch.other.get(), nullptr);
    EXPECT_EQ(watch.text.get(), nullptr);
    ASSERT_EQ(watch.others.size(), 2u);
    EXPECT_EQ(watch.others[0].get(), left);
    EXPECT_EQ(watch.others[1].get(), at("Level/Bay1/Zone"));
    // The callback is still set, but Bay2 is now at the root, so its path does not match
    // "Level/Bay2" and it is built. Bay3 exists nowhere, and that reference must stop the load.
    EXPECT_THROW(load(R"({"objects":[{"name":"Bay2","prefab":"prefabs/Bay.json"},
      {"name":"Watch","components":[{"type":"Probe","other":"Level/Bay3/Zone"}]}]})"),
                 SceneError);
}

TEST_F(Prefabs, ReferencesInAPrefabResolveInsideEachInstanceFirst) {
    // The scene has its own Marker, Zone and Sign at the root, named like those in the prefab, so
    // a reference resolved in the scene instead of the instance would find the wrong object rather
    // than none.
    load(R"({"objects":[{"name":"Marker"},{"name":"Zone"},{"name":"Sign","components":[{"type":"Text"}]},
      {"name":"Bay1","prefab":"prefabs/Bay.json"},
      {"name":"Bay2","prefab":"prefabs/Bay.json","overrides":{"Zone#Probe.other":"Marker"},
       "children":[{"name":"Extra","components":[{"type":"Probe","other":"Marker"}]}]},
      {"name":"P1","prefab":"prefabs/Post.json"},{"name":"Post2"}]})");
    Probe& zone1 = probe("Bay1/Zone");
    EXPECT_EQ(zone1.other.get(), at("Bay1/Marker"));
    EXPECT_EQ(zone1.others[0].get(), at("Bay1"));  // the root by its name in the prefab file
    EXPECT_EQ(zone1.text.get(), at("Bay1/Sign")->get<Text>());
    // Two instances of one file must each point at their own Zone, not share the first one's.
    EXPECT_EQ(probe("Bay1").other.get(), at("Bay1/Zone"));
    EXPECT_EQ(probe("Bay2").other.get(), at("Bay2/Zone"));
    EXPECT_EQ(probe("Bay2/Zone").others[1].get(), at("Bay2/Marker"));
    // an override's reference resolves in the file that holds it: here the scene
    EXPECT_EQ(probe("Bay2/Zone").other.get(), at("Marker"));
    EXPECT_EQ(probe("Bay2/Extra").other.get(), at("Marker"));  // so does an extra child's
    // a name that only starts with the prefab root's name is another object
    EXPECT_EQ(probe("P1").other.get(), at("Post2"));

    at("Bay2/Sign")->get<Button>()->click();  // a binding target, too, is the instance's own
    EXPECT_EQ(probe("Bay2/Zone").lastArg, 4);
    // Bay1's Zone stays untouched, which shows that the click went to one instance only.
    EXPECT_EQ(probe("Bay1/Zone").lastArg, 0);
}

TEST_F(Prefabs, InstancesNestAndTheOutermostOverrideWins) {
    // Yard holds two Bay instances and has overrides of its own for them. The scene's overrides
    // reach through both levels, with paths that start below Yard1.
    load(R"({"objects":[{"name":"Yard1","prefab":"prefabs/Yard.json",
      "overrides":{"Bay1/Zone#Probe.label":"level","Bay2/Zone#Probe.number":7}}]})");
    EXPECT_EQ(probe("Yard1").other.get(), at("Yard1/Bay1/Zone"));
    EXPECT_EQ(probe("Yard1/Bay1/Zone").label, "level");
    EXPECT_EQ(probe("Yard1/Bay1/Zone").other.get(), at("Yard1/Bay2/Marker"));  // the yard's override, in the yard
    // The scene overrides label in Bay1 only, so Bay2 keeps the value from the prefabs.
    EXPECT_EQ(probe("Yard1/Bay2/Zone").label, "zone");
    EXPECT_EQ(probe("Yard1/Bay2/Zone").number, 7);
    EXPECT_EQ(probe("Yard1/Bay2/Zone").other.get(), at("Yard1/Bay2/Marker"));
    // The scene gives no position for Bay1, so this one comes from the prefab side.
    EXPECT_EQ(at("Yard1/Bay1")->localPosition().z, 5);
}

TEST_F(Prefabs, ALevelReachesIntoAnInstanceByItsScenePath) {
    // A path written from the scene's root goes through two nested instances, so these references
    // can only be resolved once the inner objects are known.
    load(R"({"objects":[{"name":"Levels","children":[{"name":"Level3","children":[
        {"name":"Yard1","prefab":"prefabs/Yard.json"},
        {"name":"Start","components":[{"type":"Probe","other":"Levels/Level3/Yard1/Bay2/Marker",
                                        "text":"Levels/Level3/Yard1/Bay1/Sign"}]}]}]}]})");
    EXPECT_EQ(probe("Levels/Level3/Start").other.get(), at("Levels/Level3/Yard1/Bay2/Marker"));
    EXPECT_EQ(probe("Levels/Level3/Start").text.get(), at("Levels/Level3/Yard1/Bay1/Sign")->get<Text>());
}

TEST_F(Prefabs, APathThatALinkTakesOutOfTheScenesFolderIsRefusedBeforeTheFileIsOpened) {
    // One folder plays the scenes folder, the other a place outside it that links lead to.
    TempDir outside, scenes;
    std::filesystem::create_directory(scenes.path() / "prefabs");
    std::filesystem::copy_file(std::string(QV_TEST_SCENES_DIR) + "/prefabs/Bay.json", outside.path() / "Bay.json");
    // Opening a pipe for reading blocks until something opens it for writing, so a loader that
    // opened the file before checking its path would hang here.
    ASSERT_EQ(mkfifo((outside.path() / "pipe.json").c_str(), 0600), 0);  // opening it would be seen
    std::filesystem::create_symlink(outside.path() / "Bay.json", scenes.path() / "prefabs/Out.json");
    // Here the link is a folder in the middle of the path, so checking just the last part would
    // miss it.
    std::filesystem::create_directory_symlink(outside.path(), scenes.path() / "shared");
    // A link to a link: the first hop stays inside the scenes folder and the second leaves it.
    std::filesystem::create_symlink(scenes.path() / "prefabs/Out.json", scenes.path() / "prefabs/Hop.json");
    std::filesystem::copy_file(outside.path() / "Bay.json", scenes.path() / "prefabs/Bay.json");
    // The relative target is taken from the link's own folder, so it leads to prefabs/Bay.json.
    std::filesystem::create_symlink("Bay.json", scenes.path() / "prefabs/Alias.json");  // stays inside: fine
    TestEngine inFolder{probeRegistry(), scenes.path()};
    for (const char* path : {"prefabs/Out.json", "shared/Bay.json", "shared/pipe.json", "prefabs/Hop.json"}) {
        SCOPED_TRACE(path);
        try {
            SceneManager::of(*inFolder).loadSceneText(std::string(R"({"objects":[{"name":"B","prefab":")") + path +
                                                          "\"}]}",
                                                      "level.json");
            // Reached only if the load did not throw.
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            // The message names the path as the entry wrote it, not the place the link leads to.
            EXPECT_NE(std::string(e.what()).find(std::string("(instance of ") + path +
                                                 "): the prefab path leaves the scenes folder"),
                      std::string::npos)
                << e.what();
        }
    }
    // What counts is where a path ends up: a link or a ".." that stays within the folder is
    // accepted. The same engine has refused four loads by now and must still load this one.
    SceneManager::of(*inFolder).loadSceneText(R"({"objects":[{"name":"B","prefab":"prefabs/Alias.json"},
                                          {"name":"C","prefab":"prefabs/../prefabs/Bay.json"}]})",
                                              "level.json");
    EXPECT_NE(inFolder->find("B/Zone"), nullptr);
    EXPECT_NE(inFolder->find("C/Zone"), nullptr);
}

// The scene manager keeps the prefab files it read, but a load always builds what the file says now.
TEST_F(Prefabs, ALoadAfterThePrefabFileChangedBuildsItsNewTextAndAFileGoneBadIsRefused) {
    TempDir scenes;
    std::filesystem::create_directory(scenes.path() / "prefabs");
    const auto file = scenes.path() / "prefabs/Sign.json";
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next load.
    auto write = [&](const std::string& text) { std::ofstream(file, std::ios::trunc) << text; };
    TestEngine inFolder{probeRegistry(), scenes.path()};
    // This hides the fixture's load, which would use the fixture's engine and folder.
    auto load = [&] {
        SceneManager::of(*inFolder).loadSceneText(R"({"objects":[{"name":"S","prefab":"prefabs/Sign.json"}]})",
                                                  "level.json");
    };
    auto label = [&] { return inFolder->find("S")->get<Probe>()->label; };
    const std::string sign = R"({"objects":[{"name":"Sign","components":[{"type":"Probe","label":"one"}]}]})";
    write(sign);
    load();
    // A second load with the file unchanged, where a kept copy may be used, must give the same
    // result.
    load();
    EXPECT_EQ(label(), "one");
    // "one" and "two" are equally long, so comparing file sizes alone would not notice the change.
    write(R"({"objects":[{"name":"Sign","components":[{"type":"Probe","label":"two"}]}]})");  // the same size
    load();
    EXPECT_EQ(label(), "two");
    // Going back to the first text must work as well, after a different text was read in between.
    write(sign);
    load();
    EXPECT_EQ(label(), "one");
    // The closing "]}" is missing. The good text read before must not be used in its place.
    write(R"({"objects":[{"name":"Sign","components":[{"type":"Probe","label":"one"}]})");
    try {
        load();
        ADD_FAILURE() << "loaded a broken prefab";
    } catch (const SceneError& e) { EXPECT_NE(std::string(e.what()).find("not valid JSON"), std::string::npos); }
    // A file that is gone is refused too, even though its text was read earlier.
    std::filesystem::remove(file);
    EXPECT_THROW(load(), SceneError);
    // Neither refusal may stick: once the file is back, the load works again.
    write(sign);
    load();
    EXPECT_EQ(label(), "one");
}

// A large prefab file is read ahead on a worker thread; the load still builds what the file says when it loads.
TEST_F(Prefabs, ALargePrefabReadAheadThatChangedBeforeTheLoadIsBuiltAsItIsThen) {
    TempDir scenes;
    std::filesystem::create_directory(scenes.path() / "prefabs");
    auto write = [&](const std::string& file, const std::string& text) {
        std::ofstream(scenes.path() / file, std::ios::trunc) << text;
    };
    auto sign = [](const std::string& label) {
        return R"({"objects":[{"name":"Sign","components":[{"type":"Probe","label":")" + label + "\"}]}]}";
    };
    // The label alone is as long as the read-ahead size, so the whole file is sure to be larger
    // than that.
    const std::string big(ReadFiles::kReadAheadBytes, 'x');
    write("build.json", R"({"scenes":[{"name":"Town","file":"town.json"},{"name":"Other","file":"other.json"}]})");
    write("town.json", R"({"objects":[{"name":"S", "prefab" : "prefabs/Sign.json"}]})");
    // The second scene is listed but not loaded here. Its "../x.json" leads out of the folder, and
    // reading ahead must get past it without spoiling the load of Town.
    write("other.json", R"({"objects":[{"name":"S","prefab":"prefabs/Sign.json"},{"name":"B","prefab":"../x.json"}]})");
    // Three outcomes for a file read ahead: unchanged, changed at the same size, and replaced by a
    // much shorter one.
    for (const std::string& now : std::vector<std::string>{"one" + big, "two" + big, "three"}) {
        // The first five characters are enough to tell the rounds apart; the full label would
        // flood the output.
        SCOPED_TRACE(now.substr(0, 5));
        write("prefabs/Sign.json", sign("one" + big));
        // A new engine each round starts with no files kept from the round before.
        TestEngine inFolder{probeRegistry(), scenes.path()};
        SceneManager::of(*inFolder).readAhead();
        // The worker may have finished, or may still be reading, when the file is written again.
        // The result must be the same either way, so the test does not wait for it.
        write("prefabs/Sign.json", sign(now));
        SceneManager::of(*inFolder).loadSceneNow("Town");
        EXPECT_EQ(inFolder->find("S")->get<Probe>()->label, now);
    }
}

class BadInstances : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInstances, AreRefusedNamingFileInstanceAndField) { expectRefused(GetParam()); }

// The argument is joined to its neighbours as adjacent string literals, so it has to be a literal
// itself, not a std::string. The instance is Level3/Bay1 throughout, the path the messages below
// name.
#define BAY_WITH(overrides)                                                                                         \
    R"({"objects":[{"name":"Level3","children":[{"name":"Bay1","prefab":"prefabs/Bay.json","overrides":)" overrides \
    "}]}]}"

// The messages fall into two kinds. A mistake in the scene names bad.json, the instance and the
// override, while one inside a prefab names the prefab file first and then the instance and scene
// that brought it in. The cycle case lists the whole chain of files, ending with the one that came
// up twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInstances,
    ::testing::Values(
        BadCase{"field typo", BAY_WITH(R"({"Zone#Probe.nmber":1})"),
                "bad.json: object 'Level3/Bay1' (instance of prefabs/Bay.json), override 'Zone#Probe.nmber': "
                "component 'Probe' has no field 'nmber'"},
        BadCase{"no object", BAY_WITH(R"({"Zoen#Probe.number":1})"),
                "override 'Zoen#Probe.number': no object 'Zoen' in the instance"},
        BadCase{"no component", BAY_WITH(R"({"Zone#Text.text":"x"})"),
                "override 'Zone#Text.text': object 'Level3/Bay1/Zone' has no component Text"},
        BadCase{"no such index", BAY_WITH(R"({"Zone#Probe[2].number":1})"),
                "override 'Zone#Probe[2].number': object 'Level3/Bay1/Zone' has no component Probe[2]"},
        BadCase{"empty index", BAY_WITH(R"({"Zone#Probe[].number":1})"),
                "override 'Zone#Probe[].number': a component index is [N], N from 0"},
        BadCase{"bad value", BAY_WITH(R"({"Zone#Probe.number":"x"})"),
                "override 'Zone#Probe.number': expected a whole number"},
        BadCase{"dangling reference", BAY_WITH(R"({"Zone#Probe.other":"Nowhere"})"),
                "override 'Zone#Probe.other': no object 'Nowhere'"},
        BadCase{"bad property", BAY_WITH(R"({"Marker.shown":1})"),
                "override 'Marker.shown': \"shown\" must be true or false"},
        BadCase{"look value", BAY_WITH(R"({"Sign#Text.colour":"red"})"),
                "override 'Sign#Text.colour': 'red' is not a colour (#RRGGBB or #RRGGBBAA)"},
        BadCase{"no property", BAY_WITH(R"({"Marker.colour":"red"})"),
                "override 'Marker.colour': an object has no property 'colour'"},
        BadCase{"missing file", R"({"objects":[{"name":"Bay1","prefab":"prefabs/Nope.json"}]})",
                "bad.json: object 'Bay1' (instance of prefabs/Nope.json): "},
        BadCase{"components", R"({"objects":[{"name":"Bay1","prefab":"prefabs/Bay.json","components":[]}]})",
                "object 'Bay1' (instance of prefabs/Bay.json): an instance may not have \"components\""},
        BadCase{"typo inside the prefab", R"({"objects":[{"name":"T1","prefab":"prefabs/Typo.json"}]})",
                "prefabs/Typo.json (instance 'T1' in bad.json): object 'T1', component 'Probe', field 'nmber': "
                "unknown field"},
        BadCase{"cycle", R"({"objects":[{"name":"L","prefab":"prefabs/Loop.json"}]})",
                "object 'L/Inner/Again' (instance of prefabs/Loop.json): instance cycle: prefabs/Loop.json > "
                "prefabs/LoopBack.json > prefabs/Loop.json"},
        BadCase{"absolute path", R"({"objects":[{"name":"Z","prefab":"/dev/zero"}]})",
                "object 'Z' (instance of /dev/zero): a prefab path is relative to the scenes folder"},
        BadCase{"path out of the folder", R"({"objects":[{"name":"P","prefab":"../../etc/passwd"}]})",
                "object 'P' (instance of ../../etc/passwd): the prefab path leaves the scenes folder"},
        BadCase{"empty path", R"({"objects":[{"name":"P","prefab":""}]})",
                "bad.json: object 'P': a prefab path names a file in the scenes folder"},
        BadCase{"a folder", R"({"objects":[{"name":"P","prefab":"prefabs"}]})",
                "(instance of prefabs): " QV_TEST_SCENES_DIR "/prefabs: not a regular file"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "no such index" becomes
        // "no_such_index". The names must also differ from each other, so a new case needs its own
        // wording.
        std::string n = info.param.what;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

}  // namespace
}  // namespace qv::test
