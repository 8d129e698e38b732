// The start-up reader of item definitions and hit points, on plain files
// (key 0): the records and fields it keeps, and malformed lines that must
// neither crash it nor write outside its records.
#include "world/dcb.h"
#include "world/itemdef.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errlog.h"
#include "core/file.h"
#include "core/mem.h"
#include "platform/files/files.h"
#include "platform/testing.h"
#include "render/modelfixture.h"
#include "render/models/gpm.h"
#include "soldiers/anim.h"
#include "soldiers/hook.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Each test writes its definitions as text into a folder of its own and reads them back through
// the real loader; TearDown empties the definition array for the next test.
class ItemDefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("items");
        plat_TestClearMessageBoxes();
    }
    void TearDown() override { item_FreeDefs(); }

    // The hit-point table is read second because it changes records the first file has made. A
    // failed ASSERT in here leaves only this helper, so the test goes on with whatever was loaded.
    void Load(const std::string& items, const std::string& hp = "")
    {
        ASSERT_TRUE(test_WriteFile(dir + "/items.def", items));
        item_LoadDefs((dir + "/items.def").c_str(), 0);
        if (!hp.empty()) {
            ASSERT_TRUE(test_WriteFile(dir + "/hp.csv", hp));
            item_LoadHpArmour((dir + "/hp.csv").c_str(), 0);
        }
    }
    std::string dir;
};

TEST_F(ItemDefTest, FieldsOfARecord)
{
    // Ids carry an offset of 100000 in the item file and of 1000000 in the table, so 105305 and
    // 1005305 both mean item 5305. The "id 5" before any "begin" belongs to no record, and the
    // first and last table rows match no item.
    Load("id 5\r\n"
         "begin AVeryLongNameThatGoesOnAndOnForever\r\n"
         "id 105305\r\nsid ABCDEFGHIJ\r\ntype building\r\narmor 4 5 6\r\nattrib: Good Door NoDie\r\n"
         "ai_function bldg\r\nrender_function bldgx\r\ninput_function troop\r\nhp 300\r\n"
         "end\r\n",
        "0,1,2,3,4\r\n1005305,900,8,7,55\r\n1009999,1,1,1,1\r\n");
    ASSERT_EQ(ItemDefCount, 1);
    const ItemDef& d = ItemDefs[0];
    EXPECT_STREQ(d.name, "AVeryLongNameThatGoesOnAndOnFo"); // cut to 30
    EXPECT_EQ(d.id, 5305);
    // Seven characters and the zero; the rest is dropped.
    EXPECT_STREQ(d.sid, "ABCDEFG");
    EXPECT_EQ(d.kind, ITEM_BUILDING);
    // Door is 0x80 and NoDie 0x40000000; Good adds no bit to this word.
    EXPECT_EQ(d.attrib, 0x80u | 0x40000000u);
    EXPECT_STREQ(d.ai_function, "bldg");
    // Only four characters are compared, so the check does not rely on a zero after them.
    EXPECT_EQ(std::string(d.render_function, 4), "bldg");
    EXPECT_EQ(d.hp, 900); // the hit-point table wins
    // The table's first armour column goes to armor[1] and the second to armor[0], so 8 and 7 land
    // in reverse order.
    EXPECT_EQ(d.armor[1], 8);
    EXPECT_EQ(d.armor[0], 7);
    EXPECT_EQ(d.score, 55);
    EXPECT_EQ(item_IndexById(5305), 0);
    // An id that no record has also gives 0, so a caller cannot tell a miss from the first record.
    // The lookup by name returns -1 instead.
    EXPECT_EQ(item_IndexById(1), 0);
    // Names match without regard to case, and against the name as cut to 30 characters.
    EXPECT_EQ(item_IndexByName("avErylongnamethatgoesonandonfo"), 0);
    EXPECT_EQ(item_IndexByName("nothing"), -1);
}

// The record that holds the unknown key is kept as far as it was read, but nothing after it is:
// Two stays and Three never appears.
TEST_F(ItemDefTest, AnUnknownKeyInsideARecordStopsTheReading)
{
    Load("begin One\r\nid 100001\r\nend\r\nbegin Two\r\nwobble 1\r\nend\r\nbegin Three\r\nend\r\n");
    EXPECT_EQ(ItemDefCount, 2);
    EXPECT_STREQ(ItemDefs[1].name, "Two");
}

