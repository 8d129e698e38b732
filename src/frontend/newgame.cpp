// The single-player screens (see newgame.h).
#include "frontend/newgame.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menucallback.h"
#include "frontend/menuimage.h"
#include "frontend/menulist.h"
#include "frontend/menumusic.h"
#include "frontend/menuscreen.h"
#include "frontend/menutext.h"
#include "frontend/profile.h"
#include "frontend/savegame.h"
#include "mission/movie.h"
#include "mission/save.h"
#include "weapons/loadout.h"
#include "world/savefile.h"
#include "world/saverq.h"

NewgameScreen_t NewgameScreen;

namespace {

NewgameScreen_t& S = NewgameScreen;

MenuButton* Button(void* target)
{
    return (MenuButton*)target;
}

// A row button's offset (PARAM1), kept within the ten rows.
int32_t RowOffset(const MenuButton* b)
{
    const long v = b ? strtol(b->param1, nullptr, 10) : 0;
    return v < 0 ? 0 : v >= NEWGAME_ROWS ? NEWGAME_ROWS - 1 : (int32_t)v;
}

// Binds a display text's buffer once the screen's TEXT exists.
void Bind(const char* name, char* buffer, int32_t size)
{
    MenuText* t = menu_FindText(name);
    if (t && (!t->registered || t->text != buffer))
        menu_RegisterTextEntry(name, buffer, size, nullptr, nullptr);
}

// The briefing shown for an entry: its inline briefing, else its text's.
const char* BriefingOf(const MissionListEntry* e)
{
    return e->inlineBriefing[0] ? e->inlineBriefing : e->briefing;
}

// Puts a briefing into the text named `textName` from its first line, and
// gives the briefing's scroll bar the lines it wraps into.
void ShowBriefing(const char* textName, const char* text)
{
    str_Copy(S.briefing, sizeof S.briefing, text);
    S.briefingLine = 0;
    MenuText* t = textName && textName[0] ? menu_FindText(textName) : nullptr;
    if (t) {
        if (t->text != S.briefing) menu_SetText(textName, text);
        t->firstLine = 0;
    }
    MenuScrollBar* bar = S.briefingBar[0] ? menu_FindScrollBar(S.briefingBar) : nullptr;
    if (!bar) return;
    int32_t lines = 1, fit = 1;
    if (t && t->font) menu_CountWrappedLines(text, t->font, t->width, t->height, t->scale, &lines, &fit);
    bar->visibleItems = fit > 0 ? fit : 1;
    bar->position = 0;
    menu_SetScrollItems(S.briefingBar, lines > 0 ? lines : 1);
}

// The pilot's load-out list 0 shown as three lines: the display names of the
// primary, secondary and accessory it selects (a mission's load-out: any
// character's weapons), "NONE" for a selection that finds nothing.
void ShowLoadout()
{
    loadout_ParseSelection(CurrentProfile ? CurrentProfile->loadouts[0] : nullptr, PROFILE_LIST_BYTES,
        LOADOUT_ANY_CHARACTER, nullptr);
    for (int32_t i = 0; i < LOADOUT_SELECTIONS; i++) {
        const char* name = loadout_DisplayName(LoadoutSelection[i]);
        str_Copy(S.loadout[i], sizeof S.loadout[i], name ? name : newgame_Text("NONE"));
    }
}

// The briefing's picture beside the text: the mission's own (its text's
// PICTURE), none for a mission without one or without a choice.
void ShowPicture(const MissionListEntry* e)
{
    menu_SetImageFile(menu_FindImage(NEWGAME_PICTURE_IMAGE), e ? e->picture : "");
}

// Shows the selected mission: its briefing in textName, its picture, the
// load-out.
void ShowSelected(const char* textName)
{
    const MissionListEntry* e = missionlist_Selected();
    if (!e) return;
    ShowBriefing(textName, BriefingOf(e));
    ShowPicture(e);
    ShowLoadout();
}

// The first visible row of a kind, and the prefix of its rows.
int32_t* FirstRow(uint32_t kind)
{
    if (kind == MIS_CAMPAIGN) return &MissionList.firstCampaignRow;
    if (kind == MIS_INSTANT_ACTION) return &MissionList.firstInstantRow;
    return &MissionList.firstPlainRow;
}

const char* PrefixOf(uint32_t kind)
{
    return kind == MIS_CAMPAIGN ? S.campaignPrefix : kind == MIS_INSTANT_ACTION ? S.instantPrefix : "";
}

char* BarOf(uint32_t kind)
{
    return kind == MIS_CAMPAIGN ? S.campaignBar : kind == MIS_INSTANT_ACTION ? S.instantBar : S.plainBar;
}

// A list's scroll bar: -1 asks for the number of entries of the kind (the
// bar starts at the list's first visible row); a new position refills the
// rows from there.
int32_t OnScroll(void* target, int32_t value, uint32_t kind)
{
    MenuScrollBar* bar = (MenuScrollBar*)target;
    const int32_t count = missionlist_CountOfKind(kind);
    int32_t* first = FirstRow(kind);
    if (value == -1) {
        if (bar) {
            str_Copy(BarOf(kind), MENU_NAME_SIZE, bar->name);
            bar->position = *first;
        }
        return count;
    }
    *first = value < 0 ? 0 : value >= MISLIST_MAX ? MISLIST_MAX - 1 : value;
    newgame_FillRows(PrefixOf(kind), kind, *first);
    return 0;
}

// The scroll buttons move their bar a row (the bar refills the rows); a
// list without a bar moves its first row itself.
int32_t OnStep(void* target, int32_t value, uint32_t kind)
{
    MenuButton* b = Button(target);
    if (!value || !b) return 1;
    if (b->scrollBar) return menucb_ScrollStep(target, value);
    int32_t* first = FirstRow(kind);
    const int32_t last = missionlist_CountOfKind(kind) - NEWGAME_ROWS;
    int32_t next = *first + (value < 0 ? -1 : 1);
    if (next > last) next = last;
    if (next < 0) next = 0;
    *first = next;
    newgame_FillRows(b->param1[0] ? b->param1 : PrefixOf(kind), kind, *first);
    return 1;
}

// Hovering a row shows its mission until a click has confirmed one.
int32_t OnHover(void* target, int32_t value, uint32_t kind)
{
    MenuButton* b = Button(target);
    if (!value || !b || MissionList.confirmed) return 0;
    const int32_t index = missionlist_NthOfKind(kind, *FirstRow(kind) + RowOffset(b));
    if (missionlist_Select(index) != 0) return 0;
    ShowSelected(b->param2);
    menubutton_Refresh();
    return 0;
}

int32_t OnChoose(void* target, int32_t value, int32_t (*row)(void*, int32_t))
{
    MenuButton* b = Button(target);
    const int32_t before = MissionList.selected;
    row(target, value);
    if (!value) return 0;
    if (b && MissionList.selected >= 0) ShowSelected(b->param2);
    if (MissionList.selected != before || MissionList.confirmed) menubutton_Refresh();
    return 0;
}

// Disables a button without a selected mission; 1 when there is one.
bool NeedsSelection(MenuButton* b)
{
    if (missionlist_Selected()) return true;
    if (b) b->state = MENU_STATE_DISABLED;
    return false;
}

void ReleaseSlots()
{
    memset(S.slotPresent, 0, sizeof S.slotPresent);
}

} // namespace

