// Polylines for the autopilot's paths: projecting points onto them, points at a distance along them, progress.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace qv {

// A segment of a polyline with what projecting onto it takes, worked out once for many points.
struct PathSegment {
    Vec3 a, d;  // start and direction (end minus start)
    double len, len2;
};

// Where a point lies along a polyline: the distance along it and the distance from it (huge for no segments).
struct Along {
    double s = 0, off = 1e18;
};

// The segments of a polyline that have a length, into `out`.
void segmentsOf(const std::vector<Vec3>& line, std::vector<PathSegment>& out);

// The nearest point of the segments to `p`; the first of two equally near.
Along project(const std::vector<PathSegment>& segments, const Vec3& p);

// The point `s` metres along a polyline (of two points or more); past its end, on along its last direction.
Vec3 pointAt(const std::vector<Vec3>& line, double s);

// A polyline's segment lengths and each segment's distance from the start (summed in order, as the walks along it
// sum them), for a line read every frame but seldom changed.
struct PathLengths {
    std::vector<Vec3> line;            // the line they are of
    std::vector<double> lens, starts;  // starts has one more: the whole length
    // Worked out afresh unless `of` is bit for bit the line they are of.
    void update(const std::vector<Vec3>& of);
};
// pointAt and progressAlong with the lengths already worked out: the same results.
Vec3 pointAt(const PathLengths& l, double s);

// `n` points every `step` metres along a polyline (of two points or more) from its start, past its end on along its
// last direction, into `out`.
void sampleAlong(const std::vector<Vec3>& line, double step, int n, std::vector<Vec3>& out);

// The same points as sampleAlong, each worked out when first asked for (in any order): a caller that looks at a few
// of them pays for those few.
class PathSamples {
public:
    // The polyline (of two points or more) must stay as it is while the samples are read.
    void reset(const std::vector<Vec3>& line, double step, std::size_t n);
    std::size_t size() const { return made_.size(); }
    const Vec3& operator[](std::size_t k) {
        if (made_[k] != round_) make(k);
        return points_[k];
    }

private:
    void make(std::size_t k);
    const std::vector<Vec3>* line_ = nullptr;
    double step_ = 1;
    std::vector<Vec3> dirs_;             // each segment's direction (end minus start)...
    std::vector<double> lens_, starts_;  // ...length, and distance from the line's start
    std::vector<Vec3> points_;
    std::vector<std::uint64_t> made_;  // the round a point was worked out in
    std::uint64_t round_ = 0;
};

// How far a point has come along a polyline it follows: the nearest point of segments `from` to `from + span` (so
// that a path that doubles back is not cut short), the segment it lies on (`from` when none of them has a length),
// the distance to it along the line, and the line's whole length.
struct Progress {
    int segment = 0;
    double s = 0, total = 0;
};
Progress progressAlong(const std::vector<Vec3>& line, const Vec3& p, int from, int span);
Progress progressAlong(const PathLengths& l, const Vec3& p, int from, int span);

}  // namespace qv
