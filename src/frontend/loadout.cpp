// The in-game load-out dialog (see loadout.h).
#include "frontend/loadout.h"

#include <cstdlib>
#include <cstring>

#include "core/netgame.h"
#include "core/str.h"
#include "frontend/gamestart.h"
#include "frontend/menubutton.h"
#include "frontend/menus.h"
#include "frontend/menutext.h"
#include "mp/actionwire.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/csaction.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"

// The single dialog record. characterType survives a rebuild because wd_Build derives the lists
// from it; the text of an empty weapon category survives as well.
LoadoutDialog WeaponDialog;

// The result is tested against a weapon's charfilter in wd_Build. Type 7, for example, gives 1u <<
// 2 = 4, while types 0 and 4 give 0 and so match no weapon at all.
uint32_t wd_ClassBits(int32_t characterType)
{
    if (characterType >= 1 && characterType <= 3) return 0xFFFFFFFFu;
    if (characterType >= 5 && characterType <= 8) return 1u << (characterType - 5);
    return 0;
}

namespace {

// A weapon's own display name. The weapon table puts the weapon's id where
// "weapon.def" gives no menu text: such a weapon (a variant, a mounted gun,
// the knife) has no name of its own and is not offered.
const char* MenuName(int32_t id)
{
    const WeaponType* w = wpn_GetType(id);
    // The last test compares two pointers, not their characters: it asks whether the menu text is
    // the very string that holds the weapon's id.
    if (!w || !w->loadout_menu_textid || !w->loadout_menu_textid[0] || w->loadout_menu_textid == w->name)
        return nullptr;
    return w->loadout_menu_textid;
}

// 0 never, 2 only in the armoury, anything else always: the host's own
// table on a game of this machine, the server's flags on a joined client.
bool Available(int32_t id)
{
    const int32_t v = !NetGame || LocalServer ? RunSettings.allowed[id] : Client.slotFlags[id];
    if (v == 0) return false;
    if (v == 2) {
        const Dcb* body = LocalPlayer.body;
        // Without a body there is no armoury flag to read, so an armoury-only weapon is not
        // offered.
        return body && (body->flags & WD_ARMOURY_FLAG);
    }
    return true;
}

void SetButtonState(const char* name, int32_t disabled)
{
    MenuButton* b = menu_FindButton(name);
    // A button that the loaded screen does not have is passed over.
    if (b) b->state = disabled ? MENU_STATE_DISABLED : MENU_STATE_NORMAL;
}

void WriteNameTexts()
{
    LoadoutDialog& d = WeaponDialog;
    for (int32_t c = 0; c < 3; c++) {
        if (d.listCounts[c] <= 0) continue; // an empty category keeps its text
        // The choice is used as an index without a check, so callers must have brought it into the
        // list's range first, as wd_WeaponStep does by wrapping.
        const char* name = MenuName(d.lists[c][d.choices[c]]);
        str_Copy(d.weaponTexts[c], sizeof d.weaponTexts[c], name ? name : "");
    }
}

void WriteCountText(int32_t row)
{
    str_Format(WeaponDialog.countTexts[row], sizeof WeaponDialog.countTexts[row], "%d",
        (int)WeaponDialog.counts[row]);
}

// The local player's expanded weapon list decides the first choices.
void ChoicesFromPlayer()
{
    // Needs the lists already filled and the choices zeroed by wd_Build. Each enabled name becomes
    // a weapon id, and the id becomes a position in its category's list. A weapon that is not on
    // offer leaves the choice as it is.
    LoadoutDialog& d = WeaponDialog;
    for (const WeaponListItem& item : LocalPlayer.weaponList) {
        if (!item.enabled) continue;
        // One byte longer than the item's name, which leaves room for the terminator when the name
        // fills its whole field.
        char name[sizeof item.name + 1];
        str_CopyN(name, sizeof name, item.name, sizeof item.name);
        const WeaponType* w = wpn_FindByName(name);
        const int32_t id = w ? wpn_FindIndex(name) : -1;
        // Classes 0..2 are the accessory, primary and secondary lists. Grenades have rows of their
        // own and are not chosen by position.
        if (!w || id < 0 || w->weapon_class < 0 || w->weapon_class > 2) continue;
        const int32_t c = w->weapon_class;
        // A choice that has moved off 0 is settled; later weapons of the same class do not replace
        // it.
        if (d.choices[c] != 0) continue;
        for (int32_t i = 0; i < d.listCounts[c]; i++)
            if (d.lists[c][i] == id) {
                d.choices[c] = i;
                break;
            }
    }
}

// The rows' items by row: grenade rows 1..3, then the accessory row. The
// first grenade row also carries the grenades' heading.
struct RowItems
{
    // Unused places are null, and ShowRowStates skips them.
    const char* texts[3];
    const char* buttons[2];
};
const RowItems kRows[WD_GRENADE_ROWS + 1] = {
    { { "LABEL_GRENADE", "TXTWD_GRENADE1LABEL", "TXTWD_GRENADE1COUNT" }, { "GRENADE1_UP", "GRENADE1_DN" } },
    { { "TXTWD_GRENADE2LABEL", "TXTWD_GRENADE2COUNT", nullptr }, { "GRENADE2_UP", "GRENADE2_DN" } },
    { { "TXTWD_GRENADE3LABEL", "TXTWD_GRENADE3COUNT", nullptr }, { "GRENADE3_UP", "GRENADE3_DN" } },
    { { "LABEL_ACCESSORIES", "TXTWD_ACCESSORY", nullptr }, { "ACCESSORIES_WEP_UP", "ACCESSORIES_WEP_DN" } },
};

// Every row's items disabled (state 3) or enabled (0) as the lists say.
void ShowRowStates()
{
    // Works from the stored rowDisabled flags alone, so the callbacks can repeat it on a refresh
    // without building the lists again.
    const LoadoutDialog& d = WeaponDialog;
    for (int32_t row = 0; row <= WD_GRENADE_ROWS; row++) {
        const int32_t state = d.rowDisabled[row] ? MENU_STATE_DISABLED : MENU_STATE_NORMAL;
        for (const char* t : kRows[row].texts)
            if (t && menu_FindText(t)) menu_SetTextState(t, state);
        for (const char* b : kRows[row].buttons)
            SetButtonState(b, d.rowDisabled[row]);
    }
}

// Rows count from 0 here. With two grenades on offer, 2 <= 0 and 2 <= 1 are false but 2 <= 2 is
// true, so just the third grenade row is disabled.
void EnableRows()
{
    LoadoutDialog& d = WeaponDialog;
    for (int32_t row = 0; row < WD_GRENADE_ROWS; row++)
        d.rowDisabled[row] = d.grenadeCount <= row;
    d.rowDisabled[WD_GRENADE_ROWS] = d.listCounts[WD_ACCESSORY] == 0;
    ShowRowStates();
}

// The dialog's TEXTs show its own buffers. Every buffer is registered with
// its whole size: a name cut to fewer bytes would lose its end.
void RegisterTexts()
{
    LoadoutDialog& d = WeaponDialog;
    static const char* const kLabels[WD_GRENADE_ROWS]
        = { "TXTWD_GRENADE1LABEL", "TXTWD_GRENADE2LABEL", "TXTWD_GRENADE3LABEL" };
    static const char* const kCounts[WD_GRENADE_ROWS]
        = { "TXTWD_GRENADE1COUNT", "TXTWD_GRENADE2COUNT", "TXTWD_GRENADE3COUNT" };
    for (int32_t row = 0; row < WD_GRENADE_ROWS; row++) {
        menu_RegisterTextEntry(kLabels[row], d.grenadeLabels[row], WD_NAME_TEXT, nullptr, nullptr);
        menu_RegisterTextEntry(kCounts[row], d.countTexts[row], WD_COUNT_TEXT, nullptr, nullptr);
    }
    menu_RegisterTextEntry("TXTWD_PRIMARY", d.weaponTexts[WD_PRIMARY], WD_NAME_TEXT, nullptr, nullptr);
    menu_RegisterTextEntry("TXTWD_SECONDARY", d.weaponTexts[WD_SECONDARY], WD_NAME_TEXT, nullptr, nullptr);
    menu_RegisterTextEntry("TXTWD_ACCESSORY", d.weaponTexts[WD_ACCESSORY], WD_NAME_TEXT, nullptr, nullptr);
}

// Clears the open flag and resets the command queues but leaves WeaponDialog as it is. wd_Close
// depends on that, since it reads the choices after calling this.
void CloseDialog()
{
    WeaponDialogOpen = 0;
    cmd_ResetQueues();
}

// Single player: the player's weapons are rebuilt from the choice at once.
void ApplyHere(const WeaponListEntry list[PROFILE_WEAPONS], const char* names)
{
    // list is the expanded form of the choice and names the packed form of the same list. The
    // memcpy calls below go by the destination's size, so names must hold at least that many
    // bytes.
    LoadoutDialog& d = WeaponDialog;
    memset(RunSettings.loadout, 0, sizeof RunSettings.loadout);
    memcpy(RunSettings.loadout, names, sizeof RunSettings.loadout);
    memset(LocalPlayer.weaponList, 0, sizeof LocalPlayer.weaponList);
    for (int32_t i = 0; i < PROFILE_WEAPONS && i < WPN_LIST_ENTRIES; i++) {
        if (!list[i].present) continue;
        WeaponListItem& item = LocalPlayer.weaponList[i];
        item.enabled = 1;
        str_CopyN(item.name, sizeof item.name, list[i].name, sizeof list[i].name);
        item.type = wpn_FindByName(item.name);
    }
    Dcb* body = LocalPlayer.body;
    // The run settings and the player's weapon list are stored even without a body; everything
    // after this needs the body and its slots.
    if (!body || !LocalPlayer.slots) return;
    // The server's record of this player receives the same two forms, which keeps it in step with
    // the local weapon list.
    if (PlayerSlot* slot = server_FindSlotByObject(body)) {
        memcpy(slot->weapons, list, sizeof slot->weapons);
        memcpy(slot->profileWeapons, names, sizeof slot->profileWeapons);
    }
    // The old slots are emptied before the new list is loaded. The grenade counts come after both,
    // because wpnslots_FindByType has to find the new slots.
    wpnslots_ClearAll(LocalPlayer.slots, body);
    wpnslots_loadall(LocalPlayer.slots, body, LocalPlayer.weaponList);
    for (int32_t row = 0; row < d.grenadeCount; row++) {
        const WeaponType* g = wpn_GetType(d.grenades[row]);
        if (!g) continue;
        // The count goes to the ammo class and, if the weapon has a slot, to that slot too. A
        // grenade counted down to 0 is missing from the list, yet its ammo is still set to 0 here.
        ammo_SetCount(d.counts[row], g->ammoclass, body);
        if (WeaponSlot* s = wpnslots_FindByType(g, LocalPlayer.slots))
            wpnslots_SetSlotAmmo(s, body, d.counts[row]);
    }
    wpnslots_FillClips(LocalPlayer.slots, body);
    const int32_t primary = d.listCounts[WD_PRIMARY] ? d.lists[WD_PRIMARY][d.choices[WD_PRIMARY]] : 0;
    const WeaponType* type = wpn_GetType(primary);
    const int32_t index = type ? wpnslots_IndexOf(type) : -1;
    // The primary is equipped only if it has a slot index, player_SelectSlot accepts that index
    // and the slot itself is found.
    if (index >= 0 && player_SelectSlot(index))
        if (WeaponSlot* s = wpnslots_FindByType(type, LocalPlayer.slots)) player_EquipSlot(s);
}

} // namespace

