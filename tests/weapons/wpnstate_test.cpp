// The weapon state machine: when a slot may change state, the trigger, the
// fire test, firing, recoil and its reload or idle, bursts, the view kick,
// reloading through the notice, and switching by lowering and raising.
#include "weapons/wpnstate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/gamestate.h"
#include "core/input.h"
#include "core/math.h"
#include "core/netgame.h"
#include "core/rand.h"
#include "frontend/profile.h"
#include "platform/win32/win32.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/command.h"
#include "soldiers/player.h"
#include "support/partfixture.h"
#include "support/worldfixture.h"
#include "terrain/particles/particle.h"
#include "weapons/action.h"
#include "weapons/ammodef.h"
#include "weapons/objwords.h"
#include "weapons/round.h"
#include "mp/csaction.h"
#include "weapons/wpnslots.h"
#include "weapons/wsnd.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// Drives weapon slots through their states one update at a time and checks what each step leaves
// behind. Callers ask for a state through requests or the trigger; an update moves the slot there
// once the running action permits, then runs that state's action function, which asks for the next
// state. Rounds fired are read from the round reports, repeated shots from the injected command
// queue. The weapons have no delays, so one update can both enter a state and finish its action.
// World, tables and globals are set up before the weapons are made.
const int32_t AMMO = 6; // the ammunition class of the test weapons

// Two people share one item definition: body is the local player's and other is somebody else's,
// since several actions behave differently for the two. The weapons are a rifle in category 2 and
// a pistol in category 1, both fed from the same reserve.
class WpnState : public ::testing::Test
{
protected:
    // The weapons' round type is 1, so they use the second entry.
    AmmoDef ammo[2] = {};

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        math_InitSinTable();
        worldtest_SetRole(0, 1, 1);
        WpnServerStoreOf = nullptr;
        // No profile is current unless a test sets one; auto-reload then counts as on.
        CurrentProfile = nullptr;
        // Injected commands carry this tick, which is why tests look for 500 in the queue.
        CommandTick = 500;
        CmdInjectedQueue.count = 0;
        roundrep_Clear();
        wsnd_ClearPlays();
        // Enters the weapon functions in the action table, where the first test looks them up by
        // name.
        wpn_BindActions();
        ASSERT_NE(item_NewDef(), nullptr);
        ItemDef* def = item_NewDef();
        ASSERT_NE(def, nullptr);
        body = &OItems[0];
        body->type_index = 1;
        body->def = def;
        // The people are written straight into the pool, so the used count has to be set by hand.
        OItemCount = 2;
        other = &OItems[1];
        other->type_index = 1;
        other->def = def;
        LocalPlayer.body = body;
        LocalPlayer.hasBody = 1;
        LocalPlayer.slots = &LocalSlotSet;
        wpnslots_ClearAll(&LocalSlotSet, body);
        rifle = Weapon(1, "RIFLE", 2, 0, 30);
        pistol = Weapon(2, "PISTOL", 1, 0, 12);
        AmmoDefs = ammo;
        AmmoDefCount = 2;
    }
    void TearDown() override
    {
        // The table lies inside this fixture and is gone after the test, so the global must not go
        // on pointing at it.
        AmmoDefs = nullptr;
        AmmoDefCount = 0;
        CurrentProfile = nullptr;
        GameRuleFlags = 0;
        worldtest_SetRole(0, 0, 0);
        worldtest_EndWorld();
    }

    // A weapon with its nine default actions, no delays.
    WeaponType* Weapon(int32_t id, const char* name, int32_t category, int32_t rank, int32_t clip)
    {
        // The order is that of the WA_ state numbers, because actions[i] is the action run in
        // state i.
        static const ActionFn fns[WPN_ACTIONS]
            = { wpn_std_idle, wpn_std_emptyidle, wpn_std_fire, wpn_std_recoil, wpn_std_reload, wpn_std_empty,
                  wpn_std_switchto, wpn_std_switchfrom, wpn_std_switchrank };
        WeaponType* w = worldtest_Weapon(id, name, category, rank);
        w->clipsize = clip;
        w->ammoclass = AMMO;
        w->roundsPerShot = 1;
        // Indexes AmmoDefs, so the recoil set in ammo[1] belongs to these weapons.
        w->round_type = 1;
        for (int32_t i = 0; i < WPN_ACTIONS; i++) {
            ActionDef* a = act_FindFree();
            act_Reset(a);
            // The two letters keep names apart by weapon and by action: the fire action, number 2,
            // of weapon 1 is called "bc".
            a->name[0] = (char)('a' + id);
            a->name[1] = (char)('a' + i);
            a->function = fns[i];
            w->actions[i] = a;
        }
        return w;
    }
    // The slot of a weapon in the local set, set up for an owner, clip full.
    WeaponSlot* Slot(WeaponType* w, Dcb* owner)
    {
        WeaponSlot* s = &LocalSlotSet.slots[wpnslots_IndexOf(w)];
        wpnslots_InitSlot(s, w, owner);
        // A weapon without a clip has size -1, which must not end up as a count.
        s->clipRounds = w->clipsize > 0 ? w->clipsize : 0;
        return s;
    }
    // Puts the weapon in the owner's hands. Slot does not do this, so a test that needs the weapon
    // in hand calls both, in that order, because the owner is read from the slot.
    void Hold(WeaponSlot* s)
    {
        objw_Of(s->owner)->currentSlot = s;
        objw_Of(s->owner)->weaponIndex = wpn_IdOf(s->type);
    }
    // Writes the local player's array directly, past the carry limit that ammo_SetCount applies.
    void Reserve(int32_t n) { LocalPlayer.reserves[AMMO] = n; }

    Dcb* body = nullptr;
    Dcb* other = nullptr;
    WeaponType* rifle = nullptr;
    WeaponType* pistol = nullptr;
};

