// The music script machine: opcodes, events, switches, built-ins, slices that
// never yield, and images that do not hold together.
#include "audio/musicvm.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/music.h"
#include "core/bytes.h"
#include "support/files_env.h"

namespace {

using Code = std::vector<uint8_t>;

// Appends a 32-bit operand, lowest byte first, as the machine reads it: 14 becomes 14 0 0 0.
void D(Code& c, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        c.push_back((uint8_t)(v >> (8 * i)));
}

// What a test may vary in its script. The defaults give four global and four local variables of
// four bytes each, one state that starts at code offset 0, and no event routine.
struct Built
{
    Code code;
    int32_t globals = 16, locals = 16;
    int32_t eventEntry = -1;
    std::vector<uint32_t> states = { 0 };
    std::vector<const char*> builtins;
    std::vector<uint8_t> constData;
    std::vector<uint32_t> constants;
    int32_t paramOffset = 0;
};

// Each test assembles opcodes by hand in a Built, and Run turns that into an image, loads it and
// starts it. Starting executes nothing: the code moves only when a test calls music_ScriptStep or
// music_PostEvent, and runs until it yields or its slice ends. Results are then read back from the
// global and local bytes, the program counter, or the entries the play hook has noted. In the
// code, operands that name a variable are byte offsets, so 8 4 stores into global 1.
class MusicVmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        int32_t n = 0;
        const MusicBuiltinEntry* table = music_BuiltinTable(&n);
        music_RegisterBuiltins(table, n);
        // The hook stands in for the streaming side, so a play opcode only leaves its entry number
        // in s_played and no bank is needed.
        music_SetPlayHook(Played);
        s_played.clear();
        // A fixed seed makes the random built-in give the same numbers in each run.
        music_SetRandom(0xBABEFACEu);
    }
    void TearDown() override { music_FreeScript(); }

    // The hook gets nothing but the entry number, so it has to be static, and so does the list it
    // fills. SetUp clears that list because it outlives the single test.
    static void Played(int32_t entry) { s_played.push_back(entry); }

    // The image's only script is always "kvqmusic"; name is just what the start asks for, so
    // another name tests the fallback. A test may call Run several times, each call putting a new
    // image in place of the last.
    void Run(const Built& b, const char* name = "kvqmusic")
    {
        MusicScriptDesc d {};
        d.name = "kvqmusic";
        d.globalsSize = b.globals;
        d.localsSize = b.locals;
        d.code = b.code.data();
        d.codeSize = (uint32_t)b.code.size();
        d.states = b.states.data();
        d.stateCount = (uint32_t)b.states.size();
        d.startState = 0;
        d.constants = b.constants.data();
        d.constantCount = (uint32_t)b.constants.size();
        d.constantData = b.constData.data();
        d.constantDataSize = (uint32_t)b.constData.size();
        d.paramOffset = b.paramOffset;
        d.eventEntry = b.eventEntry;
        ByteBuffer out;
        bytebuf_Init(&out);
        ASSERT_EQ(music_WriteScript(&out, &d, 1, b.builtins.data(), (uint32_t)b.builtins.size()), 0);
        char error[80];
        ASSERT_EQ(music_LoadScriptImage(out.data, (size_t)out.size, error, sizeof error), 0) << error;
        // The image buffer is gone before the script starts, so the loader must not keep pointers
        // into it.
        bytebuf_Release(&out);
        music_ScriptStart(name);
        ASSERT_TRUE(music_ScriptRunning());
    }
    int32_t Global(int i) { return le_I32(music_ScriptGlobals() + 4 * i); }
    uint32_t Pc()
    {
        MusicScriptState st;
        music_ScriptGetState(&st);
        // The machine counts from the start of the script's record, and the code begins
        // MUSICVM_RECORD bytes into it. Taking that off lets tests compare with offsets in their
        // own byte lists.
        return st.pc - MUSICVM_RECORD; // from the code start
    }
    uint32_t Steps()
    {
        MusicScriptState st;
        music_ScriptGetState(&st);
        return st.lastSliceSteps;
    }

    static std::vector<int32_t> s_played;
};
std::vector<int32_t> MusicVmTest::s_played;

