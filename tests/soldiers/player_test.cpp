// The local player: set-up at mission start, weapon keys and cycling, the
// soldier's commands, movement bits, grenade strength and the restart rule.
#include "soldiers/player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/math.h"
#include "core/netgame.h"
#include "hud/overlay.h"
#include "mp/client.h"
#include "mp/scobject.h"
#include "soldiers/troop.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "weapons/action.h"
#include "weapons/ctrltype.h"
#include "weapons/objwords.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// What the player asked of the modules behind its hooks.
struct Calls
{
    // Hook calls in the order they came, one string each, so a test can check both what was called
    // and in what sequence.
    std::vector<std::string> log;
    // Stays -1 until the trigger hook runs, which a real strength of 0 could not be confused with.
    int32_t strength = -1;
    int32_t stance = 0;
    int refuse = 0;
};
// Global because the hook lambdas capture nothing and so cannot reach the fixture; SetUp replaces
// it with a fresh Calls for each test.
Calls g_calls;

// Builds one log entry: the word alone, or the word and the weapon's name when the slot holds a
// type, as in "fire RIFLE". A null slot or an empty one gives just the word.
void Note(const char* what, const WeaponSlot* slot)
{
    std::string s = what;
    if (slot && slot->type) s += std::string(" ") + slot->type->name;
    g_calls.log.push_back(s);
}

// Stands in for a finished weapon switch: it copies the pending slot and its weapon id into the
// body's weapon words, where the current slot is kept. It returns 0 and changes nothing when the
// body has no weapon words or no slot is pending.
int HandOverNow()
{
    ObjWeaponWords* w = objw_Of(LocalPlayer.body);
    if (!w || !LocalPlayer.pendingSlot) return 0;
    w->currentSlot = LocalPlayer.pendingSlot;
    w->weaponIndex = wpn_IdOf(LocalPlayer.pendingSlot->type);
    return 1;
}

// Common ground for the tests that need a world. SetUp leaves a running world with two
// definitions, recording hooks and an empty weapon list, but no body; a test adds weapons, names
// and a body and then calls player_initPlayer, which reads all three.
class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        math_InitSinTable();
        worldtest_SetRole(0, 1, 1);
        KeepWeapons = 0;
        // Grenade holds are measured back from this tick. It must exceed the longest hold tested
        // (200), because a start tick of 0 means that no grenade is held.
        CommandTick = 1000;
        // A body made with owner 9 is therefore the local player's; another owner id makes it
        // somebody else's.
        LocalNetPlayerId = 9;
        g_calls = Calls();
        PlayerStart = PlayerStartInfo{ 5, 0, "", nullptr, 0, 0.0f, 0 };
        // Zeroed first, so that a hook not assigned below is null rather than garbage.
        PlayerHooks h = {};
        h.requestFire = [](WeaponSlot* s) {
            Note("fire", s);
            return 1;
        };
        h.pullTrigger = [](WeaponSlot* s, int32_t, int32_t strength) {
            Note("trigger", s);
            g_calls.strength = strength;
            return 1;
        };
        h.requestReload = [](WeaponSlot* s) {
            Note("reload", s);
            return 1;
        };
        // The weapon state machine's switch, short-cut: the pending slot
        // takes over at once.
        h.requestSwitchRank = [](WeaponSlot*) { return HandOverNow(); };
        h.requestSwitchFrom = [](WeaponSlot*) { return HandOverNow(); };
        h.sendStance = [](int32_t stance) { g_calls.stance = stance; };
        h.noWeaponSound = []() { Note("noweapon", nullptr); };
        h.use = [](Dcb*) { Note("use", nullptr); };
        h.scrollLockOff = []() { Note("scrolllock", nullptr); };
        h.zeroSound = []() { Note("zero", nullptr); };
        h.zoomSound = []() { Note("zoom", nullptr); };
        player_SetHooks(&h);
        // Definition 0 is never placed; people and things use 1.
        ASSERT_NE(item_NewDef(), nullptr);
        ASSERT_NE(item_NewDef(), nullptr);
    }
    void TearDown() override
    {
        player_SetHooks(nullptr);
        // Names() leaves weaponNames pointing into this fixture's own string, which is destroyed
        // after the test, so the pointer must not outlive it. KeepWeapons below is reset for a
        // like reason: a restart test can leave it at 1, and the next set-up would then keep old
        // slots.
        PlayerStart = PlayerStartInfo{ 5, 0, "", nullptr, 0, 0.0f, 0 };
        worldtest_SetRole(0, 0, 0);
        KeepWeapons = 0;
        worldtest_EndWorld();
    }
    // Registers a weapon with a clip of 10. With 60 start rounds, set-up fills the clip and leaves
    // 50 in the reserve of its ammunition class. Class 0 makes a weapon that uses no rounds per
    // shot.
    WeaponType* Weapon(int32_t id, const char* name, int32_t category, int32_t rank, int32_t weaponClass,
        int32_t startrounds, int32_t ammoclass = 6)
    {
        WeaponType* w = worldtest_Weapon(id, name, category, rank);
        w->clipsize = 10;
        w->ammoclass = ammoclass;
        w->roundsPerShot = ammoclass ? 1 : 0;
        w->weapon_class = weaponClass;
        w->startrounds = startrounds;
        return w;
    }
    // An object of definition 1 placed in slot i of a pool.
    static Dcb* PlaceAt(Dcb* pool, int32_t i, int32_t* used)
    {
        Dcb* o = &pool[i];
        o->type_index = 1;
        o->def = &ItemDefs[1];
        // The count must cover the highest slot in use and is only ever raised, so bodies may be
        // placed in any order; Body(3, ...) alone makes it 4 and leaves slots 0 to 2 unplaced.
        if (*used < i + 1) *used = i + 1;
        return o;
    }
    // A player body owned by `owner` in people slot i.
    Dcb* Body(int32_t i, uint32_t owner)
    {
        Dcb* d = PlaceAt(OItems, i, &OItemCount);
        // Starts inactive so that a test can see set-up clear the flag on the body it picks.
        d->flags = DCB_PLAYER_BODY | DCB_INACTIVE;
        objw_Of(d)->ownerId = owner;
        return d;
    }
    // The weapon-name list of the profile: names separated by NUL.
    void Names(const std::vector<std::string>& names)
    {
        // The buffer starts as 600 NUL bytes, so each name ends in a NUL without one being
        // written, and the rest stays zero after the last name. The names with their separators
        // must fit in 600 bytes, since the copy below does not check.
        list.assign(600, '\0');
        size_t at = 0;
        for (const std::string& n : names) {
            memcpy(&list[at], n.c_str(), n.size());
            // Steps over the name and one NUL: after "RIFLE" the next name starts at offset 6.
            at += n.size() + 1;
        }
        // Points into the member string, so a later call to Names() rewrites what PlayerStart
        // refers to. The byte count is the whole buffer, not the length of the names.
        PlayerStart.weaponNames = list.data();
        PlayerStart.weaponNamesBytes = (int32_t)list.size();
    }
    // Slots are numbered category * 18 + rank: category 3, rank 0 is slot 54, category 2, rank 4
    // is slot 40.
    WeaponSlot* Slot(int32_t i) { return &LocalPlayer.slots->slots[i]; }
    WeaponSlot* Current() { return player_CurrentSlot(); }
    std::string list;
};

