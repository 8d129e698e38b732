// Power-ups: "powerup.def" read into definitions (with the reports of its
// faults), and what touching one does: health by the kit's rules, the
// ammunition fills, the countdown and the appearances, the removal, and the
// save words restored.
#include "weapons/powerup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/errlog.h"
#include "core/netgame.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "weapons/action.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"

namespace {

class PowerUpTest : public ::testing::Test
{
protected:
    Dcb* person = nullptr;
    ItemDef* itemDef = nullptr;
    WeaponSlotSet set {};
    std::string dir;

    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("powerup");
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_SetRole(0, 1, 1);
        ASSERT_NE(item_NewDef(), nullptr); // definition 0 is never placed
        ItemDef* body = item_NewDef();
        body->kind = ITEM_PERSON;
        body->hp = 100;
        person = worldtest_PutObject(OItems, &OItemCount, body, 0, 0, 0);
        person->hit_points = 100;
        LocalPlayer.body = person;
        LocalPlayer.slots = &set;
        wpnslots_ClearAll(&set, person);
        itemDef = item_NewDef();
        itemDef->kind = ITEM_OBJECT;
        itemDef->attrib |= ITEMA_POWERUP;
        worldtest_Weapon(5, "WPN_RIFLE", 3, 1);
    }
    void TearDown() override
    {
        powerup_FreeDefs();
        worldtest_SetRole(0, 0, 0);
        worldtest_EndWorld();
    }
    int Load(const std::string& text)
    {
        const std::string path = dir + "/powerup.def";
        // The reader splits lines at CR LF, as the keyed files are written.
        std::string crlf;
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_TRUE(test_WriteFile(path, crlf));
        powerup_FreeDefs();
        return powerup_LoadDefs(path.c_str(), 0);
    }
    // A power-up object of the definition named, set up.
    Dcb* Place(const char* name)
    {
        memset(itemDef->class_params, 0, sizeof itemDef->class_params);
        memcpy(itemDef->class_params, name, strlen(name));
        Dcb* o = worldtest_PutObject(MItems, &MItemCount, itemDef, 0x10000, 0, 0);
        o->model = (ModelHeader*)&set; // any non-null model: shown
        itemDef->model_normal = o->model;
        powerup_Setup(o);
        return o;
    }
    void Frames(Dcb* o, int32_t n)
    {
        for (int32_t i = 0; i < n; i++) powerup_Think(o);
    }
};

const char kDefs[] = "powerup KIT\n"
                     "  hp 25\n"
                     "  respawn_time 10\n"
                     "  max_respawns 3\n"
                     "end\n"
                     "powerup FULLKIT\n"
                     "  hp -1\n"
                     "end\n"
                     "powerup AMMO\n"
                     "  ammo CLASS_556MM -1\n"
                     "  ammo CLASS_9mm 30\n"
                     "  weapon all\n"
                     "end\n"
                     "powerup VEST\n"
                     "  mana 50\n"
                     "end\n"
                     "powerup FULLVEST\n"
                     "  mana -1\n"
                     "end\n"
                     "powerup GUN\n"
                     "  weapon WPN_RIFLE\n"
                     "  respawn_time 5\n"
                     "end\n";

TEST_F(PowerUpTest, DefinitionsAreReadWithTheirDefaultActionsAndFaultsReported)
{
    ASSERT_EQ(Load(std::string(kDefs)
                  + "powerup A_NAME_LONGER_THAN_SIXTEEN\n"
                    "  powerup NESTED\n"
                    "  weapon WPN_NONE\n"
                    "  ammo CLASS_NONE 4\n"
                    "  action idle\n"
                    "  bogus 1\n"
                    "end\n"
                    "end\n"),
        0);
    ASSERT_EQ(PowerUpDefCount, 7);
    EXPECT_EQ(PowerUpDefsAllocated, 8); // eight "powerup" lines counted, the nested one too
    const PowerUpDef* kit = powerup_FindDef("kit");
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->hp, 25);
    EXPECT_EQ(kit->respawn_time, 10);
    EXPECT_EQ(kit->max_respawns, 3);
    ASSERT_NE(kit->pickup, nullptr);
    EXPECT_STREQ(kit->pickup->name, "powerup_pickup");
    EXPECT_EQ(kit->pickup->function, powerup_pickup);
    EXPECT_STREQ(kit->respawn->name, "powerup_respawn");
    EXPECT_EQ(kit->respawn->function, powerup_respawn);
    const PowerUpDef* ammo = powerup_FindDef("AMMO");
    EXPECT_EQ(ammo->ammo[6], -1); // CLASS_556MM
    EXPECT_EQ(ammo->ammo[9], 30); // CLASS_9mm
    EXPECT_EQ(ammo->weapon, -1); // "all"
    EXPECT_EQ(powerup_FindDef("GUN")->weapon, 5);
    // Sixteen characters of the name are kept.
    EXPECT_NE(powerup_FindDef("A_NAME_LONGER_TH"), nullptr);
    const std::string log = test_ReadFile("_errlog.txt");
    for (const char* report : { "definition missing end", "Weapon not found", "ammo class error", "Invalid for powerup",
             "unrecognized token", "definition missing start" })
        EXPECT_NE(log.find(report), std::string::npos) << report;
}

