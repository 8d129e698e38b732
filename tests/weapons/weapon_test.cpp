// "weapon.def": record defaults and conversions, the table's limits, default
// actions, item binding, the record checksum, drop tables and lookups.
#include "weapons/weapon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/bytebuf.h"
#include "core/errlog.h"
#include "core/lineread.h"
#include "render/models/gpm.h"
#include "soldiers/animmap.h"
#include "soldiers/badfixture.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "weapons/action.h"
#include "weapons/ammodef.h"
#include "weapons/wsnd.h"
#include "world/itemdef.h"

namespace {

// Writes short weapon.def texts to a scratch folder, loads them into the global weapon table, and
// checks the records and the reports in the error log. SetUp empties the shared state (items,
// sound triggers, weapon table, log file) and rebuilds record 0, so the first weapon of a test
// lands in record 1. Load adds to the table as it stands, and a test that needs a fresh one in
// mid-course calls SetUp or wpn_ResetTable again. Model points, drop tables and the mission start
// have calls of their own, made after the load.
class WeaponDefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("weapon");
        act_Init();
        wsnd_Reset();
        item_FreeDefs();
        wpn_ResetRun();
        ErrLogEnabled = 1;
        // The log is a file in the working directory. Left in place, a report from an earlier test
        // or loop round could satisfy Logged.
        std::remove("_errlog.txt");
        // Comes after item_FreeDefs and wpn_ResetRun because the reset already takes an item id
        // for record 0, and needs an empty item table and a fresh id offset to do so.
        wpn_ResetTable();
    }
    void TearDown() override
    {
        // SetUp does not clear ammunition, so records a test has loaded must go here or the next
        // test would start with them.
        ammo_FreeDefs();
        item_FreeDefs();
        ErrLogEnabled = 0;
    }
    // Overwrites the one weapon.def of this folder and hands back the loader's result, which is 1
    // when the read stopped early. The table is not emptied first.
    int Load(const std::string& text)
    {
        // Definition files end their lines with CR LF.
        std::string crlf;
        // Each LF gains a CR, so texts are passed with plain LF. One that already had CR LF would
        // end up with two CRs.
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        std::string path = dir + "/weapon.def";
        EXPECT_TRUE(test_WriteFile(path, crlf));
        return wpn_LoadDefs(path.c_str(), 0);
    }
    static std::string Log() { return test_ReadFile("_errlog.txt"); }
    // Matches a part of the log text anywhere, so a short text such as "out of range" also finds
    // longer reports that contain it.
    static bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }
    std::string dir;
};

// Clearing a record to zero is not enough to start a weapon: clipsize is 1, startrounds and
// round_type are -1 and renderfov is 80. An empty block shows these values because no line changes
// them.
TEST_F(WeaponDefTest, NewRecordDefaultsAndRecordZero)
{
    EXPECT_STREQ(WeaponTable[0].name, "null");
    EXPECT_EQ(wpn_GetType(0), nullptr) << "record 0 is never a weapon";
    Load("weapon W\nend\n");
    WeaponType* w = wpn_GetType(1);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->name, "W");
    EXPECT_EQ(w->clipsize, 1);
    EXPECT_EQ(w->startrounds, -1);
    EXPECT_EQ(w->round_type, -1);
    EXPECT_FLOAT_EQ(w->renderfov, 80.0f);
    EXPECT_EQ(w->category, 0);
    EXPECT_EQ(w->flags, 0u);
}

TEST_F(WeaponDefTest, AWeaponDefinedTwiceKeepsItsIndex)
{
    Load("weapon A\nclipsize 5\nend\n"
         "weapon B\nend\n"
         "weapon a\nstatid 9\nend\n");
    // Names are matched without regard to case, so "weapon a" finds A's record, and three blocks
    // use just two records.
    EXPECT_EQ(wpn_FindIndex("A"), 1);
    EXPECT_EQ(wpn_FindIndex("B"), 2);
    WeaponType* a = wpn_GetType(1);
    EXPECT_STREQ(a->name, "a") << "the second definition refills the same record";
    EXPECT_EQ(a->clipsize, 1) << "cleared before refilling";
    EXPECT_EQ(a->statid, 9);
    EXPECT_EQ(wpn_GetType(3), nullptr);
}