// Keys without their values, ids at both ends of the int32_t range, and table rows with too few or
// too many columns. The lowest id less its offset of 100000 would not even fit an int32_t.
TEST_F(ItemDefTest, MalformedValuesAreHarmless)
{
    Load("begin\r\nid -2147483648\r\narmor\r\nattrib:\r\ntype\r\nsid\r\nend\r\n"
         "begin Big\r\nid 2147483647\r\nend\r\n",
        "-2147483648\r\n2147483647,1\r\n1,2,3,4,5,6,7,8\r\n");
    ASSERT_EQ(ItemDefCount, 2);
    // A "begin" without a name still opens a record, with an empty name.
    EXPECT_STREQ(ItemDefs[0].name, "");
    EXPECT_EQ(ItemDefs[0].armor[0], 0);
}

// Sixty records more than the first allocation holds, so the array has to grow while the file is
// being read.
TEST_F(ItemDefTest, TheArrayGrowsPastItsFirstAllocation)
{
    std::string text;
    for (int i = 0; i < ITEM_DEFS_INITIAL + 60; i++)
        text += "begin Item" + std::to_string(i) + "\r\nid " + std::to_string(100000 + i) + "\r\nend\r\n";
    Load(text);
    ASSERT_EQ(ItemDefCount, ITEM_DEFS_INITIAL + 60);
    // Strictly greater: growing leaves spare room beyond the records read.
    EXPECT_GT(ItemDefAllocated, ItemDefCount);
    // The literal name ties ITEM_DEFS_INITIAL to 1000; changing the constant means changing this
    // line and the id below.
    EXPECT_STREQ(ItemDefs[ITEM_DEFS_INITIAL + 59].name, "Item1059");
    EXPECT_EQ(item_IndexById(1059), ITEM_DEFS_INITIAL + 59);
}