TEST_F(WpnState, TheNineFunctionsAreBoundByName)
{
    const char* names[WPN_ACTIONS] = { "wpn_std_idle", "wpn_std_emptyidle", "wpn_std_fire", "wpn_std_recoil",
        "wpn_std_reload", "wpn_std_empty", "wpn_std_switchto", "wpn_std_switchfrom", "wpn_std_switchrank" };
    const ActionFn fns[WPN_ACTIONS] = { wpn_std_idle, wpn_std_emptyidle, wpn_std_fire, wpn_std_recoil,
        wpn_std_reload, wpn_std_empty, wpn_std_switchto, wpn_std_switchfrom, wpn_std_switchrank };
    const ActionFunctionEntry* rows = act_FunctionTable();
    for (int32_t k = 0; k < WPN_ACTIONS; k++) {
        // Without this flag a name absent from the table would pass unnoticed, since the
        // comparison runs only on a matching row.
        bool found = false;
        for (int32_t i = 0; i < ACT_FUNCTION_COUNT; i++)
            if (std::strcmp(rows[i].name, names[k]) == 0) {
                EXPECT_EQ(rows[i].function, fns[k]) << names[k];
                found = true;
            }
        EXPECT_TRUE(found) << names[k];
    }
}

// A transition waits for the running action: only phases none, done and
// replay let the slot move, and a move numbers the next round locally.
TEST_F(WpnState, TheStateChangesOnlyInPhaseNoneDoneOrReplay)
{
    struct Case
    {
        uint8_t phase;
        bool moves;
    } cases[] = {
        { WPH_NONE, true },
        { WPH_ENTERED, false },
        { WPH_RUNNING, false },
        { WPH_DONE, true },
        { WPH_REPLAY, true },
    };
    for (const Case& c : cases) {
        WeaponSlot* s = Slot(rifle, other);
        // An action that does nothing shows the update alone.
        rifle->actions[WA_RELOAD]->function = wpn_std_null;
        rifle->actions[WA_IDLE]->function = wpn_std_null;
        rifle->actions[WA_RELOAD]->delaystart = 7;
        s->requestedState = WA_RELOAD;
        s->phase = c.phase;
        // A marker for the forced round number: a move replaces it with 0xFFFF, while a slot that
        // has to wait leaves it at 5.
        round_ForcedId = 5;
        wpn_UpdateSlot(s);
        if (c.moves) {
            EXPECT_EQ(s->state, WA_RELOAD) << "phase " << (int)c.phase;
            EXPECT_EQ(s->previousState, WA_IDLE);
            // The move uses up the request and leaves idle in its place, so an action that asks
            // for nothing leads back to idle.
            EXPECT_EQ(s->requestedState, WA_IDLE);
            EXPECT_EQ(s->timer, 7) << "the new action's start delay";
            // Replay survives the move; the other two phases that permit one become entered.
            EXPECT_EQ(s->phase, c.phase == WPH_REPLAY ? WPH_REPLAY : WPH_ENTERED) << "phase " << (int)c.phase;
            EXPECT_EQ(round_ForcedId, 0xFFFF);
            // The timer was loaded with 7 by the move and loses 1 an update, starting with the
            // next one.
            wpn_UpdateSlot(s);
            EXPECT_EQ(s->timer, 6) << "a running timer counts down";
        } else {
            EXPECT_EQ(s->state, WA_IDLE) << "phase " << (int)c.phase;
            EXPECT_EQ(s->requestedState, WA_RELOAD) << "the request waits";
            EXPECT_EQ(round_ForcedId, 5);
        }
    }
}

