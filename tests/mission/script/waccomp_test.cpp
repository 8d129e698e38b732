/*
 * Compiles short script texts and checks the words they emit, the number and string tables they
 * fill and the error they leave. IF, THEN, ELSE and each call take one word and each argument
 * another, while ENDIF takes none, so jump targets can be counted by hand as indexes into WacCode.
 * Tests that compile several files reset the compiler once and hand the same cursor to each
 * wac_Compile call, which lets code, IF numbers and constants run on. WacErrorText keeps the first
 * error until a reset, so a source with several faults reports the earliest.
 */
#include "wacfixture.h"

#include <cstdio>

using Words = std::vector<uint32_t>;

// IF true V1 THEN set V2 5 ENDIF, worked out by hand: 'I' 0; "true" is
// condition row 14 with one argument; 'T' jumps past the last argument
// (word 7); "set" is action row 18 with two; 5 takes number word 1.
static const Words kExample = {
    0x49000000u, 0x0001000Eu, 0x01000001u, 0x54000007u, 0x00028012u, 0x01000002u, 0x04000001u,
};

TEST(WacCompile, RuleCompilesToTheGivenWordsWhateverTheCase)
{
    // Brackets, commas, tabs and line ends only part the tokens, and ';' or '/' drops the rest of
    // the line, so all four spellings must give the same seven words.
    const char* sources[] = {
        "IF true V1 THEN set V2 5 ENDIF",
        "if TRUE v1 then SET v2 5 endif",
        "If(tRuE(V1)) Then\r\n  Set(v2,5) ; comment\r\nEndIf",
        "IF\ttrue,V1 THEN / a comment to the line end\r\nset V2 5 ENDIF",
    };
    for (const char* s : sources) {
        SCOPED_TRACE(s);
        EXPECT_EQ(CompileWords(s), kExample);
        EXPECT_STREQ(WacErrorText, "");
    }
}

TEST(WacCompile, AndNotSetsTheCombineModeAndBit31)
{
    Words w = CompileWords("IF true V1 AND NOT false V2 THEN ENDIF");
    ASSERT_EQ(w.size(), 6u);
    // 'A' in bits 24-30, NOT in bit 31, one argument, condition row 15.
    EXPECT_EQ(w[3], 0xC101000Fu);
    // The top byte holds the letter of the combine word, 'O' here and 'X' in the next check. That
    // one reads WacCode directly, which still holds this compile.
    EXPECT_EQ(CompileWords("IF true V1 OR false V2 XOR true 1 THEN ENDIF")[3], 0x4F01000Fu);
    EXPECT_EQ(WacCode[5], 0x5801000Eu);
    // A combine word left before THEN goes to the next keyword, an action.
    EXPECT_EQ(CompileWords("IF true 1 AND THEN set V1 1 ENDIF")[4], 0x41028012u);
}

TEST(WacCompile, EqualConstantsShareOneNumberWordAcrossFiles)
{
    // One reset for both files: a second one would empty the number table, and the 5 in m.wac
    // could not find word 1 again.
    wac_ResetCompiler();
    int32_t cursor = 0;
    const char a[] = "set V1 5 set V2 7";
    const char b[] = "set V3 5 set V4 0";
    wac_Compile("game.wac", &cursor, WAC_CODE_LIMIT, a, (int32_t)strlen(a));
    wac_Compile("m.wac", &cursor, WAC_CODE_LIMIT, b, (int32_t)strlen(b));
    EXPECT_EQ(WacCode[2], Arg(WACARG_NUM, 1));
    EXPECT_EQ(WacCode[5], Arg(WACARG_NUM, 2));
    EXPECT_EQ(WacCode[8], Arg(WACARG_NUM, 1)); // 5 again
    EXPECT_EQ(WacCode[11], Arg(WACARG_NUM, 0)); // 0 is word 0
    EXPECT_EQ(WacNumberCount, 3);
    EXPECT_EQ(WacNumbers[1], 5);
    EXPECT_EQ(WacNumbers[2], 7);
}

