// The helicopter's tuning file, flight step and systems on a bare object over
// a flat world of our own (HeloWorldIn): values worked out by hand from the
// rules, not read back from the code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "weapons/hlbn.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

constexpr int32_t ONE = 0x10000;

int32_t FlatGround(Dcb*, int32_t, int32_t)
{
    return 0;
}
int32_t FlatSmooth(int32_t, int32_t)
{
    return 0;
}
int32_t NoWater()
{
    return -100 * ONE;
}

class HlbnFly : public ::testing::Test
{
protected:
    ItemDef def {};
    Dcb heli {};
    HeloState* s = nullptr;

    void SetUp() override
    {
        math_InitSinTable();
        memset(HeloStates, 0, sizeof HeloStates);
        hlbn_DefaultFlightModel(&HeloModel);
        HeloOpts = HeloOptions { 1, 0, 0, 0 };
        HeloWorldIn = HeloWorld { FlatGround, FlatSmooth, NoWater, 1, 0 };
        def.move_param = MOVE_PARAM_HLBN;
        def.hp = 400;
        heli.type_index = 1;
        heli.def = &def;
        hlbn_Init(&heli);
        s = hlbn_State(&heli);
        ASSERT_NE(s, nullptr);
    }

    // Steps with these controls (the collective steps persist, as in the game).
    void Fly(int32_t steps, PilotControls c = {})
    {
        for (int32_t i = 0; i < steps; i++) {
            PilotControls in = c;
            hlbn_FlightControl(&heli, &in);
        }
    }
    void FullRotor() { s->rotorSpeed = HLBN_ROTOR_FULL; }
};

TEST(HlbnTuning, ReadsTheFileAsTheGameDoes)
{
    HeloFlightModel m;
    const std::string text = "halb_low_alt 12.5\r\n"
                             "RotorSpinUpTime 3.9\n"
                             "medloopfadeinstart 25.7\n"
                             "HALB_MAX_SIDE 99\n"
                             "crslooppitchendp text\n"
                             "nonsense 5\n"
                             "HALB_HIGH_ALT 1e30";
    EXPECT_EQ(hlbn_ReadFlightModelText(&m, text.data(), text.size()), 6) << "six known keys, one unknown";
    EXPECT_EQ(m.lowAlt, 819200) << "12.5 x 65536, case ignored";
    EXPECT_EQ(m.spinUpTime, 3) << "whole seconds";
    EXPECT_EQ(m.medFadeInStart, 16375) << "25 x 655: the percentage truncated first";
    EXPECT_EQ(m.crsPitchEndP, 0) << "text converts as atof does";
    EXPECT_EQ(m.highAlt, INT32_MAX) << "a value past 32 bits saturates";
    EXPECT_EQ(m.medAlt, 20 * ONE) << "keys the file lacks keep their defaults";
    EXPECT_EQ(m.spinDownTime, 16);
    EXPECT_EQ(m.medPitchEndP, 98250);
    EXPECT_EQ(m.crsPitchStartP, 51090);
}

TEST(HlbnTuning, StepTowardMovesClampsAndSaysWhich)
{
    struct Case
    {
        int32_t angle, goal, step, high, low, want, result;
    };
    const Case cases[] = {
        { 0, 10, 20, 100, -100, 10, 1 }, // within the step: at the goal
        { 0, 100, 20, 100, -100, 20, 0 }, // a step toward it
        { 0, -100, 20, 100, -100, -20, 0 },
        { 90, 200, 20, 100, -100, 100, -1 }, // past the limit: clamped
        { -95, -300, 20, 100, -100, -100, -1 },
        { 0, 0x7FFFFFFF, 0x7FFFFF80, 0x7FFFFFFF, INT32_MIN, 0x7FFFFF80, 0 },
    };
    for (const Case& c : cases) {
        int32_t a = c.angle;
        EXPECT_EQ(hlbn_StepToward(&a, c.goal, c.step, c.high, c.low), c.result)
            << c.angle << " to " << c.goal;
        EXPECT_EQ(a, c.want) << c.angle << " to " << c.goal;
    }
}

TEST_F(HlbnFly, ALandedHelicopterWithNoInputStaysLanded)
{
    FullRotor();
    Fly(200);
    EXPECT_EQ(heli.place.z, 2 * ONE)
        << "resting 2.0 over the ground, the clearance of an object without a model";
    EXPECT_TRUE(s->flags & HLBN_LANDED);
    EXPECT_EQ(heli.velocity.x, 0);
    EXPECT_EQ(heli.velocity.y, 0);
    EXPECT_EQ(heli.velocity.z, 0);
    EXPECT_EQ(heli.hit_points, 400);
}

