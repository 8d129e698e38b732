// The in-game load-out dialog: which weapons it offers a character type,
// its steps and their limits, what accepting sends or builds, and its open
// flag on every way it closes.
#include "frontend/loadout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/netgame.h"
#include "core/str.h"
#include "frontend/gamestart.h"
#include "frontend/menubutton.h"
#include "frontend/menucallback.h"
#include "frontend/menufile.h"
#include "frontend/menus.h"
#include "frontend/menutext.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "soldiers/player.h"
#include "support/testfs.h"
#include "weapons/weapon.h"
#include "world/dcb.h"

namespace {

struct Row
{
    int32_t id;
    const char* name;
    const char* menu; // "" none
    int32_t category;
    uint32_t classes; // 1 cqb, 2 medic, 4 sniper, 8 gunner
    int32_t variants;
    int32_t start, gunnerStart;
};
// id 2 is a variant of id 1 and has no menu name; id 8 is allowed only in
// the armoury.
const Row kRows[] = {
    { 1, "WPN_M4", "M4", 1, 0xB, 1, 0, 0 },
    { 2, "WPN_M4_GL", "", 1, 0xB, 0, 0, 0 },
    { 3, "WPN_M60", "M60", 1, 0x8, 0, 0, 0 },
    { 4, "WPN_colt45", "Colt", 2, 0xF, 0, 0, 0 },
    { 5, "WPN_AT4", "AT4", 0, 0x8, 0, 0, 0 },
    { 6, "WPN_GRENADEHE", "HE", 3, 0xF, 0, 2, 4 },
    { 7, "WPN_GRENADEFB", "Flash", 3, 0xF, 0, 3, 0 },
    { 8, "WPN_BIGGUN", "Big gun", 1, 0x8, 0, 0, 0 },
};

class LoadoutTest : public ::testing::Test
{
protected:
    Dcb body;
    void SetUp() override
    {
        wpn_ResetTable();
        for (const Row& r : kRows) {
            WeaponType& w = WeaponTable[r.id];
            str_Copy(w.name, sizeof w.name, r.name);
            w.loadout_menu_textid = r.menu;
            w.weapon_class = r.category;
            w.charfilter = r.classes;
            w.loadout_subclasses = r.variants;
            w.startrounds = r.start;
            w.classrounds[3] = r.gunnerStart;
        }
        gamestart_Reset();
        for (int32_t& v : RunSettings.allowed)
            v = 1;
        RunSettings.allowed[8] = 2;
        memset(&body, 0, sizeof body);
        memset(&WeaponDialog, 0, sizeof WeaponDialog);
        LocalPlayer.body = nullptr;
        LocalPlayer.slots = nullptr;
        memset(LocalPlayer.weaponList, 0, sizeof LocalPlayer.weaponList);
        NetGame = 0;
        LocalServer = 1;
        WeaponDialogOpen = 0;
    }
    void TearDown() override
    {
        LocalPlayer.body = nullptr;
        NetGame = 0;
        wpn_ResetTable();
    }
    void Build(int32_t type)
    {
        WeaponDialog.characterType = type;
        wd_Build();
    }
    std::vector<int32_t> List(int32_t category)
    {
        return std::vector<int32_t>(
            WeaponDialog.lists[category], WeaponDialog.lists[category] + WeaponDialog.listCounts[category]);
    }
};

TEST_F(LoadoutTest, TypeFourIsOfferedNothing)
{
    Build(4);
    for (int32_t c = 0; c < 3; c++)
        EXPECT_EQ(WeaponDialog.listCounts[c], 0) << c;
    EXPECT_EQ(WeaponDialog.grenadeCount, 0);
    for (int32_t row = 0; row < 4; row++)
        EXPECT_EQ(WeaponDialog.rowDisabled[row], 1) << row; // three grenade rows, then the accessory row
    // A step on an empty list keeps the one valid position.
    wd_WeaponStep(1, -1);
    EXPECT_EQ(WeaponDialog.choices[WD_PRIMARY], 0);
    wd_WeaponStep(3, 1);
    EXPECT_EQ(WeaponDialog.choices[WD_ACCESSORY], 0);
}

TEST_F(LoadoutTest, TheGunnerGetsHisWeaponsAndTwoGrenadeRows)
{
    Build(8);
    EXPECT_EQ(List(WD_PRIMARY), (std::vector<int32_t> { 1, 3 })); // no menu name for 2, 8 outside the armoury
    EXPECT_EQ(List(WD_SECONDARY), (std::vector<int32_t> { 4 }));
    EXPECT_EQ(List(WD_ACCESSORY), (std::vector<int32_t> { 5 }));
    ASSERT_EQ(WeaponDialog.grenadeCount, 2);
    EXPECT_STREQ(WeaponDialog.grenadeLabels[0], "HE");
    EXPECT_EQ(WeaponDialog.counts[0], 4); // the gunner's own start rounds
    EXPECT_EQ(WeaponDialog.counts[1], 3);
    EXPECT_EQ(WeaponDialog.rowDisabled[2], 1);
    EXPECT_EQ(WeaponDialog.counts[2], 0);
    EXPECT_EQ(WeaponDialog.rowDisabled[3], 0);
    EXPECT_STREQ(WeaponDialog.weaponTexts[WD_PRIMARY], "M4");
    EXPECT_STREQ(WeaponDialog.countTexts[0], "4");

    // In the armoury the armoury weapon joins; rebuilt outside it is gone.
    body.flags = WD_ARMOURY_FLAG;
    LocalPlayer.body = &body;
    Build(8);
    EXPECT_EQ(List(WD_PRIMARY), (std::vector<int32_t> { 1, 3, 8 }));
    body.flags = 0;
    Build(8);
    EXPECT_EQ(List(WD_PRIMARY), (std::vector<int32_t> { 1, 3 }));

    // The player's current list decides the first choice.
    LocalPlayer.weaponList[0].enabled = 1;
    str_Copy(LocalPlayer.weaponList[0].name, sizeof LocalPlayer.weaponList[0].name, "WPN_M60");
    Build(8);
    EXPECT_EQ(WeaponDialog.choices[WD_PRIMARY], 1);
    EXPECT_STREQ(WeaponDialog.weaponTexts[WD_PRIMARY], "M60");
}

TEST_F(LoadoutTest, StepsStayWithinTheirLimits)
{
    Build(8);
    wd_GrenadeStep(1, 1); // at its maximum
    EXPECT_EQ(WeaponDialog.counts[0], 4);
    for (int i = 0; i < 6; i++)
        wd_GrenadeStep(1, -1);
    EXPECT_EQ(WeaponDialog.counts[0], 0);
    EXPECT_STREQ(WeaponDialog.countTexts[0], "0");
    // The fourth grenade button names no row: nothing changes.
    const LoadoutDialog before = WeaponDialog;
    wd_GrenadeStep(4, 1);
    wd_GrenadeStep(4, -1);
    EXPECT_EQ(memcmp(&before, &WeaponDialog, sizeof before), 0);

    wd_WeaponStep(1, -1); // from 0 to the last primary
    EXPECT_EQ(WeaponDialog.choices[WD_PRIMARY], 1);
    EXPECT_STREQ(WeaponDialog.weaponTexts[WD_PRIMARY], "M60");
    wd_WeaponStep(1, 1); // past the last to 0
    EXPECT_EQ(WeaponDialog.choices[WD_PRIMARY], 0);
    EXPECT_STREQ(WeaponDialog.weaponTexts[WD_PRIMARY], "M4");

    wd_CharacterTypeStep();
    EXPECT_EQ(WeaponDialog.characterType, 5);
    EXPECT_EQ(List(WD_PRIMARY), (std::vector<int32_t> { 1 }));
    EXPECT_EQ(WeaponDialog.rowDisabled[3], 1); // the cqb has no accessory
}

std::vector<std::string> Present(const WeaponListEntry* list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < PROFILE_WEAPONS; i++)
        if (list[i].present) out.push_back(list[i].name);
    return out;
}

