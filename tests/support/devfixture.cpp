/*
 * Builds one ready world for device tests and takes it down again. The start goes from an empty
 * world through the sine table, the item rows and the ammunition rows to flat ground, and sets the
 * tick, option and role globals last; any failure returns -1 at once. The other helpers look rows
 * up in the loaded tables, so they need a start that returned 0.
 */
#include "support/devfixture.h"

#include <gtest/gtest.h>

#include <string>

#include "core/netgame.h"
#include "core/rand.h"
#include "mp/server.h"
#include "support/queryworld.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "terrain/env.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

// The plain definition text with CR LF line ends, as the data build stores it.
static bool CopyIn(const char* from, const char* to)
{
    std::string text = test_ReadFile(std::string(KVQ_DATA_DIR) + "/defs/" + from);
    if (text.empty()) return false;
    std::string crlf;
    // A CR goes in only before an LF that has none, so "a\nb" gains one and text already in CR LF
    // form passes unchanged.
    for (char c : text) {
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
        crlf += c;
    }
    return test_WriteFile(to, crlf);
}

int devtest_Start()
{
    if (worldtest_StartWorld() != 0) return -1;
    math_InitSinTable();
    if (!CopyIn("items.txt", "items.def") || !CopyIn("ammo.txt", "ammo.def")) {
        ADD_FAILURE() << "cannot copy the definitions from " << KVQ_DATA_DIR;
        return -1;
    }
    item_LoadDefs("items.def", 0);
    // Index 0 counts as not found in devtest_Item and devtest_Ammo, so a table of one row would
    // hold nothing a test could use.
    if (ItemDefCount < 2) {
        ADD_FAILURE() << "items.def read " << ItemDefCount << " definitions";
        return -1;
    }
    item_BindAll();
    ammo_LoadDefs("ammo.def", 0);
    if (AmmoDefCount < 2) {
        ADD_FAILURE() << "ammo.def read " << AmmoDefCount << " definitions";
        return -1;
    }
    ammo_FindKillZones();
    round_ClearAll();
    if (terraintest_Flat(0) != 0) return -1;
    EnvSettings.waterHeight = U(-100);
    WorldTick.tickCount = 0;
    GameOptionFlags = 0;
    worldtest_SetRole(0, 1, 1);
    return 0;
}

void devtest_End()
{
    round_ClearAll();
    terraintest_Clear();
    ammo_FreeDefs();
    worldtest_SetRole(0, 0, 0);
    worldtest_EndWorld();
}

int32_t devtest_Item(int32_t shortId)
{
    int32_t i = item_FindById(shortId);
    EXPECT_GT(i, 0) << "no item " << shortId;
    return i;
}

int32_t devtest_Ammo(const char* name)
{
    int32_t i = ammo_FindIndex(name);
    EXPECT_GT(i, 0) << "no ammunition " << name;
    return i;
}

Dcb* devtest_Launch(const char* ammo, const Orient& at, Dcb* shooter)
{
    Orient place = at;
    RoundLaunch l = {};
    l.launchPoint = &place;
    l.shooter = shooter;
    l.ammo = devtest_Ammo(ammo);
    l.weapon = round_NoSpread();
    const int32_t slot = round_Create(&l);
    return slot == ROUND_NONE ? nullptr : &round_GetPool()[slot];
}

Dcb* devtest_Put(Dcb* pool, int32_t slot, int32_t* used, int32_t shortId)
{
    Dcb* o = &pool[slot];
    o->type_index = devtest_Item(shortId);
    o->def = &ItemDefs[o->type_index];
    o->event_handler = o->def->event_handler;
    o->hit_points = 5;
    // The used count only grows: slot 4 with a count of 2 makes it 5, and a lower slot leaves it
    // alone.
    if (*used < slot + 1) *used = slot + 1;
    return o;
}
