// Props that move: path followers, rotators and animators.
#include "props/Props.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Engine.h"
#include "core/SceneObject.h"

namespace qv {

namespace {
// Needs exactly three numbers of non-zero length. Any other count leaves out untouched, so
// Animator::onFrame keeps its default {1, 0, 0}.
bool axisOf(const std::vector<float>& v, Vec3& out) {
    if (v.size() != 3) return false;
    out = Vec3{v[0], v[1], v[2]};
    return out.length() > 0;
}
}  // namespace

// ---- PathFollower ----

void PathFollower::onEnable() {
    // Only a finished run starts over; one disabled midway goes on to the same waypoint.
    if (finished_) {
        finished_ = false;
        next_ = 0;
    }
}

void PathFollower::onFrame() {
    if (paused_ || finished_ || !(speed > 0)) return;
    SceneObject* p = path.get();
    if (!p || p->children().empty()) return;
    const auto& points = p->children();
    // The path's children may have become fewer since the last frame.
    if (next_ >= points.size()) next_ = 0;
    double left = speed * engine().deltaTime();
    if (!(left > 0)) return;

    Vec3 pos = object().position();
    Vec3 dir;
    // Several waypoints may be passed in one frame; the guard stops a loop of coincident points.
    for (std::size_t guard = 0; left > 0 && guard <= points.size(); ++guard) {
        Vec3 to = waypoint(*points[next_]) - pos;
        double len = to.length();
        // A waypoint already reached gives no direction, so the previous one stands.
        if (len > 1e-9) dir = to * (1.0 / len);
        if (len > left) {
            pos = pos + dir * left;
            break;
        }
        pos = waypoint(*points[next_]);
        // Distance left over carries on to the next waypoint: with 0.5 to go and a waypoint 0.2
        // away, 0.3 remains.
        left -= len;
        if (next_ + 1 < points.size()) {
            ++next_;
        } else if (loop) {
            next_ = 0;
        } else {
            finished_ = true;
            break;
        }
    }
    object().setPosition(pos);
    if (faceForward && dir.length() > 0) object().setRotation(lookRotation(dir));
}

// ---- AutoRotator ----

void AutoRotator::onFrame() {
    double degrees = speed * engine().deltaTime();
    if (degrees == 0) return;
    // The same turn every frame at a steady speed.
    const bool same = degrees == turnDegrees_ && axis.size() == 3 && axis[0] == turnAxis_[0] &&
                      axis[1] == turnAxis_[1] && axis[2] == turnAxis_[2];
    // turnDegrees_ starts at 0, which has returned above, so the first turn is always computed.
    if (!same) {
        Vec3 a;
        if (!axisOf(axis, a)) return;
        turnDegrees_ = degrees;
        std::copy(axis.begin(), axis.end(), turnAxis_);
        turn_ = Quat::axisAngle(a, degrees);
    }
    object().turnLocal(turn_);
}

// ---- Animator ----

bool Animator::getBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

void Animator::onCreate() {
    // Every later pose is built from this rotation, so rounding errors do not add up over frames.
    closed_ = object().localRotation();
    if (solidOnlyOpen) setSolid(false);  // it starts closed, switched on or not
}

void Animator::setSolid(bool solid) {
    for (auto& c : object().components()) {
        if (std::strncmp(c->typeName(), "Collision", 9) == 0 && c->enabled() != solid) c->setEnabled(solid);
    }
}

void Animator::onFrame() {
    double target = getBool(parameter) ? openAngle : 0;
    // Runs before the early return, so colliders go off in the frame closing begins, before the
    // object moves.
    if (solidOnlyOpen) setSolid(angle_ == openAngle && target == openAngle);
    if (angle_ == target) return;
    // For 90 degrees over 1 second, a 0.02 second frame gives 1.8 degrees. With no open time the
    // step is the whole remaining angle.
    double step = openTime > 0 ? std::abs(openAngle) / openTime * engine().deltaTime() : std::abs(target - angle_);
    // The last step lands exactly on target, which the equality tests on angle_ depend on.
    double next = std::abs(target - angle_) <= step ? target : angle_ + (target > angle_ ? step : -step);
    if (next == angle_) return;  // game speed 0: leave the transform (and any collider on it) untouched
    angle_ = next;
    if (solidOnlyOpen) setSolid(angle_ == openAngle);
    Vec3 a{1, 0, 0};
    axisOf(axis, a);
    object().setLocalRotation(closed_ * Quat::axisAngle(a, angle_));
}

}  // namespace qv
