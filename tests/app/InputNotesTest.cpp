// The engine tells a recorder each input with the frame it takes effect in.
#include <utility>

#include "replay/Actions.h"
#include "services/AdMediation.h"
#include "services/SocialLogin.h"
#include "support/TestEngine.h"
#include "ui/Widgets.h"
#include "vehicles/Vehicles.h"

namespace qv::test {
namespace {

using nlohmann::json;

// A noted input as the play-script keys a recording writes for it.
json keys(const InputEvent& input) { return json::parse(replay::write(input).dump()); }

TEST(InputNotes, VehicleInputIsNotedWhenItChangesInTheFrameItTakesEffect) {
    TestEngine t;
    Engine& e = *t;
    std::vector<std::pair<std::uint64_t, json>> notes;
    e.setInputListener([&](std::uint64_t frame, const InputEvent& a) { notes.emplace_back(frame, keys(a)); });
    auto& input = VehicleInput::of(e);
    e.frame();
    input.set({1, 0, 0});  // between frames: the coming frame, 1
    e.frame();
    input.set({1, 0, 0});                          // no change: nothing noted
    input.hold({0.5, 0, -1}, 2 * Engine::kFrame);  // frames 2 and 3, released as frame 3 ends
    e.runFor(3 * Engine::kFrame);
    e.appPause(true);

    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].first, 1u);
    EXPECT_EQ(notes[0].second, json::parse(R"({"drive":{"throttle":1.0,"steer":0.0,"brake":0.0}})"));
    EXPECT_EQ(notes[1].first, 2u);
    EXPECT_EQ(notes[1].second["drive"]["steer"], -1.0);
    EXPECT_EQ(notes[2].first, 4u);  // the release, made as frame 3 ends, takes effect in frame 4
    EXPECT_EQ(notes[2].second["drive"]["throttle"], 0.0);
    EXPECT_EQ(notes[3], std::make_pair(std::uint64_t{5}, json{{"pause", true}}));
}

// The window's answers to the simulated services are inputs too, noted only when they change something.
TEST(InputNotes, ClosingAnAdAndAnsweringTheLoginScreensAreNotedWhenThereIsSomethingToAnswer) {
    TestEngine t;
    Engine& e = *t;
    std::vector<json> notes;
    e.setInputListener([&](std::uint64_t, const InputEvent& a) { notes.push_back(keys(a)); });
    auto& login = e.system<SimulatedSocialLogin>();
    login.setPlayerAnswers(true);
    login.setPlayerAnswers(true);
    login.answerScreens(true);                 // no screens up
    e.system<SimulatedAdClient>().closeNow();  // no ad open
    EXPECT_EQ(notes, (std::vector<json>{{{"login", "wait"}}}));
}

// A replay finds a button by its path, so two shown objects on one path are worth a warning in the recording.
TEST(InputNotes, AClickOnAButtonWhosePathFindsAnotherObjectFirstCarriesAWarning) {
    TestEngine t;
    Engine& e = *t;
    std::vector<json> notes;
    std::vector<std::string> warnings;
    e.setInputListener([&](std::uint64_t, const InputEvent& a) {
        notes.push_back(keys(a));
        warnings.push_back(a.warning);
    });
    Button& first = e.createObject("Go", &e.createObject("Canvas")).add<Button>();
    Button& second = e.createObject("Go", &e.createObject("Canvas")).add<Button>();
    ASSERT_TRUE(first.click());
    ASSERT_TRUE(second.click());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (json{{"click", "Canvas/Go"}}));
    EXPECT_EQ(warnings[0], "");
    EXPECT_EQ(notes[1], (json{{"click", "Canvas/Go"}}));
    EXPECT_NE(warnings[1].find("finds another object first"), std::string::npos) << warnings[1];
}

}  // namespace
}  // namespace qv::test
