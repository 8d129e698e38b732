/*
 * Turns weapon.def into a table of weapon rows and keeps the player's primary, secondary and
 * accessory choices as row numbers into it. loadout_ReadWeaponRows must run first, because names,
 * steps and menu texts are all looked up in that table. Opening a screen parses the profile's name
 * list into LoadoutSelection and fills the menu buffers; each step then changes one selection and
 * writes the whole list back to the profile. LoadoutMissionFlag decides for all of this which
 * profile list, character mask and allow values apply.
 */
#include "weapons/loadout.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/lineread.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "frontend/gamestart.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/menutext.h"
#include "frontend/mislist.h"
#include "frontend/newgame.h"
#include "frontend/pilots.h"
#include "frontend/profile.h"
#include "world/saverq.h"

// Row 0 is the "null" weapon, so a row number of 0 means nothing is selected. A weapon's variants
// sit directly after it, which the code relies on when it reaches them as row + 1, row + 2 and so
// on.
LoadoutWeapon LoadoutRows[LOADOUT_ROWS];
int32_t LoadoutRowCount;

// The parser's state over the file.
static struct
{
    int32_t inWeapon;
    // An action block closes with the same word "end" as the weapon around it, so the two have to
    // be told apart.
    int32_t inAction;
    int32_t variantsLeft; // rows still to come that are variants of the last parent
    LoadoutWeapon* row; // NULL when the table is full: the weapon is read and dropped
} s_parse;

// Zeroing alone would leave the text pointer null; it is set to an empty string instead.
static void ClearRow(LoadoutWeapon* row)
{
    memset(row, 0, sizeof *row);
    row->loadout_menu_textid = "";
}

// Takes one line of weapon.def at a time and always returns 0, so unknown keys are passed over
// rather than stopping the read.
static int ParseRow(TokenLine* line, int32_t lineNumber)
{
    if (!line || line->count == 0) return 0;
    const char* key = line->tokens[0];
    const char* a = line->tokens[1];
    if (!s_parse.inWeapon) {
        if (str_ICmp(key, "weapon") != 0) return 0;
        s_parse.inWeapon = 1;
        s_parse.inAction = 0;
        // The row is filled in place but counted only at its "end"; a weapon the file breaks off
        // in the middle of stays outside LoadoutRowCount.
        s_parse.row = LoadoutRowCount < LOADOUT_ROWS ? &LoadoutRows[LoadoutRowCount] : nullptr;
        if (s_parse.row) {
            ClearRow(s_parse.row);
            str_Copy(s_parse.row->name, sizeof s_parse.row->name, a);
        }
        return 0;
    }
    if (s_parse.inAction) {
        if (str_ICmp(key, "end") == 0) s_parse.inAction = 0;
        return 0;
    }
    if (str_ICmp(key, "action") == 0) {
        s_parse.inAction = 1;
        return 0;
    }
    if (str_ICmp(key, "end") == 0) {
        // A parent with loadout_subclasses 2 sets the counter to 2 at its "end"; the ends of the
        // next two weapons take it to 1 and 0, and the weapon after them is a parent again.
        // Testing the counter first keeps a variant from starting a group of its own.
        if (s_parse.variantsLeft > 0)
            s_parse.variantsLeft--;
        else if (s_parse.row)
            s_parse.variantsLeft = s_parse.row->loadout_subclasses;
        if (s_parse.row) LoadoutRowCount++;
        s_parse.inWeapon = 0;
        s_parse.row = nullptr;
        return 0;
    }
    LoadoutWeapon* row = s_parse.row;
    // The skipped keys leave a variant's loadout_selectable and charfilter at 0, so Offered
    // refuses it and it can only come along with its parent.
    if (!row || s_parse.variantsLeft > 0) return 0; // variant rows keep only their names
    if (str_ICmp(key, "charfilter") == 0) {
        static const struct
        {
            const char* word;
            uint32_t bit;
        } Filters[] = {
            { "cqb", LOADOUT_CQB }, { "medic", LOADOUT_MEDIC }, { "sniper", LOADOUT_SNIPER },
            { "gunner", LOADOUT_GUNNER },
        };
        // Each line names one character and the bits add up over several lines. A weapon without
        // such a line keeps 0 and is offered to nobody.
        for (const auto& f : Filters)
            if (str_ICmp(a, f.word) == 0) row->charfilter |= f.bit;
    } else if (str_ICmp(key, "loadout_selectable") == 0) {
        row->loadout_selectable = 1;
    } else if (str_ICmp(key, "loadout_subclasses") == 0) {
        row->loadout_subclasses = atoi(a);
    } else if (str_ICmp(key, "loadout_menu_textid") == 0) {
        // Only the pointer is stored, so the text must stay in place as long as the table is used.
        row->loadout_menu_textid = text_GameString("WepDes", a);
    } else if (str_ICmp(key, "loadout_menu_ttdesc") == 0) {
        str_Copy(row->loadout_menu_ttdesc, sizeof row->loadout_menu_ttdesc, a);
    } else if (str_ICmp(key, "weapon_class") == 0) {
        static const char* const Classes[] = { "accessory", "primary", "secondary", "grenade" };
        // The index becomes the class, so the order of the words must agree with the LOADOUT_
        // class constants that Offered compares it with. An unknown word leaves the class at 0.
        for (int32_t c = 0; c < 4; c++)
            if (str_ICmp(a, Classes[c]) == 0) row->weapon_class = c;
    }
    return 0;
}