TEST_F(LoadoutTest, TheAcceptedListPutsTheMedicKitAfterTheKnife)
{
    Build(6);
    wd_GrenadeStep(2, -5); // the flash row at 0 is left out
    WeaponListEntry list[PROFILE_WEAPONS];
    wd_BuildWeaponList(list);
    EXPECT_EQ(Present(list),
        (std::vector<std::string> {
            "WPN_KNIFE", "WPN_MEDPACK", "WPN_M4", "WPN_M4_GL", "WPN_colt45", "WPN_GRENADEHE" }));

    // Single player: the running load-out text is the accepted list.
    NetGame = 0;
    wd_Setup();
    WeaponDialog.characterType = 6;
    wd_Build();
    wd_GrenadeStep(2, -5);
    wd_Close(2);
    EXPECT_EQ(std::string(RunSettings.loadout, 65),
        std::string("WPN_KNIFE\0WPN_MEDPACK\0WPN_M4\0WPN_M4_GL\0WPN_colt45\0WPN_GRENADEHE\0\0", 65));
    EXPECT_EQ(wd_IsOpen(), 0);
}

TEST_F(LoadoutTest, ANetworkAcceptQueuesTheTenByteLoadout)
{
    NetGame = 1;
    LocalServer = 1;
    client_Init();
    wd_Setup();
    WeaponDialog.characterType = 8;
    wd_Build();
    wd_WeaponStep(1, 1); // the M60
    wd_GrenadeStep(2, -1);
    wd_Close(2);
    std::string payload = "(none)";
    for (QueuedMessage* m = Client.channel.pending.first; m; m = m->next)
        if (m->id == CS_LOADOUT) payload = std::string((const char*)m->payload, m->length);
    // type, primary, secondary, accessory, grenade kinds of rows 1-3, their counts
    EXPECT_EQ(payload, std::string("\x08\x03\x04\x05\x06\x07\x00\x04\x02\x00", 10));
    EXPECT_EQ(wd_IsOpen(), 0);
}

