// A mission's save slots as files: a save killed at any step of its write
// leaves the slot wholly the old save or wholly the new one once a reader
// has settled it; saves without the slot stamp keep their files; the header
// read for the menus; deleting a mission's slots.
#include "mission/save.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/crc.h"
#include "core/errlog.h"
#include "platform/files/files.h"
#include "support/files_env.h"
#include "support/killstep.h"
#include "support/testfs.h"
#include "world/savefile.h"

namespace {

const char* const kSlot = "0starter1.bmx";
const char* const kFiles[] = { "0starter1.bmx", "0starter1.pcx", "0starter1.nfo" };
const char* const kPending[] = { "0starter1~.pcx", "0starter1~.nfo" };

// A saved game's bytes: a real header (description and game time told
// apart by the caller) and a body of some pieces of the writer's size.
std::vector<uint8_t> SaveBytes(const char* description, uint32_t ticks, size_t body)
{
    SaveHeader h = {};
    strcpy(h.mission, "starter.bms");
    strcpy(h.description, description);
    h.ticks = ticks;
    std::vector<uint8_t> bytes(SAVE_HEADER_SIZE + body, (uint8_t)description[0]);
    savefile_PutHeader(bytes.data(), &h);
    return bytes;
}

// A whole save as the game writes it: its picture and object list under
// their pending names, then the commit.
struct Save
{
    std::vector<uint8_t> bmx;
    std::string pcx, nfo;
};
const Save* g_save;

int WriteSave()
{
    save_SettleSlot(kSlot);
    const Save& s = *g_save;
    if (!s.pcx.empty() && plat_WriteFileReplacing(kPending[0], s.pcx.data(), s.pcx.size()) != 0) return 1;
    if (!s.nfo.empty() && plat_WriteFileReplacing(kPending[1], s.nfo.data(), s.nfo.size()) != 0) return 1;
    std::vector<uint8_t> bytes = s.bmx;
    return save_CommitSlot(kSlot, bytes.data(), bytes.size()) == 0 ? 0 : 1;
}

// Every step of the file layer's writes and of the commit, counted as one
// sequence; the process is killed (as a power cut stops it) at the chosen one.
void InstallSlotHook(void (*hook)(int32_t))
{
    save_SetSlotStepHook(hook);
}

int RunKilledAt(int32_t step)
{
    return test_RunKilledAtCount(step, WriteSave, InstallSlotHook);
}

// The slot's three files as they stand ("-" for a missing one).
std::vector<std::string> Slot()
{
    std::vector<std::string> out;
    for (const char* f : kFiles)
        out.push_back(test_FileExists(f) ? test_ReadFile(f) : "-");
    return out;
}

std::vector<std::string> Expected(const Save& s)
{
    // The saved game as committed carries its stamp: read it back from the
    // file and compare the rest byte for byte below.
    return { std::string(s.bmx.begin(), s.bmx.end()), s.pcx.empty() ? "-" : s.pcx,
        s.nfo.empty() ? "-" : s.nfo };
}

// The slot's files against a save: the saved game's bytes outside its stamp,
// and the companions whole.
bool SlotIs(const std::vector<std::string>& now, const Save& s)
{
    const std::vector<std::string> want = Expected(s);
    if (now[0].size() != want[0].size()) return false;
    for (size_t i = 0; i < want[0].size(); i++)
        if ((i < SAVE_STAMP_AT || i >= SAVE_STAMP_AT + SAVE_STAMP_SIZE) && now[0][i] != want[0][i])
            return false;
    return now[1] == want[1] && now[2] == want[2];
}

class SaveSlots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        for (const char* f : kFiles)
            unlink(f);
        for (const char* f : kPending)
            unlink(f);
        for (int32_t slot = 0; slot <= 9; slot++)
            unlink(("0starter" + std::to_string(slot) + ".bmx").c_str());
    }
    void TearDown() override
    {
        plat_SetWriteStepHook(nullptr);
        save_SetSlotStepHook(nullptr);
    }
};