TEST_F(WeaponDefTest, OutOfRangeCategoryAndRankReportAndStoreZero)
{
    struct Case
    {
        const char* line;
        // The values pin the edges: rank 17 is kept and 18 becomes 0, category 9 is kept and -1
        // becomes 0. A null report means that no range message may appear.
        int32_t category, rank;
        const char* report;
    } cases[] = {
        { "rank 18", 0, 0, "weapon.def: W in item rank with param 18: rank out of range, reset to zero" },
        { "rank 17", 0, 17, nullptr },
        { "category -1", 0, 0,
            "weapon.def: W in item category with param -1: category out of range, reset to zero" },
        { "category 9", 9, 0, nullptr },
    };
    for (const Case& c : cases) {
        // Run again for each case to get a new table and an empty log. Otherwise the report from
        // "rank 18" would still be there when "rank 17" is expected to log none.
        SetUp();
        Load(std::string("weapon W\n") + c.line + "\nend\n");
        const WeaponType* w = wpn_GetType(1);
        ASSERT_NE(w, nullptr) << c.line;
        EXPECT_EQ(w->category, c.category) << c.line;
        EXPECT_EQ(w->rank, c.rank) << c.line;
        if (c.report) {
            EXPECT_TRUE(Logged(c.report)) << c.line << "\n" << Log();
        } else {
            EXPECT_FALSE(Logged("out of range")) << c.line;
        }
    }
}

TEST_F(WeaponDefTest, PlacementLines)
{
    Load("weapon W\npos 0 10 -5 90 0 0\ntpos 1 2 3 -45 0 0\nend\n"
         "weapon S\npos 1 2 3\nend\n");
    const WeaponType* w = wpn_GetType(1);
    // The first three values are stored as written, the last three become binary angles. A degree
    // is 2^32 / 360 cut down to 11930464, so 90 degrees falls 64 short of a true quarter turn of
    // 1073741824.
    const int32_t pos[6] = { 0, 10, -5, 1073741760, 0, 0 }; // 90 x 11930464
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(w->pos[i], pos[i]) << i;
        EXPECT_EQ(w->viewPos[i], pos[i]) << "viewPos follows pos, " << i;
    }
    EXPECT_EQ(w->tpos[3], -536870880);
    const WeaponType* s = wpn_GetType(2);
    // A short line is dropped as a whole: the 1, 2 and 3 are not stored, and the report names the
    // first of them.
    EXPECT_EQ(s->pos[0], 0) << "three values are too few";
    EXPECT_TRUE(Logged("weapon.def: S in item pos with param 1: too few params")) << Log();
}