void wd_Setup()
{
    LoadoutDialog& d = WeaponDialog;
    WeaponDialogOpen = 1;
    // With no body the type is 0, for which wd_ClassBits gives no bits, so the lists come out
    // empty.
    d.characterType = LocalPlayer.body ? LocalPlayer.body->char_class : 0;
    if (!NetGame) {
        // Single player has no character types to choose from.
        if (MenuButton* b = menu_FindButton("CHARACTERTYPE")) {
            // Both the name and the pointer must go: menubutton_Draw looks the picture up by name
            // on every draw, while menubutton_Measure uses the stored pointer.
            b->state = MENU_STATE_DISABLED;
            b->imageName[0] = 0;
            b->image = nullptr;
        }
        if (MenuText* t = menu_FindText("LABEL_CHARACTERTYPE")) {
            t->stringName[0] = 0;
            t->string = nullptr;
        }
    }
    wd_Build();
}

// The order matters: lists first, then the choices that index them, then the texts that show the
// choices, and the row states last because they depend on the counts of weapons found.
void wd_Build()
{
    LoadoutDialog& d = WeaponDialog;
    RegisterTexts();
    memset(d.lists, 0, sizeof d.lists);
    memset(d.listCounts, 0, sizeof d.listCounts);
    memset(d.grenades, 0, sizeof d.grenades);
    d.grenadeCount = 0;
    const uint32_t bits = wd_ClassBits(d.characterType);
    for (int32_t id = 0; id < WD_WEAPONS; id++) {
        const WeaponType* w = wpn_GetType(id);
        if (!w || !MenuName(id) || !(w->charfilter & bits) || !Available(id)) continue;
        const int32_t c = w->weapon_class;
        if (c >= 0 && c <= 2) {
            // An id is visited once, so a list cannot outgrow its WD_WEAPONS places, and its
            // entries stand in ascending id order.
            d.lists[c][d.listCounts[c]++] = id;
        } else if (c == WD_GRENADE && d.grenadeCount < WD_GRENADE_ROWS) {
            // Ids ascend, so the rows take the first three grenades that pass the filter; further
            // ones are dropped.
            d.grenades[d.grenadeCount++] = id;
        }
    }
    // Zero is the first position and also what ChoicesFromPlayer takes as undecided, so this reset
    // has to come before that call.
    memset(d.choices, 0, sizeof d.choices);
    memset(d.counts, 0, sizeof d.counts);
    memset(d.maxima, 0, sizeof d.maxima);
    ChoicesFromPlayer();
    WriteNameTexts();
    for (int32_t row = 0; row < WD_GRENADE_ROWS; row++) {
        d.grenadeLabels[row][0] = 0;
        if (row < d.grenadeCount) {
            const char* name = MenuName(d.grenades[row]);
            str_Copy(d.grenadeLabels[row], sizeof d.grenadeLabels[row], name ? name : "");
            // The start rounds for this character type are both the first count and the ceiling,
            // so stepping up has an effect only after a step down.
            d.counts[row] = d.maxima[row] = wpn_GetStartRounds(wpn_GetType(d.grenades[row]), d.characterType);
        }
        WriteCountText(row);
    }
    EnableRows();
}

