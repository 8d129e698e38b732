// The client's texts from the server: name templates, sound codes, the
// canned event messages with their keys, colours and drop rules, join and
// leave notices, names, waypoints and the alert.
#include "mp/cltext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/gamestate.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/msgids.h"
#include "mp/srvconsole.h"
#include "platform/platform.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/waypoint.h"
#include "support/files_env.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "worlddefs.h"

namespace {

// Each row is copied into a 64-byte array and expanded in place, with the row's own cap as the
// limit. The return value counts the keys replaced, including one whose value was cut short.
TEST(ClientTemplate, ReplacesEveryKeyWhateverItsCaseAndStaysInItsBuffer)
{
    struct Case
    {
        const char* text;
        const char* key;
        const char* value;
        // The size told to the function, not the size of the array, so a row can force a cut. The
        // terminator counts: cap 12 leaves 11 characters, "Maximilian" and one space, and cap 5
        // leaves "ab" and the first two letters of the name.
        size_t cap;
        const char* want;
        int32_t count;
    } cases[] = {
        { "$A killed $B", "$A", "Ann", 64, "Ann killed $B", 1 },
        { "$a and $A and $a", "$A", "Bo", 64, "Bo and Bo and Bo", 3 },
        { "no key here", "$A", "x", 64, "no key here", 0 },
        { "$A!", "$A", nullptr, 64, "!", 1 }, // an absent name is empty
        { "$A$A", "$A", "$A", 64, "$A$A", 2 }, // a value holding the key is not expanded again
        { "$A says hi", "$A", "Maximilian", 12, "Maximilian ", 1 }, // cut at the buffer's end
        { "ab$A", "$A", "LONGNAME", 5, "abLO", 1 },
    };
    for (const Case& c : cases) {
        char text[64];
        str_Copy(text, sizeof text, c.text);
        EXPECT_EQ(client_ExpandTemplate(text, c.cap, c.key, c.value), c.count) << c.text;
        EXPECT_STREQ(text, c.want) << c.text;
        EXPECT_LT(strlen(text), c.cap);
    }
    // The first name fills $a and the second $b, wherever they stand in the template, so a
    // translated line may name the victim first.
    EXPECT_STREQ(client_FormatNames("$b shot $a", "Ann", "Bo"), "Bo shot Ann");
    // A long name repeated many times fills the shared buffer and stops there.
    std::string many;
    // A hundred keys of 40 letters ask for 4000 characters. The result is one less than
    // CLTEXT_BUFFER, which leaves room for the terminator.
    for (int i = 0; i < 100; i++)
        many += "$A";
    std::string name(40, 'n');
    EXPECT_EQ(strlen(client_FormatNames(many.c_str(), name.c_str(), nullptr)), (size_t)CLTEXT_BUFFER - 1);
}

TEST(ClientTemplate, SoundCodesAreTakenOutOfTheText)
{
    // A code is the byte 7 and two hex digits of either case. The literals are split after \x07
    // because a hex escape takes in all the hex digits that follow it: "\x0701b" would be one
    // escape, not a code and a letter.
    struct Case
    {
        const char* text;
        const char* want;
        // Compared as true or false, so the row with two codes also holds 1. A code cut off by the
        // end of the text is taken out but doesn't count as found.
        int32_t found;
    } cases[] = {
        { "plain", "plain", 0 },
        { "\x07"
          "00",
            "", 1 }, // only a code: an empty line
        { "a\x07"
          "01b",
            "ab", 1 },
        { "a\x07"
          "2Fb\x07"
          "ffc",
            "abc", 1 },
        { "tail\x07", "tail", 0 }, // at the end: removed
        { "tail\x07"
          "0",
            "tail", 0 }, // one digit: removed with it
    };
    for (const Case& c : cases) {
        char text[32];
        str_Copy(text, sizeof text, c.text);
        EXPECT_EQ(client_ApplyTextCodes(text) != 0, c.found != 0) << c.want;
        EXPECT_STREQ(text, c.want);
    }
}

// The layout is three single bytes, then two 16-bit values with the low byte first: 2, 0 reads as
// 2 and FF, FF as -1. Reading and writing back must give the same seven bytes.
TEST(EventMessageWire, SevenBytesWithUnsignedPeople)
{
    // kind 46, sender 3, target none (255), value A 2, value B -1.
    const uint8_t bytes[] = { 46, 3, 255, 2, 0, 0xFF, 0xFF };
    EventMessage m;
    ASSERT_EQ(cltext_ReadEventMessage(bytes, 7, &m), 0);
    EXPECT_EQ(m.kind, 46);
    EXPECT_EQ(m.sender, 3);
    EXPECT_EQ(m.target, EVENT_PERSON_NONE);
    EXPECT_EQ(m.valueA, 2);
    EXPECT_EQ(m.valueB, -1);
    uint8_t out[7];
    EXPECT_EQ(cltext_WriteEventMessage(&m, out, 7), 7);
    EXPECT_EQ(memcmp(out, bytes, 7), 0);
    // One byte short is refused with -1, where a good read gives 0.
    EXPECT_EQ(cltext_ReadEventMessage(bytes, 6, &m), -1);
    // A person byte of 200 (a negative index to an old reader) is a person
    // number here, and names nobody when no such person exists.
    const uint8_t high[] = { 4, 200, 201, 0, 0, 0, 0 };
    ASSERT_EQ(cltext_ReadEventMessage(high, 7, &m), 0);
    EXPECT_EQ(m.sender, 200);
}

// A small world with three people and a text table of its own, so that the expected lines don't
// depend on the shipped texts. The tests change globals freely; SetUp gives them known values and
// TearDown puts back the ones it names.
class CannedTest : public ::testing::Test
{
protected:
    Dcb* me = nullptr;
    Dcb* ann = nullptr;
    Dcb* bo = nullptr;
    void SetUp() override
    {
        worldtest_StartSession(50000, 1, 0, 0);
        ASSERT_EQ(StartTestWorld(), 0);
        // The entries are picked for the edge cases: STRCND15 is empty, STRCND35 holds a key that
        // must stay unexpanded, and STRCND_YRSSKBX has lower-case keys. Keys that a test looks up
        // but which are not listed here have no text to compare.
        GameTextTable = filestest_CompileStrings(filestest_Dir("canned"), "gametext",
            "[Canned Msg]\r\nSTRCND01=$A died\r\nSTRCND04=$A killed $B\r\nSTRCND07=$A hit $B\r\n"
            "STRCND13=$A took the blue flag\r\nSTRCND15=\r\nSTRCND35=You cannot block the host ($A)\r\n"
            "STRCND_SSKB1=$A killed $B enemy\r\nSTRCND_SSKBX=$A killed $B enemies\r\n"
            "STRCND_YRSSKB1=You killed $A\r\nSTRCND_YRSSKBX=You killed $a ($b)\r\n"
            "[Client]\r\nSTRCLI01=Someone\r\nSTRCLI11=$A joined\r\nSTRCLI12=$A joined red\r\n"
            "STRCLI16=$a left\r\n");
        ASSERT_NE(GameTextTable, nullptr);
        // The teams matter to the tests: Me and Ann are on team 1 and Bo alone is on team 2, so he
        // stands for the enemy and for the second team's keys.
        me = Person(1, "Me", 1);
        ann = Person(2, "Ann", 1);
        bo = Person(3, "Bo", 2);
        // Makes person 1 the local player. Whether a kill line is white, grey or dropped depends
        // on this body being its sender or target.
        LocalPlayer.body = me;
        ClientShowOthers = 1;
        ServerGameType = 3;
        msglog_Clear();
        // Empties the server notes and starts their serial numbers again, so a test can expect its
        // first note to have serial 1.
        cltext_Reset();
    }
    void TearDown() override
    {
        // Cleared before the world ends, because the body is one of that world's own records.
        LocalPlayer.body = nullptr;
        ClientShowOthers = 1;
        ServerGameType = 2;
        // Frees whichever table is current. A test that swaps in the shipped texts frees the
        // fixture's table itself and leaves the new one to this line.
        mem_Free(GameTextTable);
        GameTextTable = nullptr;
        EndTestWorld();
        worldtest_EndSession();
    }
    // Fills in the world's own record for this number and returns a pointer to it, not a copy, so
    // the message code finds the name and team when it looks the number up.
    static Dcb* Person(int32_t index, const char* name, int16_t team)
    {
        Dcb* d = dcb_ByNetIndex(index);
        d->type_index = 1;
        str_Copy(d->name, sizeof d->name, name);
        d->team = team;
        return d;
    }
    // Builds the message directly, without the wire bytes, and returns the finished line. Value B
    // is 0 throughout; value A matters to the kill streaks.
    static CannedLine Canned(uint8_t kind, uint8_t sender, uint8_t target, int16_t a = 0)
    {
        EventMessage m = { kind, sender, target, a, 0 };
        CannedLine line;
        cltext_Canned(&m, &line);
        return line;
    }
};

TEST_F(CannedTest, KillLinesAreWhiteForTheLocalPlayerGreyForOthersAndDroppedWhenHidden)
{
    // With showOthers at 0, a kill or death survives only if person 1 takes part in it. Numbers
    // 255 and 250 have nobody behind them and become "Someone", the text of STRCLI01.
    struct Case
    {
        uint8_t kind, sender, target;
        int32_t showOthers;
        const char* text; // null: dropped
        uint32_t colour;
    } cases[] = {
        { 4, 1, 2, 1, "Me killed Ann", CLTEXT_WHITE },
        { 4, 2, 1, 0, "Ann killed Me", CLTEXT_WHITE }, // own target
        { 4, 2, 3, 1, "Ann killed Bo", CLTEXT_GREY },
        { 4, 2, 3, 0, nullptr, 0 },
        { 1, 2, 255, 1, "Ann died", CLTEXT_GREY },
        { 1, 2, 255, 0, nullptr, 0 },
        { 1, 1, 255, 0, "Me died", CLTEXT_WHITE },
        { 7, 2, 3, 0, "Ann hit Bo", CLTEXT_WHITE }, // never dropped
        { 4, 255, 250, 1, "Someone killed Someone", CLTEXT_GREY }, // nobody at those numbers
        { 31, 2, 3, 1, "You cannot block the host ($A)", CLTEXT_WHITE }, // shown as stored
        { 99, 1, 1, 1, nullptr, 0 },
    };
    for (const Case& c : cases) {
        ClientShowOthers = c.showOthers;
        CannedLine line = Canned(c.kind, c.sender, c.target);
        SCOPED_TRACE(testing::Message() << (int)c.kind << " " << (int)c.sender << " " << (int)c.target);
        if (!c.text) {
            // A dropped line is checked for show alone; the colour in its row is a filler.
            EXPECT_EQ(line.show, 0);
            continue;
        }
        EXPECT_EQ(line.show, 1);
        EXPECT_STREQ(line.text, c.text);
        EXPECT_EQ(line.colour, c.colour);
    }
}

// Value A is the number of kills. In kind 46 the sender's name fills $A and the number $B; in kind
// 47 the number takes $A and $B is empty, which is why 3 gives "You killed 3 ()".
TEST_F(CannedTest, KillStreaksUseTheSingularKeyForOneAndThePluralForMore)
{
    struct Case
    {
        uint8_t kind;
        int16_t value;
        const char* key;
        const char* text;
    } cases[] = {
        { 46, 1, "STRCND_SSKB1", "Ann killed 1 enemy" },
        { 46, 2, "STRCND_SSKBX", "Ann killed 2 enemies" },
        { 46, 15, "STRCND_SSKBX", "Ann killed 15 enemies" },
        { 47, 1, "STRCND_YRSSKB1", "You killed 1" },
        { 47, 3, "STRCND_YRSSKBX", "You killed 3 ()" },
    };
    for (const Case& c : cases) {
        CannedLine line = Canned(c.kind, 2, 255, c.value);
        EXPECT_STREQ(line.key, c.key) << c.value;
        EXPECT_STREQ(line.text, c.text);
        EXPECT_EQ(line.colour, CLTEXT_CYAN);
    }
}

TEST_F(CannedTest, FlagEventsPickTheKeyByTeamAndHideAnEmptyLine)
{
    // The team is the sender's, looked up from his number: Bo on team 2 leads to STRCND13.
    CannedLine blue = Canned(19, 3, 255); // Bo, team 2
    EXPECT_STREQ(blue.key, "STRCND13");
    EXPECT_EQ(blue.flagSounds, 1);
    EXPECT_EQ(blue.show, 1);
    // The key is still reported when its text is empty; only show goes to 0.
    CannedLine empty = Canned(20, 3, 255); // STRCND15 is empty
    EXPECT_STREQ(empty.key, "STRCND15");
    EXPECT_EQ(empty.show, 0);
    // The same kind 20 from the same sender now takes another key, because the game type is part
    // of the choice. STRCND27 isn't in the fixture's table, so the key and colour are checked but
    // not the text.
    ServerGameType = 8;
    CannedLine ball = Canned(20, 3, 255);
    EXPECT_STREQ(ball.key, "STRCND27");
    EXPECT_EQ(ball.colour, CLTEXT_RED);
    // Ann sends this one, so the zone goes to her team 1 and the line is blue.
    CannedLine zone = Canned(43, 2, 255);
    EXPECT_EQ(zone.zoneTeam, 1);
    EXPECT_EQ(zone.colour, CLTEXT_BLUE);
}

TEST_F(CannedTest, TheHandlersPutTheirLinesInTheLogs)
{
    // From here the raw bytes go through the handlers, and the last console line shows what came
    // out.
    const uint8_t kill[] = { 4, 1, 2, 0, 0, 0, 0 };
    client_OnEventMessage(nullptr, kill, 7);
    EXPECT_STREQ(console_LastMessage(), "Me killed Ann");
    NetGame = 0; // canned messages are for network games only
    // This would read "Me died" if it were let through. The kill line still being the last one
    // proves that nothing was added.
    const uint8_t died[] = { 1, 1, 255, 0, 0, 0, 0 };
    client_OnEventMessage(nullptr, died, 7);
    EXPECT_STREQ(console_LastMessage(), "Me killed Ann");
    NetGame = 1;

    // A notice is a code (1 for joining, 2 for leaving), the name with its terminator, then the
    // team. Game type 0 ignores the team and uses STRCLI11; type 3 picks STRCLI12 for team 1.
    const uint8_t joined[] = { 1, 'Z', 'o', 'e', 0, 1 };
    ServerGameType = 0;
    client_OnPlayerNotice(nullptr, joined, sizeof joined);
    EXPECT_STREQ(console_LastMessage(), "Zoe joined");
    ServerGameType = 3;
    client_OnPlayerNotice(nullptr, joined, sizeof joined);
    EXPECT_STREQ(console_LastMessage(), "Zoe joined red");
    // Team 9 does no harm here, since the leaving text is the same for all teams. In the joining
    // notice below, the same number leaves no text to show.
    const uint8_t left[] = { 2, 'Z', 'o', 'e', 0, 9 };
    client_OnPlayerNotice(nullptr, left, sizeof left);
    EXPECT_STREQ(console_LastMessage(), "Zoe left");
    // The count is compared, not the last line, so that an added empty line would be noticed too.
    const int32_t lines = console_MessageCount();
    const uint8_t team9[] = { 1, 'Z', 0, 9 }; // no template for team 9
    client_OnPlayerNotice(nullptr, team9, sizeof team9);
    const uint8_t unterminated[] = { 1, 'Z', 'o' };
    client_OnPlayerNotice(nullptr, unterminated, sizeof unterminated);
    EXPECT_EQ(console_MessageCount(), lines);

    // The first byte says where the text goes: 9 puts it in the server's notes, while 8 below goes
    // to the console.
    const uint8_t note[] = { 9, 'r', 'u', 'l', 'e', 's', 0 };
    client_OnText(nullptr, note, sizeof note);
    EXPECT_EQ(console_MessageCount(), lines) << "a server note is no line";
    ASSERT_EQ(ClientServerNoteCount, 1);
    EXPECT_STREQ(ClientServerNotes[0].text, "rules");
    EXPECT_EQ(ClientServerNotes[0].serial, 1u);
    // Byte 7 with "01" is a sound code in the middle of the word; with it taken out, "g" and "o"
    // join up.
    const uint8_t coded[] = { 8, 'g', 7, '0', '1', 'o', 0 };
    client_OnText(nullptr, coded, sizeof coded);
    EXPECT_STREQ(console_LastMessage(), "go");
    const uint8_t cut[] = { 0, 'x' }; // no terminator: dropped
    client_OnText(nullptr, cut, sizeof cut);
    EXPECT_STREQ(console_LastMessage(), "go");
}

TEST_F(CannedTest, TheShippedTextsHaveALineForEveryKind)
{
    std::ifstream f(std::string(KVQ_DATA_DIR) + "/strings/gametext.txt", std::ios::binary);
    ASSERT_TRUE(f.good());
    const std::string source((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The fixture's table must be freed before its pointer is overwritten.
    mem_Free(GameTextTable);
    GameTextTable = filestest_CompileStrings(filestest_Dir("shipped"), "gametext", source);
    ASSERT_NE(GameTextTable, nullptr);
    for (uint8_t kind = 1; kind <= 47; kind++) {
        // One and three, so that the kill streak kinds try both the singular and the plural text.
        for (int16_t value : { 1, 3 }) {
            // Kinds 19 to 21 are sent by Bo of team 2 and the others by Ann of team 1. Where the
            // key depends on the team, only the key for that sender's team is tried.
            CannedLine line = Canned(kind, kind == 19 || kind == 20 || kind == 21 ? 3 : 2, 3, value);
            ASSERT_NE(line.key, nullptr) << (int)kind;
            EXPECT_NE(line.text[0], 0) << line.key;
            // A "$" left over would be a key that nothing filled in.
            EXPECT_EQ(strstr(line.text, "$"), nullptr) << line.key;
        }
    }
    for (const char* key :
        { "STRCLI01", "STRCLI11", "STRCLI12", "STRCLI13", "STRCLI14", "STRCLI15", "STRCLI16" })
        EXPECT_NE(text_GameStringDef("Client", key, "")[0], 0) << key;
}

// What the shipped texts say for the server's kill and event lines: an
// enemy's kill (kinds 4 to 6, one of three at random; 10 to 15 by the
// victim's special death) never calls the victim a teammate; a team mate's
// (7 to 9) does; the medics' lines name the revived and the healed first.
TEST_F(CannedTest, TheShippedKillTextsCallOnlyATeamKillATeammateKill)
{
    std::ifstream f(std::string(KVQ_DATA_DIR) + "/strings/gametext.txt", std::ios::binary);
    ASSERT_TRUE(f.good());
    const std::string source((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    mem_Free(GameTextTable);
    GameTextTable = filestest_CompileStrings(filestest_Dir("kills"), "gametext", source);
    ASSERT_NE(GameTextTable, nullptr);
    // Ann (team 1) and Bo (team 2) are enemies; Me and Ann are on one team.
    for (uint8_t kind : { 4, 5, 6, 10, 11, 12, 13, 14, 15, 24 }) {
        CannedLine line = Canned(kind, 2, 3);
        ASSERT_EQ(line.show, 1) << (int)kind;
        EXPECT_EQ(strstr(line.text, "teammate"), nullptr) << (int)kind << ": " << line.text;
        // The killer opens the line, so these texts can't be turned round to put the victim first.
        EXPECT_EQ(strncmp(line.text, "Ann ", 4), 0) << line.text;
        EXPECT_NE(strstr(line.text, "Bo"), nullptr) << line.text;
    }
    // The target is now person 1, who shares team 1 with Ann. The three kinds must give the same
    // words.
    for (uint8_t kind : { 7, 8, 9 })
        EXPECT_STREQ(Canned(kind, 2, 1).text, "Ann killed teammate Me.") << (int)kind;
    // In kinds 38 and 45 the sender is the one who was helped and the target is the medic, so 3
    // and 2 read "Bo was revived by Ann."
    const struct
    {
        uint8_t kind, sender, target;
        const char* text;
    } lines[] = {
        { 22, 3, 255, "Bo was killed." },
        { 26, 3, 255, "Bo drowned." },
        { 38, 3, 2, "Bo was revived by Ann." },
        { 45, 3, 2, "Bo was healed by Ann." },
    };
    for (const auto& l : lines)
        EXPECT_STREQ(Canned(l.kind, l.sender, l.target).text, l.text) << (int)l.kind;
}

TEST_F(CannedTest, NamesWaypointsAndTheAlert)
{
    // SC_PERSON_NAME: person 1 has AI data only when the pool gave it some.
    me->ai_data = nullptr;
    // The person number is 16 bits, low byte first, followed by the name. These two calls have no
    // result to compare; they only have to return without touching a missing record.
    const uint8_t name[] = { 1, 0, 'S', 'a', 'r', 'g', 'e', 0 };
    client_OnPersonName(nullptr, name, sizeof name); // no AI data: nothing
    const uint8_t nobody[] = { 0xFF, 0x7F, 'X', 0 };
    client_OnPersonName(nullptr, nobody, sizeof nobody); // past the pool: nothing

    // SC_WAYPOINT {name, x, y, z, player}.
    auto waypoint = [](const char* n, int32_t x, int16_t player) {
        // The packet is put together with memcpy because the numbers follow a name of any length
        // and may be unaligned. "Alpha" takes 6 bytes with its terminator, then 12 for the place
        // and 2 for the player: 20 in all.
        uint8_t b[64];
        size_t len = strlen(n) + 1;
        memcpy(b, n, len);
        int32_t v[3] = { x, 0, 0 };
        memcpy(b + len, v, 12);
        memcpy(b + len + 12, &player, 2);
        client_OnWaypoint(nullptr, b, (int32_t)(len + 14));
    };
    const int32_t wp = ITEM_PLAYER_WAYPOINT;
    ASSERT_EQ(xfer_AddItemDefs(&wp, 1, ITEM_MARKER, 0), 0);
    auto count = [] {
        int32_t n = 0;
        // Counts over the whole array, not up to the first free slot, so a waypoint put anywhere
        // is found.
        for (int32_t i = 0; i < DCB_EXTRA; i++)
            n += player_IsPlayerWaypoint(&ExtraItems[i]);
        return n;
    };
    waypoint("Alpha", 5 << 16, 3);
    EXPECT_STREQ(console_LastMessage(), "Waypoint \"Alpha\" received from Bo.");
    waypoint("ALPHA", 5 << 16, 3); // same name, owner and spot: replaced
    // The same name from another player at another spot is a second waypoint. With the two unknown
    // players refused, the count is 2.
    waypoint("Alpha", 9 << 16, 2);
    waypoint("Beta", 1, -1); // no such player
    waypoint("Beta", 1, 51);
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(ExtraItems[0].link, bo);
    EXPECT_EQ(ExtraItems[1].place.x, 9 << 16);
    EXPECT_EQ(ExtraItems[1].link, ann);
    // Each name is new, so none of these replaces an earlier one and the array runs full.
    for (int i = 0; i < 200; i++)
        waypoint(("W" + std::to_string(i)).c_str(), i, 1);
    EXPECT_EQ(count(), DCB_EXTRA) << "full: new ones are dropped";

    client_OnAlert(nullptr, nullptr, 0);
    EXPECT_EQ(ClientAlertValue, 255);
    EXPECT_EQ(ClientAlertFlag, 1);
}

// The server's notes: sixteen kept with their serial numbers, the oldest
// going when a seventeenth comes and once it is older than 8 s, shown while
// the console word CLIENTDEBUGMESSAGELIST leaves them on.
TEST_F(CannedTest, ServerNotesKeepSixteenAgeOutAndAreSwitchedByTheConsoleWord)
{
    plat_UseTestClock(1);
    // All seventeen notes get this same time, so they all pass the age limit at the same moment.
    plat_SetTestClock(1000);
    for (int i = 1; i <= 17; i++) {
        char note[16];
        // The %c writes the byte 9 that marks a server note. The length sent below is one more
        // than strlen, so that the terminator goes along.
        str_Format(note, sizeof note, "%cnote%d", 9, i);
        client_OnText(nullptr, (const uint8_t*)note, (int32_t)strlen(note) + 1);
    }
    // The first note has been pushed out. Slot 0 holds the oldest one left, and the serials are
    // not renumbered: they run from 2 to 17.
    ASSERT_EQ(ClientServerNoteCount, 16);
    EXPECT_STREQ(ClientServerNotes[0].text, "note2");
    EXPECT_EQ(ClientServerNotes[0].serial, 2u);
    EXPECT_EQ(ClientServerNotes[15].serial, 17u);
    plat_SetTestClock(9000); // exactly 8 s: kept
    cltext_DrawServerNotes();
    EXPECT_EQ(ClientServerNoteCount, 16);
    // The notes are now 8001 ms old, and all sixteen are due to go. One draw still removes just
    // the oldest.
    plat_SetTestClock(9001); // older: one goes a frame
    cltext_DrawServerNotes();
    EXPECT_EQ(ClientServerNoteCount, 15);
    EXPECT_STREQ(ClientServerNotes[0].text, "note3");

    const int32_t net = NetGame;
    NetGame = 1;
    // The word is accepted in either case and echoed in capitals. Each use turns the notes over:
    // off here, on again below.
    EXPECT_EQ(srvcon_ClientLine("clientdebugmessagelist"), 1);
    EXPECT_EQ(ClientServerNotesShown, 0);
    EXPECT_STREQ(console_LastMessage(), "CLIENTDEBUGMESSAGELIST:  Disabled");
    // The notes are now 19 seconds old, yet the draw leaves all fifteen because they are hidden.
    plat_SetTestClock(20000);
    cltext_DrawServerNotes();
    EXPECT_EQ(ClientServerNoteCount, 15) << "hidden notes do not age on screen";
    EXPECT_EQ(srvcon_ClientLine("CLIENTDEBUGMESSAGELIST"), 1);
    EXPECT_STREQ(console_LastMessage(), "CLIENTDEBUGMESSAGELIST:  Enabled");
    NetGame = net;
    cltext_Reset();
    EXPECT_EQ(ClientServerNoteCount, 0);
    EXPECT_EQ(ClientServerNotesShown, 1);
    // The clock is shared by the whole program, so the tests that follow need the real one back.
    plat_UseTestClock(0);
}

// The server's debug orders move, hide and show the local body; what does
// not read as an order leaves it where it is.
TEST(DebugOrders, GotoTeleportAndPoofActOnTheLocalBody)
{
    Dcb body = {};
    // Set at the start so that the last step can show the flag being cleared.
    body.flags = DCB_INACTIVE;
    Dcb* saved = ClientLocalObject;
    ClientLocalObject = &body;
    // The rows share one body and run in order. A refused row therefore expects the place left by
    // the row before it, and the last row shows that a number too big is held at INT32_MAX and a
    // word that is no number counts as 0.
    const struct
    {
        const char* text;
        int32_t x, y, z;
    } gotos[] = {
        { "goto 65536 -131072 7", 65536, -131072, 7 },
        { "GOTO 1 2", 65536, -131072, 7 }, // three words
        { "GOTO 1 2 3 4", 65536, -131072, 7 }, // five
        { "WARP 1 2 3", 65536, -131072, 7 },
        { "GOTO 99999999999 x 3", INT32_MAX, 0, 3 },
    };
    for (const auto& g : gotos) {
        client_OnDebugCommand(nullptr, (const uint8_t*)g.text, (int32_t)strlen(g.text) + 1);
        EXPECT_EQ(body.place.x, g.x) << g.text;
        EXPECT_EQ(body.place.y, g.y) << g.text;
        EXPECT_EQ(body.place.z, g.z) << g.text;
    }
    // A well-formed order followed by DEBUG_COMMAND_TEXT spaces and sent without a terminator. It
    // is ignored, so x keeps the INT32_MAX of the last row and doesn't become 1.
    const std::string long_text = "GOTO 1 2 3" + std::string(DEBUG_COMMAND_TEXT, ' ');
    client_OnDebugCommand(nullptr, (const uint8_t*)long_text.data(), (int32_t)long_text.size());
    EXPECT_EQ(body.place.x, INT32_MAX);

    // {ok, x, y, z, yaw, pitch, roll}
    const std::string presto("\1\0\0\0"
                             "\0\0\5\0"
                             "\0\0\6\0"
                             "\0\0\7\0"
                             "\0\0\0\x40"
                             "\0\0\0\0"
                             "\0\0\0\x80",
        28);
    // Seven 32-bit numbers, low byte first, make 28 bytes; the bytes 0, 0, 5, 0 are 5 << 16. The
    // length is given by hand because the data is full of zero bytes.
    client_OnTeleport(nullptr, (const uint8_t*)presto.data(), 28);
    EXPECT_EQ(body.place.x, 5 << 16);
    EXPECT_EQ(body.place.z, 7 << 16);
    // Compared as unsigned because an angle uses all 32 bits: 0x80000000 would be negative as an
    // int32_t.
    EXPECT_EQ((uint32_t)body.place.yaw, 0x40000000u);
    EXPECT_EQ((uint32_t)body.place.roll, 0x80000000u);
    EXPECT_STREQ(console_LastMessage(), "!Presto!");
    std::string fizzle = presto;
    fizzle[0] = 0;
    // Changes x to 9 << 16. If a refused teleport moved the body all the same, the check on x
    // would see it.
    fizzle[6] = 9;
    client_OnTeleport(nullptr, (const uint8_t*)fizzle.data(), 28);
    EXPECT_EQ(body.place.x, 5 << 16);
    EXPECT_STREQ(console_LastMessage(), "!Fizzle!");
    client_OnTeleport(nullptr, (const uint8_t*)presto.data(), 27); // short: nothing
    EXPECT_STREQ(console_LastMessage(), "!Fizzle!");

    // The order is one 32-bit number: 1 hides the body and 0 shows it again.
    client_OnPoof(nullptr, (const uint8_t*)"\1\0\0\0", 4);
    EXPECT_EQ(ClientHideFlag, 1u);
    EXPECT_STREQ(console_LastMessage(), "!Poof!");
    client_OnPoof(nullptr, (const uint8_t*)"\0\0\0\0", 4);
    EXPECT_EQ(ClientHideFlag, 0u);
    EXPECT_EQ(body.flags & DCB_INACTIVE, 0u);
    EXPECT_STREQ(console_LastMessage(), "!Unpoof!");
    // The body lives on this test's stack, so the global must stop pointing at it before the test
    // returns. The checks above are all EXPECT, which carry on after a failure, so this line is
    // still reached.
    ClientLocalObject = saved;
}

} // namespace