TEST_F(LoadoutTest, EveryCloseClearsTheOpenFlag)
{
    wd_Setup();
    EXPECT_EQ(wd_IsOpen(), 1);
    wd_Close(0); // a refresh closes nothing
    EXPECT_EQ(wd_IsOpen(), 1);
    wd_Close(1);
    EXPECT_EQ(wd_IsOpen(), 0);

    // The dialog's frame closes it once the player is out of the armoury.
    body.flags = WD_ARMOURY_FLAG;
    LocalPlayer.body = &body;
    wd_Setup();
    wd_Render();
    EXPECT_EQ(wd_IsOpen(), 1);
    body.flags = 0;
    wd_Render();
    EXPECT_EQ(wd_IsOpen(), 0);
}

TEST_F(LoadoutTest, APackedListAlwaysEndsWithTwoZerosInsideItsSize)
{
    WeaponListEntry list[PROFILE_WEAPONS] = {};
    for (int32_t i = 0; i < PROFILE_WEAPONS; i++) {
        list[i].present = 1;
        memset(list[i].name, 'A' + i % 26, 31);
    }
    char out[100];
    memset(out, 'x', sizeof out);
    const int32_t used = wd_PackWeaponList(list, out, sizeof out);
    ASSERT_LE(used, (int32_t)sizeof out);
    // Three 31-letter names fit (96 bytes); a fourth would not.
    EXPECT_EQ(used, 97);
    EXPECT_EQ(out[95], 0);
    EXPECT_EQ(out[96], 0);
    EXPECT_EQ(out[99], 0);
    // Exactly full without the reserve byte: the end is still inside.
    char tight[33];
    EXPECT_EQ(wd_PackWeaponList(list, tight, sizeof tight), 33);
    EXPECT_EQ(tight[31], 0);
    EXPECT_EQ(tight[32], 0);
}

