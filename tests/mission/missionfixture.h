// What the mission tests share: a clean host-side mission (no events, empty
// pools, empty logs) and small builders for event records.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/transport.h"
#include "audio/sound.h"
#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/loaderr.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "hud/hud.h"
#include "mission/dlg.h"
#include "mission/event.h"
#include "mission/missionsound.h"
#include "mp/server.h"
#include "poolfixture.h"
#include "soldiers/waypoint.h"
#include "support/partfixture.h"
#include "support/files_env.h"
#include "support/worldfixture.h"
#include "terrain/particles/particle.h"
#include "weapons/farp.h"
#include "world/area.h"
#include "world/world.h"

// An event refers to its triggers and actions by first index and count in the lists loaded along
// with it, so the indices must match the order in which a test passes them to LoadEvents.
inline MissionEvent Ev(uint8_t flags, uint32_t firstTrigger, int8_t triggers, uint32_t firstAction,
    int8_t actions, int16_t delay = 0, int16_t repeat = 0)
{
    MissionEvent e {};
    e.flags = flags;
    e.firstTrigger = firstTrigger;
    e.triggerCount = triggers;
    e.firstAction = firstAction;
    e.actionCount = actions;
    e.delay = delay;
    e.repeatInterval = repeat;
    return e;
}

inline EventTrigger Trig(
    int32_t type, int32_t subType, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0, uint8_t flags = 0)
{
    EventTrigger t {};
    t.flags = flags;
    t.type = type;
    t.subType = subType;
    t.arg1 = a1;
    t.arg2 = a2;
    t.arg3 = a3;
    return t;
}

inline EventAction Act(int32_t type, int32_t kind, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0,
    int32_t a4 = 0, int32_t a5 = 0)
{
    // The values are given by position, so this line has to follow the order of the fields in
    // EventAction; the type comes after a leading field set to 0.
    return EventAction { 0, type, kind, a1, a2, a3, a4, a5 };
}

// V[n] += 1: the firing counter of the stepping tests.
inline EventAction Count(int32_t n)
{
    return Act(5, 4, n);
}

// V[n] == value: a trigger whose truth the test sets through V[n].
inline EventTrigger VarIs(int32_t n, int32_t value, uint8_t flags = 0)
{
    return Trig(4, 1, n, value, 0, flags);
}

// The bounds are given as x pair and then y pair, in the same 16.16 units as the objects'
// positions.
inline MissionArea Area(int32_t id, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax, uint8_t flags = 0)
{
    MissionArea a {};
    a.id = id;
    a.xMin = xMin;
    a.xMax = xMax;
    a.yMin = yMin;
    a.yMax = yMax;
    a.flags = flags;
    return a;
}

// Uses the real section writer, so the tests load their events from the same byte layout that the
// loader reads.
inline std::vector<uint8_t> Section(
    const std::vector<MissionEvent>& e, const std::vector<EventTrigger>& t, const std::vector<EventAction>& a)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    event_WriteSection(
        &b, e.data(), (int32_t)e.size(), t.data(), (int32_t)t.size(), a.data(), (int32_t)a.size());
    // The bytes are copied out before the buffer is released, as the pointer must not be used
    // after that.
    std::vector<uint8_t> out(bytebuf_GetData(&b), bytebuf_GetData(&b) + bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return out;
}

inline int LoadEvents(
    const std::vector<MissionEvent>& e, const std::vector<EventTrigger>& t, const std::vector<EventAction>& a)
{
    // Returns the loader's result, which is 0 on success; callers should assert on it before they
    // step an event.
    std::vector<uint8_t> bytes = Section(e, t, a);
    return event_LoadBytes(bytes.data(), bytes.size(), nullptr);
}

// Compiles a string-table source into storage and makes it the mission's table.
inline void SetMissionStrings(const std::string& source, std::vector<uint8_t>* storage)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    // A failed ASSERT returns from this helper only, and the calling test goes on, then without
    // the new table.
    ASSERT_EQ(text_CompileSource(source.data(), source.size(), &b, nullptr, 0), 0);
    storage->assign(bytebuf_GetData(&b), bytebuf_GetData(&b) + bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    ASSERT_EQ(text_CheckBlock(storage->data(), storage->size()), 0);
    // The table is not a copy but points into the caller's storage, so that vector must neither be
    // resized nor go away while texts are still looked up.
    MissionTextTable = (TextResource*)storage->data();
}

// Each test starts from a known state because the mission code works on globals. A derived fixture
// that overrides SetUp has to call this one first.
class MissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the pools do not start, the rest of the set-up is skipped and the test body does not
        // run.
        ASSERT_EQ(pools_Start(), 0);
        event_Clear();
        world_ClearAreas();
        svclog_Clear();
        sys_ClearLoadErrors();
        memset(MissionVars, 0, sizeof MissionVars);
        memset(MissionHeaderBytes, 0, sizeof MissionHeaderBytes);
        PlayerActionFlags = 0;
        MissionOver = 0;
        MissionOutcome = 0;
        // This is the host role with a local player; a client is (1, 0, 0). Removals and ending
        // the mission depend on it.
        worldtest_SetRole(0, 1, 1);
        GameOptionFlags = 0;
        HudViewState = 0;
        FarpServiceFlag = 0;
        transport_Reset();
        player_ClearWaypoints();
        partfixture_Reset();
        dlg_Clear();
        GameSettings.DialogueLevel = 255;
    }
    void TearDown() override
    {
        // By now the test's local string storage is gone, so the pointer into it is dropped before
        // anything else can use it.
        MissionTextTable = nullptr;
        event_Clear();
        dlg_Clear();
        // The pools are started first and ended last, so they exist while the events and dialogs
        // are cleared.
        pools_End();
    }
};