int32_t newgame_StartMission(const char* loadPath)
{
    if (!MissionFileName[0] || !frontend_SinglePlayerHook) return 0;
    // The background mission owns MissionFileName too: the choice is kept.
    char chosen[MISSION_FILE_NAME];
    str_Copy(chosen, sizeof chosen, MissionFileName);
    frontend_StopBackground();
    str_Copy(MissionFileName, sizeof MissionFileName, chosen);
    profile_Save();
    menumusic_Stop();
    frontend_ApplyGameOptions();
    if (!frontend_SinglePlayerHook()) return 0;
    // The mission starts with the load pending, and checks the file against
    // itself: the background mission just stopped is not the one to check.
    if (loadPath && loadPath[0]) save_QueueLoadFile(loadPath);
    menu_CloseScreen(MenuScreenState.openScreen);
    frontend_StartGame();
    return 1;
}

const char* newgame_Text(const char* key)
{
    const MenuStringRes* s = key ? menu_GetString(key) : nullptr;
    if (s && s->text) return s->text;
    return frontend_GetText(Frontend.strings, "Single Player Screens", key ? key : "");
}

void newgame_RowLabel(int32_t index, char* out, size_t cap)
{
    if (!out || cap == 0) return;
    out[0] = 0;
    if (index < 0 || index >= MissionList.count) return;
    const MissionListEntry& e = MissionList.entries[index];
    if (e.fromDisk) str_Copy(out, cap, newgame_Text("LOCALFILE_PREFIX"));
    str_Append(out, cap, e.title[0] ? e.title : e.fileName);
}

