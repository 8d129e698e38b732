// ".aip" AI vehicle definitions: the keys and their conversions, the rules
// of the type line, flags that add up, the priority order, the cache that
// vehicles share, the keyed form the game reads, the writer's text that
// reads back to the same record, and our own definitions.
#include "ai/aidef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/errlog.h"
#include "core/lineread.h"
#include "support/files_env.h"
#include "support/aivdef.h"
#include "support/testfs.h"
#include "weapons/ammodef.h"

namespace {

// The text as the reader takes it: with CR LF line ends, as deftool writes
// our sources.
AiDef Read(const std::string& source, uint32_t key = 0)
{
    ByteBuffer crlf;
    bytebuf_Init(&crlf);
    std::string text = source;
    // Only plain text is converted. With a key the bytes are left alone, because a changed line
    // end would alter the scrambled body. If the conversion fails, the source goes to the reader
    // as it stands.
    if (key == 0 && cfg_ToCrLf(source.data(), source.size(), &crlf) == 0)
        text.assign((const char*)bytebuf_GetData(&crlf), (size_t)bytebuf_GetSize(&crlf));
    bytebuf_Release(&crlf);
    std::vector<char> buf(text.begin(), text.end());
    // The terminating zero is extra room after the text. The length passed to the reader is
    // text.size(), which does not count it.
    buf.push_back(0);
    AiDef d;
    aiveh_ReadDefText(&d, "t.aip", buf.data(), text.size(), key);
    return d;
}

// Fixture that gives each test an empty definition cache, a scratch directory and a loaded
// ammunition table. The cache and the table are global, so both are cleared again afterwards, or
// records of one test would be found by the next.
class AiDefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("a");
        aiveh_ResetDefs();
        ErrLogEnabled = 0;
        // Two ammunition definitions: the default one (index 0) and "rifle".
        ASSERT_TRUE(test_WriteFile(dir + "/ammo.def", "ammo default\r\nend\r\nammo rifle\r\nvelocity 900\r\nend\r\n"));
        // The ammunition must be loaded before a definition is read, since weapon names are looked
        // up in this table and kept as an index: "rifle" becomes 1.
        ammo_LoadDefs((dir + "/ammo.def").c_str(), 0);
        ASSERT_EQ(AmmoDefCount, 2);
    }
    void TearDown() override
    {
        ammo_FreeDefs();
        aiveh_ResetDefs();
    }
    std::string dir;
};