TEST_F(WpnState, TheTriggerByStateForAutomaticAndOtherWeapons)
{
    // An automatic weapon accepts the trigger in recoil, and during the fire action it puts the
    // command back in the queue for later. Other weapons fire from idle alone. Both kinds ask for
    // the empty click from empty idle, but the automatic one returns 0 for it.
    struct Case
    {
        uint32_t flags;
        int32_t state;
        int result;
        int32_t requested; // -1: unchanged
        bool injected;
    } cases[] = {
        { WF_AUTO, WA_IDLE, 1, WA_FIRE, false },
        { WF_AUTO, WA_RECOIL, 1, WA_FIRE, false },
        { WF_AUTO, WA_EMPTYIDLE, 0, WA_EMPTY, false },
        { WF_AUTO, WA_FIRE, 1, -1, true },
        { WF_AUTO, WA_RELOAD, 0, -1, false },
        { 0, WA_IDLE, 1, WA_FIRE, false },
        { 0, WA_EMPTYIDLE, 1, WA_EMPTY, false },
        { 0, WA_RECOIL, 0, -1, false },
        { 0, WA_FIRE, 0, -1, false },
    };
    for (const Case& c : cases) {
        rifle->flags = c.flags;
        WeaponSlot* s = Slot(rifle, body);
        s->state = c.state;
        // A state the trigger does not ask for, so an untouched request can be told from one set
        // to idle.
        s->requestedState = WA_SWITCHRANK; // a marker
        CmdInjectedQueue.count = 0;
        EXPECT_EQ(wpn_PullTrigger(s, 150, 0x1AB), c.result) << c.flags << " state " << c.state;
        EXPECT_EQ(s->requestedState, c.requested < 0 ? WA_SWITCHRANK : c.requested)
            << c.flags << " state " << c.state;
        // The byte is stored in each of these cases, even where the trigger is refused.
        EXPECT_EQ(s->extra, 0xAB) << "the low byte of the value";
        ASSERT_EQ(CmdInjectedQueue.count, c.injected ? 1 : 0) << c.flags << " state " << c.state;
        if (c.injected) {
            EXPECT_EQ(CmdInjectedQueue.cells[0].id, 150u);
            EXPECT_EQ(CmdInjectedQueue.cells[0].tick, 500);
            // The queued command keeps the whole value, 0x1AB, and not just the byte kept in the
            // slot.
            EXPECT_EQ(CmdInjectedQueue.cells[0].arg1, 0x1AB);
        }
    }
    rifle->flags = WF_AUTO;
    WeaponSlot* s = Slot(rifle, body);
    // Works as a trigger pull with value 0.
    EXPECT_EQ(wpn_RequestFire(s), 1);
    EXPECT_EQ(s->requestedState, WA_FIRE);
    EXPECT_EQ(s->extra, 0);
}

TEST_F(WpnState, ReadinessByState)
{
    WeaponSlot* s = Slot(rifle, body);
    // Indexed by state: idle, fire and recoil count as ready for an automatic weapon, idle alone
    // for the rest. These are the states in which the trigger above returns 1, empty idle aside.
    const int32_t auto_ready[WPN_ACTIONS] = { 1, 0, 1, 1, 0, 0, 0, 0, 0 };
    const int32_t other_ready[WPN_ACTIONS] = { 1, 0, 0, 0, 0, 0, 0, 0, 0 };
    for (int32_t st = 0; st < WPN_ACTIONS; st++) {
        s->state = st;
        rifle->flags = WF_AUTO;
        EXPECT_EQ(wpn_IsReady(s), auto_ready[st]) << st;
        rifle->flags = 0;
        EXPECT_EQ(wpn_IsReady(s), other_ready[st]) << st;
    }
    EXPECT_EQ(wpn_IsReady(nullptr), 0);
}

// A null slot, one without a type and one without an owner are left alone.
TEST_F(WpnState, SlotsWithoutTypeOrOwnerAreLeftAlone)
{
    EXPECT_EQ(wpn_RequestFire(nullptr), 0);
    EXPECT_EQ(wpn_PullTrigger(nullptr, 149, 0), 0);
    EXPECT_EQ(wpn_RequestSwitchFrom(nullptr), 0);
    EXPECT_EQ(wpn_CanFire(nullptr, body), 0);
    wpn_UpdateSlot(nullptr);
    wpn_RequestReload(nullptr);
    wpn_RequestSwitchRank(nullptr);

    WeaponSlot untyped = {};
    untyped.owner = body;
    WeaponSlot ownerless = {};
    ownerless.type = rifle;
    ownerless.clipRounds = 5;
    for (WeaponSlot* s : { &untyped, &ownerless }) {
        s->requestedState = WA_RELOAD;
        // Copied after the request is set, so the comparison at the end also shows that the
        // pending reload was neither run nor cleared.
        const WeaponSlot before = *s;
        EXPECT_EQ(wpn_RequestFire(s), 0);
        EXPECT_EQ(wpn_RequestSwitchFrom(s), 0);
        EXPECT_EQ(wpn_CanFire(s, body), 0);
        EXPECT_EQ(wpn_IsReady(s), 0);
        wpn_RequestSwitchRank(s);
        wpn_UpdateSlot(s);
        // The action functions are called directly as well, because each has to do its own check
        // and cannot count on wpn_UpdateSlot having stopped earlier.
        for (int32_t a = 0; a < WPN_ACTIONS; a++)
            EXPECT_EQ(rifle->actions[a]->function(rifle->actions[a], s, body), 0);
        EXPECT_EQ(std::memcmp(&before, s, sizeof before), 0);
    }
    EXPECT_EQ(roundrep_Count(), 0);
}