void newgame_FillRows(const char* prefix, uint32_t kind, int32_t first)
{
    if (!prefix || !prefix[0]) return;
    for (int32_t k = 0; k < NEWGAME_ROWS; k++) {
        char name[MENU_NAME_SIZE];
        str_Format(name, sizeof name, "%s%d", prefix, (int)k);
        MenuButton* b = menu_FindButton(name);
        if (!b) continue;
        newgame_RowLabel(missionlist_NthOfKind(kind, first + k), b->label, sizeof b->label);
    }
    menubutton_Refresh();
}

// ---- the single-player screen ----

int32_t newgame_InitSP(void* item, int32_t value)
{
    const MenuScreenItem* it = (const MenuScreenItem*)item;
    Frontend.historyMark = StateStack.depth;
    MissionList.movieShown = 0;
    LoadoutMissionFlag = 1; // the load-out chosen from here is the mission's
    Bind("tSP_MisBrief", S.briefing, (int32_t)sizeof S.briefing);
    Bind("tCOMP_SPLoadoutPrimary", S.loadout[0], NEWGAME_LINE);
    Bind("tCOMP_SPLoadoutSecondary", S.loadout[1], NEWGAME_LINE);
    Bind("tCOMP_SPLoadoutAccessory", S.loadout[2], NEWGAME_LINE);
    Bind("tSPL_PrimaryName", S.loadout[0], NEWGAME_LINE);
    Bind("tSPL_SecondaryName", S.loadout[1], NEWGAME_LINE);
    Bind("tSPL_AccessoryName", S.loadout[2], NEWGAME_LINE);
    S.briefingBar[0] = 0;
    S.campaignPrefix[0] = S.instantPrefix[0] = 0;
    if (it) {
        const char* comma = strchr(it->data, ',');
        if (comma) {
            str_CopyN(S.campaignPrefix, sizeof S.campaignPrefix, it->data, (size_t)(comma - it->data));
            str_Copy(S.instantPrefix, sizeof S.instantPrefix, comma + 1);
        } else {
            str_Copy(S.campaignPrefix, sizeof S.campaignPrefix, it->data);
        }
    }
    mislist_OnInitSP(item, value);
    if (missionlist_Selected()) {
        // Back from a mission with it still chosen.
        ShowSelected("tSP_MisBrief");
    } else {
        MissionList.confirmed = 0;
        ShowBriefing("tSP_MisBrief", newgame_Text("SELECT_MISSION"));
        ShowPicture(nullptr);
        ShowLoadout();
    }
    MissionList.firstCampaignRow = MissionList.firstInstantRow = MissionList.firstPlainRow = 0;
    newgame_FillRows(S.campaignPrefix, MIS_CAMPAIGN, 0);
    newgame_FillRows(S.instantPrefix, MIS_INSTANT_ACTION, 0);
    return 0;
}

int32_t newgame_SetMissionCamp(void* target, int32_t value)
{
    return OnChoose(target, value, mislist_OnCampaignRow);
}

int32_t newgame_SetMissionIa(void* target, int32_t value)
{
    return OnChoose(target, value, mislist_OnInstantRow);
}

int32_t newgame_ScrollCamp(void* target, int32_t value)
{
    return OnScroll(target, value, MIS_CAMPAIGN);
}

