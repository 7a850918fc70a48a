// The window's sound without an audio device: clips synthesised at their length, mixed at the play's volume and the
// master volume, ended voices dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scene/Assets.h"
#include "window/Sound.h"

namespace qv::test {
namespace {

// Takes the largest magnitude, so negative swings count too; an empty buffer gives 0 and would
// fail the check that a clip is heard.
float peak(const std::vector<float>& s) {
    float p = 0;
    for (float x : s) p = std::max(p, std::abs(x));
    return p;
}

TEST(WindowSound, ClipsAreSynthesisedAtTheirLengthAndHeard) {
    for (const char* kind : {"horn", "tone", "noise"}) {
        AudioClip clip;
        clip.synth = kind;
        clip.seconds = 0.6;
        clip.pitch = 392;
        auto s = sound::synthesise(clip);
        // One value per frame, with the fraction of a sample cut off rather than rounded.
        EXPECT_EQ(s.size(), static_cast<std::size_t>(0.6 * sound::kRate)) << kind;
        EXPECT_GT(peak(s), 0.1f) << kind;
        EXPECT_LE(peak(s), 1.0f) << kind;
        EXPECT_LT(std::abs(s.front()), 0.01f) << kind << " starts without a click";
        EXPECT_LT(std::abs(s.back()), 0.01f) << kind << " ends without a click";
    }
}

TEST(WindowSound, MixFollowsThePlayVolumeAndTheMasterVolumeAndDropsEndedVoices) {
    // A constant 0.5 makes each expected output 0.5 * gain * master, e.g. 0.5 * 0.4 * 0.5 = 0.1.
    auto samples = std::make_shared<const std::vector<float>>(std::vector<float>(100, 0.5f));
    struct Case {
        float gain, master, expected;
    };
    for (Case c : {Case{1, 1, 0.5f}, Case{0.5f, 1, 0.25f}, Case{1, 0, 0}, Case{0.4f, 0.5f, 0.1f}}) {
        std::vector<sound::Voice> voices{{samples, 0, c.gain}};
        // 60 frames of two interleaved channels, so frame n starts at out[2 * n].
        std::vector<float> out(2 * 60);
        sound::mix(voices, c.master, out.data(), 60);
        EXPECT_FLOAT_EQ(out[0], c.expected);
        EXPECT_FLOAT_EQ(out[1], c.expected) << "both channels";
        // Stops the test here if the voice is gone, since the next line indexes it.
        ASSERT_EQ(voices.size(), 1u);
        // The position counts frames and moves on even when the master volume is 0.
        EXPECT_EQ(voices[0].at, 60u);
        // Only samples 60 to 99 are left, filling frames 0 to 39; out still holds the first block,
        // so the mixer must overwrite the rest with zeros.
        sound::mix(voices, c.master, out.data(), 60);
        EXPECT_FLOAT_EQ(out[39 * 2], c.expected);
        EXPECT_EQ(out[40 * 2], 0.0f) << "silence after the clip";
        EXPECT_TRUE(voices.empty()) << "an ended voice is dropped";
    }
    // Three voices at 0.5 add up to 1.5, past full scale, so the output must stop at 1.
    std::vector<sound::Voice> loud{{samples, 0, 1}, {samples, 0, 1}, {samples, 0, 1}};
    std::vector<float> out(2);
    sound::mix(loud, 1, out.data(), 1);
    EXPECT_EQ(out[0], 1.0f) << "clipped, not wrapped";
}

}  // namespace
}  // namespace qv::test
