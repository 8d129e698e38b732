// The AI vehicle tests' definition files: a ".aip" written in the keyed
// form the game reads (the head and the scrambled text), by the library's
// own writer.
#pragma once
#include <string>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "support/testfs.h"

inline bool aivtest_WriteKeyed(const std::string& path, const std::string& plain)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    const bool ok = cfg_BuildKeyedDef(plain.data(), plain.size(), DEFKEY_AIDEF, &b) == 0
        && test_WriteFile(path, std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b)));
    bytebuf_Release(&b);
    return ok;
}

#include <cstring>

#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// The live rounds of the ring whose shooter is that object (air flares
// only, or every round).
inline int32_t aivtest_LiveRounds(const Dcb* shooter, bool flaresOnly = false)
{
    int32_t n = 0;
    Dcb* pool = round_GetPool();
    for (int32_t i = 0; pool && i < 512; i++)
        if (round_IsLive(&pool[i]) && round_Shooter(&pool[i]) == shooter && (!flaresOnly || round_IsAirFlare(&pool[i])))
            n++;
    return n;
}

// An object already put in its pool slot made a placed AI vehicle: side,
// placement, hit points 100, AI data naming the definition (at most 15
// characters), and its class init.
inline void aivtest_Place(Dcb* o, const char* aip, int8_t side, const Orient& at)
{
    o->side = side;
    o->place = at;
    o->hit_points = 100;
    ItemAiData* ai = dcb_AllocAiData(o);
    if (!ai) return;
    memset(ai->ai_name, 0, sizeof ai->ai_name);
    memcpy(ai->ai_name, aip, strnlen(aip, sizeof ai->ai_name - 1));
    o->def->init_handler(o);
}

#include <gtest/gtest.h>

#include "ai/aivbrain.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"

// A clean world with the game's own items and ammunition (devfixture.h),
// this machine the server of a game of one, and the AI vehicle storage
// empty before and after.
class AivWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        worldtest_SetRole(0, 1, 1);
        aiveh_ResetAll();
    }
    void TearDown() override
    {
        aiveh_ResetAll();
        worldtest_SetRole(0, 0, 0);
        devtest_End();
    }
};
