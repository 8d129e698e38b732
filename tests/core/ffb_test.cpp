// Force feedback on the virtual controller, with the recording haptic
// backend: the effect set created at selection, jolts from the request
// record's triggers, trigger decay, the rumble level, repeated requests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ffb.h"
#include "core/joystick.h"
#include "core/math.h"
#include "core/settings.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/dinputtest.h"

namespace {

// A jolt sends its own direction with the new parameters. DIEP_START makes the same call restart
// the effect, so no separate start is expected after it.
constexpr DWORD kJoltFlags
    = DIEP_DURATION | DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START; // 0x20000141
// A shake sends an envelope in place of a direction, which is the one difference from the jolt
// flags.
constexpr DWORD kShakeFlags
    = DIEP_DURATION | DIEP_ENVELOPE | DIEP_TYPESPECIFICPARAMS | DIEP_START; // 0x20000181

// Brings up the virtual controller with haptic recording on, so a test can drive the ffb functions
// and then read back the calls that reached the device. Tests start with an empty call log and the
// force feedback option on.
class ForceFeedback : public ::testing::Test
{
protected:
    // The order matters: the controller must be attached before input_InitDirectInput, which is
    // where it gets found, as the test without a controller shows by repeating the init after a
    // detach.
    void SetUp() override
    {
        // Directions arrive as angles and are checked as x and y parts, so the sine table has to
        // be filled before a jolt plays.
        math_InitSinTable();
        dinputtest_SetHapticRecording(1);
        ASSERT_EQ(dinput_Create(), 0);
        ASSERT_EQ(dinput_AttachVirtual(), 0);
        input_InitDirectInput(nullptr, nullptr);
        GameSettings.forceFeedback = 1;
        // Drops whatever the set-up itself recorded, so that counts of zero in the tests mean what
        // they say.
        dinputtest_ClearCalls();
    }
    void TearDown() override
    {
        // Undoes SetUp from the top layer down: effects and device go before the input layer and
        // the virtual controller under them. Recording is switched off last.
        ffb_Shutdown();
        ffb_ReleaseDevice();
        input_ReleaseDirectInput();
        dinput_DetachVirtual();
        dinput_Release();
        dinputtest_SetHapticRecording(0);
    }
    // Filters the log by operation and keeps the recorded order. The records are copied, so a
    // result stays usable after dinputtest_ClearCalls.
    static std::vector<DinputTestCall> Calls(int32_t op)
    {
        std::vector<DinputTestCall> out;
        for (int32_t i = 0; i < dinputtest_CallCount(); i++)
            if (dinputtest_Call(i)->op == op) out.push_back(*dinputtest_Call(i));
        return out;
    }
    // Selects the controller and then clears the log, so the five creation calls and the
    // autocentre call do not disturb a test's own counts.
    void Select()
    {
        ASSERT_EQ(ffb_SelectDevice(), 0);
        ffb_Init();
        dinputtest_ClearCalls();
    }
};

TEST_F(ForceFeedback, SelectingCreatesTheFiveEffectsWithAutocentre)
{
    ASSERT_EQ(ffb_SelectDevice(), 0);
    ASSERT_NE(ffb_CurrentEffects(), nullptr);
    ASSERT_EQ(Calls(DITEST_AUTOCENTER).size(), 1u);
    EXPECT_EQ(Calls(DITEST_AUTOCENTER)[0].flags, 1u);
    const std::vector<DinputTestCall> made = Calls(DITEST_CREATE);
    ASSERT_EQ(made.size(), 5u);
    // The creation order is part of the check: two constant forces, a square, a sine, and a second
    // square.
    const DWORD kinds[5]
        = { DIEFT_CONSTANTFORCE, DIEFT_CONSTANTFORCE, DIEFT_SQUARE, DIEFT_SINE, DIEFT_SQUARE };
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(made[i].kind, kinds[i]) << i;
    // The two constant forces are of the same kind, so their duration tells them apart: the steady
    // one never runs out, while the push starts at 1 and gets its real length with each jolt.
    EXPECT_EQ(made[0].duration, DI_INFINITE); // steady
    EXPECT_EQ(made[1].duration, 1u);
    ffb_ReleaseDevice();
    EXPECT_EQ(Calls(DITEST_RELEASE).size(), 5u);
    EXPECT_EQ(ffb_CurrentEffects(), nullptr);
}

TEST_F(ForceFeedback, WithoutAForceFeedbackControllerNothingIsSelected)
{
    // The input layer is taken down and started again after the detach, because it would otherwise
    // still hold the controller found in SetUp.
    input_ReleaseDirectInput();
    dinput_DetachVirtual();
    input_InitDirectInput(nullptr, nullptr);
    EXPECT_EQ(ffb_SelectDevice(), -1);
    ffb_Init();
    ffb_Update(20);
    // The log has been empty since SetUp, so this zero covers the failed selection, the init and
    // the update together.
    EXPECT_EQ(dinputtest_CallCount(), 0);
}

TEST_F(ForceFeedback, TriggersPlayJoltsInOrderAndDecay)
{
    Select();
    // A trigger at 255 fires. Once it has counted down to 245 it plays nothing more, which the
    // second ffb_Update below relies on.
    ForceRequest.hitTrigger = 255;
    ForceRequest.hitStrength = 0x100;
    ForceRequest.hitDirection = 0x40000000; // a quarter turn: sine 1.0, cosine 0
    ForceRequest.triggerR = 255;
    // The argument is a running update count, not an elapsed time: 10 here, then 11 and 400, each
    // measured against the count before.
    ffb_Update(10);
    const std::vector<DinputTestCall> set = Calls(DITEST_SET);
    // Two sets belong to the hit, its push and its shake, and one to triggerR. The hit comes
    // first.
    ASSERT_EQ(set.size(), 3u);
    // Hit: x = (2^22 * (0x100 << 16)) >> 22 = 0x1000000, y = 0; the push
    // lasts half of 100000 us at full strength, the shake half as strong.
    EXPECT_EQ(set[0].kind, (DWORD)DIEFT_CONSTANTFORCE);
    EXPECT_EQ(set[0].flags, kJoltFlags);
    EXPECT_EQ(set[0].x, 0x1000000);
    EXPECT_EQ(set[0].y, 0);
    EXPECT_EQ(set[0].magnitude, 10000);
    EXPECT_EQ(set[0].duration, 50000u);
    EXPECT_EQ(set[1].kind, (DWORD)DIEFT_SQUARE);
    EXPECT_EQ(set[1].flags, kShakeFlags);
    EXPECT_EQ(set[1].magnitude, 5000);
    EXPECT_EQ(set[1].attackLevel, 5000u);
    EXPECT_EQ(set[1].fadeTime, 100000u);
    EXPECT_EQ(set[1].duration, 100000u);
    // R: half a turn less 0x80: backward, y = -0x2580000.
    EXPECT_EQ(set[2].x, 0);
    // 0x258 is 600, so this is a strength of 600 shifted left by 16 and negated, against 256 for
    // the hit above.
    EXPECT_EQ(set[2].y, -0x2580000);
    EXPECT_EQ(set[2].duration, 50000u);
    // 10 updates since the last: the triggers count down by 10 and fire no more.
    EXPECT_EQ(ForceRequest.hitTrigger, 245);
    EXPECT_EQ(ForceRequest.triggerR, 245);
    dinputtest_ClearCalls();
    ffb_Update(11);
    ffb_Update(11); // no update elapsed: nothing
    EXPECT_EQ(dinputtest_CallCount(), 0);
    EXPECT_EQ(ForceRequest.hitTrigger, 244);
    // 389 updates have passed since 11, more than the 244 left, so the countdown stops at 0 and
    // does not go negative.
    ffb_Update(400);
    EXPECT_EQ(ForceRequest.hitTrigger, 0);
}

TEST_F(ForceFeedback, OptionOffPlaysNoJolt)
{
    Select();
    GameSettings.forceFeedback = 0;
    ForceRequest.triggerF1 = 255;
    ForceRequest.rumbleA = 1;
    // 30 updates is past the fifteen the rumble waits for, so the silence comes from the option
    // and not from asking too early.
    ffb_Update(30);
    EXPECT_EQ(dinputtest_CallCount(), 0);
    EXPECT_EQ(ForceRequest.triggerF1, 225); // the triggers still decay
}

TEST_F(ForceFeedback, RumbleFollowsItsContributionsEveryFifteenUpdates)
{
    Select();
    ForceRequest.rumbleA = 1;
    ForceRequest.rumbleC = 1;
    ForceRequest.engineLevel = 0x8000; // (0x8000 * 2000) >> 16 = 1000
    ffb_Update(14);
    EXPECT_EQ(dinputtest_CallCount(), 0); // 14 updates: not yet
    ffb_Update(15);
    std::vector<DinputTestCall> set = Calls(DITEST_SET);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].kind, (DWORD)DIEFT_SINE);
    // The engine gives 1000 of this, and rumbleA and rumbleC together the other 7000.
    EXPECT_EQ(set[0].magnitude, 8000);
    EXPECT_EQ(set[0].duration, DI_INFINITE);
    EXPECT_EQ(set[0].flags, DIEP_DURATION | DIEP_TYPESPECIFICPARAMS | DIEP_START);
    // The same level again is not sent; gone, the rumble stops.
    dinputtest_ClearCalls();
    ffb_Update(30);
    EXPECT_EQ(dinputtest_CallCount(), 0);
    // Clearing the whole record removes the engine level along with both rumble contributions.
    ForceRequest = {};
    ffb_Update(45);
    set = Calls(DITEST_SET);
    ASSERT_EQ(set.size(), 1u);
    // The rumble ends through a set with magnitude 0, sent at the next fifteen-update mark after
    // the level changed.
    EXPECT_EQ(set[0].magnitude, 0);
}

