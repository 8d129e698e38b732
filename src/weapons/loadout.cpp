#include "weapons/loadout.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/lineread.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"

LoadoutWeapon LoadoutRows[LOADOUT_ROWS];
int32_t LoadoutRowCount;

// The parser's state over the file.
static struct
{
    int32_t inWeapon;
    int32_t inAction;
    int32_t variantsLeft; // rows still to come that are variants of the last parent
    LoadoutWeapon* row; // NULL when the table is full: the weapon is read and dropped
} s_parse;

static void ClearRow(LoadoutWeapon* row)
{
    memset(row, 0, sizeof *row);
    row->loadout_menu_textid = "";
}

static int ParseRow(TokenLine* line, int32_t lineNumber)
{
    if (!line || line->count == 0) return 0;
    const char* key = line->tokens[0];
    const char* a = line->tokens[1];
    if (!s_parse.inWeapon) {
        if (str_ICmp(key, "weapon") != 0) return 0;
        s_parse.inWeapon = 1;
        s_parse.inAction = 0;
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
        for (const auto& f : Filters)
            if (str_ICmp(a, f.word) == 0) row->charfilter |= f.bit;
    } else if (str_ICmp(key, "loadout_selectable") == 0) {
        row->loadout_selectable = 1;
    } else if (str_ICmp(key, "loadout_subclasses") == 0) {
        row->loadout_subclasses = atoi(a);
    } else if (str_ICmp(key, "loadout_menu_textid") == 0) {
        row->loadout_menu_textid = text_GameString("WepDes", a);
    } else if (str_ICmp(key, "loadout_menu_ttdesc") == 0) {
        str_Copy(row->loadout_menu_ttdesc, sizeof row->loadout_menu_ttdesc, a);
    } else if (str_ICmp(key, "weapon_class") == 0) {
        static const char* const Classes[] = { "accessory", "primary", "secondary", "grenade" };
        for (int32_t c = 0; c < 4; c++)
            if (str_ICmp(a, Classes[c]) == 0) row->weapon_class = c;
    }
    return 0;
}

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

int32_t loadout_FindRow(const char* name)
{
    for (int32_t i = 0; i < LoadoutRowCount; i++)
        if (name && str_ICmp(LoadoutRows[i].name, name) == 0) return i;
    return -1;
}

void loadout_BuildAllowedList(
    int32_t out[LOADOUT_ROWS], const int32_t* source, const uint8_t* missionList, int32_t missionBytes)
{
    for (int32_t i = 0; i < LOADOUT_ROWS; i++)
        out[i] = missionList || !source ? 1 : source[i];
    if (missionList && missionBytes > 0) {
        // Pairs of a weapon name and its allow byte; a pair that runs past
        // the list ends it.
        const char* p = (const char*)missionList;
        const char* end = p + missionBytes;
        while (p < end && *p) {
            const size_t len = strnlen(p, (size_t)(end - p));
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
        if (variants > 0) row += variants;
    }
}

// ---- selections ----

int32_t LoadoutSelection[LOADOUT_SELECTIONS];

// The weapon_class each selection takes.
static const int32_t kSelectionClass[LOADOUT_SELECTIONS]
    = { LOADOUT_PRIMARY, LOADOUT_SECONDARY, LOADOUT_ACCESSORY };

static bool Offered(int32_t row, int32_t weaponClass, uint32_t mask, const int32_t* allowed)
{
    if (row <= 0 || row >= LoadoutRowCount || row >= LOADOUT_ROWS) return false;
    const LoadoutWeapon& w = LoadoutRows[row];
    return w.weapon_class == weaponClass && w.loadout_selectable && (w.charfilter & mask)
        && (!allowed || allowed[row] == 1);
}

void loadout_Step(int32_t selection, int32_t step, uint32_t mask, const int32_t* allowed)
{
    if (selection < 0 || selection >= LOADOUT_SELECTIONS || step == 0) return;
    const int32_t count = LoadoutRowCount < LOADOUT_ROWS ? LoadoutRowCount : LOADOUT_ROWS;
    if (count <= 0) return;
    int32_t& sel = LoadoutSelection[selection];
    const int32_t from = sel >= 0 && sel < count ? sel : 0;
    int32_t row = from;
    for (int32_t n = 0; n < count; n++) {
        row = ((row + step) % count + count) % count;
        if (row == from) return; // back where it started: the selection stays
        if (Offered(row, kSelectionClass[selection], mask, allowed)) {
            sel = row;
            return;
        }
    }
}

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
        if (Offered(row, kSelectionClass[next], mask, nullptr)) LoadoutSelection[next++] = row;
    }
    for (int32_t i = 0; i < LOADOUT_SELECTIONS; i++)
        if (LoadoutSelection[i] == 0) loadout_Step(i, 1, mask, allowed);
}

const char* loadout_DisplayName(int32_t row)
{
    if (row <= 0 || row >= LoadoutRowCount || row >= LOADOUT_ROWS) return nullptr;
    const char* name = LoadoutRows[row].loadout_menu_textid;
    return name && name[0] ? name : nullptr;
}

// ---- load-out screens (least form) ----

int32_t loadout_InitScreenSP(void*, int32_t)
{
    return svclog_Opened("loadout_InitScreenSP");
}

int32_t loadout_InitScreenMP(void*, int32_t)
{
    return svclog_Opened("loadout_InitScreenMP");
}

int32_t loadout_StepPrimary(void*, int32_t value)
{
    return svclog_Used("loadout_StepPrimary", value);
}

int32_t loadout_StepSecondary(void*, int32_t value)
{
    return svclog_Used("loadout_StepSecondary", value);
}

int32_t loadout_StepAccessory(void*, int32_t value)
{
    return svclog_Used("loadout_StepAccessory", value);
}

int32_t loadout_ShowIcon(void*, int32_t value)
{
    return svclog_Used("loadout_ShowIcon", value);
}

int32_t loadout_UseDefault(void*, int32_t value)
{
    return svclog_Used("loadout_UseDefault", value);
}

int32_t loadout_ChangeCharacter(void*, int32_t value)
{
    return svclog_Used("loadout_ChangeCharacter", value);
}
