// The mission tool prints events sections and dialog files as the readers see
// them, and refuses what the readers refuse.
#include "missionfixture.h"

#include "world/bms.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Every test below puts its input into dir, runs the tool as a separate program and judges it by
// exit code and printed text. Those codes follow one pattern here: 0 for done, 1 for input that is
// refused, 2 for a command line of the wrong form.
class MissionTool : public MissionTest
{
protected:
    // Set in SetUp, so Write and Run can be called from a test body but not from a constructor.
    std::string dir;
    void SetUp() override
    {
        MissionTest::SetUp();
        dir = filestest_Dir("missiontool");
    }
    // The stream closes when the function returns, so the bytes are on disk before Run, which
    // takes the returned path in its argument, starts the tool. Binary mode keeps bytes such as
    // 0x0A untranslated.
    std::string Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::string path = dir + "/" + name;
        std::ofstream f(path, std::ios::binary);
        f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
        return path;
    }
    // Runs the tool; its exit code, with standard output in *out.
    int Run(const std::string& args, std::string* out)
    {
        std::string outPath = dir + "/out.txt";
        // The line goes through a shell, which does the redirecting: 2>&1 puts the error text into
        // the same file, so a test can look for the reason of a refusal in *out. The shell empties
        // out.txt first, hence nothing of an earlier run remains.
        int code = filestest_RunTool("missiontool " + args + " > " + outPath + " 2>&1");
        std::ifstream in(outPath);
        std::stringstream s;
        // With an empty out.txt this sets the failbit of s, which does no harm: str() still gives
        // the empty string.
        s << in.rdbuf();
        *out = s.str();
        return code;
    }
};

TEST_F(MissionTool, PrintsAnEventsSection)
{
    // One event that uses both triggers and the one action. Its two flags come out as 0x03 and as
    // the words "repeat start".
    std::vector<uint8_t> bytes = Section({ Ev(EVENT_REPEAT | EVENT_START_PASS, 0, 2, 0, 1, 100, 64) },
        { Trig(1, 10, 4, 7, 0, TRIG_NEGATE | TRIG_OR), Trig(4, 1, 5, 1) }, { Act(12, 5, 7, 3) });
    // A byte after the section's end is reported by the tool, not refused: it is the "1 bytes
    // follow the section" line.
    bytes.push_back(0xEE);
    std::string out;
    ASSERT_EQ(Run("events " + Write("events.bin", bytes), &out), 0) << out;
    // The whole text is compared, so a changed space fails too. Trigger 0 carries both flags and
    // prints "not" and "or", trigger 1 has neither; arguments left out in Trig and Act print as 0.
    EXPECT_EQ(out,
        "events 1, triggers 2, actions 1\n"
        "1 bytes follow the section\n"
        "event 0: flags 0x03 (repeat start) delay 100 (counting 0) repeat 64 (counting 0) fired 0\n"
        "  trigger 0: not type 1 sub-type 10 args 4 7 0 or\n"
        "  trigger 1: type 4 sub-type 1 args 5 1 0\n"
        "  action 0: type 12 kind 5 args 7 3 0 0 0\n");
}

