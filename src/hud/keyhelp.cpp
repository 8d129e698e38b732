// Key names and key help: see keyhelp.h.
#include "hud/keyhelp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/str.h"
#include "core/textlookup.h"
#include "gfx/draw2d.h"
#include "gfx/gimg.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/overlay.h"
#include "hud/playerlist.h"

KeyHelpState_t KeyHelpState;
KeyHelpBoxFn KeyHelpBoxHook;

const MapLegendEntry MapLegend[KEYHELP_LEGEND_ROWS + 1] = {
    { "hud_icon_person", 3, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_medic", 0, 3.0f, 0xFFFFFFFFu },
    { "hud_icon_persondead", 8, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_personmedicable", 14, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_waypoint", 1, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_armoury", 13, 0.8f, 0x7F7F7F7Fu },
    { "hud_icon_emplaced", 4, 0.8f, 0x7F7F7F7Fu },
    { "hud_icon_emplaced2", 12, 0.8f, 0x7F7F7F7Fu },
    { "hud_icon_bldg", 0, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_vehicle", 10, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_watervehicle", 15, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_helo", 11, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_helopad", 5, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_flag", 2, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_flagbay", 6, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_psp", 0, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_bridge", 9, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_pwrmed", 16, 1.0f, 0x7F7F7F7Fu },
    { "hud_icon_pwrammo", 17, 1.0f, 0x7F7F7F7Fu },
    { "", 0, 0.0f, 0 },
};

namespace {

struct KeyNameRow
{
    uint8_t code;
    const char* name;
    const char* def;
};

const KeyNameRow kKeyNames[] = {
    { 1, "LBUTTON", "XXMouse 1" },
    { 2, "RBUTTON", "XXMouse 2" },
    { 3, "CANCEL", "XXCancel" },
    { 4, "MBUTTON", "XXMouse 3" },
    { 8, "BACK", "XXBackspace" },
    { 9, "TAB", "XXTab" },
    { 12, "CLEAR", "XXClear" },
    { 13, "RETURN", "XXEnter" },
    { 16, "SHIFT", "XXShift" },
    { 17, "CONTROL", "XXCtrl" },
    { 18, "MENU", "XXAlt" },
    { 19, "PAUSE", "XXPause" },
    { 20, "CAPITAL", "XXCaps Lock" },
    { 21, "HANGUL", "XXHangul" },
    { 23, "JUNJA", "XXJunja" },
    { 24, "FINAL", "XXFinal" },
    { 25, "HANJA", "XXHanja" },
    { 27, "ESCAPE", "XXEsc" },
    { 28, "CONVERT", "XXConvert" },
    { 29, "NONCONVERT", "XXNon Convert" },
    { 30, "ACCEPT", "XXAccept" },
    { 31, "MODECHANGE", "XXModechange" },
    { 32, "SPACE", "XXSpace" },
    { 33, "PRIOR", "XXPage Up" },
    { 34, "NEXT", "XXPage Down" },
    { 35, "END", "XXEnd" },
    { 36, "HOME", "XXHome" },
    { 37, "LEFT", "XXLeft" },
    { 38, "UP", "XXUp" },
    { 39, "RIGHT", "XXRight" },
    { 40, "DOWN", "XXDown" },
    { 41, "SELECT", "XXSelect" },
    { 42, "PRINT", "XXPrint Screen" },
    { 43, "EXECUTE", "XXExecute" },
    { 44, "SNAPSHOT", "XXSnapshot" },
    { 45, "INSERT", "XXInsert" },
    { 46, "DELETE", "XXDelete" },
    { 47, "HELP", "XXHelp" },
    { 91, "LWIN", "XXLwin" },
    { 92, "RWIN", "XXRwin" },
    { 93, "APPS", "XXApps" },
    { 96, "NUMPAD0", "XXNumpad 0" },
    { 97, "NUMPAD1", "XXNumpad 1" },
    { 98, "NUMPAD2", "XXNumpad 2" },
    { 99, "NUMPAD3", "XXNumpad 3" },
    { 100, "NUMPAD4", "XXNumpad 4" },
    { 101, "NUMPAD5", "XXNumpad 5" },
    { 102, "NUMPAD6", "XXNumpad 6" },
    { 103, "NUMPAD7", "XXNumpad 7" },
    { 104, "NUMPAD8", "XXNumpad 8" },
    { 105, "NUMPAD9", "XXNumpad 9" },
    { 106, "MULTIPLY", "XXNumpad *" },
    { 107, "ADD", "XXNumpad +" },
    { 108, "SEPARATOR", "XXSeparator" },
    { 109, "SUBTRACT", "XXNumpad -" },
    { 110, "DECIMAL", "XXNumpad ." },
    { 111, "DIVIDE", "XXNumpad /" },
    { 112, "F1", "XXF1" },
    { 113, "F2", "XXF2" },
    { 114, "F3", "XXF3" },
    { 115, "F4", "XXF4" },
    { 116, "F5", "XXF5" },
    { 117, "F6", "XXF6" },
    { 118, "F7", "XXF7" },
    { 119, "F8", "XXF8" },
    { 120, "F9", "XXF9" },
    { 121, "F10", "XXF10" },
    { 122, "F11", "XXF11" },
    { 123, "F12", "XXF12" },
    { 124, "F13", "XXF13" },
    { 125, "F14", "XXF14" },
    { 126, "F15", "XXF15" },
    { 127, "F16", "XXF16" },
    { 128, "F17", "XXF17" },
    { 129, "F18", "XXF18" },
    { 130, "F19", "XXF19" },
    { 131, "F20", "XXF20" },
    { 132, "F21", "XXF21" },
    { 133, "F22", "XXF22" },
    { 134, "F23", "XXF23" },
    { 135, "F24", "XXF24" },
    { 144, "NUMLOCK", "XXNumlock" },
    { 145, "SCROLL", "XXScroll Lock" },
    { 160, "LSHIFT", "XXLeft Shift" },
    { 161, "RSHIFT", "XXRight Shift" },
    { 162, "LCONTROL", "XXLeft Ctrl" },
    { 163, "RCONTROL", "XXRight Ctrl" },
    { 164, "LMENU", "XXLeft Alt" },
    { 165, "RMENU", "XXRight Alt" },
    { 186, ";", "XX;" },
    { 187, "=", "XX=" },
    { 188, ",", "XX," },
    { 189, "-", "XX-" },
    { 190, ".", "XX." },
    { 191, "/", "XX/" },
    { 192, "`", "XX`" },
    { 220, "\\", "XX\\" },
    { 222, "'", "XX'" },
    { 246, "ATTN", "XXAttn" },
    { 247, "CRSEL", "XXCRSEL" },
    { 248, "EXSEL", "XXEXSEL" },
    { 249, "EREOF", "XXEREOF" },
    { 250, "PLAY", "XXPLAY" },
    { 251, "ZOOM", "XXZOOM" },
    { 252, "NONAME", "XXNONAME" },
    { 253, "PA1", "XXPA1" },
    { 254, "OEM_CLEAR", "XXOEM_CLEAR" },
};
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 107, "the key-name table has 107 rows");

struct MouseName
{
    int32_t trigger;
    const char* key;
    const char* def;
};
const MouseName kMouseNames[] = {
    { 1, "LBUTTON", "XXmouse 1" },
    { 2, "RBUTTON", "XXmouse 2" },
    { 16, "MBUTTON", "XXmouse 3" },
    { 1024, "MWHLUP", "XXMouse Whl Up" },
    { 2048, "MWHLDN", "XXMouse Whl Dn" },
};

struct CategoryTitle
{
    const char* key;
    const char* def;
};
const CategoryTitle kCategories[] = {
    { "UNKNOWN", "!Unknown Type" },
    { "MOVEMENT", "!Movement" },
    { "WEAPONS", "!Weapons" },
    { "CAMERA", "!Camera" },
    { "MAP", "!Map" },
    { "COMMUNICATIONS", "!Communications" },
    { "SERVER", "!Server" },
    { "TARVELINK", "!Tarvelink" },
    { "FARP", "!FARP Menu" },
    { "CHEAT", "!Cheat" },
    { "SYSTEM", "!System" },
    { "DEBUG", "!Debug" },
    { "NodeEditor", "!NodeEditor" },
    { "teammatemenu", "!teammatemenu" },
};

const char* KeysText(const char* key, const char* def)
{
    return text_KeyHelpString("Keys", key, def);
}

const char* HelpString(const char* key, const char* def)
{
    return text_KeyHelpString("Text", key, def);
}

const CategoryTitle& Category(uint32_t category)
{
    const uint32_t c = category & 0xFF;
    return c < sizeof kCategories / sizeof kCategories[0] ? kCategories[c] : kCategories[0];
}

// Help number 0 sorts after every numbered row of its category.
int64_t HelpOrder(const CommandRow* r)
{
    return r->helpTextId == 0 ? 999999 : (int64_t)r->helpTextId;
}

int CompareForSort(const void* a, const void* b)
{
    return keyhelp_CompareRows((const CommandRow*)a, (const CommandRow*)b);
}

// The overlay text colour: the palette's green (the HUD text routines halve it).
const uint32_t kOverlayText = 0xFF00FF00u;

HudFont* PlainFont()
{
    return &HudFonts[0];
}

} // namespace

void keyhelp_VirtualKeyName(char* name, char* def, int32_t code)
{
    for (const KeyNameRow& k : kKeyNames) {
        if (k.code == code) {
            str_Copy(name, KEYHELP_NAME, k.name);
            str_Copy(def, KEYHELP_NAME, k.def);
            return;
        }
    }
    // Only the 95 printable ASCII characters name themselves; a code of the
    // upper half is never handed to the C library's classification.
    if (code == 219 || code == 221) {
        str_Copy(name, KEYHELP_NAME, code == 219 ? "[" : "]");
    } else if (code >= 32 && code <= 126) {
        str_Format(name, KEYHELP_NAME, "%c", (char)code);
    } else {
        str_Format(name, KEYHELP_NAME, "%s %d", KeysText("KEY", "KEY"), (int)code);
    }
    str_Copy(def, KEYHELP_NAME, name);
}

int32_t keyhelp_KeyText(int32_t code, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    char name[KEYHELP_NAME], def[KEYHELP_NAME];
    keyhelp_VirtualKeyName(name, def, code);
    str_Copy(out, cap, KeysText(name, def));
    return (int32_t)strlen(out);
}

int32_t keyhelp_BindingText(const CommandRow* row, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = '\0';
    if (!row) return 0;
    const int32_t k = (uint16_t)row->key, s = (uint16_t)row->modKey, m = (uint16_t)row->mouseTrigger;
    char part[KEYHELP_TEXT];
    if (k) {
        if (s) {
            keyhelp_KeyText(s, part, sizeof part);
            str_Append(out, cap, part);
            str_Append(out, cap, "-");
        } else {
            if (row->flags & CMDF_NEED_CTRL) str_Append(out, cap, KeysText("Ctrl-", "XXCtrl - "));
            if (row->flags & CMDF_NEED_ALT) str_Append(out, cap, KeysText("Alt-", "XXAlt - "));
        }
        keyhelp_KeyText(k, part, sizeof part);
        str_Append(out, cap, part);
    }
    if (m) {
        // With a key as well the second key already leads the text.
        if (!k && s) {
            keyhelp_KeyText(s, part, sizeof part);
            str_Append(out, cap, part);
            str_Append(out, cap, "-");
        }
        if (k) str_Append(out, cap, KeysText("OR", " XXor "));
        for (const MouseName& n : kMouseNames)
            if (n.trigger == m) str_Append(out, cap, KeysText(n.key, n.def));
    }
    if (row->flags & CMDF_REVERSE) str_Append(out, cap, " *");
    return (int32_t)strlen(out);
}

int keyhelp_CompareRows(const CommandRow* a, const CommandRow* b)
{
    const uint32_t ca = a->category & 0xFF, cb = b->category & 0xFF;
    if (ca != cb) return ca < cb ? -1 : 1;
    const int64_t ha = HelpOrder(a), hb = HelpOrder(b);
    return ha < hb ? -1 : ha > hb ? 1 : 0;
}

void keyhelp_Setup()
{
    KeyHelpState_t* s = &KeyHelpState;
    memcpy(s->rows, CommandTable, sizeof s->rows);
    for (CommandRow& r : s->rows)
        if ((!r.key && !r.mouseTrigger) || (r.category & 0xFF) == CMDCAT_DEBUG) r.category = 0;
    qsort(s->rows, COMMAND_ROWS, sizeof s->rows[0], CompareForSort);
    keyhelp_LayoutPages();
    keyhelp_FillPage();
}

void keyhelp_LayoutPages()
{
    KeyHelpState_t* s = &KeyHelpState;
    s->pageCount = 0;
    s->currentPage = 0;
    memset(s->pages, 0, sizeof s->pages);
    uint32_t previous = 0;
    int32_t counter = 0;
    for (int32_t i = 0; i < COMMAND_ROWS; i++) {
        const uint32_t c = s->rows[i].category & 0xFF;
        if (c == 0) {
            previous = 0;
            continue;
        }
        if (++counter <= KEYHELP_PAGE_ROWS && c == previous) continue;
        // The 33rd page would be past the table: its rows go unlisted.
        if (s->pageCount == KEYHELP_PAGES) {
            s->pages[s->pageCount - 1].lastRow = i - 1;
            break;
        }
        if (s->pageCount > 0) s->pages[s->pageCount - 1].lastRow = i - 1;
        HelpPage* p = &s->pages[s->pageCount++];
        p->category = (int32_t)c;
        str_Copy(p->title, sizeof p->title, HelpString(Category(c).key, Category(c).def));
        p->firstRow = i;
        p->lastRow = COMMAND_ROWS - 1;
        previous = c;
        counter = 1;
    }
}

void keyhelp_FillPage()
{
    KeyHelpState_t* s = &KeyHelpState;
    memset(&s->text, 0, sizeof s->text);
    if (s->pageCount <= 0 || s->currentPage < 0 || s->currentPage >= s->pageCount) return;
    const HelpPage* p = &s->pages[s->currentPage];
    // The formats come from the string table: each is checked against what
    // it is given.
    text_FormatData(
        s->text.title, sizeof s->text.title, HelpString("HELPTITLE", "!Help - %s"), "s", p->title);
    text_FormatData(s->text.pageLine, sizeof s->text.pageLine, HelpString("PAGE", "!Page %i of %i"), "dd",
        (int)(s->currentPage + 1), (int)s->pageCount);
    for (int32_t k = 0; k < KEYHELP_PAGE_ROWS; k++) {
        const int32_t at = p->firstRow + k;
        if (at > p->lastRow || at >= COMMAND_ROWS) break;
        const CommandRow* r = &s->rows[at];
        HelpLine* l = &s->text.lines[k];
        str_CopyN(l->codeName, sizeof l->codeName, r->bindName, sizeof r->bindName);
        keyhelp_BindingText(r, l->binding, sizeof l->binding);
        str_Copy(l->description, sizeof l->description, HelpString(l->codeName, r->displayName));
    }
}

void keyhelp_ChangePage(int32_t forward)
{
    KeyHelpState_t* s = &KeyHelpState;
    if (forward)
        s->currentPage = s->currentPage + 1 < s->pageCount ? s->currentPage + 1 : 0;
    else
        s->currentPage = s->currentPage > 0 ? s->currentPage - 1 : (s->pageCount > 0 ? s->pageCount - 1 : 0);
    keyhelp_FillPage();
}

uint32_t keyhelp_LegendColour(const MapLegendEntry* row, uint32_t liveUpdates)
{
    if (str_ICmp(row->key, "hud_icon_psp") != 0 && str_ICmp(row->key, "hud_icon_waypoint") != 0)
        return row->colour;
    uint32_t p = (liveUpdates - 8u) & 63u;
    if (p > 32) p = 63 - p;
    uint32_t out = row->colour & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t c = (row->colour >> shift) & 0xFF;
        out |= ((c * p / 32) & 0xFF) << shift;
    }
    return out;
}

void keyhelp_DrawIcon(
    int32_t cx, int32_t cy, int32_t halfW, int32_t halfH, uint32_t angle, uint32_t colour, int32_t cell)
{
    if (!HudMapIcons) return;
    const float a = (float)(angle >> 16) * (6.2831853f / 65536.0f);
    const float c = cosf(a), s = sinf(a);
    const float off[4][2] = { { (float)-halfW, (float)-halfH }, { (float)halfW, (float)-halfH },
        { (float)halfW, (float)halfH }, { (float)-halfW, (float)halfH } };
    float quad[12];
    for (int i = 0; i < 4; i++) {
        quad[i * 3 + 0] = (float)cx + off[i][0] * c - off[i][1] * s;
        quad[i * 3 + 1] = (float)cy + off[i][0] * s + off[i][1] * c;
        quad[i * 3 + 2] = 0.001f;
    }
    gimg_DrawQuad(HudMapIcons, quad, colour, cell);
}

void keyhelp_DrawLegend(Screen2D* screen, int32_t x, int32_t y)
{
    if (KeyHelpBoxHook)
        KeyHelpBoxHook(screen, x, y, x + 512, y + 670, text_GameString("Hud", "hud_map_legend"), 255);
    int32_t labelX = 32, labelY = 8, rowX = x + 48, rowY = y + 48, stepX = 0, stepY = 32;
    draw2d_ToScreen(screen, &labelX, &labelY);
    draw2d_ToScreen(screen, &rowX, &rowY);
    draw2d_ToScreen(screen, &stepX, &stepY);
    for (const MapLegendEntry* row = MapLegend; row->key[0]; row++) {
        int32_t hw = (int32_t)(row->scale * 16.0f), hh = hw;
        draw2d_ToScreen(screen, &hw, &hh);
        if (str_ICmp(row->key, "hud_icon_medic") == 0) {
            // The map's medic marker: a red cross a quarter of the icon's size.
            draw2d_Plus(screen, rowX, rowY, 0, hw / 4 > 0 ? hw / 4 : 1, 0xFFFF0101u);
        } else {
            keyhelp_DrawIcon(
                rowX, rowY, hw, hh, 0, keyhelp_LegendColour(row, UpdateCounters.liveUpdates), row->cell);
        }
        hud_DrawText(
            PlainFont(), rowX + labelX, rowY - labelY, text_GameString("Hud", row->key), kOverlayText, 0);
        rowY += stepY;
    }
}

void keyhelp_Draw(Screen2D* screen)
{
    if (OverlayState.helpMap) {
        keyhelp_DrawLegend(screen, 280, 10);
        return;
    }
    if (!OverlayState.helpScreen) return;
    const HelpText* t = &KeyHelpState.text;
    const int32_t top = 0, bottom = 768;
    if (KeyHelpBoxHook) KeyHelpBoxHook(screen, 16, top + 16, 1008, bottom - 16, t->title, 255);
    hud_DrawTextCenteredVirtual(PlainFont(), 512, 40, t->title, kOverlayText, 0);
    for (int32_t k = 0; k < KEYHELP_PAGE_ROWS; k++) {
        const HelpLine* l = &t->lines[k];
        const int32_t y = 90 + 25 * k;
        if (l->description[0]) hud_DrawTextVirtual(PlainFont(), 512, y, l->description, kOverlayText, 0);
        if (l->binding[0]) hud_DrawTextRightVirtual(PlainFont(), 472, y, l->binding, kOverlayText, 0);
    }
    hud_DrawTextCenteredVirtual(PlainFont(), 472, 675, t->pageLine, kOverlayText, 0);
    hud_DrawTextCenteredVirtual(PlainFont(), 472, 700,
        HelpString("CHANGE_SCREEN", "!PgUp and PgDn to change pages"), kOverlayText, 0);
}
