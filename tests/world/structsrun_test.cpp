// The starter mission's structures in the running game: the whole game
// starts headless from WinMain on the starter mission. Once it runs, the
// door of the house with a working door is touched as the collision code
// touches it (its trigger's bit in the house's touch mask, then the touch
// event): the world tick swings it open over its second and, touched again,
// shut. The watch tower then takes hits as rounds deal them (the last-hit
// record, then the hit event) from the top down: each section breaks off
// and falls as the world tick moves it, and when the last one above the base
// goes the tower is destroyed. The reeds have loaded their node models.
#include <gtest/gtest.h>

#include <cstring>

#include "core/gamestate.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "support/gamerun.h"
#include "weapons/roundhit.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/move.h"
#include "world/structs.h"
#include "world/tgrp.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;
enum
{
    HITS = 6,
    HIT_EVERY = 40,
    FIRST_HIT = 300,
};
// Top section first, two hits of 8 a part: the second takes it past 14.
const int32_t kHitParts[HITS] = { 3, 3, 2, 2, 1, 1 };

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t found; // bit 0 house, 1 tower, 2 reeds
    int32_t doorRecord; // the house's first door record
    int32_t touchFrame, openFrame, openProgress;
    int32_t midState; // the door's state halfway through opening
    int32_t closeTouchFrame, closedFrame, closedProgress;
    int32_t reedModels; // node models the reeds loaded (of 2)
    int32_t reedsBound; // the reeds carry the swaying class's handler
    uint32_t maskAfter[HITS]; // the tower's part mask after each hit
    int32_t sectionsAfter[HITS]; // broken-off sections in the world
    uint32_t flagsAfter[HITS];
    int32_t hitPointsAfter[HITS];
    int32_t firstSectionLowest; // lowest part of the first section
    int32_t firstSectionPush; // its tip push
    int32_t topZ; // the first section's height when it broke
    int32_t sectionsLanded; // sections that lay down and burned out
    int32_t lowestSectionZ; // lowest height a section reached
    uint32_t finalFlags;
    int32_t finalHitPoints;
};

RunResult g_run;
Dcb* g_house;
Dcb* g_tower;
int32_t g_quitFrom;

Dcb* FindStatic(int32_t shortId)
{
    for (int32_t i = 0; i < DItemCount; i++)
        if (DItems[i].def && DItems[i].def->id == shortId) return &DItems[i];
    return nullptr;
}

int32_t CountSections(int32_t* landed, int32_t* lowest)
{
    int32_t n = 0;
    for (int32_t i = 0; i < MItemCount; i++) {
        const Dcb& o = MItems[i];
        if (o.type_index == 0 || o.def != (g_tower ? g_tower->def : nullptr)) continue;
        n++;
        if (landed && o.move_fn == nullptr) (*landed)++;
        if (lowest && o.place.z < *lowest) *lowest = o.place.z;
    }
    return n;
}

void Touch(Dcb* house)
{
    coll_DoorTouchMask(house) = 1; // the trigger of door 0
    house->event_handler(house, DCBEV_TOUCHED, 0);
}

void Doors(int32_t f)
{
    RunResult& r = g_run;
    const DoorPart* p = door_Part(g_house->first_door);
    if (!p) return;
    if (f == 5) {
        Touch(g_house);
        r.touchFrame = f;
    }
    if (r.touchFrame && !r.openFrame && p->state == DOOR_OPENING && p->progress >= U / 2 && !r.midState)
        r.midState = p->state;
    if (r.touchFrame && !r.openFrame && p->state == DOOR_OPEN) {
        r.openFrame = f;
        r.openProgress = p->progress;
    }
    if (r.openFrame && f == r.openFrame + 20) {
        Touch(g_house);
        r.closeTouchFrame = f;
    }
    if (r.closeTouchFrame && !r.closedFrame && f > r.closeTouchFrame && p->state == DOOR_CLOSED) {
        r.closedFrame = f;
        r.closedProgress = p->progress;
    }
}

void Tower(int32_t f)
{
    RunResult& r = g_run;
    const int32_t k = (f - FIRST_HIT) / HIT_EVERY;
    if (f >= FIRST_HIT && (f - FIRST_HIT) % HIT_EVERY == 0 && k < HITS) {
        RoundHit* h = round_GetLastHit();
        memset(h, 0, sizeof *h);
        h->part = kHitParts[k];
        h->damage = 8;
        h->orient[0] = 0x20000000;
        g_tower->event_handler(g_tower, DCBEV_HIT, 0);
        r.maskAfter[k] = g_tower->part_mask;
        r.sectionsAfter[k] = CountSections(nullptr, nullptr);
        r.flagsAfter[k] = g_tower->flags;
        r.hitPointsAfter[k] = g_tower->hit_points;
        if (r.sectionsAfter[k] == 1 && !r.topZ) {
            for (int32_t i = 0; i < MItemCount; i++)
                if (MItems[i].type_index && MItems[i].def == g_tower->def) {
                    r.firstSectionLowest = MItems[i].work_storage[1];
                    r.firstSectionPush = MItems[i].class_block.class_word[7];
                    r.topZ = MItems[i].place.z;
                }
        }
    }
}