TEST_F(PlayerTest, InitFindsTheBodyByOwnerId)
{
    // Another player's body in a lower slot, so that taking the first player body found would fail
    // the test.
    Body(1, 7);
    Dcb* mine = Body(3, 9);
    // Binding the control type to definition 1, which the bodies use, is what the controlHandler
    // and controlPerPass checks below depend on.
    ctrltype_Bind("troop", &ItemDefs[1]);
    Weapon(1, "RIFLE", 3, 0, WCLASS_PRIMARY, 60);
    Names({ "RIFLE" });
    PlayerStart.characterType = 7;
    PlayerStart.faceNumber = 2;
    PlayerStart.name = "Ann";
    PlayerStart.radarStart = 0.75f;
    PlayerStart.missionFlags = 0x400000;
    ASSERT_EQ(player_initPlayer(), 1);
    EXPECT_EQ(LocalPlayer.body, mine);
    EXPECT_EQ(mine->char_class, 7);
    EXPECT_EQ(objw_Of(mine)->faceNumber, 2);
    EXPECT_STREQ(mine->name, "Ann");
    // 16.16 fixed point: 0.7 * 65536 is 45875.2, cut to 45875.
    EXPECT_EQ(objw_Of(mine)->halfExtents[2], 45875);
    EXPECT_EQ(mine->flags & DCB_INACTIVE, 0u);
    EXPECT_EQ(LocalPlayer.radarRange, 16384) << "1 - 0.75";
    EXPECT_EQ(LocalPlayer.nightVision, 1);
    EXPECT_EQ(LocalPlayer.dotSize, 1);
    EXPECT_EQ(LocalPlayer.currentIndex, 54);
    EXPECT_EQ(LocalPlayer.slots, &LocalSlotSet);
    EXPECT_EQ(Current(), Slot(54));
    EXPECT_EQ(Slot(54)->clipRounds, 10);
    EXPECT_EQ(LocalPlayer.reserves[6], 50) << "start rounds less the filled clip";
    EXPECT_EQ(LocalPlayer.controlHandler, troop_Command) << "the body's control type";
    EXPECT_EQ(LocalPlayer.controlPerPass, troop_PassEnd);
    std::string log = test_ReadFile("_errlog.txt");
    EXPECT_NE(log.find("player_initPlayer: not using net weapon slots"), std::string::npos);
    EXPECT_NE(log.find("player_initplayer: loading all weapons for dev"), std::string::npos);
}

TEST_F(PlayerTest, InitWithoutABodyFails)
{
    // The one body present belongs to player 7, so the search for owner 9 finds nothing and
    // LocalPlayer.body stays null. The same process can then be set up successfully once a
    // matching body exists.
    Body(1, 7);
    EXPECT_EQ(player_initPlayer(), 0);
    EXPECT_EQ(LocalPlayer.body, nullptr);
    // One minus -3.0 is 4.0, beyond the upper limit, so the range becomes 1.0, which is 65536 in
    // fixed point.
    PlayerStart.radarStart = -3.0f;
    Body(2, 9);
    ASSERT_EQ(player_initPlayer(), 1);
    EXPECT_EQ(LocalPlayer.radarRange, 65536) << "kept within 0.0625 .. 1.0";
}

// Adds a local body carrying five weapons: PISTOL in slot 36, SIDE2 in 40, RIFLE in 54, FLARE in
// 55 and SMOKE in 56. Each has its own ammunition class, so emptying one reserve leaves the others
// alone. Tests start with the rifle in hand.
class WeaponKeys : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        Body(0, 9);
        Weapon(1, "RIFLE", 3, 0, WCLASS_PRIMARY, 40);
        Weapon(2, "FLARE", 3, 1, WCLASS_ACCESSORY, 0, 7); // no rounds
        Weapon(3, "SMOKE", 3, 2, WCLASS_ACCESSORY, 5, 8);
        Weapon(4, "PISTOL", 2, 0, WCLASS_SECONDARY, 0, 9);
        Weapon(5, "SIDE2", 2, 4, WCLASS_ACCESSORY, 3, 10);
        Names({ "RIFLE", "FLARE", "SMOKE", "PISTOL", "SIDE2" });
        ASSERT_EQ(player_initPlayer(), 1);
        ASSERT_EQ(Current(), Slot(54));
        // Drops whatever set-up itself recorded, so that the tests can compare the log with their
        // own calls alone.
        g_calls.log.clear();
    }
};