// Rebuilds the table from nothing and returns the reader's result. LoadoutSelection is not
// touched, so its row numbers have to be parsed again if the rows have moved.
int loadout_ReadWeaponRows()
{
    for (LoadoutWeapon& row : LoadoutRows)
        ClearRow(&row);
    str_Copy(LoadoutRows[0].name, sizeof LoadoutRows[0].name, "null");
    LoadoutRowCount = 1;
    memset(&s_parse, 0, sizeof s_parse);
    int r = cfg_ReadDefFile("weapon.def", ParseRow, DEFKEY_WEAPON);
    memset(&s_parse, 0, sizeof s_parse);
    return r;
}

// The first match wins, without regard to case. A null or unknown name gives -1, while "null"
// gives 0, which Offered refuses as well.
int32_t loadout_FindRow(const char* name)
{
    for (int32_t i = 0; i < LoadoutRowCount; i++)
        if (name && str_ICmp(LoadoutRows[i].name, name) == 0) return i;
    return -1;
}

void loadout_BuildAllowedList(
    int32_t out[LOADOUT_ROWS], const int32_t* source, const uint8_t* missionList, int32_t missionBytes)
{
    // With a mission list the source is ignored and every row starts at 1, so a weapon the mission
    // does not mention stays allowed.
    for (int32_t i = 0; i < LOADOUT_ROWS; i++)
        out[i] = missionList || !source ? 1 : source[i];
    if (missionList && missionBytes > 0) {
        // Pairs of a weapon name and its allow byte; a pair that runs past
        // the list ends it.
        const char* p = (const char*)missionList;
        const char* end = p + missionBytes;
        while (p < end && *p) {
            const size_t len = strnlen(p, (size_t)(end - p));
            // Covers both a name without its zero and a name whose allow byte is missing. A
            // 5-letter name needs 7 bytes: with 6 left, 5 + 1 >= 6 ends the loop; with 7 left the
            // pair is read and p moves on by 7.
            if ((ptrdiff_t)len + 1 >= end - p) break;
            char name[sizeof LoadoutRows[0].name];
            str_CopyN(name, sizeof name, p, len);
            const int32_t row = loadout_FindRow(name);
            if (row >= 0) out[row] = (uint8_t)p[len + 1];
            p += len + 2;
        }
    }
    // A weapon's variants follow its own value.
    for (int32_t row = 0; row < LoadoutRowCount && row < LOADOUT_ROWS; row++) {
        const int32_t variants = LoadoutRows[row].loadout_subclasses;
        for (int32_t v = 1; v <= variants && row + v < LOADOUT_ROWS; v++)
            out[row + v] = out[row];
        // Row 4 with 2 variants fills rows 5 and 6, and the loop goes on at 7. A value the mission
        // list gave to a variant itself has been overwritten by then.
        if (variants > 0) row += variants;
    }
}

