// "kvqplr.sav": the stored layout, saving and loading back byte for byte, the
// version rule, short and damaged files, weapon-list expansion, merging the
// stored key bindings against today's defaults and choosing the pilot.
#include "frontend/profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/mislist.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/sptally.h"
#include "platform/files/files.h"
#include "support/files_env.h"
#include "support/killstep.h"
#include "support/testfs.h"

namespace {

KeyBinding Binding(uint16_t id, const char* name, uint16_t key)
{
    KeyBinding k = {};
    k.commandId = id;
    k.baseKey = key;
    str_Copy(k.name, sizeof k.name, name);
    return k;
}

class ProfileTest : public ::testing::Test
{
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_MakeHome();
        memset(DefaultBindings, 0, sizeof DefaultBindings);
        DefaultBindings[0] = Binding(10, "FIRE", 0x20);
        DefaultBindings[1] = Binding(11, "JUMP", 0x41);
        DefaultBindings[2] = Binding(12, "CROUCH", 0x43);
        DefaultBindingCount = 3;
        GameSettings.player_index = 0;
        ProfileConfirmed = 0;
        ProfileMarker = 0;
        profile_Load();
    }
    void TearDown() override
    {
        unsetenv("KVQ_HOME");
        DefaultBindingCount = 0;
    }
    std::string Path() const { return dir + "/kvqplr.sav"; }
    std::string Bytes()
    {
        ByteBuffer b;
        bytebuf_Init(&b);
        EXPECT_EQ(profile_Format(&b), 0);
        std::string s((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
        bytebuf_Release(&b);
        return s;
    }
    static int32_t I32(const std::string& s, size_t at) { return le_I32((const uint8_t*)s.data() + at); }
};

// The pilots saved where kvqplr.sav is a FIFO nobody reads: refused, the
// FIFO left as it was, and a line in the error log says why.
TEST_F(ProfileTest, PilotsNotSavedIntoAnUnreadFifoSayWhy)
{
    ASSERT_EQ(mkfifo(Path().c_str(), 0644), 0);
    ErrLogEnabled = 1;
    std::remove("_errlog.txt");
    EXPECT_EQ(profile_Save(), -1);
    ErrLogEnabled = 0;
    struct stat st;
    ASSERT_EQ(lstat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const std::string log = test_ReadFile("_errlog.txt");
    EXPECT_NE(log.find("Pilots not saved: " + Path() + ": a FIFO that no program reads"), std::string::npos) << log;
}

TEST_F(ProfileTest, TheFileHasItsHeadRecordsAndTrailerAtTheirOffsets)
{
    ProfileConfirmed = 1;
    ProfileMarker = 0x5A;
    ASSERT_EQ(profile_Save(), 0);
    std::string f = test_ReadFile(Path());
    ASSERT_EQ(f.size(), 129764u);
    EXPECT_EQ(f.substr(0, 8), "FPBC0133");
    EXPECT_EQ(f.substr(8, 8), test_Hex("01 00 00 00 00 00 00 5A"));
    EXPECT_EQ(f.substr(129756), "fsasyaOF");
    for (int pilot = 0; pilot < 5; pilot++) {
        size_t r = 16 + (size_t)pilot * 25948;
        EXPECT_EQ(f.substr(r, 4), "0133");
        EXPECT_EQ(I32(f, r + 20), 5); // character type
        EXPECT_EQ(I32(f, r + 9156), 1); // map position icons
        EXPECT_EQ(I32(f, r + 9196), -1); // intro at the next start
        EXPECT_EQ(I32(f, r + 9208), 128); // mouse sensitivity
        EXPECT_EQ(I32(f, r + 9248), 1);
        EXPECT_EQ(I32(f, r + 9252), 127);
        EXPECT_EQ(I32(f, r + 9268), 1); // view set
        EXPECT_EQ(I32(f, r + 9308), 1); // auto-reload
        EXPECT_EQ(f.substr(r + 9316, 14), std::string("WPN_CAR15AUTO\0", 14));
        EXPECT_EQ(f.substr(r + 9316 + 4 * 600, 8), std::string("WPN_M60\0", 8));
        EXPECT_EQ(I32(f, r + 13784), 3); // bindings in use
        EXPECT_EQ(f[r + 13788 + 64 + 0], 11); // second binding's command id
        EXPECT_EQ(f.substr(r + 13788 + 64 + 30, 5), std::string("JUMP\0", 5));
    }
    // The missing-text form of the default name, cut to 15 characters.
    EXPECT_EQ(f.substr(16 + 4, 16), std::string("??CS_DEFAULTNAM\0", 16));
}

TEST_F(ProfileTest, SavingAndLoadingBackIsByteIdentical)
{
    // Fill everything, reserved bytes included, with a pattern of our own.
    for (int p = 0; p < PROFILE_PILOTS; p++) {
        PilotProfile& pilot = Pilots[p];
        str_Copy(pilot.name, sizeof pilot.name, ("Pilot " + std::to_string(p)).c_str());
        pilot.characterType = 5 + p % 4;
        pilot.reserved24[3] = 0x11;
        pilot.campaignValue[31] = -7;
        pilot.campaignBest[4] = 9;
        pilot.missions[127].bytes[63] = 0x77;
        str_Copy(pilot.macros[9], sizeof pilot.macros[9], "Cover me!");
        pilot.mpCareer[28] = 123456;
        pilot.reserved12316[1319] = 0xEE;
        pilot.rotorDamage = 1;
        pilot.autoCryOff = 1;
        pilot.reserved13644[0] = 3;
        pilot.bindings[1].baseKey = 0x4A;
    }
    ProfileConfirmed = 1;
    ProfileMarker = 9;
    ASSERT_EQ(profile_Save(), 0);
    const std::string first = test_ReadFile(Path());
    for (PilotProfile& p : Pilots)
        profile_InitPilot(&p);
    ProfileConfirmed = 0;
    ProfileMarker = 0;
    profile_Load();
    ASSERT_EQ(profile_Save(), 0);
    EXPECT_TRUE(test_ReadFile(Path()) == first);
    EXPECT_STREQ(Pilots[4].name, "Pilot 4");
    EXPECT_EQ(ProfileConfirmed, 1);
    EXPECT_EQ(ProfileMarker, 9);
}

TEST_F(ProfileTest, AnotherVersionOrKindIsIgnoredAndKeptAside)
{
    str_Copy(Pilots[1].name, sizeof Pilots[1].name, "Stored");
    std::string good = Bytes();
    const char* heads[] = { "FPBC0132", "XPBC0133" };
    for (const char* head : heads) {
        std::string f = good;
        f.replace(0, 8, head);
        ASSERT_TRUE(test_WriteFile(Path(), f));
        str_Copy(Pilots[1].name, sizeof Pilots[1].name, "Changed");
        remove("_errlog.txt");
        ErrLogEnabled = 1;
        profile_Load();
        ErrLogEnabled = 0;
        EXPECT_NE(test_ReadFile("_errlog.txt").find("kept as kvqplr.sav.bad"), std::string::npos);
        EXPECT_STREQ(Pilots[1].name, "??CS_NONAME??") << head;
        EXPECT_EQ(Pilots[1].mouseSensitivity, 128);
        EXPECT_FALSE(test_FileExists(Path()));
        EXPECT_EQ(test_ReadFile(Path() + ".bad"), f);
    }
    // A missing file is the first run: nothing to keep aside.
    unlink((Path() + ".bad").c_str());
    profile_Load();
    EXPECT_FALSE(test_FileExists(Path() + ".bad"));
}

TEST_F(ProfileTest, AShortFileKeepsTheDefaultsOfWhatIsMissing)
{
    str_Copy(Pilots[0].name, sizeof Pilots[0].name, "First");
    Pilots[0].mouseSensitivity = 300;
    str_Copy(Pilots[1].name, sizeof Pilots[1].name, "Second");
    std::string f = Bytes();
    // Pilot 0 whole, pilot 1 up to just past its name.
    ASSERT_TRUE(test_WriteFile(Path(), f.substr(0, 16 + 25948 + 20)));
    EXPECT_EQ(profile_LoadFrom(Path().c_str()), 2);
    EXPECT_STREQ(Pilots[0].name, "First");
    EXPECT_EQ(Pilots[0].mouseSensitivity, 300);
    EXPECT_STREQ(Pilots[1].name, "Second");
    EXPECT_EQ(Pilots[1].characterType, 5);
    EXPECT_EQ(Pilots[1].mouseSensitivity, 128);
    EXPECT_STREQ(Pilots[2].name, "??CS_NONAME??");
    // Only the head: all defaults.
    ASSERT_TRUE(test_WriteFile(Path(), f.substr(0, 10)));
    EXPECT_EQ(profile_LoadFrom(Path().c_str()), -1);
    EXPECT_STREQ(Pilots[0].name, "??CS_DEFAULTNAM");
}

TEST_F(ProfileTest, DamagedTextsAndCountsStayInsideTheirFields)
{
    std::string f = Bytes();
    size_t r = 16;
    for (size_t i = 0; i < 16; i++)
        f[r + 4 + i] = 'N'; // a name without its terminator
    for (size_t i = 0; i < 40; i++)
        f[r + 8404 + i] = 'M';
    le_PutU32((uint8_t*)&f[r + 13784], 500); // a binding count past the 190 records
    for (size_t i = 0; i < 34; i++)
        f[r + 13788 + 30 + i] = 'B';
    ASSERT_TRUE(test_WriteFile(Path(), f));
    ASSERT_EQ(profile_LoadFrom(Path().c_str()), 0);
    EXPECT_EQ(strlen(Pilots[0].name), 15u);
    EXPECT_EQ(strlen(Pilots[0].macros[0]), 39u);
    EXPECT_EQ(Pilots[0].bindingCount, 3);
    EXPECT_STREQ(Pilots[0].bindings[0].name, "FIRE");
}

TEST_F(ProfileTest, StoredBindingsAreMergedAgainstTheDefaults)
{
    KeyBinding stored[4] = { Binding(11, "jump", 0x50), Binding(12, "DUCK", 0x51), Binding(99, "GONE", 0x52),
        Binding(10, "FIRE", 0x53) };
    stored[0].modKey = 16;
    stored[0].mouse = 2;
    stored[0].mouse2 = 1024;
    stored[0].joy = 3;
    stored[0].joy2 = 129;
    KeyBinding current[KEY_BINDINGS];
    memcpy(current, DefaultBindings, sizeof current);
    profile_MergeBindings(current, stored, 3);
    EXPECT_EQ(current[1].baseKey, 0x50); // names compare in any case
    EXPECT_EQ(current[1].modKey, 16);
    EXPECT_EQ(current[1].mouse, 2);
    EXPECT_EQ(current[1].mouse2, 1024);
    EXPECT_EQ(current[1].joy, 3);
    EXPECT_EQ(current[1].joy2, 129);
    EXPECT_EQ(current[2].baseKey, 0x43); // renamed command: its default stays
    EXPECT_EQ(current[0].baseKey, 0x20); // the fourth record is past the count
    profile_MergeBindings(current, stored, -5);
    EXPECT_EQ(current[0].baseKey, 0x20);
}

TEST_F(ProfileTest, ExpandingWeaponLists)
{
    WeaponListEntry out[PROFILE_WEAPONS];
    EXPECT_EQ(profile_ExpandWeaponList(out, profile_DefaultLoadout(2), PROFILE_LIST_BYTES), 7);
    EXPECT_STREQ(out[6].name, "WPN_MEDPACK");
    EXPECT_EQ(out[6].present, 1);
    EXPECT_EQ(out[7].present, 0);

    // 70 names: 60 entries.
    std::string many;
    for (int i = 0; i < 70; i++)
        many += "W" + std::to_string(i) + std::string(1, '\0');
    many += std::string(1, '\0');
    EXPECT_EQ(profile_ExpandWeaponList(out, many.data(), many.size()), 60);
    EXPECT_STREQ(out[59].name, "W59");

    // A name longer than an entry is cut; a name that runs off the list is dropped.
    std::string odd = std::string(40, 'L') + std::string(1, '\0') + "TAIL";
    EXPECT_EQ(profile_ExpandWeaponList(out, odd.data(), odd.size()), 1);
    EXPECT_EQ(strlen(out[0].name), 31u);
    EXPECT_EQ(profile_ExpandWeaponList(out, nullptr, 600), 0);
    EXPECT_EQ(out[0].present, 0);
}

TEST_F(ProfileTest, ThePilotIndexPicksTheCurrentPilot)
{
    const int32_t cases[][2] = { { 3, 3 }, { 4, 4 }, { 5, 0 }, { -1, 0 } };
    str_Copy(Pilots[3].name, sizeof Pilots[3].name, "Third");
    Pilots[3].mouseSensitivity = 999;
    Pilots[3].face = 2;
    ASSERT_EQ(profile_Save(), 0);
    for (const auto& c : cases) {
        GameSettings.player_index = c[0];
        EXPECT_EQ(profile_Load(), &Pilots[c[1]]) << c[0];
        EXPECT_EQ(GameSettings.player_index, c[1]);
    }
    GameSettings.player_index = 3;
    profile_Load();
    EXPECT_STREQ(ProfileSettings.playerName, "Third");
    EXPECT_EQ(ProfileSettings.mouseSensitivity, 511);
    EXPECT_EQ(ProfileSettings.faceNumber, 3);
}

TEST_F(ProfileTest, ASaveKilledMidWayLeavesTheOldFileWhole)
{
    ASSERT_EQ(profile_Save(), 0);
    const std::string oldBytes = test_ReadFile(Path());
    str_Copy(Pilots[2].name, sizeof Pilots[2].name, "Newer");
    // 129,764 bytes go out in 32 pieces: steps 2..33; 34 flushed; 35 renamed.
    const int32_t steps[] = { 1, 2, 17, 33, 34 };
    for (int32_t step : steps) {
        int status = test_RunKilledAtStep(step, profile_Save);
        ASSERT_NE(status, -1);
        ASSERT_TRUE(WIFSIGNALED(status)) << step;
        EXPECT_TRUE(test_ReadFile(Path()) == oldBytes) << step;
    }
    ASSERT_EQ(profile_Save(), 0);
    EXPECT_FALSE(test_ReadFile(Path()) == oldBytes);
    EXPECT_EQ(test_ReadFile(Path()).size(), 129764u);
}

} // namespace

namespace {

// The settings tool writes with the game's writers and reads with its readers.
TEST(SettingsToolTest, WritesFilesThatItsReadersAccept)
{
    std::string dir = test_MakeTempDir("settingstool");
    ASSERT_EQ(filestest_RunTool("settingstool write-cfg " + dir + "/kvq.cfg"), 0);
    EXPECT_EQ(filestest_RunTool("settingstool cfg " + dir + "/kvq.cfg"), 0);
    ASSERT_EQ(filestest_RunTool("settingstool write-pilots " + dir + "/kvqplr.sav"), 0);
    EXPECT_EQ(test_ReadFile(dir + "/kvqplr.sav").size(), 129764u);
    EXPECT_EQ(filestest_RunTool("settingstool pilots " + dir + "/kvqplr.sav"), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/old.cfg", "version = 7\n"));
    EXPECT_EQ(filestest_RunTool("settingstool cfg " + dir + "/old.cfg"), 1);
    EXPECT_EQ(filestest_RunTool("settingstool pilots " + dir + "/kvq.cfg"), 1);
}

// Its writers replace the file whole, as the game saves, instead of writing
// into it: a second name (hard link) of the old file keeps the old bytes, and
// no temporary file stays behind.
TEST(SettingsToolTest, WritesReplaceTheFileInsteadOfWritingIntoIt)
{
    std::string dir = test_MakeTempDir("settingsreplace");
    for (const char* what : { "write-cfg kvq.cfg", "write-pilots kvqplr.sav" }) {
        const std::string name = strchr(what, ' ') + 1, path = dir + "/" + name, kept = path + ".kept";
        ASSERT_TRUE(test_WriteFile(path, "old bytes"));
        ASSERT_EQ(link(path.c_str(), kept.c_str()), 0) << what;
        ASSERT_EQ(filestest_RunTool("settingstool " + std::string(what, strchr(what, ' ')) + " " + path), 0);
        EXPECT_NE(test_ReadFile(path), "old bytes") << what;
        EXPECT_EQ(test_ReadFile(kept), "old bytes") << what << ": the old file was written into";
        EXPECT_TRUE(test_WriteLeftovers(dir).empty()) << what;
    }
}

// A played campaign mission goes into the pilot's mission records: a win
// counts as played and raises the campaign's best, a loss as played and
// failed; a new mission takes the first free record and, with all 128
// taken, is not kept.
TEST(ProfileMissionRecords, PlaysWinsAndFailuresOfCampaignMissions)
{
    PilotProfile p = {};
    ASSERT_EQ(profile_RecordMission(&p, 1, 1, 1), 0);
    const uint8_t* r = p.missions[0].bytes;
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], 1); // played
    EXPECT_EQ(r[3], 0); // not failed
    EXPECT_EQ(p.campaignBest[0], 1);
    EXPECT_EQ(p.spMissionsWon, 1);
    EXPECT_TRUE(missionlist_Won(&p, 1, 1));

    ASSERT_EQ(profile_RecordMission(&p, 1, 2, 0), 0); // lost
    EXPECT_EQ(p.missions[1].bytes[1], 2);
    EXPECT_EQ(p.missions[1].bytes[2], 1);
    EXPECT_EQ(p.missions[1].bytes[3], 1);
    EXPECT_FALSE(missionlist_Won(&p, 1, 2));
    EXPECT_EQ(p.campaignBest[0], 1);
    ASSERT_EQ(profile_RecordMission(&p, 1, 2, 1), 0); // then won: the same record
    EXPECT_EQ(p.missions[1].bytes[2], 2);
    EXPECT_EQ(p.missions[1].bytes[3], 1);
    EXPECT_TRUE(missionlist_Won(&p, 1, 2));
    EXPECT_EQ(p.campaignBest[0], 2);
    EXPECT_EQ(p.missions[2].bytes[0], 0);

    // Counts stop at 255; numbers a record cannot hold are refused.
    p.missions[0].bytes[2] = 255;
    ASSERT_EQ(profile_RecordMission(&p, 1, 1, 1), 0);
    EXPECT_EQ(p.missions[0].bytes[2], 255);
    EXPECT_EQ(profile_RecordMission(&p, 0, 1, 1), -1);
    EXPECT_EQ(profile_RecordMission(&p, 256, 1, 1), -1);
    EXPECT_EQ(profile_RecordMission(&p, 1, 0, 1), -1);
    EXPECT_EQ(profile_RecordMission(nullptr, 1, 1, 1), -1);
    // Campaign 40 is kept in a record; the per-campaign best stops at 32.
    EXPECT_EQ(profile_RecordMission(&p, 40, 3, 1), 0);
    EXPECT_TRUE(missionlist_Won(&p, 40, 3));

    // The 129th different mission finds no free record.
    PilotProfile full = {};
    for (int i = 0; i < PROFILE_MISSIONS; i++)
        ASSERT_EQ(profile_RecordMission(&full, 2, i + 1, 0), 0);
    EXPECT_EQ(profile_RecordMission(&full, 3, 1, 1), -1);
    EXPECT_FALSE(missionlist_Won(&full, 3, 1));
    EXPECT_EQ(full.campaignBest[2], 1); // the win itself still counts
}

// A run's tally becomes the record's best run when it scores more than the
// best so far, won or lost; the fields are pinned byte by byte.
TEST(ProfileMissionRecords, TheBestRunOfAMissionRecord)
{
    int32_t run[SPTALLY_COUNTERS] = {};
    const int32_t set[][2] = { { 1, 3 }, { 3, 6 }, { 4, 7 }, { 5, 8 }, { 7, 100 }, { 8, 2 }, { 10, 5 }, { 12, 1 },
        { 14, 4 }, { 16, 1 }, { 18, 2 }, { 20, 3 }, { 21, 50 }, { 22, 2 }, { 24, 1 }, { 28, 1 } };
    for (const auto& v : set)
        run[v[0]] = v[1];
    PilotProfile p = {};
    ASSERT_EQ(profile_RecordMission(&p, 1, 4, 1, run), 0);
    // score 150; kills 20+12, 22+10, 24+8; counters 3, 4, 5; events and
    // objectives as bytes; neutrals 28+16 and own side 26+14.
    const uint8_t want[26] = { 1, 4, 1, 0, 150, 0, 0, 0, 4, 0, 7, 0, 3, 0, 6, 0, 7, 0, 8, 0, 2, 3, 2, 0, 4, 0 };
    EXPECT_EQ(std::string((const char*)p.missions[0].bytes, 26), std::string((const char*)want, 26));

    struct Case
    {
        const char* name;
        int won, points; // counter 29 (neutral kill points) moves the score
        int32_t bestWant;
    } cases[] = {
        { "a lower won run is not kept", 1, -10, 150 },
        { "a higher lost run is kept", 0, 60, 210 },
    };
    for (const Case& c : cases) {
        run[29] = c.points;
        ASSERT_EQ(profile_RecordMission(&p, 1, 4, c.won, run), 0);
        EXPECT_EQ((int32_t)le_U32(p.missions[0].bytes + 4), c.bestWant) << c.name;
    }
    EXPECT_EQ(p.missions[0].bytes[2], 3);
    EXPECT_EQ(p.missions[0].bytes[3], 1);
}

// A network game's end adds the player's counters of the game-over record
// to the multiplayer career (slot s from counter s, never slots 5 and 16)
// and counts the game won or lost unless its type keeps no winner; the
// record is then cleared. A single-player mission without a result adds
// nothing.
TEST_F(ProfileTest, GameStatsGoToTheCurrentPilotsCareer)
{
    struct Case
    {
        int32_t type, winner, won, lost;
    } cases[] = { { 1, 2, 1, 0 }, { 1, 1, 0, 1 }, { 4, 2, 0, 0 }, { 9, 1, 0, 0 } };
    for (const Case& c : cases) {
        PilotProfile& p = *CurrentProfile;
        memset(p.mpCareer, 0, sizeof p.mpCareer);
        p.mpGamesWon = p.mpGamesLost = 0;
        NetGame = 1;
        ServerGameType = c.type;
        ClientGameOverInfo = {};
        ClientGameOverInfo.received = 1;
        ClientGameOverInfo.msg.winner = (uint8_t)c.winner;
        ClientGameOverInfo.msg.playerTeam = 2;
        for (int i = 0; i < GAME_OVER_VALUES; i++)
            ClientGameOverInfo.msg.values[i] = (int16_t)(100 + i);
        profile_AddGameStats();
        EXPECT_EQ(p.mpCareer[0], 101) << "slot 0 takes the first counter, after the rank value";
        EXPECT_EQ(p.mpCareer[2], 103);
        EXPECT_EQ(p.mpCareer[5], 0);
        EXPECT_EQ(p.mpCareer[16], 0);
        EXPECT_EQ(p.mpCareer[27], 128);
        EXPECT_EQ(p.mpGamesWon, c.won) << c.type;
        EXPECT_EQ(p.mpGamesLost, c.lost) << c.type;
        EXPECT_EQ(ClientGameOverInfo.received, 0);
        // A second call without a new record adds nothing.
        profile_AddGameStats();
        EXPECT_EQ(p.mpCareer[0], 101);
    }
    NetGame = 0;
    MissionOver = 0;
    const int32_t won = CurrentProfile->spMissionsWon;
    profile_AddGameStats();
    EXPECT_EQ(CurrentProfile->spMissionsWon, won);
}

} // namespace