TEST_F(MissionTool, PrintsADialogFile)
{
    // The source holds the byte (2) before the pause (15), while the printout shows the pause
    // first. The -3 proves that the words are printed as signed numbers.
    const DlgSourceLine lines[] = { { "hq_call", "radio_12", 2, 15, { 1, 2, -3 } } };
    // The second dialog has no lines: a null pointer goes with the count 0 and still gives a
    // dialog in the file.
    const DlgSourceDialog d[] = { { "dlg007", lines, 1 }, { "dlg008", nullptr, 0 } };
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(dlg_WriteFile(&b, d, 2, 3), 0);
    // The bytes are copied out before the release, because the pointers lead into the buffer's own
    // storage.
    std::vector<uint8_t> bytes(bytebuf_GetData(&b), bytebuf_GetData(&b) + bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    std::string out;
    ASSERT_EQ(Run("dialog " + Write("m01.dlg", bytes), &out), 0) << out;
    EXPECT_EQ(out,
        "dialogs 2, id definitions 3\n"
        "dialog \"dlg007\": 1 lines\n"
        "  line 0: clip \"hq_call\" label \"radio_12\" pause 15 byte 2 words 1 2 -3\n"
        "dialog \"dlg008\": 0 lines\n");
}

TEST_F(MissionTool, RefusedFilesExitWithTheReason)
{
    std::string out;
    // The event asks for 3 triggers where the table holds 1, so its range runs past the end.
    std::vector<uint8_t> badEvents = Section({ Ev(0, 0, 3, 0, 0) }, { Trig(4, 1) }, {});
    EXPECT_EQ(Run("events " + Write("bad.bin", badEvents), &out), 1);
    EXPECT_NE(out.find("outside its tables"), std::string::npos) << out;
    // Four bytes are the entire file, so nothing follows them for the reader to take.
    EXPECT_EQ(Run("dialog " + Write("bad.dlg", { 'D', 'L', 'G', '1' }), &out), 1);
    EXPECT_NE(out.find("dialog file"), std::string::npos) << out;
    EXPECT_EQ(Run("dialog " + dir + "/missing.dlg", &out), 1);
    // A command without its file name is a usage error and gives 2, unlike the 1 of a file that is
    // missing or bad.
    EXPECT_EQ(Run("events", &out), 2);
}

TEST_F(MissionTool, CompilesADialogSourceAndRefusesBadLines)
{
    std::string out;
    const std::string src = dir + "/d.txt";
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the tool reads it.
    std::ofstream(src)
        << "; a briefing\ndialog dlg001\nline c1v1 brief_1 5\nline c1v2 brief_2\ndialog dlg002\n";
    ASSERT_EQ(Run("dlgbuild " + src + " " + dir + "/d.dbf", &out), 0) << out;
    ASSERT_EQ(Run("dialog " + dir + "/d.dbf", &out), 0) << out;
    // The compiled file is read back through the dialog command, so writer and reader are tested
    // together. The ";" line leaves no trace, and the missing pause of c1v2 becomes 0.
    EXPECT_EQ(out,
        "dialogs 2, id definitions 0\n"
        "dialog \"dlg001\": 2 lines\n"
        "  line 0: clip \"c1v1\" label \"brief_1\" pause 5 byte 0 words 0 0 0\n"
        "  line 1: clip \"c1v2\" label \"brief_2\" pause 0 byte 0 words 0 0 0\n"
        "dialog \"dlg002\": 0 lines\n");
    // Each text breaks one rule: a line outside a dialog, a name of 25 characters, a pause of 256
    // (one more than a byte holds), below 0 or not a number, and an unknown keyword.
    const char* const bad[] = {
        "line c1v1 brief_1\n", // before any dialog
        "dialog dlg001\nline a_clip_name_of_25_chars__ x_1\n",
        "dialog dlg001\nline c1v1 brief_1 256\n",
        "dialog dlg001\nline c1v1 brief_1 -1\n",
        "dialog dlg001\nline c1v1 brief_1 five\n",
        "dialog a_dialog_name_of_25_chars\n",
        "speak dlg001\n",
    };
    for (const char* text : bad) {
        std::ofstream(src) << text;
        EXPECT_EQ(Run("dlgbuild " + src + " " + dir + "/bad.dbf", &out), 1) << text;
    }
}

TEST_F(MissionTool, APersonsMarkerPathAndDistancesAreItsKeys)
{
    std::string out;
    const std::string src = dir + "/m.txt";
    // The marker stands before the organic, which fixes the row order used below. The three
    // distances differ, so two swapped keys cannot pass unnoticed.
    std::ofstream(src) << "name M\nmarker 5003 1 2 3 0\npath 4 0\n"
                          "organic 1001 0 0 0 90 id=9 team=2 path=4 sight=25 approach=15 engage=20\n";
    ASSERT_EQ(Run("build " + src + " " + dir + "/m.bms", &out), 0) << out;
    std::ifstream in(dir + "/m.bms", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MissionHeader h;
    // mission_ParseHeader is given no length, so the size has to be checked before the call.
    ASSERT_GE(bytes.size(), (size_t)BMS_HEADER_BYTES + 2 * BMS_ROW_BYTES);
    ASSERT_EQ(mission_ParseHeader(bytes.data(), &h), 0);
    // The organic row follows the marker row.
    MissionPlacement r;
    // Rows start after the header and its two blocks, whose lengths the header gives; one more
    // BMS_ROW_BYTES steps over the marker's row.
    mission_ReadPlacement(bytes.data() + BMS_HEADER_BYTES + h.block1 + h.block2 + BMS_ROW_BYTES, &r);
    EXPECT_EQ(r.mission_id, 9);
    EXPECT_EQ(r.path_group, 4);
    // Sight, approach and engage: the row's third, second and first distance.
    EXPECT_EQ(r.ai_distance3, 25);
    EXPECT_EQ(r.ai_distance2, 15);
    EXPECT_EQ(r.ai_distance1, 20);
    // The raw byte is checked beside path_group: if writer and reader shared a wrong offset, the
    // parsed value alone would still match.
    EXPECT_EQ(bytes[BMS_HEADER_BYTES + h.block1 + h.block2 + BMS_ROW_BYTES + 73], 4); // the row's path byte
    ASSERT_EQ(Run("info " + dir + "/m.bms", &out), 0) << out;
    // Keys the source leaves out, such as side and pitch, print as 0.
    EXPECT_NE(
        out.find("organic 0: id 1001 at 0.000 0.000 0.000 heading 90 pitch 0 mission id 9 team 2 side 0 "
                 "flags 0x0 path 4\n"),
        std::string::npos)
        << out;
    // The game scales the distances into 16.16: one that would not fit is refused.
    for (const char* key : { "sight=-1", "approach=32768", "engage=x" }) {
        // 32768 is one more than the largest whole part of a signed 16.16 number, 32767.
        std::ofstream(src) << "name M\norganic 1001 0 0 0 90 " << key << "\n";
        EXPECT_EQ(Run("build " + src + " " + dir + "/bad.bms", &out), 1) << key;
    }
}

// The link byte of a carrier and the guns riding on it: the row's second
// placement byte (offset 168).
TEST_F(MissionTool, LinkIsTheRowsSecondPlacementByte)
{
    std::string out;
    const std::string src = dir + "/m.txt";
    std::ofstream(src) << "name M\nitem 2091 0 0 0 90 id=5 link=7\n";
    ASSERT_EQ(Run("build " + src + " " + dir + "/m.bms", &out), 0) << out;
    std::ifstream in(dir + "/m.bms", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MissionHeader h;
    ASSERT_GE(bytes.size(), (size_t)BMS_HEADER_BYTES + BMS_ROW_BYTES);
    ASSERT_EQ(mission_ParseHeader(bytes.data(), &h), 0);
    const size_t row = BMS_HEADER_BYTES + h.block1 + h.block2;
    // The second size check has to wait for the parsed header, since the row's place depends on
    // the block lengths.
    ASSERT_GE(bytes.size(), row + BMS_ROW_BYTES);
    EXPECT_EQ(bytes[row + 168], 7);
    MissionPlacement r;
    mission_ReadPlacement(bytes.data() + row, &r);
    EXPECT_EQ(r.placement_byte2, 7);
    // The link is one byte, 0..255; these two values lie just outside its ends.
    for (const char* key : { "link=256", "link=-1" }) {
        std::ofstream(src) << "name M\nitem 2091 0 0 0 90 " << key << "\n";
        EXPECT_EQ(Run("build " + src + " " + dir + "/bad.bms", &out), 1) << key;
    }
}

TEST_F(MissionTool, GameTypesNamedInTheSourceAreTheHeadersGameTypeBits)
{
    std::string out;
    const std::string src = dir + "/g.txt";
    const std::string bms = dir + "/g.bms";
    // Header flag word at byte 136: team deathmatch 0x20000000, capture the
    // flag 0x10000000, king of the hill 0x4000000, attack and defend
    // 0x800000, beside the mission flag 0x2 (fog level) of the flags line,
    // which may come before or after.
    struct Case
    {
        const char* lines;
        // The whole word, so a stray bit fails as well: 0x20000000 + 0x10000000 + 2 gives
        // 0x30000002. Types on two separate lines add up the same way, 0x4000000 + 0x800000 + 2 =
        // 0x4800002.
        uint32_t flags;
        // Names are printed in a fixed order and in lower case, whatever the source has:
        // "Capture_The_Flag team_deathmatch" is shown with team_deathmatch first.
        const char* shown;
    } cases[] = {
        { "gametypes team_deathmatch\n", 0x20000000u, "game types team_deathmatch\n" },
        { "gametypes Capture_The_Flag team_deathmatch\nflags 2\n", 0x30000002u,
            "game types team_deathmatch capture_the_flag\n" },
        { "flags 2\ngametypes king_of_the_hill\ngametypes attack_and_defend\n", 0x4800002u,
            "game types king_of_the_hill attack_and_defend\n" },
        { "", 0u, "game types none\n" },
    };
    for (const Case& c : cases) {
        std::ofstream(src) << "name G\n" << c.lines << "marker 6096 1 2 0 0 team=1\n";
        ASSERT_EQ(Run("build " + src + " " + bms, &out), 0) << c.lines << out;
        std::ifstream in(bms, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), (size_t)BMS_HEADER_BYTES);
        // The word is stored low byte first. The casts matter for byte 139: shifted by 24 as a
        // plain int, a value from 0x80 up would reach the sign bit.
        const uint32_t word
            = bytes[136] | (uint32_t)bytes[137] << 8 | (uint32_t)bytes[138] << 16 | (uint32_t)bytes[139] << 24;
        EXPECT_EQ(word, c.flags) << c.lines;
        ASSERT_EQ(Run("info " + bms, &out), 0) << out;
        EXPECT_NE(out.find(c.shown), std::string::npos) << c.lines << out;
    }
    // Flagmatch owns no bit of its own, and a type must be named.
    for (const char* bad : { "gametypes flagmatch\n", "gametypes team_deathmatch tdm\n", "gametypes\n" }) {
        std::ofstream(src) << "name G\n" << bad;
        EXPECT_EQ(Run("build " + src + " " + dir + "/bad.bms", &out), 1) << bad;
        // The bare "gametypes" line has no space and names nothing, so its message is not
        // compared. In the second text one known name does not save the line from the unknown
        // "tdm".
        if (strchr(bad, ' ')) EXPECT_NE(out.find("unknown game type"), std::string::npos) << out;
    }
}

TEST_F(MissionTool, ATerrainGivenToBuildReplacesTheSourcesTerrainAndEnvironment)
{
    std::string out;
    const std::string src = dir + "/t.txt";
    const std::string bms = dir + "/t.bms";
    std::ofstream(src) << "name T\nterrain starter\nenvironment starter\nmarker 6096 1 2 0 0 team=1\n";
    // The one name given replaces both "starter" entries, terrain and environment.
    ASSERT_EQ(Run("build " + src + " " + bms + " terrain c1m4", &out), 0) << out;
    ASSERT_EQ(Run("info " + bms, &out), 0) << out;
    EXPECT_NE(out.find("terrain \"c1m4\""), std::string::npos) << out;
    EXPECT_NE(out.find("environment \"c1m4\""), std::string::npos) << out;
    // Without it, the source's own.
    ASSERT_EQ(Run("build " + src + " " + bms, &out), 0) << out;
    ASSERT_EQ(Run("info " + bms, &out), 0) << out;
    EXPECT_NE(out.find("terrain \"starter\""), std::string::npos) << out;
    // The header's terrain name keeps 15 characters.
    EXPECT_EQ(Run("build " + src + " " + bms + " terrain abcdefghijklmnop", &out), 1) << out;
    // The shell turns the quotes into an empty argument, so this tests an empty name, not a
    // missing one.
    EXPECT_EQ(Run("build " + src + " " + bms + " terrain \"\"", &out), 1) << out;
    // Another word in the place of "terrain" makes the command line wrong, hence 2.
    EXPECT_EQ(Run("build " + src + " " + bms + " ground c1m4", &out), 2) << out;
}

TEST_F(MissionTool, ObjectivesAndLossesAreTheHeadersWinAndLoseMessageNumbers)
{
    std::string out;
    const std::string src = dir + "/l.txt";
    const std::string bms = dir + "/l.bms";
    // Win message k at header byte 187 + k, lose message k at 195 + k.
    std::ofstream(src) << "name L\nobjectives 1 2\nlosses 3\nmarker 5001 0 0 0 0\n";
    ASSERT_EQ(Run("build " + src + " " + bms, &out), 0) << out;
    std::ifstream in(bms, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), (size_t)BMS_HEADER_BYTES);
    // Messages count from 1, so the first win message is at 188. The bytes of unused messages stay
    // 0, as 190 and 197 show.
    EXPECT_EQ(bytes[188], 1);
    EXPECT_EQ(bytes[189], 2);
    EXPECT_EQ(bytes[190], 0);
    EXPECT_EQ(bytes[196], 3);
    EXPECT_EQ(bytes[197], 0);
    ASSERT_EQ(Run("info " + bms, &out), 0) << out;
    EXPECT_NE(out.find("objectives 1 2\nlosses 3\n"), std::string::npos) << out;
    // 0 is what an unused message holds, so it cannot be a number. Win messages fill bytes
    // 188..195 and lose messages start at 196, which leaves eight places for a list; the last text
    // gives nine.
    for (const char* bad : { "losses 0\n", "losses 255\n", "losses 1 2 3 4 5 6 7 8 9\n" }) {
        std::ofstream(src) << "name L\n" << bad;
        EXPECT_EQ(Run("build " + src + " " + dir + "/bad.bms", &out), 1) << bad;
    }
}

} // namespace