// ---- selections ----

int32_t LoadoutSelection[LOADOUT_SELECTIONS];

// The weapon_class each selection takes.
static const int32_t kSelectionClass[LOADOUT_SELECTIONS]
    = { LOADOUT_PRIMARY, LOADOUT_SECONDARY, LOADOUT_ACCESSORY };

// One shared bit between charfilter and mask is enough, and a mask of 0 offers nothing. A null
// allowed list sets no limit; otherwise the value must be exactly 1, not merely nonzero.
static bool Offered(int32_t row, int32_t weaponClass, uint32_t mask, const int32_t* allowed)
{
    if (row <= 0 || row >= LoadoutRowCount || row >= LOADOUT_ROWS) return false;
    const LoadoutWeapon& w = LoadoutRows[row];
    return w.weapon_class == weaponClass && w.loadout_selectable && (w.charfilter & mask)
        && (!allowed || allowed[row] == 1);
}

// Walks the table in strides of step, either way and around its ends, to the next row the
// selection can take. If there is none, the selection keeps its value; row 0 is never offered, so
// stepping cannot deselect a weapon.
void loadout_Step(int32_t selection, int32_t step, uint32_t mask, const int32_t* allowed)
{
    if (selection < 0 || selection >= LOADOUT_SELECTIONS || step == 0) return;
    const int32_t count = LoadoutRowCount < LOADOUT_ROWS ? LoadoutRowCount : LOADOUT_ROWS;
    if (count <= 0) return;
    int32_t& sel = LoadoutSelection[selection];
    const int32_t from = sel >= 0 && sel < count ? sel : 0;
    int32_t row = from;
    for (int32_t n = 0; n < count; n++) {
        // The remainder of a negative number is negative in C++: from row 0 of 10 with step -1 it
        // is -1, and adding 10 before the second remainder gives row 9.
        row = ((row + step) % count + count) % count;
        if (row == from) return; // back where it started: the selection stays
        if (Offered(row, kSelectionClass[selection], mask, allowed)) {
            sel = row;
            return;
        }
    }
}

// Reads zero-ended names up to an empty one and fills primary, secondary and accessory in that
// order. An accessory named before the secondary is therefore skipped, and its selection is filled
// by the fallback at the end.
void loadout_ParseSelection(const char* text, int32_t bytes, uint32_t mask, const int32_t* allowed)
{
    for (int32_t& sel : LoadoutSelection)
        sel = 0;
    int32_t next = 0; // the selection the names are now filling
    for (int32_t at = 0; text && at < bytes && text[at] && next < LOADOUT_SELECTIONS;) {
        const size_t len = strnlen(text + at, (size_t)(bytes - at));
        if ((int32_t)len >= bytes - at) break; // a name that runs off the end of the text is not a name
        char name[sizeof LoadoutRows[0].name];
        str_CopyN(name, sizeof name, text + at, len);
        at += (int32_t)len + 1;
        // A name the current selection cannot take is skipped; the names
        // that are left go on to the next selections only after a match.
        const int32_t row = loadout_FindRow(name);
        // The mission's allow values are not applied to names from the text; they only limit the
        // fallback below.
        if (Offered(row, kSelectionClass[next], mask, nullptr)) LoadoutSelection[next++] = row;
    }
    // Stepping by 1 from row 0 finds the first row on offer. Where there is none the selection
    // stays 0 and is shown as "NONE".
    for (int32_t i = 0; i < LOADOUT_SELECTIONS; i++)
        if (LoadoutSelection[i] == 0) loadout_Step(i, 1, mask, allowed);
}

const char* loadout_DisplayName(int32_t row)
{
    if (row <= 0 || row >= LoadoutRowCount || row >= LOADOUT_ROWS) return nullptr;
    const char* name = LoadoutRows[row].loadout_menu_textid;
    return name && name[0] ? name : nullptr;
}

// ---- load-out screens ----

