// The script's actions one at a time: the variable actions and their
// results, headings from compass bearings, the environment's targets and
// steps, the people actions' answers for missing people.
#include "wacfixture.h"

namespace {

// One whole unit in 16.16 fixed point, the scale of the fog, sun cover, fov and sky height values
// below.
const int32_t U = 65536;

// A following `set V2 result` copies what the last action left, before `set` leaves a result of
// its own. Subtraction stops at 0 only when it would cross it from above: -2 goes on down to -3.
TEST_F(WacTest, VariableActionsLeaveTheNewValueAsTheirResult)
{
    struct Case
    {
        const char* text;
        int32_t v1, result;
    } cases[] = {
        { "set V1 5", 5, 5 },
        { "set V1 3 sub V1 5", 0, 0 }, // stops at 0
        { "set V1 5 sub V1 3", 2, 2 },
        { "set V1 -2 dec V1", -3, -3 },
        { "dec V1", 0, 0 }, // 0 stays
        { "set V1 2147483647 inc V1", INT32_MIN, INT32_MIN }, // wraps, no overflow
        { "set V1 40 add V1 2", 42, 42 },
    };
    for (const Case& c : cases) {
        // Load must both run the rule and start from zeroed variables: the bare `dec V1` case
        // follows one that left -3 and still expects 0.
        Load(std::string("IF never THEN ") + c.text + " set V2 result ENDIF");
        EXPECT_EQ(MissionVars[1], c.v1) << c.text;
        EXPECT_EQ(MissionVars[2], c.result) << c.text;
    }
}

// Headings run anticlockwise from east, bearings clockwise from north, so the heading is 90 minus
// the bearing, wrapped to a full turn of 2^32. For 180 that is -90 degrees, or 0xC0000000.
TEST_F(WacTest, TurnTakesACompassBearing)
{
    struct Case
    {
        int32_t bearing;
        uint32_t heading;
    } cases[] = {
        { 90, 0u }, // east is the heading 0
        { 0, 0x40000000u }, // north a quarter turn
        { 180, 0xC0000000u }, { 45, 0x20000000u },
        { 1, 0x3F490000u }, // (89 x 65536 / 360 = 16201.9, truncated) x 65536
    };
    for (const Case& c : cases)
        EXPECT_EQ((uint32_t)wac_BearingToHeading(c.bearing), c.heading) << c.bearing;
    Dcb* p = pools_Person(30, 4);
    Load("IF never THEN ssnturn 30 0 set V1 result ssnturn 31 0 set V2 result ENDIF");
    EXPECT_EQ((uint32_t)dcb_Heading(p), 0x40000000u);
    EXPECT_EQ(MissionVars[1], 0);
    EXPECT_EQ(MissionVars[2], 1) << "nobody has id 31";
}

TEST_F(WacTest, PeopleActionsAnswerOneForAMissingPerson)
{
    Dcb* p = pools_Person(30, 4);
    ASSERT_NE(dcb_AllocAiData(p), nullptr);
    // SSNHP gives person 30 5 hit points, then GroupHP sets team 4 to 6, so the final 6 shows that
    // the team action reached him. Unlike the actions on one person, blockfire answers 1 when it
    // accepts its kind and 0 when it refuses.
    Load("IF never THEN"
         " SSNHP 31 5 set V1 result SSNSpawn 31 5 set V2 result SSNMin 31 5 set V3 result"
         " ssnguard 31 1 set V4 result SSNanim 31 5 set V5 result ssnface 31 1 set V6 result"
         " SSNHP 30 5 set V7 result GroupHP 4 6 set V8 result ssnguard 30 1 ssnguard 30 0"
         " blockfire 3 1 set V9 result blockfire 10 1 set V10 result blockfire -1 1 set V11 result"
         " ENDIF");
    for (int v = 1; v <= 6; v++)
        EXPECT_EQ(MissionVars[v], 1) << "V" << v;
    EXPECT_EQ(MissionVars[7], 0);
    EXPECT_EQ(MissionVars[8], 1) << "a team action's result";
    EXPECT_EQ(p->hit_points, 6);
    EXPECT_EQ(p->ai_data->options & 0x2u, 0u) << "guard set, then cleared";
    EXPECT_EQ(WacBlockFire[3], 1);
    EXPECT_EQ(MissionVars[9], 1);
    EXPECT_EQ(MissionVars[10], 0) << "kinds 0 to 9 only";
    EXPECT_EQ(MissionVars[11], 0);
}

TEST_F(WacTest, EnvironmentActionsSetTargetsAndSteps)
{
    EnvironmentSettings& e = EnvSettings;
    e.fogLimit = 1000 * U;
    e.fogDistance = 100 * U;
    e.sunCover = 0;
    Load("IF never THEN movefog 400 0 ENDIF");
    EXPECT_EQ(e.fogDistanceTarget, 400 * U);
    EXPECT_EQ(e.fogDistanceStep, 300 * U) << "no time: the whole way in one tick";
    // The step is a size without sign, worked from the current distance and not from the earlier
    // target. fogDistance is still 100 here, which leaves 62 units for the 62 ticks of one second;
    // fogdist 1 later gives 100 - 2 = 98.
    Load("IF never THEN movefog 162 1 ENDIF");
    // T = 62: |62 x 65536 + 31| / 62 = 65536 (integer division).
    EXPECT_EQ(e.fogDistanceTarget, 162 * U);
    EXPECT_EQ(e.fogDistanceStep, U);
    Load("IF never THEN fogdist 1 ENDIF");
    EXPECT_EQ(e.fogDistanceTarget, 2 * U) << "at least 2 units";
    EXPECT_EQ(e.fogDistanceStep, 98 * U);
    Load("IF never THEN fogdist 5000 ENDIF");
    EXPECT_EQ(e.fogDistanceTarget, 1000 * U) << "at most the far limit";
    Load("IF never THEN sunfade 150 0 ENDIF");
    EXPECT_EQ(e.sunCoverTarget, 100 * U) << "at most 100";
    EXPECT_EQ(e.sunCoverStep, 100 * U);

    // colorfade comes first because sun takes its fade time from it: 2 seconds x 62 = 124 ticks.
    Load("IF never THEN colorfade 2 sun 300 -5 128 lightning 1 2 3 ENDIF");
    EXPECT_EQ(WacColourFadeTime, 124);
    EXPECT_EQ(e.sun.target, 0xFF0080u) << "each channel held to 0..255";
    EXPECT_EQ(e.lightningColour, 0x010203u);
    // The red channel (third of blue, green, red) fades over 124 ticks.
    const int32_t from = e.sun.channel[2];
    // Channels carry 20 fraction bits. Adding 62, half of 124, rounds the division to the nearest
    // step.
    EXPECT_EQ(e.sun.step[2], (int32_t)(std::llabs((255LL << 20) - from + 62) / 124));

    Load("IF never THEN quake 3 flash farflash fov 70 skyspeed 2 skyheight 300 fogtype 2 ENDIF");
    EXPECT_EQ(e.quakeTicks, 18);
    EXPECT_EQ(e.lightningA, 16);
    EXPECT_EQ(e.lightningB, 32);
    EXPECT_EQ(e.fovTarget, 70 * U);
    // Sky speed has a scale of its own, 1024 to the unit.
    EXPECT_EQ(e.skySpeedTarget, 2048);
    EXPECT_EQ(e.skyHeightTarget, 300 * U);
    EXPECT_EQ(e.fogType, 2);
}

} // namespace
