// Weapon slots and ammunition: reloading, shared clips, reserves and their
// limits, start rounds, the weapon-list loader and the saved slot state.
#include "weapons/wpnslots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/errlog.h"
#include "core/netgame.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "weapons/action.h"
#include "weapons/objwords.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// Checks how rounds move between a weapon's clip, the shared clips and the reserves, and where
// those counts live for different holders. The fixture makes one person the local player's body
// and hands LocalPlayer its own slot set, so calls on that person end in LocalPlayer's arrays. A
// person on a mount, a weapon-store object and a server player each send the same calls to other
// storage. Tests fill a weapon record first, then add it to the set, then set clip and reserve,
// because a slot takes its index from the record's category and rank.
class SlotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        // Both roles are off and no server store is bound, so counts go to LocalPlayer until a
        // test says otherwise.
        LocalServer = 0;
        NetGame = 0;
        WpnServerStoreOf = nullptr;
        // The person is placed in the people pool with item definition 1
        // (definition 0 is never placed).
        ASSERT_NE(item_NewDef(), nullptr);
        ItemDef* def = item_NewDef();
        ASSERT_NE(def, nullptr);
        person = Place(OItems, DCB_OITEMS, &OItemCount, def);
        ASSERT_EQ(person, &OItems[0]);
        // Guns and dropped weapons are objects of definition 2.
        thing = item_NewDef();
        ASSERT_NE(thing, nullptr);
        thing->kind = ITEM_OBJECT;
        LocalPlayer.body = person;
        LocalPlayer.slots = &set;
        // Each test begins with empty slots that belong to the person; an empty slot has zero
        // setting -1.
        wpnslots_ClearAll(&set, person);
    }
    void TearDown() override
    {
        // The hook is a global that one test points at its own lambda, so it is unbound here
        // before the next test runs.
        WpnServerStoreOf = nullptr;
        LocalServer = 0;
        worldtest_EndWorld();
    }
    // An object placed in the first free slot of a pool.
    static Dcb* Place(Dcb* pool, int32_t capacity, int32_t* used, ItemDef* def)
    {
        // Taking the slot also keeps the pool's used count up to date, which is why the caller
        // passes the count by address. A full pool gives null.
        Dcb* o = dcb_TakeSlot(pool, capacity, used, 0);
        if (!o) return nullptr;
        o->def = def;
        // The index is the definition's position in ItemDefs and must agree with the def pointer
        // set just before.
        o->type_index = (int32_t)(def - ItemDefs);
        return o;
    }
    // A weapon in record id.
    WeaponType* Weapon(int32_t id, const char* name, int32_t category, int32_t rank, int32_t clipsize,
        int32_t ammoclass, int32_t rps, int32_t clipslot = 0)
    {
        WeaponType* w = worldtest_Weapon(id, name, category, rank);
        w->clipsize = clipsize;
        w->ammoclass = ammoclass;
        w->roundsPerShot = rps;
        // Clip slot 0 means the weapon keeps its rounds in its own slot; a positive number such as
        // 3 names a shared clip of the player.
        w->clipslot = clipslot;
        // -1 stands for no start rounds given; a test that needs them overwrites it.
        w->startrounds = -1;
        return w;
    }
    // Gives null when the slot of that category and rank is already taken.
    WeaponSlot* Add(WeaponType* w) { return wpnslots_AddType(&set, w, person); }
    static std::string Log() { return test_ReadFile("_errlog.txt"); }
    WeaponSlotSet set;
    Dcb* person = nullptr;
    ItemDef* thing = nullptr;
};