int32_t LoadoutMissionFlag;
// Good for one opening: loadout_InitScreenSP clears it and starts the game instead of showing the
// screen.
int32_t LoadoutSkipFlag;
char LoadoutSavesText[LOADOUT_TEXT];
char LoadoutNameTexts[LOADOUT_SELECTIONS][LOADOUT_TEXT];
char LoadoutDescTexts[LOADOUT_SELECTIONS][LOADOUT_DESC];

namespace {

// Indexed by selection number, as are the descriptions below, so both must keep the order of the
// LOADOUT_SEL_ values.
const char* const kNameTexts[LOADOUT_SELECTIONS] = { "tSPL_PrimaryName", "tSPL_SecondaryName", "tSPL_AccessoryName" };
const char* const kDescTexts[LOADOUT_SELECTIONS] = { "tSPL_PrimaryDesc", "tSPL_SecondaryDesc", "tSPL_AccessoryDesc" };
const char kSavesText[] = "tSPL_Saves";
// Added after the chosen weapons in every text loadout_BuildText makes, as far as they fit.
const char* const kFixedNames[] = { "WPN_GRENADEFB", "WPN_GRENADEHE", "WPN_GRENADESM", "WPN_KNIFE" };

// The character mask: every character while a mission's load-out is chosen,
// else the profile's own character type.
uint32_t Mask()
{
    if (LoadoutMissionFlag) return LOADOUT_ANY_CHARACTER;
    // The type is used as a bit number, so type 6 gives 64, and the charfilter bits must be laid
    // out to match. Without a profile type 5 is assumed; a type outside 5 to 8 gives 0, which
    // leaves every selection empty.
    const int32_t type = CurrentProfile ? CurrentProfile->characterType : 5;
    return type >= 5 && type <= 8 ? 1u << type : 0;
}

// The allow values stepping must find 1 in: the selected mission's while a
// mission's load-out is chosen (none at all without a selected mission);
// null (every row) otherwise.
const int32_t* Allowed(int32_t out[LOADOUT_ROWS])
{
    // The result is either null or the caller's own array, so that array must live as long as the
    // result is used.
    if (!LoadoutMissionFlag) return nullptr;
    const MissionListEntry* e = missionlist_Selected();
    if (!e) {
        for (int32_t i = 0; i < LOADOUT_ROWS; i++) out[i] = 0;
        return out;
    }
    loadout_BuildAllowedList(out, nullptr, e->allowed, e->allowedBytes);
    return out;
}

// The profile's selection text in use: the single-player one while a
// mission's load-out is chosen, else the one of the character type.
char* SelectionText()
{
    // The pointer leads into the profile itself, and loadout_ShowRow writes through it. When it is
    // null, parsing falls back to the first weapons on offer and nothing is saved.
    if (!CurrentProfile) return nullptr;
    if (LoadoutMissionFlag) return CurrentProfile->loadouts[0];
    return CurrentProfile->loadouts[gamestart_LoadoutListOfType(CurrentProfile->characterType)];
}

// Goes from text to selections to menu buffers and does not write the profile; fallback choices
// made here reach it only when loadout_ShowRow next runs.
void TakeText(const char* text)
{
    int32_t allowed[LOADOUT_ROWS];
    loadout_ParseSelection(text, PROFILE_LIST_BYTES, Mask(), Allowed(allowed));
    loadout_UpdateMenuTexts();
}

// Grenades have no selection and give -1.
int32_t SelectionOfClass(int32_t weaponClass)
{
    return weaponClass == LOADOUT_PRIMARY ? LOADOUT_SEL_PRIMARY
        : weaponClass == LOADOUT_SECONDARY ? LOADOUT_SEL_SECONDARY
        : weaponClass == LOADOUT_ACCESSORY ? LOADOUT_SEL_ACCESSORY
                                           : -1;
}

// One selection's display name and description into its menu texts.
void ShowSelection(int32_t selection)
{
    const int32_t row = LoadoutSelection[selection];
    const char* name = loadout_DisplayName(row);
    str_Copy(LoadoutNameTexts[selection], LOADOUT_TEXT, name ? name : newgame_Text("NONE"));
    const char* key = row > 0 && row < LoadoutRowCount ? LoadoutRows[row].loadout_menu_ttdesc : "";
    const char* desc = key[0] ? newgame_Text(key) : nullptr;
    // A text equal to its own key counts as not found, so the description is left blank rather
    // than showing the raw key.
    str_Copy(LoadoutDescTexts[selection], LOADOUT_DESC, desc && strcmp(desc, key) != 0 ? desc : "");
}

// The screen's texts show the module's buffers.
void BindTexts()
{
    for (int32_t i = 0; i < LOADOUT_SELECTIONS; i++) {
        menu_RegisterTextEntry(kNameTexts[i], LoadoutNameTexts[i], LOADOUT_TEXT, nullptr, nullptr);
        menu_RegisterTextEntry(kDescTexts[i], LoadoutDescTexts[i], LOADOUT_DESC, nullptr, nullptr);
    }
    menu_RegisterTextEntry(kSavesText, LoadoutSavesText, LOADOUT_TEXT, nullptr, nullptr);
}

// A value of 0 changes nothing and returns 0. Any other value is the step itself, and 1 is
// returned even if no other weapon was on offer.
int32_t StepCallback(int32_t selection, int32_t value)
{
    if (!value) return 0;
    int32_t allowed[LOADOUT_ROWS];
    loadout_Step(selection, value, Mask(), Allowed(allowed));
    loadout_ShowRow(nullptr, LoadoutSelection[selection]);
    return 1;
}

} // namespace

