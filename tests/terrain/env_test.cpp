// The environment block: its defaults and stored bytes, the ".trn"/".env"
// keys, the fades, flicker, lightning, earthquake and darkening of the tick,
// the pushes before a view, the water crossing, and the environment as the
// game itself sets it up and ticks it on the starter mission.
#include "terrain/env.h"
#include "terrain/skylayer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "game/startup.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "render/lightsel.h"
#include "render/render.h"
#include "render/view.h"
#include "support/files_env.h"
#include "support/gamerun.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "world/dcb.h"

namespace fs = std::filesystem;

namespace {

// Thunder played unpositioned at that distance (16.16) and pan.
int Thunders(int32_t distance, int32_t pan)
{
    int n = 0;
    for (int32_t i = 0; i < snd_RecordCount(); i++) {
        const SoundPlayRecord* r = snd_Record(i);
        // Distance and pan are part of the match because the two lightning countdowns end in the
        // same sound: lightningA gives 65536 (1.0) at pan 0, lightningB gives 655360 (10.0) at pan
        // 100.
        n += r->how == SNDPLAY_PANNED && strcmp(r->name, "thunder") == 0 && r->distance == distance
            && r->pan == pan;
    }
    return n;
}

// Puts a little-endian word together byte by byte, so the result does not depend on the host's
// byte order. The casts come before the shifts because a top byte of 0x80 or more shifted as a
// plain int would run into the sign bit. The caller must keep off + 3 inside the vector.
uint32_t WordAt(const std::vector<uint8_t>& b, size_t off)
{
    return (uint32_t)b[off] | ((uint32_t)b[off + 1] << 8) | ((uint32_t)b[off + 2] << 16)
        | ((uint32_t)b[off + 3] << 24);
}

// Serialises the current EnvSettings into a buffer with 8 spare bytes behind the block. The 0xEE
// fill makes a write past ENV_BLOCK_SIZE visible, and since the fill is the same on every call,
// two results can be compared whole.
std::vector<uint8_t> Stored()
{
    std::vector<uint8_t> b(ENV_BLOCK_SIZE + 8, 0xEE);
    env_Store(b.data());
    return b;
}

// Tests work on the global EnvSettings, so SetUp puts the defaults back before each one. The usual
// order is Keys to fill the file values, env_ApplyFileValues to make them targets, env_Reset to
// make them current, then env_Tick; a test that skips a step does so to see the state in between.
class EnvTest : public ::testing::Test
{
protected:
    std::string dir;
    void SetUp() override
    {
        filestest_Setup();
        math_InitSinTable();
        dir = filestest_Dir("env");
        env_SetDefaults();
        // The time of day and the two records are globals outside EnvSettings. They are cleared
        // here so that a count such as "one thunder" does not include sounds from an earlier test.
        TimeOfDayCode = 0;
        svclog_Clear();
        snd_ClearRecord();
    }
    // Definition files end their lines with CR LF.
    std::string Write(const char* name, const std::string& text)
    {
        const std::string path = dir + "/" + name;
        std::string crlf;
        for (char c : text) {
            // The text must come with bare LF ends: a CR already in it would be kept and doubled
            // before the LF.
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        EXPECT_TRUE(test_WriteFile(path, crlf));
        return path;
    }
    // Reads the lines as an environment file alone.
    int Keys(const std::string& text)
    {
        // The same k.trn is overwritten on each call, but EnvSettings is not reset, so a second
        // call adds to what the first one read. A test that wants a fresh start calls
        // env_SetDefaults in between.
        Write("k.trn", text);
        return env_LoadFile((dir + "/k.trn").c_str(), nullptr, nullptr);
    }
};

TEST_F(EnvTest, DefaultsSitAtTheirOffsetsInTheStoredBlock)
{
    static_assert(sizeof(EnvironmentSettings) == 2764);
    const std::vector<uint8_t> b = Stored();
    EXPECT_EQ(b[ENV_BLOCK_SIZE], 0xEE) << "the store writes 2764 bytes and no more";
    // The five names fill bytes 0 to 79, 16 bytes each, and the first number follows at offset 80.
    EXPECT_EQ(std::string((const char*)&b[0]), "cld_day1.pcx");
    EXPECT_EQ(std::string((const char*)&b[16]), "cld_day1b.pcx");
    EXPECT_EQ(std::string((const char*)&b[32]), "fsun.3di");
    EXPECT_EQ(std::string((const char*)&b[48]), "fglare.3di");
    EXPECT_EQ(std::string((const char*)&b[64]), "fstar.3di");
    // The colour records lie 48 bytes apart from offset 96 on, with the file value 12 bytes into
    // each: the light level, for instance, is at 480 + 12 = 492. A field inserted or widened in
    // the block shifts every later offset and breaks blocks already stored.
    const struct
    {
        size_t offset;
        uint32_t value;
    } words[] = {
        { 80, 60 }, // sun slope
        { 92, 0x808080 }, // lightning
        { 96 + 12, 0x333640 }, // ceiling file colour
        { 144 + 12, 0x808080 }, // cloud
        { 192 + 12, 0x2E1A1A }, // floor
        { 240 + 12, 0xC0C0FF }, // fog
        { 288 + 12, 0xC0C0FF }, // sky fog
        { 336 + 12, 0x646440 }, // sun
        { 384 + 12, 0x404064 }, // sky
        { 432 + 12, 0x202020 }, // ambient
        { 480 + 12, 0x404040 }, // light level
        { 528 + 12, 0x404040 }, // glare dimming
        { 584, 0xFFFFFF }, // terrain colour
        { 588, 0x808080 }, // its inverse
        { 592, 0x808080 }, // vertex
        { 596, 0x4080C0 }, // water
        { 600, 0x308080 }, // murk
        { 604, 1 }, // fog type
        { 612, 0 }, // fog distance: 0 until the mission starts
        { 664, 0x4000000 }, // fog limit 1024.0
        { 688, 256 }, // flicker amount
        { 692, 0 }, // random state
        { 2748, 0x4000000 }, // fog distance, file
        { 2752, 0x500000 }, // field of view 80.0
        { 2756, 200 }, // sky height, unscaled
        { 2760, 0 },
    };
    for (const auto& w : words)
        EXPECT_EQ(WordAt(b, w.offset), w.value) << "offset " << w.offset;
}

TEST_F(EnvTest, StoreThenRestoreIsByteExact)
{
    // The keys move a colour, a distance and a name away from their defaults, so a restore that
    // skipped one of them would leave a default behind and fail the comparison.
    Keys("sun_rgb 1 2 3\nfog_level 300\nsky_map1 rain.bmp\ntimeofday dusk\n");
    env_ApplyFileValues();
    env_Reset();
    // A running lightning countdown and one more tick leave the block in mid-change, so the round
    // trip covers running state and not just settled values.
    EnvSettings.lightningA = 9;
    env_Tick();
    const std::vector<uint8_t> before = Stored();
    // Wipes the live settings first; without this the second store would match even if env_Restore
    // did nothing.
    env_SetDefaults();
    env_Restore(before.data());
    EXPECT_EQ(Stored(), before);
    EXPECT_STREQ(EnvSettings.skyMap1, "rain.pcx");
    EXPECT_EQ(EnvSettings.fogDistanceFile, 300 << 16);
}

TEST_F(EnvTest, RestoreReadsLittleEndianWordsAndEndsNamesInsideTheirFields)
{
    // A block written by hand: every name field full to its last byte.
    std::vector<uint8_t> b(ENV_BLOCK_SIZE, 0);
    memset(b.data(), 'A', 80);
    le_PutU32(&b[612], 0x01020304); // fog distance
    le_PutU32(&b[240 + 4], 0x00112233); // fog current colour
    // Table B starts at 1724 and its entry 255 sits at 1724 + 1020 = 2744, directly before the
    // word at 2748, so a table read one entry short or shifted shows up here.
    le_PutU32(&b[1724 + 4 * 255], 0xFFFF); // last entry of flicker table B
    le_PutU32(&b[2760], 0x80000000u);
    env_Restore(b.data());
    EXPECT_EQ(EnvSettings.fogDistance, 0x01020304);
    EXPECT_EQ(EnvSettings.fog.current, 0x00112233u);
    EXPECT_EQ(EnvSettings.flickerB[255], 0xFFFF);
    EXPECT_EQ(EnvSettings.skySpeedFile, INT32_MIN);
    // The fields arrive as 16 letters with no terminating zero. A length of 15 proves that the
    // restore ended each name in its own last byte; otherwise strlen would run on into the next
    // field.
    for (const char* name : { EnvSettings.skyMap1, EnvSettings.skyMap2, EnvSettings.sunModel,
             EnvSettings.glareModel, EnvSettings.starModel })
        EXPECT_EQ(strlen(name), 15u);
}

TEST_F(EnvTest, KeysFillTheirFields)
{
    // The capitals in the first key show that keys match in any case, and the unknown key at the
    // end must be passed over without making the load fail.
    ASSERT_EQ(Keys("SUN_rgb 1 2 3\n"
                   "ambient_rgb 4 5 6\n"
                   "sky_rgb 7 8 9\n"
                   "lightning_rgb 10 11 12\n"
                   "cloud_rgb 13 14 15\n"
                   "ceiling_rgb 16 17 18\n"
                   "floor_rgb 19 20 21\n"
                   "terrain_rgb 255 0 64\n"
                   "vertex_rgb 22 23 24\n"
                   "water_rgb 25 26 27\n"
                   "murk_rgb 28 29 30\n"
                   "sun_slope 45\n"
                   "sky_height 300\n"
                   "sky_speed 3\n"
                   "water_height 5\n"
                   "water_opacity 0.75\n"
                   "sky_map1 clouds.tga\n"
                   "sky_map2 night\n"
                   "fog_level 700\n"
                   "fog_type 2\n"
                   "sun_3di mysun.3di\n"
                   "glare_3di a_name_much_longer_than_fifteen.3di\n"
                   "star_3di stars.3di\n"
                   "unknown_key 1 2 3\n"),
        0);
    const EnvironmentSettings& e = EnvSettings;
    EXPECT_EQ(e.sun.file, 0x010203u);
    EXPECT_EQ(e.ambient.file, 0x040506u);
    EXPECT_EQ(e.sky.file, 0x070809u);
    EXPECT_EQ(e.lightningColour, 0x0A0B0Cu);
    EXPECT_EQ(e.cloud.file, 0x0D0E0Fu);
    EXPECT_EQ(e.ceiling.file, 0x101112u);
    EXPECT_EQ(e.floor.file, 0x131415u);
    EXPECT_EQ(e.terrainColour, 0xFF0040u);
    EXPECT_EQ(e.terrainInverse, 0x8080FFu) << "32640/255 = 128, 0 gives 128, 32640/64 capped to 255";
    EXPECT_EQ(e.vertexColour, 0x161718u);
    EXPECT_EQ(e.waterColour, 0x191A1Bu);
    EXPECT_EQ(e.murkColour, 0x1C1D1Eu);
    EXPECT_EQ(e.sunSlope, 45);
    EXPECT_EQ(e.skyHeightFile, 300 << 16);
    // Scales differ by key: sky_speed counts in 1/1024 steps of its own (3 gives 3072), while
    // sky_height and fog_level are plain 16.16 values.
    EXPECT_EQ(e.skySpeedFile, 3 * 1024);
    // water_height is multiplied by 32768, half of a 16.16 unit, so 5 in the file becomes 163840,
    // a height of 2.5 units.
    EXPECT_EQ(e.waterHeight, 5 * 32768);
    EXPECT_EQ(e.waterOpacity, 49152);
    // Map names end up as .pcx whatever the file says: a foreign extension is replaced, and a name
    // without one, like "night", gets it added.
    EXPECT_STREQ(e.skyMap1, "clouds.pcx");
    EXPECT_STREQ(e.skyMap2, "night.pcx");
    EXPECT_EQ(e.fogDistanceFile, 700 << 16);
    EXPECT_EQ(e.fogType, 2);
    EXPECT_STREQ(e.sunModel, "mysun.3di");
    // The field has 16 bytes, so a longer name is cut to 15 characters and its terminator.
    EXPECT_STREQ(e.glareModel, "a_name_much_lon");
    EXPECT_STREQ(e.starModel, "stars.3di");
    // Colours and targets are untouched until the file values are applied.
    EXPECT_EQ(e.sun.target, 0u);
}

TEST_F(EnvTest, GroundRgbIsTheAmbientColour)
{
    // Both keys write the same field, so the later line in the file wins.
    Keys("ambient_rgb 1 1 1\nground_rgb 2 3 4\n");
    EXPECT_EQ(EnvSettings.ambient.file, 0x020304u);
}

TEST_F(EnvTest, FogColourGoesToTheSkyFogUnlessItHasItsOwn)
{
    Keys("fog_rgb 10 20 30\n");
    EXPECT_EQ(EnvSettings.fog.file, 0x0A141Eu);
    EXPECT_EQ(EnvSettings.skyFog.file, 0x0A141Eu);
    env_SetDefaults();
    // The sky fog's own key comes first on purpose: the fog_rgb line after it must still not
    // overwrite it. With the lines the other way round, a plain "last one wins" would pass as
    // well.
    Keys("skyfog_rgb 1 2 3\nfog_rgb 10 20 30\n");
    EXPECT_EQ(EnvSettings.fog.file, 0x0A141Eu);
    EXPECT_EQ(EnvSettings.skyFog.file, 0x010203u);
}

TEST_F(EnvTest, ChannelValuesAreClampedToAByte)
{
    // Unclamped, 300 would carry into red and -1 would borrow from it.
    Keys("sun_rgb 1 300 -1\nsky_rgb 99999999999 x\nfog_level 99999\n");
    // The channels clamp one by one: 1 stays 01, 300 becomes FF and -1 becomes 00.
    EXPECT_EQ(EnvSettings.sun.file, 0x01FF00u);
    EXPECT_EQ(EnvSettings.sky.file, 0xFF0000u) << "a malformed or missing value reads 0";
    EXPECT_EQ(EnvSettings.fogDistanceFile, INT32_MAX) << "a distance past the 16.16 range stops at its limit";
    // Values past 64 bits once scaled: each stops at its limit, the sign kept.
    Keys("sky_height 9223372036854775807\nsky_speed -9223372036854775807\nwater_height 140737488355328\n"
         "fog_level -99999999999999\n");
    // The limits must be applied before the scaled value is narrowed to 32 bits; a product left to
    // wrap could come out small or with the wrong sign.
    EXPECT_EQ(EnvSettings.skyHeightFile, INT32_MAX);
    EXPECT_EQ(EnvSettings.skySpeedFile, INT32_MIN);
    EXPECT_EQ(EnvSettings.waterHeight, INT32_MAX);
    EXPECT_EQ(EnvSettings.fogDistanceFile, INT32_MIN);
}

TEST_F(EnvTest, TimeOfDayWordsGiveTheirCodes)
{
    const struct
    {
        const char* word;
        int32_t code;
    } cases[] = { { "dawn", 1 }, { "Day", 2 }, { "DUSK", 3 }, { "Night", 4 }, { "noon", 0 }, { "", 0 } };
    for (const auto& c : cases) {
        // 99 is not one of the codes, so the cases that expect 0 pass only if the line really
        // stored a 0 for an unknown or empty word.
        TimeOfDayCode = 99;
        Keys(std::string("timeofday ") + c.word + "\n");
        EXPECT_EQ(TimeOfDayCode, c.code) << c.word;
    }
}

// The terrain's keys ride along: each line goes to the caller's callback
// first, and a line it takes is not read as an environment key.
std::vector<std::string> g_seen;
int TakeSunLines(TokenLine* line, int32_t)
{
    // Recorded before the decision, so g_seen holds the claimed lines as well as those passed on.
    g_seen.push_back(line->tokens[0]);
    // Non-zero tells the loader that the line is taken; str_ICmp gives 0 for equal words, hence
    // the comparison.
    return str_ICmp(line->tokens[0], "sun_rgb") == 0;
}

TEST_F(EnvTest, LoadReadsTheTerrainFileThenTheEnvironmentFileThroughTheCallback)
{
    // sky_rgb stands in both files to show their order, sun_rgb is the line the callback claims,
    // and height_scale shows that the callback also gets lines that are not environment keys.
    Write("land.trn", "sun_rgb 1 1 1\nsky_rgb 2 2 2\nheight_scale 4\n");
    Write("evening.env", "sky_rgb 3 3 3\n");
    g_seen.clear();
    // Whatever extension the names carry, ".trn" and ".env" are read.
    ASSERT_EQ(env_LoadFile((dir + "/land.bms").c_str(), (dir + "/evening").c_str(), TakeSunLines), 0);
    EXPECT_EQ(g_seen, (std::vector<std::string> { "sun_rgb", "sky_rgb", "height_scale", "sky_rgb" }));
    EXPECT_EQ(EnvSettings.sun.file, 0x646440u) << "the callback took the line";
    EXPECT_EQ(EnvSettings.sky.file, 0x030303u) << "the environment file comes second";
}

TEST_F(EnvTest, LoadFailsOnAMissingFileKeepingWhatWasRead)
{
    Write("only.trn", "sky_rgb 9 9 9\n");
    EXPECT_EQ(env_LoadFile((dir + "/nothere").c_str(), nullptr, nullptr), -1);
    EXPECT_EQ(env_LoadFile((dir + "/only").c_str(), "", nullptr), 0) << "an empty environment name is none";
    EXPECT_EQ(env_LoadFile((dir + "/only").c_str(), (dir + "/nothere").c_str(), nullptr), -1);
    EXPECT_EQ(EnvSettings.sky.file, 0x090909u);
    // With no names at all there is nothing to open, and that counts as success, unlike a name
    // whose file is missing.
    EXPECT_EQ(env_LoadFile(nullptr, nullptr, nullptr), 0);
}

TEST_F(EnvTest, ApplyAndResetSnapEveryFadeToTheFileValues)
{
    Keys("sun_rgb 10 20 30\nfog_level 500\nsky_height 300\nsky_speed 2\n");
    // Non-zero beforehand, so the zero sum further down proves that env_ApplyFileValues clears the
    // three effects. A caller that wants a quake or lightning must therefore set it after
    // applying.
    EnvSettings.quakeTicks = EnvSettings.lightningA = EnvSettings.darkening = 5;
    env_ApplyFileValues();
    const EnvironmentSettings& e = EnvSettings;
    EXPECT_EQ(e.sun.target, 0x0A141Eu);
    EXPECT_EQ(e.fogDistanceTarget, 500 << 16);
    EXPECT_EQ(e.fovTarget, 0x500000);
    // The seed is fixed, which makes the flicker tables and everything else drawn from the
    // generator repeatable from one start to the next.
    EXPECT_EQ(e.randomState, 0x12333333u);
    EXPECT_EQ(e.quakeTicks + e.lightningA + e.darkening, 0);
    env_Reset();
    EXPECT_EQ(e.sun.current, 0x0A141Eu) << "light level 0x40 leaves colours as they are";
    // A channel holds its 8-bit value shifted up by 20, leaving fraction bits for slow fades.
    // Index 2 is red, the top byte of the packed colour, so 0x0A gives 10 << 20.
    EXPECT_EQ(e.sun.channel[2], 10 << 20);
    EXPECT_EQ(e.sun.step[0], 40 << 20);
    EXPECT_EQ(e.fogDistance, 500 << 16);
    // 0x3E80000 is 1000.0 in 16.16, the furthest the fog distance may move in one tick after a
    // reset.
    EXPECT_EQ(e.fogDistanceStep, 0x3E80000);
    EXPECT_EQ(e.fov, 0x500000);
    EXPECT_EQ(e.skyHeight, 300 << 16);
    EXPECT_EQ(e.skySpeed, 2048);
    EXPECT_EQ(e.flickerIndex, 255) << "255 ticks fill the flicker tables";
    // The reset runs real ticks, so the sky scrolls too: 255 ticks at speed 2048 make 522240.
    EXPECT_EQ(e.skyScroll, 255 * 2048);
}

TEST_F(EnvTest, WithNoSkyHeightKeyTheSkyStaysAt200Units16)
{
    env_ApplyFileValues();
    env_Reset();
    // The default is stored as a raw 200, about 0.003 of a unit in 16.16, whereas a sky_height key
    // of 200 would store 200 << 16.
    EXPECT_EQ(EnvSettings.skyHeight, 200);
}

TEST_F(EnvTest, FirstTickStepsTheGeneratorAndTheFlickerByHand)
{
    // env_Reset is left out here because its 255 ticks would move the generator away from the seed
    // that the hand calculation starts from.
    env_ApplyFileValues();
    env_Tick();
    // 0x12333333 turned left by 9 is 0x66666624 (top bit clear): r = 0x624.
    EXPECT_EQ(EnvSettings.randomState, 0x66666624u);
    EXPECT_EQ(EnvSettings.flickerIndex, 1);
    // f = ((0x624^2 >> 8) + 0) x 256 >> 12 = 9653 x 256 >> 12 = 603.
    EXPECT_EQ(EnvSettings.flickerA[1], 0xFFFF - 2 * 603);
    // The spring: p = 603, out = 603 >> 5 = 18.
    EXPECT_EQ(EnvSettings.flickerB[1], 18);
}

TEST_F(EnvTest, AColourStepMovesAnEighthOfTheRemainder)
{
    env_ApplyFileValues();
    env_Reset();
    EnvColour& c = EnvSettings.cloud;
    c.target = 0;
    // Takes the channels to the target at once, so the fade below starts from exactly 0 and the
    // target set afterwards is all that remains to cover.
    env_InitColour(&c);
    c.target = 0xFF0000;
    env_StepColour(&c);
    EXPECT_EQ(c.channel[2], (255 << 20) >> 3);
    EXPECT_EQ(c.current, 0x200000u) << "31.875 rounds to 32";
    env_StepColour(&c);
    // The second step takes an eighth of what is left, not of the whole way: from 31.875 the
    // remaining 223.125 adds about 27.9, giving about 59.8. The moves shrink as the colour nears
    // its target.
    EXPECT_EQ(c.channel[2], ((255 << 20) >> 3) + (((255 << 20) - ((255 << 20) >> 3)) >> 3));
    // A fade over n ticks limits each step to about 1/n of the way.
    const struct
    {
        int32_t n;
        int32_t step;
    } fades[] = { { 0, 255 << 20 }, { 1, 255 << 20 }, { 100, ((255 << 20) + 50) / 100 } };
    for (const auto& f : fades) {
        env_InitColour(&c);
        c.target = 0;
        c.channel[2] = 0;
        c.target = 0xFF0000;
        // The step limit is worked out from the distance between channel and target, so both must
        // be set before this call. The division rounds to nearest by adding n / 2, and n = 0 is
        // treated like 1 instead of dividing by zero.
        env_FadeColorTo(&c, f.n);
        EXPECT_EQ(c.step[2], f.step) << f.n;
    }
    // This relies on the 100-tick case being the last in the table. An eighth of the way would be
    // 31.875, but the limit of about 2.55 holds the move to that.
    env_StepColour(&c);
    EXPECT_EQ(c.channel[2], ((255 << 20) + 50) / 100) << "the step limit holds the move";
}

TEST_F(EnvTest, DarkeningAndLightLevelScaleTheColours)
{
    env_ApplyFileValues();
    env_Reset();
    EnvColour& c = EnvSettings.cloud; // 0x808080
    // 0x8000 counts as full dark, so 0x4000 takes 128 down to 64 in each channel.
    EnvSettings.darkening = 0x4000;
    env_StepColour(&c);
    EXPECT_EQ(c.current, 0x404040u) << "half dark halves";
    EnvSettings.darkening = 0x9000;
    env_StepColour(&c);
    EXPECT_EQ(c.current, 0u) << "past full dark is black";
    EnvSettings.darkening = 0;
    // Red is 128 x 2 = 256, held at 255; green is 128 / 2 = 64; blue is unchanged at 128. The
    // level is written straight into current and only the cloud colour is stepped, so no fade
    // pulls it back to its own target first.
    EnvSettings.lightLevel.current = 0x802040;
    env_StepColour(&c);
    EXPECT_EQ(c.current, 0xFF4080u) << "each channel times m / 0x40, saturating at 255";
    // The decay runs the darkening down and stops at 0.
    EnvSettings.darkening = 100;
    // 100 - 60 leaves 40, and the next tick would give -20, which must stop at 0 because a
    // negative darkening would brighten the colours.
    EnvSettings.darkeningDecay = 60;
    env_Tick();
    EXPECT_EQ(EnvSettings.darkening, 40);
    env_Tick();
    EXPECT_EQ(EnvSettings.darkening, 0);
}

TEST_F(EnvTest, MixesAndThePushedColoursFollowSunAndSky)
{
    env_ApplyFileValues();
    env_Reset();
    // Sun 0x646440, sky 0x404064: red (100 x 181 + 64 x 257) >> 8 = 134,
    // blue (64 x 181 + 100 x 257) >> 8 = 145; with 90: 99 and 122.
    EXPECT_EQ(EnvSettings.sunSkyMix1, 0x868691u);
    EXPECT_EQ(EnvSettings.sunSkyMix2, 0x63637Au);
    EXPECT_EQ(RenderEnvLights[0], 0x404040u);
    EXPECT_EQ(RenderEnvLights[1], 0x868691u);
    EXPECT_EQ(RenderEnvLights[2], 0x63637Au);
    // The light level 0x40 per channel scales the dynamic lights by 1.0.
    EXPECT_FLOAT_EQ(LightChannelScale[0], 1.0f);
    EXPECT_FLOAT_EQ(LightChannelScale[2], 1.0f);
}

TEST_F(EnvTest, ScalarsFadeAThirtySecondAStepAndFogAndSunCoverKeepTheirLimits)
{
    env_ApplyFileValues();
    env_Reset();
    EnvironmentSettings& e = EnvSettings;
    e.fovTarget = e.fov + 0x10000;
    e.fogDistanceTarget = e.fogDistance + 0x1000000;
    e.fogDistanceStep = 0x10000;
    e.sunCoverTarget = 50 << 16;
    e.sunCoverStep = 0;
    const int32_t fov = e.fov, fog = e.fogDistance;
    env_Tick();
    // Adding 31 before the shift rounds the step up: with only 1 left to go, (1 + 31) >> 5 is
    // still 1, while a bare shift would give 0 and the fade would never arrive.
    EXPECT_EQ(e.fov, fov + ((0x10000 + 31) >> 5));
    // A thirty-second of the 256 units to go would be 8 units, so it is the step limit of 1 unit
    // that decides.
    EXPECT_EQ(e.fogDistance, fog + 0x10000);
    EXPECT_EQ(e.sunCover, 0) << "no step limit, no move";
}

TEST_F(EnvTest, NearFogBlendsTheSkyFogIntoTheFog)
{
    Keys("fog_rgb 0 0 0\nskyfog_rgb 200 200 200\nfog_level 100\n");
    env_ApplyFileValues();
    env_Reset();
    // Limit 1024: at or below 256 units the sky fog is the fog colour.
    EXPECT_EQ(EnvSettings.skyFog.current, 0u);
    // Current and target are set together so that the tick does not move the distance. The weight
    // is (384 - 256) / (512 - 256) = 1/2, and half of 200 over black fog is 100, or 0x64.
    EnvSettings.fogDistance = EnvSettings.fogDistanceTarget = 384 << 16; // halfway from 256 to 512
    env_Tick();
    EXPECT_EQ(EnvSettings.skyFog.current, 0x646464u);
    // Beyond 512 units the blend is over and the sky fog shows its own colour, 200 = 0xC8.
    EnvSettings.fogDistance = EnvSettings.fogDistanceTarget = 600 << 16;
    env_Tick();
    EXPECT_EQ(EnvSettings.skyFog.current, 0xC8C8C8u);
}

TEST_F(EnvTest, LightningFlashesOnItsCountdownAndThunders)
{
    env_ApplyFileValues();
    env_Reset();
    EnvSettings.lightningColour = 0x808080;
    EnvSettings.lightningA = 16;
    for (int i = 0; i < 6; i++)
        env_Tick(); // 16 -> 10
    EXPECT_EQ(EnvSettings.sky.flash, 0x646464u) << "128 x 200 >> 8";
    // The flash is weighted by what it lights: 200 for the sky, 100 for both fogs (128 x 100 >> 8
    // = 50) and 50 for the ambient light (25), with nothing for the sun.
    EXPECT_EQ(EnvSettings.fog.flash, 0x323232u);
    EXPECT_EQ(EnvSettings.skyFog.flash, 0x323232u);
    EXPECT_EQ(EnvSettings.ambient.flash, 0x191919u);
    EXPECT_EQ(EnvSettings.sun.flash, 0u);
    // The sky is 0x404064 at rest, and adding 0x64 to each channel gives 0xA4, 0xA4 and 0xC8.
    EXPECT_EQ(EnvSettings.sky.current, 0xA4A4C8u) << "the flash adds to the colour";
    for (int i = 0; i < 10; i++)
        env_Tick();
    EXPECT_EQ(EnvSettings.lightningA, 0);
    EXPECT_EQ(EnvSettings.sky.flash, 0u);
    EXPECT_EQ(Thunders(65536, 0), 1);
    env_Tick();
    EXPECT_EQ(snd_RecordCount(), 1) << "a finished countdown stays quiet";
    // The second countdown runs on its own and flashes at other counts: full strength at 31,
    // weaker at 28. Its thunder is the one at distance 10.0 and pan 100.
    EnvSettings.lightningB = 32;
    env_Tick(); // 31
    EXPECT_EQ(EnvSettings.sky.flash, 0x646464u);
    for (int i = 0; i < 3; i++)
        env_Tick(); // 28
    EXPECT_EQ(EnvSettings.sky.flash, 0x4B4B4Bu) << "128 x 150 >> 8";
    for (int i = 0; i < 28; i++)
        env_Tick();
    EXPECT_EQ(Thunders(655360, 100), 1);
}

TEST_F(EnvTest, AnEarthquakeJoltsThePeopleForItsTicks)
{
    // The jolt moves entries of OItems, so the world has to be running before the quake ticks.
    ASSERT_EQ(worldtest_StartWorld(), 0);
    // A non-zero type marks slot 3 as occupied. Slot 4 keeps type 0 and serves as the free slot
    // that must not move.
    OItems[3].type_index = 1;
    OItems[3].place.x = 1000 << 16;
    OItems[3].place.y = 1000 << 16;
    env_ApplyFileValues();
    // Set after env_ApplyFileValues, which would clear it. Of the three ticks below, two jolt and
    // the third finds the count at 0, hence the bounds of two jolts.
    EnvSettings.quakeTicks = 2;
    env_Tick();
    env_Tick();
    env_Tick();
    EXPECT_EQ(EnvSettings.quakeTicks, 0);
    // Each jolt is at most 63 in x and 4 x 128 in y.
    EXPECT_NE(OItems[3].place.x, 1000 << 16);
    EXPECT_LE(OItems[3].place.x - (1000 << 16), 2 * 63);
    EXPECT_LE(std::abs(OItems[3].place.y - (1000 << 16)), 2 * 512);
    EXPECT_EQ(OItems[4].place.x, 0) << "a free slot stays still";
    worldtest_EndWorld();
}

TEST_F(EnvTest, ApplyToViewPushesChangedFogAndSkyHeightOnce)
{
    env_ApplyFileValues();
    env_Reset();
    svclog_Clear();
    snd_ClearRecord();
    env_ApplyToView();
    EXPECT_EQ(RenderView.fogStart, 0.5f);
    EXPECT_EQ(RenderView.fogEnd, 1024.0f);
    EXPECT_FLOAT_EQ(Sky.height, 200.0f / 65536.0f) << "the unscaled default height reaches the sky layer";
    // Both values are ones that a push would replace, so finding them still there after the second
    // call proves that nothing was written.
    RenderView.fogEnd = 0.0f;
    Sky.height = 7.0f;
    env_ApplyToView();
    EXPECT_EQ(RenderView.fogEnd, 0.0f) << "an unchanged fog is not pushed again";
    EXPECT_EQ(Sky.height, 7.0f) << "nor an unchanged sky height";
}

TEST_F(EnvTest, WaterCrossingFindsThePointAtTheWaterHeight)
{
    EnvSettings.waterHeight = 0;
    // The water lies 10 above the lower point on a span of 20, so the crossing is halfway: x = 10,
    // y = -20.
    const FixedVec low { 0, 0, -10 << 16 }, high { 20 << 16, -40 << 16, 10 << 16 };
    FixedVec out { 1, 2, 3 };
    env_WaterCrossing(&low, &high, &out);
    EXPECT_EQ(out.x, 10 << 16);
    EXPECT_EQ(out.y, -20 << 16);
    EXPECT_EQ(out.z, 0);
    // The odd values are put back before each call, so an untouched result can be told from a
    // computed one.
    out = { 1, 2, 3 };
    env_WaterCrossing(&high, &low, &out);
    EXPECT_EQ(out.x, 10 << 16) << "the lower point is the start either way";
    const FixedVec above1 { 0, 0, 5 << 16 }, above2 { 0, 0, 9 << 16 }, level { 7, 7, 0 };
    out = { 1, 2, 3 };
    env_WaterCrossing(&above1, &above2, &out);
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.z, 3);
    // Equal heights would mean a division by a zero span, so the function leaves the output alone
    // even though the points lie exactly at the water height.
    env_WaterCrossing(&level, &level, &out);
    EXPECT_EQ(out.z, 3) << "no vertical span";
}

TEST_F(EnvTest, ToolStoresTheStartedBlockAndRefusesABlockOfAnotherSize)
{
    Write("t.trn", "sun_rgb 1 2 3\n");
    Write("e.env", "fog_level 77\ntimeofday dawn\n");
    ASSERT_EQ(filestest_RunTool("envtool store " + dir + "/t.trn " + dir + "/e.env " + dir + "/b.bin"), 0);
    // Repeats in this process what the tool did in its own. The bytes can match because the
    // generator starts from a fixed seed and env_Reset runs a fixed number of ticks.
    env_LoadFile((dir + "/t").c_str(), (dir + "/e").c_str(), nullptr);
    env_ApplyFileValues();
    env_Reset();
    const std::string bytes = test_ReadFile(dir + "/b.bin");
    ASSERT_EQ(bytes.size(), (size_t)ENV_BLOCK_SIZE);
    const std::vector<uint8_t> mine = Stored();
    EXPECT_EQ(memcmp(bytes.data(), mine.data(), ENV_BLOCK_SIZE), 0);
    EXPECT_EQ(WordAt(mine, 612), 77u << 16) << "the fog distance of a started mission";
    EXPECT_EQ(filestest_RunTool("envtool block " + dir + "/b.bin > " + dir + "/out.txt"), 0);
    EXPECT_NE(
        test_ReadFile(dir + "/out.txt").find("fog            type 1 distance 77.0000"), std::string::npos);
    // The .trn text is not 2764 bytes long, and the size is what tells a stored block from any
    // other file.
    EXPECT_EQ(filestest_RunTool("envtool block " + dir + "/t.trn 2>/dev/null"), 1);
    EXPECT_EQ(filestest_RunTool("envtool store " + dir + "/none.trn " + dir + "/c.bin 2>/dev/null"), 1);
}

// ---- the environment in the running game ----
//
// The whole game runs once a process: the run is a forked child (a death
// test that exits 0) that leaves what it saw in a file the test then reads.

struct GameEnv
{
    // Counts frames of the game loop state alone. Above zero it also tells ChildFrame that the
    // mission has been played, so a change of state then means it is over.
    int32_t gameFrames;
    int32_t fovAtFirstFrame; // 16.16 degrees
    int32_t fogAtFirstFrame;
    int32_t skyHeightAtFirstFrame;
    int32_t fogFileAtFirstFrame;
    char skyMap1[ENV_NAME];
    int32_t flickerIndexFirst, flickerIndexLast;
    uint32_t randomFirst, randomLast;
    int32_t skyLayerReady; // maps, material and both buffers at the first frame
    float skyLayerHeight;
};

// Filled in the forked child. The parent's copy stays empty, which is why the test reads the
// separate result handed back by gamerun_Run.
GameEnv g_env;

// Runs once per frame in the child. Frames before the mission are ignored, the first mission frame
// records the starting values, each mission frame refreshes the "last" values, and the first frame
// after the mission asks the game to quit.
void ChildFrame()
{
    if (StateStack.current != &GameLoopState) {
        if (g_env.gameFrames > 0) frontend_RequestQuit();
        return;
    }
    const int32_t f = ++g_env.gameFrames;
    if (f == 1) {
        g_env.fovAtFirstFrame = EnvSettings.fov;
        g_env.fogAtFirstFrame = EnvSettings.fogDistance;
        g_env.skyHeightAtFirstFrame = EnvSettings.skyHeight;
        g_env.fogFileAtFirstFrame = EnvSettings.fogDistanceFile;
        memcpy(g_env.skyMap1, EnvSettings.skyMap1, ENV_NAME);
        g_env.flickerIndexFirst = EnvSettings.flickerIndex;
        g_env.randomFirst = EnvSettings.randomState;
        g_env.skyLayerReady
            = Sky.texture1 && Sky.texture2 && Sky.material && Sky.vertexBuffer && Sky.indexBuffer;
        g_env.skyLayerHeight = Sky.height;
    }
    // Overwritten on every frame, so the values of the final mission frame are the ones that
    // remain.
    g_env.flickerIndexLast = EnvSettings.flickerIndex;
    g_env.randomLast = EnvSettings.randomState;
    gamerun_QuitMission(f, 40);
    gamerun_QuitMission(f, 2000);
}

// Built on the game run fixture and not on EnvTest, so the environment checked below is set up by
// the game's own start and not by a SetUp here.
class EnvInTheGame : public GameRunTest
{
};

TEST_F(EnvInTheGame, MissionStartSetsTheEnvironmentUpAndEveryUpdateTicksIt)
{
    GameEnv r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_env, &r, "env.run"));
    // The first and last values can differ only if the mission ran for a while, so a run that
    // ended early fails here with a clear cause.
    ASSERT_GT(r.gameFrames, 10);
    // The terrain's definition read the starter terrain's files over the
    // defaults ("fog_level 700", "sky_height 220" in data/terrain/starter.txt),
    // its mission start made them the current values.
    EXPECT_STREQ(r.skyMap1, "cld_day1.pcx");
    EXPECT_EQ(r.fovAtFirstFrame, 0x500000);
    EXPECT_EQ(r.fogAtFirstFrame, 700 << 16);
    EXPECT_EQ(r.fogFileAtFirstFrame, 700 << 16);
    EXPECT_EQ(r.skyHeightAtFirstFrame, 220 << 16);
    // The cloud layer took the starter content's two maps and the height.
    EXPECT_EQ(r.skyLayerReady, 1);
    EXPECT_EQ(r.skyLayerHeight, 220.0f);
    // The tick runs every update: the flicker index and the generator move on.
    EXPECT_NE(r.flickerIndexLast, r.flickerIndexFirst);
    EXPECT_NE(r.randomLast, r.randomFirst);
}

} // namespace

namespace {

TEST_F(EnvTest, FlickerIndexMovesWithThePlace)
{
    const int32_t U = 65536;
    EnvSettings.flickerIndex = 10;
    EXPECT_EQ(env_FlickerIndex(0, 0, 0), 10);
    EXPECT_EQ(env_FlickerIndex(0, 0, U), 12) << "one unit up: 2";
    EXPECT_EQ(env_FlickerIndex(U, 0, 0), 14) << "one unit along x: 4";
    EXPECT_EQ(env_FlickerIndex(0, U, 0), 14) << "one unit along y: 4";
    EXPECT_EQ(env_FlickerIndex(64 * U, 0, 0), 10) << "256 steps round";
    // A negative place steps backwards, 10 - 4 = 6; the final mask keeps the index inside the 256
    // table entries on either side of zero.
    EXPECT_EQ(env_FlickerIndex(-U, 0, 0), 6);
    // The shifts must keep the sign: INT32_MIN gives -131072 for x and y at 4 steps a unit and
    // -65536 for z at 2. Each is a multiple of 256, so the index comes back to 10.
    EXPECT_EQ(env_FlickerIndex(INT32_MIN, INT32_MIN, INT32_MIN), (10 - 131072 - 131072 - 65536) & 255);
}

} // namespace
