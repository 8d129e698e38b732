// Code files: the compiled words, numbers and strings written and read back,
// the reader's checks, the text form, the tool and the starter script.
#include "wacfixture.h"

#include <fstream>
#include <sstream>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "soldiers/msglog.h"
#include "support/files_env.h"

// The bytes are copied out before the buffer is released, so the result outlives it.
static std::vector<uint8_t> Written()
{
    ByteBuffer b;
    bytebuf_Init(&b);
    wac_WriteCode(&b);
    std::vector<uint8_t> out(bytebuf_GetData(&b), bytebuf_GetData(&b) + bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return out;
}

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
// which the starter test checks for.
static std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(WacTest, CodeFileHoldsTheWordsNumbersAndStrings)
{
    CompileWords("IF true 5 THEN text \"hi\" ENDIF");
    // CompileWords leaves no end mark; this adds it after the 6 words, which makes the length 7.
    wac_FinishCode(6);
    std::vector<uint8_t> bytes = Written();
    // "WACC", version 1, 7 words (the last the end mark), 2 numbers (0 and
    // 5), 3 string bytes, 1 IF.
    const uint8_t expected[] = { 'W', 'A', 'C', 'C', 1, 0, 0, 0, 7, 0, 0, 0, //
        0, 0, 0, 0x49, 0x0E, 0, 1, 0, 1, 0, 0, 4, 6, 0, 0, 0x54, 0x2F, 0x80, 1, 0, 0, 0, 0, 5, 0x78, 0x78,
        0x78, 0x78, //
        2, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, //
        3, 0, 0, 0, 'h', 'i', 0, //
        1, 0, 0, 0 };
    // Words are little-endian: 0E 00 01 00 is 0x0001000E, keyword row 14 with one argument. The
    // argument 0x04000001 is entry 1 of the number table, and THEN's 0x54000006 jumps to word 6,
    // the end mark.
    ASSERT_EQ(bytes, std::vector<uint8_t>(expected, expected + sizeof expected));
    // Clears the compiled state first, so what is checked below can only come from the bytes.
    wac_ResetCompiler();
    ASSERT_EQ(wac_ReadCode(bytes.data(), bytes.size()), 0) << wac_LastLoadError();
    EXPECT_EQ(WacCodeLength, 7);
    EXPECT_EQ(WacNumbers[1], 5);
    EXPECT_STREQ(WacStrings, "hi");
    EXPECT_EQ(WacIfCount, 1);
    char line[128];
    // The result is the number of words used, keyword plus argument, so a caller can step on to
    // the next one.
    EXPECT_EQ(wac_Disassemble(WacCode, WacCodeLength, 1, line, sizeof line), 2);
    EXPECT_STREQ(line, "0001 0001000E true #1=5");
    EXPECT_EQ(wac_Disassemble(WacCode, WacCodeLength, 4, line, sizeof line), 2);
    EXPECT_STREQ(line, "0004 0001802F text \"hi\"");
}

TEST_F(WacTest, CodeReaderRefusesWhatCouldRunAway)
{
    CompileWords("IF true V1 THEN set V2 5 ENDIF");
    wac_FinishCode(7);
    const std::vector<uint8_t> good = Written();
    struct Case
    {
        size_t offset; // into the file
        uint32_t word;
        const char* why;
    };
    // The good code has 8 words: IF, true, V1, THEN, set, V2, 5, end mark. THEN at word 3 may only
    // jump forward and inside them, so targets 2 and 9 are both refused. Seven arguments from word
    // 4 would run past word 7.
    const Case cases[] = {
        { 4, 2, "not a compiled script" },
        { 8, 5000, "code length out of range" },
        { 8, 0, "code length out of range" },
        { 8, 20, "code length out of range" }, // more words than the file holds
        { 12 + 3 * 4, 0x54000002u, "jump outside the code at word 3" },
        { 12 + 3 * 4, 0x54000009u, "jump outside the code at word 3" },
        { 12 + 4 * 4, 0x00078012u, "arguments past the end at word 4" },
        { 12 + 4 * 4, 0x00028053u, "unknown keyword at word 4" },
        { 12 + 5 * 4, 0x01000100u, "argument outside its table at word 5" },
        { 12 + 6 * 4, 0x7F000000u, "argument outside its table at word 6" },
        { 12 + 0 * 4, 0x49000400u, "IF number out of range at word 0" },
        { 12 + 7 * 4, 0, "no end mark at word 7" },
        { 12 + 8 * 4, 600, "number count out of range" },
    };
    for (const Case& c : cases) {
        // A fresh copy each time, so just one word is wrong and the reason can be matched exactly.
        std::vector<uint8_t> bad = good;
        le_PutU32(&bad[c.offset], c.word);
        EXPECT_EQ(wac_ReadCode(bad.data(), bad.size()), -1) << c.why;
        EXPECT_STREQ(wac_LastLoadError(), c.why);
    }
    // Every shorter prefix, the empty one included, must fail; the full file still loads
    // afterwards, so a refused read does no lasting harm.
    for (size_t cut = 0; cut < good.size(); cut++)
        EXPECT_EQ(wac_ReadCode(good.data(), cut), -1) << cut;
    EXPECT_EQ(wac_ReadCode(good.data(), good.size()), 0);
}

TEST_F(WacTest, StarterScriptCompilesAndPlays)
{
    std::string text = ReadText(std::string(KVQ_DATA_DIR) + "/missions/m01.wac");
    ASSERT_FALSE(text.empty());
    MissionArea mast { 1, 100 << 16, 110 << 16, 100 << 16, 110 << 16, 0, 0, 0, {} };
    // Areas and player must be in place before Load, whose first pass already tests them.
    world_SetAreas(&mast, 1);
    Dcb* player = pools_Player(1);
    // The script's texts go to the text log.
    const int32_t lines = console_MessageCount();
    Load(text);
    EXPECT_STREQ(WacErrorText, "");
    EXPECT_EQ(console_MessageCount(), lines + 1);
    EXPECT_STREQ(console_LastMessage(), "Reach the radio mast");
    RunTo(120);
    EXPECT_EQ(console_MessageCount(), lines + 2);
    EXPECT_STREQ(console_LastMessage(), "The radio mast is still waiting");
    // 105 lies inside the area's 100 to 110, and the next tick's pass notices it.
    player->place.x = player->place.y = 105 << 16;
    RunTo(121);
    EXPECT_EQ(MissionVars[1], 1);
    EXPECT_EQ(console_MessageCount(), lines + 3);
    EXPECT_STREQ(console_LastMessage(), "Radio mast reached");
    RunTo(400);
    EXPECT_EQ(console_MessageCount(), lines + 3) << "once, and no reminder once it is reached";
}

TEST_F(WacTest, ToolCompilesAndShowsAScript)
{
    filestest_Setup();
    std::string dir = filestest_Dir("wactool");
    std::string src = dir + "/m.wac", code = dir + "/m.wcc", out = dir + "/out.txt";
    std::ofstream(src, std::ios::binary) << "IF true V1 THEN\r\n  set V2 5\r\n  bogus\r\nENDIF\r\nENDIF\r\n";
    EXPECT_EQ(filestest_RunTool("missiontool script " + src + " " + code + " > " + out + " 2>&1"), 1);
    std::string text = ReadText(out);
    EXPECT_NE(text.find("m.wac (3) Unknown 'BOGUS'"), std::string::npos) << text;
    EXPECT_NE(text.find("m.wac (5) Unexpected ENDIF"), std::string::npos) << text;
    EXPECT_EQ(filestest_RunTool("missiontool disasm " + code + " > " + out + " 2>&1"), 0);
    text = ReadText(out);
    // The unknown word leaves nothing in the code: "set" takes words 4 to 6 and THEN jumps to the
    // end mark at 7.
    EXPECT_NE(text.find("0000 49000000 IF 0\n0001 0001000E true V1\n0003 54000007 THEN else 7\n"
                        "0004 00028012 set V2 #1=5\n0007 78787878 END\n"),
        std::string::npos)
        << text;
    // Source text in place of compiled code must be refused by its header.
    EXPECT_EQ(filestest_RunTool("missiontool disasm " + src + " > " + out + " 2>&1"), 1);
    EXPECT_NE(ReadText(out).find("not a compiled script"), std::string::npos);
}