TEST_F(PowerUpTest, AnActionBlockOfTheDefinitionBecomesItsPickup)
{
    ASSERT_EQ(Load("powerup BOX\n  action pickup\n    function powerup_pickup\n  end\n  hp 5\nend\n"), 0);
    const PowerUpDef* d = powerup_FindDef("BOX");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->pickup->name, "BOX_pickup");
    EXPECT_EQ(d->pickup->function, powerup_pickup);
    EXPECT_EQ(d->hp, 5); // the block's "end" closed only the block
}

TEST_F(PowerUpTest, AKitAddsItsHitPointsOnlyBelowTheMaximumAndUncapped)
{
    ASSERT_EQ(Load(kDefs), 0);
    struct Case
    {
        int16_t before, after;
        int taken;
    };
    const Case cases[] = { { 100, 100, 0 }, { 60, 85, 1 }, { 90, 115, 1 } };
    for (const Case& c : cases) {
        Dcb* kit = Place("KIT");
        person->hit_points = c.before;
        powerup_Touch(person, kit);
        EXPECT_EQ(person->hit_points, c.after) << c.before;
        EXPECT_EQ(kit->model == nullptr, c.taken) << c.before;
        dcb_Remove(kit);
    }
    // "hp -1" heals to the maximum, and is refused at it.
    Dcb* full = Place("FULLKIT");
    person->hit_points = 100;
    powerup_Touch(person, full);
    EXPECT_NE(full->type_index, 0) << "taken at full health";
    person->hit_points = 30;
    powerup_Touch(person, full);
    EXPECT_EQ(person->hit_points, 100);
    EXPECT_EQ(full->type_index, 0) << "without a respawn time it leaves the world";
}

TEST_F(PowerUpTest, AKitComesBackAfter620FramesAndIsGoneAfterItsThirdAppearance)
{
    ASSERT_EQ(Load(kDefs), 0);
    Dcb* kit = Place("KIT");
    for (int32_t taking = 1; taking <= 3; taking++) {
        person->hit_points = 50;
        powerup_Touch(person, kit);
        ASSERT_EQ(person->hit_points, 75) << taking;
        if (taking == 3) break;
        EXPECT_EQ(kit->model, nullptr);
        // Touched again while hidden: nothing.
        powerup_Touch(person, kit);
        EXPECT_EQ(person->hit_points, 75);
        Frames(kit, 619);
        EXPECT_EQ(kit->model, nullptr) << taking;
        Frames(kit, 1);
        EXPECT_EQ(kit->model, itemDef->model_normal) << taking;
        EXPECT_EQ(powerup_State(kit)->countdown, -1);
    }
    EXPECT_EQ(kit->type_index, 0) << "the third taking removes it";
}

TEST_F(PowerUpTest, TheCanFillsOneReserveAndAddsToAnotherAndAllGivesNoWeapon)
{
    ASSERT_EQ(Load(kDefs), 0);
    ammo_SetCount(10, 6, person);
    ammo_SetCount(5, 9, person);
    powerup_Touch(person, Place("AMMO"));
    EXPECT_EQ(ammo_GetCount(6, person), 1000); // the fixture's carry limit
    EXPECT_EQ(ammo_GetCount(9, person), 35);
    for (const WeaponSlot& s : set.slots) EXPECT_EQ(s.type, nullptr);
    // A named weapon goes into the local player's set.
    powerup_Touch(person, Place("GUN"));
    EXPECT_NE(wpnslots_FindByType(wpn_GetType(5), &set), nullptr);
}

TEST_F(PowerUpTest, AVestAddsManaOrFillsItAndAPersonWithoutManaGetsNone)
{
    ASSERT_EQ(Load(kDefs), 0);
    person->mana = 10;
    powerup_Touch(person, Place("VEST"));
    EXPECT_EQ(person->mana, 60);
    powerup_Touch(person, Place("FULLVEST"));
    EXPECT_EQ(person->mana, 1000); // the fixture's carry limit
    person->mana = -1; // no mana at all
    powerup_Touch(person, Place("VEST"));
    EXPECT_EQ(person->mana, -1);
}

