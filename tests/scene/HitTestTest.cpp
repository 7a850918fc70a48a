// Presses go to what is drawn on top: scene order, children over their parent, later objects over earlier ones.
#include "core/SceneObject.h"
#include "scene/SceneManager.h"
#include "support/TestEngine.h"
#include "ui/Controls.h"
#include "ui/HitTest.h"
#include "ui/Widgets.h"

namespace qv::test {
namespace {

// A 200x200 button at the screen's centre (540..740, 260..460) under a stack of overlays, each tried alone.
std::string sceneWith(const std::string& overlay) {
    // The overlay goes in after Label as the button's last child, so it lies over both. The comma
    // is added only with an overlay, since a trailing one would make the JSON invalid. Back is an
    // image stretched over the canvas behind the button, so a press that missed Go would land
    // there rather than on nothing.
    return R"({"objects":[
      {"name":"Canvas","children":[
        {"name":"Back","components":[{"type":"Layout","anchor":"stretch"},{"type":"Image"}]},
        {"name":"Go","components":[{"type":"Layout","size":[200,200]},{"type":"Button"}],"children":[
          {"name":"Label","components":[{"type":"Layout","anchor":"stretch"},{"type":"Text","text":"Go"}]}
          )" +
           std::string(overlay.empty() ? "" : "," + overlay) + R"(
        ]}
      ]}]})";
}

// One overlay and the object that should get the press, given as a path because the overlay's name
// differs from case to case.
struct Cover {
    const char* what;
    std::string overlay;  // a child of the button
    const char* takenBy;  // path of the object that takes a press at the centre
};

// The hit test and the button press are asked about the same point and must agree: whatever
// uiObjectAt finds at the centre decides whether pressButton reports pressed or covered.
TEST(HitTest, APressGoesToTheTopmostObjectThatTakesPresses) {
    const std::string go = "Canvas/Go";
    for (
        const Cover& c : {
            // With no overlay the Label is still stretched over the button, so this case shows
            // that text is skipped. In the case beside the centre, the 50x50 image sits in the
            // button's top-left corner, 540..590 by 260..310, and so misses (640, 360).
            Cover{"a text label does not take presses", "", "Canvas/Go"},
            Cover{"an image over the button",
                  R"({"name":"Lock","components":[{"type":"Layout","anchor":"stretch"},{"type":"Image"}]})",
                  "Canvas/Go/Lock"},
            Cover{"an image that lets presses through",
                  R"({"name":"Icon","components":[{"type":"Layout","passThrough":true},{"type":"Image"}]})",
                  "Canvas/Go"},
            Cover{"a hidden image",
                  R"({"name":"Lock","shown":false,"components":[{"type":"Layout"},{"type":"Image"}]})", "Canvas/Go"},
            Cover{"an image switched off",
                  R"({"name":"Lock","components":[{"type":"Layout"},{"type":"Image","enabled":false}]})", "Canvas/Go"},
            Cover{"an image without a layout", R"({"name":"Lock","components":[{"type":"Image"}]})", "Canvas/Go"},
            Cover{"a panel", R"({"name":"Pnl","components":[{"type":"Layout"},{"type":"Panel"}]})", "Canvas/Go/Pnl"},
            Cover{"an input field", R"({"name":"In","components":[{"type":"Layout"},{"type":"InputField"}]})",
                  "Canvas/Go/In"},
            Cover{
                "an image beside the centre",
                R"({"name":"Lock","components":[{"type":"Layout","anchor":"top-left","size":[50,50]},{"type":"Image"}]})",
                "Canvas/Go"},
            Cover{"a layout alone, with nothing drawn", R"({"name":"Box","components":[{"type":"Layout"}]})",
                  "Canvas/Go"},
        }) {
        SCOPED_TRACE(c.what);
        // A fresh engine for each case keeps one overlay from still lying over the button in the
        // next.
        TestEngine t;
        SceneManager::of(*t).loadSceneText(sceneWith(c.overlay), "hit");
        SceneObject* top = uiObjectAt(*t, 640, 360);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->path(), c.takenBy);
        // The press is expected to succeed exactly when the topmost object is the button itself; a
        // child on top counts as covering it, although it belongs to the button.
        EXPECT_EQ(pressButton(*t->find(go)->get<Button>()),
                  top->path() == go ? PressResult::pressed : PressResult::covered);
    }
}

