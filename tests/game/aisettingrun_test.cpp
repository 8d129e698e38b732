// The mission's AI settings (event action 21: setting a2 for the object with
// mission id a1, further arguments a3 and a4) acting on the running game's
// vehicles and people, headless from WinMain with no input:
//
// "Convoy" (iaconvoy.bms): the jeep (id 401) drives its road east. Held
// (setting 32) it stops where it is and stays; let go (33) it drives on. The
// truck (id 402) set to mode 23 (setting 44, the parked state) stops for
// good, its brain in that state.
//
// "Helicopters" (iahelo.bms): the attack helicopter's (id 601) winch channel
// 0 set to pay out over two seconds (setting 34: value 1, mode 1, 2.0 s in
// 16.16) reaches its full length within three seconds and goes idle; the
// rifleman (id 700), a guard, takes the AI person mover (setting 40, 1) and
// gives it back for his own (40, 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ai/aivbrain.h"
#include "mission/event.h"
#include "soldiers/persontick.h"
#include "support/gamerun.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const double U = 65536.0;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    // convoy
    double jeepAtHold, jeepHeldMoved, jeepAfterRelease;
    int32_t jeepHold, truckState;
    double truckAtMode, truckMoved;
    // helicopters
    int32_t winchMode0, winchAtFull, winchModeAfter, winchRate;
    int32_t moverIsAi, moverBack, guardBefore;
};

RunResult g_run;

Dcb* FindById(int32_t id)
{
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].mission_id == id) return &MItems[i];
    for (int32_t i = 0; i < OItemCount; i++)
        if (OItems[i].type_index != 0 && OItems[i].mission_id == id) return &OItems[i];
    return nullptr;
}

void Setting(int32_t id, int32_t setting, int32_t value, int32_t a3 = 0, int32_t a4 = 0)
{
    EventAction a = {};
    a.type = 21;
    a.kind = setting;
    a.arg1 = id;
    a.arg2 = value;
    a.arg3 = a3;
    a.arg4 = a4;
    event_RunAction(&a);
}

double Dist(const Dcb* o, double x, double y)
{
    return std::hypot(o->place.x / U - x, o->place.y / U - y);
}

// Hold at 300; the jeep rolls to rest (its speed falls by a 64th a tick) and
// is measured from 600 to 800; let go at 800.
const int32_t kHold = 300, kSettled = 600, kRelease = 800, kConvoyEnd = 1100;
double g_x, g_y, g_tx, g_ty;

void ConvoyFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* jeep = FindById(401);
    Dcb* truck = FindById(402);
    if (!jeep || !truck) {
        gamerun_QuitMission(f, 10);
        return;
    }
    if (f == kHold) {
        Setting(401, 32, 1);
        r.jeepHold = aiveh_Brain(jeep) ? aiveh_Brain(jeep)->hold : -1;
        Setting(402, 44, AIST_GROUND_PRETTY);
    }
    if (f == kSettled) {
        g_x = jeep->place.x / U;
        g_y = jeep->place.y / U;
        g_tx = truck->place.x / U;
        g_ty = truck->place.y / U;
    }
    if (f > kSettled && f <= kRelease) r.jeepHeldMoved = std::max(r.jeepHeldMoved, Dist(jeep, g_x, g_y));
    if (f > kSettled) r.truckMoved = std::max(r.truckMoved, Dist(truck, g_tx, g_ty));
    if (f == kRelease) Setting(401, 33, 0);
    if (f == kConvoyEnd) {
        r.jeepAfterRelease = Dist(jeep, g_x, g_y);
        r.truckState = aiveh_Brain(truck) ? aiveh_Brain(truck)->current_state : -1;
    }
    gamerun_QuitMission(f, kConvoyEnd + 1);
    gamerun_QuitMission(f, 3000);
}

const int32_t kWinch = 100, kWinchFull = 100 + 190, kMover = 320, kHeloEnd = 360;

void HelosFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* heli = FindById(601);
    Dcb* man = FindById(700);
    AiVehicleBrain* b = heli ? aiveh_Brain(heli) : nullptr;
    if (!b || !man) {
        gamerun_QuitMission(f, 10);
        return;
    }
    if (f == kWinch) {
        Setting(601, 34, 1, 1, 2 << 16);
        r.winchMode0 = b->winch_mode[0];
        r.winchRate = b->winch_rate[0];
    }
    if (f == kWinchFull) {
        r.winchAtFull = b->winch_position[0];
        r.winchModeAfter = b->winch_mode[0];
    }
    if (f == kMover) {
        r.guardBefore = man->move_fn == org_GuardTick;
        Setting(700, 40, 1);
        r.moverIsAi = man->move_fn == org_Tick;
    }
    if (f == kMover + 10) {
        Setting(700, 40, 0);
        r.moverBack = man->move_fn == org_GuardTick;
    }
    gamerun_QuitMission(f, kHeloEnd);
    gamerun_QuitMission(f, 3000);
}

class AiSettingRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(AiSettingRun, HoldAndModeStopTheConvoysVehicles)
{
    gamerun_Mission = "iaconvoy.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ConvoyFrame, g_run, &r, "aiconvoy.run"));
    ASSERT_GT(r.gameFrames, kConvoyEnd) << "the jeep or the truck was missing";
    EXPECT_EQ(r.jeepHold, 1);
    EXPECT_LT(r.jeepHeldMoved, 0.25) << "the held jeep stayed where it came to rest";
    EXPECT_GT(r.jeepAfterRelease, 5.0) << "let go, it drove on";
    EXPECT_EQ(r.truckState, AIST_GROUND_PRETTY);
    EXPECT_LT(r.truckMoved, 0.25) << "the parked truck stayed";
}

TEST_F(AiSettingRun, WinchPaysOutAndTheGuardTakesThePersonMover)
{
    gamerun_Mission = "iahelo.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, HelosFrame, g_run, &r, "aihelos.run"));
    ASSERT_GT(r.gameFrames, kHeloEnd) << "the helicopter or the rifleman was missing";
    EXPECT_EQ(r.winchMode0, 1);
    EXPECT_EQ(r.winchRate, 524) << "65536 / 2.0 x 0.016";
    EXPECT_EQ(r.winchAtFull, 0x10000) << "paid out whole in 126 ticks";
    EXPECT_EQ(r.winchModeAfter, 0);
    EXPECT_EQ(r.guardBefore, 1);
    EXPECT_EQ(r.moverIsAi, 1);
    EXPECT_EQ(r.moverBack, 1);
}

} // namespace