TEST_F(PowerUpTest, TheSaveWordsKeepAHiddenKitHiddenWithItsCountdown)
{
    ASSERT_EQ(Load(kDefs), 0);
    Dcb* kit = Place("KIT");
    person->hit_points = 50;
    powerup_Touch(person, kit);
    Frames(kit, 20);
    int32_t words[POWERUP_SAVED_WORDS];
    powerup_SaveWords(kit, words);
    EXPECT_EQ(words[0], 600);
    EXPECT_EQ(words[1], 2);
    // A load puts the mission's objects back as placed, then restores.
    kit->model = itemDef->model_normal;
    powerup_State(kit)->countdown = -1;
    powerup_Restore(kit, words, 0);
    EXPECT_EQ(kit->model, nullptr);
    EXPECT_EQ(powerup_State(kit)->countdown, 600);
    EXPECT_EQ(powerup_State(kit)->appearances, 2);
    Frames(kit, 600);
    EXPECT_EQ(kit->model, itemDef->model_normal);
    // A damaged count is taken as none running.
    const int32_t bad[POWERUP_SAVED_WORDS] = { -7, -9 };
    powerup_Restore(kit, bad, 0);
    EXPECT_EQ(powerup_State(kit)->countdown, -1);
    EXPECT_EQ(powerup_State(kit)->appearances, -1);
    EXPECT_EQ(kit->model, itemDef->model_normal);
}

TEST_F(PowerUpTest, AnObjectNamingNoDefinitionIsRemoved)
{
    ASSERT_EQ(Load(kDefs), 0);
    Dcb* o = Place("NOSUCH");
    EXPECT_EQ(o->type_index, 0);
}

// The state the server sends when a kit is taken or comes back: one byte
// after the value 20 (1 shown, 0 taken); a client hides or shows its copy
// and cannot take a hidden one.
TEST_F(PowerUpTest, TheServersStateHidesAndShowsAClientsCopy)
{
    ASSERT_EQ(Load(kDefs), 0);
    Dcb* kit = Place("KIT");
    EXPECT_EQ(itemDef->netstate_handler, powerup_NetState) << "set-up binds the class part";
    uint8_t b[4] = {};
    int32_t used = 0;
    // The server packs what it shows.
    ASSERT_EQ(netstate_Run(powerup_NetState, b, 4, kit, NETSTATE_SERVER_PACK, 20, nullptr, &used), 0);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(b[0], 1);
    person->hit_points = 50;
    powerup_Touch(person, kit);
    ASSERT_EQ(kit->model, nullptr);
    ASSERT_EQ(netstate_Run(powerup_NetState, b, 4, kit, NETSTATE_SERVER_PACK, 20, nullptr, &used), 0);
    EXPECT_EQ(b[0], 0);

    // A client: the server's "taken" hides a shown kit, and a touch then
    // takes nothing; "shown" brings it back and it can be taken.
    worldtest_SetRole(1, 0, 1);
    Dcb* copy = Place("KIT");
    const uint8_t taken[] = { 0x00 }, shown[] = { 0x01 }, bad[] = { 0x02 }, longer[] = { 0x01, 0x00 };
    uint8_t in[2];
    memcpy(in, taken, 1);
    ASSERT_EQ(netstate_Run(powerup_NetState, in, 1, copy, NETSTATE_CLIENT_UNPACK, 20, nullptr, &used), 0);
    EXPECT_EQ(copy->model, nullptr);
    person->hit_points = 50;
    powerup_Touch(person, copy);
    EXPECT_EQ(person->hit_points, 50) << "a hidden kit gives nothing";
    Frames(copy, 700);
    EXPECT_EQ(copy->model, nullptr) << "a client runs no countdown: it waits for the server";
    memcpy(in, shown, 1);
    ASSERT_EQ(netstate_Run(powerup_NetState, in, 1, copy, NETSTATE_CLIENT_UNPACK, 20, nullptr, &used), 0);
    EXPECT_EQ(copy->model, itemDef->model_normal);
    powerup_Touch(person, copy);
    EXPECT_EQ(person->hit_points, 75);
    // Refused: another value, a byte beyond 0 and 1, a part of two bytes.
    memcpy(in, shown, 1);
    EXPECT_EQ(netstate_Run(powerup_NetState, in, 1, kit, NETSTATE_CLIENT_UNPACK, 1, nullptr, &used), -1);
    memcpy(in, bad, 1);
    EXPECT_EQ(netstate_Run(powerup_NetState, in, 1, kit, NETSTATE_CLIENT_UNPACK, 20, nullptr, &used), -1);
    int32_t v = -1;
    EXPECT_EQ(powerup_ReadNetState(longer, 2, &v), -1);
    EXPECT_EQ(powerup_ReadNetState(taken, 0, &v), -1);
    EXPECT_EQ(kit->model, nullptr) << "refused states change nothing";
}

} // namespace
