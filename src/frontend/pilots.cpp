// The pilot screen: see pilots.h.
#include "frontend/pilots.h"

#include <cstdlib>
#include <cstring>

#include "core/gameloop.h"
#include "core/settings.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menutext.h"
#include "frontend/mislist.h"
#include "frontend/profile.h"

// pilots_RegisterTexts hands these rows to the menu and pilots_ShowStats rewrites them in place,
// so they must keep their address and their row size.
char PilotsStatText[PILOTS_STAT_TEXTS][PILOTS_STAT_TEXT];
char PilotsStatTextMp[PILOTS_STAT_TEXTS][PILOTS_STAT_TEXT];

namespace
{
constexpr char kAccept[] = "bBACPMP_Accept";

// What leaving with a cancel puts back: all pilots and the chosen index, copied by pilots_Init.
struct Backup
{
    // Non-zero makes pilots_Init keep the present copy. Set when leaving for the loadout screen,
    // not when the copy is made.
    int32_t held;
    PilotProfile pilots[PROFILE_PILOTS];
    int32_t index;
};
Backup s_backup;

MenuButton* Button(void* target)
{
    return (MenuButton*)target;
}

void NoNameText(char* out, size_t cap)
{
    mislist_MenuText(out, cap, "CS_NONAME");
}

// The placeholder is recognized by its text alone, so a pilot who types exactly that text counts
// as unnamed too.
bool IsNoName(const char* name)
{
    char none[PROFILE_NAME + 16];
    NoNameText(none, sizeof none);
    return strcmp(name, none) == 0;
}

// With a null button this asks whether any text is being edited, otherwise whether it is the one
// that the button's second parameter names.
bool Editing(const MenuButton* b)
{
    const MenuText* focused = MenuSystem.focusedText;
    return focused && MenuSystem.textEntryActive && (!b || str_ICmp(focused->name, b->param2) == 0);
}

void StartEditing(MenuButton* b, PilotProfile* p)
{
    // The placeholder is removed so that typing starts with an empty name; pilots_ChangePlayer
    // puts it back if the name is left empty.
    if (IsNoName(p->name)) p->name[0] = 0;
    if (b->param2[0]) menu_ActivateTextEntry(b->param2);
    b->state = MENU_STATE_PRESSED;
}

// The statistics' 16-bit best-run fields, summed as signed numbers.
int32_t SumI16(const PilotProfile* p, int32_t offset)
{
    int32_t sum = 0;
    // Records whose first byte is 0 are skipped. The low byte comes first, so the bytes FF FF
    // count as -1.
    for (const MissionRecord& m : p->missions)
        if (m.bytes[0] != 0) sum += (int16_t)(m.bytes[offset] | m.bytes[offset + 1] << 8);
    // The total is cut to 16 bits as well: 30000 + 10000 comes out as -25536.
    return (int16_t)sum;
}

// The buffer must hold PILOTS_STAT_TEXT characters, as the statistic rows do.
void Number(char* out, int32_t value)
{
    str_Format(out, PILOTS_STAT_TEXT, "%d", (int)value);
}

} // namespace

void pilots_RegisterTexts()
{
    char name[32];
    for (int32_t i = 0; i < PILOTS_STAT_TEXTS; i++) {
        // The names count from 1 and the rows from 0: "tPilotsStat1" shows row 0. The pilot names
        // below count from 0.
        str_Format(name, sizeof name, "tPilotsStat%d", (int)(i + 1));
        menu_RegisterTextEntry(name, PilotsStatText[i], PILOTS_STAT_TEXT, nullptr, nullptr);
        str_Format(name, sizeof name, "tPilotsStat%dmp", (int)(i + 1));
        menu_RegisterTextEntry(name, PilotsStatTextMp[i], PILOTS_STAT_TEXT, nullptr, nullptr);
    }
    for (int32_t i = 0; i < PROFILE_PILOTS; i++) {
        str_Format(name, sizeof name, "tCP_Name%d", (int)i);
        menu_RegisterTextEntry(
            name, Pilots[i].name, (int32_t)sizeof Pilots[i].name, frontend_TextEntryDone, frontend_TextEntryDone);
    }
}

void pilots_FormatDuration(int32_t seconds, char* out, size_t cap)
{
    if (seconds < 0) seconds = 0;
    // Each remainder feeds the next smaller unit: 90061 seconds are 1 day, 1 hour, 1 minute and 1
    // second.
    const int32_t parts[4] = { seconds / 86400, seconds % 86400 / 3600, seconds % 3600 / 60, seconds % 60 };
    static const char* const keys[4] = { "TIME_DAYS", "TIME_HOURS", "TIME_MINUTES", "TIME_SECONDS" };
    out[0] = 0;
    bool written = false;
    for (int32_t i = 0; i < 4; i++) {
        // Leading zero units are left out, later ones are kept: 3605 seconds give 1 hour, 0
        // minutes, 5 seconds. Seconds are shown even for 0, so the text is not empty.
        const bool show = i == 3 || parts[i] != 0 || (i > 0 && written);
        if (!show) continue;
        char unit[32], part[48];
        mislist_MenuText(unit, sizeof unit, keys[i]);
        str_Format(part, sizeof part, "%d%s ", (int)parts[i], unit);
        str_Append(out, cap, part);
        written = true;
    }
}

