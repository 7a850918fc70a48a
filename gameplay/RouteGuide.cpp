// The route guide: the leg whose zone is armed, handed to the guide trail.
#include "gameplay/RouteGuide.h"

#include "core/SceneObject.h"
#include "gameplay/Autopilot.h"
#include "gameplay/LevelGoals.h"
#include "render/GuideTrail.h"

namespace qv {

void RouteGuide::visit(FieldVisitor& v) {
    v.field("levels", levels, Need::required);
    v.field("trail", trail, Need::required);
}

// The legs are gathered again only when the played level's root changes. The furthest index is
// reset with them, since it refers to a position in the old list.
void RouteGuide::findLegs() {
    Level_Manager* m = levels.get();
    SceneObject* root = m ? m->playedLevel() : nullptr;
    if (root == root_) return;
    root_ = root;
    legs_.clear();
    reached_ = 0;
    if (root)
        eachDescendant(*root, [&](SceneObject& o) {
            if (auto* l = o.get<AutopilotLeg>()) legs_.emplace_back(l);
        });
}

void RouteGuide::onFrame() {
    GuideTrail* t = trail.get();
    if (!t) return;
    findLegs();
    SceneObject* driven = levels.get() ? levels->inControl() : nullptr;
    const AutopilotLeg* pick = nullptr;
    // Searches from the last leg down to the furthest one reached, inclusive: with four legs and
    // reached_ at 1, it tries 3, 2, 1. With no driven vehicle it tries none.
    for (std::size_t i = legs_.size(); driven && i-- > reached_ && !pick;) {
        const AutopilotLeg* l = legs_[i].get();
        if (l && l->vehicle.get() == driven && l->zone.get() && l->zone->shownInHierarchy()) {
            pick = l;
            reached_ = i;
        }
    }
    leg_ = pick;
    if (!pick) {
        // Clearing the ends leaves reached_ alone, so a gap between zones doesn't let the guide
        // fall back to an earlier leg.
        t->from = nullptr;
        t->target = nullptr;
        return;
    }
    t->from = driven;
    // A leg without a path object of its own serves as the path itself.
    t->path = pick->path.get() ? pick->path.get() : &pick->object();
    t->target = pick->zone.get();
}

}  // namespace qv