TEST_F(HlbnFly, TheCollectiveAxisTakesOverThenMovesByItsDivisor)
{
    struct Case
    {
        int16_t steps; // the keys' collective steps
        int32_t second; // change in the step after the takeover
    };
    // At 512 or more the divisor is 125: (62 + v) / 125, truncated.
    const Case cases[] = { { -128, 0 }, { -256, 1 }, { 128, -1 } };
    for (const Case& c : cases) {
        s->collective = 1000;
        s->flags &= ~HLBN_COLLECTIVE_AXIS;
        s->lastCollectiveAxis = 0;
        PilotControls in {};
        in.collectiveSteps = c.steps;
        hlbn_FlightControl(&heli, &in);
        EXPECT_EQ(s->collective, 1000) << c.steps << ": the first step only hands over";
        EXPECT_TRUE(s->flags & HLBN_COLLECTIVE_AXIS);
        hlbn_FlightControl(&heli, &in);
        EXPECT_EQ(s->collective, 1000 + c.second) << c.steps;
    }
}

TEST_F(HlbnFly, TheStepKeysMoveTheCollectiveByThreeBelow512AndSixAbove)
{
    PilotControls up {};
    up.request = 0xC;
    hlbn_FlightControl(&heli, &up);
    EXPECT_EQ(s->collective, 3);
    s->collective = 600;
    PilotControls again {};
    again.request = 0xC;
    hlbn_FlightControl(&heli, &again);
    EXPECT_EQ(s->collective, 606) << "6 while hardly climbing";
    PilotControls down {};
    down.request = 0xB;
    s->collective = 2;
    hlbn_FlightControl(&heli, &down);
    EXPECT_EQ(s->collective, 0) << "never below 0";
}

TEST_F(HlbnFly, AHeldCollectiveHoversStillAboveTheGround)
{
    FullRotor();
    s->collective = 600; // commands 600 x 2400 = 22.0 units, 10/16 of it over ground 0 at 160
    Fly(1500);
    const int32_t x = heli.place.x, y = heli.place.y, z = heli.place.z;
    Fly(300);
    EXPECT_GT(heli.place.z, 4 * ONE) << "off the ground";
    EXPECT_LE(std::abs(heli.place.z - z), ONE / 64) << "and holding its height";
    EXPECT_FALSE(s->flags & HLBN_LANDED);
    // Hands off, the nose it lifted with (2 degrees up) only slowly levels:
    // it drifts back a little, well under a unit in five seconds.
    EXPECT_LE(std::abs(heli.place.x - x), ONE / 2) << "and nearly its place";
    EXPECT_LE(std::abs(heli.place.y - y), ONE / 64);
}

TEST_F(HlbnFly, TheCyclicTiltsItForwardAndItFliesThatWay)
{
    FullRotor();
    s->collective = 600;
    Fly(600);
    heli.place.yaw = 0x40000000; // facing north (+y)
    math_OrientToFixedMatrix(&heli.transform, &heli.place);
    const int32_t y0 = heli.place.y;
    PilotControls forward {};
    forward.cyclicPitch = -200; // the forward key held: nose down
    Fly(300, forward);
    EXPECT_LT((int32_t)heli.place.pitch, 0) << "nose down";
    EXPECT_GT(heli.place.y - y0, 20 * ONE) << "more than 20 units north in about five seconds";
    EXPECT_LT(std::abs(heli.place.x), 2 * ONE) << "and hardly aside";
}

TEST_F(HlbnFly, NoRotorNoLift)
{
    s->collective = 8191;
    Fly(100);
    EXPECT_EQ(heli.place.z, 2 * ONE) << "lift scales with the rotor's speed";
}

TEST_F(HlbnFly, ATouchdownRolled16DegreesDoesNotLand)
{
    heli.place.roll = (BinAngle)(16 * 11930465);
    heli.place.z = 2 * ONE; // on the ground, coming down
    math_OrientToFixedMatrix(&heli.transform, &heli.place);
    heli.velocity = FixedVec { 0x800, 0, -0x100 };
    s->flags &= ~HLBN_LANDED;
    Fly(1);
    EXPECT_FALSE(s->flags & HLBN_LANDED) << "the speeds are damped instead";
    EXPECT_EQ(heli.velocity.x, (0x800 * 120) >> 7);
}

TEST_F(HlbnFly, AHardTouchdownCostsHitPointsAndTheGear)
{
    heli.place.z = 2 * ONE + ONE / 8;
    math_OrientToFixedMatrix(&heli.transform, &heli.place);
    s->flags &= ~HLBN_LANDED;
    heli.velocity = FixedVec { 0, 0, -0x20000 }; // two units a step down
    Fly(1);
    // vz after gravity and damping: ((-0x20000 - 0x538) x 240) >> 8 = -124133;
    // the impact is its quarter, 31033, and costs 31033 >> 10 = 30 hit points.
    EXPECT_EQ(heli.hit_points, 400 - 30);
    EXPECT_TRUE(s->damage & HLBN_DMG_GEAR) << "the gear was down";
}