// Keyword values worked out by hand from the format's rules.
TEST_F(ItemDefTest, KeywordsStoreTheirValues)
{
    // Six records for the keywords that share storage. Several write the same class_params words
    // with different meanings, so within a record the order of the lines counts.
    Load("begin Door\r\n"
         "id 105305\r\nattrib: Good Door Parent Wibble\r\ndeathtime 0\r\nmax_angle 90\r\nopen_rate 1\r\n"
         "end\r\n"
         "begin Gate\r\n"
         "num_doors 40\r\nfirst_door 5\r\ndeathtime 2\r\ndoor_type 1 0 1\r\nbasetime 2\r\n"
         "husk_swap_at_sec 0\r\nhusk_swap_at 50\r\nscale 1.5\r\ndestroy_timing 1 2 3\r\n"
         "type foliage\r\nfoliagedebris pinedeb\r\ndefault_aip\r\n"
         "deathfx boom TOP 50\r\nshadow shd 1 2 3 4\r\nparticlefx one two\r\n"
         "end\r\n"
         "begin Rotor\r\n"
         "rotor_parts 1 2 3 4\r\nbreakable_parts 0 3 31 32 -1 5\r\n"
         "end\r\n"
         "begin Kit\r\npowerupdef Medkit\r\nend\r\n"
         "begin Squib\r\nsqb_rate 2\r\nend\r\n"
         "begin Wreck\r\nhusk_sub_part_types 2_chunk_l 3_WHEEL 17_ROCK_S 0_ROCK_M plain 4_GRAVEL\r\nend\r\n");
    ASSERT_EQ(ItemDefCount, 6);
    const ItemDef& door = ItemDefs[0];
    EXPECT_EQ(door.id, 5305);
    // An unknown word after "attrib:" is skipped and reading goes on, unlike an unknown key.
    // Parent does not become a bit here but sets parent_flag.
    EXPECT_EQ(door.attrib, 0x80u);
    EXPECT_EQ(door.parent_flag, 1);
    EXPECT_EQ(door.class_params[0] & 0xFF, 1); // the Door word sets a door count of 1
    // A time of 0 is replaced by 8 seconds, 8 x 62 = 496 ticks, and one more second is added on
    // top.
    EXPECT_EQ(door.class_params[1], 558); // (0 -> 496) + 62
    // 90 degrees as a binary angle, one step short of the exact quarter turn 0x40000000.
    EXPECT_EQ((uint32_t)door.class_params[4], 0x3FFFFFFFu);
    // One unit a second, as 16.16 fixed point for each tick; the remainder of the division is
    // dropped.
    EXPECT_EQ(door.class_params[3], 1057); // 65536 / 62

    const ItemDef& gate = ItemDefs[1];
    // Gate has no "attrib:" line, so the door bit comes from its door keywords alone.
    EXPECT_EQ(gate.attrib & 0x80u, 0x80u);
    EXPECT_EQ(gate.class_params[1], 186); // 124 + 62
    EXPECT_EQ(gate.class_params[2], 0xA); // arguments 1 and 3 set bits 1 and 3
    EXPECT_EQ(gate.class_params[0], 124); // basetime wrote the whole word last
    // A 0 for the seconds is stored as 1, and having given it at all changes how husk_swap_at is
    // read: 50 becomes 3100 ticks here, but 0.5 in a record without the seconds.
    EXPECT_FLOAT_EQ(gate.husk_swap_at_sec, 1.0f);
    EXPECT_FLOAT_EQ(gate.husk_swap_at, 50 * 62.0f); // seconds were given, so x 62
    // 1.5 in 16.16 fixed point: 1.5 x 65536.
    EXPECT_EQ(gate.scale, 98304u);
    // Seconds turned into ticks, 62 to each: 1 gives 62 and 3 gives 186.
    EXPECT_EQ(gate.destroy_timing[0], 62);
    EXPECT_EQ(gate.destroy_timing[2], 186);
    // Foliage has no kind of its own and shares that of decorations.
    EXPECT_EQ(gate.kind, ITEM_DECORATION);
    EXPECT_EQ(gate.foliage_debris, 5);
    EXPECT_EQ(gate.attrib & 0x100000u, 0x100000u);
    EXPECT_EQ(gate.deathfx[0].used, 1);
    EXPECT_STREQ(gate.deathfx[0].node, "TOP");
    // The time is written as a percentage, so 50 becomes 0.5.
    EXPECT_FLOAT_EQ(gate.deathfx[0].time, 0.5f);
    EXPECT_FLOAT_EQ(gate.shadow_params[3], 4.0f);
    EXPECT_STREQ(gate.particlefx2, "two");

    const ItemDef& rotor = ItemDefs[2];
    EXPECT_EQ(rotor.class_params[0] & 0xFFFF, 0x0201); // a b into word 0's low bytes
    EXPECT_EQ(rotor.class_params[1] & 0xFFFF, 0x0403); // c d into word 1's low bytes
    // Nodes 3, 5 and 31; the body (0) and numbers without a bit are left out.
    EXPECT_EQ(rotor.breakable_parts, 0x80000028u);
    // The six letters and their zero take seven bytes and run into the second word, so in this
    // record those words cannot be read as numbers.
    EXPECT_STREQ((const char*)ItemDefs[3].class_params, "Medkit"); // the name as text from word 0 on
    // The powerupdef keyword sets this bit itself; the record has no "attrib:" line.
    EXPECT_EQ(ItemDefs[3].attrib, 0x2u);
    EXPECT_EQ(ItemDefs[4].class_params[0], 31); // 62 / 2 ticks between shots

    // Debris kinds by name into entry (number - 1): CHUNK_L is kind 4, WHEEL
    // kind 1, an unknown name the hull (0); numbers outside 1..16 and words
    // without "_" are skipped.
    const uint8_t* kinds = ItemDefs[5].husk_sub_part_types;
    // From "2_chunk_l": entry 2 - 1 = 1, and the kind's name matches in either case.
    EXPECT_EQ(kinds[1], 4);
    EXPECT_EQ(kinds[2], 1);
    EXPECT_EQ(kinds[3], 0);
    // Entries at both ends and next to the last one written: 17 and 0 would fall just outside the
    // array and must not spill into it.
    for (int i : { 0, 4, 15 })
        EXPECT_EQ(kinds[i], 0) << i;
}