TEST_F(WeaponDefTest, ValueKeywords)
{
    Load("weapon W\n"
         "statid 7\nclipsize -1\nstartrounds 90\nclassrounds medic 30\nclassrounds pilot 3\n"
         "error_hip 0.5\nerror_up 2\nspecial_hold 2\nattack_anim 1\nrun_anim 3\n"
         "flags Auto\nflags auto\nflags Sniper\nflags Shiny\n"
         "charfilter cqb\ncharfilter gunner\nclipslot -3\nammoclass CLASS_556MM 0\n"
         "targetpitchmax 30\ntargetpitchmin 10\ntargetyawrange 45\n"
         "launchuserpoint muzzle_point_long_name\nsoundhead HEAD\nrenderfov 65\n"
         "weapon_class grenade\nweapon_class bogus\nloadout_selectable 1\nloadout_subclasses 2\n"
         "scope_max_zero 8 100\nscope_max_mag 6\nunknownkey 1\n"
         "end\n");
    const WeaponType* w = wpn_GetType(1);
    EXPECT_EQ(w->statid, 7);
    EXPECT_EQ(w->clipsize, -1);
    EXPECT_EQ(w->startrounds, 90);
    EXPECT_EQ(w->classrounds[1], 30);
    EXPECT_TRUE(Logged("in item classrounds with param pilot: unrecognized character type"));
    // Error values are kept in 16.16: 0.5 x 65536 = 32768, and 2 x 65536 = 131072.
    EXPECT_EQ(w->error_hip, 32768);
    EXPECT_EQ(w->error_up, 131072);
    EXPECT_EQ(w->special_hold, 2);
    EXPECT_EQ(w->attack_anim, 1);
    EXPECT_EQ(w->run_anim, 3);
    // Flag lines add up, each one adding its bit to those before. Shiny is reported and adds
    // nothing.
    EXPECT_EQ(w->flags, 0x100u | 0x1000u) << "Auto named twice sets its bit once";
    EXPECT_TRUE(Logged("in item flag with param Shiny: unrecognized flag"));
    // These lines add up too: cqb and gunner each leave a bit of their own.
    EXPECT_EQ(w->charfilter, 0x1u | 0x8u);
    // The sign is dropped here, -3 becoming 3, while clipsize above keeps its -1.
    EXPECT_EQ(w->clipslot, 3);
    EXPECT_EQ(w->ammoclass, 6);
    EXPECT_EQ(w->roundsPerShot, 1) << "a class with 0 units a shot uses 1";
    EXPECT_EQ(w->targetpitchmax, 30u * 11930464u);
    // The file gives the lower limit as a positive 10 and the record holds it negated, so it can
    // serve as the lower end of a signed range.
    EXPECT_EQ((int32_t)w->targetpitchmin, -10 * 11930464);
    // One value in the file gives both ends of the range, +45 and -45 degrees.
    EXPECT_EQ(w->targetyawrange[0], 45u * 11930464u);
    EXPECT_EQ((int32_t)w->targetyawrange[1], -45 * 11930464);
    // Fifteen characters and the closing zero fill the 16 bytes.
    EXPECT_STREQ(w->launchuserpoint, "muzzle_point_lo") << "kept to 16 bytes";
    EXPECT_STREQ(w->soundheadName, "HEAD");
    EXPECT_FLOAT_EQ(w->renderfov, 65.0f);
    EXPECT_EQ(w->weapon_class, 3) << "an unknown class word leaves it";
    EXPECT_EQ(w->loadout_selectable, 1);
    EXPECT_EQ(w->loadout_subclasses, 2);
    EXPECT_EQ(w->scope_max_zero, 8);
    EXPECT_EQ(w->zeroStep, 100);
    EXPECT_EQ(w->scope_max_mag, 6);
    // An unknown keyword is passed over in silence, unlike an unknown flag, class or character
    // word, which is reported.
    EXPECT_FALSE(Logged("unknownkey"));
}

TEST_F(WeaponDefTest, CarryMaximaAndAmmoClasses)
{
    Load("ammoclass_max_carry CLASS_9mm -120\n"
         "weapon W\nammoclass_max_carry class_power8 5\nammoclass CLASS_NONE 2\nend\n"
         "ammoclass_max_carry CLASS_BOGUS 3\n");
    // The maxima are one table shared by all weapons, so the line works outside a weapon block as
    // well as inside one. The sign is dropped: -120 is stored as 120.
    EXPECT_EQ(ammoclass_max_carry[9], 120);
    EXPECT_EQ(ammoclass_max_carry[29], 5);
    EXPECT_TRUE(
        Logged("weapon.def in item ammoclass_max_carry with param CLASS_BOGUS: unrecognized ammo class"))
        << Log();
    const WeaponType* w = wpn_GetType(1);
    // Class 0 is also what the lookup gives for a name it does not know, so CLASS_NONE is reported
    // like a misspelt class.
    EXPECT_EQ(w->ammoclass, 0);
    EXPECT_EQ(w->roundsPerShot, 2) << "no class: the units stay as written";
    EXPECT_TRUE(Logged("weapon.def: W in item ammoclass with param CLASS_NONE: unrecognized ammo class"));
    EXPECT_EQ(ammo_FindClass("CLASS_HP"), 2);
    EXPECT_EQ(ammo_FindClass("CLASS_AT4"), 21);
    EXPECT_EQ(ammo_FindClass("nope"), 0);
}

