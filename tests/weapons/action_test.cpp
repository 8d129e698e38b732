// Action blocks: the lines of a block, the table and its limits, the packed
// function values, the control-register ramps and the default function.
#include "weapons/action.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/errlog.h"
#include "render/models/ctrlreg.h"
#include "support/partfixture.h"
#include "support/testfs.h"
#include "terrain/particles/particle.h"
#include "weapons/wsnd.h"

namespace {

// Drives the action parser and the code that runs its records. The fixture resets the parser, the
// recorded sounds and the particle names, then each test feeds a block of text and inspects the
// record it produced. Later tests run those records, either by stepping control-register ramps a
// frame at a time or by calling the record's function and reading back the recorded sounds and
// spawns. Sound sets and particles have to be registered before the text is fed, because names are
// resolved as each line is parsed.
class ActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        act_Init();
        wsnd_Reset();
        partfixture_Reset();
        ErrLogEnabled = 1;
        // A log left by an earlier test would satisfy or spoil the message checks, so each test
        // starts without one.
        std::remove("_errlog.txt");
    }
    void TearDown() override { ErrLogEnabled = 0; }

    // Feeds lines as a definition reader would.
    void Feed(const std::string& text, const char* prefix = nullptr)
    {
        // Splits on '\n' and numbers lines from 1. The condition is <= so that text ending in a
        // newline still yields a last, empty line; the break on npos then ends the loop.
        size_t start = 0;
        int number = 1;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            TokenLine t;
            cfg_TokenizeLine(&t, line.c_str());
            act_ParseLine(&t, number++, prefix);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    static std::string Log() { return test_ReadFile("_errlog.txt"); }
};

// Fills one block with a line for each kind of field. Names match without regard to case (m4_fire
// finds M4_FIRE), and the prefix is joined to the name with an underscore, so "action fire" under
// M4 is stored as "M4_fire".
TEST_F(ActionTest, FieldsOfABlock)
{
    wsnd_AddTrigger("M4_FIRE", 100);
    wsnd_AddTrigger("M4_TAIL", 100);
    partfixture_Add("smoke");
    uint16_t flash = partfixture_Add("MuzzleFlash");
    Feed("action fire\n"
         "function WPN_STD_NULL\n"
         "soundset m4_fire\nsoundsetend M4_TAIL\n"
         "particle muzzleflash\nparticleuserpoint MUZZLE\n"
         "delaystart 3\ndelay 7\nctrlreg weap_spin\nctrlreginc 16384\nanim anim_wpn_fire\n"
         "unknownword 5\n"
         "end\n"
         "soundset M4_FIRE\n",
        "M4");
    ActionDef* a = act_FindByName("m4_FIRE");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "M4_fire");
    EXPECT_EQ(a->function, wpn_std_null);
    EXPECT_STREQ(a->soundset->name, "M4_FIRE");
    EXPECT_STREQ(a->soundsetend->name, "M4_TAIL");
    EXPECT_EQ(a->particle, flash);
    EXPECT_STREQ(a->particleuserpoint, "MUZZLE");
    EXPECT_EQ(a->delaystart, 3);
    EXPECT_EQ(a->delay, 7);
    EXPECT_EQ(a->ctrlreg, CTRLREG_WEAP_SPIN);
    EXPECT_EQ(a->ctrlreginc, 16384);
    EXPECT_STREQ(a->anim, "anim_wpn_fire");
    // Parsing stores only the animation's name; the index stays at its unset value of -1.
    EXPECT_EQ(a->animIndex, -1);
    EXPECT_EQ(act_Current(), nullptr) << "the block is closed";
    // An empty log shows that both the unknown word and the soundset line after "end" are skipped
    // without a message.
    EXPECT_EQ(Log(), "");
}

TEST_F(ActionTest, DefaultsOfAFreshRecord)
{
    Feed("action plain\nend\n");
    ActionDef* a = act_FindByName("plain");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->function, act_Null);
    EXPECT_EQ(a->soundset, nullptr);
    EXPECT_EQ(a->animIndex, -1);
    EXPECT_EQ(a->ctrlreginc, 8192);
    EXPECT_EQ(a->ctrlreg, 0);
    EXPECT_EQ(a->delay, 0);
    EXPECT_EQ(a->particle, 0);
}

