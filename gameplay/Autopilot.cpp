// The autopilot: drives the level's route leg by leg through the shared vehicle input.
#include "gameplay/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Log.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "gameplay/LevelGoals.h"
#include "menus/Game_ui.h"
#include "menus/Main_Menu.h"
#include "physics/Physics.h"
#include "saved/SettingKeys.h"
#include "vehicles/Vehicles.h"

namespace qv {

namespace {

constexpr double kBrake = 2.5;       // m/s^2 the autopilot plans its stops with
constexpr double kLookAhead = 45;    // m of path it checks for hazards
constexpr double kHeavyBrake = 1.6;  // m/s^2 the heaviest truck ("rig") plans its wait short of a stop zone with

Vec3 flat(Vec3 v) {
    v.y = 0;
    return v;
}

std::string clockText(double seconds) {
    const int s = static_cast<int>(std::max(0.0, seconds));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}

std::string fixed1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

const std::vector<Vec3>& AutopilotLeg::waypoints() {
    const SceneObject* p = path.get() ? path.get() : &object();
    if (moves_ < 0) {
        moves_ = 0;
        for (const SceneObject* a = p; a; a = a->parent())
            if (a->get<PhysicsBody>()) moves_ = 1;
    } else if (moves_ == 0) {
        return points_;
    }
    points_.clear();
    for (SceneObject* c : p->children()) points_.push_back(flat(c->position()));
    return points_;
}

Autopilot::Controls* Autopilot::controlsOf(SceneObject* v) {
    // A vehicle's controller and body are looked up once: components are only ever added after them, and go with
    // their object.
    for (auto& x : controls_)
        if (x.vehicle.get() == v) return &x;
    auto* c = v->get<VehicleController>();
    auto* b = v->get<PhysicsBody>();
    if (!c || !b) return nullptr;
    return &controls_.emplace_back(Controls{v, c, b});
}

bool Autopilot::hasControl(SceneObject* v) {
    if (!v || !v->shownInHierarchy()) return false;
    const Controls* k = controlsOf(v);
    return k && k->controller->enabled() && !k->body->isKinematic();
}

double Autopilot::levelLimit() const {
    const TimerGame* t = timer.get();
    const int n = Main_Menu::levlnum;
    return t && n >= 1 && n <= static_cast<int>(t->LevelTime.size()) ? t->LevelTime[n - 1] : 0;
}

double Autopilot::levelElapsed() const {
    const TimerGame* t = timer.get();
    return t ? levelLimit() - t->Timer : 0;
}

void Autopilot::findRoute() {
    Level_Manager* m = levels.get();
    SceneObject* root = m ? m->playedLevel() : nullptr;
    if (root == root_) return;
    root_ = root;
    legs_.clear();
    hazards_.clear();
    stopZones_.clear();
    leg_ = 0;
    seg_ = -1;
    had_ = reached_ = false;
    if (!root) return;
    eachDescendant(*root, [&](SceneObject& o) {
        if (auto* l = o.get<AutopilotLeg>()) legs_.push_back(l);
        if (o.compareTag("TrafficCar") || o.compareTag("man")) hazards_.push_back({&o, flat(o.position())});
        if (!o.component("avoidtrafic") && !o.component("trafic")) return;
        if (const auto* box = o.get<CollisionBox>()) {
            auto f = [](const std::vector<float>& v, std::size_t i, double d) { return v.size() > i ? v[i] : d; };
            StopZone z{&o, flat(o.position()), Vec3(f(box->center, 0, 0), 0, f(box->center, 2, 0)),
                       Vec3(f(box->size, 0, 1) / 2, 0, f(box->size, 2, 1) / 2), o.rotation().inverse()};
            z.upright = z.toLocal.x == 0 && z.toLocal.z == 0;
            z.reach = std::hypot(z.centre.x, z.centre.z) + std::hypot(z.half.x, z.half.z) + 0.01;
            stopZones_.push_back(z);
        }
    });
    if (legs_.empty())
        log().error("Autopilot: level " + std::to_string(Main_Menu::levlnum) + " ('" + root->path() +
                    "') has no route");
}

bool Autopilot::checkEnd() {
    auto anyShown = [](const std::vector<Ref<SceneObject>>& list) -> SceneObject* {
        for (auto& r : list)
            if (SceneObject* o = r.get(); o && o->shownInHierarchy()) return o;
        return nullptr;
    };
    SceneObject* done = anyShown(completed);
    SceneObject* f = done ? nullptr : anyShown(failed);
    if (!done && !f) return false;
    const std::string level = "autopilot: level " + std::to_string(Main_Menu::levlnum);
    const std::string times = fixed1(levelElapsed()) + " s of its " + fixed1(levelLimit()) + " s";
    if (done) log().normal(level + " completed in " + times);
    else log().normal(level + " failed ('" + f->name() + "') after " + times);
    ended_ = true;
    vehicleInput().set({});
    return true;
}

void Autopilot::report() {
    const double now = engine().clock().realTime();
    if (reportEvery <= 0 || now + 1e-9 < nextReport_) return;
    nextReport_ = now + reportEvery;
    std::string line = "autopilot: level " + std::to_string(Main_Menu::levlnum);
    if (!legs_.empty()) {
        const AutopilotLeg& l = *legs_[leg_];
        line += ", leg " + std::to_string(leg_ + 1) + "/" + std::to_string(legs_.size()) + " (" + l.label + ")";
        line += seg_ >= 0 ? ": " + std::to_string(std::lround(left_)) + " m left" : ": waiting";
    }
    if (timer.get()) line += ", " + clockText(timer->Timer) + " left on the clock";
    log().normal(line);
}

void Autopilot::onFrame() {
    if (settingsVersion_ != settings().version()) {
        settingsVersion_ = settings().version();
        wanted_ = settings().getBool(settingKeys::autopilot);
    }
    const bool want = wanted_;
    if (want != on_) {
        on_ = want;
        if (!on_) vehicleInput().set({});
        nextReport_ = engine().clock().realTime();
    }
    if (!on_ || ended_) return;
    findRoute();
    if (checkEnd()) return;
    if (!legs_.empty()) {
        // Who has control is looked up once: nothing here hands it over.
        SceneObject* v = legs_[leg_]->vehicle.get();
        bool control = hasControl(v);
        if (control && seg_ < 0) beginLeg(*v);
        had_ = had_ || control;
        const bool done = reached_ || (had_ && !control);
        if (done && leg_ + 1 < static_cast<int>(legs_.size()) && hasControl(legs_[leg_ + 1]->vehicle.get())) {
            ++leg_;
            v = legs_[leg_]->vehicle.get();
            control = true;
            beginLeg(*v);
            had_ = true;
            reached_ = false;
        }
        if (control && !(reached_ || (had_ && !control))) {
            drive(*legs_[leg_], *v);
        } else {
            DriveInput hold;  // waiting for a hand-over, or at the end of the route
            hold.brake = 1;
            vehicleInput().set(hold);
        }
    }
    for (auto& h : hazards_)
        if (SceneObject* o = h.object.get()) h.last = flat(o->position());
    report();
}

void Autopilot::beginLeg(SceneObject& vehicle, bool resumed) {
    // The leg begins where its vehicle is, with any waypoint it has already passed left out.
    start_ = flat(vehicle.position());
    seg_ = 0;
    bestLeft_ = 1e18;
    stalled_ = 0;
    began_ = engine().clock().time();
    const AutopilotLeg& leg = *legs_[leg_];
    const Vec3 heading = flat(vehicle.forward()) * (leg.reverse ? -1.0 : 1.0);
    const std::vector<Vec3>& w = legs_[leg_]->waypoints();
    first_ = 0;
    if (resumed) {
        // Put back somewhere along the leg (a reset): take the path up again from its stretch nearest the vehicle,
        // not from the first waypoint that lies ahead of it, which on a route that winds back may be its far start.
        double nearest = 1e18;
        for (std::size_t i = 0; i + 1 < w.size(); ++i) {
            const Vec3 d = w[i + 1] - w[i];
            const double t = std::clamp((start_ - w[i]).dot(d) / std::max(d.dot(d), 1e-9), 0.0, 1.0);
            const double off = (start_ - (w[i] + d * t)).length();
            if (off < nearest) {
                nearest = off;
                first_ = i + 1;
            }
        }
    }
    while (first_ + 1 < w.size() && (w[first_] - start_).dot(heading) < 1) ++first_;
}

double Autopilot::hazardLimit(const std::vector<Vec3>& ahead, double selfHalfWidth, double gap, double speed) {
    const double stopping = speed * speed / (2 * 5.0);  // braking hard
    const double dt = engine().clock().frameTime();
    double limit = 1e9;
    heldByWalker_ = false;
    std::vector<PathSegment>& segments = segments_;
    segmentsOf(ahead, segments);
    // The box around the segments: a point farther than the reach from it is farther than that from every one.
    Vec3 lo{1e18, 1e18, 1e18}, hi{-1e18, -1e18, -1e18};
    for (const PathSegment& g : segments)
        for (const Vec3& q : {g.a, g.a + g.d}) {
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
    for (auto& h : hazards_) {
        SceneObject* o = h.object.get();
        if (!o || !o->shownInHierarchy()) continue;
        const Vec3 p = flat(o->position());
        const Vec3 vel = dt > 0 ? (p - h.last) * (1 / dt) : Vec3{};
        static const std::string kWalker = "man";
        const bool walker = o->compareTag(kWalker);
        const double radius = walker ? 0.5 : 2.3;
        const double horizon = walker ? 6 : 4;
        // Too far to come near the path ahead within the horizon.
        if ((p - ahead.front()).length() > kLookAhead + vel.length() * horizon + selfHalfWidth + radius + 2) continue;
        // Where it is and where it will be over the next seconds (a walker's crossing takes longer to clear):
        // any of them on the path ahead holds us back.
        // A walker standing still is waiting for us to pass (it holds while we are ahead of it): passing it is
        // safe as long as it stands clear of our own width, and stopping for it would keep it waiting for good.
        const bool waiting = walker && vel.length() < 0.05;
        const double reach = waiting ? selfHalfWidth + 0.8 : selfHalfWidth + radius + 1.0;
        const double pad = reach + 1e-3;  // well past any rounding of the distances
        // Each coordinate of where it will be only grows or only shrinks with the time (so does its rounding): when
        // the first and the last place lie beyond the same side of the box, so do all between.
        const Vec3 last = p + vel * horizon;
        if (std::max(p.x, last.x) < lo.x - pad || std::min(p.x, last.x) > hi.x + pad ||
            std::max(p.z, last.z) < lo.z - pad || std::min(p.z, last.z) > hi.z + pad)
            continue;
        for (double t = 0; t <= horizon + 0.01; t += 0.5) {
            const Vec3 q = p + vel * t;
            if (q.x < lo.x - pad || q.x > hi.x + pad || q.y < lo.y - pad || q.y > hi.y + pad || q.z < lo.z - pad ||
                q.z > hi.z + pad)
                continue;  // off the path ahead
            Along a = project(segments, q);
            if (a.off > reach || a.s < 1.0) continue;
            // Where it will only be later, and too near to stop short of: better to carry on and be clear of it.
            if (t > 0 && a.s - gap < stopping) continue;
            const double v = std::sqrt(2 * kBrake * std::max(0.0, a.s - gap));
            if (waiting && v < 0.3) heldByWalker_ = true;
            limit = std::min(limit, v);
        }
    }
    return limit;
}

double Autopilot::yieldLimit(PathSamples& metres, double brake) {
    constexpr double kNose = 4.0;   // from the truck's origin to its nose (the cab's front is 3.9 m ahead of it)
    constexpr double kShort = 2.0;  // how far short of the zone its nose waits: room for braking later than planned
    double limit = 1e9;
    for (auto& z : stopZones_) {
        SceneObject* o = z.object.get();
        if (!o || !o->shownInHierarchy()) continue;
        if ((z.at - metres[0]).length() > kLookAhead + 40) continue;
        double entry = -1;
        for (std::size_t a = 0; a < metres.size();) {
            const Vec3 d = metres[a] - z.at;
            if (z.upright) {
                // The points are a metre apart at most: as many as it lies beyond the zone's reach are out of it.
                const double across = std::sqrt(d.x * d.x + d.z * d.z) - z.reach;
                if (across > 0) {
                    a += std::max<std::size_t>(1, static_cast<std::size_t>(across * 0.999));
                    continue;
                }
            }
            Vec3 local = z.toLocal.rotate(d) - z.centre;
            if (std::abs(local.x) <= z.half.x && std::abs(local.z) <= z.half.z) {
                entry = static_cast<double>(a);
                break;
            }
            ++a;
        }
        if (entry >= 0 && entry <= kNose) inZone_ = true;
        if (entry <= kNose) continue;  // not ahead, or already in it
        std::vector<Vec3>& beyond = beyond_;
        beyond.clear();
        for (std::size_t a = static_cast<std::size_t>(entry); a < metres.size(); a += 5) beyond.push_back(metres[a]);
        // Once in, the traffic stands still wherever it is: the truck waits outside, and does not creep on into the
        // zone while the crossing is busy.
        const bool walker = heldByWalker_;  // what the check of the path ahead found, not this one
        if (hazardLimit(beyond, 1.3, 0) < 1e9)
            limit = std::min(limit, std::sqrt(2 * brake * std::max(0.0, entry - kNose - kShort)));
        heldByWalker_ = walker;
    }
    return limit;
}

void Autopilot::drive(AutopilotLeg& leg, SceneObject& vehicle) {
    auto& vc = *controlsOf(&vehicle)->controller;
    std::vector<Vec3>& line = line_;
    line.assign(1, start_);
    const std::vector<Vec3>& w = leg.waypoints();
    line.insert(line.end(), w.begin() + static_cast<std::ptrdiff_t>(std::min(first_, w.size())), w.end());
    if (line.size() < 2 || engine().clock().time() < began_ + leg.delay) {
        DriveInput hold;
        hold.brake = 1;
        vehicleInput().set(hold);
        return;
    }
    const bool truck = vehicle.compareTag("Player");
    const Vec3 pos = flat(vehicle.position());
    const double sign = leg.reverse ? -1 : 1;
    const double speed = sign * vc.forwardSpeed() / 3.6;  // m/s in the leg's direction

    // Progress: the nearest point of the path at or after the segment reached so far.
    const int segments = static_cast<int>(line.size()) - 1;
    PathLengths& lengths = lineLengths_;
    lengths.update(line);
    const Progress progress = progressAlong(lengths, pos, seg_, 4);
    seg_ = progress.segment;
    const double sHere = progress.s;
    left_ = std::max(0.0, progress.total - sHere);
    if (leg.stop ? left_ < 0.4 && std::abs(speed) < 0.25 : left_ < 1.0) reached_ = true;

    // Stuck (wedged, flipped, held in a jam): no metre gained for a while. Reset the vehicle as a player would, and
    // take the leg up again from where it is put.
    if (left_ < bestLeft_ - 1) {
        bestLeft_ = left_;
        stalled_ = 0;
    } else if (!reached_) {
        stalled_ += engine().clock().frameTime();
    }
    if (stalled_ > kStalledSeconds) {
        if (Level_Manager* m = levels.get()) {
            log().normal("autopilot: no progress for " + fixed1(kStalledSeconds) + " s, resetting the vehicle");
            m->ResetVehicle();
            backing_ = false;
            beginLeg(vehicle, true);
            began_ = -1e18;  // no second wait for a ramp
        }
        stalled_ = 0;
        return;
    }

    // The path from here on, as far as the speed plan looks.
    std::vector<Vec3>& rest = rest_;
    rest.assign(1, pointAt(lengths, sHere));
    for (int i = seg_ + 1; i <= segments && (rest.back() - rest.front()).length() < 160; ++i) rest.push_back(line[i]);
    if (rest.size() < 2) rest.push_back(line.back());

    // Steering: towards a point ahead on the path (pure pursuit), turned into the share of the wheels' lock.
    const double look = std::clamp(3 + 0.7 * std::abs(speed), truck ? 6.0 : 4.0, 14.0);
    Vec3 to = pointAt(rest, look) - pos;
    const Vec3 heading = flat(vehicle.forward()) * sign;
    const double lateral = to.dot(flat(vehicle.right()));
    const double along = to.dot(heading);
    const double alpha = std::atan2(lateral, std::max(along, 0.1));
    const double wheel = rad2deg(std::atan(2 * vc.wheelBase() * std::sin(alpha) / look));
    DriveInput in;
    in.steer = std::clamp(wheel / std::max(vc.steerLock(), 1.0), -1.0, 1.0);

    // Speed: cruise, slow enough for each bend ahead, for the stop at the end and for hazards.
    double want = leg.speed / 3.6;
    const double lateralAccel = truck ? 2.0 : 2.8;
    double s = 0;
    for (std::size_t i = 1; i + 1 < rest.size() && s < 80; ++i) {
        Vec3 d1 = rest[i] - rest[i - 1], d2 = rest[i + 1] - rest[i];
        double l1 = d1.length(), l2 = d2.length();
        s += l1;
        if (l1 < 1e-6 || l2 < 1e-6) continue;
        double turn = std::acos(std::clamp(d1.dot(d2) / (l1 * l2), -1.0, 1.0));
        if (turn < 0.02) continue;
        double radius = 0.5 * (l1 + l2) / turn;
        double bend = std::max(std::sqrt(lateralAccel * radius), 2.0);
        want = std::min(want, std::sqrt(bend * bend + 2 * kBrake * s));
    }
    if (leg.stop) want = std::min(want, std::sqrt(2 * kBrake * std::max(0.0, left_ - 0.3)) + (left_ > 1 ? 0.8 : 0));
    if (leg.approach > 0 && left_ < leg.approach) want = std::min(want, leg.approachSpeed / 3.6);
    // The path ahead a metre at a time: for hazards every five, for stop zones every one.
    PathSamples& metres = metres_;
    metres.reset(rest, 1, static_cast<std::size_t>(kLookAhead * 2) + 1);
    std::vector<Vec3>& ahead = ahead_;
    ahead.assign(1, pos);
    for (std::size_t a = 5; a <= static_cast<std::size_t>(kLookAhead); a += 5) ahead.push_back(metres[a]);
    want = std::min(want, hazardLimit(ahead, truck ? 1.3 : 0.95, truck ? 7.5 : 5.0, std::max(speed, 0.0)));
    inZone_ = false;
    if (vehicle.compareTag("Player"))
        want = std::min(want, yieldLimit(metres, vc.preset == "rig" ? kHeavyBrake : kBrake));
    // Traffic that stopped in the way once the truck was in its zone stays there until the truck leaves the zone:
    // after a while held like that, back out of the zone, and let the yield above wait for the crossing to clear.
    const double dt = engine().clock().frameTime();
    stuck_ = inZone_ && want < 0.3 && !reached_ ? stuck_ + dt : 0;
    if (stuck_ > 2) backing_ = true;
    if (backing_ && !inZone_) backing_ = false;
    if (backing_) {
        DriveInput back;
        back.throttle = -sign * 0.35;
        vehicleInput().set(back);
        return;
    }
    // Stopped for a walker that stands waiting for us (it holds while we are in its way): neither would ever go, so
    // back off a couple of metres and let it cross.
    walkerStuck_ = heldByWalker_ && std::abs(speed) < 0.3 ? walkerStuck_ + dt : 0;
    if (walkerStuck_ > 2) giveWayUntil_ = engine().clock().time() + 1.5;
    if (engine().clock().time() < giveWayUntil_) {
        DriveInput back;
        back.throttle = -sign * 0.3;
        vehicleInput().set(back);
        return;
    }
    if (reached_ && leg.stop) want = 0;

    const double err = (want - speed) * 3.6;  // km/h
    // Uphill (a ramp) takes more throttle for the same speed: as much more as the slope's share of gravity.
    const double climb = std::max(0.0, 9.81 * vehicle.forward().y * sign / vc.fullThrottle());
    if (want < 0.05 && std::abs(speed) < 0.3) {
        in.brake = 1;
    } else if (err > 0) {
        in.throttle = sign * std::clamp(0.12 + climb + 0.06 * err, 0.0, 1.0);
    } else if (err < -1) {
        in.brake = std::clamp(-0.15 * err, 0.1, 1.0);
    }
    vehicleInput().set(in);
}

}  // namespace qv