TEST_F(SlotsTest, ReloadTakesFromTheReserve)
{
    struct Case
    {
        // Clip counts are in shots and reserves in units, with rps units to a shot. In the last
        // row 4 shots go back as 8 units, making 108, and 10 shots cost 20, which leaves 88.
        int32_t clipsize, rps, clip, reserve;
        int32_t clipAfter, reserveAfter;
    } cases[] = {
        { 30, 1, 5, 100, 30, 75 }, // five go back, thirty come out
        { 30, 1, 0, 10, 10, 0 },
        { 10, 2, 0, 7, 3, 0 }, // the odd unit is used up
        { 10, 2, 4, 100, 10, 88 },
    };
    for (const Case& c : cases) {
        WeaponType* w = Weapon(1, "GUN", 3, 0, c.clipsize, 6, c.rps);
        // Every row reuses the same category and rank, so the set must be emptied or Add would
        // refuse the weapon.
        wpnslots_ClearAll(&set, person);
        WeaponSlot* s = Add(w);
        ASSERT_NE(s, nullptr);
        s->clipRounds = c.clip;
        ammo_SetCount(c.reserve, 6, person);
        // Slots are numbered by category times 18 plus rank: category 3, rank 0 is slot 54.
        wpn_ReloadSlot(person, 3 * 18);
        EXPECT_EQ(s->clipRounds, c.clipAfter) << c.clipsize << "/" << c.rps;
        EXPECT_EQ(ammo_GetCarried(6, person), c.reserveAfter) << c.clipsize << "/" << c.rps;
    }
    EXPECT_EQ(objw_Of(person)->armGesture, 80);
}

TEST_F(SlotsTest, ReloadLeavesWeaponsWithoutClipsAndOtherPeople)
{
    // A clip size of -1 marks a weapon that has no clip. The reload must then leave the reserve
    // alone, although the knife is given an ammunition class with 50 in it.
    WeaponSlot* s = Add(Weapon(1, "KNIFE", 0, 1, -1, 6, 1));
    ammo_SetCount(50, 6, person);
    wpn_ReloadSlot(person, 1);
    EXPECT_EQ(s->clipRounds, 0);
    EXPECT_EQ(ammo_GetCarried(6, person), 50);
    WeaponSlot* g = Add(Weapon(2, "GUN", 3, 0, 10, 6, 1));
    // The index is a valid slot with an empty clip, so the wrong person is the one reason for the
    // reload to do nothing.
    wpn_ReloadSlot(&OItems[5], 54); // not the local player's body
    EXPECT_EQ(g->clipRounds, 0);
    // 180 would be category 10, rank 0, past the end of the set; together with -1 it covers both
    // ends of the range check.
    wpn_ReloadSlot(person, 180); // out of range
    wpn_ReloadSlot(person, -1);
    EXPECT_EQ(ammo_GetCarried(6, person), 50);
}

TEST_F(SlotsTest, InfiniteRuleAnswersTheCarryMaximum)
{
    ammoclass_max_carry[6] = 240;
    ammo_SetCount(3, 6, person);
    GameRuleFlags |= RULE_INFINITE_AMMO;
    // The rule changes what ammo_GetCount answers and not what is stored: it gives the class's
    // carry maximum of 240, even with no person to ask about.
    EXPECT_EQ(ammo_GetCount(6, person), 240);
    EXPECT_EQ(ammo_GetCount(6, nullptr), 240);
    EXPECT_EQ(ammo_GetCarried(6, person), 3) << "the reserve itself is untouched";
    // With the rule cleared the stored 3 shows again, which proves that nothing was written while
    // it was on.
    GameRuleFlags = 0;
    EXPECT_EQ(ammo_GetCount(6, person), 3);
}

TEST_F(SlotsTest, ReservesStayWithinZeroAndTheCarryMaximum)
{
    ammoclass_max_carry[9] = 100;
    // Setting and adding return the count after clamping, not the amount asked for: 150 is stored
    // as 100, and 50 more on top still gives 100.
    EXPECT_EQ(ammo_SetCount(150, 9, person), 100);
    EXPECT_EQ(ammo_Add(50, 9, person), 100);
    // Taking 130 from 100 stops at 0 instead of going negative.
    ammo_Subtract(130, 9, person);
    EXPECT_EQ(ammo_GetCarried(9, person), 0);
    EXPECT_EQ(ammo_SetCount(-5, 9, person), 0);
    ammo_SetCount(20, 9, person);
    ammo_Take(5, 9, person);
    EXPECT_EQ(ammo_GetCount(9, person), 15);
    // Out of range classes and missing people.
    EXPECT_EQ(ammo_SetCount(5, 30, person), 0);
    EXPECT_EQ(ammo_GetCount(-1, person), 0);
    EXPECT_EQ(ammo_GetCount(9, nullptr), 0);
    // These two have no result to compare; they must simply return without touching memory outside
    // the arrays or following the null person.
    ammo_Add(5, 31, person);
    ammo_Subtract(5, 99, nullptr);
}