TEST_F(WpnState, TheFireTest)
{
    // A refusal also picks the next state: a jump asks for nothing, water asks for the empty
    // click, an empty clip goes to recoil while a reserve is left and to empty idle when there is
    // none. Without a clip the reserve must cover one whole shot, so 1 unit fails where a shot
    // costs 2.
    struct Case
    {
        const char* what;
        uint32_t flags;
        int32_t clipsize, clip, reserve, roundsPerShot;
        uint32_t bodyFlags;
        int32_t result;
        int32_t requested; // -1: unchanged
    } cases[] = {
        { "a jump", 0, 30, 30, 100, 1, DCB_AIRBORNE, 0, -1 },
        { "a jump, OkWhileJumping", WF_OKWHILEJUMPING, 30, 30, 100, 1, DCB_AIRBORNE, 1, -1 },
        { "under water", 0, 30, 30, 100, 1, 0x20000, 0, WA_EMPTY },
        { "under water, Underwater", WF_UNDERWATER, 30, 30, 100, 1, 0x20000, 1, -1 },
        { "rounds in the clip", 0, 30, 1, 0, 1, 0, 1, -1 },
        { "empty clip and reserve", 0, 30, 0, 5, 1, 0, 0, WA_RECOIL },
        { "empty clip, no reserve", 0, 30, 0, 0, 1, 0, 0, WA_EMPTYIDLE },
        { "no clip, 2 a shot, reserve 1", 0, -1, 0, 1, 2, 0, 0, WA_EMPTYIDLE },
        { "no clip, 2 a shot, reserve 2", 0, -1, 0, 2, 2, 0, 1, -1 },
    };
    for (const Case& c : cases) {
        rifle->flags = c.flags;
        rifle->clipsize = c.clipsize;
        rifle->roundsPerShot = c.roundsPerShot;
        WeaponSlot* s = Slot(rifle, body);
        s->clipRounds = c.clip;
        Reserve(c.reserve);
        body->flags = c.bodyFlags;
        // The depth is the same in every row, so it is the body flag 0x20000 that makes the two
        // water rows differ.
        body->place.z = -10 * 65536; // under any water level
        s->requestedState = WA_SWITCHRANK;
        EXPECT_EQ(wpn_CanFire(s, body), c.result) << c.what;
        EXPECT_EQ(s->requestedState, c.requested < 0 ? WA_SWITCHRANK : c.requested) << c.what;
    }
    // The infinite-ammunition rule lets a weapon without a clip fire.
    GameRuleFlags = RULE_INFINITE_AMMO;
    // The rifle still has the last row's values, no clip and 2 units a shot. A reserve of 1 was
    // refused above, so the rule alone makes the difference.
    WeaponSlot* s = Slot(rifle, body);
    Reserve(1);
    EXPECT_EQ(wpn_CanFire(s, body), 1);
}

TEST_F(WpnState, AShotReportsTheRoundUsesTheClipAndReturnsToIdle)
{
    WeaponSlot* s = Slot(rifle, body);
    Hold(s);
    Reserve(90);
    s->target = other;
    ASSERT_EQ(wpn_PullTrigger(s, 149, 77), 1);
    // With no start delay the slot enters fire and runs its function in the same update, so the
    // report, the used round and the request for recoil are already there afterwards.
    wpn_UpdateAll();
    EXPECT_EQ(s->state, WA_FIRE);
    ASSERT_EQ(roundrep_Count(), 1);
    const RoundReport* r = roundrep_At(0);
    EXPECT_EQ(r->shooter, body);
    EXPECT_EQ(r->second, nullptr);
    EXPECT_EQ(r->flags, 2u) << "the value names a weapon id";
    EXPECT_EQ(r->value, 1);
    // The byte given to the trigger travels with the round.
    EXPECT_EQ(r->extra, 77);
    EXPECT_EQ(r->target, other);
    EXPECT_EQ(s->clipRounds, 29);
    EXPECT_EQ(s->requestedState, WA_RECOIL);
    EXPECT_EQ(s->phase, WPH_DONE);
    // Recoil and idle take one update each, which makes three from the trigger back to rest.
    wpn_UpdateAll();
    EXPECT_EQ(s->state, WA_RECOIL);
    EXPECT_EQ(s->requestedState, WA_IDLE);
    wpn_UpdateAll();
    EXPECT_EQ(s->state, WA_IDLE);
    EXPECT_EQ(roundrep_Count(), 1) << "one shot for one request";
    EXPECT_EQ(LocalPlayer.reserves[AMMO], 90) << "the clip pays for the shot";
}