// The counterpart of Gate above, without the keywords that change the result: no basetime to
// overwrite word 0 and no seconds to change the husk time.
TEST_F(ItemDefTest, FirstDoorAndHuskSwapWithoutSeconds)
{
    Load("begin A\r\nfirst_door 5\r\nhusk_swap_at 50\r\nend\r\nbegin B\r\nfirst_door 0\r\nnum_doors "
         "40\r\nend\r\n");
    EXPECT_EQ(ItemDefs[1].class_params[0] & 0xFF, 30); // 40 clamped
    // Doors count from 1 in the file and from 0 in the second byte of word 0, so 5 is stored as 4.
    // A 0 stays 0 and does not wrap to 255.
    EXPECT_EQ((ItemDefs[0].class_params[0] >> 8) & 0xFF, 4);
    EXPECT_FLOAT_EQ(ItemDefs[0].husk_swap_at, 0.5f);
    EXPECT_EQ((ItemDefs[1].class_params[0] >> 8) & 0xFF, 0);
}

// Each list gets more lines than it can hold. Later lines are dropped: had they overwritten the
// last entry, s8, P5 or e6 would stand there instead.
TEST_F(ItemDefTest, ListsStopAtTheirCapacity)
{
    std::string text = "begin Loud\r\n";
    for (int i = 0; i < 9; i++)
        text += "soundloop s" + std::to_string(i) + "\r\n";
    for (int i = 0; i < 6; i++)
        text += "addeweap P" + std::to_string(i) + " " + std::to_string(102000 + i) + "\r\n";
    for (int i = 0; i < 7; i++)
        text += "deathfx e" + std::to_string(i) + " n 10\r\n";
    Load(text + "end\r\n");
    const ItemDef& d = ItemDefs[0];
    EXPECT_STREQ(d.soundloop[6], "s6");
    EXPECT_STREQ(d.addeweap_points[3], "P3");
    // Ids in this list lose the same offset of 100000 as a record's own id.
    EXPECT_EQ(d.addeweap_ids[3], 2003);
    EXPECT_STREQ(d.deathfx[4].effect, "e4");
}

// Both texts are cut to leave room for the closing zero: 15 characters for the graphic and 7 for
// the function tag.
TEST_F(ItemDefTest, AnOversizeTextIsCutToItsField)
{
    Load("begin Long\r\ngraphic ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\nai_function toolongtag\r\nend\r\n");
    EXPECT_STREQ(ItemDefs[0].graphic, "ABCDEFGHIJKLMNO"); // 15 characters and the zero
    EXPECT_STREQ(ItemDefs[0].ai_function, "toolong");
}

// Objects hold pointers into the definition array, so when growing moves the array, each object's
// pointer has to be moved with it.
TEST_F(ItemDefTest, ObjectsFollowTheArrayWhenItMoves)
{
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    Load("begin Zero\r\nend\r\nbegin One\r\nid 100001\r\nend\r\n");
    // A block right after the array keeps it from growing in place.
    void* blocker = mem_AllocTagged(64, 16, 0, "test blocker");
    ItemDef* before = ItemDefs;
    // A non-zero type index marks the object as in use, and the pointer below matches that index.
    MItems[0].type_index = 1;
    MItems[0].def = &ItemDefs[1];
    // Adds records until the address changes. The cap ends the loop if the array never moves, and
    // the check after it then fails.
    while (ItemDefs == before && ItemDefCount < 3 * ITEM_DEFS_INITIAL)
        ASSERT_NE(item_NewDef(), nullptr);
    EXPECT_NE(ItemDefs, before);
    EXPECT_EQ(MItems[0].def, &ItemDefs[1]);
    // Growing past the first allocation is also reported to the user in a message box.
    EXPECT_GE(plat_TestMessageBoxCount(), 1);
    mem_Free(blocker);
    dcb_FreePools();
}

int s_trigger;
// Knows a single name. The address it returns serves only as a mark to compare, so what s_trigger
// holds does not matter.
void* FindTrigger(const char* name)
{
    return strcmp(name, "known") == 0 ? (void*)&s_trigger : nullptr;
}