TEST_F(AiDefTest, ValuesAreConvertedAsTheFileRulesSay)
{
    const AiDef d = Read("type GROUND\r\n"
                         "view_fov 90\r\nturn_rate 45\r\npatrol_speed 100\r\nreact_time 2\r\ncheck_six_rate 50\r\n"
                         "view_dist 150\r\nmin_chase_dist 2.5\r\naccel_time 3\r\ntarget_eval_rate 100\r\n"
                         "radar_fov -90\r\n");
    EXPECT_EQ(d.type, AIDEF_GROUND);
    // A degree counts 11930464, the whole part of 2^32 / 360, so 90 gives 1073741760 and not a
    // full 2^30.
    EXPECT_EQ(d.view_fov, 1073741760);
    // Turn rates are degrees a second, stored per update: 45 * 11930464 = 536870880, divided by 62
    // and cut to 8659207.
    EXPECT_EQ(d.tail[AIG_TURN_RATE], 8659207);
    // The speed 100 becomes 100 / 225 of a unit in 16.16 fixed point: 65536 * 100 / 225 = 29127.1,
    // cut to 29127.
    EXPECT_EQ(d.tail[AIG_PATROL_SPEED], 29127) << "about 0.444 units an update";
    // Times do not share one factor: 2 gives 125 here, which is 62.5 an update second, while
    // accel_time 3 gives 186, which is 3 * 62.
    EXPECT_EQ(d.react_time, 125);
    // Rates are percentages in 16.16 fixed point, so 50 is half of 65536 and 100 is 65536 itself.
    EXPECT_EQ(d.check_six_rate, 32768);
    EXPECT_EQ(d.target_eval_rate, 65536);
    EXPECT_EQ(d.view_dist, 150 << 16);
    EXPECT_EQ(d.tail[AIG_MIN_CHASE], 0x28000);
    EXPECT_EQ(d.tail[AIG_ACCEL_TIME], 186);
    EXPECT_EQ(d.radar_fov, -1073741760);
    // Products far past 32 bits keep their low 32 bits; nothing reaches an
    // undefined conversion.
    EXPECT_EQ(aiveh_AngleOf(360.0), (int32_t)(uint32_t)4294967040u);
    EXPECT_EQ(aiveh_AngleOf(1e300), aiveh_AngleOf(1e300));
    // Not a number has no low 32 bits to keep, so it has an answer of its own, 0.
    EXPECT_EQ(aiveh_SpeedOf(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(AiDefTest, RepeatedKeysKeepTheLastValueButFlagsAddUp)
{
    const AiDef d = Read("type HELO\r\n"
                         "aim_skill 2\r\naim_skill 9\r\nflight_skill -3\r\nrank 4\r\nrank 7\r\n"
                         "primary_flags WEAPON_TURRET\r\nprimary_flags weapon_fast NOT_A_FLAG\r\n"
                         "hunt_flags MAINTAIN_SPEED\r\nhunt_flags nothing\r\n"
                         "EVADE_FLAGS ATEAM FLEE\r\nCOMBAT_FLAGS ATEAM rc_fire\r\nCOMBAT_FLAGS NO_CAP\r\n");
    // Skills are held to 0..4: the later 9 replaces the 2 and is cut to 4. The helicopter's
    // flight_skill goes to drive_skill, where -3 becomes 0.
    EXPECT_EQ(d.aim_skill, 4);
    EXPECT_EQ(d.drive_skill, 0);
    EXPECT_EQ(d.rank, 7);
    // Flag words match in either case and add up over both lines. The unknown NOT_A_FLAG is passed
    // over without spoiling weapon_fast on the same line.
    EXPECT_EQ(d.primary.flags, AIWF_TURRET | AIWF_FAST);
    EXPECT_EQ(d.tail[AIH_HUNT_FLAGS], 0) << "only the last hunt_flags line counts";
    EXPECT_EQ(d.evade_flags, AICF_FLEE) << "ATEAM is no evade flag";
    EXPECT_EQ(d.combat_flags, AICF_ATEAM | AICF_RC_FIRE | AICF_NO_CAP);
}

TEST_F(AiDefTest, TheTypeLineDecidesWhichKeysCount)
{
    // Keys before the type are ignored; each line counts by the type then in
    // force, and both layouts of the movement tail share one storage.
    AiDef d = Read("rank 5\r\ntype GROUND\r\npatrol_speed 100\r\nsubtype PLANE\r\nsubtype TRAIN\r\n"
                   "patrol_altitude 40\r\ntype HELO\r\ncombat_speed 100\r\nsubtype BOAT\r\ntype nonsense\r\n"
                   "patrol_altitude 40\r\nmin_agl 2.5\r\nuse_waypoint_z 1\r\n");
    EXPECT_EQ(d.type, AIDEF_HELO) << "another word leaves the type";
    EXPECT_EQ(d.rank, 0);
    // A refused subtype keeps the one before it, and a change of type does not clear it: TRAIN was
    // set under GROUND and is still there under HELO.
    EXPECT_EQ(d.subtype, AISUB_TRAIN) << "PLANE is no ground subtype, BOAT no helicopter one";
    EXPECT_EQ(d.tail[AIG_PATROL_SPEED], 29127);
    EXPECT_EQ(d.tail[AIH_COMBAT_SPEED], 29127);
    EXPECT_EQ(d.tail[AIH_PATROL_ALTITUDE], 40 << 16) << "the helicopter's key only while the type is HELO";
    EXPECT_EQ(d.tail[AIH_MIN_AGL], 0x28000);
    EXPECT_EQ(d.use_waypoint_z, 1);

    // An ORGANIC definition takes none of these three keys, so the fields stay 0 although each
    // value would be valid for a GROUND vehicle.
    d = Read("type ORGANIC\r\nrank 5\r\naim_skill 3\r\ndefault_state GROUND_COMBAT\r\n");
    EXPECT_EQ(d.type, AIDEF_ORGANIC);
    EXPECT_EQ(d.rank, 0);
    EXPECT_EQ(d.aim_skill, 0);
    EXPECT_EQ(d.default_state, 0);

    // State names match in either case. A word that is no state gives 0, and so do the list's end
    // marker and "NULL", which must not pass as states.
    const struct
    {
        const char* name;
        int32_t state;
    } states[] = { { "GROUND_FOLLOWWP", AIST_GROUND_FOLLOWWP }, { "helo_land", AIST_HELO_LAND },
        { "GROUND_DEAD", AIST_GROUND_DEAD }, { "STATE_END_OF_LIST", 0 }, { "NOT_A_STATE", 0 }, { "NULL", 0 } };
    for (const auto& s : states) {
        d = Read(std::string("type GROUND\r\ndefault_state ") + s.name + "\r\n");
        EXPECT_EQ(d.default_state, s.state) << s.name;
    }
    EXPECT_EQ(Read("type GROUND\r\nalert RED\r\n").alert, AIALERT_RED);
    // Unlike the type line, an unknown alert word does not keep the earlier value: RED falls back
    // to GREEN.
    EXPECT_EQ(Read("type GROUND\r\nalert RED\r\nalert orange\r\n").alert, AIALERT_GREEN);
}

TEST_F(AiDefTest, WeaponsAreAmmunitionNamesAndTheDefaultOneIsNone)
{
    const AiDef d = Read("type GROUND\r\nprimary_weap RIFLE\r\nprimary_ammo 300\r\nprimary_rate 0.5\r\n"
                         "primary_range 120\r\nprimary_facing 180\r\nprimary_pitch -45\r\n"
                         "secondary_weap default\r\nsecondary_ammo 5\r\n");
    EXPECT_EQ(d.primary.weapon, 1);
    EXPECT_EQ(d.primary.ammo, 300);
    EXPECT_EQ(d.primary.rate, 31);
    EXPECT_EQ(d.primary.range, 120 << 16);
    // 180 * 11930464 = 2147483520 still fits a signed 32-bit value, so half a turn stays positive.
    EXPECT_EQ(d.primary.facing, (int32_t)(180 * 11930464u));
    EXPECT_EQ(d.primary.pitch, -45 * 11930464);
    EXPECT_EQ(d.secondary.weapon, 0);
    // An unknown weapon gives index 0, the same as naming the default one, so the record cannot
    // tell the two apart.
    EXPECT_EQ(Read("type GROUND\r\nprimary_weap cannon\r\n").primary.weapon, 0);
}

TEST_F(AiDefTest, PrioritiesAreOrderedHighestFirst)
{
    // Indices are 0 air, 1 ground, 2 organics, 3 decorations. Ties do not simply follow the index.
    // The orders match taking the first largest entry and moving the last remaining one into its
    // place: with all equal, 0 goes first, 3 takes its place, then 2, then 1. With 1 and 3 tied at
    // the top, taking 1 moves 3 into its slot, and 0 and 2 follow.
    const struct
    {
        const char* text;
        int32_t order[4];
    } cases[] = {
        { "type GROUND\r\n", { 0, 3, 2, 1 } }, // all equal
        { "type GROUND\r\npriority_air 1\r\npriority_ground 2\r\npriority_organics 3\r\npriority_decorations 4\r\n",
            { 3, 2, 1, 0 } },
        { "type HELO\r\npriority_air 4\r\npriority_ground 3\r\npriority_organics 2\r\n", { 0, 1, 2, 3 } },
        { "type GROUND\r\npriority_ground 5\r\npriority_decorations 5\r\n", { 1, 3, 0, 2 } },
        { "type ORGANIC\r\npriority_air 5\r\n", { 0, 3, 2, 1 } }, // ORGANIC counts every priority as 0
    };
    for (const auto& c : cases) {
        const AiDef d = Read(c.text);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(d.priority_order[k], c.order[k]) << c.text << " position " << k;
    }
}

TEST_F(AiDefTest, VehiclesNamingOneFileShareOneRecord)
{
    ASSERT_TRUE(aivtest_WriteKeyed(dir + "/abc.aip", "type GROUND\r\nrank 3\r\n"));
    AiDef* a = aiveh_LoadDef("tmp/a/abc.aip");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, AIDEF_GROUND);
    EXPECT_EQ(a->rank, 3);
    // The cache compares names without regard to case, and the same pointer comes back, so a
    // change made through one vehicle's record is seen by all that share it.
    EXPECT_EQ(aiveh_LoadDef("TMP/A/ABC.AIP"), a);
    EXPECT_EQ(AiDefCount, 1);

    // A file nowhere to be found: a record zero but for its name.
    AiDef* none = aiveh_LoadDef("XYZ.txt");
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none->name, "XYZ.txt");
    EXPECT_EQ(none->type, 0);
    EXPECT_EQ(none->default_state, 0);
    // A name that cannot be kept finds no record, and 128 records fill the cache.
    EXPECT_EQ(aiveh_LoadDef("a-name-too-long.aip"), nullptr);
    // A missing file takes a slot as well, so these made-up names are enough to fill the cache.
    // Each name must be new, or the lookup would return an old record and leave the count behind.
    for (int i = AiDefCount; i < AIDEF_CACHE; i++)
        ASSERT_NE(aiveh_LoadDef(("n" + std::to_string(i) + ".aip").c_str()), nullptr);
    EXPECT_EQ(aiveh_LoadDef("last.aip"), nullptr);
    EXPECT_EQ(aiveh_LoadDef("tmp/a/abc.aip"), a) << "a cached record is still found";
}

TEST_F(AiDefTest, TheGameReadsTheKeyedForm)
{
    ASSERT_TRUE(aivtest_WriteKeyed(dir + "/k.aip", "type GROUND\r\nrank 3\r\ndefault_state GROUND_PRETTY\r\n"));
    // The four-byte mark stays readable in front of the scrambled body.
    EXPECT_EQ(test_ReadFile(dir + "/k.aip").substr(0, 4), "KDF1");
    // Read as plain text the scrambled body is no definition.
    EXPECT_EQ(Read(test_ReadFile(dir + "/k.aip")).type, AIDEF_NONE);
    // No key is passed here: aiveh_LoadDef undoes the scrambling itself, so callers only name the
    // file.
    const AiDef* d = aiveh_LoadDef("tmp/a/k.aip");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, AIDEF_GROUND);
    EXPECT_EQ(d->rank, 3);
    EXPECT_EQ(d->default_state, AIST_GROUND_PRETTY);
}