// An empty clip with reserve left: fire makes no round and goes on to
// recoil, which asks for the reload only when a whole clip is in reserve and
// auto-reload is on.
TEST_F(WpnState, AnEmptyClipGoesThroughRecoilToReloadOrEmptyIdle)
{
    static PilotProfile pilot;
    // The clip size is 30, so a reserve of 29 falls one short of a whole clip and goes to empty
    // idle. The row without a profile shows that auto-reload is then taken as on.
    struct Case
    {
        int32_t reserve;
        int32_t autoReload; // -1: no profile
        int32_t next;
    } cases[] = {
        { 30, -1, WA_RELOAD },
        { 30, 1, WA_RELOAD },
        { 29, 1, WA_EMPTYIDLE },
        { 100, 0, WA_EMPTYIDLE },
    };
    for (const Case& c : cases) {
        pilot.autoReload = c.autoReload;
        CurrentProfile = c.autoReload < 0 ? nullptr : &pilot;
        roundrep_Clear();
        WeaponSlot* s = Slot(rifle, body);
        Hold(s);
        s->clipRounds = 0;
        Reserve(c.reserve);
        // The request is set directly, which skips the trigger's own rules and leads straight to
        // the fire test inside the action.
        s->requestedState = WA_FIRE;
        wpn_UpdateSlot(s);
        EXPECT_EQ(s->state, WA_FIRE);
        EXPECT_EQ(roundrep_Count(), 0) << "no round from an empty clip";
        // The request comes from wpn_CanFire, which refuses the shot and sends the slot on.
        EXPECT_EQ(s->requestedState, WA_RECOIL);
        wpn_UpdateSlot(s);
        EXPECT_EQ(s->state, WA_RECOIL);
        EXPECT_EQ(s->requestedState, c.next) << "reserve " << c.reserve << " auto-reload " << c.autoReload;
    }
}

TEST_F(WpnState, AnotherPersonsRecoilReturnsToIdleEvenWhenEmpty)
{
    // The local reserve of 100 would be enough for a reload, but it does not belong to this owner,
    // so recoil must not act on it.
    WeaponSlot* s = Slot(rifle, other);
    s->clipRounds = 1;
    Reserve(100);
    s->requestedState = WA_FIRE;
    wpn_UpdateSlot(s);
    EXPECT_EQ(s->clipRounds, 0);
    wpn_UpdateSlot(s);
    EXPECT_EQ(s->state, WA_RECOIL);
    EXPECT_EQ(s->requestedState, WA_IDLE);
}

// At the end of the recoil a held fire binding on an automatic weapon
// queues the fire command again for the next input pass; nothing else does.
TEST_F(WpnState, AHeldAutomaticTriggerQueuesTheNextShot)
{
    // The command table has to exist before the held key can be recognised as the fire binding.
    cmd_BuildTable();
    struct Case
    {
        const char* what;
        uint32_t flags;
        bool held, local;
        int32_t clip;
        bool queued;
    } cases[] = {
        { "held, automatic", WF_AUTO, true, true, 30, true },
        { "released", WF_AUTO, false, true, 30, false },
        { "not automatic", 0, true, true, 30, false },
        { "another person", WF_AUTO, true, false, 30, false },
        { "the last round", WF_AUTO, true, true, 1, false },
    };
    for (const Case& c : cases) {
        rifle->flags = c.flags;
        WeaponSlot* s = Slot(rifle, c.local ? body : other);
        s->clipRounds = c.clip;
        // An empty reserve leaves the clip as the one source. In the last row the only round is
        // gone after the shot, and nothing more is queued.
        Reserve(0);
        Keyboard.keyDown[VK_RETURN] = c.held ? 1 : 0;
        CmdInjectedQueue.count = 0;
        s->requestedState = WA_FIRE;
        wpn_UpdateSlot(s); // fire
        // Nothing is queued by the shot itself; that is left to the recoil.
        EXPECT_EQ(CmdInjectedQueue.count, 0) << c.what;
        wpn_UpdateSlot(s); // recoil
        EXPECT_EQ(s->state, WA_RECOIL);
        ASSERT_EQ(CmdInjectedQueue.count, c.queued ? 1 : 0) << c.what;
        if (c.queued) {
            EXPECT_EQ(CmdInjectedQueue.cells[0].id, 149u);
            EXPECT_EQ(CmdInjectedQueue.cells[0].tick, 500);
            // The queued command pulls the trigger while still in recoil.
            EXPECT_EQ(wpn_RequestFire(s), 1);
            wpn_UpdateSlot(s);
            EXPECT_EQ(s->state, WA_FIRE);
            // The first shot takes 30 to 29 and the repeated one to 28.
            EXPECT_EQ(s->clipRounds, c.clip - 2);
        }
    }
    // The keyboard state is a global, and a key left down would repeat shots in later tests.
    Keyboard.keyDown[VK_RETURN] = 0;
}

