// Key lists written and read back, the default key table from the command
// table and from "def_keys.bin", the pilot's bindings into the command table,
// and the remapping rules.
#include "frontend/keymap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/input.h"
#include "core/str.h"
#include "core/textlookup.h"
#include "frontend/profile.h"
#include "soldiers/command.h"
#include "support/testfs.h"

namespace {

// Fields without a parameter (order, modKey, mouse, mouse2, joy, joy2) stay zero, which means no
// input, so tests set just the ones they need.
KeyBinding Binding(uint16_t id, int32_t row, uint32_t flags, int32_t group, uint16_t key, const char* name)
{
    KeyBinding k = {};
    k.commandId = id;
    k.row = row;
    k.flags = flags;
    k.group = group;
    k.baseKey = key;
    str_Copy(k.name, sizeof k.name, name);
    return k;
}

// Both flags are needed for a binding to show up in the remap list; the remap tests use
// CMDF_BINDABLE alone to make a fixed one.
const uint32_t LISTED = CMDF_X800 | CMDF_BINDABLE;

// The key code works on global tables, so each test clears the command table, the defaults, the
// first pilot and the remap state before filling in the rows it needs.
class KeyMapTest : public ::testing::Test
{
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_MakeHome();
        KeyHelpTable = nullptr;
        memset(CommandTable, 0, sizeof CommandTable);
        memset(DefaultBindings, 0, sizeof DefaultBindings);
        DefaultBindingCount = 0;
        // The pilot's record is a global one, so unlike a fixture member it may stay current after
        // the test.
        CurrentProfile = &Pilots[0];
        memset(&Pilots[0], 0, sizeof Pilots[0]);
        memset(&RemapState, 0, sizeof RemapState);
    }
    void TearDown() override
    {
        unsetenv("KVQ_HOME");
        DefaultBindingCount = 0;
    }
    std::string Path(const char* name) const { return dir + "/" + name; }
    static std::string Format()
    {
        ByteBuffer b;
        bytebuf_Init(&b);
        bytebuf_Setup(&b, 4096, "test");
        keymap_FormatKeyList(&b);
        // The text is copied out by its size while the buffer still holds it; the release has to
        // come after this.
        std::string s((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
        bytebuf_Release(&b);
        return s;
    }
    // The pilot holds these bindings.
    static void Pilot(std::initializer_list<KeyBinding> list)
    {
        // The bindings go to the leading slots and the count is set to match. Slots past the count
        // keep what they held.
        int32_t n = 0;
        for (const KeyBinding& k : list)
            Pilots[0].bindings[n++] = k;
        Pilots[0].bindingCount = n;
    }
};

TEST_F(KeyMapTest, TheWrittenListIsTheVersionLineTheCommentAndALineABinding)
{
    CommandTable[149] = { 149, 0, 2, 2001, 13, 1, 1, 0, 0, 0, "!Fire Weapon", "attack_1" };
    DefaultBindings[0] = Binding(149, 149, CMDF_X800 | CMDF_BINDABLE, 2, 13, "attack_1");
    DefaultBindings[0].mouse = 1;
    DefaultBindings[0].joy = 1;
    // CMDF_ON_RELEASE is what adds "Action on Key Up only" to this line. 420 prints as 0x01a4 and
    // key 116 as 0x0074, named F5.
    DefaultBindings[1] = Binding(420, 420, CMDF_X800 | CMDF_ON_RELEASE | CMDF_BINDABLE, 10, 116, "SaveGame");
    DefaultBindingCount = 2;
    const std::string expected
        = "v-0x33333130  2 If the Version is out of sync, the CommandCodes may not work sync\r\n"
          "//Index ,    SEQ , Base Key,  Mod Key,  Mouse , MMouse,  Joy, MJoy,          Description\r\n"
          "   0,      0x0095,   0x000d,  0x0000,   0x0001, 0x0000, 0x01, 0x00,  149, **, "
          "               !Fire Weapon    ,XXEnter XXor XXmouse 1    \r\n"
          // Row 420 holds no command here: the description falls back to the name.
          "   1,      0x01a4,   0x0074,  0x0000,   0x0000, 0x0000, 0x00, 0x00,  420, **, "
          "                   SaveGame    ,XXF5     Action on Key Up only\r\n";
    EXPECT_EQ(Format(), expected);
}

TEST_F(KeyMapTest, ALineAppliesOnlyWhereItsCommandIdMatchesThePosition)
{
    // The id is what a line must repeat at its position: 0x95 at 0 and 0x99 at 1. The rows, 1 and
    // 2, play no part in the match.
    DefaultBindings[0] = Binding(0x95, 1, LISTED, 2, 13, "attack_1");
    DefaultBindings[1] = Binding(0x99, 2, LISTED, 1, 'W', "move_forward");
    DefaultBindingCount = 2;
    const std::string list =
        // No version line first: the lines apply all the same.
        "   0,      0x0095,   0x0046,  0x0010,   0x0002, 0x0800, 0x03, 0x04,  1, **, x , y\r\n"
        "   1,      0x0098,   0x0041,  0x0000,   0x0000, 0x0000, 0x00, 0x00\r\n" // another command's id
        "   2,      0x0099,   0x0041\r\n" // past the count
        "190,       0x0099,   0x0041\r\n"
        "  -1,      0x0099,   0x0041\r\n"
        "  x1,      0x0099,   0x0041\r\n";
    ASSERT_TRUE(test_WriteFile(Path("userdef.key"), list));
    ASSERT_EQ(keymap_ReadKeyListFile(Path("userdef.key").c_str()), 0);
    EXPECT_EQ(KeyListVersionSeen, 0);
    // Only the first line applies. The other five fail on the id (0x98 against 0x99), a position
    // past the count of 2 or past the table, a negative position, or one that is not a number.
    EXPECT_EQ(KeyListLinesApplied, 1);
    EXPECT_EQ(KeyListLinesIgnored, 5);
    const KeyBinding& a = DefaultBindings[0];
    // The values after the id are base key, modifier, mouse, second mouse, joystick and second
    // joystick, read as hexadecimal: 0x0800 in the fourth place becomes mouse2.
    EXPECT_EQ(a.baseKey, 0x46);
    EXPECT_EQ(a.modKey, 0x10);
    EXPECT_EQ(a.mouse, 2);
    EXPECT_EQ(a.mouse2, 0x800);
    EXPECT_EQ(a.joy, 3);
    EXPECT_EQ(a.joy2, 4);
    EXPECT_EQ(DefaultBindings[1].baseKey, 'W') << "the mismatched line changed nothing";

    // Digits without "0x", a bad digit, and a short line.
    const std::string second = "v-0x33333130 2\r\n"
                               "0 95 4g 10\r\n"
                               "1 0x99\r\n";
    // This list is read on top of the first one, so binding 0 still holds mouse 2 and binding 1
    // still holds W. The zeros checked below were thus written by the short lines.
    ASSERT_TRUE(test_WriteFile(Path("short.key"), second));
    ASSERT_EQ(keymap_ReadKeyListFile(Path("short.key").c_str()), 0);
    EXPECT_EQ(KeyListVersionSeen, 1);
    EXPECT_EQ(DefaultBindings[0].baseKey, 0) << "a bad digit reads as 0";
    EXPECT_EQ(DefaultBindings[0].modKey, 0x10);
    EXPECT_EQ(DefaultBindings[0].mouse, 0) << "missing values read as 0";
    EXPECT_EQ(DefaultBindings[1].baseKey, 0);

    // A missing file returns 1, where a read list returns 0, and the defaults stay as they are.
    EXPECT_EQ(keymap_ReadKeyListFile(Path("missing.key").c_str()), 1);
    EXPECT_EQ(DefaultBindings[1].commandId, 0x99);
}

TEST_F(KeyMapTest, WritingThenReadingReproducesTheDefaults)
{
    // The defaults are drawn from the command table, so the table has to be built first.
    cmd_BuildTable();
    const int32_t n = keys_BuildDefaultsFromTable();
    ASSERT_GT(n, 100);
    KeyBinding saved[KEY_BINDINGS];
    memcpy(saved, DefaultBindings, sizeof saved);
    ASSERT_EQ(keymap_WriteKeyListTo(Path("keylist.key").c_str()), 0);
    EXPECT_TRUE(test_WriteLeftovers(dir).empty()) << "a temporary file was left";
    for (int32_t i = 0; i < n; i++) {
        KeyBinding& k = DefaultBindings[i];
        // Only the six inputs a line carries are wiped. The command ids must stay, since the
        // reader applies a line only where its id matches, and flags, groups and names are not
        // restored from the file.
        k.baseKey = k.modKey = k.mouse = k.mouse2 = 0;
        k.joy = k.joy2 = 0;
    }
    ASSERT_EQ(keymap_ReadKeyListFile(Path("keylist.key").c_str()), 0);
    EXPECT_EQ(KeyListVersionSeen, 1);
    EXPECT_EQ(KeyListLinesApplied, n);
    EXPECT_EQ(KeyListLinesIgnored, 0);
    // Comparing whole records also shows that the reader touched nothing beyond the six inputs.
    EXPECT_EQ(memcmp(saved, DefaultBindings, sizeof saved), 0);

    // "SAVEKEYS" writes beside the game.
    std::remove(KeyListFile);
    // The old file was removed, so the text compared below comes from this call. The pilot has no
    // bindings here, so the defaults are written, the same as in keylist.key.
    ASSERT_EQ(keymap_WriteKeyList(), 0);
    EXPECT_EQ(test_ReadFile(KeyListFile), test_ReadFile(Path("keylist.key")));
}

TEST_F(KeyMapTest, DefaultsTakeAtMost190BindableRowsInRowOrder)
{
    // Rows 300 to 499 are 200 candidates for 190 places. Row 305 is skipped, so place 4 holds row
    // 304, place 5 holds 306 and place 189 holds 490, where the filling stops.
    for (int32_t i = 0; i < 200; i++) {
        CommandTable[300 + i].id = (int16_t)(300 + i);
        CommandTable[300 + i].flags = i == 5 ? CMDF_X800 : LISTED; // row 305 is not bindable
        CommandTable[300 + i].category = 4;
        CommandTable[300 + i].helpTextId = (uint32_t)(4001 + i);
        CommandTable[300 + i].key = 'M';
        CommandTable[300 + i].modMouse = 2;
        CommandTable[300 + i].modJoyButton = 7;
        str_Copy(CommandTable[300 + i].bindName, sizeof CommandTable[0].bindName, "radar");
    }
    EXPECT_EQ(keys_BuildDefaultsFromTable(), KEY_BINDINGS);
    EXPECT_EQ(DefaultBindingCount, KEY_BINDINGS);
    EXPECT_EQ(DefaultBindings[5].row, 306);
    EXPECT_EQ(DefaultBindings[189].row, 490);
    const KeyBinding& k = DefaultBindings[0];
    EXPECT_EQ(k.commandId, 300);
    EXPECT_EQ(k.group, 4);
    // The order of a binding is the table row's helpTextId: 4001 + 0 for row 300.
    EXPECT_EQ(k.order, 4001);
    EXPECT_EQ(k.baseKey, 'M');
    EXPECT_EQ(k.mouse2, 2);
    EXPECT_EQ(k.joy2, 7);
    EXPECT_STREQ(k.name, "radar");
}

TEST_F(KeyMapTest, DefKeysBinIsThePilotRecordsBindings)
{
    // Head (16 bytes), then a record whose count sits at 13,784 with the
    // 64-byte bindings behind it.
    std::string file(16 + 25948, '\0');
    // The pointer goes into the string's own storage, so the string must not be resized while rec
    // is in use.
    uint8_t* rec = (uint8_t*)&file[16];
    // The count takes four bytes and 190 bindings of 64 bytes follow: 13,788 + 12,160 = 25,948,
    // exactly the record's length.
    le_PutU32(rec + 13784, 1);
    const std::string binding
        = test_Hex("95 00 00 00" // command id 149, two zero bytes
                   "7B 00 00 00" // row 123
                   "00 08 00 04" // flags 0x04000800
                   "02 00 00 00 D1 07 00 00" // group 2, order 2001
                   "0D 00 10 00 01 00 00 08" // base key Enter, modifier Shift, mouse 1, second mouse 2048
                   "01 02" // joystick 1 and 2
                   "61 74 74 61 63 6B 5F 31"); // "attack_1"
    // The numbers are little-endian: D1 07 is 0x07D1 = 2001. The name starts at byte 30 of the
    // binding, and bytes after "attack_1" stay zero from the string's fill.
    memcpy(rec + 13788, binding.data(), binding.size());
    // The name field is bytes 30 to 63 of the second binding, 34 in all. Filled without a zero, it
    // has to be cut to 33 characters to leave room for one.
    memset(rec + 13788 + 64 + 30, 'x', 34); // an unterminated name
    ASSERT_EQ(keys_ReadDefKeys((const uint8_t*)file.data(), file.size()), 0);
    EXPECT_EQ(DefaultBindingCount, 1);
    const KeyBinding& k = DefaultBindings[0];
    EXPECT_EQ(k.commandId, 149);
    EXPECT_EQ(k.row, 123);
    EXPECT_EQ(k.flags, 0x04000800u);
    EXPECT_EQ(k.group, 2);
    EXPECT_EQ(k.order, 2001);
    EXPECT_EQ(k.baseKey, 13);
    EXPECT_EQ(k.modKey, 16);
    EXPECT_EQ(k.mouse, 1);
    EXPECT_EQ(k.mouse2, 2048);
    EXPECT_EQ(k.joy, 1);
    EXPECT_EQ(k.joy2, 2);
    EXPECT_STREQ(k.name, "attack_1");
    // The count is 1, yet the second binding was read too: slots past the count are filled from
    // the file as well.
    EXPECT_EQ(strlen(DefaultBindings[1].name), 33u) << "names end inside their field";
    uint8_t back[KEY_BINDING_BYTES];
    keys_PutBinding(back, &k);
    // All 64 bytes must come back the same, so the writer also has to leave zeros behind the name.
    EXPECT_EQ(memcmp(back, rec + 13788, 64), 0);

    // A count past 190 is cut; a file shorter than a record is refused whole.
    le_PutU32(rec + 13784, 5000);
    ASSERT_EQ(keys_ReadDefKeys((const uint8_t*)file.data(), file.size()), 0);
    EXPECT_EQ(DefaultBindingCount, KEY_BINDINGS);
    // 7 is a marker: if the refused file had been read even in part, the count would no longer be
    // 7.
    DefaultBindingCount = 7;
    EXPECT_EQ(keys_ReadDefKeys((const uint8_t*)file.data(), file.size() - 1), -1);
    EXPECT_EQ(DefaultBindingCount, 7);
}

TEST_F(KeyMapTest, GameStartWritesThePilotsBindingsIntoTheTable)
{
    // The row starts with mouse 1 and no flags, so the checks below can tell replaced values from
    // kept ones.
    CommandTable[149] = { 149, 0, 2, 2001, 13, 1, 1, 0, 0, 0, "!Fire Weapon", "attack_1" };
    CommandTable[150] = { 150, 0, 2, 2002, 0, 2, 2, 0, 0, 0, "!Fire Weapon 2", "attack_2" };
    KeyBinding fire = Binding(149, 149, LISTED, 2, 'F', "attack_1");
    fire.mouse2 = 16;
    fire.joy2 = 5;
    KeyBinding stale = Binding(151, 150, LISTED, 2, 'G', "move_back"); // row 150 holds another command
    // The id fits row 149 but the row number is 768. A match by id alone would put H on row 149,
    // so the F found there shows that the row is what counts.
    KeyBinding outside = Binding(149, 768, LISTED, 2, 'H', "attack_1");
    Pilot({ fire, stale, outside });
    keymap_ApplyProfileBindings();
    EXPECT_EQ(CommandTable[149].key, 'F');
    // The binding replaces the whole set of inputs. Its mouse is zero, so the row's own mouse 1 is
    // cleared, not kept beside the new key.
    EXPECT_EQ(CommandTable[149].mouseTrigger, 0);
    EXPECT_EQ(CommandTable[149].modMouse, 16);
    EXPECT_EQ(CommandTable[149].modJoyButton, 5);
    EXPECT_EQ(CommandTable[149].flags, LISTED);
    EXPECT_EQ(CommandTable[150].key, 0);
    // Row 150 holds command 150 while the binding names 151, so nothing of the binding is written
    // and the row keeps its mouse 2.
    EXPECT_EQ(CommandTable[150].mouseTrigger, 2);
}

TEST_F(KeyMapTest, AKeyListGoesToThePilotWhereTheGroupsAgree)
{
    DefaultBindings[0] = Binding(0x95, 1, LISTED, 2, 13, "attack_1");
    DefaultBindings[1] = Binding(0x99, 2, LISTED, 1, 'W', "move_forward");
    DefaultBindingCount = 2;
    KeyBinding other = DefaultBindings[1];
    // The pilot's second binding is in group 3 and the default at the same position in group 1, so
    // the two no longer agree.
    other.group = 3;
    Pilot({ DefaultBindings[0], other });
    ASSERT_TRUE(test_WriteFile(Path("userdef.key"), "0 0x95 0x46\r\n1 0x99 0x41\r\n"));
    // The list is read into the defaults first, then taken over into the pilot's bindings position
    // by position. That is why binding 1 changes in the defaults but not in the pilot.
    ASSERT_EQ(keymap_UseKeyList(Path("userdef.key").c_str()), 0);
    EXPECT_EQ(Pilots[0].bindings[0].baseKey, 0x46);
    EXPECT_EQ(Pilots[0].bindings[1].baseKey, 'W') << "another group keeps its own";
    EXPECT_EQ(DefaultBindings[1].baseKey, 0x41) << "the list went into the defaults";

    EXPECT_EQ(keymap_KeyListAvailable("zboard.key", 0), 0);
    // For this name, compared without regard to case, a second argument of 1 is enough, though the
    // test writes no such file. Other names depend on the file being at the given path.
    EXPECT_EQ(keymap_KeyListAvailable("ZBOARD.KEY", 1), 1);
    EXPECT_EQ(keymap_KeyListAvailable(Path("userdef.key").c_str(), 0), 1);
    EXPECT_EQ(keymap_KeyListAvailable("userdef.key", 0), 0) << "not in the working folder";
}

TEST_F(KeyMapTest, SaveKeysWritesThePilotsKeysOrTheDefaultsWithoutThem)
{
    DefaultBindings[0] = Binding(0x95, 149, LISTED, 2, 13, "attack_1");
    DefaultBindings[1] = Binding(0x99, 150, LISTED, 1, 'W', "move_forward");
    DefaultBindingCount = 2;
    // No pilot bindings yet: the defaults.
    std::remove(KeyListFile);
    ASSERT_EQ(keymap_WriteKeyList(), 0);
    std::string list = test_ReadFile(KeyListFile);
    // 13 prints as 0x000d and is the default for fire; the pilot's F would print as 0x0046.
    EXPECT_NE(list.find("\r\n   0,      0x0095,   0x000d,"), std::string::npos) << list;

    // The controls screen moved fire to F on the pilot's copy.
    KeyBinding fire = DefaultBindings[0];
    fire.baseKey = 'F';
    Pilot({ fire, DefaultBindings[1] });
    ASSERT_EQ(keymap_WriteKeyList(), 0);
    list = test_ReadFile(KeyListFile);
    // rfind with position 0 tests whether the text starts with this head. The 2 in it is the
    // number of bindings written.
    EXPECT_EQ(list.rfind("v-0x33333130  2 ", 0), 0u) << "the pilot's two bindings";
    EXPECT_NE(list.find("\r\n   0,      0x0095,   0x0046,"), std::string::npos) << list;
    EXPECT_NE(list.find("\r\n   1,      0x0099,   0x0057,"), std::string::npos);
    EXPECT_EQ(DefaultBindings[0].baseKey, 13) << "the defaults stay";
    // The named writer (the key tool's) writes the defaults.
    ASSERT_EQ(keymap_WriteKeyListTo(Path("defaults.key").c_str()), 0);
    EXPECT_NE(test_ReadFile(Path("defaults.key")).find("0x0095,   0x000d,"), std::string::npos);
}

// The remap tests run on five bindings, three of them listed, with the screen already started.
// They feed input straight to the pump and check what the rules did to the pilot's bindings.
class RemapTest : public KeyMapTest
{
protected:
    // Empty slots of the input layer's callback list, so that a mouse wait
    // allocates nothing.
    MouseCallback mouseSlots[4] = {};
    // The input layer's list pointer and count are kept here while the fixture's own slots stand
    // in for them.
    MouseCallback* keptCallbacks = nullptr;
    uint32_t keptCount = 0;
    void SetUp() override
    {
        // The base set-up clears the tables and the remap state, so it has to run before the
        // bindings below are laid out.
        KeyMapTest::SetUp();
        keptCallbacks = Mouse.callbacks;
        keptCount = Mouse.callbackCount;
        Mouse.callbacks = mouseSlots;
        Mouse.callbackCount = 4;
        // 0 forward W, 1 fire Enter, 2 zoom with the Alt key (18) as modifier,
        // 3 a fixed binding on B, 4 a fixed binding on the right button.
        KeyBinding zoom = Binding(3, 3, LISTED, 3, 'Z', "zoom");
        zoom.modKey = 18;
        KeyBinding scope = Binding(5, 5, CMDF_BINDABLE, 2, 0, "scope");
        scope.mouse = 2;
        scope.joy = 1;
        Pilot({ Binding(1, 1, LISTED, 1, 'W', "forward"), Binding(2, 2, LISTED, 2, 13, "fire"), zoom,
            Binding(4, 4, CMDF_BINDABLE, 2, 'B', "fixed"), scope });
        // A table row that is neither listed nor bindable holds K.
        CommandTable[9].id = 9;
        // K is held by the table row alone, with no pilot binding, so refusing it shows that the
        // rules look at the command table too.
        CommandTable[9].key = 'K';
        // The screen builds its list from the bindings, so it is started last. The two bindings
        // without CMDF_X800 are left out, which makes three rows of five.
        ASSERT_EQ(keymap_InitRemapScreen("KEYROW"), 3) << "only listed bindings are remapped";
    }
    void TearDown() override
    {
        // A mouse wait keeps its callback in mouseSlots, so it has to end before the old list is
        // put back and the slots go away with the fixture.
        keymap_InitRemapScreen(""); // leaves no wait behind
        Mouse.callbacks = keptCallbacks;
        Mouse.callbackCount = keptCount;
        KeyMapTest::TearDown();
    }
    int32_t ListRowOf(const char* name)
    {
        // Rows of the list are sorted by group, so a row number is not a position among the
        // pilot's bindings; position leads from one to the other. The waits take the row number.
        // -1 means no listed binding has the name.
        for (int32_t i = 0; i < RemapState.rowCount; i++)
            if (Pilots[0].bindings[RemapState.rows[i].position].name == std::string(name)) return i;
        return -1;
    }
    static int Keys(std::initializer_list<uint32_t> keys)
    {
        // One pass of the pump sees these keys in the given order and no joystick. It returns 1
        // when the wait ended and 0 when it goes on.
        return keymap_RemapPumpWith(keys.begin(), (int32_t)keys.size(), nullptr, nullptr);
    }
};

TEST_F(RemapTest, TheListIsSortedByGroupWithTheBindingTexts)
{
    ASSERT_EQ(RemapState.rowCount, 3);
    EXPECT_EQ(RemapState.rows[0].commandId, 1);
    EXPECT_EQ(RemapState.rows[1].commandId, 2);
    EXPECT_EQ(RemapState.rows[2].commandId, 3);
    EXPECT_STREQ(RemapState.rows[1].binding, "XXEnter");
    EXPECT_STREQ(RemapState.rows[0].description, "forward");
    EXPECT_STREQ(RemapState.prefix, "KEYROW");
    EXPECT_EQ(RemapState.device, REMAP_KEYBOARD);
    keymap_SelectDevice(7);
    // Device 7 is refused by keeping the current one, so the state holds a known device at this
    // point.
    EXPECT_EQ(RemapState.device, REMAP_KEYBOARD) << "an unknown device only redraws";
}

TEST_F(RemapTest, ABaseKeyTakenFromAModifierClearsThatModifier)
{
    ASSERT_EQ(keymap_StartWait(ListRowOf("forward"), WAIT_BASE_KEY), 0);
    EXPECT_EQ(Keys({}), 0) << "no key yet: the wait goes on";
    // The first acceptable key ends the wait, so 18 is taken and the Q behind it is not used.
    EXPECT_EQ(Keys({ 18, 'Q' }), 1);
    EXPECT_EQ(Pilots[0].bindings[0].baseKey, 18);
    EXPECT_EQ(Pilots[0].bindings[2].modKey, 0) << "zoom lost its modifier";
    EXPECT_EQ(Pilots[0].bindings[2].baseKey, 'Z');
    EXPECT_EQ(RemapState.waiting, 0);

    // A key another binding has as its base key moves to this one.
    ASSERT_EQ(keymap_StartWait(ListRowOf("fire"), WAIT_BASE_KEY), 0);
    EXPECT_EQ(Keys({ 'Z' }), 1);
    EXPECT_EQ(Pilots[0].bindings[1].baseKey, 'Z');
    // The base key moves instead of being shared, which leaves zoom with neither a base key nor a
    // modifier.
    EXPECT_EQ(Pilots[0].bindings[2].baseKey, 0);
}

TEST_F(RemapTest, AFixedCommandsKeyIsRefusedAndTheWaitGoesOn)
{
    ASSERT_EQ(keymap_StartWait(ListRowOf("fire"), WAIT_BASE_KEY), 0);
    // K belongs to a command that cannot be remapped, so it is not taken away as zoom's Z was. The
    // wait stays open and fire keeps Enter, 13, until a free key comes.
    EXPECT_EQ(Keys({ 'K' }), 0);
    EXPECT_EQ(RemapState.waiting, 1);
    EXPECT_EQ(Pilots[0].bindings[1].baseKey, 13);
    EXPECT_EQ(Keys({ 'F' }), 1);
    EXPECT_EQ(Pilots[0].bindings[1].baseKey, 'F');
    EXPECT_STREQ(RemapState.rows[ListRowOf("fire")].binding, "F") << "the texts are rebuilt";

    // A modifier a fixed binding has as its base key is refused too; the next
    // queued key is tried.
    ASSERT_EQ(keymap_StartWait(ListRowOf("fire"), WAIT_MODIFIER), 0);
    EXPECT_EQ(Keys({ 'B' }), 0);
    // B is refused and 16 is taken in the same pass, so a refused key does not use up the pass.
    // The row text then puts the modifier in front: "XXShift - F".
    EXPECT_EQ(Keys({ 'B', 16 }), 1);
    EXPECT_EQ(Pilots[0].bindings[1].modKey, 16);
    EXPECT_STREQ(RemapState.rows[ListRowOf("fire")].binding, "XXShift - F");
}

TEST_F(RemapTest, EscEndsEveryWaitUnchanged)
{
    for (int kind = 0; kind < REMAP_WAITS; kind++) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(keymap_StartWait(ListRowOf("fire"), kind), 0);
        EXPECT_EQ(RemapState.waiting, 1);
        // Esc, 27, wins although A is queued before it and is free to take. Were the keys simply
        // tried in order, the base key wait would store A in place of 13.
        EXPECT_EQ(Keys({ 'A', 27 }), 1);
        EXPECT_EQ(RemapState.waiting, 0);
        EXPECT_EQ(RemapState.rows[ListRowOf("fire")].wait[kind], 0);
        EXPECT_EQ(Pilots[0].bindings[1].baseKey, 13);
    }
    // Only Esc ends the axis wait.
    ASSERT_EQ(keymap_StartWait(0, WAIT_AXIS), 0);
    const uint8_t buttons[128] = { 1 };
    // A pressed joystick button, which could end a joystick wait, leaves the axis wait running.
    EXPECT_EQ(keymap_RemapPumpWith(nullptr, 0, buttons, nullptr), 0);
    EXPECT_EQ(Keys({ 27 }), 1);
    // Three listed bindings make rows 0 to 2, so row 3 is the first one refused.
    EXPECT_EQ(keymap_StartWait(3, WAIT_BASE_KEY), -1) << "no such row";
}

TEST_F(RemapTest, MouseAndJoystickInputsSkipWhatFixedBindingsHold)
{
    keymap_SelectDevice(REMAP_MOUSE);
    ASSERT_EQ(keymap_StartWait(ListRowOf("fire"), WAIT_BASE_KEY), 0);
    // The base key kind asked for is turned into the mouse kind because the mouse is the selected
    // device; the same call waits for a joystick button further down.
    EXPECT_EQ(RemapState.waitKind, WAIT_MOUSE);
    // The button is only noted here. The next pump pass checks it against the fixed bindings, then
    // refuses it or stores it and ends the wait.
    keymap_RemapMouse(2);
    EXPECT_EQ(Keys({}), 0) << "the fixed scope binding holds the right button";
    keymap_RemapMouse(16);
    EXPECT_EQ(Keys({}), 1);
    EXPECT_EQ(Pilots[0].bindings[1].mouse, 16);

    keymap_SelectDevice(REMAP_JOYSTICK);
    ASSERT_EQ(keymap_StartWait(ListRowOf("forward"), WAIT_BASE_KEY), 0);
    uint8_t buttons[128] = {};
    // The array counts from 0 and the buttons from 1, so index 3 is button 4. Button 1 is refused
    // and the scan goes on to the next pressed one.
    buttons[0] = buttons[3] = 1; // buttons 1 and 4: 1 is the scope's
    EXPECT_EQ(keymap_RemapPumpWith(nullptr, 0, buttons, nullptr), 1);
    EXPECT_EQ(Pilots[0].bindings[0].joy, 4);
    char text[64];
    // Row texts are taken from the list, so it is rebuilt after the binding changed and before the
    // text is read.
    keymap_BuildRemapList();
    keymap_RowText(&RemapState.rows[ListRowOf("forward")], REMAP_JOYSTICK, text, sizeof text);
    EXPECT_STREQ(text, "!Button 4");
    const uint8_t hat[4] = { 0, 0, 1, 0 };
    ASSERT_EQ(keymap_StartWait(ListRowOf("fire"), WAIT_BASE_KEY), 0);
    EXPECT_EQ(keymap_RemapPumpWith(nullptr, 0, nullptr, hat), 1);
    // The third hat direction is stored as 131, past the 128 button numbers, so one joy field can
    // hold either a button or a hat direction.
    EXPECT_EQ(Pilots[0].bindings[1].joy, 131);
    keymap_BuildRemapList();
    keymap_RowText(&RemapState.rows[ListRowOf("fire")], REMAP_JOYSTICK, text, sizeof text);
    EXPECT_STREQ(text, "!Hat Left");
    // The mouse button set earlier is still there: each device has its own field, and the device
    // passed in picks the one shown.
    keymap_RowText(&RemapState.rows[ListRowOf("fire")], REMAP_MOUSE, text, sizeof text);
    EXPECT_STREQ(text, "XXMiddle");
}

TEST_F(RemapTest, ListsScrollWithinTheirRows)
{
    EXPECT_EQ(keymap_ScrollRemapList(1), 0) << "three rows fit the view";
    EXPECT_EQ(keymap_ScrollRemapList(-1), 0);
    EXPECT_EQ(keymap_VisibleRow(2)->commandId, 3);
    // Rows outside the list give a null pointer, so a caller that draws a fixed number of rows has
    // to test for it.
    EXPECT_EQ(keymap_VisibleRow(3), nullptr);
    EXPECT_EQ(keymap_VisibleRow(-1), nullptr);
    ASSERT_EQ(keymap_StartWait(1, WAIT_BASE_KEY), 0);
    EXPECT_EQ(keymap_VisibleRowWaits(0), 0);
    EXPECT_EQ(keymap_VisibleRowWaits(1), 1);

    // Fifteen listed bindings: the first row goes from 0 to 5.
    Pilots[0].bindingCount = 15;
    // Ids run from 10 to 24 in one group, so the id of a visible row tells its place in the list:
    // 13 is row 3.
    for (int32_t i = 0; i < 15; i++)
        Pilots[0].bindings[i] = Binding((uint16_t)(10 + i), 10 + i, LISTED, 1, 0, "row");
    ASSERT_EQ(keymap_InitRemapScreen("KEYROW"), 15);
    EXPECT_EQ(keymap_ScrollRemapList(3), 3);
    EXPECT_EQ(keymap_VisibleRow(0)->commandId, 13);
    // Ten rows show at once, so with fifteen the first row can go no further than 15 - 10 = 5. A
    // step of 30 stops there, and the last visible row, 9, is then row 14 with id 24.
    EXPECT_EQ(keymap_ScrollRemapList(30), 5);
    EXPECT_EQ(keymap_VisibleRow(9)->commandId, 24);
    EXPECT_EQ(keymap_SetRemapFirstRow(-4), 0);
    EXPECT_EQ(keymap_ScrollMapList(-1), 0);
    // This list keeps a first row of its own and stops at the same 5, since it too has fifteen
    // bindings to show.
    EXPECT_EQ(keymap_ScrollMapList(9), 5);
}

TEST_F(RemapTest, AMouseWaitHearsTheMouseOnlyWhileItRuns)
{
    MouseCallback* slots = mouseSlots;
    ASSERT_EQ(keymap_StartWait(ListRowOf("fire"), WAIT_MOUSE2), 0);
    // The wait has put its callback into the first empty slot. Calling it through the slot stands
    // in for the input layer reporting a mouse event.
    ASSERT_NE(slots[0], nullptr);
    slots[0](MOUSEEV_MOVE, 0);
    EXPECT_EQ(Keys({}), 0) << "a move is no input";
    slots[0](MOUSEEV_WHEEL_BACK, 0);
    EXPECT_EQ(Keys({}), 1);
    // Turning the wheel back counts as an input of its own and is stored as 2048 in the second
    // mouse field, the one WAIT_MOUSE2 fills.
    EXPECT_EQ(Pilots[0].bindings[1].mouse2, 2048);
    EXPECT_EQ(slots[0], nullptr) << "the callback goes with the wait";
}

TEST_F(RemapTest, ThePumpLeavesTheMenusKeysAloneWithoutAWait)
{
    input_ClearKeyboard();
    input_KeyDown('F', 0);
    // Without a wait the pump must return before it reads the queue, or the menus would lose keys
    // typed while nothing is being remapped.
    EXPECT_EQ(keymap_RemapPump(), 0);
    // The key code is in the low byte of a queued event, so the rest is masked off before
    // comparing.
    EXPECT_EQ(input_PopKeyEvent() & 0xFF, (uint32_t)'F') << "the key is still queued";

    ASSERT_EQ(keymap_StartWait(ListRowOf("fire"), WAIT_BASE_KEY), 0);
    // F is still held down from the first half of the test, so it is released before it is pressed
    // again.
    input_KeyUp('F', 0);
    input_KeyDown('F', 0);
    EXPECT_EQ(keymap_RemapPump(), 1);
    EXPECT_EQ(Pilots[0].bindings[1].baseKey, 'F');
    // During a wait the pump does take the keys from the queue, so the chosen one does not reach
    // the menus as well.
    EXPECT_EQ(input_PopKeyEvent(), 0u);
    input_ClearKeyboard();
}

TEST_F(RemapTest, SlidersMapPositionsToSensitivities)
{
    EXPECT_EQ(keymap_MouseSlider(0), 0);
    // The sensitivity lies 4 above the slider position at both ends: 0 gives 4 and 507 gives 511,
    // so it does not fall to zero.
    EXPECT_EQ(Pilots[0].mouseSensitivity, 4);
    EXPECT_EQ(keymap_MouseSlider(507), 507);
    EXPECT_EQ(Pilots[0].mouseSensitivity, 511);
    EXPECT_EQ(keymap_MouseSlider(9000), 507);
    // -1 sets nothing and returns the present position, 507 after the call before; the scope
    // slider answers 255 in the same way.
    EXPECT_EQ(keymap_MouseSlider(-1), 507);
    EXPECT_EQ(keymap_ScopeSlider(300), 255);
    EXPECT_EQ(keymap_ScopeSlider(-1), 255);
}

} // namespace