TEST_F(WeaponKeys, TheKeyOfTheCategoryInHandCyclesToTheNextRankWithAmmunition)
{
    // The command's offset from TCMD_WEAPON_1 is the category less one. The search starts after
    // the rank in hand: from 54 it passes 55, which has no rounds, and stops at 56.
    troop_Command(TCMD_WEAPON_1 + 2, 0, 0, 0, 0); // category 3
    EXPECT_EQ(LocalPlayer.currentIndex, 56) << "rank 1 has no rounds, rank 2 has";
    EXPECT_EQ(LocalPlayer.pendingSlot, Slot(56));
    EXPECT_EQ(Current(), Slot(56)) << "the switch hands over";
    troop_Command(TCMD_WEAPON_1 + 2, 0, 0, 0, 0);
    EXPECT_EQ(LocalPlayer.currentIndex, 54) << "wraps to rank 0: a primary weapon";
}

TEST_F(WeaponKeys, AnEmptyPrimaryOrSecondaryIsTakenAnotherCategorysFirstUsable)
{
    // Both clip and reserve are emptied, so the pistol has nothing to shoot. It is still chosen
    // because it is a secondary weapon; an accessory in the same state, like the flare, is passed
    // over by a weapon key.
    Slot(36)->clipRounds = 0;
    LocalPlayer.reserves[9] = 0;
    troop_Command(TCMD_WEAPON_1 + 1, 0, 0, 0, 0); // category 2, slot 36 holds the pistol
    EXPECT_EQ(LocalPlayer.currentIndex, 36);
    // Slot 36 + 1 has nothing; a key aimed at an empty accessory searches on.
    player_SelectCategory(2 * 18 + 4);
    EXPECT_EQ(LocalPlayer.currentIndex, 40) << "in hand already: the search starts after the current rank";
    // Category 7 covers slots 126 to 143, none of them filled, so the search ends without a weapon
    // and the sound hook is called.
    troop_Command(TCMD_WEAPON_1 + 6, 0, 0, 0, 0); // category 7 is empty
    EXPECT_EQ(g_calls.log.back(), "noweapon");
}

TEST_F(WeaponKeys, AWeaponKeyWaitsWhileTheWeaponOfThatCategoryReloads)
{
    // The reload state belongs to the slot in hand. It holds up a key of the same category, which
    // would cycle away from the reloading weapon, but not a key for a different category.
    Current()->state = WA_RELOAD;
    troop_Command(TCMD_WEAPON_1 + 2, 0, 0, 0, 0);
    EXPECT_EQ(LocalPlayer.currentIndex, 54);
    troop_Command(TCMD_WEAPON_1 + 1, 0, 0, 0, 0);
    EXPECT_EQ(LocalPlayer.currentIndex, 36) << "another category is taken";
}

