// What the script tests share: a clean script state and world, and
// compiling from strings.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../poolfixture.h"
#include "core/gamestate.h"
#include "core/svclog.h"
#include "mission/event.h"
#include "mission/script/wac.h"
#include "mp/server.h"
#include "terrain/env.h"
#include "terrain/weather.h"
#include "world/area.h"
#include "world/world.h"

// The words compiled from one text (no end mark), compile state reset first.
inline std::vector<uint32_t> CompileWords(const std::string& text, int* result = nullptr)
{
    wac_ResetCompiler();
    int32_t cursor = 0;
    int r = wac_Compile("m.wac", &cursor, WAC_CODE_LIMIT, text.data(), (int32_t)text.size());
    if (result) *result = r;
    return std::vector<uint32_t>(WacCode, WacCode + cursor);
}

inline uint32_t Arg(uint32_t table, uint32_t index)
{
    return wac_Arg(table, index);
}

class WacTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(pools_Start(), 0);
        world_ClearZones();
        world_ClearAreas();
        event_Clear();
        svclog_Clear();
        WacLookups = WacNameLookups {};
        WacErrorHook = nullptr;
        MissionOutcome = 0;
        MissionEndCode = 0;
        env_SetDefaults();
        weather_Clear();
        memset(GameVars, 0, sizeof GameVars);
    }
    void TearDown() override
    {
        wac_Free();
        WacLookups = WacNameLookups {};
        WacErrorHook = nullptr;
        event_Clear();
        pools_End();
    }
    // Loads one mission script (no "game.wac") and runs its first pass.
    void Load(const std::string& text)
    {
        wac_LoadSources(nullptr, 0, "m.wac", text.data(), (int32_t)text.size());
    }
    // Runs passes until "ticks" reaches t.
    void RunTo(int32_t t)
    {
        while (WacTicks < t)
            for (int i = 0; i < 64; i++)
                wac_Tick();
    }
};