TEST_F(ForceFeedback, SteadyForceIsClampedAndNotRepeated)
{
    Select();
    ffb_SetConstantForce(3000, -4000);
    ffb_SetConstantForce(3000, -4000);
    ffb_SetConstantForce(20000, 0); // clamped to 10000
    const std::vector<DinputTestCall> set = Calls(DITEST_SET);
    // Three requests give two sets, because the second repeats the first.
    ASSERT_EQ(set.size(), 2u);
    // The magnitude is the length of the vector: the root of 3000 squared plus 4000 squared is
    // 5000.
    EXPECT_EQ(set[0].magnitude, 5000);
    EXPECT_EQ(set[0].x, 3000);
    EXPECT_EQ(set[0].y, -4000);
    EXPECT_EQ(set[0].duration, DI_INFINITE);
    EXPECT_EQ(set[1].x, 10000);
    EXPECT_EQ(set[1].magnitude, 10000);
}

TEST_F(ForceFeedback, RegainingTheFocusStartsSteadyAndRumbleOnce)
{
    Select();
    ffb_FocusChanged(1);
    EXPECT_EQ(dinputtest_CallCount(), 0);
    ffb_FocusChanged(0);
    const std::vector<DinputTestCall> start = Calls(DITEST_START);
    // Just the two lasting effects are started again; the push and the two square effects are not.
    ASSERT_EQ(start.size(), 2u);
    EXPECT_EQ(start[0].kind, (DWORD)DIEFT_CONSTANTFORCE);
    EXPECT_EQ(start[1].kind, (DWORD)DIEFT_SINE);
    EXPECT_EQ(start[0].iterations, 1u);
    // With DIES_NODOWNLOAD the start does not download the effect first, so it depends on the
    // effect already being on the device.
    EXPECT_EQ(start[0].flags, (DWORD)DIES_NODOWNLOAD);
}

} // namespace