TEST_F(ItemDefTest, SoundNamesResolveIntoTriggers)
{
    Load("begin Loud\r\nsoundloop known\r\nsoundloop other\r\nsounddeath known\r\nSSAudio6 known\r\nend\r\n");
    // The hook must be in place before the names are resolved, and is taken out again so that
    // later tests do not call it.
    ItemSoundTriggerHook = FindTrigger;
    item_ResolveSounds();
    ItemSoundTriggerHook = nullptr;
    const ItemDef& d = ItemDefs[0];
    EXPECT_EQ(d.soundloop_triggers[0], &s_trigger);
    // A name the hook does not know leaves its own entry null and does not stop the names after
    // it.
    EXPECT_EQ(d.soundloop_triggers[1], nullptr);
    EXPECT_EQ(d.sound_triggers[0], nullptr); // interrupt_sound_id is empty
    EXPECT_EQ(d.sound_triggers[2], &s_trigger); // sounddeath
    EXPECT_EQ(d.sound_triggers[16], &s_trigger); // SSAudio6, the last
}

TEST_F(ItemDefTest, EnablingAnIndexOutsideTheArrayDoesNothing)
{
    Load("begin One\r\nend\r\n");
    // With one record only index 0 exists; -1 and 1 are its nearest neighbours on either side.
    dcb_EnableItemType(-1);
    dcb_EnableItemType(1);
    EXPECT_EQ(ItemDefs[0].model_normal, nullptr);
    // Any non-zero value will do: forgetting the models must bring it back to 0.
    ItemDefs[0].loaded_word = 3;
    item_ForgetModels();
    EXPECT_EQ(ItemDefs[0].loaded_word, 0);
}

// The hooks follow the tag inside each model file, not the item's render_function: both models
// belong to an item marked "tree", yet the untagged husk gets the generic ones.
TEST_F(ItemDefTest, EnablingATypeBindsItsModelsToTheirKindHooks)
{
    // Empties the model store, so both files are really read; the same call at the end leaves
    // nothing for the next test.
    gpm_Reset(0);
    ModelSource palm;
    SmallModel(palm);
    palm.Header().kindTag[0] = anim_PackTag("tree");
    ASSERT_TRUE(test_WriteFile("palm.3di", palm.Bytes()));
    ModelSource stump; // no kind tag: the generic hooks
    SmallModel(stump);
    ASSERT_TRUE(test_WriteFile("stump.3di", stump.Bytes()));
    Load("begin Palm\r\ngraphic palm.3di\r\nhusk stump.3di\r\nhp 5\r\nrender_function tree\r\nend\r\n");
    dcb_EnableItemType(0);
    const ItemDef& d = ItemDefs[0];
    ASSERT_NE(d.model_normal, nullptr);
    ASSERT_NE(d.model_husk, nullptr);
    EXPECT_EQ(d.model_normal->drawRoutine[0], hook_TreeDraw);
    EXPECT_EQ(d.model_normal->drawRoutine[1], nullptr) << "a one-level model";
    EXPECT_EQ(d.model_normal->poseRoutine, hook_TreeNodes);
    EXPECT_EQ(d.model_husk->drawRoutine[0], hook_GnrcDraw);
    EXPECT_EQ(d.model_husk->poseRoutine, hook_GnrcNodes);
    gpm_ReleaseTextures();
    gpm_Reset(0);
}

// Folder mode: the loose "*.nsi" files of the working folder come before
// "items.def". Each test runs inside its own folder.
class ItemFolderTest : public ::testing::Test
{
protected:
    // The old folder is saved before the change so TearDown can return to it. The file index has
    // to be forgotten after the change, or names would be looked up in the listing of the previous
    // folder.
    void SetUp() override
    {
        filestest_Setup();
        const std::string dir = filestest_Dir("itemfolder");
        ASSERT_TRUE(getcwd(home, sizeof home));
        ASSERT_EQ(chdir(dir.c_str()), 0);
        plat_ForgetFileIndex();
        plat_TestClearMessageBoxes();
        // With the log on, the reader's complaints go to a file in the working folder, where Log()
        // finds them.
        ErrLogEnabled = 1;
    }
    void TearDown() override
    {
        ErrLogEnabled = 0;
        item_FreeDefs();
        file_Reset();
        // An EXPECT rather than an ASSERT, so the index is still dropped if going back fails.
        EXPECT_EQ(chdir(home), 0);
        plat_ForgetFileIndex();
    }
    // Reads as start-up does; folder mode on unless said otherwise.
    void Load(int folderMode = 1)
    {
        // The mode has to be set before the definitions are loaded, since it decides whether loose
        // files are looked for.
        file_SetDirectoryMode(folderMode);
        item_LoadDefs("items.def", 0);
    }
    // The names in array order, one space between them, so one comparison checks count, order and
    // content.
    static std::string Names()
    {
        std::string names;
        for (int32_t i = 0; i < ItemDefCount; i++)
            names += std::string(i ? " " : "") + ItemDefs[i].name;
        return names;
    }
    // The tests take an empty string to mean that nothing was logged.
    static std::string Log() { return test_ReadFile("_errlog.txt"); }
    char home[4096];
};