// The number of values decides the layout of params. Two values take 16 bits each, three take the
// high half and two bytes, four take a byte each, and a single value is stored whole.
TEST_F(ActionTest, FunctionValuesArePacked)
{
    struct Case
    {
        const char* line;
        int32_t params;
    } cases[] = {
        { "function wpn_std_null 1 300 7", (1 << 16) | (44 << 8) | 7 },
        { "function wpn_std_null 5", 5 },
        { "function wpn_std_null 2 70000", (2 << 16) | (70000 & 0xFFFF) },
        { "function wpn_std_null 1 2 3 260", (1 << 24) | (2 << 16) | (3 << 8) | 4 },
        { "function wpn_std_null -1 0", (int32_t)0xFFFF0000u },
        { "function wpn_std_null 1 2 3 4 5", 0 }, // more than four: unchanged
        { "function wpn_std_null", 0 },
    };
    // Every pass redefines "f", which resets its record. That is why the rows that store nothing
    // read 0 rather than the params of the row before.
    for (const Case& c : cases) {
        Feed(std::string("action f\n") + c.line + "\nend\n");
        EXPECT_EQ(act_FindByName("f")->params, c.params) << c.line;
        EXPECT_EQ(act_FindByName("f")->function, wpn_std_null) << c.line;
    }
}

// "delay" and "delayend" write the same field, so 4 followed by 9 leaves 9, and AUTO after 4
// leaves -1. "delaystart" has a field of its own.
TEST_F(ActionTest, DelaysTakeAutoAndTheLastLineWins)
{
    Feed("action d\ndelay 4\ndelayend 9\ndelaystart auto\nend\n"
         "action e\ndelayend 4\ndelay AUTO\nend\n");
    EXPECT_EQ(act_FindByName("d")->delay, 9);
    EXPECT_EQ(act_FindByName("d")->delaystart, -1);
    EXPECT_EQ(act_FindByName("e")->delay, -1);
}

// A failed lookup is logged and the block goes on. lod_frac is a real register, but its index is
// 0, the same value that means no register, so it is reported just like NOREG.
TEST_F(ActionTest, UnknownNamesAreLoggedAndLeaveDefaults)
{
    Feed("action miss\nfunction wpn_std_null 9\nfunction no_such_fn 3\nparticle nofx\nsoundset nosnd\n"
         "ctrlreg NOREG\nctrlreg lod_frac\nend\n");
    ActionDef* a = act_FindByName("miss");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->function, act_Null) << "an unknown function runs the default";
    EXPECT_EQ(a->params, 9) << "and keeps the values it had";
    EXPECT_EQ(a->particle, 0);
    EXPECT_EQ(a->soundset, nullptr);
    EXPECT_EQ(a->ctrlreg, 0) << "register 0 counts as not found";
    std::string log = Log();
    for (const char* line : { "Couldn't find function (no_such_fn) for action (miss)",
             "Couldn't find particle (nofx) for action (miss)",
             "Couldn't find soundset (nosnd) for action (miss)",
             "Couldn't find ctrlreg (NOREG) for action (miss)",
             "Couldn't find ctrlreg (lod_frac) for action (miss)" })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The refused "action two" line does not close the open block. Delay 5 therefore overwrites the 2
// in "one", and the single "end" closes "one".
TEST_F(ActionTest, SecondActionBeforeEndKeepsTheFirstOpen)
{
    Feed("action one\ndelay 2\naction two\ndelay 5\nend\n");
    EXPECT_NE(Log().find("Error parsing action two: forgot an end"), std::string::npos) << Log();
    EXPECT_EQ(act_FindByName("two"), nullptr);
    EXPECT_EQ(act_FindByName("one")->delay, 5) << "its lines go on filling the first action";
    EXPECT_EQ(act_Current(), nullptr);
}

// Names are compared without regard to case, so SAME finds the record of "same". The record is
// reset in place and takes the new spelling, and slot 1 stays free.
TEST_F(ActionTest, RedefinedNameReusesOneResetRecord)
{
    Feed("action same\ndelay 3\nctrlreginc 5\nend\naction SAME\ndelaystart 1\nend\n");
    ActionDef* a = act_FindByName("same");
    EXPECT_EQ(a, &act_Table()[0]);
    EXPECT_EQ(act_FindFree(), &act_Table()[1]);
    EXPECT_EQ(a->delay, 0) << "reset by the second definition";
    EXPECT_EQ(a->ctrlreginc, 8192);
    EXPECT_EQ(a->delaystart, 1);
    EXPECT_STREQ(a->name, "SAME");
}