// THENCE and ENDIFS match on THEN and ENDI, while END is too short to match. The jump to 5, one
// past flash, shows that ENDIFS closed the block.
TEST(WacCompile, ControlWordsGoByTheirFirstFourCharacters)
{
    // ENDIFS and THENCE still close and open; END is no keyword.
    Words w = CompileWords("IF true 1 THENCE flash ENDIFS");
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[3], 0x54000005u);
    EXPECT_STREQ(WacErrorText, "");
    CompileWords("IF true 1 THEN flash END");
    EXPECT_STREQ(WacErrorText, "m.wac (1) Unknown 'END'");
}

TEST(WacCompile, ElseMovesTheJumpToItsOwnWord)
{
    // I, call, arg, T, flash, E, farflash: T goes to farflash (6), E to the end (7).
    Words w = CompileWords("IF true 1 THEN flash ELSE farflash ENDIF");
    ASSERT_EQ(w.size(), 7u);
    // The jump has to land behind the E word. At 5 a false condition would run E itself and skip
    // the ELSE part as well.
    EXPECT_EQ(w[3], 0x54000006u);
    EXPECT_EQ(w[5], 0x45000007u);
    EXPECT_EQ(w[6], WAC_CALL_ACTION | 16u);
}

TEST(WacCompile, VariableNumbersAbove255AreRefused)
{
    // The refused numbers are still stored, held to 255, so the argument words stay inside the
    // variable tables. G256 is a fault too, but V300 has already taken the error text.
    Words w = CompileWords("set V300 1\r\nset G256 2");
    EXPECT_EQ(w[1], Arg(WACARG_V, 255));
    EXPECT_EQ(w[4], Arg(WACARG_G, 255));
    EXPECT_STREQ(WacErrorText, "m.wac (1) V# too big"); // the first error only
}

// ENDIF cannot be a parameter, so kill gets a zero word in its place and ENDIF is then handled as
// a control word. Were it swallowed, the block would stay open.
TEST(WacCompile, MissingParameterTakesTheZeroWordAndTheTokenGoesOn)
{
    Words w = CompileWords("IF true 1 THEN kill ENDIF");
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[4], WAC_CALL_ACTION | (1u << 16) | 2u);
    EXPECT_EQ(w[5], Arg(WACARG_ZERO, 0));
    EXPECT_EQ(w[3], 0x54000006u); // the block still closes at ENDIF
    EXPECT_STREQ(WacErrorText, "m.wac (1) kill is missing parameter");
}

TEST(WacCompile, TextEndingInsideAStatementGetsItsArguments)
{
    // The interpreter must never read past a call's arguments.
    Words w = CompileWords("sound 1");
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[2], Arg(WACARG_ZERO, 0));
    EXPECT_EQ(w[3], Arg(WACARG_ZERO, 0));
}

TEST(WacCompile, CommentsAndBlanksEmitNothing)
{
    EXPECT_TRUE(CompileWords("; nothing\r\n   \t/ here either\r\n//").empty());
    EXPECT_STREQ(WacErrorText, "");
}

TEST(WacCompile, OpenBlocksAtTheEndCloseThereAndTheNextFileFollows)
{
    wac_ResetCompiler();
    int32_t cursor = 0;
    const char a[] = "IF true 1 THEN\r\nIF true 2 THEN\r\nflash";
    const char b[] = "IF true 3 THEN flash ENDIF";
    wac_Compile("game.wac", &cursor, WAC_CODE_LIMIT, a, (int32_t)strlen(a));
    // Words 0 to 3 are the outer IF, call, argument and THEN, 4 to 7 the inner ones, and 8 is
    // flash. Both jumps therefore go to 9, where the next file starts, and neither block reaches
    // into it.
    EXPECT_EQ(cursor, 9);
    EXPECT_EQ(WacCode[3], 0x54000009u);
    EXPECT_EQ(WacCode[7], 0x54000009u);
    // Recorded once, with the innermost block's line.
    EXPECT_STREQ(WacErrorText, "game.wac (2) Missing ENDIF");
    wac_Compile("m.wac", &cursor, WAC_CODE_LIMIT, b, (int32_t)strlen(b));
    EXPECT_EQ(WacCode[9], 0x49000002u); // IF numbers go on across files
    EXPECT_STREQ(WacErrorText, "game.wac (2) Missing ENDIF");
}