// The old save has a picture and an object list; the new one has both
// (bigger than one piece of the writer) or, in the second round, no picture.
TEST_F(SaveSlots, ASaveKilledAtAnyStepLeavesTheOldSaveOrTheNewOneWhole)
{
    Save oldSave { SaveBytes("old", 100, 5000), std::string(3000, 'p'), "old objects\n" };
    const Save newSaves[] = {
        { SaveBytes("new", 200, 9000), std::string(6000, 'P'), std::string(5000, 'N') },
        { SaveBytes("new", 300, 100), "", "new objects\n" },
    };
    for (const Save& newSave : newSaves) {
        int32_t killedRuns = 0, newRuns = 0;
        for (int32_t step = 1;; step++) {
            ASSERT_LT(step, 200) << "the write never ran to its end";
            SetUp();
            g_save = &oldSave;
            ASSERT_EQ(WriteSave(), 0);
            ASSERT_TRUE(SlotIs(Slot(), oldSave));
            g_save = &newSave;
            const int status = RunKilledAt(step);
            ASSERT_NE(status, -1);
            const bool killed = WIFSIGNALED(status);
            if (!killed) ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << step;
            // A reader settles the slot; a second settle finds nothing to do.
            SaveSlotHeader h;
            ASSERT_EQ(save_ReadSlotHeader(kSlot, &h), 0) << step;
            EXPECT_EQ(save_SettleSlot(kSlot), 0) << step;
            const std::vector<std::string> now = Slot();
            const bool isOld = SlotIs(now, oldSave), isNew = SlotIs(now, newSave);
            EXPECT_TRUE(isOld || isNew) << "killed at step " << step << ": a mixed slot";
            EXPECT_STREQ(h.description, isNew ? "new" : "old") << step;
            for (const char* f : kPending)
                EXPECT_FALSE(test_FileExists(f)) << f << " left at step " << step;
            newRuns += isNew;
            if (!killed) {
                EXPECT_TRUE(isNew) << "a write that ran to its end leaves the new save";
                break;
            }
            killedRuns++;
        }
        // Kills both before and after the saved game was put in place.
        EXPECT_GE(killedRuns, 6);
        EXPECT_GE(newRuns, 2);
    }
}

// A save made before the stamp (its area 0xFF) keeps its picture and list
// whatever they hold; a pending file beside it, or beside no save, is of a
// save that never got in place and goes. Without a save the slot's other
// files are not touched.
TEST_F(SaveSlots, SavesWithoutAStampKeepTheirFiles)
{
    const std::vector<uint8_t> bmx = SaveBytes("before", 10, 100);
    ASSERT_TRUE(test_WriteFile(kFiles[0], std::string(bmx.begin(), bmx.end())));
    ASSERT_TRUE(test_WriteFile(kFiles[1], "picture"));
    ASSERT_TRUE(test_WriteFile(kFiles[2], "objects"));
    ASSERT_TRUE(test_WriteFile(kPending[0], "stray"));
    EXPECT_EQ(save_SettleSlot(kSlot), 1);
    EXPECT_EQ(
        Slot(), (std::vector<std::string> { std::string(bmx.begin(), bmx.end()), "picture", "objects" }));
    EXPECT_FALSE(test_FileExists(kPending[0]));

    unlink(kFiles[0]);
    ASSERT_TRUE(test_WriteFile(kPending[1], "stray"));
    EXPECT_EQ(save_SettleSlot(kSlot), -1) << "no save";
    EXPECT_FALSE(test_FileExists(kPending[1]));
    EXPECT_TRUE(test_FileExists(kFiles[1]));
    EXPECT_TRUE(test_FileExists(kFiles[2]));
}

// A stamped save whose picture is another one's and has no pending copy:
// the picture goes, and the error log says so.
TEST_F(SaveSlots, APictureOfAnotherSaveIsRemovedAndLogged)
{
    const Save s { SaveBytes("mine", 10, 100), "my picture", "" };
    g_save = &s;
    ASSERT_EQ(WriteSave(), 0);
    ASSERT_TRUE(test_WriteFile(kFiles[1], "a picture of another save"));
    ASSERT_TRUE(test_WriteFile(kFiles[2], "a list the save has none of"));
    ErrLogEnabled = 1;
    unlink("_errlog.txt");
    EXPECT_EQ(save_SettleSlot(kSlot), 2);
    ErrLogEnabled = 0;
    EXPECT_FALSE(test_FileExists(kFiles[1]));
    EXPECT_FALSE(test_FileExists(kFiles[2]));
    const std::string log = test_ReadFile("_errlog.txt");
    EXPECT_NE(log.find("\"0starter1.bmx\": its picture was of another save"), std::string::npos) << log;
    EXPECT_NE(log.find("its picture is lost"), std::string::npos) << log;
    EXPECT_NE(log.find("its object list was of another save"), std::string::npos) << log;
}