// A held control is drawn and pressed only with the steering controls it lists; one listing none, with every one.
TEST(HitTest, AHeldControlTakesPressesOnlyWithTheSteeringControlsItIsShownWith) {
    struct Case {
        const char* steering;
        bool buttons, wheel, tilt;  // whether it takes the press with each steering control picked
    };
    // An empty list puts no limit on the control, so it takes the press with each of the three;
    // the other two cases cover one listed name and two.
    for (const Case& c : {Case{"[]", true, true, true}, Case{R"(["wheel"])", false, true, false},
                          Case{R"(["buttons","tilt"])", true, false, true}}) {
        SCOPED_TRACE(c.steering);
        TestEngine t;
        SceneManager::of(*t).loadSceneText(sceneWith(
                                               R"({"name":"Pedal","components":[{"type":"Layout"},{"type":"Image"},)"
                                               R"({"type":"HeldControl","holds":"left","steering":)" +
                                               std::string(c.steering) + "}]}"),
                                           "hit");
        SteeringControl picked = SteeringControl::buttons;
        // The choice is a callback that reads the local by reference, so assigning to picked
        // changes the answer without loading the scene again.
        SteeringChoice::of(*t).picked = [&picked] { return picked; };
        for (auto [control, takes] :
             {std::pair{SteeringControl::buttons, c.buttons}, std::pair{SteeringControl::wheel, c.wheel},
              std::pair{SteeringControl::tilt, c.tilt}}) {
            picked = control;
            SceneObject* top = uiObjectAt(*t, 640, 360);
            ASSERT_NE(top, nullptr);
            // When the pedal is not shown with the picked control, the press falls through to the
            // button under it.
            EXPECT_EQ(top->path(), takes ? "Canvas/Go/Pedal" : "Canvas/Go") << kSteeringControls[int(control)];
            // Drawing must follow the same rule as pressing, or a player could see a pedal that
            // does nothing or press one that is not there.
            EXPECT_EQ(uiDrawn(*t->find("Canvas/Go/Pedal")), takes);
        }
    }
}

// Each listener adds its own power of ten, so the total tells which buttons were clicked and how
// often.
TEST(HitTest, LaterObjectsAreOverEarlierOnesAndPressesOutsideEverythingFindNothing) {
    TestEngine t;
    int pressed = 0;
    SceneManager::of(*t).loadSceneText(R"({"objects":[
      {"name":"A","components":[{"type":"Layout","anchor":"top-left","size":[100,100]},{"type":"Button"}]},
      {"name":"B","components":[{"type":"Layout","anchor":"top-left","position":[60,60],"size":[100,100]},{"type":"Button"}]},
      {"name":"Free","components":[{"type":"Button"}]},
      {"name":"Dot","components":[{"type":"Layout","anchor":"top-left","position":[300,300],"size":[0,0]},{"type":"Button"}]}
    ]})",
                                       "order");
    t->find("A")->get<Button>()->addListener([&] { pressed += 1; });
    t->find("B")->get<Button>()->addListener([&] { pressed += 10; });
    t->find("Free")->get<Button>()->addListener([&] { pressed += 100; });
    // A covers 0..100 and B 60..160 both ways, so (75, 75) lies in both and goes to B, the later
    // one. (25, 25) lies in A alone.
    EXPECT_EQ(pressAt(*t, 75, 75), t->find("B"));
    EXPECT_EQ(pressAt(*t, 25, 25), t->find("A"));
    EXPECT_EQ(pressAt(*t, 600, 600), nullptr) << "a button without a layout is not where a press lands";
    // 10 from B and 1 from A; the press at (600, 600) added nothing.
    EXPECT_EQ(pressed, 11);
    EXPECT_EQ(pressButton(*t->find("Free")->get<Button>()), PressResult::pressed) << "but it can be pressed by name";
    // A press by name is tested at the button's centre. For A that is (50, 50), short of B's
    // corner at (60, 60), though the two overlap further down.
    EXPECT_EQ(pressButton(*t->find("A")->get<Button>()), PressResult::pressed) << "A's centre is not under B";
    t->find("Dot")->get<Button>()->addListener([&] { pressed += 1000; });
    // A rectangle of no size contains no point, not even its own corner, so the button is not
    // found at its own centre and its listener must not run.
    EXPECT_EQ(pressButton(*t->find("Dot")->get<Button>()), PressResult::covered) << "a button of no size";
    EXPECT_EQ(pressAt(*t, 300, 300), nullptr);
    SceneObject* b = t->find("B");
    b->setShown(false);
    // A hidden button is refused, which is a different answer from being covered.
    EXPECT_EQ(pressButton(*b->get<Button>()), PressResult::refused);
    // 11 from before, 100 from Free and 1 from A. Dot's 1000 and a second 10 from B would show
    // here if either had been clicked.
    EXPECT_EQ(pressed, 112);
}

