// The 3D renderer: the scene's models drawn as passes (gather, shadow, opaque, sky, translucent).
#pragma once
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Math.h"
#include "ui/Layout.h"

namespace qv {

class Engine;
class Log;
class SceneObject;
class Camera;

// Where the picture is seen from.
struct View {
    Vec3 position;
    Quat rotation;
    double fieldOfView = 60;  // vertical, degrees
    std::string camera;       // name of the camera object
    bool valid = false;
};

// Draws the scene's Model components, flat-shaded: a warm sun with a shadow map, a cool ambient fill, distance fog
// into a sky gradient; opaque models first, then translucent ones far to near.
class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // The game's own view: the first active Camera in scene order; invalid when the scene has none.
    static View activeView(Engine& engine);
    static View viewOf(const SceneObject& cameraObject);

    // Draws into the bound framebuffer of `width` x `height` pixels; nothing of the scene under `covered`
    // (rectangles in its pixels from the top-left corner that the UI paints solidly over afterwards).
    void draw(Engine& engine, const View& view, int width, int height, const std::vector<UiRect>& covered = {});

    // Makes the programs and the shadow map and draws every pass once into a corner of the bound framebuffer,
    // a step per call, so that a software GL compiles the code for each program and state then, rather than in
    // the first picture that shows a view. True once done. The next draw() clears what it leaves.
    bool warmUp(Log& log);

    std::size_t drawnModels() const { return drawn_; }
    // Models in the last picture whose object had moved since the picture before (traffic in view, for the bench).
    std::size_t movingInView() const { return moving_; }

private:
    struct Gl;
    std::unique_ptr<Gl> gl_;
    std::size_t drawn_ = 0, moving_ = 0;
    int warmStep_ = 0;              // the warm-up's next step; -1 once done
    std::set<std::string> warned_;  // objects whose model could not be drawn as asked, logged once each
};

}  // namespace qv