// The stamp's bytes at header offset 88, written by hand: tag "SLOT", then
// {present, size, CRC} of the picture and of the object list.
TEST(SaveStampBytes, TheStampLayoutIsPinned)
{
    uint8_t header[SAVE_HEADER_SIZE];
    SaveHeader h = {};
    savefile_PutHeader(header, &h);
    SaveStamp none;
    EXPECT_EQ(savefile_GetStamp(header, &none), -1) << "0xFF: no stamp";
    const SaveStamp st = { { 1, 0 }, { 0x1234, 99 }, { 0xCAFEBABE, 7 } };
    savefile_PutStamp(header, &st);
    const std::string want = test_Hex("53 4C 4F 54  01 00 00 00 34 12 00 00 BE BA FE CA"
                                      "  00 00 00 00 00 00 00 00 00 00 00 00  FF");
    EXPECT_EQ(std::string((const char*)header + 88, want.size()), want);
    SaveStamp back;
    ASSERT_EQ(savefile_GetStamp(header, &back), 0);
    EXPECT_EQ(back.present[0], 1u);
    EXPECT_EQ(back.size[0], 0x1234u);
    EXPECT_EQ(back.crc[0], 0xCAFEBABEu);
    EXPECT_EQ(back.present[1], 0u);
    EXPECT_EQ(back.size[1], 0u) << "an absent file's size and CRC are written as 0";
    header[92] = 2;
    EXPECT_EQ(savefile_GetStamp(header, &back), -1) << "a present word of 2 is no stamp";
}

// The header the menus show: description (control characters as '?'), game
// time and mission, from the header alone; a missing or foreign file is
// refused with an empty record.
TEST_F(SaveSlots, TheSlotHeaderIsReadForTheMenus)
{
    std::vector<uint8_t> bmx = SaveBytes("Quick\x1b[2Jsave\a", 3720 * 2 + 62, 0);
    ASSERT_TRUE(test_WriteFile(kSlot, std::string(bmx.begin(), bmx.end())));
    SaveSlotHeader h;
    ASSERT_EQ(save_ReadSlotHeader(kSlot, &h), 0);
    EXPECT_STREQ(h.mission, "starter.bms");
    EXPECT_STREQ(h.description, "Quick?[2Jsave?");
    EXPECT_EQ(h.ticks, 3720u * 2 + 62);
    ASSERT_TRUE(test_WriteFile(kSlot, "not a saved game at all"));
    ErrLogEnabled = 1;
    unlink("_errlog.txt");
    EXPECT_EQ(save_ReadSlotHeader(kSlot, &h), -1);
    ErrLogEnabled = 0;
    EXPECT_STREQ(h.description, "");
    EXPECT_NE(
        test_ReadFile("_errlog.txt").find("Saved game \"0starter1.bmx\" not listed: it is not a saved game"),
        std::string::npos)
        << test_ReadFile("_errlog.txt");
    EXPECT_EQ(save_ReadSlotHeader("0starter9.bmx", &h), -1);
}

// Single Player's Load Game counts the slots 0..9 whose file is a saved
// game: a file of another kind, slot 10 and other missions do not count.
TEST_F(SaveSlots, CountingAMissionsSaves)
{
    const std::vector<uint8_t> bmx = SaveBytes("s", 1, 0);
    const std::string save(bmx.begin(), bmx.end());
    EXPECT_EQ(save_CountSlots("starter.bms"), 0);
    for (const char* f :
        { "0starter0.bmx", "0starter3.bmx", "0starter9.bmx", "0starter10.bmx", "0other1.bmx" })
        ASSERT_TRUE(test_WriteFile(f, save));
    ASSERT_TRUE(test_WriteFile("0starter4.bmx", "not a save"));
    ASSERT_TRUE(test_WriteFile("0starter5.bmx", save.substr(0, SAVE_HEADER_SIZE - 1)));
    EXPECT_EQ(save_CountSlots("starter.bms"), 3);
    EXPECT_EQ(save_CountSlots(""), 0);
}

// Slots 0..9 of the mission go with their pictures, lists and pending
// files; other missions' saves and slot numbers past 9 stay.
TEST_F(SaveSlots, DeletingAMissionsSlots)
{
    const char* const gone[] = { "0starter0.bmx", "0starter1.bmx", "0starter1.pcx", "0starter1~.nfo",
        "0starter9.bmx", "0starter9.nfo" };
    const char* const kept[] = { "0starter10.bmx", "0startup1.bmx", "0other1.bmx" };
    for (const char* f : gone)
        ASSERT_TRUE(test_WriteFile(f, "x"));
    for (const char* f : kept)
        ASSERT_TRUE(test_WriteFile(f, "x"));
    EXPECT_EQ(save_DeleteSlots("starter.bms"), 3);
    for (const char* f : gone)
        EXPECT_FALSE(test_FileExists(f)) << f;
    for (const char* f : kept)
        EXPECT_TRUE(test_FileExists(f)) << f;
    EXPECT_EQ(save_DeleteSlots("starter.bms"), 0);
}

} // namespace
