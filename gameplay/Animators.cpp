// Props that keep turning about one of their own axes.
#include "gameplay/Animators.h"

#include "core/SceneObject.h"
#include "core/ScriptEngine.h"

namespace qv {

namespace {
// Turns about a local axis; a zero angle (game speed 0) leaves the transform untouched.
void turn(Component& c, const Vec3& axis, double degrees) {
    if (degrees != 0) c.object().rotate(axis, degrees);
}
}  // namespace

void arrowrotation::onFrame() { turn(*this, Vec3::up(), 200 * engine().deltaTime()); }

void truckrotate::onFrame() { turn(*this, -Vec3::up(), speed * engine().deltaTime()); }

void tyre_rotation::onFrame() { turn(*this, Vec3::right(), 18); }

void fanrotate::onFrame() { turn(*this, Vec3::right(), 20 * engine().deltaTime()); }

}  // namespace qv