TEST(WacCompile, ErrorsNameTheFileLineAndFault)
{
    struct Case
    {
        const char* source;
        const char* error;
    };
    // A second IF is a fault only while the first still waits for its THEN. CR LF counts as one
    // line end, and an unknown word is quoted in capitals. In `eq 1 what` the missing parameter is
    // reported before the unknown word, so that is the message that stays.
    const Case cases[] = {
        { "THEN", "m.wac (1) THEN without IF" },
        { "IF NOT THEN", "m.wac (1) THEN without IF" },
        { "ELSE", "m.wac (1) ELSE without IF" },
        { "IF true 1 ELSE", "m.wac (1) ELSE before THEN" },
        { "ENDIF", "m.wac (1) Unexpected ENDIF" },
        { "IF\r\nIF", "m.wac (2) Unexpected IF" },
        { "IF AND OR", "m.wac (1) Unexpected OR" },
        { "IF NOT AND", "m.wac (1) Unexpected AND" },
        { "IF XOR XOR", "m.wac (1) Unexpected XOR" },
        { "IF NOT NOT", "m.wac (1) Unexpected NOT" },
        { "\r\n\r\nbogus", "m.wac (3) Unknown 'BOGUS'" },
        { "\n\nbogus", "m.wac (3) Unknown 'BOGUS'" }, // LF-only files count lines too
        { "true EFF_BOOM", "m.wac (1) Unknown effect" },
        { "true FX_BOOM", "m.wac (1) Unknown FX_" },
        { "true FACE_GRUMPY", "m.wac (1) Unknown face expression" },
        { "true SS_BANG", "m.wac (1) Unknown Soundset" },
        { "true ANIM_WAVE", "m.wac (1) Unknown anim_???" },
        { "true AMMO_9MM", "m.wac (1) Unknown ammo_???" },
        { "eq 1 what", "m.wac (1) eq is missing parameter" },
        { "IF true 1 THEN", "m.wac (1) Missing ENDIF" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CompileWords(c.source);
        EXPECT_STREQ(WacErrorText, c.error);
    }
}

static int32_t Effect(const char* name)
{
    if (strcmp(name, "BOOM") == 0) return 7;
    if (strcmp(name, "EFFBIG") == 0) return 9;
    return 0;
}
static int32_t Sound(const char* name)
{
    // Both SS_BANG and SBANG must arrive here as BANG.
    return strcmp(name, "BANG") == 0 ? 3 : 0;
}
// Gets the name with its ANIM_ prefix, unlike Ammo, and says "not found" with -1 because it does
// not use 0 for that.
static int32_t Anim(const char* name)
{
    return strcmp(name, "ANIM_WAVE") == 0 ? 12 : -1;
}
static int32_t Ammo(const char* name)
{
    return strcmp(name, "9MM") == 0 ? 4 : 0;
}
static int32_t s_music = 77;
// Hands back an address, or null when there is no such global; the compiled word then carries the
// number 2 or becomes a zero word.
static int32_t* Music(int32_t n)
{
    return n == 2 ? &s_music : nullptr;
}

TEST_F(WacTest, NamedParametersStoreTheLookupsValue)
{
    // The lookups must be in place before the first compile, since names are turned into numbers
    // while compiling. The interpreter only sees the stored value.
    WacLookups = WacNameLookups { Anim, Ammo, Effect, Sound, Music };
    struct Case
    {
        const char* param;
        int32_t value;
    };
    const Case cases[] = {
        { "FX_BOOM", 7 }, { "EFFBIG", 9 }, { "FACE_HAPPY", 1 }, { "face_aggressive", 8 }, { "SS_BANG", 3 },
        { "SBANG", 3 }, { "ANIM_WAVE", 12 }, { "AMMO_9MM", 4 }, { "-12", -12 }, { "99999999999", INT32_MAX },
        { "FX_NONE", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        Words w = CompileWords(std::string("true ") + c.param);
        ASSERT_EQ(w.size(), 2u);
        // The top byte tells the kind of argument and the low 24 bits an index. Only for
        // WACARG_NUM is that an index into WacNumbers, so the kind is settled first.
        ASSERT_EQ(w[1] >> 24, WACARG_NUM);
        EXPECT_EQ(WacNumbers[w[1] & 0xFFFFFF], c.value);
    }
    EXPECT_EQ(CompileWords("true M2")[1], Arg(WACARG_MUSIC, 2));
    EXPECT_EQ(CompileWords("true M3")[1], Arg(WACARG_ZERO, 0)); // no such global
    EXPECT_EQ(CompileWords("true nearDIST")[1], Arg(WACARG_SYS, WSV_NEARDIST));
    EXPECT_EQ(CompileWords("true ssn")[1], Arg(WACARG_SYS, WSV_SSN)); // before the sound names
}

// The text has 14 characters and a terminator, so the second copy starts at 15 and the two use 30
// bytes.
TEST(WacCompile, StringsAreCopiedWithoutQuotes)
{
    Words w = CompileWords("text \"Find the radio\" text \"Find the radio\"");
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1], Arg(WACARG_STR, 0));
    EXPECT_EQ(w[3], Arg(WACARG_STR, 15)); // equal strings are not shared
    EXPECT_STREQ(&WacStrings[0], "Find the radio");
    EXPECT_EQ(WacStringUsed, 30);
}