TEST_F(HlbnFly, AnOverflowingStateIsPutBackToRestWithALogLine)
{
    heli.place.z = 10 * ONE;
    math_OrientToFixedMatrix(&heli.transform, &heli.place);
    s->flags &= ~HLBN_LANDED;
    heli.velocity = FixedVec { 0x7FFFFFFF, INT32_MIN, 0x7FFFFFFF };
    s->rates = FixedVec { 0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN };
    Fly(1);
    EXPECT_EQ(s->resets, 1);
    EXPECT_EQ(heli.velocity.x, 0);
    EXPECT_EQ(heli.velocity.y, 0);
    EXPECT_EQ(heli.velocity.z, 0);
    EXPECT_EQ(heli.place.pitch, 0u);
    EXPECT_EQ(heli.place.roll, 0u);
    EXPECT_LT(std::abs(heli.place.x), HLBN_SANE_POSITION);
    Fly(50);
    EXPECT_EQ(s->resets, 1) << "and flies on from there";
}

TEST_F(HlbnFly, TheRotorSpinsUpOverSevenSecondsAndEachGearPhaseTakes42Steps)
{
    int32_t steps = 0;
    while (s->rotorSpeed < (uint32_t)HLBN_ROTOR_FULL && steps < 10000) {
        hlbn_SystemsStep(&heli);
        steps++;
    }
    // 0x11C71C60 / (7 x 62) = 687238 a step: 435 steps reach full speed.
    EXPECT_EQ(steps, 435);
    // 0xFFFF / 1598 = 41.01: a phase's 42nd step of 1598 ends it.
    s->flags &= ~HLBN_GEAR_DOWN;
    for (int i = 0; i < 125; i++)
        hlbn_SystemsStep(&heli);
    EXPECT_EQ(s->gear[0], 17) << "the doors one step short";
    hlbn_SystemsStep(&heli);
    EXPECT_EQ(s->gear[0], 0) << "raised in 3 x 42 steps";
    EXPECT_EQ(s->gear[2], 0);
    s->flags |= HLBN_GEAR_DOWN;
    for (int i = 0; i < 42; i++)
        hlbn_SystemsStep(&heli);
    EXPECT_EQ(s->gear[0], 0xFFFF) << "the doors first";
    EXPECT_EQ(s->gear[1], 0);
}

TEST_F(HlbnFly, SpinTimesOfMillionsOfSecondsLeaveTheRotorWhereItIs)
{
    // A tuning file may give any whole seconds; from 34,636,834 on, the
    // seconds times 62 steps no longer fit 32 bits. Full speed over that many
    // steps is under one unit a step, so the rotor does not move at all.
    for (const int32_t seconds : { 34636834, 1000000000, INT32_MAX }) {
        HeloModel.spinUpTime = HeloModel.spinDownTime = seconds;
        s->rotorSpeed = 0;
        for (int i = 0; i < 5; i++)
            hlbn_SystemsStep(&heli);
        EXPECT_EQ(s->rotorSpeed, 0u) << seconds << " s to spin up";
        FullRotor();
        s->flags &= ~HLBN_ENGINE_ON;
        for (int i = 0; i < 5; i++)
            hlbn_SystemsStep(&heli);
        EXPECT_EQ(s->rotorSpeed, (uint32_t)HLBN_ROTOR_FULL) << seconds << " s to spin down";
        s->flags |= HLBN_ENGINE_ON;
    }
}

TEST_F(HlbnFly, AtNoHitPointsTheServerDestroysItAndTheRotorRacesThenStops)
{
    FullRotor();
    heli.hit_points = 0;
    hlbn_SystemsStep(&heli);
    EXPECT_TRUE(heli.flags & DCB_NOT_ALIVE);
    EXPECT_FALSE(s->flags & HLBN_ENGINE_ON);
    EXPECT_EQ(s->damage, 0xFFFF);
    // Each step takes 0x11C71C60 / (16 x 62) off and doubles what is left:
    // about 2, 4 and 8 times full speed, then the fourth step's result goes
    // negative as a signed number and the rotor stops.
    const uint32_t full = HLBN_ROTOR_FULL, cut = HLBN_ROTOR_FULL / (16 * 62);
    EXPECT_EQ(s->rotorSpeed, (full - cut) * 2u);
    hlbn_SystemsStep(&heli);
    EXPECT_EQ(s->rotorSpeed, ((full - cut) * 2u - cut) * 2u);
    hlbn_SystemsStep(&heli);
    hlbn_SystemsStep(&heli);
    EXPECT_EQ(s->rotorSpeed, 0u);
}

} // namespace
