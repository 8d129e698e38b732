// The helicopter's squad-command entry in the running game: "Squad Drill"
// (iasquad.bms: the player, two riflemen of his team ahead of him and his
// helicopter parked behind him) from WinMain under the test clock. The
// player boards the helicopter; key 6 takes the squad's entry as the
// helicopter's weapon (the HUD names no store for it), key 7 opens the
// squad's command menu, and the digit 2 then goes to the menu, not to the
// weapons: both riflemen hold their fire, the menu closes and the squad's
// entry stays selected.
#include <gtest/gtest.h>

#include <cstdint>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/squad.h"
#include "core/gamestate.h"
#include "platform/testing.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/fx.h"
#include "weapons/hlbn.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

constexpr int32_t HELI_ID = 2070;
enum : int32_t
{
    PLAT_SC_2 = PLAT_SC_1 + 1,
};
constexpr int32_t kQuit = 900;

struct SquadHeli
{
    int32_t gameFrames, menuFrames;
    int32_t heli, members, mounted, mountFrame;
    int32_t kindBefore, kindAfterSix, squadAvailable;
    int32_t openAfterSeven, openAfterOrder, holdingFire, kindAfterOrder;
    int32_t doneFrame;
};
SquadHeli g_run;

void Queue(uint32_t id)
{
    cmd_Queue(id, CommandTick + 1, 0, 3, 0);
}

void Press(int32_t f, int32_t at, int scancode)
{
    if (f == at) gamerun_Key(scancode, 1);
    if (f == at + 1) gamerun_Key(scancode, 0);
}

Dcb* Heli()
{
    for (int32_t i = 0; MItems && i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == HELI_ID) return &MItems[i];
    return nullptr;
}

void Frame()
{
    SquadHeli& r = g_run;
    if (!gamerun_InMission(r.gameFrames, &r.menuFrames)) return;
    const int32_t f = ++r.gameFrames;
    Dcb* heli = Heli();
    HeloState* s = hlbn_State(heli);
    Dcb* body = LocalPlayer.body;
    if (!heli || !s || !body) {
        gamerun_QuitMission(f, kQuit);
        return;
    }
    r.heli = 1;
    if (f == 20) r.members = aiteam_PlayerMemberCount();
    // He walks back to the helicopter's left door and takes its controls.
    if (!r.mountFrame && f >= 30 && f % 31 == 0) {
        FixedVec door;
        if (heli->model && fx_FindObjectPart(heli, heli->model, "control", &door, 0)) {
            body->place.x = door.x;
            body->place.y = door.y;
        }
        Queue(176);
    }
    if (!r.mountFrame && body->mounted_on == heli) {
        r.mounted = 1;
        r.mountFrame = f;
        r.kindBefore = s->weaponKind;
    }
    const int32_t m = r.mountFrame;
    if (m && f == m + 10) Queue(206); // key 6
    if (m && f == m + 20) {
        r.kindAfterSix = s->weaponKind;
        r.squadAvailable = wingman_SquadAvailable();
        Queue(207); // key 7
    }
    if (m && f == m + 30) r.openAfterSeven = WingmanMenu.open;
    if (m) Press(f, m + 35, PLAT_SC_2);
    if (m && f == m + 45) {
        r.openAfterOrder = WingmanMenu.open;
        r.kindAfterOrder = s->weaponKind;
        if (const AITeam* t = aiteam_Find(aiteam_PlayerTeamNumber()))
            for (int32_t i = 0; i < t->memberCount; i++) {
                const Dcb* o = t->members[i]->owner;
                r.holdingFire += o && !(o->flags & DCB_PLAYER_BODY) && o->ai_data && (o->ai_data->options & 1);
            }
        r.doneFrame = f;
    }
    if (r.doneFrame) gamerun_QuitMission(f, r.doneFrame);
    gamerun_QuitMission(f, kQuit);
}

class HeliSquadRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(HeliSquadRun, KeySixTakesTheSquadsEntryAndItsMenuOrdersTheSquad)
{
    gamerun_Mission = "iasquad.bms";
    SquadHeli r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, Frame, g_run, &r, "helisquad.run"));
    ASSERT_EQ(r.heli, 1) << "the mission parks the helicopter";
    ASSERT_EQ(r.members, 3) << "the player and his two riflemen";
    ASSERT_EQ(r.mounted, 1) << "the player takes the controls";
    EXPECT_EQ(r.kindBefore, HLBN_KIND_GUN);
    EXPECT_EQ(r.squadAvailable, 1);
    EXPECT_EQ(r.kindAfterSix, HLBN_KIND_SQUAD) << "key 6: the squad's entry";
    EXPECT_EQ(r.openAfterSeven, 1) << "key 7: the squad's command menu";
    EXPECT_EQ(r.openAfterOrder, 0) << "the order closes the menu";
    EXPECT_EQ(r.holdingFire, 2) << "both riflemen hold their fire";
    EXPECT_EQ(r.kindAfterOrder, HLBN_KIND_SQUAD) << "the digit went to the menu, not to the weapons";
}

} // namespace