TEST_F(MusicVmTest, EventPushesItsNumberAndZeroAndReturnsToWhereTheScriptWas)
{
    Built b;
    // 0: 40 0      global byte 0 + 1
    // 2: 58        yield
    // 3: 48 0      back to 0
    // 8: event:  8 4 (pop the 0), 8 8 (pop the event number), 57 (return)
    b.code = { 40, 0, 58, 48 };
    D(b.code, 0);
    b.eventEntry = (int32_t)b.code.size();
    b.code.insert(b.code.end(), { 8, 4, 8, 8, 57 });
    Run(b);
    music_ScriptStep();
    EXPECT_EQ(Global(0), 1);
    EXPECT_EQ(Pc(), 3u);
    // 0x105 & 0xFF = 5. The number is pushed first and the zero on top of it, so the routine's 8 4
    // puts 0 into global 1 and its 8 8 puts 5 into global 2.
    music_PostEvent(0x105); // the low byte: 5
    EXPECT_EQ(Global(2), 5);
    EXPECT_EQ(Global(1), 0);
    EXPECT_EQ(Global(0), 2) << "after the return the script went on from 3 to its next yield";
    EXPECT_EQ(Pc(), 3u);
}

TEST_F(MusicVmTest, EventWithoutAnEntryRunsAtTheProgramCounter)
{
    Built b;
    b.code = { 8, 0, 8, 4, 58, 48 }; // pop two values, yield, jump back
    D(b.code, 0);
    Run(b);
    // Nothing has been stepped yet, so the program counter is at 0 and the code there serves as
    // the routine: the zero comes off first, then the 9.
    music_PostEvent(9);
    EXPECT_EQ(Global(0), 0);
    EXPECT_EQ(Global(1), 9);
}

TEST_F(MusicVmTest, SwitchPicksASlotOrGoesOnAfterIt)
{
    struct Case
    {
        uint8_t v;
        int32_t g[4];
    } cases[] = {
        { 7, { 0, 0, 0, 1 } }, // n = 3, v = 7: straight after the switch
        { 0, { 1, 0, 0, 1 } }, { 1, { 0, 1, 0, 1 } },
        { 2, { 0, 0, 0, 1 } }, // slot 2 starts with 0: an empty slot
    };
    for (const Case& c : cases) {
        Built b;
        // push v; switch n=3, s=2, L=5+6; slots "40 0", "40 4", "0 0"; then "40 12", yield.
        b.code = { 1, c.v, 53, 3, 0, 2, 11, 40, 0, 40, 4, 0, 0, 40, 12, 58 };
        Run(b);
        music_ScriptStep();
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(Global(i), c.g[i]) << "v " << (int)c.v << " global " << i;
    }
    // A slot that jumps continues where it went.
    Built b;
    // One slot of five bytes, enough for a jump and its target. The switch is 5 + 5 = 10 bytes
    // long, so the code after it starts at 2 + 10 = 12.
    b.code = { 1, 0, 53, 1, 0, 5, 10, 48 };
    D(b.code, 14); // slot 0 jumps to 14
    b.code.insert(b.code.end(), { 40, 0, 40, 4, 58 }); // 12 (after the switch): 40 0, skipped; 14: 40 4
    Run(b);
    music_ScriptStep();
    EXPECT_EQ(Global(0), 0);
    EXPECT_EQ(Global(1), 1);
}

TEST_F(MusicVmTest, ByteIncrementWrapsInTheLowByteOnly)
{
    Built b;
    // 40 and 42 add one to the low byte of a global and of a local; 41 and 43 take one away. The
    // operands 0 and 4 choose variables 0 and 1.
    b.code = { 40, 0, 41, 4, 42, 0, 43, 4, 58 };
    Run(b);
    music_ScriptSetVar(0, 0x007700FF);
    music_ScriptSetVar(1, 0x11223300);
    music_ScriptStep();
    // 0xFF + 1 becomes 0x00 with no carry, so the 0x77 further up stays. In the same way 0x00 - 1
    // gives 0xFF and borrows nothing from the 0x33 beside it.
    EXPECT_EQ(Global(0), 0x00770000);
    EXPECT_EQ(Global(1), 0x112233FF);
    EXPECT_EQ(le_I32(music_ScriptLocals()), 1);
    // This local started at 0: counted down as a byte it holds 255, not -1.
    EXPECT_EQ(le_I32(music_ScriptLocals() + 4), 255);
}