// The table holds 512 records, a0 to a511. Once it is full, act_FindFree returns null and the next
// new name is logged and dropped.
TEST_F(ActionTest, TheFiveHundredThirteenthActionIsRefused)
{
    std::string text;
    for (int i = 0; i < 513; i++)
        text += "action a" + std::to_string(i) + "\ndelay 1\nend\n";
    Feed(text);
    EXPECT_EQ(act_FindFree(), nullptr);
    EXPECT_NE(act_FindByName("a511"), nullptr);
    EXPECT_EQ(act_FindByName("a512"), nullptr);
    EXPECT_NE(Log().find("Error parsing action a512: ran out of action table space"), std::string::npos);
    // The refused block's lines are ignored, not written into another record.
    EXPECT_EQ(act_Current(), nullptr);
}

// An "action" line without a name opens nothing, so the delay after it has no record to go to and
// slot 0 is still free.
TEST_F(ActionTest, LinesOutsideABlockAndAnUnnamedBlockAreIgnored)
{
    Feed("delay 4\nend\naction\ndelay 3\nend\n");
    EXPECT_EQ(act_FindFree(), &act_Table()[0]);
    EXPECT_EQ(act_Table()[0].delay, 0);
}

// Runs the ramps until the entry frees itself; the register after each frame.
static std::vector<int32_t> RunRamp(int32_t reg)
{
    std::vector<int32_t> seen;
    for (int i = 0; i < 20 && act_Ramps()[0].action; i++) {
        act_UpdateRamps();
        seen.push_back(CtrlRegValues[reg]);
    }
    return seen;
}

TEST_F(ActionTest, RampWithoutSubjectRisesToTheTopAndFalls)
{
    Feed("action r\nctrlreg TALK\nctrlreginc 16384\nend\n");
    // A leftover value shows that the ramp begins from 0 and not from what the register holds: the
    // first frame gives 16384, not 777 + 16384.
    CtrlRegValues[CTRLREG_TALK] = 777;
    act_StartCtrlRegRamp(act_FindByName("r"), nullptr, nullptr);
    // The fourth step would reach 65536 and is held at 65535, from where the ramp turns. After
    // 16383 another step down would pass below 0, so the entry ends there instead.
    std::vector<int32_t> expect = { 16384, 32768, 49152, 65535, 49151, 32767, 16383, 16383 };
    EXPECT_EQ(RunRamp(CTRLREG_TALK), expect) << "the last frame frees the entry and keeps 16383";
    EXPECT_EQ(act_Ramps()[0].action, nullptr);
}

// With a subject there is no rise. The first frame shows 65535, then 30000 comes off each frame
// until 5535 cannot give another step.
TEST_F(ActionTest, RampWithSubjectStartsAtTheTopAndFalls)
{
    Feed("action r\nctrlreg TALK\nctrlreginc 30000\nend\n");
    // Only the address matters here: the int stands for a slot, which the ramp receives as a plain
    // pointer.
    int slot = 0;
    act_StartCtrlRegRamp(act_FindByName("r"), &slot, nullptr);
    std::vector<int32_t> expect = { 65535, 35535, 5535, 5535 };
    EXPECT_EQ(RunRamp(CTRLREG_TALK), expect);
}

TEST_F(ActionTest, ThirtyRampsRunAtOnceAndTheThirtyFirstIsDropped)
{
    Feed("action r\nctrlreg DEATH\nend\naction none\nend\n");
    for (int i = 0; i < 31; i++)
        act_StartCtrlRegRamp(act_FindByName("r"), nullptr, nullptr);
    act_StartCtrlRegRamp(act_FindByName("none"), nullptr, nullptr); // no register: no ramp
    int used = 0;
    for (int i = 0; i < ACT_RAMP_SIZE; i++)
        used += act_Ramps()[i].action != nullptr;
    EXPECT_EQ(used, 30);
    act_UpdateRamps();
    // All thirty ramps drive the same register, yet it reads one default step of 8192. Each ramp
    // writes its own value; the steps do not add up.
    EXPECT_EQ(CtrlRegValues[CTRLREG_DEATH], 8192);
}

