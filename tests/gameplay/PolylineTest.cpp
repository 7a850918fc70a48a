// The autopilot's polyline geometry: projection, points along a line, sampling and progress, edge cases included.
#include <gtest/gtest.h>

#include <cstring>

#include "gameplay/Polyline.h"

namespace qv::test {
namespace {

// An L: 10 m along x, then 10 m along z; a repeated point in the middle makes a segment of no length.
const std::vector<Vec3> kL{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 10}};

// Compares each component within an absolute 1e-9, so rounding in the arithmetic passes but a
// wrong point does not. A failure is reported at these lines for every caller, which is why
// callers set a SCOPED_TRACE first.
void expectNear(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.z, want.z, 1e-9);
}

TEST(Polyline, SegmentsOfSkipSegmentsWithNoLength) {
    std::vector<PathSegment> segments{{{9, 9, 9}, {1, 0, 0}, 1, 1}};  // what was there before is dropped
    segmentsOf(kL, segments);
    // Four points make three pairs, and the pair (10,0,0)-(10,0,0) is skipped, which leaves two.
    // It must be an ASSERT because the next lines index segments[1].
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].a, Vec3(10, 0, 0));
    // d is the whole step from a to the segment's end, not a unit direction, so len2 is 10
    // squared, 100.
    EXPECT_EQ(segments[1].d, Vec3(0, 0, 10));
    EXPECT_DOUBLE_EQ(segments[1].len2, 100);
    // One point has no neighbour to pair with. The vector still holds the two segments of the
    // previous call, so this also shows that they are cleared.
    segmentsOf({{1, 0, 1}}, segments);
    EXPECT_TRUE(segments.empty());
}

TEST(Polyline, ProjectFindsTheNearestPointAlongAndFromTheLine) {
    std::vector<PathSegment> segments;
    segmentsOf(kL, segments);
    struct Case {
        const char* what;
        Vec3 p;
        // s is the distance from the start of the line to the nearest point on it, off the
        // distance from p to that point. For {12, 0, 6} the first leg gives 10 and the second 6
        // more, so s is 16, and x is 2 away from the leg.
        double s, off;
    } cases[] = {
        {"on the first leg", {4, 0, 0}, 4, 0},
        {"beside the first leg", {4, 0, -3}, 4, 3},
        {"before the start: clamped to it", {-3, 0, -4}, 0, 5},
        {"beside the second leg", {12, 0, 6}, 16, 2},
        {"past the end: clamped to it", {10, 0, 13}, 20, 3},
        {"inside the corner, as near both legs: the first", {8, 0, 2}, 8, 2},
        {"above the line: distance in 3D", {5, 4, 0}, 5, 4},
    };
    // Before the start, {-3, 0, -4} clamps to the origin, a 3-4-5 triangle, so off is 5. At {8, 0,
    // 2} both legs are 2 away, at s 8 and s 12; the tie must go to the earlier one.
    for (const Case& c : cases) {
        Along a = project(segments, c.p);
        EXPECT_NEAR(a.s, c.s, 1e-9) << c.what;
        EXPECT_NEAR(a.off, c.off, 1e-9) << c.what;
    }
    // With nothing to project on, off comes back huge, so a caller that compares it with a limit
    // sees the point as far from the line.
    EXPECT_GT(project({}, {0, 0, 0}).off, 1e17) << "no segments: nowhere near";
}

TEST(Polyline, PointAtWalksTheLineAndCarriesOnPastItsEnd) {
    struct Case {
        const char* what;
        std::vector<Vec3> line;
        double s;
        Vec3 want;
    } cases[] = {
        {"the start", kL, 0, {0, 0, 0}},
        {"along the first leg", kL, 2.5, {2.5, 0, 0}},
        {"the corner", kL, 10, {10, 0, 0}},
        {"along the second leg, past the repeated point", kL, 13, {10, 0, 3}},
        {"past the end, on along the last direction", kL, 25, {10, 0, 15}},
        {"before the start, back along the first direction", {{0, 0, 0}, {0, 0, 4}}, -2, {0, 0, -2}},
        {"a last segment of no length: its end", {{0, 0, 0}, {3, 0, 0}, {3, 0, 0}}, 7, {3, 0, 0}},
    };
    // On the L, s 13 is 10 for the first leg, nothing for the repeated point and 3 up the second.
    // The L is 20 long, so s 25 goes 5 beyond its end, to z 15. A last segment of no length has no
    // direction to carry on in, so that line stops at its end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectNear(pointAt(c.line, c.s), c.want);
    }
}

TEST(Polyline, SampleAlongGivesEvenlySpacedPointsThatAgreeWithPointAt) {
    const std::vector<Vec3> lines[] = {
        kL,
        {{0, 0, 0}, {0, 0, 2.5}, {3, 0, 6.5}, {3, 0, 7}},  // segments shorter than a step
        {{5, 0, 5}, {-5, 0, 5}},
    };
    for (const auto& line : lines) {
        // Starts with the wrong size and wrong points, so sampleAlong has to replace both.
        std::vector<Vec3> out(3, Vec3{99, 99, 99});
        // The last of the 20 samples is at 1.5 * 19 = 28.5 m, while the lines are 20, 8 and 10 m
        // long, so each one is also sampled past its end.
        sampleAlong(line, 1.5, 20, out);
        ASSERT_EQ(out.size(), 20u);
        for (int k = 0; k < 20; ++k) {
            SCOPED_TRACE(k);
            expectNear(out[static_cast<std::size_t>(k)], pointAt(line, 1.5 * k));
        }
    }
}