// A key presses the button bound to it that is drawn on top and takes the click; a hidden one with an opener is
// brought up by its opener first.
TEST(HitTest, AKeyPressesTheTopButtonBoundToItOrOpensTheHiddenOneItBrings) {
    TestEngine t;
    SceneManager::of(*t).loadSceneText(R"({"objects":[
      {"name":"Pause","components":[{"type":"Button","key":"Escape","onClick":[{"target":"Panel#Panel","action":"Show"}]}]},
      {"name":"Panel","shown":false,"components":[{"type":"Panel"}],"children":[
        {"name":"Resume","components":[{"type":"Button","key":"Escape","onClick":[{"target":"Panel#Panel","action":"Hide"}]}]},
        {"name":"Reset","components":[{"type":"Button","key":"R","opener":"Pause"}]},
        {"name":"Stuck","components":[{"type":"Button","key":"X","interactable":false}]}]}
    ]})",
                                       "keys");
    std::string clicks;
    for (const char* name : {"Pause", "Panel/Resume", "Panel/Reset"}) {
        Button* b = nullptr;
        // The walk goes into hidden objects too, which is needed because Panel starts hidden and
        // its buttons must have listeners before the first key.
        eachInTrees(t->roots(), [&](SceneObject& o) {
            if (o.path() == name) b = o.get<Button>();
            return Walk::into;
        });
        ASSERT_NE(b, nullptr) << name;
        // The name is captured by value; it points to a string literal, so it stays valid after
        // the loop.
        b->addListener([&clicks, name] { clicks += std::string(clicks.empty() ? "" : " ") + name; });
    }
    SceneObject& panel = *t->roots()[1];
    struct Step {
        const char* key;
        bool taken;
        const char* clicks;  // all so far
        bool panelShown;
    };
    // The steps share one engine, so each starts from the panel state the last one left. The first
    // R finds the panel hidden, so Pause is clicked to show it and then Reset, adding two names;
    // the second R finds it shown and adds one. Changing the order changes the expected strings.
    for (const Step& s : {Step{"Escape", true, "Pause", true},                            // the resume button is hidden
                          Step{"escape", true, "Pause Panel/Resume", false},              // on top once shown; any case
                          Step{"R", true, "Pause Panel/Resume Pause Panel/Reset", true},  // opened first
                          Step{"R", true, "Pause Panel/Resume Pause Panel/Reset Panel/Reset", true},   // shown already
                          Step{"X", false, "Pause Panel/Resume Pause Panel/Reset Panel/Reset", true},  // refuses it
                          Step{"Q", false, "Pause Panel/Resume Pause Panel/Reset Panel/Reset", true}}) {  // unbound
        SCOPED_TRACE(s.key);
        // False means that no button took the key, whether one is bound but not interactable (X)
        // or none is bound (Q).
        EXPECT_EQ(pressKey(*t, s.key), s.taken);
        EXPECT_EQ(clicks, s.clicks);
        EXPECT_EQ(panel.shown(), s.panelShown);
    }
}

TEST(HitTest, APressOnACoveredButtonDoesNothingAndTheEngineSaysWhatCoversIt) {
    TestEngine t;
    SceneManager::of(*t).loadSceneText(sceneWith(
                                           R"({"name":"Lock","components":[{"type":"Layout"},{"type":"Image"}]})"),
                                       "covered");
    bool pressed = false;
    t->find("Canvas/Go")->get<Button>()->addListener([&] { pressed = true; });
    EXPECT_EQ(pressButton(*t->find("Canvas/Go")->get<Button>()), PressResult::covered);
    EXPECT_FALSE(pressed);
    // The log line names both the button and the object over it, so a press that did nothing can
    // be explained from the log.
    EXPECT_TRUE(t->log().contains("press on 'Canvas/Go' blocked by 'Canvas/Go/Lock'", LogLevel::engine));
    // The image takes the press and is returned, but the press is not passed up to its parent, so
    // the button's listener still has not run.
    EXPECT_EQ(pressAt(*t, 640, 360), t->find("Canvas/Go/Lock"));
    EXPECT_FALSE(pressed);
}

}  // namespace
}  // namespace qv::test