TEST_F(MusicVmTest, ArithmeticAndComparisons)
{
    // a is pushed first and is the left operand, b lies on top. True is -1, with all bits set.
    // Division rounds toward zero (-7 / 2 = -3, rest -1), dividing by zero gives 0, and INT32_MIN
    // / -1 stays INT32_MIN. Shift counts are taken modulo 32, so 1 shifted by 33 gives 2, and a
    // right shift keeps the sign.
    struct Case
    {
        int32_t a, b;
        uint8_t op;
        int32_t expect;
    } cases[] = {
        { 7, 5, 16, 12 },
        { 7, 5, 17, 2 },
        { -7, 5, 18, -35 },
        { -7, 2, 19, -3 },
        { -7, 2, 20, -1 },
        { 7, 0, 19, 0 },
        { 7, 0, 20, 0 },
        { INT32_MIN, -1, 19, INT32_MIN },
        { 3, 0, 21, 0 },
        { 3, 4, 21, -1 },
        { 0, 4, 22, -1 },
        { 0, 0, 22, 0 },
        { 12, 10, 23, 8 },
        { 12, 10, 24, 14 },
        { 12, 10, 25, 6 },
        { 1, 33, 28, 2 },
        { -16, 2, 29, -4 },
        { 5, 5, 32, -1 },
        { 5, 6, 33, -1 },
        { 5, 5, 34, -1 },
        { 4, 5, 35, -1 },
        { 4, 5, 36, 0 },
        { 4, 5, 37, -1 },
    };
    // Opcode 2 pushes a full 32-bit operand, which the negative and extreme values need. Opcode 8
    // then pops the result into global 0.
    for (const Case& c : cases) {
        Built b;
        b.code = { 2 };
        D(b.code, (uint32_t)c.a);
        b.code.push_back(2);
        D(b.code, (uint32_t)c.b);
        b.code.insert(b.code.end(), { c.op, 8, 0, 58 });
        Run(b);
        music_ScriptStep();
        EXPECT_EQ(Global(0), c.expect) << c.a << " op " << (int)c.op << " " << c.b;
    }
    // The operand goes in through opcode 1, which has a single byte, so these values have to be
    // small and not negative.
    struct Unary
    {
        int32_t a;
        uint8_t op;
        int32_t expect;
    } unary[] = { { 5, 26, -5 }, { 5, 27, ~5 }, { 0, 30, -1 }, { 3, 30, 0 } };
    for (const Unary& u : unary) {
        Built b;
        b.code = { 1, (uint8_t)u.a, u.op, 8, 0, 58 };
        Run(b);
        music_ScriptStep();
        EXPECT_EQ(Global(0), u.expect) << (int)u.op;
    }
}

TEST_F(MusicVmTest, SliceEndsAfterThirtyTwoInstructionsOnlyWithAnEmptyStack)
{
    Built b;
    b.code = { 48 };
    D(b.code, 0); // jump to itself, stack empty
    Run(b);
    music_ScriptStep();
    EXPECT_EQ(Steps(), 32u);

    Built full;
    // Each round pushes one value and jumps back, so the 32-instruction limit never finds an empty
    // stack. Only the hard limit MUSICVM_MAX_SLICE ends such a slice, and without it the step
    // would not return.
    full.code = { 1, 1, 48 };
    D(full.code, 0); // pushes forever: the stack never empties
    Run(full);
    music_ScriptStep();
    EXPECT_EQ(Steps(), (uint32_t)MUSICVM_MAX_SLICE) << "stopped after a bounded number of steps";
}

