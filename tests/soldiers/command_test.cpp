// The command table: its rows, the sort that makes a command's id the index
// of its first row, and the lookup by console name.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/win32.h"
#include "soldiers/command.h"

namespace {

// Checks the soldiers' command table as data. The fixture builds it before each test, and most
// tests then read rows by index, where the index of a command's first row equals its id. Two tests
// put their own contents into CommandTable and call cmd_SortTable themselves, to compare the rows
// before and after. The last tests cover cmd_FindByName, which gives a table index or -1, and
// cmd_CategoryName.
class CommandTableTest : public ::testing::Test
{
protected:
    // CommandTable is global and the sort tests overwrite it, so it has to be rebuilt here or the
    // next test would read their leftovers.
    void SetUp() override { cmd_BuildTable(); }
};

// Commands with alternative rows: the first row written for each.
TEST_F(CommandTableTest, EachCommandsFirstRowSitsAtItsId)
{
    struct Case
    {
        int id;
        const char* first;
    } cases[] = {
        {211, "cycleweaponP"}, {212, "ScopeZeroDecMse"}, {267, "rudder"},   {151, "move_back"},
        {152, "move_forward"}, {156, "strafe_left"},     {171, "Prone"},    {34, "pause"},
        {149, "attack_1"},     {1, "command"},           {301, "wingman1"}, {0, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Both halves matter: the id shows that some row of the command sits here, the name that
        // it is the first one. For 211 that is cycleweaponP, not cycleweaponN.
        EXPECT_EQ(CommandTable[c.id].id, c.id);
        EXPECT_STREQ(CommandTable[c.id].bindName, c.first);
    }
    // The alternatives stay in the table, at indices no command uses.
    int alternatives = 0;
    for (int i = 0; i < COMMAND_ROWS; i++) {
        if (strcmp(CommandTable[i].bindName, "cycleweaponN") == 0 ||
            strcmp(CommandTable[i].bindName, "rudder_alt") == 0) {
            alternatives++;
            // An alternative carries its command's id but sits elsewhere: cycleweaponN has id 211
            // at an index other than 211, and the row at 211 must itself belong to a command.
            EXPECT_NE(CommandTable[i].id, i);
            EXPECT_NE(CommandTable[CommandTable[i].id].id, 0);
        }
    }
    EXPECT_EQ(alternatives, 2);
}

TEST_F(CommandTableTest, AfterTheSortEveryCommandsFirstRowSitsAtItsId)
{
    cmd_LoadDefaultRows();
    static CommandRow compiled[COMMAND_ROWS];
    // The copy keeps the rows in their order before the sort, which is what decides which of
    // several rows with one id counts as the first.
    memcpy(compiled, CommandTable, sizeof compiled);
    cmd_SortTable();
    int commands = 0;
    for (int id = 0; id < COMMAND_ROWS; id++) {
        const CommandRow* first = nullptr;
        int copies = 0, sorted = 0;
        for (const CommandRow& r : compiled) {
            if (r.id == id && !first)
                first = &r;
            copies += r.id == id;
        }
        for (const CommandRow& r : CommandTable)
            sorted += r.id == id;
        EXPECT_EQ(sorted, copies) << id; // the sort only moves rows
        // An id without rows has nothing to compare. Id 0 is left out too, though its row count
        // was checked just above.
        if (!first || id == 0)
            continue;
        commands++;
        SCOPED_TRACE(id);
        // The whole row is compared, so a sort that moved the name but not the flags or bindings
        // would fail.
        EXPECT_EQ(memcmp(&CommandTable[id], first, sizeof *first), 0) << first->bindName;
    }
    // Keeps the loop from passing on a table that loaded empty or nearly so.
    EXPECT_GT(commands, 100);
}

TEST_F(CommandTableTest, SortPicksTheEarliestRowEvenAfterASwapMovedAnAlternativeAhead)
{
    // Index 2 holds command 5's first row, index 10 its alternative, index 50
    // command 2. Bringing command 2 to index 2 parks the first row of 5 at
    // index 50, behind the alternative.
    memset(CommandTable, 0, sizeof CommandTable);
    CommandTable[2].id = 5;
    strcpy(CommandTable[2].bindName, "five");
    CommandTable[10].id = 5;
    strcpy(CommandTable[10].bindName, "five_alt");
    CommandTable[50].id = 2;
    strcpy(CommandTable[50].bindName, "two");
    cmd_SortTable();
    EXPECT_STREQ(CommandTable[2].bindName, "two");
    // After the swap a plain scan upward meets the alternative at 10 before the first row at 50
    // and would bring five_alt here. The sort has to remember the order the rows had at the start.
    EXPECT_STREQ(CommandTable[5].bindName, "five");
    // The alternative's final index is left open; it must survive the sort and stay off index 5.
    int alt = -1;
    for (int i = 0; i < COMMAND_ROWS; i++)
        if (strcmp(CommandTable[i].bindName, "five_alt") == 0)
            alt = i;
    EXPECT_NE(alt, -1);
    EXPECT_NE(alt, 5);
}

TEST_F(CommandTableTest, RowsThatStandOutCarryTheirFlagsAndBindings)
{
    const uint32_t AO = CMDF_ALIVE_ONLY, NSD = CMDF_NO_DURING_START_DELAY, X8 = CMDF_X800, B = CMDF_BINDABLE;
    struct Case
    {
        int index;
        uint32_t flags;
        int key, mouse, joy, modKey;
    } cases[] = {
        {164, AO | CMDF_CONTINUOUS | CMDF_X20 | NSD | CMDF_MOUSE_Y | B, 0, 0, 0, 0},
        {166, AO | CMDF_CONTINUOUS | NSD | CMDF_MOUSE_X | B, 0, 0, 0, 0},
        {265, AO | CMDF_CONTINUOUS | CMDF_X20 | NSD | CMDF_JOY_AXIS1, 0, 0, 0, 0},
        {268, AO | CMDF_CONTINUOUS | CMDF_X20 | NSD | CMDF_JOY_AXIS2, 0, 0, 0, 0},
        {211, AO | CMDF_REVERSE | NSD | X8 | B, VK_OEM_4, 1024, 0, 0},
        {212, AO | CMDF_REVERSE | NSD | B, 0, 2048, 0, VK_CONTROL},
        {6, AO | NSD | X8 | B, VK_OEM_2, 2, 0, 0},
        {149, AO | NSD | X8 | B, VK_RETURN, 1, 1, 0},
        {150, AO | NSD | X8 | CMDF_RIGHT_RELEASE | B, 0, 2, 2, 0},
        {176, AO | NSD | X8 | CMDF_ON_RELEASE | B, VK_SHIFT, 0, 0, 0},
        {220, AO | CMDF_ON_RELEASE | B, VK_CONTROL, 0, 0, 0},
        {420, AO | X8 | CMDF_ON_RELEASE | CMDF_NOT_IN_MODE1 | B, VK_F1 + 4, 0, 0, 0},
        {34, X8 | CMDF_NOT_IN_MODE1 | B, VK_PAUSE, 0, 9, 0},
        {216, CMDF_DEAD_ONLY | B, '9', 0, 0, 0},
        {218, AO | X8 | CMDF_NOT_IN_NET_GAME | B, VK_BACK, 0, 0, 0},
        {126, B, VK_NEXT, 0, 0, VK_CONTROL},
        {414, AO | CMDF_CONTINUOUS | CMDF_SINGLE_PLAYER_ONLY | X8 | B, VK_NUMPAD0 + 7, 0, 0, 0},
        {425, AO | CMDF_CONTINUOUS | NSD | B, VK_SCROLL, 0, 0, 0},
        {152, AO | CMDF_CONTINUOUS | NSD | X8 | B, 'W', 0, 0, 0},
        {173, AO | NSD | X8 | B, 'C', 0, 0, 0},
        {120, CMDF_SINGLE_PLAYER_ONLY, 0, 0, 0, 0},
        {21, X8 | CMDF_NOT_IN_MODE1 | B, VK_ESCAPE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const CommandRow& r = CommandTable[c.index];
        // The flags are compared as a whole, so an extra flag fails as well as a missing one.
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(r.mouseTrigger, c.mouse);
        EXPECT_EQ(r.joyButton, c.joy);
        EXPECT_EQ(r.modKey, c.modKey);
    }
    EXPECT_EQ(CommandTable[301].helpTextId, 70000u);
    EXPECT_EQ(CommandTable[305].helpTextId, 70040u);
    EXPECT_EQ(CommandTable[305].category, (uint32_t)CMDCAT_TEAMMATE_MENU);
    EXPECT_STREQ(CommandTable[217].displayName, "|Loadout Menu");
}

TEST_F(CommandTableTest, ConsoleNamesMatchWithoutCaseAndHiddenWordsByChecksum)
{
    EXPECT_EQ(cmd_FindByName("ATTACK_1"), 149);
    // An alternative's name finds its own row, so the result is an index and not yet the command.
    // The id has to be read from that row.
    EXPECT_EQ(CommandTable[cmd_FindByName("cycleweaponN")].id, 211);
    EXPECT_EQ(cmd_FindByName("nosuchcommand"), -1);
    EXPECT_EQ(cmd_FindByName(""), -1);
    // The four hidden words; only their CRC-32 is in the table.
    EXPECT_EQ(cmd_FindByName("FRAGSTORM"), 120);
    EXPECT_EQ(cmd_FindByName("SMOKESCREEN"), 121);
    EXPECT_EQ(cmd_FindByName("BIGBANG"), 122);
    EXPECT_EQ(cmd_FindByName("FIELDMEDIC"), 123);
    // CRC-32/MPEG-2 of "FRAGSTORM" is 0xAD0D1546, kept little-endian.
    const uint8_t stored[4] = {0x46, 0x15, 0x0D, 0xAD};
    EXPECT_EQ(memcmp(CommandTable[120].bindName, stored, 4), 0);
}

TEST_F(CommandTableTest, CategoryNames)
{
    EXPECT_STREQ(cmd_CategoryName(1), "MOVEMENT");
    EXPECT_STREQ(cmd_CategoryName(7), "TARVELINK");
    EXPECT_STREQ(cmd_CategoryName(13), "teammatemenu");
    EXPECT_STREQ(cmd_CategoryName(10), "SYSTEM");
    // 0x20D & 0xFF is 0x0D, that is 13, the category checked above.
    EXPECT_STREQ(cmd_CategoryName(0x20D), "teammatemenu"); // only the low byte counts
    EXPECT_STREQ(cmd_CategoryName(99), "SYSTEM");
}

} // namespace