int32_t newgame_ScrollIa(void* target, int32_t value)
{
    return OnScroll(target, value, MIS_INSTANT_ACTION);
}

int32_t newgame_ScrollAll(void* target, int32_t value)
{
    return OnScroll(target, value, MIS_CAMPAIGN | MIS_INSTANT_ACTION);
}

int32_t newgame_StepCamp(void* target, int32_t value)
{
    return OnStep(target, value, MIS_CAMPAIGN);
}

int32_t newgame_StepIa(void* target, int32_t value)
{
    return OnStep(target, value, MIS_INSTANT_ACTION);
}

int32_t newgame_StepAll(void* target, int32_t value)
{
    return OnStep(target, value, MIS_CAMPAIGN | MIS_INSTANT_ACTION);
}

int32_t newgame_HoverInCamp(void* target, int32_t value)
{
    return OnHover(target, value, MIS_CAMPAIGN);
}

int32_t newgame_HoverInIa(void* target, int32_t value)
{
    return OnHover(target, value, MIS_INSTANT_ACTION);
}

int32_t newgame_HoverOut(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!value || !b) return 0;
    // A confirmed choice keeps its briefing; a hovered one gives way.
    if (MissionList.confirmed && missionlist_Selected()) {
        ShowSelected(b->param2);
    } else {
        ShowBriefing(b->param2, newgame_Text("SELECT_MISSION"));
        ShowPicture(nullptr);
    }
    return 0;
}

int32_t newgame_BriefingScroll(void* target, int32_t value)
{
    MenuScrollBar* bar = (MenuScrollBar*)target;
    if (!bar) return 0;
    if (value == -1) {
        bar->position = 0;
        str_Copy(S.briefingBar, sizeof S.briefingBar, bar->name);
        return 1;
    }
    MenuText* t = menu_FindText(bar->target);
    S.briefingLine = value < 0 ? 0 : value;
    if (t) t->firstLine = S.briefingLine;
    return 0;
}

int32_t newgame_BriefingAdjust(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!value || !b) return 0;
    MenuScrollBar* bar = S.briefingBar[0] ? menu_FindScrollBar(S.briefingBar) : nullptr;
    const long step = strtol(b->param1, nullptr, 10);
    if (bar) {
        menu_ScrollBy(bar, step < -1000 ? -1000 : step > 1000 ? 1000 : (int32_t)step);
        S.briefingLine = bar->position;
    }
    MenuText* t = menu_FindText(b->param2);
    if (t) t->firstLine = S.briefingLine;
    return 0;
}

int32_t newgame_Start(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (value != 1) {
        NeedsSelection(b);
        return 0;
    }
    if (str_ICmp(MissionFileName, "Hyena.MMX") == 0) return frontend_ChangeScreen(target, 2);
    const MissionListEntry* e = missionlist_Selected();
    if (!e) return 0;
    if ((e->flags & MIS_PLAY_BINK) && !(e->flags & MIS_INSTANT_ACTION)) {
        // The mission's film plays on the first press; the next one starts.
        if (!MissionList.movieShown) {
            MissionList.movieShown = 1;
            movie_Launch(e->movie);
            return 1;
        }
        MissionList.movieShown = 0;
    }
    return newgame_StartMission(nullptr);
}

int32_t newgame_PreStartJump(void* target, int32_t value)
{
    if (!NeedsSelection(Button(target)) || !value) return 0;
    frontend_PushScreen("Loadout_SP");
    return 1;
}

int32_t newgame_ChangeLoadout(void* target, int32_t value)
{
    if (!NeedsSelection(Button(target)) || !value) return 0;
    return frontend_ChangeScreen(target, value);
}

int32_t newgame_BackLoadout(void* target, int32_t value)
{
    if (!value) return 0;
    const MissionListEntry* e = missionlist_Selected();
    if (e && e->defaultLoadout[0]) mislist_OnUseDefaultLoadout(target, 1);
    cfgfile_Write();
    profile_Save();
    ShowLoadout();
    return frontend_BackNR(target, value);
}

