// The environment key-file writer: the keys it writes read back to the same
// file values, and what the keys cannot express is left to the reader's
// defaults.
#include "terrain/envkeys.h"

#include <gtest/gtest.h>

#include <string>

#include "core/bytebuf.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "terrain/env.h"

namespace {

// Writes the keys of the global EnvSettings, so callers set that up first, and returns them as
// text. A failed write is recorded without stopping the test. The text is copied by byte count,
// which needs no terminator, and before the release, while the data still belongs to the buffer.
std::string Written(int32_t timeOfDay)
{
    ByteBuffer out;
    bytebuf_Init(&out);
    EXPECT_EQ(env_WriteKeys(&EnvSettings, timeOfDay, &out), 0);
    std::string text((const char*)bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
    bytebuf_Release(&out);
    return text;
}

TEST(EnvKeys, WrittenKeysReadBackToTheSameFileValues)
{
    filestest_Setup();
    const std::string dir = filestest_Dir("envkeys");
    env_SetDefaults();
    EnvironmentSettings& e = EnvSettings;
    e.sun.file = 0x6E6950;
    e.ambient.file = 0x303030;
    e.fog.file = 0x96AAC8;
    e.skyFog.file = 0xC0C0FF; // the default: fog_rgb must not carry over it
    e.terrainColour = 0xFF00FF;
    e.waterColour = 0x285A78;
    e.sunSlope = -12;
    e.skyHeightFile = 220 << 16;
    e.skySpeedFile = 3 * 1024;
    e.waterHeight = 16 * 32768;
    // 32769 / 65536: a writer that rounded this to 0.5 would read back as 0x8000 and fail the
    // check.
    e.waterOpacity = 0x8001; // 0.5000152587890625
    e.fogDistanceFile = 700 << 16;
    e.fogType = 2;
    str_Copy(e.skyMap2, sizeof e.skyMap2, "night.pcx");
    str_Copy(e.starModel, sizeof e.starModel, "mystars.3di");
    // A copy by value, since e refers to the global that the defaults and the load overwrite.
    const EnvironmentSettings before = e;
    ASSERT_TRUE(test_WriteFile(dir + "/k.env", Written(4)));
    // Back to the defaults, and the time code to 0, so that a changed value can only have come
    // through the file.
    env_SetDefaults();
    TimeOfDayCode = 0;
    // The path is given without the .env under which the keys were written.
    ASSERT_EQ(env_LoadFile(nullptr, (dir + "/k").c_str(), nullptr), 0);
    EXPECT_EQ(e.sun.file, before.sun.file);
    EXPECT_EQ(e.ambient.file, before.ambient.file);
    EXPECT_EQ(e.fog.file, before.fog.file);
    EXPECT_EQ(e.skyFog.file, 0xC0C0FFu);
    EXPECT_EQ(e.terrainColour, before.terrainColour);
    EXPECT_EQ(e.terrainInverse, 0x808080u); // made by the reader from the colour
    EXPECT_EQ(e.waterColour, before.waterColour);
    EXPECT_EQ(e.sunSlope, -12);
    EXPECT_EQ(e.skyHeightFile, 220 << 16);
    EXPECT_EQ(e.skySpeedFile, 3 * 1024);
    EXPECT_EQ(e.waterHeight, 16 * 32768);
    EXPECT_EQ(e.waterOpacity, 0x8001);
    EXPECT_EQ(e.fogDistanceFile, 700 << 16);
    EXPECT_EQ(e.fogType, 2);
    // Not set above, so the default name has to survive the write and the load.
    EXPECT_STREQ(e.skyMap1, "cld_day1.pcx");
    EXPECT_STREQ(e.skyMap2, "night.pcx");
    EXPECT_STREQ(e.starModel, "mystars.3di");
    EXPECT_EQ(TimeOfDayCode, 4);
}

TEST(EnvKeys, WhatTheKeysCannotSayIsLeftOut)
{
    env_SetDefaults(); // the sky height's default is 200 unscaled
    const std::string text = Written(0);
    EXPECT_EQ(text.find("sky_height"), std::string::npos) << text;
    EXPECT_EQ(text.find("timeofday"), std::string::npos) << text;
    // With the line end in the search, 1024 must be the whole number: fog_level 10240 would not
    // match.
    EXPECT_NE(text.find("fog_level 1024\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("sun_rgb 100 100 64\r\n"), std::string::npos) << text;
}

} // namespace