TEST_F(SlotsTest, ManaIsThePersonsOwnWord)
{
    ammoclass_max_carry[1] = 200;
    EXPECT_EQ(ammo_SetCount(500, 1, person), 200) << "above the maximum stores the maximum";
    // Class 1 goes through the same calls and limits as the other classes but is stored in the
    // person's own record, so code that reads LocalPlayer.reserves directly would miss it.
    EXPECT_EQ(person->mana, 200);
    ammo_Subtract(250, 1, person);
    EXPECT_EQ(ammo_GetCount(1, person), 0);
    EXPECT_EQ(ammo_Add(30, 1, person), 30);
    EXPECT_EQ(LocalPlayer.reserves[1], 0) << "class 1 is not kept with the reserves";
}

TEST_F(SlotsTest, SharedClipsServeEveryWeaponOfTheirNumber)
{
    // Ranks 0 and 1 put the two weapons in slots 54 and 55; clip slot 3 is what ties them to one
    // clip.
    WeaponSlot* a = Add(Weapon(1, "RIFLE", 3, 0, 30, 6, 1, 3));
    WeaponSlot* b = Add(Weapon(2, "CARBINE", 3, 1, 30, 6, 1, 3));
    ammo_SetCount(100, 6, person);
    wpn_ReloadSlot(person, 54);
    EXPECT_EQ(LocalPlayer.sharedClips[3], 30);
    EXPECT_EQ(wpn_ClipCount(b, person), 30) << "the other weapon sees the same clip";
    // The round is used through the second weapon and counted through the first: 30 becomes 29 for
    // both.
    wpn_UseRound(b, person);
    EXPECT_EQ(wpn_ClipCount(a, person), 29);
    // With a shared clip the slot's own count stays unused, so wpn_ClipCount is the way to ask and
    // clipRounds is not.
    EXPECT_EQ(a->clipRounds, 0);
    EXPECT_EQ(ammo_GetSharedClip(10, person), 0);
    ammo_SetSharedClip(10, person, 5); // no such clip: nothing happens
    ammo_SetSharedClip(-1, person, 5);
}

TEST_F(SlotsTest, RoundsAndAmmunitionOfASlot)
{
    WeaponSlot* s = Add(Weapon(1, "PISTOL", 2, 0, 12, 9, 1));
    // Neither clip nor reserve holds anything yet; two rounds in the clip alone are enough to
    // change the answer.
    EXPECT_EQ(wpn_HasAmmo(s, person), 0);
    s->clipRounds = 2;
    EXPECT_EQ(wpn_HasAmmo(s, person), 1);
    ammo_SetCount(24, 9, person);
    int32_t reserve = -1, clip = -1;
    // The result is the sum, 24 in reserve plus 2 in the clip, and the two parts come back through
    // the pointers.
    EXPECT_EQ(wpn_GetRounds(s, person, &reserve, &clip), 26);
    EXPECT_EQ(reserve, 24);
    EXPECT_EQ(clip, 2);
    wpn_UseRound(s, person);
    wpn_UseRound(s, person);
    // The third call finds the clip at 0 and must not take it to -1.
    wpn_UseRound(s, person);
    EXPECT_EQ(s->clipRounds, 0) << "an empty clip stays empty";
    EXPECT_EQ(wpn_HasAmmo(nullptr, person), 0);
    Dcb* noDef = &OItems[7];
    // Both out values still hold the earlier answer, so the reserve reading 0 shows that the early
    // return clears it.
    EXPECT_EQ(wpn_GetRounds(s, noDef, &reserve, &clip), 0) << "a person without item definition has none";
    EXPECT_EQ(reserve, 0);
}

