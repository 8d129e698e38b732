// The movie decoder: our intro and a small sound movie decode whole, with
// their pictures' colours, times and sound; files past our limits or of a
// kind not on the list, cut short or scrambled are refused or stop with a
// reason, never a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/mvdec/mvdec.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Fixture(const char* name)
{
    return ReadFile(std::string(KVQ_SOURCE_DIR) + "/tests/platform/mvdec/data/" + name);
}

std::vector<uint8_t> Intro()
{
    return ReadFile(std::string(KVQ_SOURCE_DIR) + "/data/movies/kvlroi.BIK");
}

struct Decoded
{
    int32_t pictures = 0;
    int32_t sound = 0;
    int last = 0; // the last result of mvdec_NextFrame
    std::vector<int64_t> times;
    std::vector<uint32_t> first;
    std::vector<uint32_t> second; // picture 12: a second in
};

// Every picture of an open movie, its sound taken as it comes.
Decoded DecodeAll(Mvdec* m)
{
    Decoded d;
    MvdecInfo info;
    mvdec_GetInfo(m, &info);
    std::vector<uint32_t> px((size_t)info.width * info.height);
    std::vector<int16_t> sound(2 * 4096);
    for (int guard = 0; guard < 100000; guard++) {
        int64_t t = -1;
        d.last = mvdec_NextFrame(m, px.data(), info.width, &t);
        for (int32_t n; (n = mvdec_TakeAudio(m, sound.data(), 4096)) > 0;)
            d.sound += n;
        if (d.last != 1) break;
        if (d.pictures == 12) d.second = px;
        if (d.pictures++ == 0) d.first = px;
        d.times.push_back(t);
    }
    return d;
}

TEST(Mvdec, TheIntroDecodesWholeWithItsSound)
{
    const std::vector<uint8_t> file = Intro();
    ASSERT_FALSE(file.empty());
    char why[MVDEC_ERROR_SIZE];
    Mvdec* m = mvdec_Open(file.data(), file.size(), why, sizeof why);
    ASSERT_NE(m, nullptr) << why;
    MvdecInfo info;
    mvdec_GetInfo(m, &info);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.frameMicros, 83333) << "12 pictures a second";
    EXPECT_EQ(info.hasAudio, 1);
    const Decoded d = DecodeAll(m);
    EXPECT_EQ(d.last, 0) << mvdec_Error(m);
    EXPECT_EQ(d.pictures, 72) << "six seconds at 12 a second";
    EXPECT_EQ(mvdec_FramesDecoded(m), 72);
    ASSERT_EQ(d.times.size(), 72u);
    EXPECT_EQ(d.times[0], 0);
    EXPECT_NEAR((double)d.times[35], 35 * 83333.0, 1000.0);
    // Six seconds of sound at 22050 frames a second (the last Vorbis block may be short).
    EXPECT_NEAR(d.sound, 6 * 22050, 1200);
    // The movie fades in from black: its first picture is dark all over, the
    // top of the picture a second in is the sky: light, bluer than it is
    // red, opaque.
    int32_t lit = 0;
    for (uint32_t p : d.first)
        lit += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 3 * 24;
    EXPECT_EQ(lit, 0);
    ASSERT_EQ(d.second.size(), 640u * 480u);
    const uint32_t sky = d.second[5 * 640 + 320];
    EXPECT_EQ(sky >> 24, 0xFFu);
    EXPECT_GT(sky & 0xFF, (sky >> 16) & 0xFF);
    EXPECT_GT(sky & 0xFF, 0x90u);
    mvdec_Close(m);
}

TEST(Mvdec, PicturesKeepTheirColourAndSoundIsResampledToTheMixersRate)
{
    // 32 x 16 of colour 0x204080, 10 pictures a second for half a second,
    // with half a second of 11025 Hz mono sound.
    const std::vector<uint8_t> file = Fixture("colour.avi");
    char why[MVDEC_ERROR_SIZE];
    Mvdec* m = mvdec_Open(file.data(), file.size(), why, sizeof why);
    ASSERT_NE(m, nullptr) << why;
    const Decoded d = DecodeAll(m);
    EXPECT_EQ(d.last, 0);
    ASSERT_EQ(d.pictures, 5);
    EXPECT_EQ(d.times[1], 100000);
    EXPECT_EQ(d.times[4], 400000);
    const uint32_t p = d.first[8 * 32 + 16];
    EXPECT_NEAR((int)((p >> 16) & 0xFF), 0x20, 8);
    EXPECT_NEAR((int)((p >> 8) & 0xFF), 0x40, 8);
    EXPECT_NEAR((int)(p & 0xFF), 0x80, 8);
    EXPECT_NEAR(d.sound, 11025, 300) << "half a second at 22050";
    mvdec_Close(m);
}