TEST(Polyline, PathSamplesAskedForInAnyOrderAreSampleAlongsPointsBitForBit) {
    const std::vector<Vec3> lines[] = {
        kL,
        {{0.3, 0, 0.1}, {0.3, 0, 2.6}, {3.7, 0, 6.5}, {3.7, 0, 6.5}, {3.1, 0, 7.05}},  // short and empty segments
        {{5, 0, 5}, {-5, 0, 5.7}},
    };
    // Goes back, repeats an index and jumps to the last sample before the middle ones, so a sample
    // may not depend on which were asked for before it.
    const std::size_t order[] = {7, 3, 3, 0, 19, 12, 1, 18};
    // One object serves all the lines, so reset must drop whatever it kept of the previous one.
    PathSamples samples;
    for (const auto& line : lines) {
        std::vector<Vec3> want;
        sampleAlong(line, 1.5, 20, want);
        samples.reset(line, 1.5, 20);
        ASSERT_EQ(samples.size(), 20u);
        for (std::size_t k : order) {
            SCOPED_TRACE(k);
            // Compares bytes, not values: there is no tolerance, and even 0.0 and -0.0 would
            // differ.
            EXPECT_EQ(std::memcmp(&samples[k], &want[k], sizeof(Vec3)), 0);
        }
    }
}

TEST(Polyline, KeptLengthsGiveTheSameAnswersBitForBitAndFollowAChangedLine) {
    std::vector<Vec3> line{{0.3, 0, 0.1}, {10.7, 0, 0.1}, {10.7, 0, 0.1}, {10.7, 0, 9.9}, {1.3, 0, 13.3}};
    PathLengths kept;
    // Takes points and plain doubles alike. Both arguments must have the same type, as the size of
    // the first is used for both.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        kept.update(line);
        // The first leg is 10.4 m long, so 10.4 and 10.41 fall at the corner with the repeated
        // point and just after it; -1 lies before the start and 40 beyond the end, near 30.2 m.
        for (double s : {-1.0, 0.0, 3.3, 10.4, 10.41, 19.0, 40.0}) {
            SCOPED_TRACE(s);
            EXPECT_TRUE(same(pointAt(kept, s), pointAt(line, s)));
        }
        // The line has four segments counting the empty one, which is index 1, so the search
        // starts on each of them once, the empty one included.
        for (int from : {0, 1, 2, 3}) {
            SCOPED_TRACE(from);
            const Progress a = progressAlong(kept, {9.1, 0, 4.4}, from, 2),
                           b = progressAlong(line, {9.1, 0, 4.4}, from, 2);
            EXPECT_EQ(a.segment, b.segment);
            EXPECT_TRUE(same(a.s, b.s));
            EXPECT_TRUE(same(a.total, b.total));
        }
        line.back().x += 0.25;  // the next round's line has moved: the lengths must follow
    }
}

TEST(Polyline, ProgressLooksOnlyAtTheSegmentsFromWhereItHasGot) {
    // A hairpin: out 10 m along x, 2 m across, and back along x. A point on the way back lies as near the way out.
    const std::vector<Vec3> hairpin{{0, 0, 0}, {10, 0, 0}, {10, 0, 2}, {0, 0, 2}};
    struct Case {
        const char* what;
        Vec3 p;
        int from, span;
        int segment;
        double s;
    } cases[] = {
        {"on the way out", {3, 0, 0.9}, 0, 4, 0, 3},
        {"nearer the way back than the way out", {3, 0, 1.1}, 0, 4, 2, 19},
        {"nearer the way out, but that is left behind", {3, 0, 0.9}, 1, 4, 2, 19},
        {"on the way back, but beyond the span", {3, 0, 1.9}, 0, 1, 0, 3},
        {"from past the end: where it had got", {3, 0, 2}, 5, 4, 5, 0},
    };
    for (const Case& c : cases) {
        // The way back starts at 12 m and x 3 is 7 m along it, hence s 19. At z 0.9 the way out is
        // nearer, but from 1 rules segment 0 out; a span of 1 from 0 leaves segment 0 alone. From
        // 5 there is nothing to search, so 5 itself comes back with s 0.
        Progress got = progressAlong(hairpin, c.p, c.from, c.span);
        EXPECT_EQ(got.segment, c.segment) << c.what;
        EXPECT_NEAR(got.s, c.s, 1e-9) << c.what;
        // The total is the whole line, 10 + 2 + 10, however few segments were searched.
        EXPECT_DOUBLE_EQ(got.total, 22) << c.what;
    }
}

}  // namespace
}  // namespace qv::test
