// A game controller in the running game, started headless from WinMain on
// the starter mission with the virtual controller (KVQ_CONTROLLER=virtual)
// and the recording haptic backend (KVQ_HAPTIC=test).
//
// The pilot has the joystick and force feedback on. Start-up finds the
// virtual stick, and the options see it (present, throttle, rudder, force
// feedback). In the mission the stick pushed forward walks the player, by
// the input pass's joystick rows; its trigger (button 1) fires the carbine
// the player holds. Force feedback reaches the device: its five effects
// are made at start-up, and a hit written into the request record plays a
// jolt at the next update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/ffb.h"
#include "core/joystick.h"
#include "frontend/keys.h"
#include "frontend/profile.h"
#include "mp/csaction.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/dinputtest.h"
#include "soldiers/command.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "world/dcb.h"

namespace {

struct StickResult
{
    int32_t gameFrames, menuFrames;
    int32_t present, throttle, rudder, forceFeedback; // what the options read
    int32_t joystickOn;
    int32_t armed;
    double stillMoved, pushedMoved; // world units over the same number of frames
    int32_t shotsIdle, shotsTrigger, playersShots;
    int32_t effectsMade; // effect creations the device saw
    int32_t joltsBefore, joltsAfterHit; // constant-force parameter calls
    int32_t joltMagnitude;
};

StickResult g_stick;
Orient g_from;

double MovedSince(const Orient& from)
{
    const Dcb* b = LocalPlayer.body;
    if (!b) return -1;
    return std::hypot((b->place.x - from.x) / 65536.0, (b->place.y - from.y) / 65536.0);
}

int32_t Count(int32_t op, DWORD kind)
{
    int32_t n = 0;
    for (int32_t i = 0; i < dinputtest_CallCount(); i++) {
        const DinputTestCall* c = dinputtest_Call(i);
        if (c->op == op && (kind == 0 || c->kind == kind)) n++;
    }
    return n;
}

// Still for 40 frames, then the stick forward for 40, then the trigger held.
const int32_t kArm = 3, kStill = 20, kPush = 60, kRelease = 100, kTrigger = 110, kTriggerUp = 140, kHit = 150,
              kCheck = 155;

void StickFrame()
{
    if (!gamerun_InMission(g_stick.gameFrames, &g_stick.menuFrames)) return;
    const int32_t f = ++g_stick.gameFrames;
    if (f == 1) {
        g_stick.present = ProfileJoystickPresent;
        g_stick.throttle = ProfileJoystickThrottle;
        g_stick.rudder = ProfileJoystickRudder;
        g_stick.forceFeedback = ProfileJoystickForceFeedback;
        g_stick.joystickOn = ProfileSettings.joystickEnabled;
        g_stick.effectsMade = Count(DITEST_CREATE, 0);
    }
    if (f == kArm) g_stick.armed = gamerun_ArmWithCarbine() != nullptr;
    if (f == kStill && LocalPlayer.body) g_from = LocalPlayer.body->place;
    if (f == kPush) {
        g_stick.stillMoved = MovedSince(g_from);
        g_from = LocalPlayer.body ? LocalPlayer.body->place : Orient {};
        dinput_SetVirtualAxis(1, -32768); // pushed away: forward
    }
    if (f == kRelease) {
        g_stick.pushedMoved = MovedSince(g_from);
        dinput_SetVirtualAxis(1, 0);
        roundrep_Clear();
    }
    if (f == kTrigger) {
        g_stick.shotsIdle = roundrep_Count();
        dinput_SetVirtualButton(0, 1);
    }
    if (f == kTriggerUp) {
        dinput_SetVirtualButton(0, 0);
        g_stick.shotsTrigger = roundrep_Count() - g_stick.shotsIdle;
        for (int32_t i = 0; i < roundrep_Count(); i++)
            if (roundrep_At(i)->shooter == LocalPlayer.body) g_stick.playersShots++;
    }
    if (f == kHit) {
        g_stick.joltsBefore = Count(DITEST_SET, DIEFT_CONSTANTFORCE);
        dinputtest_ClearCalls();
        // What the damage code writes when the player is hit.
        ForceRequest.hitTrigger = 255;
        ForceRequest.hitStrength = 0x40;
        ForceRequest.hitDirection = 0;
    }
    if (f == kCheck) {
        g_stick.joltsAfterHit = Count(DITEST_SET, DIEFT_CONSTANTFORCE);
        for (int32_t i = 0; i < dinputtest_CallCount(); i++)
            if (dinputtest_Call(i)->op == DITEST_SET && dinputtest_Call(i)->kind == DIEFT_CONSTANTFORCE)
                g_stick.joltMagnitude = dinputtest_Call(i)->magnitude;
    }
    gamerun_QuitMission(f, kCheck + 5);
    gamerun_QuitMission(f, 3000);
}

class ControllerRun : public GameRunTest
{
protected:
    void SetUp() override
    {
        GameRunTest::SetUp();
        setenv("KVQ_CONTROLLER", "virtual", 1);
        setenv("KVQ_HAPTIC", "test", 1);
    }
    void TearDown() override
    {
        unsetenv("KVQ_CONTROLLER");
        unsetenv("KVQ_HAPTIC");
        GameRunTest::TearDown();
    }
};

// The pilot file: the default bindings (fire on button 1), the joystick and
// its force feedback on, as the options leave them.
void WriteStickPilot()
{
    cmd_BuildTable();
    keys_BuildDefaultsFromTable();
    profile_InitPilots();
    Pilots[0].joystickOn = 1;
    Pilots[0].forceFeedback = 1;
    gamerun_SavePilots();
}

TEST_F(ControllerRun, TheStickWalksThePlayerTheTriggerFiresAndForceFeedbackReachesTheDevice)
{
    WriteStickPilot();
    StickResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, StickFrame, g_stick, &r, "stick.run"));
    ASSERT_GT(r.gameFrames, kCheck) << "the mission did not run";
    EXPECT_EQ(r.present, 1) << "start-up did not find the virtual controller";
    EXPECT_EQ(r.throttle, 1);
    EXPECT_EQ(r.rudder, 1);
    EXPECT_EQ(r.forceFeedback, 1);
    EXPECT_EQ(r.joystickOn, 1);
    ASSERT_EQ(r.armed, 1) << "the player has no carbine";

    EXPECT_LT(r.stillMoved, 0.1) << "the player walked with the stick centred";
    EXPECT_GT(r.pushedMoved, 1.0) << "the stick pushed forward did not walk the player";

    EXPECT_EQ(r.shotsIdle, 0);
    EXPECT_GT(r.shotsTrigger, 0) << "the trigger did not fire";
    EXPECT_GT(r.playersShots, 0);

    EXPECT_EQ(r.effectsMade, 5) << "start-up made no effects on the device";
    EXPECT_GT(r.joltsBefore, 0) << "start-up's stop of all effects did not reach the device";
    EXPECT_EQ(r.joltsAfterHit, 1) << "the hit played no jolt";
    EXPECT_EQ(r.joltMagnitude, 10000); // (2^22 * (0x40 << 16)) >> 22, clamped to full
}

} // namespace
