// Polylines for the autopilot's paths.
#include "gameplay/Polyline.h"

#include <algorithm>
#include <cstring>

namespace qv {

// Segments shorter than 1e-6 are dropped because project divides by len2. Their length is then
// also absent from the distances project returns.
void segmentsOf(const std::vector<Vec3>& line, std::vector<PathSegment>& out) {
    out.clear();
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        Vec3 a = line[i], d = line[i + 1] - a;
        double len = d.length();
        if (len < 1e-6) continue;
        out.push_back({a, d, len, len * len});
    }
}

// Each segment's nearest point is found by clamping t to 0..1, and s0 carries the length of the
// segments before it. For a line (0,0,0), (3,0,0), (3,0,4) and p = (5,0,1), the first segment
// gives off 2.24 and the second t = 0.25 with off 2, so the result is s = 4, off = 2.
Along project(const std::vector<PathSegment>& segments, const Vec3& p) {
    Along best;
    double s0 = 0;
    for (const PathSegment& g : segments) {
        double t = std::clamp((p - g.a).dot(g.d) / g.len2, 0.0, 1.0);
        double off = (p - (g.a + g.d * t)).length();
        if (off < best.off) best = {s0 + t * g.len, off};
        s0 += g.len;
    }
    return best;
}

Vec3 pointAt(const std::vector<Vec3>& line, double s) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        Vec3 d = line[i + 1] - line[i];
        double len = d.length();
        // The last segment takes whatever distance is left, so s / len may exceed 1 and run on
        // past the end. With segments of 3 and 4, s = 9 leaves 6, and 6 / 4 lands 2 beyond the
        // last point. A segment of almost no length yields its end point instead of a division by
        // nearly zero.
        if (s <= len || i + 2 == line.size()) return len < 1e-6 ? line[i + 1] : line[i] + d * (s / len);
        s -= len;
    }
    return line.back();
}

// An unchanged line costs only the comparison. On a change, the copy, lens and starts are rebuilt
// together, so their indices always match.
void PathLengths::update(const std::vector<Vec3>& of) {
    if (of.size() == line.size() && (of.empty() || std::memcmp(of.data(), line.data(), of.size() * sizeof(Vec3)) == 0))
        return;
    line = of;
    lens.clear();
    // Starts begins with 0 and gains one running total per segment: lengths 3 and 4 give 0, 3, 7.
    starts.assign(1, 0.0);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        lens.push_back((line[i + 1] - line[i]).length());
        starts.push_back(starts.back() + lens.back());
    }
}

// Relies on update having been run for the line. The lengths are subtracted one by one, as in the
// other overload, so that rounding comes out the same.
Vec3 pointAt(const PathLengths& l, double s) {
    const std::vector<Vec3>& line = l.line;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const double len = l.lens[i];
        if (s <= len || i + 2 == line.size())
            return len < 1e-6 ? line[i + 1] : line[i] + (line[i + 1] - line[i]) * (s / len);
        s -= len;
    }
    return line.back();
}

// Distances grow with k, so seg only moves forward and one walk along the line serves all the
// samples.
void sampleAlong(const std::vector<Vec3>& line, double step, int n, std::vector<Vec3>& out) {
    out.resize(static_cast<std::size_t>(n));
    std::size_t seg = 0;
    double segStart = 0;
    // Each segment's direction and length are worked out once, when the samples reach it.
    Vec3 d = line[1] - line[0];
    double len = d.length();
    for (int k = 0; k < n; ++k) {
        // Multiplied out for each sample rather than added up, so rounding errors don't build up;
        // PathSamples::make forms the same product.
        const double s = k * step;
        // The size test stops at the last segment, which later samples extend. With lengths 3 and
        // 4 and step 2, sample 2 lies 1 into the second segment and sample 4 lies 1 past the end.
        while (seg + 2 < line.size() && s > segStart + len) {
            segStart += len;
            ++seg;
            d = line[seg + 1] - line[seg];
            len = d.length();
        }
        out[static_cast<std::size_t>(k)] = len < 1e-6 ? line[seg + 1] : line[seg] + d * ((s - segStart) / len);
    }
}

// Raising the round makes every point worked out earlier stale without clearing the arrays. Only
// the line's address is kept, not a copy.
void PathSamples::reset(const std::vector<Vec3>& line, double step, std::size_t n) {
    line_ = &line;
    step_ = step;
    ++round_;
    if (made_.size() != n) {
        // Zero marks a point as not made: the round has already been raised to at least 1 here.
        made_.assign(n, 0);
        points_.resize(n);
    }
    // The segments' lengths and starts, summed in the order sampleAlong walks them.
    dirs_.clear();
    lens_.clear();
    starts_.clear();
    double start = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Vec3 d = line[i + 1] - line[i];
        dirs_.push_back(d);
        lens_.push_back(d.length());
        starts_.push_back(start);
        start += lens_.back();
    }
}

// The search starts from the first segment each time, so samples may be asked for in any order.
// Storing the round last marks the point as current for operator[].
void PathSamples::make(std::size_t k) {
    const std::vector<Vec3>& line = *line_;
    const double s = static_cast<double>(static_cast<int>(k)) * step_;
    std::size_t seg = 0;
    while (seg + 2 < line.size() && s > starts_[seg] + lens_[seg]) ++seg;
    points_[k] = lens_[seg] < 1e-6 ? line[seg + 1] : line[seg] + dirs_[seg] * ((s - starts_[seg]) / lens_[seg]);
    made_[k] = round_;
}

// Every segment is walked, even outside the window, because s0 must count the lengths before it
// and end as the total.
Progress progressAlong(const std::vector<Vec3>& line, const Vec3& p, int from, int span) {
    const int segments = static_cast<int>(line.size()) - 1;
    double bestOff = 1e18, s0 = 0;
    Progress out{from, 0, 0};
    for (int i = 0; i < segments; ++i) {
        Vec3 a = line[i], d = line[i + 1] - a;
        double len = d.length();
        if (i >= from && i <= from + span && len > 1e-6) {
            double t = std::clamp((p - a).dot(d) / (len * len), 0.0, 1.0);
            double off = (p - (a + d * t)).length();
            if (off < bestOff) {
                bestOff = off;
                out.segment = i;
                out.s = s0 + t * len;
            }
        }
        s0 += len;
    }
    out.total = s0;
    return out;
}

// The stored starts supply the distance before each segment and the total, so only the window is
// visited. A negative from is raised to 0 for the index, but the window's end still counts from
// the value passed in.
Progress progressAlong(const PathLengths& l, const Vec3& p, int from, int span) {
    const int segments = static_cast<int>(l.line.size()) - 1;
    double bestOff = 1e18;
    Progress out{from, 0, 0};
    for (int i = std::max(from, 0); i < segments && i <= from + span; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const double len = l.lens[at];
        if (len <= 1e-6) continue;
        const Vec3 a = l.line[at], d = l.line[at + 1] - a;
        double t = std::clamp((p - a).dot(d) / (len * len), 0.0, 1.0);
        double off = (p - (a + d * t)).length();
        if (off < bestOff) {
            bestOff = off;
            out.segment = i;
            out.s = l.starts[at] + t * len;
        }
    }
    out.total = l.starts.back();
    return out;
}

}  // namespace qv
