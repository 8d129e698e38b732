// The first-person weapon view: the scope and raise transitions (their step
// counts, when the scope view starts, walking with the scope), the
// re-entry of a scope on a weapon switch, the weapon's placement and the
// sight layers' rectangles.
#include "soldiers/weaponview.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/gamestate.h"
#include "core/math.h"
#include "core/mathrender.h"
#include "frontend/cfgfile.h"
#include "gfx/draw2d.h"
#include "render/models/gpmfile.h"
#include "render/view.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "soldiers/troop.h"
#include "support/gfxtest.h"
#include "support/worldfixture.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// The eyes of a standing body that has not had its first tick: its top over
// its root.
constexpr int32_t kStandingEyes = ORG_TOP_HEIGHT - ORG_ROOT_HEIGHT;

const int32_t ONE = 0x10000;

void SetPos(int32_t* out, int32_t x, int32_t y, int32_t z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

class WeaponView : public ::testing::Test
{
protected:
    Dcb* body = nullptr;
    WeaponType* scoped = nullptr;
    WeaponType* pistol = nullptr;
    WeaponSlot slots[2] {};
    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        math_InitSinTable();
        worldtest_SetRole(0, 1, 1);
        ASSERT_NE(item_NewDef(), nullptr);
        ASSERT_NE(item_NewDef(), nullptr);
        ItemDefs[1].kind = ITEM_PERSON;
        body = &OItems[0];
        body->type_index = 1;
        body->def = &ItemDefs[1];
        body->place = { 10 * ONE, 20 * ONE, 3 * ONE, 0, 0, 0 };
        OItemCount = 1;
        LocalPlayer.body = body;
        // A scoped rifle: hip (0, -8, -10), eye (0, 0, -6).
        scoped = worldtest_Weapon(1, "SCOPED", 3, 0);
        scoped->flags = WF_SCOPED;
        SetPos(scoped->pos, 0, -8, -10);
        SetPos(scoped->viewPos, 0, -8, -10);
        SetPos(scoped->tpos, 0, 0, -6);
        pistol = worldtest_Weapon(2, "PISTOL", 1, 0);
        SetPos(pistol->pos, 10, -6, -8);
        SetPos(pistol->viewPos, 10, -6, -8);
        slots[0].type = scoped;
        slots[1].type = pistol;
        view_ResetScope();
        view_ResetRaise();
        Hold(&slots[0]);
        FollowCamState = FollowCam_t {};
    }
    void TearDown() override
    {
        view_ResetScope();
        view_ResetRaise();
        worldtest_SetRole(0, 0, 0);
        worldtest_EndWorld();
        MissionOver = 0;
        SightRangeStep = 0;
    }
    void Hold(WeaponSlot* s)
    {
        objw_Of(body)->currentSlot = s;
        view_SetScopeSlot(s);
    }
    // Updates until the scope transition stops; the number of them.
    static int32_t StepScopeToEnd()
    {
        int32_t n = 0;
        while (ScopeTransition.active && n < 100) {
            view_FrameStep();
            n++;
        }
        return n;
    }
    static int32_t Offset(const int32_t* from, const int32_t* viewPos, int k)
    {
        return (from[k] - viewPos[k]) * 256;
    }
};

TEST_F(WeaponView, ATransitionStartsOnlyBetweenTwoPositions)
{
    const int32_t zero[6] = {};
    const int32_t a[6] = { 3, 6, 9, 0, 0, 0 };
    const int32_t b[6] = { 0, 0, 3, 1, 2, 3 };
    ViewTransition t {};
    view_StartTransition(&t, 3, zero, b);
    EXPECT_EQ(t.active, 0);
    view_StartTransition(&t, 3, a, zero);
    EXPECT_EQ(t.active, 0);
    view_StartTransition(&t, 3, a, b);
    EXPECT_EQ(t.active, 1);
    EXPECT_EQ(t.step[0], 1.0f);
    EXPECT_EQ(t.step[1], 2.0f);
    EXPECT_EQ(t.step[2], 2.0f);
    EXPECT_EQ(t.current[2], 9.0f);
    EXPECT_EQ(0, memcmp(t.target, b, sizeof b)) << "the six words go with the target";
    // No steps would divide by zero: it arrives in one.
    view_StartTransition(&t, 0, a, b);
    EXPECT_EQ(t.step[0], 3.0f);
    // Without a slot it ends at its first step.
    view_StepTransition(&t);
    EXPECT_EQ(t.active, 0);
}