// Items 1 and 3. Number 1 is also used by a loose file, to show which of the two a lookup finds.
const char* const kStored = "begin Stored\r\nid 100001\r\nhp 5\r\nend\r\nbegin Other\r\nid 100003\r\nend\r\n";

// Alpha and Stored share id 1, and the lookup returns the first match, so being read earlier is
// what makes a loose file win. The extension matches in either case but must be complete, and
// folders are not entered.
TEST_F(ItemFolderTest, LooseFilesComeFirstInListingOrderAndWinLookups)
{
    ASSERT_TRUE(test_WriteFile("items.def", kStored));
    ASSERT_TRUE(test_WriteFile("b.nsi", "begin Bravo\r\nid 100002\r\nend\r\n"));
    // Line feeds alone end lines in a disk file.
    ASSERT_TRUE(test_WriteFile("A.NSI", "// loose copy\nbegin Alpha\nid 100001\nhp 77\nend\n"));
    ASSERT_TRUE(test_WriteFile("c.nsix", "begin NotAnNsi\r\nend\r\n"));
    ASSERT_TRUE(test_WriteFile("notes.txt", "begin Notes\r\nend\r\n"));
    ASSERT_TRUE(test_WriteFile("sub.nsi/inner.nsi", "begin Inner\r\nend\r\n"));
    Load();
    EXPECT_EQ(Names(), "Alpha Bravo Stored Other");
    EXPECT_EQ(item_IndexById(1), 0);
    EXPECT_EQ(ItemDefs[item_IndexById(1)].hp, 77);
    // Ids 2 and 3 give the stronger proof, since a failed lookup would return 0, which is also
    // Alpha's index.
    EXPECT_EQ(item_IndexById(2), 1);
    EXPECT_EQ(item_IndexById(3), 3);
    EXPECT_EQ(Log(), "");
}

TEST_F(ItemFolderTest, WithoutFolderModeLooseFilesAreNotRead)
{
    ASSERT_TRUE(test_WriteFile("items.def", kStored));
    ASSERT_TRUE(test_WriteFile("a.nsi", "begin Alpha\r\nid 100001\r\nend\r\n"));
    Load(0);
    EXPECT_EQ(Names(), "Stored Other");
}

TEST_F(ItemFolderTest, LooseFilesAloneFillTheArrayWhenItemsDefIsMissing)
{
    ASSERT_TRUE(test_WriteFile("a.nsi", "begin Alpha\r\nend\r\n"));
    Load();
    EXPECT_EQ(Names(), "Alpha");
    // The array gets its normal first size even though the main file was never found.
    EXPECT_EQ(ItemDefAllocated, ITEM_DEFS_INITIAL);
}

TEST_F(ItemFolderTest, ARecordNeverRunsIntoTheNextFile)
{
    ASSERT_TRUE(test_WriteFile("a.nsi", "begin Open\r\nid 100009\r\n"));
    ASSERT_TRUE(test_WriteFile("b.nsi", "id 100077\r\nhp 12\r\nbegin Next\r\nend\r\n"));
    Load();
    EXPECT_EQ(Names(), "Open Next");
    EXPECT_EQ(ItemDefs[0].id, 9);
    EXPECT_EQ(ItemDefs[0].hp, 0);
    EXPECT_NE(Log().find("Items: a.nsi ends inside Open without \"end\""), std::string::npos) << Log();
}