int32_t wd_IsOpen()
{
    return WeaponDialogOpen;
}

void wd_GrenadeStep(int32_t row, int32_t step)
{
    LoadoutDialog& d = WeaponDialog;
    if (row == 0) {
        for (int32_t r = 0; r < WD_GRENADE_ROWS; r++)
            WriteCountText(r);
        return;
    }
    // Rows are 1..3; the fourth grenade button names no row.
    if (row < 1 || row > WD_GRENADE_ROWS) return;
    int32_t& n = d.counts[row - 1];
    // Steps first and limits afterwards: a count of 1 with step -2 becomes -1 and then 0, and 3
    // with step 2 under a maximum of 4 becomes 5 and then 4.
    n += step;
    if (n < 0) n = 0;
    if (n > d.maxima[row - 1]) n = d.maxima[row - 1];
    WriteCountText(row - 1);
}

void wd_WeaponStep(int32_t category, int32_t step)
{
    LoadoutDialog& d = WeaponDialog;
    // Translates the menu's parameter into the category that indexes the lists: parameter 3, the
    // accessory, is category 0. A refresh gives -1 and just rewrites the texts.
    static const int32_t kByParameter[4] = { -1, WD_PRIMARY, WD_SECONDARY, WD_ACCESSORY };
    const int32_t c = category >= 1 && category <= 3 ? kByParameter[category] : -1;
    if (c >= 0) {
        int32_t& choice = d.choices[c];
        // In a list of five, a step of 1 from 4 gives 5 and wraps to 0, and a step of -1 from 0
        // wraps to 4. Larger steps past an end also land on the opposite end; the excess is not
        // carried over.
        choice += step;
        // An empty list keeps the one valid position, 0.
        if (choice < 0) choice = d.listCounts[c] > 0 ? d.listCounts[c] - 1 : 0;
        if (choice >= d.listCounts[c]) choice = 0;
    }
    WriteNameTexts();
}

