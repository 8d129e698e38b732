// A hosted network game of a few players with bodies in the people pool,
// for the tests of the game rules, deaths, spawns and relays.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/netgame.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "mission/score.h"
#include "mp/clientmsg.h"
#include "mp/relay.h"
#include "mp/reportcheck.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace rulestest {

struct Sent
{
    uint8_t id;
    std::string payload;
};

inline std::vector<Sent> Queued(int32_t slot, uint8_t id)
{
    std::vector<Sent> out;
    for (QueuedMessage* m = PlayerSlots[slot].channel.pending.first; m; m = m->next)
        if (m->id == id) out.push_back({ m->id, std::string((const char*)m->payload, m->length) });
    return out;
}

inline void ClearQueues()
{
    for (PlayerSlot& s : PlayerSlots)
        while (s.channel.pending.first)
            channel_ReleaseNode(s.channel.pending.first);
}

// Item definitions by index: 1 the soldier, then markers and things the
// tests place (ids set by each test through Def()).
class GameTest : public ::testing::Test
{
protected:
    ItemDef items[16] = {};
    ScoreRulesBlock rules[GAME_TYPES] = {};
    int32_t itemCount = 2;

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_StartSession(1000, 1, 1, 0); // a dedicated network server
        memset(items, 0, sizeof items);
        items[1].id = 1;
        items[1].kind = ITEM_PERSON;
        items[1].hp = 100;
        items[1].score = 10;
        ItemDefs = items;
        ItemDefCount = 2;
        score_SetDefaults(rules);
        ScoreRules = rules;
        cfgfile_SetDefaults();
        GameSettings.maxplayers = 6;
        GameSettings.dedicated = 1;
        GameSettings.time_limit = 0;
        GameSettings.deathmes = 1;
        server_Init();
        server_SetGameState(3);
        relay_Reset();
        svclog_Clear();
    }
    void TearDown() override
    {
        server_Shutdown();
        server_SetGameState(0);
        ScoreRules = nullptr;
        ItemDefs = nullptr;
        ItemDefCount = 0;
        ServerGameType = GT_COOP;
        worldtest_EndSession();
        worldtest_EndWorld();
    }
    // An item definition of that id and kind; its index.
    int32_t Def(int32_t id, int32_t kind)
    {
        items[itemCount].id = id;
        items[itemCount].kind = kind;
        ItemDefCount = itemCount + 1;
        return itemCount++;
    }
    // A player in the game with body OItems[body] on a team at (x, y) units.
    PlayerSlot* Join(const char* name, int32_t body, int32_t team, int32_t x = 0, int32_t y = 0)
    {
        JoinRecord r = {};
        r.netId = 100 + (uint32_t)body;
        r.classId = 5;
        r.name = name;
        PlayerSlot* s = server_PlayerAdd(&r);
        if (!s) return nullptr;
        server_SetSlotState(s, SLOT_IN_GAME);
        Dcb* d = &OItems[body];
        d->type_index = 1;
        d->def = &items[1];
        d->hit_points = 100;
        d->team = (int16_t)team;
        d->flags |= DCB_PLAYER_BODY;
        d->place.x = x << 16;
        d->place.y = y << 16;
        if (OItemCount <= body) OItemCount = body + 1;
        s->object = d;
        s->team = (uint8_t)team;
        rules_ResetSlot(s);
        return s;
    }
    // An object of the definition in a pool at (x, y) units.
    Dcb* Put(Dcb* pool, int32_t* used, int32_t defIndex, int32_t x, int32_t y, int32_t team)
    {
        Dcb* m = worldtest_PutObject(pool, used, &items[defIndex], x << 16, y << 16, 0);
        m->type_index = defIndex;
        m->team = (int16_t)team;
        return m;
    }
    Dcb* Marker(int32_t defIndex, int32_t x, int32_t y, int32_t team = 0)
    {
        return Put(MarkerItems, &MarkerCount, defIndex, x, y, team);
    }
    Dcb* Moving(int32_t defIndex, int32_t x, int32_t y, int32_t team = 0)
    {
        return Put(MItems, &MItemCount, defIndex, x, y, team);
    }
};

} // namespace rulestest