TEST_F(WeaponKeys, LockedInputIgnoresWeaponChoiceFireAndReload)
{
    LocalPlayer.inputLocked = 1;
    // The commands return 1, meaning handled, although they do nothing; the empty log and the
    // unchanged index are what show that they were ignored.
    EXPECT_EQ(troop_Command(TCMD_WEAPON_1 + 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(troop_Command(TCMD_FIRE, 0, 0, 0, 0), 1);
    EXPECT_EQ(troop_Command(TCMD_RELOAD, 0, 0, 0, 0), 1);
    EXPECT_EQ(LocalPlayer.currentIndex, 54);
    EXPECT_TRUE(g_calls.log.empty());
    LocalPlayer.moveRequest = MOVE_LEFT;
    // The lock is lifted at the end of the pass, not when the key command arrives, so moveRequest
    // has to be set before this call.
    troop_PassEnd();
    EXPECT_EQ(LocalPlayer.inputLocked, 0) << "any movement request unlocks";
}

TEST_F(WeaponKeys, CyclingVisitsEveryFilledSlotWithoutAmmunitionTest)
{
    troop_Command(TCMD_CYCLE, 0, 0, 0, 0);
    EXPECT_EQ(LocalPlayer.currentIndex, 55) << "FLARE has no rounds but cycling takes it";
    // A last argument of 1 reverses the direction. Going back from 54 passes the empty slots 53 to
    // 41 and lands on SIDE2 in slot 40, across the category boundary.
    troop_Command(TCMD_CYCLE, 0, 0, 0, 1);
    EXPECT_EQ(LocalPlayer.currentIndex, 54);
    troop_Command(TCMD_CYCLE, 0, 0, 0, 1);
    EXPECT_EQ(LocalPlayer.currentIndex, 40);
}

TEST_F(WeaponKeys, FireAndReloadReachTheCurrentSlot)
{
    troop_Command(TCMD_FIRE, 0, 0, 0, 0);
    troop_Command(TCMD_RELOAD, 0, 0, 0, 0);
    EXPECT_EQ(g_calls.log.size(), 1u) << "a full clip is not reloaded";
    // The recording hook moves no rounds, so the clip still holds 3 after the accepted reload. The
    // second request is therefore refused for the empty reserve and not for a full clip.
    Current()->clipRounds = 3;
    troop_Command(TCMD_RELOAD, 0, 0, 0, 0);
    LocalPlayer.reserves[6] = 0;
    troop_Command(TCMD_RELOAD, 0, 0, 0, 0);
    std::vector<std::string> expected = { "fire RIFLE", "reload RIFLE" };
    EXPECT_EQ(g_calls.log, expected);
}

TEST_F(WeaponKeys, SpecialWeaponAndBack)
{
    LocalPlayer.specialSlot = Slot(56);
    troop_Command(TCMD_TO_SPECIAL, 0, 0, 0, 0);
    EXPECT_EQ(Current(), Slot(56));
    EXPECT_EQ(LocalPlayer.slotBeforeSpecial, Slot(54));
    // Repeating the command must not store the special slot as the one to return to, or the way
    // back to slot 54 would be lost.
    troop_Command(TCMD_TO_SPECIAL, 0, 0, 0, 0); // already there
    EXPECT_EQ(LocalPlayer.slotBeforeSpecial, Slot(54));
    troop_Command(TCMD_FROM_SPECIAL, 0, 0, 0, 0);
    EXPECT_EQ(Current(), Slot(54));
    EXPECT_EQ(LocalPlayer.slotBeforeSpecial, nullptr);
}

TEST_F(WeaponKeys, PickUpAndDrop)
{
    // Static so that the capture-free lambdas below can write to them. They keep their values
    // between calls, hence the explicit reset to -1 before use.
    static int32_t picked, dropMode, dropWeapon, dropItem;
    static FixedVec dropAt;
    // Starts from the hooks already installed and replaces two of them, so the instant weapon
    // switch from SetUp keeps working.
    PlayerHooks h = *player_Hooks();
    h.sendPickUp = [](int32_t index) { picked = index; };
    h.sendDrop = [](Dcb*, int32_t item, int32_t weapon, const FixedVec* at, BinAngle, BinAngle, int32_t mode) {
        dropItem = item;
        dropWeapon = weapon;
        dropAt = *at;
        dropMode = mode;
    };
    player_SetHooks(&h);
    picked = dropMode = -1;
    Weapon(6, "SHOTGUN", 5, 0, WCLASS_PRIMARY, 8);
    Dcb* lying = PlaceAt(MItems, 4, &MItemCount);
    // Weapon 6 has category 5 and rank 0, so picking it up must fill slot 5 * 18 = 90.
    objw_Of(lying)->currentWeaponId = 6;
    EXPECT_EQ(player_PickUpWeapon(&OItems[1], lying), 0) << "only the local body picks up";
    objw_Of(lying)->taken = 1;
    EXPECT_EQ(player_PickUpWeapon(LocalPlayer.body, lying), 0) << "already taken";
    objw_Of(lying)->taken = 0;
    EXPECT_EQ(player_PickUpWeapon(LocalPlayer.body, lying), 1);
    EXPECT_EQ(Slot(90)->type, &WeaponTable[6]);
    // People come before moving objects in the shared numbering, so entry 4 of MItems is offset by
    // DCB_OITEMS.
    EXPECT_EQ(picked, DCB_OITEMS + 4) << "the object's index over all pools";
    EXPECT_EQ(LocalPlayer.pendingSlot, Slot(90));

    Dcb* f = LocalPlayer.body;
    // Positions are 16.16 fixed point. With yaw 0, ahead is +x, so a body at 10 units drops the
    // weapon at 11 and y stays 0.
    f->place.x = 10 << 16;
    f->flags |= DCB_INDOORS;
    WeaponTable[6].itemType = 9906;
    EXPECT_EQ(player_DropWeapon(LocalPlayer.body), 1);
    EXPECT_EQ(dropWeapon, 6) << "the pending weapon is the one dropped";
    EXPECT_EQ(dropItem, 9906);
    EXPECT_EQ(dropMode, 3);
    EXPECT_EQ(dropAt.x, 11 << 16) << "one unit ahead along the yaw";
    EXPECT_EQ(dropAt.y, 0);
    WeaponTable[6].flags = WF_NOTDROPABLE;
    // Put back to -1 so that the last check proves the drop hook was not called again.
    dropMode = -1;
    EXPECT_EQ(player_DropWeapon(LocalPlayer.body), 0);
    EXPECT_EQ(dropMode, -1);
}

// On a client the server's SC_PERSON_PAIR {our body, a weapon lying there}
// is our own pick-up of it; another person's pair, a pair naming no moving
// object or a short one changes nothing.
TEST_F(WeaponKeys, TheServersPairGivesOurBodyTheWeapon)
{
    static int32_t picked;
    PlayerHooks h = *player_Hooks();
    h.sendPickUp = [](int32_t index) { picked = index; };
    player_SetHooks(&h);
    Weapon(6, "SHOTGUN", 5, 0, WCLASS_PRIMARY, 8);
    Dcb* lying = PlaceAt(MItems, 4, &MItemCount);
    objw_Of(lying)->currentWeaponId = 6;
    // The pair message is tested in the client role, whereas the fixture set the player up in
    // another one; the role is put back at the end of the test.
    worldtest_SetRole(1, 0, 0);
    Dcb* body = LocalPlayer.body;
    body->flags |= DCB_PLAYER_BODY;
    body->owner_slot = (uint8_t)Client.playerNumber;
    const uint32_t own = (uint32_t)dcb_NetIndex(body), item = (uint32_t)dcb_NetIndex(lying);
    const struct
    {
        uint32_t person, object;
        int32_t length;
        // The object index expected at the pick-up hook, or -1 when the message must be ignored.
        int32_t picked;
    } cases[] = {
        { own == 1 ? 2u : 1u, item, 8, -1 }, // another person
        { own, own, 8, -1 }, // a person is no weapon
        { own, 2000, 8, -1 }, // a static object
        { own, item, 7, -1 },
        { own, item, 8, (int32_t)item },
    };
    // The accepted pair comes last because it fills slot 90. The rejected ones before it thus run
    // against a weapon that is still lying there. A length of 7 is one byte short of the two
    // 4-byte ids.
    for (const auto& c : cases) {
        picked = -1;
        uint8_t b[8];
        memcpy(b, &c.person, 4);
        memcpy(b + 4, &c.object, 4);
        scobj_OnPersonPair(nullptr, b, c.length);
        EXPECT_EQ(picked, c.picked) << c.person << " " << c.object << " " << c.length;
    }
    EXPECT_EQ(Slot(90)->type, &WeaponTable[6]);
    worldtest_SetRole(0, 1, 1);
}

TEST_F(WeaponKeys, CheatCommands)
{
    LocalPlayer.reserves[6] = 1;
    Slot(54)->clipRounds = 2;
    troop_Command(TCMD_REFILL, 0, 0, 0, 0);
    EXPECT_EQ(Slot(54)->clipRounds, 10);
    // The rifle starts with 40 rounds; 10 go into the clip and 30 into the reserve, whatever was
    // left before.
    EXPECT_EQ(LocalPlayer.reserves[6], 30) << "start rounds less the clip";
    ammoclass_max_carry[6] = 500;
    troop_Command(TCMD_INFAMMO, 0, 0, 0, 0);
    EXPECT_TRUE(GameRuleFlags & RULE_INFINITE_AMMO);
    // While the rule is on, the count reported is the most that can be carried of the class, not
    // the reserve, which is still 30.
    EXPECT_EQ(ammo_GetCount(6, LocalPlayer.body), 500);
    troop_Command(TCMD_INFAMMO, 0, 0, 0, 0);
    EXPECT_FALSE(GameRuleFlags & RULE_INFINITE_AMMO);
    troop_Command(TCMD_HEALTH, 0, 0, 0, 0);
    EXPECT_EQ(LocalPlayer.body->hit_points, 0x4000);
    troop_Command(TCMD_TOGGLE, 0, 0, 0, 0);
    // Compares the whole word, so it also fails if the infinite-ammunition bit was left set.
    EXPECT_EQ(GameRuleFlags, RULE_TOGGLE_123);
}

TEST_F(WeaponKeys, ViewSettingCommandsStepAndWrap)
{
    // A command repeated once per entry in steps, with the setting checked after each. The cases
    // share state and run in order: the scope scale goes from 128, its lower end, to 500, which
    // one step up takes to the limit of 511, and a step down of 16 then gives 495.
    struct Case
    {
        int32_t command, arg1, reverse;
        int32_t* value;
        std::vector<int32_t> steps;
    } cases[] = {
        { TCMD_DOTSIZE, 0, 0, &LocalPlayer.dotSize, { 2, 0, 1 } },
        { TCMD_HUDDETAIL, 0, 0, &TroopView.hudDetail, { 1, 2, 3, 0 } },
        { TCMD_MAP, 0, 0, &MapViewMode, { 1, 2, 0, 1 } },
        { TCMD_NVG, 0, 0, &LocalPlayer.nightVision, { 1, 0 } },
        { TCMD_SCOPESCALE, 0, 1, &TroopView.scopeScale, { 128 } },
        { TCMD_SCOPESCALE, 500, 0, &TroopView.scopeScale, { 500 } },
        { TCMD_SCOPESCALE, 0, 0, &TroopView.scopeScale, { 511, 511 } },
        { TCMD_SCOPESCALE, 0, 1, &TroopView.scopeScale, { 495 } },
    };
    // Fixes the starting values the expected steps count from; dot size and night vision start
    // from what player set-up gave them.
    TroopView = { 0, 128 };
    MapViewMode = 0;
    for (const Case& c : cases)
        for (int32_t expected : c.steps) {
            troop_Command(c.command, c.arg1, 0, 0, c.reverse);
            EXPECT_EQ(*c.value, expected) << c.command;
        }
    LocalPlayer.grenadeHoldStart = 5;
    troop_Command(TCMD_BINOCULARS, 0, 0, 0, 0);
    EXPECT_EQ(LocalPlayer.binocularsOn, 0) << "not while a grenade is held back";
    LocalPlayer.grenadeHoldStart = 0;
    troop_Command(TCMD_BINOCULARS, 0, 0, 0, 0);
    EXPECT_EQ(LocalPlayer.binocularsOn, 1);
}

TEST_F(WeaponKeys, WhoShowsAWeapon)
{
    Dcb* f = LocalPlayer.body;
    static int model;
    EXPECT_EQ(person_ShowsWeapon(LocalPlayer.body), 0) << "no third-person model";
    // Any non-null address serves as the third-person model here; the int behind it is no real
    // model.
    WeaponTable[1].gfx3 = reinterpret_cast<ModelHeader*>(&model);
    EXPECT_EQ(person_ShowsWeapon(LocalPlayer.body), 1);
    WeaponTable[1].flags = WF_NOCLIPSNODRAW;
    // Clip and reserve are both emptied, since a weapon with rounds left in either place is not
    // out of ammunition.
    Slot(54)->clipRounds = 0;
    LocalPlayer.reserves[6] = 0;
    EXPECT_EQ(person_ShowsWeapon(LocalPlayer.body), 0) << "an empty NoClipsNoDraw weapon";
    EXPECT_EQ(person_ShowsWeapon(nullptr), 1);
    Dcb* other = PlaceAt(OItems, 6, &OItemCount);
    EXPECT_EQ(person_ShowsWeapon(other), 1) << "another person without a current slot";
    other->mounted_on = PlaceAt(MItems, 0, &MItemCount);
    // The mount has to link back to the rider as well as the rider pointing to the mount, so both
    // sides are set.
    other->mounted_on->link = other;
    EXPECT_EQ(person_ShowsWeapon(other), 0);
    f->flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(person_ShowsWeapon(LocalPlayer.body), 0);
}

// Needs no fixture, since troop_Direction works from the request alone. Directions count eighths
// of a turn from forward through left: 0 forward, 2 left, 4 back, 6 right, with the odd numbers
// between them. Speed is 0 for standing, 1 for running and 2 for walking. Opposite keys cancel
// before the direction is chosen, so forward, back and left together give plain left.
TEST(TroopMovement, DirectionAndSpeedOfTheMovementKeys)
{
    struct Case
    {
        int32_t request;
        uint32_t direction, speed;
    } cases[] = {
        { MOVE_FORWARD, 0, 1 },
        { MOVE_BACK, 4, 1 },
        { MOVE_LEFT, 2, 1 },
        { MOVE_RIGHT, 6, 1 },
        { MOVE_FORWARD | MOVE_LEFT, 1, 1 },
        { MOVE_BACK | MOVE_LEFT, 3, 1 },
        { MOVE_BACK | MOVE_RIGHT, 5, 1 },
        { MOVE_FORWARD | MOVE_RIGHT, 7, 1 },
        { MOVE_FORWARD | MOVE_BACK, 0, 0 }, // opposite keys stand still
        { MOVE_LEFT | MOVE_RIGHT, 0, 0 },
        { MOVE_FORWARD | MOVE_BACK | MOVE_LEFT | MOVE_RIGHT, 0, 0 },
        { MOVE_FORWARD | MOVE_BACK | MOVE_LEFT, 2, 1 },
        { MOVE_FORWARD | MOVE_LEFT | MOVE_RIGHT | MOVE_WALK, 0, 2 },
        { MOVE_WALK, 0, 2 }, // walk alone walks forward
        { 0, 0, 0 },
        { MOVE_BACK | MOVE_WALK, 4, 2 },
    };
    for (const Case& c : cases) {
        // 99 is neither a direction nor a speed, so an output left unwritten fails the case.
        uint32_t d = 99, s = 99;
        troop_Direction(c.request, &d, &s);
        EXPECT_EQ(d, c.direction) << std::hex << c.request;
        EXPECT_EQ(s, c.speed) << std::hex << c.request;
    }
}

TEST_F(PlayerTest, PassEndWritesTheInputBits)
{
    Body(0, 9);
    ASSERT_EQ(player_initPlayer(), 1);
    const Dcb* f = LocalPlayer.body;
    LocalPlayer.prone = 1;
    LocalPlayer.moveRequest = MOVE_BACK | MOVE_JUMP | MOVE_LEAN_LEFT | MOVE_TURN_RIGHT | MOVE_LOOK_UP;
    troop_PassEnd();
    // The direction sits in the low three bits and the speed from bit 19 up: back at a run is 4
    // and 1 << 19. The whole word is compared, so one extra bit, such as a jump, fails the test.
    EXPECT_EQ(f->flags2, 4u | 1u << 19 | 0x20u | 0x20000u | 0x2000u | 0x4000u) << "no jump while prone";
    LocalPlayer.prone = 0;
    LocalPlayer.crouched = 1;
    LocalPlayer.moveRequest = MOVE_JUMP | MOVE_WALK | MOVE_LEAN_RIGHT | MOVE_TURN_LEFT | MOVE_LOOK_DOWN;
    troop_PassEnd();
    // Walk without a direction key means forward, so the direction bits are 0 and the speed is 2.
    EXPECT_EQ(f->flags2, 2u << 19 | 0x40u | 0x10000u | 0x40000u | 0x1000u | 0x8000u);
}

TEST_F(PlayerTest, GrenadeStrengthGrowsWithTheHold)
{
    Body(0, 9);
    Weapon(1, "FRAG", 3, 0, WCLASS_GRENADE, 4, 10);
    Names({ "FRAG" });
    ASSERT_EQ(player_initPlayer(), 1);
    // Strength grows as held * 255 / 93, rounded down and kept within 25 to 255. A hold of 46
    // ticks gives 11730 / 93 = 126 and one of 10 gives 27, while 9 would give 24 and is raised to
    // 25.
    struct Case
    {
        int32_t held, strength;
    } cases[] = { { 93, 255 }, { 200, 255 }, { 1, 25 }, { 9, 25 }, { 10, 27 }, { 46, 126 } };
    for (const Case& c : cases) {
        // The hold is expressed as the tick it began, so 93 ticks held from 1000 means a start of
        // 907.
        LocalPlayer.grenadeHoldStart = CommandTick - c.held;
        EXPECT_EQ(troop_Command(TCMD_THROW, 0, 0, 0, 0), 1);
        EXPECT_EQ(g_calls.strength, c.strength) << c.held;
        EXPECT_EQ(LocalPlayer.grenadeHoldStart, 0);
    }
    EXPECT_EQ(troop_Command(TCMD_THROW, 0, 0, 0, 0), 0) << "nothing held back: not a soldier command";
    troop_PassEnd();
    EXPECT_EQ(LocalPlayer.grenadeReady, 1) << "a grenade with rounds in hand";
    // Readiness counts the clip as well as the reserve, so both have to be empty before the flag
    // drops.
    LocalPlayer.reserves[10] = 0;
    Slot(54)->clipRounds = 0;
    troop_PassEnd();
    EXPECT_EQ(LocalPlayer.grenadeReady, 0);
}

TEST_F(PlayerTest, StanceRequestsAndLooking)
{
    Body(0, 9);
    ASSERT_EQ(player_initPlayer(), 1);
    // The stance codes sent are 170 for crouch, 171 for prone and 173 for stand. Asking for the
    // stance already held turns into a request to stand.
    struct Case
    {
        int32_t command, crouched, prone, asked;
    } cases[] = {
        { TCMD_CROUCH, 0, 0, 170 },
        { TCMD_CROUCH, 1, 0, 173 }, // crouch while crouched asks for stand
        { TCMD_PRONE, 0, 0, 171 },
        { TCMD_PRONE, 0, 1, 173 },
        { TCMD_STAND, 1, 0, 173 },
    };
    for (const Case& c : cases) {
        LocalPlayer.crouched = c.crouched;
        LocalPlayer.prone = c.prone;
        // Cleared before each command so that a code left from the previous case cannot pass for a
        // new request.
        g_calls.stance = 0;
        troop_Command(c.command, 0, 0, 0, 0);
        EXPECT_EQ(g_calls.stance, c.asked) << c.command;
    }
    Dcb* f = LocalPlayer.body;
    LocalPlayer.prone = 1;
    troop_Command(TCMD_LOOKPITCH, 60 * 182, 0, 0, 0); // 182 x 65536 is about a degree
    // A full turn is 2^32 angle units, so one degree is 11930464. The argument asks for 60 degrees
    // and the prone limit cuts it to 40.
    EXPECT_EQ((int32_t)f->place.pitch, 40 * 11930464) << "looking up while prone stops at 40 degrees";
    LocalPlayer.prone = 0;
    troop_Command(TCMD_LOOKPITCH, -200 * 182, 0, 0, 0);
    // Far past the lower limit, so the pitch stops at 80 degrees down.
    EXPECT_EQ((int32_t)f->place.pitch, -80 * 11930464);
}

TEST_F(PlayerTest, ForwardKeyAndScrollLockForward)
{
    Body(0, 9);
    ASSERT_EQ(player_initPlayer(), 1);
    Dcb* f = LocalPlayer.body;
    f->mounted_on = PlaceAt(MItems, 1, &MItemCount);
    // The fourth argument after the command marks a forward that comes from Scroll Lock. With it
    // set the body moves on without the use or Scroll Lock hooks being called.
    troop_Command(TCMD_FORWARD, 0, 0, 1, 0);
    EXPECT_TRUE(g_calls.log.empty()) << "Scroll Lock's forward neither dismounts nor turns Scroll Lock off";
    EXPECT_EQ(LocalPlayer.moveRequest, MOVE_FORWARD);
    troop_Command(TCMD_FORWARD, 0, 0, 0, 0);
    // The real key calls use while mounted, and then turns Scroll Lock off; the order is part of
    // the check.
    std::vector<std::string> expected = { "use", "scrolllock" };
    EXPECT_EQ(g_calls.log, expected);
    GameRuleFlags = RULE_MOVEMENT_LOCKED;
    // The request left by the earlier forward commands is cleared and the mount removed, so the
    // zero below can be put down to the movement rule alone.
    LocalPlayer.moveRequest = 0;
    f->mounted_on = nullptr;
    troop_Command(TCMD_FORWARD, 0, 0, 0, 0);
    troop_Command(TCMD_BACK, 0, 0, 0, 0);
    EXPECT_EQ(LocalPlayer.moveRequest, 0);
    EXPECT_EQ(troop_Command(999, 0, 0, 0, 0), 0);
}

TEST_F(PlayerTest, ARestartKeepsSlotsAndZeroSettings)
{
    Body(0, 9);
    WeaponType* sniper = Weapon(1, "SNIPER", 3, 0, WCLASS_PRIMARY, 20, 17);
    sniper->flags = WF_SCOPED;
    sniper->scope_max_zero = 8;
    sniper->scope_max_mag = 6;
    Names({ "SNIPER" });
    ASSERT_EQ(player_initPlayer(), 1);
    // The setting, clip and reserve are given values that differ from a fresh set-up (0, 10 and
    // 10), so kept and rebuilt slots can be told apart.
    Slot(54)->zeroSetting = 4;
    Slot(54)->clipRounds = 2;
    LocalPlayer.reserves[17] = 3;
    player_EndMission(8);
    // End code 8 sets the flag that the next player_initPlayer reads to keep the slots instead of
    // building them from the weapon names.
    EXPECT_EQ(KeepWeapons, 1);
    ASSERT_EQ(player_initPlayer(), 1);
    EXPECT_EQ(Slot(54)->zeroSetting, 4);
    EXPECT_EQ(Slot(54)->clipRounds, 2);
    EXPECT_EQ(LocalPlayer.reserves[17], 3);
    EXPECT_EQ(Current(), Slot(54));
    // Kept slots must belong to the body found by the new set-up, because that is the one now
    // carrying them.
    EXPECT_EQ(Slot(54)->owner, LocalPlayer.body);
    // Any other end rebuilds from the weapon list.
    player_EndMission(4);
    EXPECT_EQ(KeepWeapons, 0);
    ASSERT_EQ(player_initPlayer(), 1);
    EXPECT_EQ(Slot(54)->zeroSetting, 0);
    EXPECT_EQ(Slot(54)->clipRounds, 10);
    // Rebuilding starts from 20 rounds: 10 fill the clip and 10 remain.
    EXPECT_EQ(LocalPlayer.reserves[17], 10);
}

TEST_F(PlayerTest, ZeroAndZoomSteps)
{
    Body(0, 9);
    WeaponType* s = Weapon(1, "SNIPER", 3, 0, WCLASS_PRIMARY, 20, 17);
    s->flags = WF_SCOPED;
    s->scope_max_zero = 2;
    s->zeroStep = 100;
    s->scope_max_mag = 6;
    Names({ "SNIPER" });
    ASSERT_EQ(player_initPlayer(), 1);
    troop_Command(TCMD_ZERO, 0, 0, 0, 0);
    EXPECT_EQ(Current()->zeroSetting, 0) << "only while the zoomed view is active";
    LocalPlayer.zoomLevel = 1;
    // The setting runs from -1 to scope_max_zero, here 2. The repeated rows at each end show that
    // a further step there changes nothing.
    struct Case
    {
        int32_t reverse, zero;
    } zero[] = { { 0, 1 }, { 0, 2 }, { 0, 2 }, { 1, 1 }, { 1, 0 }, { 1, -1 }, { 1, -1 } };
    for (const Case& c : zero) {
        troop_Command(TCMD_ZERO, 0, 0, 0, c.reverse);
        EXPECT_EQ(Current()->zeroSetting, c.zero);
    }
    // In the zoomed view the cycle command changes the magnification instead of the weapon, with a
    // last argument of 1 for in. Steps are 2 wide and stay within 2 to 6: 5 in would be 7 and
    // stops at 6, 3 out would be 1 and stops at 2.
    struct Zoom
    {
        int32_t level, in, after;
    } zooms[] = { { 2, 1, 4 }, { 5, 1, 6 }, { 6, 0, 4 }, { 3, 0, 2 }, { 0, 0, 4 }, { 1, 1, 4 } };
    for (const Zoom& z : zooms) {
        Current()->zoomLevel = z.level;
        troop_Command(TCMD_CYCLE, 0, 0, 0, z.in);
        EXPECT_EQ(Current()->zoomLevel, z.after) << z.level << " " << z.in;
    }
    int32_t level, m;
    // The stored level may exceed the scope's maximum of 6; player_GetZoomLevel limits what it
    // reports.
    Current()->zoomLevel = 9;
    player_GetZoomLevel(&level, &m);
    EXPECT_EQ(level, 6);
    EXPECT_EQ(m, 6);
}

TEST_F(PlayerTest, FlashesAndShakesDecay)
{
    Body(0, 9);
    ASSERT_EQ(player_initPlayer(), 1);
    player_HitFlash(LocalPlayer.body, nullptr);
    player_HitFlash(LocalPlayer.body, nullptr);
    // Three hits are enough to reach the limit, where the flash stays at 255 and the shake at 30.
    player_HitFlash(LocalPlayer.body, nullptr);
    EXPECT_EQ(LocalPlayer.hitFlash, 255);
    EXPECT_EQ(LocalPlayer.hitShake, 30);
    LocalPlayer.blastFlash = 3;
    LocalPlayer.screenTint = 197;
    LocalPlayer.viewShake[0] = 200;
    // A frame takes 128 off the size of a view shake without crossing zero: 200 becomes 72, while
    // -100 is smaller than a step and becomes 0.
    LocalPlayer.viewShake[1] = -100;
    LocalPlayer.medicWait = 1;
    player_FrameUpdate();
    EXPECT_EQ(LocalPlayer.hitFlash, 253);
    EXPECT_EQ(LocalPlayer.hitShake, 28);
    // The blast flash fades by more than the 3 that were left and is held at 0 instead of going
    // negative.
    EXPECT_EQ(LocalPlayer.blastFlash, 0);
    EXPECT_EQ(LocalPlayer.screenTint, 196);
    EXPECT_EQ(LocalPlayer.viewShake[0], 72);
    EXPECT_EQ(LocalPlayer.viewShake[1], 0);
    EXPECT_EQ(LocalPlayer.medicWait, 0);
    player_FrameUpdate();
    EXPECT_EQ(LocalPlayer.screenTint, 196) << "the tint never fades below 196";
}

TEST_F(PlayerTest, TheLinkedObjectIsForgottenWhenItLetsThePlayerGo)
{
    Body(0, 9);
    ASSERT_EQ(player_initPlayer(), 1);
    Dcb* car = PlaceAt(MItems, 2, &MItemCount);
    car->link = LocalPlayer.body;
    LocalPlayer.linkedObject = car;
    player_FrameUpdate();
    EXPECT_EQ(LocalPlayer.linkedObject, car) << "the player still rides it";
    // The car is still alive and well defined, so the changed link alone makes the player forget
    // it.
    car->link = &OItems[5];
    player_FrameUpdate();
    EXPECT_EQ(LocalPlayer.linkedObject, nullptr) << "another rider took it";
    // Each row breaks one condition for keeping the link: the object is dead, its definition index
    // is 0, or its definition pointer is null.
    struct Case
    {
        uint32_t flags;
        int32_t typeIndex;
        bool hasDef;
    } cases[] = { { DCB_NOT_ALIVE, 1, true }, { 0, 0, true }, { 0, 1, false } };
    for (const Case& c : cases) {
        // Link and linkedObject are restored for each row, since the previous update cleared
        // linkedObject and the row's own field must be the sole cause.
        car->link = LocalPlayer.body;
        car->flags = c.flags;
        car->type_index = c.typeIndex;
        car->def = c.hasDef ? &ItemDefs[1] : nullptr;
        LocalPlayer.linkedObject = car;
        player_FrameUpdate();
        EXPECT_EQ(LocalPlayer.linkedObject, nullptr) << c.flags << "/" << c.typeIndex << "/" << c.hasDef;
    }
}

} // namespace

TEST_F(WeaponKeys, TheStickPastHalfWayWalksLikeTheMovementKeys)
{
    // Deflection is tested against half of the 1023 range: -512 already counts as forward and -511
    // does not. Pitch drives forward and back, rudder left and right.
    struct Case
    {
        int32_t id, value, bits;
    } const cases[] = {
        { TCMD_PITCH, -1023, MOVE_FORWARD }, // pushed away
        { TCMD_PITCH, -512, MOVE_FORWARD },
        { TCMD_PITCH, -511, 0 }, // short of half-way
        { TCMD_PITCH, 600, MOVE_BACK },
        { TCMD_RUDDER, -700, MOVE_LEFT },
        { TCMD_RUDDER, 1023, MOVE_RIGHT },
        { TCMD_RUDDER, 100, 0 },
    };
    for (const Case& c : cases) {
        // Cleared each time so that the expected 0 shows the stick itself asked for no movement.
        LocalPlayer.moveRequest = 0;
        EXPECT_EQ(troop_Command(c.id, c.value, 0, 0, 0), 1);
        EXPECT_EQ(LocalPlayer.moveRequest, c.bits) << c.id << " at " << c.value;
    }
}