TEST_F(WeaponView, TheScopeComesUpInFifteenStepsAndItsViewStartsOnArrival)
{
    view_ToggleScope();
    ASSERT_EQ(ScopeTransition.active, 1);
    EXPECT_EQ(ScopeAtHip, 0);
    for (int i = 1; i <= 15; i++) {
        view_ToggleScope(); // ignored while it runs
        view_FrameStep();
        ASSERT_EQ(LocalPlayer.scopeOn, 0) << "step " << i;
        if (i == 14) {
            EXPECT_NE(LocalPlayer.weaponOffset[1], Offset(scoped->tpos, scoped->viewPos, 1));
        }
    }
    // Arrived at the eye after the 15th move: (0 - -8) x 256 and (-6 - -10) x 256.
    EXPECT_EQ(LocalPlayer.weaponOffset[0], 0);
    EXPECT_EQ(LocalPlayer.weaponOffset[1], 8 * 256);
    EXPECT_EQ(LocalPlayer.weaponOffset[2], 4 * 256);
    EXPECT_EQ(ScopeTransition.active, 1) << "it ends on the step after its last move";
    view_FrameStep();
    EXPECT_EQ(ScopeTransition.active, 0);
    EXPECT_EQ(LocalPlayer.scopeOn, 1);
    EXPECT_EQ(player_ScopedZoom(), 1);
    EXPECT_EQ(player_SightedZoom(), 0);

    // Down again from the eye: the scope view ends at once, the weapon takes
    // 15 steps back to the hip.
    view_ToggleScope();
    EXPECT_EQ(LocalPlayer.scopeOn, 0);
    EXPECT_EQ(StepScopeToEnd(), 16);
    EXPECT_EQ(LocalPlayer.weaponOffset[1], 0);
    EXPECT_EQ(LocalPlayer.scopeOn, 0);
    EXPECT_EQ(ScopeAtHip, 1);

    // A weapon without a scope or sight has no toggle.
    Hold(&slots[1]);
    view_ToggleScope();
    EXPECT_EQ(ScopeTransition.active, 0);
}

