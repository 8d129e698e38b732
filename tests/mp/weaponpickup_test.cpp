// A weapon power-up taken by a remote player on the server: the server tells
// the players in the game which body took which item (SC_PERSON_PAIR), so
// his own game adds it to his hands, and adds it to the set the server keeps
// for that body (the store hook of the weapons code, set here by the test).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "mp/msgids.h"
#include "remoteplayer.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "weapons/powerup.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

WeaponSlotSet g_serverSet;
int32_t g_reserves[WPN_CLASSES], g_shared[WPN_SHARED_CLIPS];

class WeaponPickUpTest : public RemotePlayerTest
{
protected:
    void SetUp() override
    {
        hostPlays = 0;
        dedicated = 1;
        RemotePlayerTest::SetUp();
        filestest_Setup();
        worldtest_Weapon(5, "WPN_RIFLE", 3, 1);
    }
    void TearDown() override
    {
        WpnServerStoreOf = nullptr;
        powerup_FreeDefs();
        RemotePlayerTest::TearDown();
    }
};

TEST_F(WeaponPickUpTest, TheServerAddsTheWeaponToTheSlotAndTellsThePlayers)
{
    const std::string path = filestest_Dir("weaponpickup") + "/powerup.def";
    ASSERT_TRUE(test_WriteFile(path, "powerup GUN\r\n  weapon WPN_RIFLE\r\nend\r\n"));
    ASSERT_EQ(powerup_LoadDefs(path.c_str(), 0), 0);

    // Bob stands in the game with body 7.
    server_SetSlotState(remote, SLOT_IN_GAME);
    remote->object = dcb_ByNetIndex(7);
    Dcb* body = remote->object;
    body->type_index = 1;
    body->hit_points = 100;
    WpnServerStoreOf = [](const Dcb* p, WpnPersonStore* out) {
        if (p != dcb_ByNetIndex(7)) return 0;
        out->set = &g_serverSet;
        out->reserves = g_reserves;
        out->sharedClips = g_shared;
        return 1;
    };
    wpnslots_ClearAll(&g_serverSet, body);
    ASSERT_EQ(wpnslots_FindByType(wpn_GetType(5), &g_serverSet), nullptr);

    ItemDef* def = item_NewDef();
    def->kind = ITEM_OBJECT;
    def->attrib |= ITEMA_POWERUP;
    memcpy(def->class_params, "GUN", 3);
    Dcb* gun = worldtest_PutObject(MItems, &MItemCount, def, 0x10000, 0, 0);
    powerup_Setup(gun);
    Drain();

    // His body touches it on the server.
    powerup_Touch(body, gun);
    EXPECT_NE(wpnslots_FindByType(wpn_GetType(5), &g_serverSet), nullptr) << "the server's set for him has it";
    bool told = false;
    for (const QueuedMsg& m : Sent()) {
        if (m.id != SC_PERSON_PAIR) continue;
        ASSERT_EQ(m.payload.size(), 8u);
        EXPECT_EQ(le_U32((const uint8_t*)m.payload.data()), (uint32_t)dcb_NetIndex(body));
        EXPECT_EQ(le_U32((const uint8_t*)m.payload.data() + 4), (uint32_t)dcb_NetIndex(gun));
        told = true;
    }
    EXPECT_TRUE(told) << "his game is told who took what";
}

} // namespace
