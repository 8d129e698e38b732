// The helicopter's load-out files: the lines the reader takes and refuses,
// the writer's exact text, the keyed form the game reads, and a file's
// stores put on a helicopter.
#include "weapons/ldo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "support/testfs.h"
#include "world/world.h"
#include "world/bms.h"
#include "core/str.h"
#include "core/errlog.h"
#include "weapons/hlbn.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// Parses text held in memory. ldo_ReadText gets a writable buffer, so the caller's string is
// copied first; the added zero ends the buffer but is not counted in the size passed. Key 0 reads
// plain text.
int32_t Read(const std::string& text, LdoFile* f, uint32_t key = 0)
{
    std::string copy = text;
    copy.push_back(0);
    return ldo_ReadText(copy.data(), text.size(), key, f);
}

// A helicopter of 400 hit points, its state cleared.
void Helicopter(ItemDef* def, Dcb* heli)
{
    // The state table is shared by the whole program and is wiped so that no stores or flags of an
    // earlier test remain.
    memset(HeloStates, 0, sizeof HeloStates);
    def->move_param = MOVE_PARAM_HLBN;
    def->hp = 400;
    heli->type_index = 1;
    heli->def = def;
}

TEST(LdoFile, ReadsTheGunAndEachStoreByItsNames)
{
    LdoFile f;
    // Mixes what the reader must tolerate: a comment line, a blank line, lower-case names, and a
    // comment after a store. None of these may add a store or count as a bad line.
    ASSERT_EQ(Read("; our load-out\r\nWPN_20MM 500\r\n\r\nbay_l1 wpn_hydra70\r\nEFAM_R4 WPN_HELLFIRE\r\n"
                   "EFAM_L2 WPN_Stinger // two missiles\r\n",
                  &f),
        0);
    // A flag that the gun line was there, not the 500 rounds it names.
    EXPECT_EQ(f.gun, 1);
    ASSERT_EQ(f.storeCount, 3);
    // Stores keep the order of the file, not that of the positions: BAY_L1 is 0, EFAM_R4 is 13 and
    // EFAM_L2 is 7.
    EXPECT_EQ(f.stores[0].position, 0);
    EXPECT_EQ(f.stores[0].type, 3);
    EXPECT_EQ(f.stores[1].position, 13);
    EXPECT_EQ(f.stores[1].type, 5);
    EXPECT_EQ(f.stores[2].position, 7);
    EXPECT_EQ(f.stores[2].type, 1);
    EXPECT_EQ(f.badLine, 0);
}

TEST(LdoFile, AnyOtherLineRefusesTheWholeFile)
{
    struct Case
    {
        const char* text;
        // Counted from 1. In the first case a good line comes before the bad one, so 2 is
        // expected, and the good store must be gone as well.
        int32_t line;
        const char* why;
    };
    const Case cases[] = {
        { "BAY_L1 WPN_HYDRA70\r\nBAY_L7 WPN_HYDRA70\r\n", 2, "unknown position \"BAY_L7\"" },
        { "EFAM_R1 WPN_TOW\r\n", 1, "unknown store \"WPN_TOW\"" },
        { "EFAM_R1\r\n", 1, "unknown store \"\"" },
        { "WPN_20MM\r\n", 1, "gun line without its one number \"WPN_20MM\"" },
        { "WPN_20MM 5u0\r\n", 1, "gun line's number is \"5u0\"" },
        { "EFAM_R1 WPN_STINGER WPN_STINGER\r\n", 1, "words after the store on \"EFAM_R1\"" },
        { "stores 3\r\n", 1, "unknown position \"stores\"" },
    };
    for (const Case& c : cases) {
        LdoFile f;
        EXPECT_EQ(Read(c.text, &f), 1) << c.text;
        EXPECT_EQ(f.badLine, c.line) << c.text;
        EXPECT_STREQ(f.why, c.why) << c.text;
        EXPECT_EQ(f.storeCount, 0) << "a refused file keeps no store";
        EXPECT_EQ(f.gun, 0);
    }
    // More store lines than any load-out needs.
    std::string many;
    // Writes one line more than the limit, so the refusal falls on line LDO_MAX_STORES + 1. The
    // lines all name the same position, which shows that a repeated position is not itself a
    // reason to refuse.
    for (int i = 0; i <= LDO_MAX_STORES; i++)
        many += "BAY_R1 WPN_HYDRA70\r\n";
    LdoFile f;
    EXPECT_EQ(Read(many, &f), 1);
    EXPECT_EQ(f.badLine, LDO_MAX_STORES + 1);
}