TEST_F(WpnState, ABurstFiresThreeRoundsForOneRequest)
{
    rifle->flags = WF_BURST;
    WeaponSlot* s = Slot(rifle, body);
    Hold(s);
    Reserve(100);
    ASSERT_EQ(wpn_RequestFire(s), 1);
    std::vector<int32_t> burst;
    // Twelve updates leave time for three shots with their recoils and for the return to idle,
    // which is checked at the end.
    for (int32_t f = 0; f < 12; f++) {
        wpn_UpdateSlot(s);
        // Records what is left of the burst once for each new round: an entry is added only while
        // there are fewer entries than reports.
        if (s->state == WA_FIRE && s->phase == WPH_DONE
            && (burst.empty() || burst.size() < (size_t)roundrep_Count()))
            burst.push_back(s->burstLeft);
    }
    EXPECT_EQ(burst, (std::vector<int32_t> { 2, 1, 0 }));
    EXPECT_EQ(roundrep_Count(), 3);
    EXPECT_EQ(s->clipRounds, 27);
    EXPECT_EQ(s->state, WA_IDLE);
}

TEST_F(WpnState, TheKickShakesTheView)
{
    // The kick is read from the ammunition and not from the weapon.
    ammo[1].recoil = 12;
    WeaponSlot* s = Slot(rifle, body);
    Hold(s);
    Reserve(100);
    // Seed 2497: the first draw is 8192, a quarter turn once shifted by 17.
    math_LibSeed(2497);
    s->requestedState = WA_FIRE;
    // The first update fires and the second enters recoil, where the view is shaken.
    wpn_UpdateSlot(s);
    wpn_UpdateSlot(s);
    EXPECT_EQ(LocalPlayer.viewShake[0], -2048);
    // The shifted draw is 8192 x 131072 = 2^30, a quarter of the 2^32 that make a full turn, so
    // the sine is at its greatest.
    EXPECT_EQ(LocalPlayer.viewShake[1], 512) << "sin of a quarter turn x 512";
    EXPECT_EQ(LocalPlayer.viewShake[2], 0);

    ammo[1].recoil = 0;
    // A marker that no shake would leave in place.
    LocalPlayer.viewShake[0] = 1;
    s->requestedState = WA_FIRE; // from recoil: fire, then recoil again
    wpn_UpdateSlot(s);
    wpn_UpdateSlot(s);
    EXPECT_EQ(s->state, WA_RECOIL);
    EXPECT_EQ(s->clipRounds, 28);
    EXPECT_EQ(LocalPlayer.viewShake[0], 1) << "no kick, no shake";
}

TEST_F(WpnState, TheHeadSoundPlaysOnTheFirstShotAfterSetUp)
{
    rifle->soundhead = wsnd_AddTrigger("HEADSND", 0);
    ASSERT_NE(rifle->soundhead, nullptr);
    // Counts the recorded plays of the head sound by trigger name and passes over plays that have
    // no trigger.
    auto headPlays = []() {
        int32_t n = 0;
        for (int32_t i = 0; i < wsnd_PlayCount(); i++)
            n += wsnd_PlayAt(i)->trigger && std::strcmp(wsnd_PlayAt(i)->trigger->name, "HEADSND") == 0;
        return n;
    };
    WeaponSlot* s = Slot(rifle, other);
    Reserve(100);
    for (int32_t shot = 0; shot < 3; shot++) {
        s->requestedState = WA_FIRE;
        // Fire, recoil and idle, so each shot starts from rest.
        for (int32_t f = 0; f < 3; f++)
            wpn_UpdateSlot(s);
    }
    EXPECT_EQ(roundrep_Count(), 3);
    EXPECT_EQ(headPlays(), 1);
    EXPECT_EQ(s->shotCount, 12) << "4 a shot with no delays";
    // Setting up the slot makes its next shot a first one again. The clip has to be refilled by
    // hand after it, as Slot does.
    wpnslots_InitSlot(s, rifle, other);
    s->clipRounds = 30;
    s->requestedState = WA_FIRE;
    wpn_UpdateSlot(s);
    EXPECT_EQ(headPlays(), 2) << "a slot set up anew plays it again";
}