TEST_F(WeaponDefTest, AWeaponWithoutActionsGetsNineDefaults)
{
    Load("weapon Rifle\nend\n");
    const WeaponType* w = wpn_GetType(1);
    const ActionFunctionEntry* rows = act_FunctionTable();
    // Must stand in the order of the action indexes, since the loop pairs names[i] with
    // actions[i].
    const char* names[9] = { "idle", "emptyidle", "fire", "recoil", "reload", "empty", "switchto",
        "switchfrom", "switchrank" };
    for (int i = 0; i < WPN_ACTIONS; i++) {
        ASSERT_NE(w->actions[i], nullptr) << i;
        EXPECT_EQ(std::string(w->actions[i]->name), std::string("Rifle_") + names[i]);
        // Stays null when the function table has no row of that name, and the action must then
        // have no function either.
        ActionFn expected = nullptr;
        for (int r = 0; r < ACT_FUNCTION_COUNT; r++)
            if (rows[r].name && std::string(rows[r].name) == std::string("wpn_std_") + names[i])
                expected = rows[r].function;
        EXPECT_EQ(w->actions[i]->function, expected) << names[i];
        EXPECT_EQ(w->actions[i]->delaystart, 0);
        EXPECT_EQ(w->actions[i]->delay, 0);
    }
    EXPECT_TRUE(Logged("weapon.def: Rifle in item action with param fire: generating default action"))
        << Log();
}

TEST_F(WeaponDefTest, ActionBlocksAndCycleTicks)
{
    Load("weapon Gun\n"
         "action fire\ndelay 4\nend\n"
         "action recoil\ndelaystart 2\ndelay 3\nanim anim_wpn_recoil\nend\n"
         "action jump\n"
         "clipsize 8\n"
         "end\n");
    const WeaponType* w = wpn_GetType(1);
    ASSERT_NE(w->actions[WA_FIRE], nullptr);
    EXPECT_STREQ(w->actions[WA_FIRE]->name, "Gun_fire");
    EXPECT_EQ(w->clipsize, 8) << "lines after an action's end belong to the weapon";
    // The cycle is fire's delay plus recoil's delaystart and delay, 9 ticks here.
    EXPECT_EQ(w->cycleTicks, 4 + 2 + 3);
    // An invalid action opens no block, so the clipsize line after it goes to the weapon and the
    // one remaining end closes the weapon.
    EXPECT_TRUE(Logged("in item action with param jump: invalid action"));
    // The anim line fails without an animadm line, but recoil keeps the delays written beside it,
    // as the 9 ticks above show.
    EXPECT_TRUE(Logged("Error, need to define a anim adm")) << "an anim name needs the weapon's map";
}

TEST_F(WeaponDefTest, TheTableHoldsFiftyNineWeapons)
{
    std::string text;
    for (int i = 1; i <= 60; i++)
        text += "weapon W" + std::to_string(i) + "\nend\n";
    // Comes after the weapon that does not fit, to show that the read ends there and does not just
    // skip one block.
    text += "weapon Late\nend\n";
    EXPECT_EQ(Load(text), 1) << "the 60th record stops the read";
    // Record 0 is taken, so 60 records leave room for indexes 1 to 59.
    EXPECT_EQ(wpn_FindIndex("W59"), 59);
    EXPECT_EQ(wpn_FindIndex("W60"), -1);
    EXPECT_EQ(wpn_FindIndex("Late"), -1);
    EXPECT_TRUE(Logged("weapon.def: W60: need more space in table")) << Log();
}