TEST_F(SlotsTest, MountedPeopleUseTheMountsCounts)
{
    Dcb* gun = Place(MItems, DCB_MITEMS, &MItemCount, thing);
    // The link is set in both directions, person to mount and mount to person.
    person->mounted_on = gun;
    gun->link = person;
    objw_SetAmmo(gun, 40, 6);
    WeaponSlot* s = Add(Weapon(1, "MG", 3, 0, 50, 6, 2, 3));
    EXPECT_EQ(ammo_GetCount(6, person), 40);
    // One shot of this weapon costs 2 units, taken from the mount's 40. Neither the person's
    // reserve nor shared clip 3 pays for it.
    wpn_UseRound(s, person);
    EXPECT_EQ(objw_GetAmmo(gun, 6), 38);
    // On a mount -1 means unlimited, so subtracting must recognise it and not count down to -11.
    objw_SetAmmo(gun, -1, 6);
    ammo_Subtract(10, 6, person);
    EXPECT_EQ(objw_GetAmmo(gun, 6), -1) << "unlimited stays unlimited";
    EXPECT_EQ(ammo_GetSharedClip(6, person), -1) << "the mount's count of that number";
    wpnslots_FillClips(&set, person);
    EXPECT_EQ(s->clipRounds, 0) << "no clips are filled while mounted";
}

TEST_F(SlotsTest, AWeaponStoreObjectReloadsFromItsOwnCounts)
{
    ItemDef* gunDef = item_NewDef();
    ASSERT_NE(gunDef, nullptr);
    gunDef->attrib = ITEMA_WEAPON_STORE;
    Dcb* gun = Place(MItems, DCB_MITEMS, &MItemCount, gunDef);
    // The mount's object words keep a pointer to this slot, which therefore has to live as long as
    // the gun is used below.
    WeaponSlot gunSlot;
    wpnslots_InitSlot(&gunSlot, Weapon(1, "MG", 3, 0, 50, 6, 1), gun);
    objw_Of(gun)->gunSlot = &gunSlot;
    gunSlot.clipRounds = 10;
    LocalPlayer.reserves[6] = 7;
    EXPECT_EQ(ammo_SetCount(100, 6, gun), 100);
    EXPECT_EQ(ammo_Add(5, 6, gun), 105);
    // 255 is not an index into a set. A weapon-store object reloads the one slot that its gunSlot
    // points to, whatever the number.
    wpn_ReloadSlot(gun, 255);
    EXPECT_EQ(gunSlot.clipRounds, 50);
    EXPECT_EQ(ammo_GetCount(6, gun), 65) << "105 + 10 back - 50";
    EXPECT_EQ(LocalPlayer.reserves[6], 7) << "the local player's reserve is not the gun's";
    // Shared clip numbers read the store; setting one is refused.
    objw_SetAmmo(gun, 4, 3);
    ammo_SetSharedClip(3, gun, 9);
    EXPECT_EQ(ammo_GetSharedClip(3, gun), 4);
    EXPECT_EQ(LocalPlayer.sharedClips[3], 0);
}

TEST_F(SlotsTest, StartRoundsByCharacterType)
{
    WeaponType* w = Weapon(1, "RIFLE", 3, 0, 30, 6, 1);
    w->startrounds = 90;
    // Entry 1 serves character type 6. The other types listed have no rounds of their own here and
    // fall back to startrounds, 90.
    w->classrounds[1] = 150; // medic
    struct Case
    {
        int32_t type, expected;
    } cases[] = { { 6, 150 }, { 5, 90 }, { 7, 90 }, { 8, 90 }, { 2, 90 } };
    for (const Case& c : cases)
        EXPECT_EQ(wpn_GetStartRounds(w, c.type), c.expected) << c.type;
    EXPECT_EQ(wpn_GetStartRounds(nullptr, 6), 0);
    WeaponType* p = Weapon(2, "PISTOL", 2, 0, 12, 6, 1);
    p->startrounds = 24;
    Add(w);
    Add(p);
    int32_t sums[WPN_CLASSES];
    // The array arrives uninitialised, so the call has to clear it as well as add to it. For type
    // 6 the rifle gives 150 and the pistol its 24, which makes 174 in class 6.
    wpnslots_SumStartRounds(&set, sums, 6);
    EXPECT_EQ(sums[6], 174);
    EXPECT_EQ(sums[0], 0);
}