TEST(WacCompile, TablesAndTheCodeAreaAreBounded)
{
    std::string ifs, numbers, strings, statements, tokens;
    for (int i = 0; i < 1030; i++) ifs += "IF THEN ENDIF\r\n";
    for (int i = 0; i < 600; i++) numbers += "set V1 " + std::to_string(1000 + i) + "\r\n";
    // Each string takes 41 bytes with its terminator: 99 of them use 4059, and the hundredth,
    // which would reach 4100, raises the error.
    for (int i = 0; i < 200; i++) strings += "text \"" + std::string(40, 'a') + "\"\r\n";
    for (int i = 0; i < 1500; i++) statements += "set V1 1\r\n";
    CompileWords(ifs);
    EXPECT_STREQ(WacErrorText, "m.wac (1024) Out of IF space");
    EXPECT_EQ(WacIfCount, WAC_MAX_IFS - 1);
    CompileWords(numbers);
    EXPECT_STREQ(WacErrorText, "m.wac (511) Out of num space");
    EXPECT_EQ(WacNumberCount, WAC_NUMBERS - 1);
    CompileWords(strings);
    EXPECT_STREQ(WacErrorText, "m.wac (100) Out of string space");
    EXPECT_LE(WacStringUsed, WAC_STRING_SPACE + WAC_STRING_MARGIN);
    // The last byte of the whole area must stay 0, so that even a string cut short there has an
    // end.
    EXPECT_EQ(WacStrings[WAC_STRING_SPACE + WAC_STRING_MARGIN - 1], 0);
    int result = 0;
    wac_ResetCompiler();
    int32_t cursor = 0;
    result = wac_Compile("m.wac", &cursor, WAC_CODE_LIMIT, statements.data(), (int32_t)statements.size());
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(WacErrorText, "m.wac (1363) Over Buffersize");
    // 1362 statements of three words make 4086. The cursor stops at the end of the last whole
    // statement, with no part of the next one counted.
    EXPECT_EQ(cursor, 4086);
    // A token longer than 64 bytes is cut, never overrun.
    CompileWords(std::string(300, 'x'));
    EXPECT_EQ(strlen(WacErrorText), strlen("m.wac (1) Unknown ''") + 64);
}

// The 51st and 52nd IF are refused, yet their ENDIFs still follow. The jumps and arguments emitted
// around them must still form code that the interpreter can walk.
TEST(WacCompile, NestingDeeperThan50IsRefusedAndTheCodeStaysSound)
{
    std::string text;
    for (int i = 0; i < 52; i++) text += "IF true 1 THEN\r\n";
    text += "inc V1\r\n";
    for (int i = 0; i < 52; i++) text += "ENDIF\r\n";
    text += "inc V2\r\n";
    Words w = CompileWords(text);
    EXPECT_STREQ(WacErrorText, "m.wac (51) Too many nested IFs");
    int32_t cursor = (int32_t)w.size();
    // Has to come before the check, which reads WacCodeLength. wac_CheckCode answers 0 for sound
    // code and otherwise writes its reason into why.
    wac_FinishCode(cursor);
    char why[96] = "";
    EXPECT_EQ(wac_CheckCode(WacCode, WacCodeLength, why, sizeof why), 0) << why;
}