TEST_F(WeaponDefTest, ReadStops)
{
    struct Case
    {
        const char* text;
        const char* report;
        // Both cases put X after the fault, so X missing from the table proves that the read
        // ended. The name "null" finds record 0, which may not be refilled, and gets the same
        // report as a full table.
        const char* missing; // a weapon the stop kept out
    } cases[] = {
        { "weapon null\nend\nweapon X\nend\n", "weapon.def: null: need more space in table", "X" },
        { "weapon A\nweapon X\nend\n", "weapon.def: A: weapon didn't have an end", "X" },
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(Load(c.text), 1) << c.text;
        EXPECT_TRUE(Logged(c.report)) << c.text << Log();
        EXPECT_EQ(wpn_FindIndex(c.missing), -1) << c.text;
    }
    // A record left open still has its nine actions.
    EXPECT_NE(wpn_GetType(1)->actions[WA_SWITCHRANK], nullptr);
}

TEST_F(WeaponDefTest, StrayEndAndNamelessWeapon)
{
    Load("end\nweapon\nclipsize 4\nend\nweapon W\nend\n");
    EXPECT_TRUE(Logged("weapon.def: unknown: missing end with weapon \"name\"")) << Log();
    EXPECT_EQ(wpn_FindIndex("W"), 1) << "a weapon without a name takes no record";
    // The clipsize 4 of the nameless block must not reach W, which keeps the default of 1.
    EXPECT_EQ(wpn_GetType(1)->clipsize, 1);
}

TEST_F(WeaponDefTest, ItemBindingMovesPastTakenIds)
{
    item_FreeDefs();
    wpn_ResetRun();
    ItemDef* d = item_NewDef();
    ASSERT_NE(d, nullptr);
    // Placed in the way of the second weapon. It has to exist before the load, because ids are
    // tested against the item table as it is then.
    d->id = 9902;
    memcpy(d->name, "crate", 6);
    wpn_ResetTable(); // record 0 takes 9900
    Load("weapon A\nend\nweapon B\nend\nweapon C\nend\n");
    // An id is 9900 plus the weapon's index plus an offset. B finds 9902 taken and raises the
    // offset to 1, so C gets 9900 + 3 + 1 = 9904.
    EXPECT_EQ(wpn_GetType(1)->itemType, 9901);
    EXPECT_EQ(wpn_GetType(2)->itemType, 9903) << "9902 belongs to an item of items.def";
    EXPECT_EQ(wpn_GetType(3)->itemType, 9904) << "the offset carries on";
    EXPECT_TRUE(Logged("weapon2: B unable to assign type_id 9902, item crate was there, trying higher"))
        << Log();
    // Once loaded, a later mission keeps the binding.
    wpn_ResetTable();
    Load("weapon A\nend\n");
    // Items are bound once until wpn_ResetRun is called. Resetting just the table gives new
    // records whose itemType stays 0.
    EXPECT_EQ(wpn_GetType(1)->itemType, 0);
}

TEST_F(WeaponDefTest, RecordChecksumIgnoresDeviceAndMachineState)
{
    Load("weapon W\nclipsize 30\nflags Auto\npos 1 2 3 4 5 6\nend\nweapon V\nclipsize 31\nend\n");
    uint32_t plain = wpn_RecordChecksum(1);
    EXPECT_NE(plain, 0u);
    // Record 0 and a record no weapon uses both give 0, so 0 means that there is no weapon to
    // compare.
    EXPECT_EQ(wpn_RecordChecksum(0), 0u);
    EXPECT_EQ(wpn_RecordChecksum(59), 0u);
    WeaponType* w = wpn_GetType(1);
    // What a graphics device and a mission's loads add.
    static int fake;
    w->gfx1 = w->gfx3 = w->gfx1alt = w->gfxhands = reinterpret_cast<ModelHeader*>(&fake);
    w->animObject = reinterpret_cast<AnimController*>(&fake);
    w->crosshair.texture = 7;
    w->sights[0].texture = 9;
    w->loadout_menu_textid = "elsewhere";
    w->actions[0] = nullptr;
    EXPECT_EQ(wpn_RecordChecksum(1), plain);
    EXPECT_NE(wpn_RecordChecksum(2), plain);
    uint32_t table = wpn_TableCrc();
    // The counterpart to the fields above: a change of one round in clipsize must show in both the
    // record's checksum and the table's.
    w->clipsize = 29;
    EXPECT_NE(wpn_RecordChecksum(1), plain);
    EXPECT_NE(wpn_TableCrc(), table);
    // The covered bytes start with category, rank, statid and clipsize, little-endian.
    uint8_t bytes[256];
    // The length is tested first so that the comparison below reads just bytes that were written.
    ASSERT_GT(wpn_RecordBytes(w, bytes, sizeof bytes), 16u);
    // Four 32-bit values in a row, so clipsize starts at byte 12. A change in this order would
    // change the checksum of every weapon.
    const uint8_t head[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 29, 0, 0, 0 };
    EXPECT_EQ(0, memcmp(bytes, head, 16));
}