void loadout_UpdateMenuTexts()
{
    for (int32_t i = 0; i < LOADOUT_SELECTIONS; i++) ShowSelection(i);
}

// The count returned includes the closing empty name: "AB" and "CD" alone would take 3 + 3 + 1 = 7
// bytes. A null buffer or a cap below 1 gives 0 and writes nothing.
int32_t loadout_BuildText(char* out, int32_t cap)
{
    if (!out || cap < 1) return 0;
    int32_t used = 0;
    // Each name with its zero; an empty name ends the text, so one byte is
    // always kept for it. Once a name does not fit none after it is written:
    // a list is never missing a weapon's variant yet naming later weapons.
    bool full = false;
    auto put = [&](const char* name) {
        const int32_t n = (int32_t)strlen(name) + 1;
        // With cap 8 and 3 bytes used, a name of 4 bytes still fits, since 7 is not above 7, and
        // the last byte remains for the end.
        full = full || used + n > cap - 1;
        if (full) return;
        memcpy(out + used, name, (size_t)n);
        used += n;
    };
    for (int32_t sel = 0; sel < LOADOUT_SELECTIONS; sel++) {
        const int32_t row = LoadoutSelection[sel];
        if (row <= 0 || row >= LoadoutRowCount || row >= LOADOUT_ROWS) continue;
        put(LoadoutRows[row].name);
        // Variants are written right after their parent. Reading the text back passes over them,
        // because they are not selectable.
        for (int32_t v = 1; v <= LoadoutRows[row].loadout_subclasses && row + v < LoadoutRowCount; v++)
            put(LoadoutRows[row + v].name);
    }
    for (const char* name : kFixedNames) put(name);
    out[used++] = 0;
    return used;
}

// The row only decides which menu texts are refreshed; row 0 or a grenade refreshes none. The
// profile's text is rebuilt from all three selections in either case.
void loadout_ShowRow(void*, int32_t row)
{
    if (row > 0 && row < LoadoutRowCount && row < LOADOUT_ROWS) {
        const int32_t sel = SelectionOfClass(LoadoutRows[row].weapon_class);
        if (sel >= 0) ShowSelection(sel);
    }
    if (char* text = SelectionText()) {
        char built[PROFILE_LIST_BYTES];
        const int32_t n = loadout_BuildText(built, (int32_t)sizeof built);
        // Clearing the whole list first keeps names of a longer, earlier text from remaining
        // behind the new end.
        memset(text, 0, PROFILE_LIST_BYTES);
        memcpy(text, built, (size_t)n);
    }
}