TEST_F(SlotsTest, FillAndEmptyClips)
{
    WeaponSlot* cur = Add(Weapon(1, "RIFLE", 3, 0, 30, 6, 1));
    WeaponSlot* other = Add(Weapon(2, "PISTOL", 2, 0, 12, 9, 1));
    WeaponSlot* knife = Add(Weapon(3, "KNIFE", 0, 1, -1, 0, 0));
    objw_Of(person)->currentSlot = cur;
    ammo_SetCount(100, 6, person);
    ammo_SetCount(30, 9, person);
    cur->clipRounds = 4;
    // The rifle's 4 rounds go back first: 100 + 4 - 30 = 74. Only the current weapon is asked to
    // show a reload; the pistol is filled without one, and the knife has no clip to fill.
    wpnslots_FillClips(&set, person);
    EXPECT_EQ(cur->clipRounds, 30);
    EXPECT_EQ(cur->requestedState, WA_RELOAD) << "the current weapon's clip was not full";
    EXPECT_EQ(ammo_GetCarried(6, person), 74);
    EXPECT_EQ(other->clipRounds, 12);
    EXPECT_EQ(other->requestedState, WA_IDLE);
    EXPECT_EQ(knife->clipRounds, 0);
    wpnslots_EmptyClips(&set, person);
    EXPECT_EQ(cur->clipRounds, 0);
    EXPECT_EQ(other->clipRounds, 0);
    EXPECT_EQ(ammo_GetCarried(6, person), 74) << "the rounds in the clips are lost";
}

TEST_F(SlotsTest, SlotsOfASet)
{
    WeaponType* scoped = Weapon(1, "SCOPE", 4, 2, 5, 8, 1);
    scoped->flags = WF_SCOPED;
    scoped->scope_max_mag = 6;
    WeaponSlot* s = Add(scoped);
    // Category 4, rank 2 lands in slot 74. A scoped weapon starts at its greatest magnification
    // and at zero setting 0.
    ASSERT_EQ(s, &set.slots[4 * 18 + 2]);
    EXPECT_EQ(s->zoomLevel, 6);
    EXPECT_EQ(s->zeroSetting, 0);
    EXPECT_EQ(s->owner, person);
    EXPECT_EQ(Add(scoped), nullptr) << "the slot holds a weapon already";
    EXPECT_EQ(wpnslots_FindByType(scoped, &set), s);
    EXPECT_EQ(set.slots[0].zeroSetting, -1);
    // A picked-up weapon object stands for a weapon id.
    Dcb* dropped = Place(MItems, DCB_MITEMS, &MItemCount, thing);
    objw_Of(dropped)->currentWeaponId = 1;
    // Unlike wpnslots_AddType, which gives null for a taken slot, this call returns the slot that
    // already holds the weapon.
    EXPECT_EQ(wpnslots_AddWeapon(&set, person, dropped), s) << "the slot is returned either way";
    // Id 0 and the unused id 77 stand for no weapon, so no slot comes back.
    objw_Of(dropped)->currentWeaponId = 0;
    EXPECT_EQ(wpnslots_AddWeapon(&set, person, dropped), nullptr);
    objw_Of(dropped)->currentWeaponId = 77;
    EXPECT_EQ(wpnslots_AddWeapon(&set, person, dropped), nullptr);
}

TEST_F(SlotsTest, LoadAllFromAWeaponList)
{
    Weapon(1, "RIFLE", 3, 0, 30, 6, 1);
    Weapon(2, "RIFLE2", 3, 0, 30, 6, 1);
    Weapon(3, "WPN_MEDPACK", 0, 3, -1, 0, 0);
    WeaponListItem list[WPN_LIST_ENTRIES] = {};
    // The entries cover a match that ignores case, an unknown name, the word null, a second weapon
    // for slot 54 and the medical pack.
    const char* names[] = { "rifle", "NOPE", "null", "RIFLE2", "WPN_MEDPACK" };
    for (int i = 0; i < 5; i++) {
        list[i].enabled = 1;
        snprintf(list[i].name, sizeof list[i].name, "%s", names[i]);
    }
    list[6].enabled = 0;
    snprintf(list[6].name, sizeof list[6].name, "RIFLE");
    // A leftover pointer from before the load, which loading must clear.
    LocalPlayer.slotBeforeSpecial = &set.slots[1];
    wpnslots_loadall(&set, person, list);
    EXPECT_EQ(set.slots[54].type, &WeaponTable[1]) << "the first weapon keeps the slot";
    EXPECT_EQ(list[0].type, &WeaponTable[1]);
    EXPECT_EQ(list[1].type, nullptr);
    // The entry still learns its weapon although the slot was already taken by the first one.
    EXPECT_EQ(list[3].type, &WeaponTable[2]);
    // WPN_MEDPACK, at category 0 and rank 3, becomes the special slot by its name.
    EXPECT_EQ(LocalPlayer.specialSlot, &set.slots[3]);
    EXPECT_EQ(LocalPlayer.slotBeforeSpecial, nullptr);
    std::string log = Log();
    EXPECT_NE(log.find("wpnslots_loadall: couldn't find wpn index NOPE"), std::string::npos) << log;
    EXPECT_NE(log.find("wpnslots_loadall: couldn't find wpn null"), std::string::npos) << log;
    EXPECT_NE(log.find("wpnslots_loadall: overloading wpn RIFLE in category 3 rank 0, with wpn RIFLE2"),
        std::string::npos)
        << log;
}