TEST_F(ActionTest, DefaultFunctionPlaysSoundsAndEffect)
{
    const WsndTrigger* start = wsnd_AddTrigger("START", 50);
    const WsndTrigger* end = wsnd_AddTrigger("END", 50);
    uint16_t fx = partfixture_Add("puff");
    Feed("action pick\nsoundset START\nsoundsetend END\nparticle puff\nend\n");
    ActionDef* a = act_FindByName("pick");
    // Zeroed, aligned storage serves as the object, so the test needs no real one; its address is
    // what the spawn's owner is compared with.
    alignas(8) unsigned char object[668] = {};
    Dcb* who = reinterpret_cast<Dcb*>(object);

    // The block has no function line, so this calls the default, act_Null. The start set is played
    // before the end set.
    a->function(a, nullptr, who); // no slot: both sets play
    ASSERT_EQ(wsnd_PlayCount(), 2);
    EXPECT_EQ(wsnd_PlayAt(0)->trigger, start);
    EXPECT_EQ(wsnd_PlayAt(1)->trigger, end);
    ASSERT_EQ(part_SpawnCount(), 1);
    EXPECT_EQ(part_SpawnAt(0)->request.handle, fx);
    EXPECT_EQ(part_SpawnAt(0)->request.owner, who);

    wsnd_ClearPlays();
    int slot = 0;
    a->function(a, &slot, who); // a slot that is not replaying: only the start set
    ASSERT_EQ(wsnd_PlayCount(), 1);
    EXPECT_EQ(wsnd_PlayAt(0)->trigger, start);

    wsnd_ClearPlays();
    a->function(a, &slot, nullptr); // no object: nothing is heard
    EXPECT_EQ(wsnd_PlayCount(), 0);
    a->function(nullptr, &slot, who);
    EXPECT_EQ(wsnd_PlayCount(), 0);
}

// Installs hooks that give the local object position 7 and any other object position 9, so the
// recorded x tells which position was used.
TEST_F(ActionTest, HooksPlaceSoundsAndHandTheSlotOn)
{
    wsnd_AddTrigger("START", 50);
    wsnd_AddTrigger("END", 50);
    partfixture_Add("puff");
    Feed("action pick\nsoundset START\nsoundsetend END\nparticle puff\nend\n");
    ActionDef* a = act_FindByName("pick");
    alignas(8) unsigned char mine[668] = {}, theirs[668] = {};
    // Lambdas that become plain function pointers cannot capture, so the state they share is
    // static. Statics outlive a run, hence the assignments below.
    static Dcb* local;
    static int fired;
    local = reinterpret_cast<Dcb*>(mine);
    fired = 0;
    ActHooks hooks = {};
    hooks.objectPosition = [](const Dcb* o, FixedVec* out) { *out = FixedVec { o == local ? 7 : 9, 0, 0 }; };
    hooks.isLocalPlayerObject = [](const Dcb* o) { return o == local ? 1 : 0; };
    hooks.slotIsReplay = [](const void*) { return 1; };
    hooks.slotFired = [](ActionDef*, void*, Dcb*) { fired++; };
    act_SetHooks(&hooks);
    int slot = 0;
    a->function(a, &slot, local); // a replayed shot: both sets
    ASSERT_EQ(wsnd_PlayCount(), 2);
    EXPECT_EQ(wsnd_PlayAt(0)->position.x, 7);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(part_SpawnAt(0)->request.position.x, 7) << "no model point: the object's position";

    wsnd_ClearPlays();
    FixedVec given = { 3, 0, 0 };
    // The other object's own position would give 9, so reading 3 proves that the given position
    // was taken.
    act_PlayStartSound(a, &slot, reinterpret_cast<Dcb*>(theirs), &given);
    act_PlayStartSound(a, &slot, local, &given);
    ASSERT_EQ(wsnd_PlayCount(), 2);
    EXPECT_EQ(wsnd_PlayAt(0)->position.x, 3) << "another object: the given position";
    EXPECT_EQ(wsnd_PlayAt(1)->position.x, 7) << "the local player's object: its own position";
}

// Binding finds a row by name without regard to case and returns 1, or 0 when no row has that
// name. It has to come before the Feed, since the record takes its function when the line is
// parsed.
TEST_F(ActionTest, BoundFunctionsReplaceTheirRows)
{
    static int calls;
    calls = 0;
    ActionFn fn = [](ActionDef*, void*, Dcb*) {
        calls++;
        return 0;
    };
    EXPECT_EQ(act_BindFunction("POWERUP_PICKUP", fn), 1);
    EXPECT_EQ(act_BindFunction("nope", fn), 0);
    Feed("action p\nfunction powerup_pickup\nend\n");
    ActionDef* a = act_FindByName("p");
    a->function(a, nullptr, nullptr);
    EXPECT_EQ(calls, 1);
    // Binding null takes the test's function out of the row again, so that it is not left there
    // for later tests.
    act_BindFunction("powerup_pickup", nullptr);
    EXPECT_EQ(act_FunctionTable()[13].function == fn, false);
    EXPECT_STREQ(act_FunctionTable()[0].name, "null");
    EXPECT_STREQ(act_FunctionTable()[14].name, "powerup_respawn");
}

} // namespace