void wd_CharacterTypeStep()
{
    LoadoutDialog& d = WeaponDialog;
    d.characterType++;
    // Type 8 becomes 9 and returns to 5. A body's type outside the range, such as 0 or 2, also
    // enters at 5 on the first step.
    if (d.characterType > 8 || d.characterType < 5) d.characterType = 5;
    wd_Build();
}

int32_t wd_PackWeaponList(const WeaponListEntry list[PROFILE_WEAPONS], char* out, int32_t cap)
{
    // Two bytes is the smallest buffer that can hold the two closing zeros; with less, nothing is
    // written.
    if (!out || cap < 2) return 0;
    // One byte is kept back for the second zero of the end.
    const int32_t used = loadlist_Pack(list, out, (size_t)cap - 1);
    out[cap - 1] = 0;
    return used + 1;
}

int32_t wd_BuildWeaponList(WeaponListEntry out[PROFILE_WEAPONS])
{
    const LoadoutDialog& d = WeaponDialog;
    // Places 0..2 hold the primary, secondary and accessory and places 3..5 the grenade rows. A
    // place left at 0 has no choice. Ids stay below WD_WEAPONS, so a byte is enough.
    uint8_t ids[6] = {};
    const int32_t order[3] = { WD_PRIMARY, WD_SECONDARY, WD_ACCESSORY };
    for (int32_t i = 0; i < 3; i++) {
        const int32_t c = order[i];
        if (d.listCounts[c] > 0) ids[i] = (uint8_t)d.lists[c][d.choices[c]];
    }
    for (int32_t row = 0; row < d.grenadeCount && row < WD_GRENADE_ROWS; row++)
        if (d.counts[row] > 0) ids[3 + row] = (uint8_t)d.grenades[row];
    // The shared builder puts the medic's kit last; the dialog has it right
    // after the knife.
    int32_t used = loadlist_Build(0, ids, out);
    if (d.characterType == 6 && used < PROFILE_WEAPONS) {
        // Entries from 1 on move up one place to free the second; with five used, 1..4 go to 2..5
        // and the result is 6. The ranges overlap, hence memmove. The guard on used keeps a full
        // list from losing its last entry.
        memmove(&out[2], &out[1], sizeof(WeaponListEntry) * (size_t)(PROFILE_WEAPONS - 2));
        memset(&out[1], 0, sizeof out[1]);
        out[1].present = 1;
        str_Copy(out[1].name, sizeof out[1].name, "WPN_MEDPACK");
        used++;
    }
    return used;
}

