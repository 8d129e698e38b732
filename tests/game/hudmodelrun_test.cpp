// The HUD's 3-D power-up models in the running game: the starter mission
// from WinMain, drawn on the OpenGL device at 1024 x 768. The player holds
// a carbine; when he comes to hold power-up 1 (a reserve of ammunition
// class 22) its model, the gold star of "hudfx.def", shows in the first
// cell at the view's left, four cells (4 x 76 rows) down from the top;
// with a low reserve it blinks (shown in 24 of every 32 updates), and
// without it, or with the gun display off, nothing is drawn there. The
// cell's picture is kept.
// The HUD model of "hudfx.def" (thin green marks framing the view) is drawn
// over the whole view while the player holds a weapon: a frame drawn
// without it (its handle put aside for that frame) and one with it differ
// at its top-left bracket corner and along its heading tape, and not in the
// middle of the view, where the player aims.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/gamestate.h"
#include "core/settings.h"
#include "hud/hud.h"
#include "hud/huddef.h"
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
// The HUD model's marks, in pixels at 1024 x 768 (a model unit is 512
// pixels from the middle, half the view's width): the top-left bracket
// corner at (-0.645, 0.465) with its two arms 0.0975 long, the heading tape
// at y 0.555 from x -0.27 to 0.27, and the middle of the view round the
// crosshair (above the soldier who walks in front), clear of marks.
constexpr RefShotRect kCorner = { 170, 136, 240, 206 };
constexpr RefShotRect kTape = { 362, 76, 662, 112 };
constexpr RefShotRect kMiddle = { 432, 284, 592, 404 };
constexpr int32_t kBare = 20; // the frame drawn without the HUD model
constexpr int32_t kNone = 30, kHeld = 40, kLow = 50, kOff = 120, kQuit = 140;

struct ModelRun
{
    int32_t gameFrames, menuFrames;
    int32_t read;
    uint32_t drawnNone, drawnHeld, drawnOff; // HudModelsDrawn at those frames
    int32_t lowFrames, lowShown; // frames of the low reserve, and those with the model
    int32_t cellChanged; // pixels of the cell that differ with the star from without
    RefShot held;
    uint32_t drawnBare; // HudModelsDrawn of the frame without the HUD model
    int32_t cornerChanged, tapeChanged, middleChanged; // pixels, without to with
    RefShot tape;
};
ModelRun g_run;
std::vector<uint32_t> g_without, g_bare;
ModelHeader* g_hudModel;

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
    if (f == kBare - 1) {
        g_hudModel = HudModels.handles[0];
        HudModels.handles[0] = nullptr;
    }
    if (f == kBare) {
        HudModels.handles[0] = g_hudModel;
        r.drawnBare = HudModelsDrawn;
        g_bare = gamerun_ReadBackBuffer(&w, &h);
    }
    if (f == kNone) {
        r.drawnNone = HudModelsDrawn;
        g_without = gamerun_ReadBackBuffer(&w, &h);
        r.read = w == W && h == H && g_bare.size() == g_without.size();
        if (r.read) {
            r.cornerChanged = refshot_CountChanged(g_bare, g_without, W, kCorner, 40);
            r.tapeChanged = refshot_CountChanged(g_bare, g_without, W, kTape, 40);
            r.middleChanged = refshot_CountChanged(g_bare, g_without, W, kMiddle, 40);
            r.tape = refshot_Check(g_without, W, H, kTape, "hud_model_tape");
        }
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
    // Both tests look at the one run of the mission.
    static const ModelRun& Run()
    {
        static ModelRun r = {};
        static bool ran = false;
        if (!ran) {
            ran = true;
            gamerun_UseOpenGl(6);
            if (!gamerun_Run({ "kvq", "/w" }, Frame, g_run, &r, "hudmodel.run")) r.gameFrames = -1;
        }
        return r;
    }
};

TEST_F(HudModelRun, AHeldPowerUpShowsItsModelInItsCellAndALowOneBlinks)
{
    const ModelRun& r = Run();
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

TEST_F(HudModelRun, TheHudModelFramesTheViewAndLeavesItsMiddleClear)
{
    const ModelRun& r = Run();
    ASSERT_GE(r.gameFrames, kQuit) << "the mission ran";
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.drawnBare & 1u, 0u) << "its handle put aside: not drawn";
    EXPECT_EQ(r.drawnNone & 1u, 1u) << "a weapon held: the HUD model drawn";
    // The corner's two arms are about 2 x 50 pixels long and 2 to 3 thick;
    // the tape's line is 276 pixels long with 13 ticks.
    EXPECT_GT(r.cornerChanged, 120);
    EXPECT_GT(r.tapeChanged, 500);
    EXPECT_LE(r.middleChanged, 10) << "nothing over where the player aims";
    EXPECT_EQ(r.tape.found, 1);
    EXPECT_LE(r.tape.differing, r.tape.pixels / 50);
}

} // namespace