TEST_F(WeaponDefTest, DropTablesAndAngles)
{
    std::string ammo = dir + "/ammo.def";
    ASSERT_TRUE(
        test_WriteFile(ammo, "ammo default\r\nvelocity 620\r\nend\r\nammo slow\r\nvelocity 620\r\nend\r\n"));
    // Loaded ahead of the weapons whose round_type names it. "slow" is the second record, hence
    // index 1.
    ASSERT_EQ(ammo_LoadDefs(ammo.c_str(), 0), 0);
    Load("weapon S\nflags Scoped\nround_type slow\nend\n"
         "weapon P\nround_type slow\nend\n"
         "weapon T\nflags Sighted\nround_type slow\nend\n");
    wpn_BuildDropTables();
    const WeaponType* s = wpn_GetType(1);
    EXPECT_EQ(s->round_type, 1);
    // 10 units a frame: 100 units is 10 frames, the drop 167 x (1 + ... + 10) = 9185.
    int32_t drop = -1;
    // The angle is atan(9185 / 6553600) = 0.0014015 radians, which as a share of a 2^32 turn is
    // 958029.
    EXPECT_EQ(wpn_DropAngle(s, 100 * 65536, &drop), 958029u);
    EXPECT_EQ(drop, 9185);
    EXPECT_EQ(s->dropTable[4], 958029u);
    EXPECT_EQ(s->dropTable[0], 0u);
    EXPECT_EQ(wpn_GetType(2)->dropTable[4], 0u) << "neither scoped nor sighted";
    EXPECT_EQ(wpn_GetType(3)->dropTable[4], 0u) << "sighted without a zero range";
    // Without a weapon the angle is 0, and the drop pointer may be null when the caller does not
    // want the distance.
    EXPECT_EQ(wpn_DropAngle(nullptr, 100 * 65536, nullptr), 0u);
}

