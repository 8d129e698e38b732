// Input recordings: the file format, the numbered files, the recording tap of
// the queue and playback through the dispatch.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/bytebuf.h"
#include "core/errlog.h"
#include "soldiers/msglog.h"
#include "input_fixture.h"
#include "support/testfs.h"

namespace {

namespace fs = std::filesystem;

// A missing file and an empty one both come back as an empty vector. The braces in the return are
// a default-constructed iterator, which marks the end of the stream.
std::vector<uint8_t> ReadAll(const char* name)
{
    std::ifstream f(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const char* name, const std::vector<uint8_t>& bytes)
{
    // Opening for output truncates, so a second write to the same name replaces the content. The
    // stream closes when the function returns, so the bytes are in place before the reader under
    // test opens the file.
    std::ofstream f(name, std::ios::binary);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// Header: "Ana", face 9, gender 1, mission "m01.bms", result 2, wind -3.
std::vector<uint8_t> HeaderBytes()
{
    // All 68 bytes start at zero, which supplies the text terminators and the upper bytes of the
    // small numbers. The texts begin at 0 and 24, the four-byte integers at 16, 20, 60 and 64.
    std::vector<uint8_t> b(68, 0);
    memcpy(&b[0], "Ana", 3);
    b[16] = 9;
    b[20] = 1;
    memcpy(&b[24], "m01.bms", 7);
    b[60] = 2;
    // -3 is 0xFFFFFFFD as a 32-bit value, stored low byte first.
    b[64] = 0xFD, b[65] = 0xFF, b[66] = 0xFF, b[67] = 0xFF;
    return b;
}

// Appends exactly 20 bytes: five 32-bit values, each low byte first, so 0x01020304 becomes 4, 3,
// 2, 1. It is written without the code under test, so an error in the writer cannot hide in the
// expected bytes. Ids are not checked, which lets tests build damaged files with it.
void AddRecord(std::vector<uint8_t>* b, uint32_t id, int32_t tick, int32_t a1, int32_t a2, int32_t a3)
{
    for (uint32_t v : { id, (uint32_t)tick, (uint32_t)a1, (uint32_t)a2, (uint32_t)a3 })
        for (int i = 0; i < 4; i++)
            b->push_back((uint8_t)(v >> (8 * i)));
}

class RecordTest : public PlayerInputTest
{
protected:
    void SetUp() override
    {
        PlayerInputTest::SetUp();
        // Tests leave their files in the working directory and reuse names such as bad.rcf and
        // kvqrc000.rcf. Leftovers would shift the first free recording number and break the check
        // that a failed build creates no bad.rcf.
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().extension() == ".rcf") fs::remove(e.path());
        RecordSwitches = RecordSwitches_t {};
    }
};

TEST_F(RecordTest, HeaderAndRecordBytesAreLittleEndianFieldByField)
{
    RecordingHeader h {};
    str_Copy(h.playerName, sizeof h.playerName, "Ana");
    h.faceNumber = 9;
    h.gender = 1;
    str_Copy(h.missionName, sizeof h.missionName, "m01.bms");
    h.missionResult = 2;
    h.wind = -3;
    uint8_t out[68];
    rec_WriteHeader(&h, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 68), HeaderBytes());

    // 211 is 0xD3 and CMD_REVERSE sets the top bit of the id, hence D3 00 00 80. The -1 covers
    // sign handling, and the last argument has four different bytes so that a wrong byte order
    // shows.
    PlayerCommand c { 211u | CMD_REVERSE, 57, -1, 3, 0x01020304 };
    uint8_t rec[20];
    rec_WriteRecord(&c, rec);
    const uint8_t want[20]
        = { 0xD3, 0x00, 0x00, 0x80, 57, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 4, 3, 2, 1 };
    EXPECT_EQ(memcmp(rec, want, 20), 0);

    RecordingHeader back {};
    ASSERT_EQ(rec_ParseHeader(out, 68, &back), 0);
    EXPECT_STREQ(back.playerName, "Ana");
    EXPECT_EQ(back.wind, -3);
    // One byte short of the 68-byte header is already a refusal.
    EXPECT_EQ(rec_ParseHeader(out, 67, &back), -1);
}

TEST_F(RecordTest, ReaderRefusesShortHeadersAndBadIdsLeavesOutACutRecordAndCutsUnterminatedTexts)
{
    std::vector<uint8_t> b = HeaderBytes();
    memset(&b[0], 'N', 16); // a name without its terminator
    AddRecord(&b, 149, 10, 0, 3, 0);
    // 767 is the highest id accepted. It passes with CMD_REVERSE set, so the range check must look
    // at the id without that bit.
    AddRecord(&b, 767 | CMD_REVERSE, 11, 0, 0, 0);
    RecordingHeader h {};
    int32_t bad = 0;
    // The return value is the number of whole records. The header is filled even with no record
    // output passed.
    EXPECT_EQ(rec_ParseFile(b.data(), b.size(), &h, nullptr, nullptr, &bad), 2);
    // All 16 bytes of the name field are 'N', so the last one gives way to the terminator and 15
    // letters remain.
    EXPECT_EQ(strlen(h.playerName), 15u);
    // bad started at 0, so -1 shows that the parser writes it on success too.
    EXPECT_EQ(bad, -1);

    AddRecord(&b, 768, 12, 0, 0, 0);
    EXPECT_EQ(rec_ParseFile(b.data(), b.size(), &h, nullptr, nullptr, &bad), -1);
    // The index counts from zero: the two good records are 0 and 1, the refused one is 2.
    EXPECT_EQ(bad, 2);
    // A recording cut 7 bytes into its third record (a killed game): the two
    // whole ones.
    b.resize(68 + 40 + 7);
    // The 7 bytes left of the third record still contain its whole id, 768, which was refused
    // above. A cut record is dropped before its id is looked at, so this is a success.
    EXPECT_EQ(rec_ParseFile(b.data(), b.size(), &h, nullptr, nullptr, &bad), 2);
    EXPECT_EQ(bad, -1);
    // 115 bytes less the 68 of the header leave 47, which is two records of 20 and 7 over.
    EXPECT_EQ(rec_CutBytes(b.size()), 7u);
    EXPECT_EQ(rec_ParseFile(b.data(), 40, &h, nullptr, nullptr, &bad), -1);
    // A header with no records is a valid file with a count of 0, distinct from the -1 of a
    // refusal.
    EXPECT_EQ(rec_ParseFile(b.data(), 68, &h, nullptr, nullptr, &bad), 0);
}

TEST_F(RecordTest, RecordingTakesTheFirstFreeNumberAndNeverOverwrites)
{
    WriteAll("kvqrc000.rcf", { 1 });
    WriteAll("kvqrc001.rcf", { 2 });
    ASSERT_EQ(rec_StartRecording(), 0);
    EXPECT_EQ(rec_RecordingNumber(), 2);
    rec_CloseRecording();
    EXPECT_EQ(ReadAll("kvqrc000.rcf"), std::vector<uint8_t> { 1 });
    EXPECT_EQ(ReadAll("kvqrc001.rcf"), std::vector<uint8_t> { 2 });
    // Nothing was queued, so the closed file holds the header alone.
    EXPECT_EQ(ReadAll("kvqrc002.rcf").size(), 68u);

    // This opens a gap below 001 and 002. The next recording must fill it, so the number is the
    // lowest free one and not one past the highest.
    fs::remove("kvqrc000.rcf");
    ASSERT_EQ(rec_StartRecording(), 0);
    EXPECT_EQ(rec_RecordingNumber(), 0);
}

TEST_F(RecordTest, QueuedCommandsAreRecordedWithTheirTickExceptTheConsole)
{
    // The header is built from these globals, so they must be set before the recording starts. The
    // gender is not set here although the expected header holds 1, so the test also depends on the
    // state it starts with.
    str_Copy(ProfileSettings.playerName, sizeof ProfileSettings.playerName, "Ana");
    ProfileSettings.faceNumber = 9;
    ProfileSettings.missionResult = 2;
    ProfileSettings.mpWind = -3;
    str_Copy(MissionFileName, sizeof MissionFileName, "m01.bms");
    ASSERT_EQ(rec_StartRecording(), 0);
    CommandTick = 57;
    cmd_Queue(210, 0, 0, 3, 0); // tick 0 is stored as 57
    cmd_Queue(1, 0, 0, 0, 0); // the console prompt: not recorded
    // A tick given explicitly is stored as it is, unlike the 0 above.
    cmd_Queue(211 | CMD_REVERSE, 60, 1, 2, 3);
    cmd_Inject(149, 0, 0, 0, 0); // reaches the queue without the tap
    cmd_SetInputMode(1);
    cmd_Queue(21, 0, 0, 0, 0); // refused: not recorded
    cmd_SetInputMode(0);
    // The pass runs for tick 58 while the last command is due at 60, yet that command is expected
    // in the file. Recording therefore does not wait until a command is due.
    cmd_InputPass(58);
    rec_CloseRecording();

    std::vector<uint8_t> want = HeaderBytes();
    AddRecord(&want, 210, 57, 0, 3, 0);
    AddRecord(&want, 211 | CMD_REVERSE, 60, 1, 2, 3);
    // Comparing the whole file also proves that none of the three commands left out added a
    // record.
    EXPECT_EQ(ReadAll("kvqrc000.rcf"), want);
}

TEST_F(RecordTest, PlaybackDispatchesRecordsWhenTheirTickComes)
{
    std::vector<uint8_t> b = HeaderBytes();
    AddRecord(&b, 149, 10, 1, 0, 0);
    // Shares tick 10 with the record before it; the log below expects both in file order.
    AddRecord(&b, 211 | CMD_REVERSE, 10, 2, 0, 0);
    AddRecord(&b, 210, 12, 3, 0, 0);
    WriteAll("play.rcf", b);
    RecordSwitches.playback = 1;
    ASSERT_EQ(rec_OpenPlayback("play.rcf"), 1);
    EXPECT_STREQ(ProfileSettings.playerName, "Ana");
    EXPECT_EQ(ProfileSettings.faceNumber, 9);
    EXPECT_EQ(ProfileSettings.gender, 1);
    EXPECT_STREQ(MissionFileName, "m01.bms");
    EXPECT_EQ(ProfileSettings.missionResult, 2);
    EXPECT_EQ(ProfileSettings.mpWind, -3);

    // Stops one tick short of the last record, so a record played too early would show as a third
    // entry.
    for (int32_t tick = 1; tick <= 11; tick++)
        cmd_InputPass(tick);
    ASSERT_EQ(DispatchLog().size(), 2u);
    EXPECT_EQ(DispatchLog()[0], (Dispatched { 149, 1, 0, 0, 0 }));
    // The reverse bit is split off the id on dispatch: the log holds plain 211 with 1 in its last
    // field.
    EXPECT_EQ(DispatchLog()[1], (Dispatched { 211, 2, 0, 0, 1 }));
    cmd_InputPass(12);
    ASSERT_EQ(DispatchLog().size(), 3u);
    EXPECT_EQ(DispatchLog()[2].id, 210);
    // Playback has ended once the last record is dispatched, but the file still counts as playing
    // until it is closed.
    EXPECT_EQ(rec_PlaybackEnded(), 1);
    EXPECT_EQ(rec_IsPlaying(), 1); // open until teardown

    rec_ClosePlayback();
    // Closing hands over the mission result from the header, 2, and clears the playback switch set
    // above.
    EXPECT_EQ(MissionEndCode, 2);
    EXPECT_EQ(RecordSwitches.playback, 0);
    EXPECT_EQ(rec_IsPlaying(), 0);
}

TEST_F(RecordTest, PlaybackOfAnEmptyOrBrokenFile)
{
    WriteAll("empty.rcf", HeaderBytes());
    ASSERT_EQ(rec_OpenPlayback("empty.rcf"), 1);
    // A single pass is enough to end a recording without records.
    cmd_InputPass(100);
    EXPECT_TRUE(DispatchLog().empty());
    EXPECT_EQ(rec_PlaybackEnded(), 1);
    rec_ClosePlayback();

    // A short header is refused and the settings stay.
    std::vector<uint8_t> shortHeader = HeaderBytes();
    shortHeader.resize(60);
    WriteAll("short.rcf", shortHeader);
    // The empty recording opened above has already put "Ana" here. A different name makes an
    // unwanted header load visible.
    str_Copy(ProfileSettings.playerName, sizeof ProfileSettings.playerName, "Keep");
    EXPECT_EQ(rec_OpenPlayback("short.rcf"), 0);
    EXPECT_STREQ(ProfileSettings.playerName, "Keep");
    EXPECT_EQ(rec_OpenPlayback("missing.rcf"), 0);
    // Closing the first playback set the end code, so it is cleared to show that a close with
    // nothing open leaves it alone.
    MissionEndCode = 0;
    rec_ClosePlayback();
    EXPECT_EQ(MissionEndCode, 0); // nothing was playing

    // A record with an id past the table: the whole file is refused at
    // open, nothing of it is played and the settings stay.
    std::vector<uint8_t> b = HeaderBytes();
    // A good record ahead of the bad one: were the file checked only during playback, this command
    // would reach the dispatch.
    AddRecord(&b, 210, 1, 0, 0, 0);
    AddRecord(&b, 5000, 2, 0, 0, 0);
    AddRecord(&b, 209, 3, 0, 0, 0);
    WriteAll("bad.rcf", b);
    EXPECT_EQ(rec_OpenPlayback("bad.rcf"), 0);
    EXPECT_EQ(rec_IsPlaying(), 0);
    EXPECT_STREQ(ProfileSettings.playerName, "Keep");
    for (int32_t tick = 1; tick <= 5; tick++)
        cmd_InputPass(tick);
    EXPECT_TRUE(DispatchLog().empty());

    // Cut 9 bytes into its third record: the two whole ones play.
    b = HeaderBytes();
    AddRecord(&b, 210, 1, 0, 0, 0);
    AddRecord(&b, 209, 2, 0, 0, 0);
    AddRecord(&b, 211, 3, 0, 0, 0);
    // 128 bytes less 11 are 117: the header, two records of 20 and 9 bytes.
    b.resize(b.size() - 11);
    WriteAll("cut.rcf", b);
    ASSERT_EQ(rec_OpenPlayback("cut.rcf"), 1);
    for (int32_t tick = 1; tick <= 5; tick++)
        cmd_InputPass(tick);
    ASSERT_EQ(DispatchLog().size(), 2u);
    EXPECT_EQ(DispatchLog()[1].id, 209);
    EXPECT_EQ(rec_PlaybackEnded(), 1);
    rec_ClosePlayback();
}

// A played file that is refused says why: a line in the error log, and the
// same on the screen once the mission's message logs are up.
TEST_F(RecordTest, ARefusedPlaybackFileSaysWhyInTheLogAndOnTheScreen)
{
    std::vector<uint8_t> b = HeaderBytes();
    AddRecord(&b, 210, 1, 0, 0, 0);
    AddRecord(&b, 4000, 2, 0, 0, 0);
    WriteAll("bad.rcf", b);
    std::vector<uint8_t> shortHeader = HeaderBytes();
    shortHeader.resize(30);
    WriteAll("short.rcf", shortHeader);
    WriteAll("empty.rcf", {});
    struct Case
    {
        const char* name;
        // The part common to both messages; the log and the screen put different words around it.
        const char* why;
    } cases[] = {
        { "bad.rcf", "is damaged at record 1" },
        { "short.rcf", "is shorter than a recording header" },
        { "empty.rcf", "is shorter than a recording header" },
        { "missing.rcf", "cannot be opened (missing, or outside the game's folders)" },
        { "/etc/hostname", "cannot be opened (missing, or outside the game's folders)" },
    };
    ErrLogEnabled = 1;
    for (const Case& c : cases) {
        // Without a fresh log, the line of an earlier case could satisfy the search.
        std::remove("_errlog.txt");
        msglog_Clear();
        // Read before the open, so the one new message allowed below covers the open and the
        // notice together.
        const int32_t before = console_MessageCount();
        EXPECT_EQ(rec_OpenPlayback(c.name), 0) << c.name;
        const std::string log = test_ReadFile("_errlog.txt");
        EXPECT_NE(log.find(std::string("Playback: ") + c.name + " " + c.why + "; the mission is played live"),
            std::string::npos)
            << log;
        rec_ShowPlaybackNotice();
        ASSERT_EQ(console_MessageCount(), before + 1) << c.name;
        EXPECT_EQ(std::string(console_LastMessage()), std::string("Recording ") + c.name + " " + c.why + ": played live");
        rec_ShowPlaybackNotice(); // once
        EXPECT_EQ(console_MessageCount(), before + 1);
    }
    ErrLogEnabled = 0;
}

// The text form: a hand-written text builds the bytes written out by hand
// below, and those bytes print back as the same text.
TEST_F(RecordTest, TextBuildsTheRecordingAndPrintsBackTheSameText)
{
    // The mix is deliberate: indented comments, an unmatched quote inside a comment, one CRLF line
    // end and padded columns must all be accepted. Comments and blank lines add no bytes to the
    // result.
    const std::string text
        = "; a comment, then a blank line\n"
          "\n"
          "  ; any text: an \"open quote and more than twelve words, one two three four five six\n"
          "player \"Ana\" face 9 gender 1\n"
          "mission \"m01.bms\" result 2 wind -3\r\n"
          "     0 tick 10       id 149  attack_1                     args 0 3 0\n"
          "     1 tick 12       id 211  cycleweaponP         reverse args -1 0 2147483647\n"
          "2 records\n";
    ByteBuffer out;
    bytebuf_Init(&out);
    char error[200];
    ASSERT_EQ(rec_ParseText(text.data(), text.size(), &out, error, sizeof error), 2) << error;
    std::vector<uint8_t> want = HeaderBytes();
    AddRecord(&want, 149, 10, 0, 3, 0);
    // -1 and 2147483647 check that arguments keep their sign and reach the top of the signed
    // 32-bit range.
    AddRecord(&want, 211 | CMD_REVERSE, 12, -1, 0, 2147483647);
    EXPECT_EQ(
        std::vector<uint8_t>(bytebuf_GetData(&out), bytebuf_GetData(&out) + bytebuf_GetSize(&out)), want);
    bytebuf_Release(&out);

    // Printed back: the header lines and each record line as written above.
    RecordingHeader h;
    ASSERT_EQ(rec_ParseHeader(want.data(), want.size(), &h), 0);
    // The header prints as two lines into one buffer, hence twice the line size.
    char line[REC_TEXT_LINE * 2];
    rec_FormatHeaderText(&h, line, sizeof line);
    EXPECT_STREQ(line, "player \"Ana\" face 9 gender 1\nmission \"m01.bms\" result 2 wind -3\n");
    PlayerCommand c;
    // Skips the header and the first record to reach the second, at byte 88.
    ASSERT_EQ(rec_ParseRecord(want.data() + 68 + 20, 20, &c), 0);
    // The index is not part of the 20 bytes, so the caller passes it in.
    rec_FormatRecordText(1, &c, line, sizeof line);
    EXPECT_STREQ(line, "     1 tick 12       id 211  cycleweaponP         reverse args -1 0 2147483647\n");
}

TEST_F(RecordTest, FaultyTextIsRefusedWithItsLine)
{
    const std::string head = "player \"Ana\" face 9 gender 1\nmission \"m01.bms\" result 2 wind -3\n";
    const std::string rec0 = "0 tick 10 id 149 attack_1 args 0 0 0\n";
    struct Case
    {
        // A std::string, because one case has a NUL inside; its explicit length of 12 keeps the
        // characters after it.
        std::string text;
        const char* line; // the start of the message
    } cases[] = {
        { "", "line 1 is missing" },
        { "player \"Ana\" face 9\n", "line 1 is not" },
        { "player \"Sixteen letters!\" face 9 gender 1\n", "line 1 is not" }, // 16 > 15
        { "player \"Ana face 9 gender 1\n", "line 1 has an unclosed quote" },
        { head, "line 3 is missing" }, // no count line: a cut-off text
        { head + rec0, "line 4 is missing" },
        { head + rec0 + "2 records\n", "line 4 counts another number" },
        { head + "1 tick 10 id 149 attack_1 args 0 0 0\n0 records\n", "line 3 is out of order" },
        { head + "0 tick 10 id 768 - args 0 0 0\n", "line 3 names a command id past" },
        { head + "0 tick 10 id 149 jump args 0 0 0\n", "line 3 names another command" },
        { head + "0 tick 10 id 149 attack_1 args 0 0 4294967296\n", "line 3 has an argument" },
        { head + "0 tick 10 id 149 attack_1 args 0 0x1 0\n", "line 3 has an argument" },
        { head + "0 tick 99999999999 id 149 attack_1 args 0 0 0\n", "line 3 is not" },
        { head + "0 tick 10 id 149 attack_1 backward args 0 0 0\n", "line 3 is not" },
        { head + "0 records\nplayer \"B\" face 0 gender 0\n", "line 4 follows" },
        { head + std::string(300, 'x') + "\n", "line 3 is longer" },
        { head + std::string("0 tick 1\0 id", 12) + "\n", "line 3 holds a NUL" },
    };
    for (const Case& k : cases) {
        ByteBuffer out;
        bytebuf_Init(&out);
        // Filled beforehand so that a refusal that writes no message fails the prefix check.
        char error[200] = "x";
        EXPECT_EQ(rec_ParseText(k.text.data(), k.text.size(), &out, error, sizeof error), -1) << k.text;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(std::string(error).rfind(k.line, 0), 0u) << k.text << " gave: " << error;
        bytebuf_Release(&out);
    }
}

// Output and exit status of a tool run.
std::string RunTool(const std::string& args, int* status)
{
    return test_RunTool(args, status);
}

TEST_F(RecordTest, ToolPrintsWhatTheReaderSees)
{
    std::vector<uint8_t> b = HeaderBytes();
    AddRecord(&b, 149, 10, 0, 3, 0);
    AddRecord(&b, 211 | CMD_REVERSE, 12, 0, 0, 0);
    WriteAll("tool.rcf", b);
    int status = 0;
    // Absolute paths keep the result independent of the directory the tool runs in.
    std::string out = RunTool("rcftool dump " + fs::absolute("tool.rcf").string(), &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("player \"Ana\" face 9 gender 1"), std::string::npos) << out;
    EXPECT_NE(out.find("mission \"m01.bms\" result 2 wind -3"), std::string::npos) << out;
    EXPECT_NE(out.find("attack_1"), std::string::npos) << out;
    EXPECT_NE(out.find("reverse"), std::string::npos) << out;
    EXPECT_NE(out.find("2 records"), std::string::npos) << out;

    // What info prints, build turns back into the same bytes.
    ASSERT_TRUE(
        test_WriteFile("tool.txt", RunTool("rcftool info " + fs::absolute("tool.rcf").string(), &status)));
    EXPECT_EQ(status, 0);
    RunTool("rcftool build " + fs::absolute("tool.txt").string() + " " + fs::absolute("back.rcf").string(),
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadAll("back.rcf"), b);

    // Cut into a third record: the two whole ones, a comment saying so, and
    // build takes the listing back.
    std::vector<uint8_t> cut = b;
    // Growing the vector adds five stray bytes after the two whole records, which the reader sees
    // as a third one cut short.
    cut.resize(cut.size() + 5, 0x11);
    WriteAll("cut.rcf", cut);
    ASSERT_TRUE(test_WriteFile("cut.txt", RunTool("rcftool info " + fs::absolute("cut.rcf").string(), &status)));
    EXPECT_EQ(status, 0);
    EXPECT_NE(test_ReadFile("cut.txt").find("; cut: the last 5 bytes"), std::string::npos) << test_ReadFile("cut.txt");
    RunTool("rcftool build " + fs::absolute("cut.txt").string() + " " + fs::absolute("back.rcf").string(), &status);
    EXPECT_EQ(status, 0);
    // The note about the cut is a comment in the listing, so build skips it, and the result equals
    // the recording without the stray bytes.
    EXPECT_EQ(ReadAll("back.rcf"), b);

    // The third record, index 2, has an id past 767, so the tool must refuse the file with a
    // failing exit status.
    AddRecord(&b, 900, 13, 0, 0, 0);
    WriteAll("tool.rcf", b);
    out = RunTool("rcftool dump " + fs::absolute("tool.rcf").string(), &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("record 2"), std::string::npos) << out;
    EXPECT_EQ(out.find("records"), std::string::npos) << "a refused file prints no listing: " << out;

    // A faulty text builds nothing and names its line.
    ASSERT_TRUE(test_WriteFile("bad.txt", "player \"Ana\" face 9 gender 1\n"));
    out = RunTool(
        "rcftool build " + fs::absolute("bad.txt").string() + " " + fs::absolute("bad.rcf").string(),
        &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("line 2"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists("bad.rcf"));
}

} // namespace