TEST_F(SlotsTest, SavedSlotState)
{
    set.slots[0].zeroSetting = 3;
    set.slots[0].zoomLevel = 0x01020304;
    set.slots[0].clipRounds = 9;
    uint8_t bytes[WPN_SAVED_SLOTS_BYTES];
    // The filler shows up any byte that saving leaves unwritten, the zeros included.
    memset(bytes, 0xAA, sizeof bytes);
    wpnslots_SaveState(&set, bytes);
    // A slot takes 8 bytes: the zero setting, then the zoom level with its low byte first. The
    // empty slot 1 stores its -1 as 0xFF followed by zeros, not as four 0xFF bytes.
    const uint8_t first[16] = { 3, 0, 0, 0, 4, 3, 2, 1, 0xFF, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(0, memcmp(bytes, first, 16));
    WeaponSlotSet fresh;
    wpnslots_ClearAll(&fresh, nullptr);
    fresh.slots[5].clipRounds = 7;
    bytes[5 * 8] = 2;
    bytes[5 * 8 + 4] = 6;
    wpnslots_RestoreState(&fresh, bytes);
    EXPECT_EQ(fresh.slots[0].zeroSetting, 3);
    EXPECT_EQ(fresh.slots[0].zoomLevel, 0x01020304);
    EXPECT_EQ(fresh.slots[0].clipRounds, 0) << "only zero settings and zoom levels travel";
    EXPECT_EQ(fresh.slots[5].zeroSetting, 2);
    EXPECT_EQ(fresh.slots[5].zoomLevel, 6);
    EXPECT_EQ(fresh.slots[5].clipRounds, 7);
    // The single 0xFF byte reads back as -1 and not as 255.
    EXPECT_EQ(fresh.slots[9].zeroSetting, -1);
}

TEST_F(SlotsTest, AServerPlayersReserveLivesInItsSlot)
{
    // The lambda below captures nothing, so that it can be stored as a plain function pointer;
    // static storage is what lets it reach these arrays.
    static int32_t reserves[WPN_CLASSES], shared[WPN_SHARED_CLIPS];
    static WeaponSlotSet serverSet;
    memset(reserves, 0, sizeof reserves);
    WpnServerStoreOf = [](const Dcb* p, WpnPersonStore* out) {
        if (p != &OItems[2]) return 0;
        out->set = &serverSet;
        out->reserves = reserves;
        out->sharedClips = shared;
        return 1;
    };
    // The hook is bound, but LocalServer is still 0 and it is not used. The count therefore goes
    // to LocalPlayer, even though this person is not its body.
    ammo_SetCount(33, 6, &OItems[2]);
    EXPECT_EQ(LocalPlayer.reserves[6], 33) << "on a client the local arrays serve";
    LocalServer = 1;
    ammo_SetCount(44, 6, &OItems[2]);
    EXPECT_EQ(reserves[6], 44);
    EXPECT_EQ(ammo_GetCount(6, &OItems[2]), 44);
    // The earlier 33 remains, so the server write went to one place and not to both.
    EXPECT_EQ(LocalPlayer.reserves[6], 33);
}

} // namespace