// Another person's shot shows its flash: the slot keeps the running effect
// until that effect ends.
TEST_F(WpnState, TheFireEffectIsKeptUntilItEnds)
{
    partfixture_Reset();
    ActHooks hooks = {};
    // These hooks carry the news of a shot and of a started effect from the action code back to
    // the slot.
    hooks.slotIsReplay = wpn_SlotIsReplay;
    hooks.slotFired = wpn_SlotFired;
    hooks.slotEffectStarted = wpn_SlotEffectStarted;
    act_SetHooks(&hooks);
    rifle->actions[WA_FIRE]->particle = partfixture_Add("MUZZLEFLASH");
    ASSERT_NE(rifle->actions[WA_FIRE]->particle, 0);
    WeaponSlot* s = Slot(rifle, other);
    Reserve(100);
    s->requestedState = WA_FIRE;
    wpn_UpdateSlot(s);
    ASSERT_NE(s->effect, nullptr);
    EXPECT_EQ(s->effectState, WA_FIRE);
    EffectInstance ended = {};
    // The slot's effect field holds the running effect's serial as a pointer-sized value. One more
    // than that serial stands for some other effect.
    ended.serial = (int32_t)(intptr_t)s->effect + 1;
    wpn_FireEffectEnded(&ended, s);
    EXPECT_NE(s->effect, nullptr) << "another effect's end";
    ended.serial = (int32_t)(intptr_t)s->effect;
    wpn_FireEffectEnded(&ended, s);
    EXPECT_EQ(s->effect, nullptr);
    // Hooks and particles are global, so both are put back for the tests that follow.
    act_SetHooks(nullptr);
    partfixture_Reset();
}

TEST_F(WpnState, AReloadIsAnnouncedAndTheRoundsComeBackWithTheNotice)
{
    WeaponSlot* s = Slot(rifle, body);
    Hold(s);
    s->clipRounds = 5;
    // A burst that was cut short, which the reload must cancel.
    s->burstLeft = 2;
    Reserve(100);
    wpn_RequestReload(s);
    EXPECT_EQ(s->requestedState, WA_RELOAD);
    wpn_UpdateSlot(s);
    EXPECT_EQ(s->state, WA_RELOAD);
    // Clip and reserve have both changed after a single update, so the reload notice was handled
    // within it.
    EXPECT_EQ(s->clipRounds, 30);
    EXPECT_EQ(LocalPlayer.reserves[AMMO], 75) << "5 back, 30 taken";
    EXPECT_EQ(s->requestedState, WA_IDLE);
    EXPECT_EQ(s->burstLeft, 0);
    wpn_UpdateSlot(s);
    EXPECT_EQ(s->state, WA_IDLE);

    // A request made while another state is asked for is dropped.
    s->requestedState = WA_FIRE;
    wpn_RequestReload(s);
    EXPECT_EQ(s->requestedState, WA_FIRE);
}

TEST_F(WpnState, IdleWithAnEmptyClipAsksForReloadOrEmptyIdle)
{
    static PilotProfile pilot;
    // Idle reloads if auto-reload is on and there is some reserve: 10 is enough, whereas recoil
    // wants a whole clip of 30. Empty idle looks at the reserve alone, so the last row still asks
    // for a reload with the setting off.
    struct Case
    {
        int32_t reserve;
        int32_t autoReload;
        int32_t idleAsks, emptyIdleAsks;
    } cases[] = {
        { 10, 1, WA_RELOAD, WA_RELOAD },
        { 0, 1, WA_EMPTYIDLE, WA_EMPTYIDLE },
        { 10, 0, WA_EMPTYIDLE, WA_RELOAD },
    };
    for (const Case& c : cases) {
        pilot.autoReload = c.autoReload;
        CurrentProfile = &pilot;
        Reserve(c.reserve);
        WeaponSlot* s = Slot(rifle, body);
        s->clipRounds = 0;
        s->state = WA_IDLE;
        // An entered slot runs its current action without moving, so the state set by hand is the
        // one being tested.
        s->phase = WPH_ENTERED;
        wpn_UpdateSlot(s);
        EXPECT_EQ(s->requestedState, c.idleAsks) << c.reserve << " " << c.autoReload;
        s = Slot(rifle, body);
        s->clipRounds = 0;
        s->state = WA_EMPTYIDLE;
        // Slot leaves idle as the request; set to empty idle, it shows in the row without reserve
        // that the action means to stay where it is.
        s->requestedState = WA_EMPTYIDLE;
        s->phase = WPH_ENTERED;
        wpn_UpdateSlot(s);
        EXPECT_EQ(s->requestedState, c.emptyIdleAsks) << c.reserve << " " << c.autoReload;
    }
}

TEST_F(WpnState, EmptyClicksAndReturnsToEmptyIdle)
{
    WeaponSlot* s = Slot(rifle, body);
    s->state = WA_EMPTYIDLE;
    s->clipRounds = 0;
    Reserve(0);
    // The pull counts as accepted although no round can follow; it leads to the click, which asks
    // for empty idle again.
    EXPECT_EQ(wpn_PullTrigger(s, 149, 0), 1);
    wpn_UpdateSlot(s);
    EXPECT_EQ(s->state, WA_EMPTY);
    EXPECT_EQ(s->requestedState, WA_EMPTYIDLE);
    wpn_UpdateSlot(s);
    EXPECT_EQ(s->state, WA_EMPTYIDLE);
    EXPECT_EQ(roundrep_Count(), 0);
}