TEST(LdoFile, TheWriterWritesTheFilesLinesAndTheGameReadsItKeyed)
{
    LdoFile f = {};
    f.gun = 1;
    f.stores[f.storeCount++] = LdoStore { 0, 3 };
    f.stores[f.storeCount++] = LdoStore { 13, 5 };
    f.stores[f.storeCount++] = LdoStore { 6, 1 };
    char text[256];
    // The length returned leaves out the terminating zero. That is why a buffer of exactly
    // want.size() bytes fails further down: it is one byte short.
    const int32_t n = ldo_WriteText(&f, text, sizeof text);
    const std::string want
        = "WPN_20MM 500\r\nBAY_L1 WPN_HYDRA70\r\nEFAM_R4 WPN_HELLFIRE\r\nEFAM_R1 WPN_STINGER\r\n";
    ASSERT_EQ(n, (int32_t)want.size());
    EXPECT_EQ(std::string(text, (size_t)n), want);
    EXPECT_EQ(ldo_WriteText(&f, text, want.size()), -1) << "no room for the terminator";
    // Type 2 has no name in the file format, so the writer gives up rather than leave the store
    // out. The keyed part below starts from the expected text, not from this changed record.
    f.stores[1].type = 2;
    EXPECT_EQ(ldo_WriteText(&f, text, sizeof text), -1) << "a store no file can name";

    // As stored: the 4-byte head "KDF1" and the text scrambled with the
    // load-out key.
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(cfg_BuildKeyedDef(want.data(), want.size(), DEFKEY_LOADOUT, &b), 0);
    // Built from pointer and size because scrambled bytes may include zeros; the copy is made
    // before the buffer is released.
    std::string keyed((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    ASSERT_EQ(keyed.substr(0, 4), "KDF1");
    EXPECT_NE(keyed.substr(4), want) << "scrambled";
    LdoFile back;
    ASSERT_EQ(Read(keyed, &back, DEFKEY_LOADOUT), 0);
    EXPECT_EQ(back.gun, 1);
    ASSERT_EQ(back.storeCount, 3);
    EXPECT_EQ(back.stores[1].position, 13);
    EXPECT_EQ(back.stores[1].type, 5);
    // A wrong key counts as a damaged file (1), not as a missing one (-1).
    EXPECT_EQ(Read(keyed, &back, DEFKEY_WEAPON), 1) << "another kind's key reads no load-out";
}

TEST(LdoFile, AMissingOrUnnamedFileIsNoLoadout)
{
    LdoFile f;
    // -1 means there is no file to read, as opposed to 1 for a file that was found and refused. An
    // empty name and an overlong one give the same answer.
    EXPECT_EQ(ldo_ReadFile("no_such_loadout", &f), -1);
    EXPECT_EQ(ldo_ReadFile("", &f), -1);
    EXPECT_EQ(ldo_ReadFile("a_name_far_too_long_for_any_mission", &f), -1);
}

TEST(LdoFile, AFilesStoresGoOnlyWhereTheHelicopterCarriesThem)
{
    ItemDef def = {};
    Dcb heli = {};
    Helicopter(&def, &heli);
    HeloState* s = hlbn_State(&heli);
    ASSERT_NE(s, nullptr);
    s->flags = 0; // no bay, no stub wings yet
    // Values left from before, an old store and 7 rounds, so that the checks below can tell a
    // reset from a field that was never touched.
    s->hardpoints[3] = 0x43;
    s->gunRounds = 7;
    LdoFile f;
    ASSERT_EQ(Read("BAY_L1 WPN_STINGER\r\nEFAM_L3 WPN_HELLFIRE\r\n", &f), 0);
    hlbn_ApplyLoadoutFile(&heli, &f);
    EXPECT_EQ(s->hardpoints[0], 0) << "no bay: the missile is not stored, the file goes on";
    // The low digit of 0x15 is 5, the type the reader gives WPN_HELLFIRE; EFAM_L3 is hardpoint 12.
    EXPECT_EQ(s->hardpoints[12], 0x15) << "a wing line fits the stub wings";
    EXPECT_TRUE(s->flags & HLBN_STORES_FITTED);
    EXPECT_EQ(s->hardpoints[3], 0) << "what hung before is taken off";
    // The file has no gun line, yet the gun is filled to 500.
    EXPECT_EQ(s->gunRounds, 500);
    EXPECT_EQ(s->flares, 200);
}

// A damaged "halbatk.ldo" as the mission start meets it: each damage the
// reader can see refuses the file, and the error log names the file, the
// line and why, as printable text; the helicopter gets the built-in stores.
TEST(LdoFile, ADamagedFileIsRefusedAndSaidInTheErrorLog)
{
    // Scrambles a plain text as a stored file would be. Damage made before this call reaches the
    // reader as wrong words; damage made to its result, such as a cut, hits the stored bytes.
    auto keyedOf = [](const std::string& plain) {
        ByteBuffer b;
        bytebuf_Init(&b);
        EXPECT_EQ(cfg_BuildKeyedDef(plain.data(), plain.size(), DEFKEY_LOADOUT, &b), 0);
        const std::string keyed((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
        bytebuf_Release(&b);
        return keyed;
    };
    const std::string keyed = keyedOf("WPN_20MM 500\r\nBAY_L1 WPN_HYDRA70\r\nEFAM_R4 WPN_HELLFIRE\r\n");
    // One byte of the second line changed.
    const std::string changed = keyedOf("WPN_20MM 500\r\nBIY_L1 WPN_HYDRA70\r\nEFAM_R4 WPN_HELLFIRE\r\n");
    // Bytes of another kind: no line of them is a load-out's.
    const std::string garbage = keyedOf(std::string("\x7f\x1b\x01\xfe\x9b[2J zz\r\n", 12));
    // The keyed file is 60 bytes: 4 of head and lines of 14, 20 and 22. With LDO_MAX_BYTES more it
    // comes to the 4156 named in the message, where line -1 means that no single line is to blame.
    const std::string tooLong = keyed + std::string(LDO_MAX_BYTES, 'x');
    // Taking 2 bytes off removes just the last line end. Taking 6 off also removes "FIRE", and
    // then the unknown store is reported rather than the missing line end. In the garbage case,
    // each of the five unprintable bytes is logged as a question mark.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* said; // in the log line after "halbatk.ldo line "
    } cases[] = {
        { "empty", "", "1: no load-out line: the file is empty or damaged" },
        { "the head alone", keyed.substr(0, 4), "1: no load-out line: the file is empty or damaged" },
        { "cut after a whole line", keyed.substr(0, keyed.size() - 2),
            "3: the last line has no line end: the file is cut short" },
        { "cut inside a word", keyed.substr(0, keyed.size() - 6), "3: unknown store \"WPN_HELL\"" },
        { "bytes of another kind", garbage, "1: unknown position \"?????[2J\"" },
        { "a changed byte", changed, "2: unknown position \"BIY_L1\"" },
        { "too long", tooLong, "-1: 4156 bytes: no load-out file is so long" },
    };
    const std::filesystem::path was = std::filesystem::current_path();
    // The load-out and the log are opened by bare file names, so the test works in a directory of
    // its own and returns to the old one at the end.
    std::filesystem::current_path(test_MakeTempDir("ldodamaged"));
    ItemDef def = {};
    Dcb heli = {};
    Helicopter(&def, &heli);
    // hlbn_MissionLoadout takes no name: it finds the file through the mission header, which holds
    // the name without its extension.
    str_Copy((char*)MissionHeaderBytes + MHDR_LOADOUT, LDO_NAME, "halbatk");
    ErrLogEnabled = 1;
    for (const auto& c : cases) {
        // A fresh log for each case, or a message from the case before could satisfy the search.
        std::filesystem::remove("_errlog.txt");
        ASSERT_TRUE(test_WriteFile("halbatk.ldo", c.bytes)) << c.what;
        LdoFile f;
        EXPECT_EQ(ldo_ReadFile("halbatk", &f), 1) << c.what;
        hlbn_MissionLoadout(&heli);
        const std::string log = test_ReadFile("_errlog.txt");
        EXPECT_NE(log.find(std::string("Helicopter load-out halbatk.ldo line ") + c.said), std::string::npos)
            << c.what << ": " << log;
        EXPECT_NE(log.find("the built-in load-out is used"), std::string::npos) << c.what;
        // Only line feeds and the range 0x20 to 0x7E may appear. The casts matter where char is
        // signed, since a byte like 0xFE would otherwise compare as negative.
        for (char ch : log)
            EXPECT_TRUE(ch == '\n' || ((unsigned char)ch >= 0x20 && (unsigned char)ch < 0x7F))
                << c.what << ": byte " << (int)(unsigned char)ch;
    }
    // The undamaged file reads whole and says nothing.
    std::filesystem::remove("_errlog.txt");
    ASSERT_TRUE(test_WriteFile("halbatk.ldo", keyed));
    LdoFile f;
    EXPECT_EQ(ldo_ReadFile("halbatk", &f), 0);
    // Two, not three: the gun line is not a store.
    EXPECT_EQ(f.storeCount, 2);
    hlbn_MissionLoadout(&heli);
    // The log was removed just before, so its absence proves that neither the read nor the mission
    // start wrote a message.
    EXPECT_FALSE(test_FileExists("_errlog.txt")) << test_ReadFile("_errlog.txt");
    ErrLogEnabled = 0;
    // The header and the log switch are global, so both are put back for the tests that follow.
    memset(MissionHeaderBytes, 0, BMS_HEADER_BYTES);
    std::filesystem::current_path(was);
}

} // namespace