void wd_Close(int32_t how)
{
    // menubutton_Draw calls the close buttons with parameter 0 while it draws them, so 0 must have
    // no effect here.
    if (how != 1 && how != 2) return;
    LoadoutDialog& d = WeaponDialog;
    CloseDialog();
    if (how == 1) {
        menus_IngameMenuClose();
        return;
    }
    WeaponListEntry list[PROFILE_WEAPONS];
    wd_BuildWeaponList(list);
    char names[PROFILE_LIST_BYTES];
    wd_PackWeaponList(list, names, sizeof names);
    // The slots are emptied in both modes. Single player refills them in ApplyHere; a network game
    // sends the choice and leaves the rebuilding to the server.
    if (LocalPlayer.slots && LocalPlayer.body) wpnslots_ClearAll(LocalPlayer.slots, LocalPlayer.body);
    if (NetGame) {
        LoadoutMsg m = {};
        m.classId = (uint8_t)d.characterType;
        const int32_t order[3] = { WD_PRIMARY, WD_SECONDARY, WD_ACCESSORY };
        // The message carries bare weapon ids, 0 for an empty category, and not the expanded list
        // built above.
        for (int32_t i = 0; i < 3; i++) {
            const int32_t c = order[i];
            m.weapons[i] = d.listCounts[c] > 0 ? (uint8_t)d.lists[c][d.choices[c]] : 0;
        }
        for (int32_t row = 0; row < WD_GRENADE_ROWS; row++) {
            // An offered grenade keeps its id in the message even at count 0, whereas
            // wd_BuildWeaponList leaves such a row out.
            m.items[row] = row < d.grenadeCount ? (uint8_t)d.grenades[row] : 0;
            m.counts[row] = row < d.grenadeCount ? (uint8_t)d.counts[row] : 0;
        }
        client_SendLoadout(&m);
    } else {
        ApplyHere(list, names);
    }
    menus_IngameMenuClose();
    CloseDialog();
}

