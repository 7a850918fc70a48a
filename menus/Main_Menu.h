// The main menu: main panel, truck colours and the level page.
#pragma once
#include <string>

#include "core/Visitor.h"
#include "script/Script.h"

namespace qv {

class Material;
class Texture;

// The main menu: main panel, vehicle page with the truck's colour steps, and the level page. Picking a level
// records it for the gameplay scene and loads that scene behind the loading overlay.
class Main_Menu : public Script {
    QV_COMPONENT(Main_Menu)
public:
    // Shared for the run; reset when a run starts.
    static inline int levlnum = 0;  // 1-based level being played
    static inline int x = 0;        // truck colour: 1 red, 2 blue, 3 white
    static constexpr int kLastLevel = 15;
    static void resetStatics() {
        levlnum = 0;
        x = 0;
    }

    Ref<SceneObject> MainPannel;
    Ref<SceneObject> Levels;  // the level grid
    Ref<SceneObject> loading;
    Ref<SceneObject> level_selection;
    Ref<SceneObject> p1, p2, n1, n2;
    Ref<SceneObject> vechal_selction;
    Material* truck = nullptr;
    Texture* red = nullptr;
    Texture* blue = nullptr;
    Texture* White = nullptr;

    void visit(FieldVisitor& v) override;
    void onStart() override;

    void Play();
    void next1();
    void next2();
    void perious1();
    void perious2();
    void select();
    void backvehicle();
    void backlevelselection();
    void Select_Level(int Level);
    void OpenURL(std::string URL);

    void FirstLoading();
    Sequence Wait();

private:
    void openLevelPage();
};

}  // namespace qv
