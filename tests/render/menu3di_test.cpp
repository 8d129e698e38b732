// The 3-D menu items' arguments, register ramps, click restarts and camera,
// on items made in place (no model file is needed for these).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/input.h"
#include "core/mem.h"
#include "core/sys.h"
#include "platform/platform.h"
#include "render/menu3di.h"
#include "render/models/ctrlreg.h"

namespace {

MenuItem3D MakeItem(std::initializer_list<const char*> args)
{
    MenuItem3D item;
    memset(&item, 0, sizeof item);
    item.fov = 90.0f;
    for (const char* a : args)
        model_Menu3diApplyArg(&item, a);
    return item;
}

const int32_t kSpin = CTRLREG_WEAP_SPIN;

TEST(Menu3diRamp, ALoopingRampStepsOnceARateAndStartsAgain)
{
    MenuItem3D item = MakeItem({ "ctrlreg=SLOT=WEAP_SPIN;TYPE=1;START=0;END=90;DELTA=10;RATE=50;LOOP=1" });
    ASSERT_EQ(item.alwaysCount, 1);
    EXPECT_EQ(item.always[0].reg, kSpin);
    std::vector<int32_t> seen;
    // Every 10 ms for 700 ms: a step at most every 50 ms.
    for (uint32_t t = 1000; t <= 1700; t += 10) {
        const int32_t before = item.always[0].last;
        model_Menu3diStepRamps(&item, 0, 0, t);
        if ((int32_t)item.always[0].last != before) seen.push_back(CtrlRegValues[kSpin] / 65536);
    }
    const std::vector<int32_t> want = { 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 10, 20, 30, 40 };
    EXPECT_EQ(seen, want);
}

TEST(Menu3diRamp, RampsThatDoNotRunLeaveTheirRegister)
{
    struct Case
    {
        const char* arg;
        int32_t steps;
        int32_t want; // the register afterwards, whole units
    };
    const Case cases[] = {
        // No TYPE=: never runs.
        { "CTRLREG=SLOT=WEAP_SPIN;START=0;END=90;DELTA=10;RATE=0", 5, -7 },
        // Without LOOP it stops at its last value (30, then passed).
        { "CTRLREG=SLOT=WEAP_SPIN;TYPE=1;START=0;END=30;DELTA=10;RATE=0", 10, 30 },
        // A falling ramp from its INITIAL value.
        { "CTRLREG=SLOT=WEAP_SPIN;TYPE=x;START=50;END=20;DELTA=-15;INITIAL=50;RATE=0", 10, 20 },
    };
    for (const Case& c : cases) {
        CtrlRegValues[kSpin] = -7 * 65536;
        MenuItem3D item = MakeItem({ c.arg });
        for (int32_t i = 0; i < c.steps; i++)
            model_Menu3diStepRamps(&item, 0, 0, 5000 + (uint32_t)i);
        EXPECT_EQ(CtrlRegValues[kSpin], c.want * 65536) << c.arg;
    }
}

TEST(Menu3diRamp, TheMouseOverTableRunsInsteadOfTheAlwaysOne)
{
    MenuItem3D item = MakeItem({ "CTRLREG=SLOT=WEAP_SPIN;TYPE=1;START=100;END=200;DELTA=1;INITIAL=100;RATE=0",
        "MOUSE_IN_CTRLREG=SLOT=WEAP_SPIN;TYPE=1;START=5;END=9;DELTA=1;INITIAL=5;RATE=0" });
    model_Menu3diStepRamps(&item, 0, 1, 10);
    EXPECT_EQ(CtrlRegValues[kSpin], 5 * 65536);
    model_Menu3diStepRamps(&item, 0, 0, 11);
    EXPECT_EQ(CtrlRegValues[kSpin], 100 * 65536);
    // Drawn full screen (a sprite), the mouse counts for nothing.
    model_Menu3diStepRamps(&item, 1, 1, 12);
    EXPECT_EQ(CtrlRegValues[kSpin], 101 * 65536);
}

TEST(Menu3diRamp, ALeftClickRestartsTheClickRampsOfEveryItem)
{
    // Two listed items; the hook's callback hears the mouse layer's events.
    MenuItem3D a = MakeItem({ "LBUTTON_CTRLREG=SLOT=DOOR_00;TYPE=1;START=0;END=2;DELTA=1;RATE=0" });
    MenuItem3D b = MakeItem({ "LBUTTON_CTRLREG=SLOT=DOOR_00;TYPE=1;START=7;END=8;DELTA=1;RATE=0" });
    a.click[0].current = 99;
    b.click[0].current = 99;
    a.next = &b;
    Menu3diItems = &a;
    SysSettings.mainHeapSize = 1 << 20;
    ASSERT_EQ(mem_CreateMain(), 0);
    input_InitMouse();
    model_Menu3diHookMouse();
    input_MouseEvent(1, 0, WM_MOUSEMOVE, 1); // not a click
    EXPECT_EQ(a.clicked, 0);
    input_MouseEvent(1, 0, WM_LBUTTONDOWN, 1);
    model_Menu3diUnhookMouse();
    input_MouseEvent(1, 0, WM_LBUTTONDOWN, 1); // unhooked: unheard
    input_ClearMouseCallbacks();
    mem_ReleaseAll();
    Menu3diItems = nullptr;
    EXPECT_EQ(a.clicked, 1);
    EXPECT_EQ(b.clicked, 1);
    EXPECT_EQ(a.click[0].current, 0.0f);
    EXPECT_EQ(b.click[0].current, 7.0f);
    // 0, 1, 2 written; then the ramp is past its end and the click is spent.
    std::vector<int32_t> seen;
    for (uint32_t t = 1; t <= 5; t++) {
        model_Menu3diStepRamps(&a, 0, 0, t);
        seen.push_back(CtrlRegValues[CTRLREG_DOOR_00] / 65536);
    }
    EXPECT_EQ(seen, (std::vector<int32_t> { 0, 1, 2, 2, 2 }));
    EXPECT_EQ(a.clicked, 0);
}

TEST(Menu3diArgs, LimitsLightsAndUnknownArguments)
{
    std::vector<const char*> args(10, "CTRLREG=SLOT=WEAP_SPIN;TYPE=1");
    MenuItem3D item = MakeItem({});
    for (const char* a : args)
        model_Menu3diApplyArg(&item, a);
    EXPECT_EQ(item.alwaysCount, MENU3DI_RAMPS) << "a ninth ramp is ignored";
    model_Menu3diApplyArg(&item, "SOUND=boom");
    model_Menu3diApplyArg(&item, "no equals sign");
    EXPECT_EQ(item.mouseInCount + item.clickCount + item.cameraSet, 0);
    // An unknown register name drives LOD_FRAC.
    MenuItem3D other = MakeItem({ "CTRLREG=SLOT=NO_SUCH_REGISTER;TYPE=1" });
    EXPECT_EQ(other.always[0].reg, CTRLREG_LOD_FRAC);
}

TEST(Menu3diCamera, TheItemsCameraLooksFromItsEyeAtItsTarget)
{
    MenuItem3D item = MakeItem({ "CAMERA=X=0;Y=0;Z=-10;TX=0;TY=0;TZ=0" });
    ASSERT_EQ(item.cameraSet, 1);
    Matrix4 c;
    float fov = 0;
    model_Menu3diCamera(&item, &c, &fov);
    EXPECT_EQ(fov, 90.0f) << "no FOV= gives 90 degrees";
    const float want[4][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 0, 0, -10 } };
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(c.m[r][k], want[r][k], 1e-6f) << r << "," << k;
    // From the right (+x) at the origin: forward -x, right +z, up +y.
    MenuItem3D side = MakeItem({ "camera=x=4;y=0;z=0;fov=30" });
    model_Menu3diCamera(&side, &c, &fov);
    EXPECT_EQ(fov, 30.0f);
    const float want2[4][3] = { { 0, 0, 1 }, { 0, 1, 0 }, { -1, 0, 0 }, { 4, 0, 0 } };
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(c.m[r][k], want2[r][k], 1e-6f) << r << "," << k;
}

TEST(Menu3diCamera, WithoutACameraTheItemLooksDownMinusZ)
{
    MenuItem3D item = MakeItem({});
    Matrix4 c;
    float fov = 0;
    model_Menu3diCamera(&item, &c, &fov);
    EXPECT_EQ(fov, 90.0f);
    EXPECT_EQ(c.m[0][0], -1.0f);
    EXPECT_EQ(c.m[1][1], 1.0f);
    EXPECT_EQ(c.m[2][2], -1.0f);
}

} // namespace
