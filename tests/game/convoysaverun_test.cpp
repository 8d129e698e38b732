// A save taken while the "Convoy" vehicles are on the move brings them back
// as they were, through the game's own entry. Run A plays the mission
// (iaconvoy.bms): its jeep and truck drive their road east and the patrol
// boat runs its loop on the lake; F5 saves as the window system delivers it
// while all three are moving, and the game plays on. Run B is a fresh game
// in the same folder: Single Player, Load Game, the slot and Accept load the
// save. A few updates after the save's and again 400 updates later each
// vehicle must be in both runs where the other has it, with the same
// heading and speed, in the same brain state, on the same marker of its
// route and steering for the same heading and speed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

#include "ai/aivbrain.h"
#include "core/gamestate.h"
#include "frontend/frontend.h"
#include "frontend/mislist.h"
#include "game/qendar.h"
#include "platform/testing.h"
#include "support/gamerun.h"
#include "support/loadwalk.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace fs = std::filesystem;

namespace {

enum
{
    kSaveAt = 600, // game frames into run A: every vehicle is moving
    kEarly = 5, // updates after the save's that the runs are compared at
    kLate = 400,
    kLastFrame = 62 * 120,
    PLAT_SC_F5 = PLAT_SC_F1 + 4,
};

const char* const kSave = "0iaconvoy1.bmx";
const int32_t kIds[3] = { 2090, 2091, 2092 }; // jeep, truck, boat

struct Vehicle
{
    int32_t found;
    int32_t x, y, z, yaw, speed, vx, vy;
    int32_t state, next, routeIndex, orderKind, steerHeading, steerSpeed;
};

struct Seen
{
    int32_t gameFrames, menuFrames;
    int32_t base; // the update the save carries on from, -1 before
    int32_t movingAtSave; // run A: vehicles moving on the frame F5 went down
    Vehicle early[3], late[3];
    int32_t done;
};

Seen g_seen;

Dcb* Find(int32_t id)
{
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == id) return &MItems[i];
    return nullptr;
}

void Take(Vehicle out[3])
{
    for (int k = 0; k < 3; k++) {
        Vehicle& v = out[k];
        const Dcb* o = Find(kIds[k]);
        const AiVehicleBrain* b = o ? aiveh_Brain(o) : nullptr;
        if (!o || !b) continue;
        v.found = 1;
        v.x = o->place.x;
        v.y = o->place.y;
        v.z = o->place.z;
        v.yaw = (int32_t)o->place.yaw;
        v.speed = o->class_words_b[0];
        v.vx = o->velocity.x;
        v.vy = o->velocity.y;
        v.state = b->current_state;
        v.next = b->next_state;
        v.routeIndex = b->route_index;
        v.orderKind = b->order_kind;
        v.steerHeading = b->steer.heading;
        v.steerSpeed = b->steer.speed;
    }
}

void Watch()
{
    Seen& s = g_seen;
    if (s.base < 0 || s.done) return;
    const int32_t now = GameLoopValues.updateCounter - s.base;
    if (now == kEarly) Take(s.early);
    if (now == kLate) {
        Take(s.late);
        s.done = 1;
    }
    if (now > kLate) s.done = 1;
}

int32_t g_quitFrom;