void pilots_ShowStats(const PilotProfile* p)
{
    // Cleared before the null test, so that no pilot means empty texts instead of the previous
    // pilot's numbers.
    memset(PilotsStatText, 0, sizeof PilotsStatText);
    memset(PilotsStatTextMp, 0, sizeof PilotsStatTextMp);
    if (!p) return;
    Number(PilotsStatTextMp[0], p->mpCareer[2]);
    Number(PilotsStatTextMp[1], p->mpCareer[3]);
    pilots_FormatDuration(p->mpCareer[6], PilotsStatTextMp[2], PILOTS_STAT_TEXT);
    // From text 3 on, the career entry is four further: text 3 shows entry 7.
    for (int32_t i = 3; i < PILOTS_STAT_TEXTS; i++)
        Number(PilotsStatTextMp[i], p->mpCareer[i + 4]);
    int32_t won = 0;
    // Eight bits wide, so the sum wraps: 250 + 10 shows 4.
    uint8_t kills = 0;
    for (const MissionRecord& m : p->missions)
        if (m.bytes[0] != 0) {
            won += m.bytes[1] != 0 && m.bytes[2] > m.bytes[3];
            kills = (uint8_t)(kills + m.bytes[20]);
        }
    Number(PilotsStatText[0], won);
    Number(PilotsStatText[1], kills);
    Number(PilotsStatText[2], SumI16(p, 8));
    Number(PilotsStatText[3], SumI16(p, 12));
    Number(PilotsStatText[4], SumI16(p, 22));
    Number(PilotsStatText[5], SumI16(p, 24));
}

// The copy itself stays; the next pilots_Init overwrites it.
void pilots_DropBackup()
{
    s_backup.held = 0;
}

// Closes the gaps in place, which works because the write position never passes the read position.
// Bytes from 0x80 up are kept. cap must be at least 1, and a name that fills it loses its last
// character to the terminator without counting as dropped.
int32_t pilots_CleanName(char* name, size_t cap)
{
    size_t out = 0;
    int32_t dropped = 0;
    for (size_t i = 0; i < cap && name[i]; i++) {
        const unsigned char c = (unsigned char)name[i];
        if (c < 0x20 || c == 0x7F) {
            dropped = 1;
            continue;
        }
        name[out++] = (char)c;
    }
    if (out >= cap) out = cap - 1;
    name[out] = 0;
    return dropped;
}

int32_t pilots_StepFace(int32_t face, int32_t direction)
{
    // The remainder of a negative number is negative in C++, hence the second step: -1 becomes 3.
    face = ((face % 4) + 4) % 4;
    if (direction < 0) return face == 0 ? 3 : face - 1;
    if (direction > 0) return (face + 1) % 4;
    return face;
}

int32_t pilots_StepCharacter(int32_t character)
{
    // From 8 it goes back to 5, so 5..8 repeat; a lower value counts up until it enters that
    // range.
    return character + 1 > 8 ? 5 : character + 1;
}

int32_t pilots_Init(void* target, int32_t)
{
    const MenuScreenItem* item = (const MenuScreenItem*)target;
    // Coming back from the loadout screen, the held copy still has the state from before the first
    // edits, which a new copy would lose.
    if (!s_backup.held) {
        memcpy(s_backup.pilots, Pilots, sizeof Pilots);
        s_backup.index = GameSettings.player_index;
    }
    if (item && item->data[0]) {
        char name[MENU_NAME_SIZE + 8];
        // The item's data is the common start of the button names and the pilot's index completes
        // it, so index 2 selects the button ending in "2".
        str_Format(name, sizeof name, "%s%d", item->data, (int)GameSettings.player_index);
        MenuButton* b = menu_FindButton(name);
        if (b) menu_SelectGroupDefault(b->group, name);
    }
    pilots_ShowStats(CurrentProfile);
    return 0;
}