// The dialog's own screen ("kvqovrly.mnu"): its TEXTs show the dialog's
// buffers whole, and the menu's refresh on opening (which first sets every
// button to normal) leaves the rows that offer nothing disabled.
TEST_F(LoadoutTest, TheScreenShowsTheBuffersAndKeepsEmptyRowsDisabled)
{
    std::string file = test_ReadFile(KVQ_DATA_DIR "/kvqovrly.mnu");
    ASSERT_FALSE(file.empty());
    // The labels' strings are not needed here: the file without its table.
    const std::string table = "STRING_RESOURCE { FILE game.bin; }";
    const size_t at = file.find(table);
    ASSERT_NE(at, std::string::npos);
    file.erase(at, table.size());
    std::vector<char> buffer(file.begin(), file.end());
    mem_CreateMain();
    menu_Init(800, 600);
    ASSERT_EQ(menu_ParseMN2(buffer.data(), (int32_t)buffer.size(), menu_ParseBlock), 1);
    menu_BindCallbacks(MenuCallbackTable);
    WeaponTable[7].loadout_menu_textid = "Flashbang grenade"; // longer than eight bytes
    body.char_class = 8; // the gunner: two grenade kinds, an accessory
    body.flags = WD_ARMOURY_FLAG;
    LocalPlayer.body = &body;
    wd_Setup();
    menu_OpenScreen("Startup", 0);

    auto text = [](const char* name) {
        const MenuText* t = menu_FindText(name);
        return std::string(t && t->registered && t->text ? t->text : "?");
    };
    auto textState = [](const char* name) {
        const MenuText* t = menu_FindText(name);
        return t ? t->colourState : -1;
    };
    auto buttonState = [](const char* name) {
        const MenuButton* b = menu_FindButton(name);
        return b ? b->state : -1;
    };
    EXPECT_EQ(text("TXTWD_PRIMARY"), "M4");
    EXPECT_EQ(text("TXTWD_SECONDARY"), "Colt");
    EXPECT_EQ(text("TXTWD_ACCESSORY"), "AT4");
    EXPECT_EQ(text("TXTWD_GRENADE1LABEL"), "HE");
    EXPECT_EQ(text("TXTWD_GRENADE2LABEL"), "Flashbang grenade") << "the whole name";
    EXPECT_EQ(text("TXTWD_GRENADE1COUNT"), "4");
    EXPECT_EQ(buttonState("GRENADE3_UP"), MENU_STATE_DISABLED) << "no third grenade kind";
    EXPECT_EQ(buttonState("GRENADE3_DN"), MENU_STATE_DISABLED);
    EXPECT_EQ(textState("TXTWD_GRENADE3LABEL"), MENU_STATE_DISABLED);
    EXPECT_EQ(textState("TXTWD_GRENADE3COUNT"), MENU_STATE_DISABLED);
    EXPECT_EQ(buttonState("GRENADE2_UP"), MENU_STATE_NORMAL);
    EXPECT_EQ(textState("LABEL_GRENADE"), MENU_STATE_NORMAL);
    EXPECT_EQ(buttonState("ACCESSORIES_WEP_UP"), MENU_STATE_NORMAL);
    EXPECT_EQ(buttonState("CHARACTERTYPE"), MENU_STATE_DISABLED) << "single player has no types";
    const MenuText* label = menu_FindText("LABEL_CHARACTERTYPE");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->stringName, "");

    // The primary's down arrow from the first weapon wraps to the last.
    MenuButton* down = menu_FindButton("bWD_PrimaryDn");
    ASSERT_NE(down, nullptr);
    down->activate(down, down->parameter);
    EXPECT_EQ(text("TXTWD_PRIMARY"), "Big gun");

    // Closed another way than by its buttons (the game's menu key), the
    // dialog is no longer open.
    EXPECT_EQ(wd_IsOpen(), 1);
    menus_IngameMenuClose();
    EXPECT_EQ(wd_IsOpen(), 0);
}

} // namespace