// ---- the load-game screen ----

int32_t newgame_LoadGame(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!value) {
        if (b && MissionList.saveSlots <= 0) b->state = MENU_STATE_DISABLED;
        return 0;
    }
    if (MissionList.saveSlots <= 0) return 0;
    frontend_PushScreen("LoadGame_SP");
    return 1;
}

int32_t newgame_LoadSavedGame(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!value) {
        if (b && MissionList.saveSlots <= 0) b->state = MENU_STATE_DISABLED;
        return 0;
    }
    if (!b || MissionList.saveSlots <= 0) return 0;
    frontend_PushScreen(b->param1);
    return 1;
}

int32_t newgame_InitLoadGame(void* target, int32_t)
{
    const MenuScreenItem* it = (const MenuScreenItem*)target;
    const MissionListEntry* e = missionlist_Selected();
    Bind("tSP_LoadGameBanner", S.banner, (int32_t)sizeof S.banner);
    str_Copy(S.banner, sizeof S.banner, e ? e->title : "");
    ReleaseSlots();
    MissionList.loadSlot = -1;
    for (int32_t i = 1; e && i <= NEWGAME_LOAD_SLOTS; i++) {
        char name[MENU_NAME_SIZE];
        str_Format(name, sizeof name, "%s%d", it ? it->data : "", (int)(i - 1));
        if (!menu_FindButton(name)) continue;
        save_SlotFileName(e->fileName, i, S.slotFile[i], sizeof S.slotFile[i]);
        S.slotPresent[i] = file_ExistsOnDisk(S.slotFile[i]) ? 1 : 0;
        if (!S.slotPresent[i]) continue;
        // The label shows the game time the save was made at and its
        // description, read once here (the buttons' refresh comes every
        // frame).
        SaveSlotHeader h;
        save_ReadSlotHeader(S.slotFile[i], &h);
        const int32_t units = h.ticks > INT32_MAX ? INT32_MAX : (int32_t)h.ticks;
        missionlist_SlotLabel(i, units, S.slotLabel[i], sizeof S.slotLabel[i]);
        if (h.description[0]) {
            str_Append(S.slotLabel[i], sizeof S.slotLabel[i], "  ");
            str_Append(S.slotLabel[i], sizeof S.slotLabel[i], h.description);
        }
    }
    return 0;
}

int32_t newgame_ExitLoadGame(void*, int32_t)
{
    ReleaseSlots();
    return 0;
}

int32_t newgame_SetLoadGame(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!b) return 0;
    const long slot = strtol(b->param1, nullptr, 10);
    const bool valid = slot >= 1 && slot <= NEWGAME_LOAD_SLOTS;
    if (value) {
        if (valid && S.slotPresent[slot]) {
            MissionList.loadSlot = (int32_t)slot;
            menubutton_Refresh();
        }
        return 0;
    }
    if (!valid || !S.slotPresent[slot]) {
        b->state = MENU_STATE_DISABLED;
        return 0;
    }
    str_Copy(b->label, sizeof b->label, S.slotLabel[slot]);
    if (MissionList.loadSlot == slot) b->state = MENU_STATE_PRESSED;
    return 0;
}

int32_t newgame_LoadGameImage(void* target, int32_t value)
{
    // Saves carry no picture yet: a picture button only chooses its slot.
    return value ? newgame_SetLoadGame(target, value) : 0;
}

int32_t newgame_LoadGameStart(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    const int32_t slot = MissionList.loadSlot;
    const bool chosen = slot >= 1 && slot <= NEWGAME_LOAD_SLOTS && S.slotPresent[slot];
    if (!value) {
        if (b && strtol(b->param1, nullptr, 10) == 1 && !chosen) b->state = MENU_STATE_DISABLED;
        return 0;
    }
    if (!chosen || !menu_FindButton("bBASP_Accept")) return 0;
    char path[64];
    str_Copy(path, sizeof path, S.slotFile[slot]);
    ReleaseSlots();
    game_PopMenuScreen("LoadGame_SP");
    return missionlist_Selected() ? newgame_StartMission(path) : 0;
}