void SaveFrame()
{
    Seen& s = g_seen;
    if (StateStack.current != &GameLoopState) {
        if (s.gameFrames > 0 && StateStack.current == &MainMenuState && ++s.menuFrames >= 3) frontend_RequestQuit();
        return;
    }
    const int32_t f = ++s.gameFrames;
    if (f == kSaveAt) {
        for (int32_t id : kIds)
            if (const Dcb* o = Find(id))
                s.movingAtSave += o->place.x != o->prev_place.x || o->place.y != o->prev_place.y;
        gamerun_Key(PLAT_SC_F5, 1);
    }
    if (f == kSaveAt + 1) gamerun_Key(PLAT_SC_F5, 0);
    if (f > kSaveAt && s.base < 0) s.base = loadwalk_SaveBase(kSave);
    Watch();
    if (!g_quitFrom && (s.done || f >= kLastFrame)) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

LoadWalk g_walk;

void LoadFrame()
{
    Seen& s = g_seen;
    // The player picks the convoy in the mission list before Load Game:
    // its saves are the ones the screen offers.
    if (g_walk.step == 1 && StateStack.current != &GameLoopState) {
        const int32_t i = missionlist_Find("iaconvoy.bms");
        if (i >= 0 && MissionList.selected != i) missionlist_Select(i);
    }
    if (!loadwalk_Frame(&g_walk, kLastFrame)) return;
    static int32_t quitFrom;
    const int32_t f = ++s.gameFrames;
    if (f == 1) s.base = loadwalk_SaveBase(kSave);
    Watch();
    if (!quitFrom && (s.done || f >= kLastFrame)) quitFrom = f;
    gamerun_QuitMission(f, quitFrom);
}

class ConvoySaveRun : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        // The mission lies in the folder as well, so that the mission list
        // has it and its saves.
        for (const char* name : { "iaconvoy.bms", "iaconvoy.bin" })
            fs::copy_file(fs::path(KVQ_TOOLS_DIR) / ".." / "data" / "stage" / "resource" / name, name);
        gamerun_Mission = "iaconvoy.bms";
    }
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(ConvoySaveRun, VehiclesSavedOnTheMoveLoadBackToTheSameStates)
{
    Seen a = {};
    g_seen = {};
    g_seen.base = -1;
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, SaveFrame, g_seen, &a, "save.run"));
    ASSERT_TRUE(fs::exists(kSave)) << "F5 saved nothing";
    ASSERT_GT(a.base, 0) << "run A never read its save";
    ASSERT_EQ(a.movingAtSave, 3) << "not every vehicle was moving as the game was saved";
    ASSERT_EQ(a.done, 1) << "run A did not play on to the compare point";

    Seen b = {};
    g_seen = {};
    g_seen.base = -1;
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w", "/l" }, LoadFrame, g_seen, &b, "load.run"));
    ASSERT_EQ(b.base, a.base) << "run B did not play on from the loaded save";
    ASSERT_EQ(b.done, 1) << "run B did not play on to the compare point";

    const char* const names[3] = { "jeep", "truck", "boat" };
    for (int k = 0; k < 3; k++) {
        for (const auto& [when, va, vb] :
            { std::tuple { "just after the save", a.early[k], b.early[k] }, { "400 updates on", a.late[k], b.late[k] } }) {
            SCOPED_TRACE(std::string(names[k]) + ", " + when);
            ASSERT_EQ(va.found, 1) << "run A lost it";
            ASSERT_EQ(vb.found, 1) << "the loaded game has no such vehicle with a brain";
            EXPECT_EQ(vb.x, va.x);
            EXPECT_EQ(vb.y, va.y);
            EXPECT_EQ(vb.z, va.z);
            EXPECT_EQ(vb.yaw, va.yaw) << "heading";
            EXPECT_EQ(vb.speed, va.speed);
            EXPECT_EQ(vb.vx, va.vx);
            EXPECT_EQ(vb.vy, va.vy);
            EXPECT_EQ(vb.state, va.state) << "brain state";
            EXPECT_EQ(vb.next, va.next);
            EXPECT_EQ(vb.routeIndex, va.routeIndex) << "route index";
            EXPECT_EQ(vb.orderKind, va.orderKind);
            EXPECT_EQ(vb.steerHeading, va.steerHeading);
            EXPECT_EQ(vb.steerSpeed, va.steerSpeed);
        }
        // On the move at the first compare point: not a scene at rest.
        EXPECT_NE(a.early[k].steerSpeed, 0) << names[k];
    }
}

} // namespace