TEST_F(WeaponView, AWeaponComesUpInThirtyOneStepsOrOneWhenEmplaced)
{
    const struct
    {
        const char* name;
        uint32_t flags;
        int32_t raise;
        int32_t moves;
        int32_t endY; // weaponOffset y at the end
    } cases[] = {
        { "raise", 0, 1, 31, 0 },
        { "raiseEmplaced", WF_EMPLACED, 1, 1, 0 },
        { "lower", 0, 0, 31, (-20 - -6) * 256 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view_ResetRaise();
        pistol->flags = c.flags;
        Hold(&slots[1]);
        view_StartRaise(c.raise);
        ASSERT_EQ(RaiseTransition.active, 1);
        EXPECT_EQ(RaiseTransition.slot, &slots[1]);
        int32_t updates = 0;
        int32_t firstX = 0;
        while (RaiseTransition.active && updates < 100) {
            view_FrameStep();
            if (++updates == 1) firstX = LocalPlayer.weaponOffset[0];
        }
        EXPECT_EQ(updates - 1, c.moves);
        EXPECT_EQ(LocalPlayer.weaponOffset[1], c.endY);
        if (c.raise && c.moves == 31) {
            // From (-100, -20, -300) toward (10, -6, -8): a 31st of 110 in x.
            EXPECT_EQ(firstX, (int32_t)((-100.0f + 110.0f / 31.0f - 10.0f) * 256.0f));
        }
    }
}

TEST_F(WeaponView, WalkingLowersTheScopeAndStandingStillBringsItBack)
{
    view_ToggleScope();
    StepScopeToEnd();
    ASSERT_EQ(LocalPlayer.scopeOn, 1);
    // Walking: 15 moves back to the hip, the scope state kept.
    view_FollowMovement(MOVE_FORWARD);
    EXPECT_EQ(ScopeAtHip, 1);
    for (int i = 0; i < 16; i++) {
        view_FollowMovement(MOVE_FORWARD);
        view_FrameStep();
    }
    EXPECT_EQ(ScopeTransition.active, 0);
    EXPECT_EQ(LocalPlayer.weaponOffset[1], 0);
    EXPECT_EQ(LocalPlayer.scopeOn, 1);
    // Standing: the scope view is off until the weapon is back at the eye.
    view_FollowMovement(0);
    EXPECT_EQ(LocalPlayer.scopeOn, 0);
    EXPECT_EQ(ScopeAtHip, 0);
    for (int i = 0; i < 15; i++) {
        view_FollowMovement(0);
        view_FrameStep();
        EXPECT_EQ(LocalPlayer.scopeOn, 0);
    }
    view_FrameStep();
    EXPECT_EQ(LocalPlayer.scopeOn, 1);
    EXPECT_EQ(LocalPlayer.weaponOffset[1], 8 * 256);
}

TEST_F(WeaponView, AScopedWeaponTakenUpWithTheScopeOnIsAtTheEyeAtOnce)
{
    view_ToggleScope();
    StepScopeToEnd();
    Hold(&slots[1]);
    view_EquipSlot(&slots[1]);
    EXPECT_EQ(ScopeTransition.slot, nullptr) << "a pistol of category 1 has no scope";
    Hold(&slots[0]);
    view_EquipSlot(&slots[0]);
    EXPECT_EQ(ScopeTransition.slot, &slots[0]);
    EXPECT_EQ(ScopeTransition.active, 1);
    EXPECT_EQ(StepScopeToEnd(), 2);
    EXPECT_EQ(LocalPlayer.weaponOffset[2], 4 * 256);
    EXPECT_EQ(LocalPlayer.scopeOn, 1);
}

TEST_F(WeaponView, TheWeaponSitsAtItsPositionBeforeTheEyesWithTheSwayLimited)
{
    // pos x 256 in front of the eyes: 1.0 forward, 0.5 left.
    SetPos(scoped->pos, 256, 128, 0);
    body->place.yaw = 0x40000000u; // facing +y
    FollowCamState.sway[0] = 1000000; // x 1/128 = 7812, held to 1024
    FollowCamState.sway[2] = -128 * 100;
    view_BuildWeaponMatrix();
    const FixedMatrix& m = LocalPlayer.viewMatrix;
    EXPECT_NEAR(m.m[0][3], 10 * ONE - ONE / 2, 4);
    EXPECT_NEAR(m.m[1][3], 20 * ONE + ONE + 1024, 4);
    EXPECT_NEAR(m.m[2][3], 3 * ONE + kStandingEyes - 100, 4);
    EXPECT_NEAR((double)(int32_t)(LocalPlayer.viewOrient.yaw - 0x40000000u), 0, 1 << 12);

    // Airborne: no transition offset and no sway.
    body->flags |= DCB_AIRBORNE;
    LocalPlayer.weaponOffset[0] = 5000;
    view_BuildWeaponMatrix();
    EXPECT_NEAR(m.m[1][3], 20 * ONE + ONE, 4);
    EXPECT_NEAR(m.m[2][3], 3 * ONE + kStandingEyes, 4);
}

TEST_F(WeaponView, SightLayersScaleWithTheDotAndSlideWithTheZero)
{
    // Corners on the 1024 x 768 screen.
    auto layer
        = [&](int32_t i, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int scale, int slide, int32_t v) {
              WpnSight& s = scoped->sights[i];
              s.x = x0;
              s.y = y0;
              s.w = x1;
              s.h = y1;
              s.scale = (uint8_t)scale;
              s.slideOn = (uint8_t)slide;
              s.slide = v;
          };
    layer(0, 0, 0, 1024, 768, 0, 0, 0);
    layer(1, 448, 320, 576, 448, 1, 0, 0);
    layer(2, 500, 300, 524, 340, 0, 1, 10);
    scoped->sightCount = 3;
    scoped->zeroStep = 100;
    const struct
    {
        const char* name;
        int32_t layer, dotSize, zero, rangeStep, zeroStep;
        int32_t rect[4];
    } cases[] = {
        { "plain", 0, 1, 0, 0, 100, { 0, 0, 1024, 768 } },
        { "dot0half", 1, 0, 0, 0, 100, { 480, 352, 544, 416 } },
        { "dot1", 1, 1, 0, 0, 100, { 464, 336, 560, 432 } },
        { "dot2full", 1, 2, 0, 0, 100, { 448, 320, 576, 448 } },
        { "zero2", 2, 1, 2, 0, 100, { 500, 320, 524, 360 } },
        { "zeroOffUp", 2, 1, -1, 0, 100, { 500, 290, 524, 330 } },
        { "rangeStep8", 2, 1, 0, 8, 100, { 500, 320, 524, 360 } },
        // A weapon with no range per zero setting slides nothing.
        { "zeroStep0", 2, 1, 0, 8, 0, { 500, 300, 524, 340 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalPlayer.dotSize = c.dotSize;
        slots[0].zeroSetting = (int8_t)c.zero;
        SightRangeStep = c.rangeStep;
        scoped->zeroStep = c.zeroStep;
        int32_t r[4] = {};
        ASSERT_EQ(view_SightRect(c.layer, r), 1);
        EXPECT_EQ(r[0], c.rect[0]);
        EXPECT_EQ(r[1], c.rect[1]);
        EXPECT_EQ(r[2], c.rect[2]);
        EXPECT_EQ(r[3], c.rect[3]);
    }
    int32_t r[4];
    EXPECT_EQ(view_SightRect(3, r), 0);
    EXPECT_EQ(view_SightRect(-1, r), 0);
    scoped->sightCount = 99; // a count past the record's room
    EXPECT_EQ(view_SightRect(4, r), 0);
}

// The same on the recording device, for the model drawing.
class WeaponViewDraw : public WeaponView
{
protected:
    IDirect3DDevice8* dev = nullptr;
    RenderModel lod {};
    ModelHeader model {};
    int32_t showgun = 0;
    void SetUp() override
    {
        showgun = GameSettings.showgun;
        HWND window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        WeaponView::SetUp();
        dev = gfxtest_OpenDevice(window, &profile, 640, 480);
        ASSERT_NE(dev, nullptr);
        Screen = Screen2D { 640, 480, 0, 0, 639, 479 };
        // A model with no surfaces: the draw itself adds nothing to look at.
        model.lods[0] = &lod;
        scoped->gfx1 = &model;
    }
    void TearDown() override
    {
        GameSettings.showgun = showgun;
        WeaponView::TearDown();
        gfxtest_End();
    }
};

TEST_F(WeaponViewDraw, TheWeaponDrawsInFrontOfTheWorldOnlyWhenShownAndGivesTheViewBack)
{
    const struct
    {
        const char* name;
        int32_t showgun;
        uint32_t flags;
        int32_t nodes;
        uint32_t bodyFlags;
        bool drawn;
    } cases[] = {
        { "shown", 1, 0, 3, 0, true },
        { "hidden", 2, 0, 3, 0, false },
        { "emplacedAlwaysShown", 0, WF_EMPLACED, 3, 0, true },
        { "48nodes", 3, 0, 48, 0, true },
        { "49nodes", 3, 0, 49, 0, false },
        { "dead", 3, 0, 3, DCB_NOT_ALIVE, false },
    };
    Matrix4 view;
    math_Matrix4Identity(&view);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameSettings.showgun = c.showgun;
        scoped->flags = WF_SCOPED | c.flags;
        model.nodeCount = c.nodes;
        body->flags = c.bodyFlags;
        render_SetNearPlane(0.2f);
        render_SetViewport(0, 0, 640, 480);
        render_SetCamera(&view, 90.0f);
        D3DMATRIX before;
        ASSERT_EQ(dev->GetTransform(D3DTS_PROJECTION, &before), D3D_OK);
        const size_t first = d3dtest_CallCount(dev);
        player_DrawWeaponView();
        // In the near depth range, then the world's viewport again.
        EXPECT_EQ(gfxtest_CallsSince(dev, first, D3DOP_SetViewport).size(), c.drawn ? 2u : 0u);
        D3DVIEWPORT8 vp;
        ASSERT_EQ(dev->GetViewport(&vp), D3D_OK);
        EXPECT_EQ(vp.MaxZ, 0.999969482421875f);
        D3DMATRIX after;
        ASSERT_EQ(dev->GetTransform(D3DTS_PROJECTION, &after), D3D_OK);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                EXPECT_NEAR(after.m[i][j], before.m[i][j], 1e-4) << i << j;
        EXPECT_EQ(RenderView.nearPlane, 0.2f);
    }
}

} // namespace
