// The HUD's 3-D power-up models in the running game: the starter mission
// from WinMain, drawn on the OpenGL device at 1024 x 768. The player holds
// a carbine; when he comes to hold power-up 1 (a reserve of ammunition
// class 22) its model, the gold star of "hudfx.def", shows in the first
// cell at the view's left, four cells (4 x 76 rows) down from the top;
// with a low reserve it blinks (shown in 24 of every 32 updates), and
// without it, or with the gun display off, nothing is drawn there. The
// cell's picture is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/gamestate.h"
#include "core/settings.h"
#include "hud/hud.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"

namespace {

constexpr int32_t W = 1024, H = 768;
// The first cell: a tenth of the view across and down, four cells down.
constexpr RefShotRect kCell = { 0, 4 * (H / 10), W / 10 - 1, 5 * (H / 10) - 1 };
constexpr int32_t kPower = 22; // CLASS_POWER1
constexpr int32_t kNone = 30, kHeld = 40, kLow = 50, kOff = 120, kQuit = 140;

struct ModelRun
{
    int32_t gameFrames, menuFrames;
    int32_t read;
    uint32_t drawnNone, drawnHeld, drawnOff; // HudModelsDrawn at those frames
    int32_t lowFrames, lowShown; // frames of the low reserve, and those with the model
    int32_t cellChanged; // pixels of the cell that differ with the star from without
    RefShot held;
};
ModelRun g_run;
std::vector<uint32_t> g_without;

void Frame()
{
    ModelRun& r = g_run;
    if (!gamerun_InMission(r.gameFrames, &r.menuFrames)) return;
    const int32_t f = ++r.gameFrames;
    // As the load-out would, the body gets a carbine in hand: the HUD draws
    // its models only for a player holding a weapon.
    if (f == 3 && LocalPlayer.body && !player_CurrentSlot() && LocalPlayer.slots) {
        WeaponSlot* carbine
            = wpnslots_AddType(LocalPlayer.slots, wpn_FindByName("WPN_CARBINE"), LocalPlayer.body);
        if (ObjWeaponWords* w = objw_Of(LocalPlayer.body)) w->currentSlot = carbine;
    }
    int32_t w = 0, h = 0;
    if (f == kNone) {
        r.drawnNone = HudModelsDrawn;
        g_without = gamerun_ReadBackBuffer(&w, &h);
        r.read = w == W && h == H;
        LocalPlayer.reserves[kPower] = 50;
    }
    if (f == kHeld) {
        r.drawnHeld = HudModelsDrawn;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        r.read &= w == W && h == H;
        if (r.read) {
            r.held = refshot_Check(px, W, H, kCell, "hud_powerup_cell", 48);
            r.cellChanged = refshot_CountChanged(g_without, px, W, kCell, 40);
        }
        LocalPlayer.reserves[kPower] = 10;
    }
    // The frame's draw has run once this callback comes: its record is
    // this frame's.
    if (f > kLow && f <= kLow + 64) {
        r.lowFrames++;
        r.lowShown += (HudModelsDrawn >> 1) & 1;
    }
    if (f == kLow + 64) {
        LocalPlayer.reserves[kPower] = 50;
        GameSettings.showgun &= ~1;
    }
    if (f == kOff) r.drawnOff = HudModelsDrawn;
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class HudModelRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        GameRunTest::TearDown();
    }
};

TEST_F(HudModelRun, AHeldPowerUpShowsItsModelInItsCellAndALowOneBlinks)
{
    gamerun_UseOpenGl(6);
    ModelRun r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_run, &r, "hudmodel.run"));
    ASSERT_GE(r.gameFrames, kQuit) << "the mission ran";
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.drawnNone & 0x1FEu, 0u) << "no power-up held, none drawn";
    EXPECT_EQ(r.drawnHeld & 0x1FEu, 0x2u) << "power-up 1 held: its model";
    EXPECT_GT(r.cellChanged, 300) << "the star fills part of its cell";
    EXPECT_EQ(r.held.found, 1);
    EXPECT_LE(r.held.differing, r.held.pixels / 50);
    // A reserve of 10 blinks: shown in 24 of every 32 updates, one update a
    // frame here.
    ASSERT_EQ(r.lowFrames, 64);
    EXPECT_GE(r.lowShown, 44);
    EXPECT_LE(r.lowShown, 52);
    EXPECT_EQ(r.drawnOff, 0u) << "the gun display off: no HUD model";
}

} // namespace