TEST_F(MusicVmTest, BuiltinsByName)
{
    Built b;
    // The byte after opcode 64 is a position in this list, not in the machine's own table: 64 5
    // calls FClear here.
    b.builtins = { "GGRnd", "Nope", "FSet", "FIsSet", "FIsClear", "FClear", "GEcho" };
    // GGRnd(5, 5) into global 0; an unknown built-in pushes 0 into global 1.
    b.code = { 1, 5, 1, 5, 64, 0, 8, 0, 15, 1, 9, 64, 1, 8, 4, 15 };
    // FSet(bits 6, global 2), FClear(bits 2, global 2), FIsSet(4), FIsClear(2) into globals 3-4.
    b.code.insert(b.code.end(), { 1, 6, 5, 8, 0, 64, 2, 15, 1, 2, 5, 8, 0, 64, 5, 15 });
    b.code.insert(b.code.end(), { 1, 4, 5, 8, 0, 64, 3, 8, 12, 15, 1, 2, 5, 8, 0, 64, 4, 8, 16, 15, 58 });
    b.globals = 20;
    Run(b);
    music_ScriptStep();
    EXPECT_EQ(Global(0), 5);
    EXPECT_EQ(Global(1), 0);
    // FSet turns global 2 from 0 into 6 and FClear takes bit value 2 away again, leaving 4. That
    // is why FIsSet(4) and FIsClear(2) both answer -1, the machine's true.
    EXPECT_EQ(Global(2), 4);
    EXPECT_EQ(Global(3), -1);
    EXPECT_EQ(Global(4), -1);
}

TEST_F(MusicVmTest, GeneratorFollowsItsRotation)
{
    // r = rotl2(r + rotl11(r)) from 0xBABEFACE: rotl11 = 0xF7D675D5,
    // sum 0xB29570A3 (carry dropped), rotl2 = 0xCA55C28E; low 16 bits 0xC28E = 49806.
    // GGRnd(0, 99): 49806 mod 100 = 6.
    Built b;
    b.builtins = { "GGRnd" };
    // Both bounds can be drawn, so the modulus is 99 - 0 + 1 = 100. The worked value holds only
    // for the first draw after the seed set in SetUp.
    b.code = { 1, 0, 1, 99, 64, 0, 8, 0, 15, 58 };
    Run(b);
    music_ScriptStep();
    EXPECT_EQ(Global(0), 6);
}

TEST_F(MusicVmTest, PlayStatesCallsAndParameters)
{
    Built b;
    // state 0 at 0: call 20 (record-relative: code start + 20), push 1 2 3, 56 2 -> params, 62 4 (play 4,
    // yield)
    b.code = { 52 };
    // A call's target counts from the start of the record, while opcode 48 takes an offset from
    // the start of the code. Hence MUSICVM_RECORD is added here and not for jumps.
    D(b.code, MUSICVM_RECORD + 20);
    b.code.insert(b.code.end(), { 1, 1, 1, 2, 1, 3, 56, 2, 62, 4, 59, 1 }); // 5..16
    // Fills offsets 17 to 19 so that the routine lands exactly on 20, the target of the call
    // above.
    while (b.code.size() < 20)
        b.code.push_back(0);
    b.code.insert(b.code.end(), { 40, 0, 57 }); // 20: the called routine
    b.code.insert(b.code.end(), { 61, 0x34, 0x12 }); // 23: state 1 plays 0x1234
    // State 1 begins at offset 23, just behind the three bytes of the routine. Adding bytes
    // earlier in the code means changing this number too.
    b.states = { 0, 23 };
    b.paramOffset = 4;
    Run(b);
    music_ScriptStep();
    EXPECT_EQ(Global(0), 1);
    ASSERT_EQ(s_played.size(), 1u);
    EXPECT_EQ(s_played[0], 4);
    // 56 2 takes the top two of the three values, 2 and 3, and stores them from local byte 4 on,
    // as paramOffset says. They keep the order in which they were pushed.
    EXPECT_EQ(le_I32(music_ScriptLocals() + 4), 2) << "the deeper value in the first word";
    EXPECT_EQ(le_I32(music_ScriptLocals() + 8), 3);
    music_ScriptStep(); // 59 1: state 1, yield
    MusicScriptState st;
    music_ScriptGetState(&st);
    EXPECT_EQ(st.state, 1);
    music_ScriptStep();
    ASSERT_EQ(s_played.size(), 2u);
    EXPECT_EQ(s_played[1], 0x1234);
}