void wd_Render()
{
    const Dcb* body = LocalPlayer.body;
    // All three conditions are needed: during the start delay the dialog stays open outside the
    // armoury, and without a body there is nothing to judge by.
    if (body && !(body->flags & WD_ARMOURY_FLAG) && client_GetStartDelay() == 0) {
        // Every way the dialog closes clears its open flag: the overlay
        // would otherwise go on treating it as open.
        CloseDialog();
        menus_IngameMenuClose();
    }
}

// ---- menu callbacks ----

static int32_t ButtonStep(void* button)
{
    // A missing button or a PARAM1 that does not begin with a number gives a step of 0, and a text
    // of "-1" steps backwards.
    const MenuButton* b = (const MenuButton*)button;
    return b ? (int32_t)strtol(b->param1, nullptr, 10) : 0;
}

int32_t wd_OnCloseButton(void*, int32_t parameter)
{
    wd_Close(parameter);
    return 0;
}

// A refresh (the menu sets every button to normal first) keeps the rows
// that offer nothing disabled.
int32_t wd_OnGrenadeButton(void* button, int32_t parameter)
{
    // On a refresh the parameter is 0, so wd_GrenadeStep ignores the step and just rewrites the
    // counts.
    wd_GrenadeStep(parameter, ButtonStep(button));
    if (!parameter) ShowRowStates();
    return 0;
}

int32_t wd_OnWeaponButton(void* button, int32_t parameter)
{
    wd_WeaponStep(parameter, ButtonStep(button));
    if (!parameter) ShowRowStates();
    return 0;
}

int32_t wd_OnCharacterTypeButton(void* button, int32_t parameter)
{
    MenuButton* b = (MenuButton*)button;
    // Single player has no character types: the button stays disabled.
    if (!NetGame) {
        if (b) b->state = MENU_STATE_DISABLED;
        return 0;
    }
    if (parameter) wd_CharacterTypeStep();
    // The index picks the picture or string from the button's LIST. menubutton_Draw makes its
    // first refresh call before that lookup, so a new type shows in the same draw.
    if (b) b->index = WeaponDialog.characterType;
    return 0;
}

int32_t wd_OnRender(void*, int32_t)
{
    wd_Render();
    return 0;
}