// Another category: the weapon in hand goes down 30 a step to below -900,
// the pending one takes over only then and comes up from -900 to 0.
TEST_F(WpnState, ASwitchLowersHandsOverAndRaises)
{
    WeaponSlot* from = Slot(rifle, body);
    WeaponSlot* to = Slot(pistol, body);
    Hold(from);
    // The weapon to be raised waits here; lowering alone would not say what comes next.
    LocalPlayer.pendingSlot = to;
    ASSERT_EQ(wpn_RequestSwitchFrom(from), 1);
    EXPECT_EQ(from->requestedState, WA_SWITCHFROM);
    // Until an update has moved the slot, a repeated request is accepted and changes nothing.
    EXPECT_EQ(wpn_RequestSwitchFrom(from), 1) << "asked again before the move";

    std::vector<int32_t> down, up;
    int32_t handOverFrame = -1;
    // Lowering and raising take 32 updates or a little more each, so 100 is enough for both and
    // for some idle frames at the end.
    for (int32_t f = 0; f < 100; f++) {
        wpn_UpdateAll();
        if (player_CurrentSlot() == from) {
            down.push_back(from->raise);
        } else {
            if (handOverFrame < 0) handOverFrame = f;
            up.push_back(to->raise);
        }
    }
    ASSERT_GT(handOverFrame, 0);
    ASSERT_GE(down.size(), 2u);
    // 0, -30, ..., -900, -930: 32 values, then the hand-over.
    std::vector<int32_t> expectDown;
    for (int32_t r = 0; r >= -930; r -= 30)
        expectDown.push_back(r);
    EXPECT_EQ(down, expectDown);
    // The last value recorded while lowering is -930, but the hand-over parks the old weapon at
    // -901, just below the limit.
    EXPECT_EQ(from->raise, -901) << "lowered and handed over";
    EXPECT_EQ(LocalPlayer.pendingSlot, nullptr);
    EXPECT_EQ(objw_Of(body)->weaponIndex, 2);
    EXPECT_EQ(to->state, WA_IDLE) << "raised and back to its previous state";
    // The new weapon: from -900 up by 30 to 30, clamped to 0.
    ASSERT_FALSE(up.empty());
    int32_t lowest = 0;
    for (int32_t r : up)
        lowest = r < lowest ? r : lowest;
    EXPECT_EQ(lowest, -900);
    std::vector<int32_t> rising;
    // Repeated values are dropped because the weapon rests at 0 for the remaining frames. The 0 on
    // the way up and the final one both stay, since 30 lies between them.
    for (int32_t r : up)
        if (rising.empty() || r != rising.back()) rising.push_back(r);
    std::vector<int32_t> expectUp;
    // The rise steps past 0 to 30 before it is clamped, so the expected list holds -900 to 30 and
    // then 0 once more.
    for (int32_t r = -900; r <= 30; r += 30)
        expectUp.push_back(r);
    expectUp.push_back(0);
    // The hand-over frame itself still shows the slot before its switchto.
    if (!rising.empty() && rising.front() != -900) rising.erase(rising.begin());
    EXPECT_EQ(rising, expectUp);
    EXPECT_EQ(to->raise, 0);
}

TEST_F(WpnState, ASwitchWithinACategoryHandsOverAtOnce)
{
    // Category 2 like the rifle but rank 1, so the two differ only in rank and need no lowering.
    WeaponType* scoped = Weapon(3, "SCOPED", 2, 1, 5);
    scoped->flags = WF_SCOPED;
    WeaponSlot* from = Slot(rifle, body);
    WeaponSlot* to = Slot(scoped, body);
    Hold(from);
    LocalPlayer.pendingSlot = to;
    LocalPlayer.scopeOn = 1;
    wpn_RequestSwitchRank(from);
    EXPECT_EQ(from->requestedState, WA_SWITCHRANK);
    // One update does the whole hand-over, in contrast to the long way between categories.
    wpn_UpdateAll();
    EXPECT_EQ(player_CurrentSlot(), to);
    EXPECT_EQ(objw_Of(body)->weaponIndex, 3);
    EXPECT_EQ(LocalPlayer.scopeOn, 1) << "a scoped weapon keeps the scope";
    EXPECT_EQ(from->requestedState, WA_IDLE);

    // Back to the plain rifle: the scope goes.
    LocalPlayer.pendingSlot = from;
    // The request goes to the slot now in hand, and the rifle becomes the pending one.
    wpn_RequestSwitchRank(to);
    wpn_UpdateAll();
    EXPECT_EQ(player_CurrentSlot(), from);
    EXPECT_EQ(LocalPlayer.scopeOn, 0);

    // While an action runs the switch waits for idle.
    from->state = WA_RELOAD;
    from->phase = WPH_RUNNING;
    wpn_RequestSwitchRank(from);
    EXPECT_EQ(from->requestedState, WA_IDLE);
    EXPECT_EQ(wpn_RequestSwitchFrom(from), 1);
    EXPECT_EQ(from->requestedState, WA_IDLE);
    from->state = WA_SWITCHFROM;
    EXPECT_EQ(wpn_RequestSwitchFrom(from), 0) << "already lowering";
}

} // namespace