TEST_F(MusicVmTest, ConstantsCopiesAndTheScriptsOwnAddresses)
{
    Built b;
    b.constData = { 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0 };
    // Offsets into the constant data: constant 0 starts at the word 1, constant 1 at the word 2.
    b.constants = { 0, 4 };
    // 7 0 pushes constant 0's address; 10 4 8 copies 8 bytes to global 4.
    b.code = { 7, 0, 10, 4, 8, 7, 1, 10, 12, 6, 7, 9, 8, 16, 12, 8, 20, 58 };
    b.globals = 24;
    Run(b);
    music_ScriptStep();
    EXPECT_EQ(Global(1), 1);
    EXPECT_EQ(Global(2), 2);
    // Constant 1 is copied with length 6: one whole word fits, the value 2, and the two bytes left
    // over are dropped.
    EXPECT_EQ(Global(3), 2) << "a length of 6 copies whole words only";
    EXPECT_EQ(Global(4), 0) << "constant 9 does not exist";
    EXPECT_EQ((uint32_t)Global(5), (uint32_t)MUSICVM_INSTANCE);
}

TEST_F(MusicVmTest, StrayIndicesJumpsAndReturnsStayInside)
{
    Built b;
    b.globals = 4;
    b.locals = 0;
    // Global 200 and local 0 lie outside the 4-byte block: reads give 0, writes vanish;
    // a return with nothing on the return stack yields.
    b.code = { 3, 200, 8, 200, 4, 0, 9, 0, 40, 250, 6, 255, 0, 8, 0, 57, 48 };
    D(b.code, 0x7FFFFFF0);
    Run(b);
    music_ScriptStep();
    // Opcode 6 only forms an address and does not check it against the empty local block. The
    // locals follow the four bytes of globals, hence base + 4 + 255. Reads and writes by offset,
    // in contrast, are held to the block.
    EXPECT_EQ((uint32_t)Global(0), MUSICVM_DATA_BASE + 4 + 255);
    music_ScriptStep(); // jumps out of the image: the slice stops there
    // The program counter must stay put once the script has jumped out, however often it is
    // stepped.
    uint32_t pc = Pc();
    music_ScriptStep();
    EXPECT_EQ(Pc(), pc);
    EXPECT_EQ(music_ScriptVarPtr(1), nullptr);
    EXPECT_EQ(music_ScriptVarPtr(-1), nullptr);
    EXPECT_NE(music_ScriptVarPtr(0), nullptr);
}

TEST_F(MusicVmTest, ScriptByNameOrTheFirst)
{
    Built b;
    b.code = { 40, 0, 58 };
    // The image has no script of this name, so the start takes the first one, whose increment then
    // shows in global 0.
    Run(b, "no such script");
    music_ScriptStep();
    EXPECT_EQ(Global(0), 1);
}

TEST_F(MusicVmTest, MalformedImagesAreRefused)
{
    Built b;
    b.code = { 58 };
    Run(b);
    MusicScriptDesc d {};
    d.name = "kvqmusic";
    d.code = b.code.data();
    d.codeSize = 1;
    uint32_t state = 0;
    d.states = &state;
    d.stateCount = 1;
    d.eventEntry = -1;
    ByteBuffer out;
    bytebuf_Init(&out);
    const char* names[] = { "GSV" };
    ASSERT_EQ(music_WriteScript(&out, &d, 1, names, 1), 0);
    std::vector<uint8_t> image(out.data, out.data + out.size);
    bytebuf_Release(&out);
    char error[80];
    ASSERT_EQ(music_LoadScriptImage(image.data(), image.size(), error, sizeof error), 0);
    // Every cut short of the record's end, a wrong magic and huge counts are refused.
    size_t recordEnd = image.size() - 1 - 4; // the record ends before its code and state table
    for (size_t n = 0; n < recordEnd; n++)
        EXPECT_EQ(music_LoadScriptImage(image.data(), n, error, sizeof error), -1) << n;
    std::vector<uint8_t> bad = image;
    bad[3] = '1';
    EXPECT_EQ(music_LoadScriptImage(bad.data(), bad.size(), error, sizeof error), -1);
    bad = image;
    // The count is chosen to overflow: 0x40000000 x 4 is 2^32, which is 0 in 32 bits, so a plain
    // size check in 32-bit arithmetic would let it pass.
    le_PutU32(bad.data() + 8, 0x40000000);
    EXPECT_EQ(music_LoadScriptImage(bad.data(), bad.size(), error, sizeof error), -1);
    // A good image was loaded before the refused ones, so a failed load leaves no script loaded,
    // not the earlier one.
    EXPECT_FALSE(music_ScriptLoaded());
    EXPECT_EQ(music_LoadScript("missing.bin"), -1);
}

} // namespace