TEST_F(AiDefTest, TheWrittenTextReadsBackToTheSameRecord)
{
    for (const char* name : { "attkhelo", "trnshelo", "jeep", "truck", "boat", "train" }) {
        const std::string text = test_ReadFile(std::string(KVQ_DATA_DIR) + "/defs/aip/" + name + ".txt");
        ASSERT_FALSE(text.empty()) << name;
        const AiDef d = Read(text);
        ByteBuffer b;
        bytebuf_Init(&b);
        // The writer has to print enough digits for each scaled value to convert back to the same
        // integer, for example a speed stored as 29127.
        ASSERT_EQ(aiveh_WriteDef(&d, &b), 0);
        const AiDef back = Read(std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b)));
        bytebuf_Release(&b);
        // The whole record is compared, so a new field that the writer leaves out shows up here as
        // soon as one of these vehicles sets it.
        EXPECT_EQ(memcmp(&d, &back, sizeof d), 0) << name;
    }
}

TEST_F(AiDefTest, OurVehiclesAreWhatTheirNamesSay)
{
    // "armed" looks at the primary weapon's ammunition alone; a vehicle with only a secondary
    // weapon would count as unarmed.
    const struct
    {
        const char* name;
        int32_t type, subtype, state;
        bool armed;
    } vehicles[] = {
        { "attkhelo", AIDEF_HELO, AISUB_STD, AIST_HELO_FOLLOWWP, true },
        { "gunship", AIDEF_HELO, AISUB_STD, AIST_HELO_COMBAT, true },
        { "trnshelo", AIDEF_HELO, AISUB_STD, AIST_HELO_FOLLOWWP, false },
        { "jeep", AIDEF_GROUND, AISUB_STD, AIST_GROUND_FOLLOWWP, true },
        { "truck", AIDEF_GROUND, AISUB_STD, AIST_GROUND_FOLLOWWP, false },
        { "boat", AIDEF_GROUND, AISUB_BOAT, AIST_GROUND_FOLLOWWP, true },
        { "train", AIDEF_GROUND, AISUB_TRAIN, AIST_GROUND_FOLLOWWP, false },
    };
    for (const auto& v : vehicles) {
        const std::string text = test_ReadFile(std::string(KVQ_DATA_DIR) + "/defs/aip/" + v.name + ".txt");
        ASSERT_FALSE(text.empty()) << v.name;
        const AiDef d = Read(text);
        EXPECT_EQ(d.type, v.type) << v.name;
        EXPECT_EQ(d.subtype, v.subtype) << v.name;
        EXPECT_EQ(d.default_state, v.state) << v.name;
        EXPECT_EQ(d.primary.ammo > 0, v.armed) << v.name;
        // The movement tail is laid out by type, so the index has to be chosen by d.type; the
        // other type's index could read a different value.
        const int32_t speed = d.tail[d.type == AIDEF_HELO ? AIH_PATROL_SPEED : AIG_PATROL_SPEED];
        EXPECT_GT(speed, 0) << v.name;
        EXPECT_GT(d.tail[d.type == AIDEF_HELO ? AIH_TURN_RATE : AIG_TURN_RATE], 0) << v.name;
    }
}

} // namespace