int32_t loadout_InitScreenSP(void* item, int32_t)
{
    if (LoadoutSkipFlag) {
        LoadoutSkipFlag = 0;
        LoadoutMissionFlag = 0;
        return newgame_Start(item, 1);
    }
    LoadoutSavesText[0] = 0;
    const MenuStringRes* s = menu_GetString("MAX_SAVES_AVAIL");
    const char* format = s && s->text ? s->text : newgame_Text("MAX_SAVES_AVAIL");
    // The mission header's saves count is the second of the entry's two
    // header bytes.
    const MissionListEntry* e = missionlist_Selected();
    // A format that is still the bare key means no text was found, and the saves line stays empty,
    // as it does without a selected mission.
    if (e && format && strcmp(format, "MAX_SAVES_AVAIL") != 0)
        save_FormatCount(LoadoutSavesText, sizeof LoadoutSavesText, format, e->headerBytes[1]);
    BindTexts();
    // Must be set before TakeText, since Mask, Allowed and SelectionText all read it to choose the
    // mission's rules and the single-player list.
    LoadoutMissionFlag = 1;
    TakeText(SelectionText());
    return 0;
}

// LoadoutMissionFlag is used as it stands; the character type's own list and mask apply only while
// it is 0.
int32_t loadout_InitScreenMP(void*, int32_t)
{
    BindTexts();
    TakeText(SelectionText());
    return 0;
}

int32_t loadout_StepPrimary(void*, int32_t value)
{
    return StepCallback(LOADOUT_SEL_PRIMARY, value);
}

int32_t loadout_StepSecondary(void*, int32_t value)
{
    return StepCallback(LOADOUT_SEL_SECONDARY, value);
}

int32_t loadout_StepAccessory(void*, int32_t value)
{
    return StepCallback(LOADOUT_SEL_ACCESSORY, value);
}

// The first letter of the button's param1, in capitals, picks the selection; any other letter
// leaves the button alone.
int32_t loadout_ShowIcon(void* item, int32_t)
{
    MenuButton* b = (MenuButton*)item;
    if (!b) return 0;
    const char tag = b->param1[0];
    const int32_t sel = tag == 'P' ? LOADOUT_SEL_PRIMARY : tag == 'S' ? LOADOUT_SEL_SECONDARY
        : tag == 'A'                                                  ? LOADOUT_SEL_ACCESSORY
                                                                      : -1;
    if (sel < 0) return 0;
    const int32_t row = LoadoutSelection[sel];
    if (row < 0 || row >= LoadoutRowCount || row >= LOADOUT_ROWS) return 0;
    // "WPN_KNIFE" would give "iWPN_KNIFE". Row 0 is let through here, so an empty selection asks
    // for the picture "inull".
    str_Format(b->imageName, sizeof b->imageName, "i%s", LoadoutRows[row].name);
    // A picture the menu file does not name leaves the button as it was.
    if (MenuImage* im = menu_FindImage(b->imageName)) b->image = im;
    return 0;
}

// Value 0 only refreshes the button's state, and any other value applies the mission's default
// list. Re-enabling touches the state only if it was disabled, so other states survive the
// refresh.
int32_t loadout_UseDefault(void* item, int32_t value)
{
    MenuButton* b = (MenuButton*)item;
    const MissionListEntry* e = missionlist_Selected();
    if (!value) {
        if (!b) return 0;
        if (!LoadoutMissionFlag || !e)
            b->state = MENU_STATE_DISABLED;
        else if (b->state == MENU_STATE_DISABLED)
            b->state = 0;
        return 0;
    }
    if (e && e->defaultLoadout[0] && CurrentProfile) {
        memset(CurrentProfile->loadouts[0], 0, sizeof CurrentProfile->loadouts[0]);
        // The limit is one byte less than the list, leaving the last zeroed byte to end the text.
        profile_CopyWeaponList(CurrentProfile->loadouts[0], e->defaultLoadout, PROFILE_LIST_BYTES - 1);
        TakeText(CurrentProfile->loadouts[0]);
    }
    return 0;
}

// The change has to come first: TakeText and SelectionText read the profile's character type, and
// the selections must follow the new one. With value 0 they are not read again.
int32_t loadout_ChangeCharacter(void* item, int32_t value)
{
    const int32_t r = pilots_ChangeCharacter(item, value);
    if (value) TakeText(SelectionText());
    return r;
}