TEST_F(WeaponDefTest, ModelsAndTheirPoints)
{
    // The starter rifle, built from its source the way the data build does.
    ASSERT_EQ(filestest_RunTool(std::string("modeltool build ") + KVQ_DATA_DIR
                  + "/models/wrifle.obj wrifle.3di > /dev/null"),
        0);
    gpm_Reset(0);
    // Registered before the load, because the soundfireloop line looks its trigger up by name.
    // "loop" finds "LOOP", so case does not matter.
    wsnd_AddTrigger("LOOP", 50);
    Load("weapon R\ngfx1 wrifle.3di\ngfx3 wrifle.3di nocheckdepth\ngfxhands missing.3di\nlaunchuserpoint "
         "muzzle\n"
         "soundfireloop loop\nsoundhead NOSUCH\naction fire\nparticleuserpoint barrel\nend\nend\n");
    // A value is planted so that the clearing done by wpn_BindModelPoints can be seen.
    LocalPlayer.sharedClips[3] = 5;
    wpn_BindModelPoints();
    EXPECT_EQ(LocalPlayer.sharedClips[3], 0) << "a mission starts with empty shared clips";
    const WeaponType* w = wpn_GetType(1);
    ASSERT_NE(w->gfx1, nullptr);
    EXPECT_EQ(w->gfx3, w->gfx1) << "one model, loaded once";
    EXPECT_EQ(w->gfxhands, nullptr);
    EXPECT_TRUE(Logged("weapon.def: R in item gfx3 with param wrifle.3di: gfx already loaded")) << Log();
    EXPECT_TRUE(Logged("weapon.def: R in item gfxhands with param missing.3di: load failed")) << Log();
    // Points are counted from 1, which leaves 0 to mean that none was found, as for the scope
    // point below.
    EXPECT_EQ(w->launchPointIndex, 4) << "stock, receiver, barrel, muzzle";
    EXPECT_EQ(w->scopePointIndex, 0);
    EXPECT_EQ(w->actions[WA_FIRE]->worldPoint, 3);
    EXPECT_EQ(w->actions[WA_FIRE]->viewPoint, 3);
    ASSERT_NE(w->soundfireloop, nullptr);
    EXPECT_STREQ(w->soundfireloop->name, "LOOP");
    EXPECT_EQ(w->soundhead, nullptr);
    EXPECT_STREQ(w->loadout_menu_textid, "R") << "an empty menu text becomes the weapon name";
    // Both start at 1, so a 0 in orFlags must have come from the call. The nocheckdepth of the
    // gfx3 line is used up by then.
    uint32_t orFlags = 1, mask = 1;
    gpm_PendingLoadFlags(&orFlags, &mask);
    EXPECT_EQ(orFlags, 0u) << "the depth flags apply to one load only";
    gpm_Reset(0);
}