TEST(Mvdec, FilesPastOurLimitsOrOfAnotherKindAreRefusedWithAReason)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<uint8_t> noise(4096);
    uint32_t seed = 12345;
    for (uint8_t& b : noise)
        b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16);
    const std::vector<uint8_t> intro = Intro();
    ASSERT_GT(intro.size(), 300u);
    const Case cases[] = {
        { "empty", {}, "empty" },
        { "noise", noise, "not a movie" },
        { "4096 x 16 pictures", Fixture("toowide.mkv"), "pictures of 4096 x 16" },
        { "601 seconds", Fixture("toolong.mkv"), "longer than 600 seconds" },
        { "an MPEG transport stream", Fixture("notlisted.ts"), "not a movie" },
        { "the intro's first 300 bytes", std::vector<uint8_t>(intro.begin(), intro.begin() + 300), "" },
    };
    for (const Case& c : cases) {
        char why[MVDEC_ERROR_SIZE] = "?";
        Mvdec* m = mvdec_Open(c.bytes.data(), c.bytes.size(), why, sizeof why);
        EXPECT_EQ(m, nullptr) << c.what;
        EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why[0], 0) << c.what;
        mvdec_Close(m);
    }
    // The size is refused before a byte is read.
    char why[MVDEC_ERROR_SIZE];
    EXPECT_EQ(mvdec_Open(noise.data(), (size_t)MVDEC_MAX_BYTES + 1, why, sizeof why), nullptr);
    EXPECT_NE(std::string(why).find("more than"), std::string::npos) << why;
}

TEST(Mvdec, ACutOrScrambledIntroStopsWithoutACrash)
{
    const std::vector<uint8_t> intro = Intro();
    ASSERT_GT(intro.size(), 20000u);
    // Cut at half: the pictures before the cut decode, then the movie stops
    // as damaged, as its pictures end well before the length it gives.
    {
        const std::vector<uint8_t> half(intro.begin(), intro.begin() + (long)intro.size() / 2);
        Mvdec* m = mvdec_Open(half.data(), half.size(), nullptr, 0);
        ASSERT_NE(m, nullptr);
        const Decoded d = DecodeAll(m);
        EXPECT_GT(d.pictures, 3);
        EXPECT_LT(d.pictures, 72);
        EXPECT_EQ(d.last, -1);
        EXPECT_NE(std::string(mvdec_Error(m)).find("of its 6.0 s"), std::string::npos) << mvdec_Error(m);
        mvdec_Close(m);
    }
    // Bytes scrambled past the headers: whatever opens decodes to an end.
    for (uint32_t seed = 1; seed <= 8; seed++) {
        std::vector<uint8_t> bad = intro;
        uint32_t s = seed;
        for (int i = 0; i < 64; i++) {
            s = s * 1103515245u + 12345u;
            bad[4000 + (s >> 8) % (bad.size() - 4000)] ^= (uint8_t)(s >> 24 | 1);
        }
        Mvdec* m = mvdec_Open(bad.data(), bad.size(), nullptr, 0);
        if (!m) continue;
        const Decoded d = DecodeAll(m);
        EXPECT_NE(d.last, 1) << "seed " << seed << ": no end within 100000 pictures";
        EXPECT_LE(d.pictures, 76) << "seed " << seed;
        // Whether or not its pictures showed it, the damage is known.
        EXPECT_GT(mvdec_Damage(m, nullptr), 0) << "seed " << seed;
        mvdec_Close(m);
    }
}

// Damage a picture decoder would pass over in silence: the file's own
// checksums (CRC-32 elements first in each of the segment's elements), its
// length and what follows its end still tell it. The intact intro has none.
TEST(Mvdec, DamageThatStillPlaysIsCounted)
{
    const std::vector<uint8_t> intro = Intro();
    ASSERT_GT(intro.size(), 20000u);
    std::vector<uint8_t> flipped = intro, zeroed = intro, appended = intro;
    flipped[intro.size() / 2] ^= 0x04;
    for (size_t i = 30000; i < 30064; i++)
        zeroed[i] = 0;
    for (const char c : std::string("not a movie"))
        appended.push_back((uint8_t)c);
    const std::vector<uint8_t> shortened(intro.begin(), intro.end() - 40);
    const struct
    {
        const char* what;
        const std::vector<uint8_t>& bytes;
        const char* first; // the first fault begins so
    } cases[] = {
        { "one bit changed", flipped, "the checksum of the element at byte " },
        { "64 bytes zeroed", zeroed, "the checksum of the element at byte " },
        { "bytes appended", appended, "11 bytes after its end are not a movie's" },
        { "the last 40 bytes cut", shortened, "it is cut short: " },
    };
    for (const auto& c : cases) {
        Mvdec* m = mvdec_Open(c.bytes.data(), c.bytes.size(), nullptr, 0);
        ASSERT_NE(m, nullptr) << c.what;
        DecodeAll(m);
        const char* first = nullptr;
        EXPECT_GT(mvdec_Damage(m, &first), 0) << c.what;
        EXPECT_EQ(std::string(first).rfind(c.first, 0), 0u) << c.what << ": " << first;
        mvdec_Close(m);
    }
    Mvdec* m = mvdec_Open(intro.data(), intro.size(), nullptr, 0);
    ASSERT_NE(m, nullptr);
    const Decoded d = DecodeAll(m);
    EXPECT_EQ(d.last, 0);
    const char* first = nullptr;
    EXPECT_EQ(mvdec_Damage(m, &first), 0) << first;
    mvdec_Close(m);
}

} // namespace