// One bad loose file among good ones: what is read of it, and the log line
// that says what went wrong. The next file and "items.def" are always read.
TEST_F(ItemFolderTest, ABadLooseFileIsCutShortAndLogged)
{
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 3 + 13 + 4 = 20 bytes. The literal is split after \x00 so that the "be" of "begin" is not
    // read as more hex digits.
    std::string binary("\x01\xff\x00" "begin Hidden\nend\n", 20);
    // The x line arrives in pieces of 1023, 1023 and 954 characters, all outside a record and
    // ignored. The y line comes inside Z, where its first piece is an unknown key that ends the
    // file.
    binary += std::string(3000, 'x') + "\nbegin Z\n" + std::string(1500, 'y') + "\nend\n";
    const struct
    {
        const char* what;
        std::string text;
        const char* names;
        const char* log;
    } cases[] = {
        { "empty", "", "Last Stored Other", "" },
        { "unknown key", "begin A\nid 100009\nwobble 1\nhp 4\nend\nbegin B\nend\n", "A Last Stored Other",
            "Items: unknown key \"wobble\" in A at line 3 of m.nsi" },
        // The NUL ends its line; the long lines arrive as pieces of 1,023
        // characters, ignored outside a record and an unknown key inside one.
        { "binary and long lines", binary, "Z Last Stored Other", "Items: unknown key \"yyy" },
        { "keys before any begin", "hp 5\nend\nend\n", "Last Stored Other", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row checks the log by itself, so the one left by the row before has to go.
        std::remove("_errlog.txt");
        ASSERT_TRUE(test_WriteFile("items.def", kStored));
        ASSERT_TRUE(test_WriteFile("m.nsi", c.text));
        // Sorts after m.nsi, so finding Last shows that a bad file ends only its own reading.
        ASSERT_TRUE(test_WriteFile("z.nsi", "begin Last\r\nend\r\n"));
        Load();
        EXPECT_EQ(Names(), c.names);
        if (c.log[0])
            EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
        else
            EXPECT_EQ(Log(), "");
        // Later rows load into the same test object, so the array is emptied here and not only in
        // TearDown.
        item_FreeDefs();
    }
}

// The tool has to see the same records in the same order as the game: loose file first, then
// items.def. In the listing, attrib 0x4080 is Door, 0x80, plus Easy, 0x4000.
TEST_F(ItemFolderTest, DeftoolListsWhatFolderModeReads)
{
    ASSERT_TRUE(test_WriteFile("b.nsi", "begin Bravo\nid 100002\ntype person\nattrib: Door Easy\nhp 7\n"
                                        "armor 1 2\nai_function bldg\nrender_function bldgx\nend\n"));
    ASSERT_TRUE(test_WriteFile("items.def", "begin Stored\r\ngraphic box.3di\r\nend\r\n"));
    // The full path is passed, so the result does not depend on which folder the tool is started
    // in.
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    const std::string folder = here;
    ASSERT_EQ(filestest_RunTool("deftool items plain " + folder + " > " + folder + "/listing.txt"), 0);
    EXPECT_EQ(test_ReadFile("listing.txt"),
        "0: [Bravo] id 2 kind 3 attrib 0x00004080 graphic [] ai [bldg] move [] render [bldg] hp 7 armor 1 2\n"
        "1: [Stored] id 0 kind 0 attrib 0x00000000 graphic [box.3di] ai [] move [] render [] hp 0 armor 0 "
        "0\n");
}

TEST_F(ItemFolderTest, PipesAndDevicesNamedNsiAreNotRead)
{
    alarm(10); // a blocking open of the FIFO would hang the test
    ASSERT_EQ(mkfifo("pipe.nsi", 0644), 0);
    // Reading this one would never reach an end, so it must be skipped by its type and not by its
    // content.
    std::filesystem::create_symlink("/dev/zero", "zero.nsi");
    ASSERT_TRUE(test_WriteFile("real.nsi", "begin Real\r\nend\r\n"));
    Load();
    // Cancels the pending signal, which would otherwise end the whole test program during a later
    // test.
    alarm(0);
    EXPECT_EQ(Names(), "Real");
}

} // namespace