TEST_F(WeaponDefTest, ActionDelaysFromTheWeaponsAnimations)
{
    // 30 frames at 31 a second: round(30 x 62.5 / 31) + 1 = 61 frames.
    ClipSpec clip;
    clip.fps = 31;
    clip.frames = 30;
    ASSERT_TRUE(badfix_Write(dir + "/fire.bad", clip));
    std::string fire = dir + "/fire.bad";
    const char* clips[] = { fire.c_str() };
    // All three names share one 61-frame clip. The recoil animation is left out on purpose, to
    // show that anim_reset stands in for it.
    AdmSourceLine lines[]
        = { { "anim_reset", clips, 1 }, { "anim_wpn_fire", clips, 1 }, { "anim_wpn_reload", clips, 1 } };
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(anim_WriteAdm(lines, 3, DEFKEY_ANIMMAP, &b), 0);
    ASSERT_TRUE(
        test_WriteFile(dir + "/gun.adm", std::string((const char*)bytebuf_GetData(&b), bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    // The animation system must be up before the load, since the animadm line builds the weapon's
    // map there and then.
    anim_Init();
    Load("weapon G\nanimadm " + dir
        + "/gun.adm\n"
          "action fire\nanim anim_wpn_fire\ndelaystart auto\ndelay auto\nend\n"
          "action reload\nanim anim_wpn_reload\ndelaystart 20\ndelay auto\nend\n"
          "action recoil\nanim anim_wpn_recoil\ndelaystart auto\ndelay auto\nend\n"
          "action empty\nanim anim_wpn_shiny\ndelaystart auto\ndelay auto\nend\n"
          "end\n"
          "weapon H\nanimadm "
        + dir + "/missing.adm\nend\n");
    const WeaponType* w = wpn_GetType(1);
    ASSERT_NE(w->animObject, nullptr) << Log();
    EXPECT_EQ(w->actions[WA_FIRE]->animIndex, 3);
    EXPECT_EQ(w->actions[WA_FIRE]->delaystart, 61);
    // An automatic delay is the clip length less delaystart, but just when the length is greater.
    // Here both are 61, so the whole length is used and not 0.
    EXPECT_EQ(w->actions[WA_FIRE]->delay, 61) << "one alternative: the length is not longer than delaystart";
    EXPECT_EQ(w->actions[WA_RELOAD]->delaystart, 20);
    // 61 - 20 = 41 frames, so delaystart and delay together span the clip once.
    EXPECT_EQ(w->actions[WA_RELOAD]->delay, 41) << "the length less delaystart";
    EXPECT_EQ(w->actions[WA_RECOIL]->delaystart, 61) << "the reset clip serves the ids the map leaves out";
    EXPECT_EQ(w->actions[WA_EMPTY]->delaystart, 0);
    EXPECT_EQ(w->actions[WA_EMPTY]->delay, 0);
    EXPECT_TRUE(Logged("weapon.def: G in item action with param anim_wpn_shiny: could not find anim"))
        << Log();
    EXPECT_TRUE(Logged("weapon.def: G in item action with param anim_wpn_fire: anim for action found"));
    EXPECT_EQ(w->cycleTicks, 61 + 61 + 61) << "fire delay, recoil delaystart and delay";
    EXPECT_EQ(wpn_GetType(2)->animObject, nullptr);
    EXPECT_TRUE(Logged("weapon.def: H in item animadm with param " + dir
        + "/missing.adm: failed to initialiaze anim object"))
        << Log();
    anim_Shutdown();
}

TEST_F(WeaponDefTest, MissionStartLogsTheTableCrc)
{
    Load("weapon Old\nend\nweapon Older\nend\n");
    std::string path = dir + "/next.def";
    // Written with its CR LF by hand, as this file goes past Load to the mission's own loader.
    ASSERT_TRUE(test_WriteFile(path, "weapon W\r\nclipsize 3\r\nend\r\n"));
    EXPECT_EQ(wpn_MissionLoad(path.c_str(), 0), 0);
    EXPECT_EQ(wpn_FindIndex("Older"), -1) << "the previous mission's table is gone";
    char line[64];
    // The CRC is worked out again from the loaded table and must equal the logged one, so nothing
    // may change a covered field between the load and this line. It is printed in lower-case hex
    // without leading zeros.
    snprintf(line, sizeof line, "Weapon Table CRC: %x", wpn_TableCrc());
    EXPECT_TRUE(Logged(line)) << Log();
    wpn_MissionFinish();
    EXPECT_EQ(wpn_GetType(1)->clipsize, 3);
}

TEST_F(WeaponDefTest, Lookups)
{
    Load("weapon A\nstatid 4\nend\nweapon B\nstatid 4\nend\n");
    // Both weapons carry statid 4, and the lower index wins.
    EXPECT_EQ(wpn_FindByStatId(4), wpn_GetType(1));
    EXPECT_EQ(wpn_FindByStatId(99), nullptr);
    EXPECT_EQ(wpn_FindByName("b"), wpn_GetType(2));
    EXPECT_EQ(wpn_IdOf(wpn_GetType(2)), 2);
    WeaponType outside {};
    // An id is found from where the record lies, so one outside the table gives -1.
    EXPECT_EQ(wpn_IdOf(&outside), -1);
    // An index outside the table gives 0, while a real weapon without ammunition gives -1. The two
    // cannot be treated alike.
    EXPECT_EQ(wpn_GetRoundType(60), 0);
    EXPECT_EQ(wpn_GetRoundType(-1), 0);
    EXPECT_EQ(wpn_GetRoundType(1), -1);
    struct Clamp
    {
        // The limits are compared as signed angles: -30 lies below -20 and is pulled up to it. The
        // call returns 1 when it had to change the angle, and 10, inside the range, comes back as
        // it was with 0.
        int32_t in, upper, lower, out, changed;
    } clamps[] = { { 10, 20, -20, 10, 0 }, { 30, 20, -20, 20, 1 }, { -30, 20, -20, -20, 1 } };
    for (const Clamp& c : clamps) {
        BinAngle a = (BinAngle)c.in;
        EXPECT_EQ(wpn_ClampAim(&a, (BinAngle)c.upper, (BinAngle)c.lower), c.changed);
        EXPECT_EQ((int32_t)a, c.out);
    }
}

} // namespace