int32_t pilots_ChangePlayer(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!b) return 0;
    const int32_t pilot = atoi(b->param1);
    if (pilot < 0 || pilot >= PROFILE_PILOTS) return 0;
    PilotProfile* p = &Pilots[pilot];
    if (value) {
        if (pilot == GameSettings.player_index) {
            // A click on the pilot already chosen starts editing the name, unless some text is
            // being edited.
            if (!MenuSystem.focusedText || !MenuSystem.textEntryActive) StartEditing(b, p);
            return 1;
        }
        // The index and the pointer change together, before profile_ApplyCurrent works on the new
        // pilot.
        GameSettings.player_index = pilot;
        CurrentProfile = p;
        profile_ApplyCurrent();
        pilots_ShowStats(p);
        StartEditing(b, p);
        return 1;
    }
    const bool current = pilot == GameSettings.player_index;
    // The chosen pilot's button is pressed in the phase before and lit in the phase after, except
    // while a name is edited.
    if (b->input & MENU_IN_PHASE_BEFORE) {
        if (current && !Editing(nullptr)) b->state = MENU_STATE_PRESSED;
        if (!current && b->state == MENU_STATE_PRESSED) b->state = MENU_STATE_NORMAL;
        // An empty name gets the placeholder, but not while it is being typed, or the entry would
        // fill up under the player.
        if (p->name[0] == 0 && !Editing(b)) NoNameText(p->name, sizeof p->name);
        if (current) {
            if (MenuButton* accept = menu_FindButton(kAccept)) {
                const PilotProfile* cur = CurrentProfile;
                const bool named = cur && cur->name[0] && !IsNoName(cur->name);
                // Accept is disabled until the chosen pilot has a real name. States other than
                // normal, lit and disabled are left alone.
                if (accept->state == MENU_STATE_NORMAL || accept->state == MENU_STATE_LIT)
                    accept->state = named ? accept->state : MENU_STATE_DISABLED;
                else if (accept->state == MENU_STATE_DISABLED && named)
                    accept->state = MENU_STATE_NORMAL;
            }
        }
    } else if (b->input & MENU_IN_PHASE_AFTER) {
        if (current && !Editing(nullptr)) b->state = MENU_STATE_LIT;
    }
    return current ? 1 : 0;
}

int32_t pilots_DeletePlayer(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!value || !CurrentProfile) return 1;
    // The reset comes first, so that the placeholder is not wiped with the rest. Nothing is saved
    // here, and a cancel still brings the pilot back.
    profile_InitPilot(CurrentProfile);
    NoNameText(CurrentProfile->name, sizeof CurrentProfile->name);
    pilots_ShowStats(CurrentProfile);
    // Asked on a screen of its own: its Yes goes back to the pilots.
    if (b && b->param1[0]) game_PopMenuScreen(b->param1);
    return 1;
}

int32_t pilots_ChangeFace(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    PilotProfile* p = CurrentProfile;
    if (!p) return 0;
    if (value && b) p->face = pilots_StepFace(p->face, atoi(b->param1));
    // Brings the face into 0..3 for showing only: a stored 5 shows as 1 and stays 5 until the
    // button is used.
    const int32_t face = ((p->face % 4) + 4) % 4;
    if (b) b->index = face;
    return face;
}

int32_t pilots_ChangeCharacter(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    PilotProfile* p = CurrentProfile;
    if (!p) return 0;
    if (value) p->characterType = pilots_StepCharacter(p->characterType);
    if (b) b->index = p->characterType;
    return p->characterType;
}

int32_t pilots_AutoReload(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    PilotProfile* p = CurrentProfile;
    if (!p) return 0;
    if (value) p->autoReload = !p->autoReload;
    if (b) menu_SetChecked(b, p->autoReload != 0);
    return p->autoReload;
}

int32_t pilots_AutoCry(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    PilotProfile* p = CurrentProfile;
    if (!p) return 0;
    if (value) p->autoCryOff = !p->autoCryOff;
    // The field stores the off state, so the tick and the result are its opposite.
    if (b) menu_SetChecked(b, p->autoCryOff == 0);
    return p->autoCryOff == 0;
}

int32_t pilots_ChangeLoadout(void* target, int32_t value)
{
    if (!value) return 1;
    // Set before leaving, so that pilots_Init keeps the copy on return and a later cancel also
    // undoes edits made before the visit.
    s_backup.held = 1;
    return frontend_ChangeScreen(target, value);
}

int32_t pilots_ChangeScreen(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!b || !value) return 1;
    // Editing ends first, before the name buffers are restored or cleaned below.
    menu_DropTextFocus();
    if (atoi(b->param2) == 1) {
        // Restored in place, because the text entries were registered with the addresses of these
        // names.
        memcpy(Pilots, s_backup.pilots, sizeof Pilots);
        GameSettings.player_index = s_backup.index;
        CurrentProfile = &Pilots[s_backup.index];
        profile_ApplyCurrent();
    } else {
        ProfileConfirmed |= 1;
        for (PilotProfile& p : Pilots)
            pilots_CleanName(p.name, sizeof p.name);
    }
    // Both ways out end here: the next visit takes a new copy, and the files are written after a
    // cancel too, then with the restored pilots.
    s_backup.held = 0;
    cfgfile_Write();
    profile_Save();
    game_PopMenuScreen(b->param1[0] ? b->param1 : nullptr);
    return 1;
}