void ChildFrame()
{
    RunResult& r = g_run;
    if (!gamerun_InMission(r.gameFrames, &r.menuFrames)) return;
    const int32_t f = ++r.gameFrames;
    if (f == 3) {
        g_house = FindStatic(4003);
        g_tower = FindStatic(4004);
        Dcb* reeds = FindStatic(3002);
        r.found = (g_house ? 1 : 0) | (g_tower ? 2 : 0) | (reeds ? 4 : 0);
        if (g_house) r.doorRecord = g_house->first_door;
        if (reeds) {
            r.reedModels = (tgrp_NodeModel(reeds, 0) ? 1 : 0) + (tgrp_NodeModel(reeds, 1) ? 1 : 0);
            r.reedsBound = reeds->event_handler == tgrp_Event;
        }
        if (g_tower) r.lowestSectionZ = g_tower->place.z + 100 * U;
    }
    if (g_house && f >= 5) Doors(f);
    if (g_tower && f >= FIRST_HIT) Tower(f);
    const int32_t end = FIRST_HIT + HITS * HIT_EVERY + 400;
    if (!g_quitFrom && f == end) {
        if (g_tower) {
            r.finalFlags = g_tower->flags;
            r.finalHitPoints = g_tower->hit_points;
            CountSections(&r.sectionsLanded, &r.lowestSectionZ);
        }
        g_quitFrom = f;
    }
    gamerun_QuitMission(f, g_quitFrom);
    gamerun_QuitMission(f, 4000);
}

class StructsRun : public GameRunTest
{
};

TEST_F(StructsRun, TheHouseDoorOpensAndClosesAndTheTowerBreaksPartByPartUntilDestroyed)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "structs.run"));
    ASSERT_GE(r.gameFrames, 3) << "the mission did not run";
    ASSERT_EQ(r.found, 7) << "the house, the tower and the reeds are in the starter mission";

    // The door: open_rate 1 second is 1057 a tick, 62 ticks to open.
    ASSERT_GE(r.doorRecord, 0) << "the house got its door record";
    ASSERT_GT(r.openFrame, 0) << "the door never opened";
    EXPECT_EQ(r.midState, DOOR_OPENING);
    EXPECT_EQ(r.openProgress, U);
    EXPECT_GE(r.openFrame - r.touchFrame, 62);
    EXPECT_LE(r.openFrame - r.touchFrame, 62 + 30) << "a frame runs no update now and then";
    ASSERT_GT(r.closedFrame, 0) << "the door never closed";
    EXPECT_EQ(r.closedProgress, 0);
    EXPECT_GE(r.closedFrame - r.closeTouchFrame, 62);

    EXPECT_EQ(r.reedModels, 2);
    EXPECT_EQ(r.reedsBound, 1);

    // The tower: a part breaks on its second hit of 8 (16 > 14).
    const uint32_t masks[HITS] = { 0x0, 0x8, 0x8, 0xC, 0xC, 0xE };
    const int32_t sections[HITS] = { 0, 1, 1, 2, 2, 3 };
    for (int i = 0; i < HITS; i++) {
        EXPECT_EQ(r.maskAfter[i], masks[i]) << "hit " << i;
        EXPECT_EQ(r.sectionsAfter[i], sections[i]) << "hit " << i;
    }
    for (int i = 0; i < HITS - 1; i++) {
        EXPECT_FALSE(r.flagsAfter[i] & DCB_NOT_ALIVE) << "hit " << i;
        EXPECT_EQ(r.hitPointsAfter[i], 100) << "hit " << i;
    }
    EXPECT_EQ(r.firstSectionLowest, 3);
    EXPECT_EQ(r.firstSectionPush, 0xB60B600) << "one part shown: 16 degrees";
    // The last section above the base goes: the tower is destroyed.
    EXPECT_TRUE(r.flagsAfter[HITS - 1] & DCB_NOT_ALIVE);
    EXPECT_EQ(r.hitPointsAfter[HITS - 1], 0);
    EXPECT_TRUE(r.finalFlags & DCB_NOT_ALIVE);
    EXPECT_EQ(r.finalHitPoints, 0);
    EXPECT_EQ(r.sectionsLanded, 3) << "every section lay down and burned out";
}

} // namespace