namespace {

TEST(ForceMirror, TheRecordIsWrittenFieldByFieldLittleEndian)
{
    ForceEffects r = {};
    r.roll = 0x11223344;
    // The top bit alone lands in the last of the four bytes, which pins down the byte order.
    r.yaw = 0x80000000;
    r.hitStrength = -2;
    r.engineLevel = 0xFFFF;
    r.hitTrigger = 255;
    r.triggerF1 = 7;
    r.rumbleB = 1;
    // The byte fields are not grouped by kind: triggerF2 sits between rumbleB and rumbleC, and
    // triggerF3 follows rumbleC. Different values at the set places show up a swap.
    r.triggerF3 = 9;
    uint8_t out[FFB_MIRROR_BYTES];
    ffb_WriteMirror(&r, out);
    const uint8_t expect[FFB_MIRROR_BYTES] = {
        0, 0, 0, 0, // reserved
        0x44, 0x33, 0x22, 0x11, // roll
        0, 0, 0, 0, // pitch
        0, 0, 0, 0x80, // yaw
        0xFE, 0xFF, 0xFF, 0xFF, // hit strength -2
        0, 0, 0, 0, // hit direction
        0, 0, 0, 0, // rotor
        0xFF, 0xFF, 0, 0, // engine level
        255, 0, 7, 0, 0, 0, 1, 0, 0, 9, // hit, R, F1, W1, W2, A, B, F2, C, F3
        0, 0, // reserved
    };
    EXPECT_EQ(memcmp(out, expect, sizeof expect), 0);
    // Left uninitialised, so ffb_ReadMirror has to fill the reserved fields too for the comparison
    // below to hold.
    ForceEffects back;
    ASSERT_EQ(ffb_ReadMirror(expect, sizeof expect, &back), 0);
    EXPECT_EQ(memcmp(&back, &r, sizeof r), 0);
}

TEST(ForceMirror, AShortBlockIsRefusedAndLeavesTheRecordAlone)
{
    // The nonzero bytes lie where reserved0 is stored, so a partial copy made before the size
    // check would show there.
    uint8_t bytes[FFB_MIRROR_BYTES] = { 1, 2, 3 };
    ForceEffects r = {};
    r.engineLevel = 5;
    EXPECT_EQ(ffb_ReadMirror(bytes, FFB_MIRROR_BYTES - 1, &r), -1);
    EXPECT_EQ(ffb_ReadMirror(nullptr, FFB_MIRROR_BYTES, &r), -1);
    EXPECT_EQ(r.engineLevel, 5);
    EXPECT_EQ(r.reserved0, 0);
}

} // namespace
