/*
 * Runs the callbacks of the multiplayer join and host screens, from finding or listing games to
 * starting one. In most callbacks a value of 0 refreshes the button and any other value is a
 * press; the scroll callbacks instead take -1 for set-up and otherwise a first row. A search fills
 * MpScreenList.games, either from the gate or from network sessions, then mpscreen_JoinSelect
 * picks an index and mpscreen_JoinGame connects. Hosting goes from game type to MissionList to a
 * chosen row, and mpscreen_StartHosting copies the settings into the server's globals. Fill
 * functions redraw the rows from this shared state, so they must follow each change to it.
 */
#include "frontend/mpscreen.h"

#include <cstdlib>
#include <cstring>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/errlog.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/browser.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menulist.h"
#include "frontend/menutext.h"
#include "frontend/mislist.h"
#include "frontend/mpgame.h"
#include "frontend/premenu.h"
#include "frontend/profile.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/gamelimits.h"
#include "mp/gatequery.h"
#include "mp/hostgame.h"
#include "mp/msgtable.h"
#include "mp/server.h"
#include "mp/servercycle.h"
#include "mp/session.h"
#include "net/net.h"
#include "net/netmsg.h"
#include "net/socket.h"
#include "platform/win32/win32.h"
#include "weapons/loadout.h"

// Starts zeroed. While a row prefix or scroll bar name is still empty, the functions that fill
// rows or set scroll counts skip that part.
MpScreenList_t MpScreenList = {};
// The limited broadcast address, so a local search reaches the machines of the network without
// knowing their addresses.
const char* MpScreenLanAddress = "255.255.255.255";

namespace {

// One text per visible weapon row. mpscreen_WeaponScroll binds these buffers once and
// FillWeaponTexts later rewrites them in place, so they must keep their address.
char s_weaponTexts[MPSCREEN_ROWS][64];

MenuButton* Button(void* target)
{
    return (MenuButton*)target;
}

// A button's parameter as a number (0 when it is not one).
int32_t Number(const char* text)
{
    return text ? (int32_t)strtol(text, nullptr, 10) : 0;
}

// A menu string's text; "" when the menus do not have it.
const char* Str(const char* key)
{
    const MenuStringRes* s = key ? menu_GetString(key) : nullptr;
    return s && s->text ? s->text : "";
}

// The online service's games come from the online gate when one is set.
bool GateList()
{
    // The address itself is not kept; only whether one is configured matters here. With any other
    // service the gate is not asked at all.
    char host[64];
    uint16_t port = 0;
    return GameSettings.mp_service == 1 && gate_ConfiguredAddress(host, sizeof host, &port);
}

// The game list's window: shown for the games of the local network or the
// gate, hidden while the online service's own pages find them.
void ShowListWindow()
{
    if (GameSettings.mp_service == 1 && !GateList())
        menu_HideWindow("MP_LAN");
    else
        menu_ShowWindow("MP_LAN");
}

void SetState(MenuButton* b, int32_t state)
{
    // Accepts null, so callers can pass the result of a failed button lookup straight in.
    if (b) b->state = state;
}

void Enable(MenuButton* b)
{
    // Lifts only the disabled state, so a button that is pressed at the moment keeps its look.
    if (b && b->state == MENU_STATE_DISABLED) b->state = MENU_STATE_NORMAL;
}


// A list row as its entry stands: disabled past the list, selected when
// chosen, else normal.
void ShowRow(MenuButton* b, bool listed, bool chosen)
{
    // A listed row needs a real button, since the last branch reads b->state; callers test for
    // null first. States other than disabled and pressed are left alone.
    if (!listed)
        SetState(b, MENU_STATE_DISABLED);
    else if (chosen)
        SetState(b, MENU_STATE_PRESSED);
    else if (b->state == MENU_STATE_DISABLED || b->state == MENU_STATE_PRESSED)
        SetState(b, MENU_STATE_NORMAL);
}

void SetLabel(MenuButton* b, const char* text)
{
    if (b) str_Copy(b->label, sizeof b->label, text ? text : "");
}

// The button named prefix + n.
MenuButton* Row(const char* prefix, int32_t n)
{
    // An empty prefix means that no rows have been named yet, and a lookup of a bare number would
    // be meaningless.
    if (!prefix[0]) return nullptr;
    char name[MENU_NAME_SIZE + 4];
    str_Format(name, sizeof name, "%s%d", prefix, (int)n);
    return menu_FindButton(name);
}

void Bind(const char* name, char* buffer, int32_t size)
{
    menu_RegisterTextEntry(name, buffer, size, nullptr, nullptr);
}

// A number put into a text at its first "%d"; the rest is copied as it is
// (the text never serves as a format).
void PutNumber(char* out, size_t cap, const char* text, int32_t number)
{
    // The text "Games: %d" with the number 5 gives "Games: 5". Only the first field is replaced,
    // so a text with two fields needs two calls, as UpdateStatus makes for the port message.
    const char* at = strstr(text, "%d");
    if (!at) {
        str_Copy(out, cap, text);
        return;
    }
    // Sixteen bytes hold any 32-bit number, whose longest form is 11 characters with the sign.
    char digits[16];
    str_Format(digits, sizeof digits, "%d", (int)number);
    str_CopyN(out, cap, text, (size_t)(at - text));
    str_Append(out, cap, digits);
    str_Append(out, cap, at + 2);
}

// ---- the game list -----------------------------------------------------------------------

void UpdateStatus();

void StopSearch(MenuButton* searchButton)
{
    MpScreenList_t& m = MpScreenList;
    // Makes a second stop harmless, so every caller may ask without knowing whether a search runs.
    if (!m.searching) return;
    m.searching = 0;
    // gateSearch tells which kind of search to end, so it is cleared only after this test. It must
    // still be cleared before UpdateStatus, which would otherwise go on showing the gate search.
    if (m.gateSearch)
        gatelist_Cancel();
    else
        net_StopEnumSessions();
    m.gateSearch = 0;
    if (searchButton) menu_SetChecked(searchButton, false);
    // The status line says what the list now holds.
    UpdateStatus();
}

// The button named by a parameter stops a running search, as a press of it
// would.
void StopSearchThrough(const char* buttonName)
{
    // The search stops even when no such button exists; only its check mark then stays as it was.
    StopSearch(buttonName && buttonName[0] ? menu_FindButton(buttonName) : nullptr);
}

void FillGameRows()
{
    MpScreenList_t& m = MpScreenList;
    for (int32_t i = 0; i < MPSCREEN_ROWS; i++) {
        MenuButton* b = Row(m.rowPrefix, i);
        if (!b) continue;
        // With firstRow 10 and 12 games, rows 0 and 1 show games 10 and 11 and the remaining rows
        // are blanked and disabled.
        const int32_t n = m.firstRow + i;
        if (n >= 0 && n < m.count) {
            const MpGameEntry& g = m.games[n];
            // Only games from the gate carry a display line; network sessions leave it empty and
            // show their plain name.
            SetLabel(b, g.display[0] ? g.display : g.name);
            Enable(b);
        } else {
            SetLabel(b, "");
            SetState(b, MENU_STATE_DISABLED);
        }
    }
}

void ClearGames()
{
    MpScreenList_t& m = MpScreenList;
    m.count = 0;
    // The selection is an index into games, so it cannot outlive the entries it pointed at.
    m.selected = -1;
    m.firstRow = 0;
    FillGameRows();
    if (m.scrollName[0]) menu_SetScrollItems(m.scrollName, 0);
}

void UpdateStatus()
{
    MpScreenList_t& m = MpScreenList;
    // The order of the tests matters. A gate search sets both searching and gateSearch, so
    // gateSearch is tested first, and a failed gate is reported before the plain count of games.
    if (GameSettings.mp_service == 1 && !GateList()) {
        static const char* const kKeys[] = { "MP_STATUS_VEXA", "MP_STATUS_BROWSER", "MP_STATUS_NOBROWSER" };
        // browser is 0 before a hand-off, 1 after one that worked and 2 after one that did not.
        // Any other value falls back to the first text, which keeps the index inside the table.
        str_Copy(m.statusText, sizeof m.statusText, Str(kKeys[m.browser >= 0 && m.browser <= 2 ? m.browser : 0]));
    } else if (m.gateSearch) {
        str_Copy(m.statusText, sizeof m.statusText, Str("MP_STATUS_GATE"));
        // The counter moves once per call, and each MPSCREEN_DOT_PERIOD calls add a dot. The row
        // of dots grows from 0 to 7 and then starts again.
        for (int32_t i = 0, dots = (m.dotCounter++ / MPSCREEN_DOT_PERIOD) % 8; i < dots; i++)
            str_Append(m.statusText, sizeof m.statusText, ".");
    } else if (m.gateFailed) {
        // No answer, or one that is not a list of games: each said as it is.
        str_Copy(m.statusText, sizeof m.statusText,
            Str(m.gateFailed == MPSCREEN_GATE_UNREADABLE ? "MP_STATUS_BADGATE" : "MP_STATUS_NOGATE"));
    } else if (m.searching) {
        const int32_t dots = (m.dotCounter++ / MPSCREEN_DOT_PERIOD) % 8;
        if (ClientPortTaken) {
            // The usual port is held on this machine: the player is told
            // which one the search took.
            char once[MPSCREEN_STATUS];
            PutNumber(once, sizeof once, Str("MP_STATUS_PORT"), ClientPortTaken);
            // The second pass fills the field the first one left, so the menu text must name the
            // taken port first and the port in use second.
            PutNumber(m.statusText, sizeof m.statusText, once, ClientPortInUse);
        } else {
            str_Copy(m.statusText, sizeof m.statusText, Str("MP_STATUS_SEARCHING"));
        }
        for (int32_t i = 0; i < dots; i++)
            str_Append(m.statusText, sizeof m.statusText, ".");
    } else if (m.count > 0) {
        PutNumber(m.statusText, sizeof m.statusText, Str("MP_STATUS_FOUND"), m.count);
    } else {
        str_Copy(m.statusText, sizeof m.statusText, Str("MP_STATUS_NOTHING"));
    }
}

// The gate's answer, once it came (or the time ran out): its games become the
// list, or the status line says the gate cannot be reached.
void PollGate()
{
    MpScreenList_t& m = MpScreenList;
    static GateSession found[GATELIST_MAX];
    int32_t n = 0;
    // A result of 1 means the answer is still awaited: the status line's dots move on and the list
    // stays as it is. Any other result ends the search.
    const int r = gatelist_Poll(found, GATELIST_MAX, &n);
    if (r == 1) {
        UpdateStatus();
        return;
    }
    m.searching = m.gateSearch = 0;
    // The unreadable answer is tested before the general r < 0, so it keeps a status of its own. A
    // result of 0 or above clears the failure.
    m.gateFailed = r == GATELIST_UNREADABLE ? MPSCREEN_GATE_UNREADABLE : r < 0 ? MPSCREEN_GATE_SILENT : 0;
    m.count = 0;
    for (int32_t i = 0; i < n && m.count < MPSCREEN_GAMES; i++) {
        const GateSession& s = found[i];
        MpGameEntry& g = m.games[m.count++];
        memset(&g, 0, sizeof g);
        // A type word that matches no abbreviation stays -1, for which mp_GameTypeKey returns the
        // unknown type's key.
        g.gameType = -1;
        for (int32_t t = 0; t <= 9; t++)
            if (str_ICmp(s.type, gate_GameTypeAbbrev(t)) == 0) g.gameType = t;
        str_Copy(g.typeText, sizeof g.typeText, Str(mp_GameTypeKey(g.gameType)));
        str_Copy(g.name, sizeof g.name, s.name);
        // Games of one name are told apart by their server's address.
        char where[24];
        socket_AddressText(s.address, where, sizeof where, 0);
        // The line reads name, players/maximum such as 3/16, type, then address and port. When the
        // menus have no text for the type, the gate's own word is shown instead.
        str_Format(g.display, sizeof g.display, "%s  %d/%d  %s  %s:%u", s.name, (int)s.players, (int)s.maxPlayers,
            g.typeText[0] ? g.typeText : s.type, where, (unsigned)s.port);
        // A gate entry has no network session yet. mpscreen_JoinGame sets the index once the
        // server itself has answered.
        g.session = -1;
        g.address = s.address;
        g.port = s.port;
        g.keyed = s.keyed;
        g.identityKey = s.identityKey;
    }
    m.selected = -1;
    m.firstRow = 0;
    if (m.scrollName[0]) menu_SetScrollItems(m.scrollName, m.count);
    FillGameRows();
    UpdateStatus();
}

// ---- the host mission list -----------------------------------------------------------------

void FillHostRows()
{
    MpScreenList_t& m = MpScreenList;
    for (int32_t i = 0; i < MPSCREEN_ROWS; i++) {
        MenuButton* b = Row(m.hostRowPrefix, i);
        if (!b) continue;
        // The host rows scroll by MpScreen.firstRow, separately from the game list's own firstRow.
        const int32_t n = MpScreen.firstRow + i;
        if (n >= 0 && n < MissionList.count) {
            SetLabel(b, MissionList.entries[n].title);
            Enable(b);
        } else {
            SetLabel(b, "");
            SetState(b, MENU_STATE_DISABLED);
        }
    }
}

void BuildHostList()
{
    mp_BuildHostList(GameSettings.mp_gametype);
    MpScreen.firstRow = 0;
    // A rebuilt MissionList has other missions at the same indexes, so the old choice is dropped
    // and must be made again.
    MpScreenList.hostSelected = -1;
    if (MpScreenList.hostScrollName[0]) menu_SetScrollItems(MpScreenList.hostScrollName, MissionList.count);
    FillHostRows();
}

// ---- host options ------------------------------------------------------------------------------

// The score limit the game type counts to: the setting, its caption and its
// largest value; null for a type without one.
int32_t* ScoreVariable(int32_t* maximum, const char** caption)
{
    // Both outputs are written on every path, also when null is returned, so ShowTab can use the
    // caption without testing the result.
    GameSettings_t& g = GameSettings;
    switch (g.mp_gametype) {
    case 0:
    case 1:
        *maximum = 500;
        *caption = "HO_SCORE_DM";
        return &g.max_kills;
    case 3:
    case 4:
        *maximum = 60;
        *caption = "HO_SCORE_KOTH";
        return &g.koth_limit;
    case 8:
        *maximum = 500;
        *caption = "HO_SCORE_FLAG";
        return &g.max_kills;
    default:
        *maximum = 0;
        *caption = "HO_SCORE_NA";
        return nullptr;
    }
}

void StepScore(int32_t step)
{
    int32_t maximum = 0;
    const char* caption = nullptr;
    int32_t* v = ScoreVariable(&maximum, &caption);
    // A game type without a score limit ignores the step.
    if (!v) return;
    *v += step;
    // The range is 1 to the maximum, and passing an end goes to the other end whatever the step's
    // size: 495 plus 10 is 505 and becomes 1, while 1 less 1 becomes 500.
    if (*v > maximum) *v = 1;
    if (*v < 1) *v = maximum;
}

void ShowScoreWindows()
{
    // The groups of types must agree with ScoreVariable, or the window shown would not belong to
    // the setting being stepped.
    const int32_t t = GameSettings.mp_gametype;
    if (t == 0 || t == 1 || t == 8) {
        menu_ShowWindow("MP_HGAME_SCORE");
        menu_HideWindow("MP_HGAME_KOTHTIME");
    } else if (t == 3 || t == 4) {
        menu_HideWindow("MP_HGAME_SCORE");
        menu_ShowWindow("MP_HGAME_KOTHTIME");
    } else {
        menu_HideWindow("MP_HGAME_SCORE");
        menu_HideWindow("MP_HGAME_KOTHTIME");
    }
}

void ShowTab()
{
    static const char* const windows[MP_TABS] = { "MP_HGAME", "MP_HTEAM", "MP_HWEAP", "MP_HVEXA" };
    // A tab number out of range is shown as tab 1, but MpScreen.tab itself is not corrected.
    const int32_t tab = MpScreen.tab >= 1 && MpScreen.tab <= MP_TABS ? MpScreen.tab : 1;
    for (int32_t i = 0; i < MP_TABS; i++)
        if (i + 1 == tab)
            menu_ShowWindow(windows[i]);
        else
            menu_HideWindow(windows[i]);
    if (tab == 1) {
        int32_t maximum = 0;
        const char* caption = nullptr;
        ScoreVariable(&maximum, &caption);
        // scoreCaption is the buffer bound in mpscreen_InitHost, so copying into it is what
        // changes the caption on the screen.
        str_Copy(MpScreenList.scoreCaption, sizeof MpScreenList.scoreCaption, Str(caption));
        ShowScoreWindows();
    } else {
        // The score rows are windows of their own over the game tab's: they
        // go with it, or they would lie over the other tabs' rows.
        menu_HideWindow("MP_HGAME_SCORE");
        menu_HideWindow("MP_HGAME_KOTHTIME");
    }
}

// Ticked as the host screen shows the option (some bits mean "off").
bool OptionTicked(int32_t option)
{
    // Option 6 is the one whose set bit means ticked. With mpattrib at 0x204, option 4 is
    // unticked, option 5 ticked and option 6 ticked.
    const int32_t a = GameSettings.mpattrib;
    switch (option) {
    case 4:
        return !(a & 0x200);
    case 5:
        return !(a & 0x400);
    case 6:
        return (a & 0x4) != 0;
    case 7:
        return !(a & 0x8);
    case 10:
        return !(a & 0x1);
    case 11:
        return !(a & 0x8000);
    default:
        return false;
    }
}

bool IsCheckOption(int32_t option)
{
    // Must list the same options as the cases of OptionTicked, since an option missing there would
    // show as unticked.
    return option == 4 || option == 5 || option == 6 || option == 7 || option == 10 || option == 11;
}

void WriteOptionTexts()
{
    MpScreenList_t& m = MpScreenList;
    const GameSettings_t& g = GameSettings;
    // A time limit of 0 is worded as infinite, while for friendly kills that word belongs to -1
    // and 0 is shown as a number.
    if (g.time_limit == 0)
        mislist_MenuText(m.timeText, sizeof m.timeText, "INFINITE");
    else
        str_Format(m.timeText, sizeof m.timeText, "%d", (int)g.time_limit);
    mp_FriendlyKillsText(g.numallowablefriendlykills, m.killsText, (int32_t)sizeof m.killsText);
    str_Format(m.livesText, sizeof m.livesText, "%d", (int)g.max_team_lives);
    str_Format(m.timeoutText, sizeof m.timeoutText, "%d", (int)g.timeout);
    int32_t maximum = 0;
    const char* caption = nullptr;
    const int32_t* v = ScoreVariable(&maximum, &caption);
    // Without a score limit the field is emptied and its buttons are disabled below, so no stale
    // number of the previous game type remains.
    if (v)
        str_Format(m.scoreText, sizeof m.scoreText, "%d", (int)*v);
    else
        m.scoreText[0] = 0;
    static const char* const scoreButtons[] = { "bMPScoreR", "bMPScoreL", "bHost_MaxScore" };
    for (const char* name : scoreButtons) {
        MenuPrimitiveEntry* e = menu_FindEntry(&Menu.buttons, name);
        MenuButton* b = e ? (MenuButton*)e->record : nullptr;
        if (!v)
            SetState(b, MENU_STATE_DISABLED);
        else
            Enable(b);
    }
}

// ---- weapons -----------------------------------------------------------------------------------

void FillWeaponTexts()
{
    MpScreenList_t& m = MpScreenList;
    for (int32_t i = 0; i < MPSCREEN_ROWS; i++) {
        // mpscreen_WeaponRow gives -1 past the last weapon and starts its search at 1, so a row
        // above 0 is a real weapon and anything else clears the text.
        const int32_t row = mpscreen_WeaponRow(m.weaponFirst + i);
        const LoadoutWeapon* w = row > 0 ? &LoadoutRows[row] : nullptr;
        // The menu text is preferred; a weapon without one is shown under its own name.
        const char* text = w
            ? (w->loadout_menu_textid && w->loadout_menu_textid[0] ? w->loadout_menu_textid : w->name)
            : "";
        str_Copy(s_weaponTexts[i], sizeof s_weaponTexts[i], text);
    }
}

int32_t AvailOfWord(const char* word)
{
    // The numbers are those stored in weapon_avail, and mpscreen_WeaponAvail cycles through the
    // same three. An unknown word gives -1, which that function refuses.
    if (str_ICmp(word, "ALWAYS") == 0) return 1;
    if (str_ICmp(word, "NEVER") == 0) return 0;
    if (str_ICmp(word, "ARMORY") == 0) return 2;
    return -1;
}

int32_t* AvailOfRow(int32_t row)
{
    // The settings array has its own size, so a weapon row beyond CFG_WEAPON_ROWS has no setting
    // and gives null.
    return row > 0 && row < CFG_WEAPON_ROWS ? &GameSettings.weapon_avail[row] : nullptr;
}

void InitNames(char* out, size_t cap, const MenuScreenItem* item, const char* fallback)
{
    // A missing screen item or one with empty data takes the fallback name.
    str_Copy(out, cap, item && item->data[0] ? item->data : fallback);
}

} // namespace

// ---- the game list ---------------------------------------------------------------------------

int32_t mpscreen_RefreshGames()
{
    MpScreenList_t& m = MpScreenList;
    const int32_t sessions = net_SessionCount();
    int32_t count = 0, matching = 0;
    for (int32_t i = 0; i < sessions && count < MPSCREEN_GAMES; i++) {
        NetAPISession s;
        char name[MPSCREEN_GAME_NAME];
        if (net_CopySession(i, &s, name, (int)sizeof name) != 0) continue;
        // Sessions of another kind of service are left out, so the list can be shorter than the
        // number of sessions.
        if (!premenu_SessionMatches(s.user[3], GameSettings.mp_service)) continue;
        MpGameEntry& g = m.games[count++];
        g.gameType = (int32_t)s.user[0];
        str_Copy(g.typeText, sizeof g.typeText, Str(mp_GameTypeKey(g.gameType)));
        str_Copy(g.name, sizeof g.name, name);
        // Entries are reused between searches; without this a slot that last held a gate game
        // would still show that game's line.
        g.display[0] = 0;
        // Counts the matching sessions only. If the second of three does not match, the two listed
        // games get 0 and 1, not 0 and 2.
        g.session = matching++;
    }
    m.count = count;
    // A refresh keeps the selection by index while the list is long enough and drops it when the
    // list has shrunk below it.
    if (m.selected >= count) m.selected = -1;
    if (m.firstRow > count) m.firstRow = 0;
    if (m.scrollName[0]) menu_SetScrollItems(m.scrollName, count);
    FillGameRows();
    return count;
}

int32_t mpscreen_AskGame(const char* host, uint16_t port, uint16_t localPort, NetAPISession* session)
{
    GameSettings_t& g = GameSettings;
    // Our own UDP layer, the server's port as the peer's.
    g.mp_service = 2;
    // The service and port in GameSettings stay changed after the call, whether or not a game
    // answers.
    g.mp_gameport = port;
    ServerState.connectionType = 2;
    // Emptying the old sessions first is what makes session 0 below the answer of the server just
    // asked.
    net_FreeSessions();
    if (!client_InitNetwork(2, host, localPort, nullptr) || net_EnumSessions() != 0) {
        sys_ErrLogF("mp: cannot ask %s:%u for its game", host ? host : "", (unsigned)port);
        return 0;
    }
    // The server answers the search within a second or two on a network
    // that works; 30 seconds is plenty.
    const uint32_t until = GetTickCount() + 30000;
    // The signed difference stays right when the tick counter passes its end: with now at
    // 0xFFFFFFF0 and until at 0x10, the difference is 0x20, so 32 ms are left.
    while (net_SessionCount() <= 0 && (int32_t)(until - GetTickCount()) > 0) {
        // The caller is blocked for up to 30 seconds, so window messages are pumped and a request
        // to quit ends the wait early.
        sys_PumpMessages();
        if (sys_QuitRequested()) break;
        Sleep(20);
    }
    net_StopEnumSessions();
    char name[NETMSG_NAME_MAX];
    // Reached after an answer, a timeout or a quit alike, so the session count decides. The
    // session is copied out only when one exists.
    if (net_SessionCount() <= 0 || net_CopySession(0, session, name, (int)sizeof name) != 0) {
        sys_ErrLogF("mp: no game answered at %s:%u", host ? host : "", (unsigned)port);
        return 0;
    }
    return 1;
}

int32_t mpscreen_WeaponCount()
{
    int32_t n = 0;
    // The row count is cut to the table's size, and row 0 is left out here and in
    // mpscreen_WeaponRow alike, so both agree on the number of weapons.
    const int32_t rows = LoadoutRowCount < LOADOUT_ROWS ? LoadoutRowCount : LOADOUT_ROWS;
    for (int32_t i = 1; i < rows; i++)
        if (LoadoutRows[i].loadout_selectable) n++;
    return n;
}

int32_t mpscreen_WeaponRow(int32_t n)
{
    if (n < 0) return -1;
    const int32_t rows = LoadoutRowCount < LOADOUT_ROWS ? LoadoutRowCount : LOADOUT_ROWS;
    // n is lowered only at selectable rows, because && tests that first. With rows 1, 3 and 4
    // selectable, n = 1 passes over row 1 and returns 3.
    for (int32_t i = 1; i < rows; i++)
        if (LoadoutRows[i].loadout_selectable && n-- == 0) return i;
    return -1;
}

// ---- the join screen -------------------------------------------------------------------------

int32_t mpscreen_Init(void*, int32_t)
{
    MpScreenList_t& m = MpScreenList;
    mp_InitScreen();
    // A copy of the profile's name is bound to the screen; without a profile the field is empty.
    str_Copy(m.playerName, sizeof m.playerName, CurrentProfile ? CurrentProfile->name : "");
    Bind("TXTMP_PlayerName", m.playerName, (int32_t)sizeof m.playerName);
    Bind("TXTMP_SearchStat", m.statusText, (int32_t)sizeof m.statusText);
    ShowListWindow();
    // These flags are reset before UpdateStatus runs, or the status line would report a search or
    // failure from an earlier visit.
    m.searching = 0;
    m.gateSearch = m.gateFailed = m.browser = 0;
    m.hostError = 0;
    ClearGames();
    UpdateStatus();
    return 0;
}

int32_t mpscreen_Uninit(void* target, int32_t)
{
    // The target here is a screen item, not a button, and its data names the search button to
    // untick.
    const MenuScreenItem* item = (const MenuScreenItem*)target;
    cfgfile_Write();
    profile_Save();
    menu_HideWindow("MP_HGAME");
    menu_HideWindow("MP_HWEAP");
    menu_HideWindow("MP_HTEAM");
    if (MpScreenList.searching) StopSearchThrough(item ? item->data : nullptr);
    return 0;
}

int32_t mpscreen_Back(void* target, int32_t value)
{
    if (!value) return 1;
    cfgfile_Write();
    profile_Save();
    // The common back step; what this screen changed is saved above.
    return frontend_Back(target, value);
}

int32_t mpscreen_ConnectType(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    GameSettings_t& g = GameSettings;
    g.mp_service = mp_NormaliseService(g.mp_service);
    if (value && b) {
        // The search ends before the service changes, since the games it finds belong to the old
        // one and StopSearch words the status line from the current setting.
        if (MpScreenList.searching) StopSearchThrough(b->param1);
        g.mp_service += Number(b->param2);
        // Within 1..2 whatever the step.
        g.mp_service = ((g.mp_service - 1) % 2 + 2) % 2 + 1;
        ShowListWindow();
        MpScreenList.gateFailed = 0;
        ClearGames();
    }
    if (b) b->index = g.mp_service;
    return 0;
}

int32_t mpscreen_Search(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    MpScreenList_t& m = MpScreenList;
    if (!value) {
        menu_SetChecked(b, m.searching != 0);
        return 0;
    }
    // The same button starts and stops: a press during a search ends it and keeps the games found
    // so far.
    if (m.searching) {
        StopSearch(b);
        return 0;
    }
    ClearGames();
    menu_SetChecked(b, true);
    m.gateFailed = 0;
    if (GateList()) {
        // The flags are set only when the query started. A failed start is shown as a silent gate
        // and the button is unticked again.
        if (gatelist_Start() == 0) {
            m.searching = m.gateSearch = 1;
            m.dotCounter = 0;
        } else {
            m.gateFailed = MPSCREEN_GATE_SILENT;
            menu_SetChecked(b, false);
        }
        UpdateStatus();
        return 0;
    }
    // Old sessions are dropped so that games found by an earlier search do not show up in this
    // one.
    net_FreeSessions();
    int32_t prepared = 0;
    const int32_t port = mp_SearchPort();
    // The local end: the client port when one is set, else the game port (a
    // server on this machine may hold it: the search then takes a free one).
    const int32_t client = GameSettings.mp_ClientGamePort;
    // The range is tested before the cast, which would turn a setting of 70000 into 4464.
    const uint16_t local = (uint16_t)(client > 0 && client <= 0xFFFF ? client : port);
    switch (GameSettings.mp_service) {
    case 2:
        prepared = PreMenuNet.initNetwork(2, MpScreenLanAddress, local, nullptr);
        break;
    case 4:
        prepared = PreMenuNet.initNetwork(4, GameSettings.internet_address, local, nullptr);
        break;
    default:
        // The online service finds its games through its own pages.
        break;
    }
    // searching is set only once the network is ready, because mpscreen_SearchPump works on that
    // flag alone.
    if (prepared) {
        PreMenuNet.enumSessions();
        m.searching = 1;
        m.dotCounter = 0;
    } else {
        menu_SetChecked(b, false);
    }
    UpdateStatus();
    return 0;
}

int32_t mpscreen_SearchPump(void*, int32_t)
{
    MpScreenList_t& m = MpScreenList;
    if (!m.searching) return 0;
    // A gate answer fills the list once and ends the search. A network search has no end of its
    // own: the list is rebuilt at each call until something stops it.
    if (m.gateSearch) {
        PollGate();
        return 0;
    }
    mpscreen_RefreshGames();
    return 0;
}

int32_t mpscreen_GameScroll(void* target, int32_t value)
{
    MenuScrollBar* bar = (MenuScrollBar*)target;
    if (!bar) return 0;
    MpScreenList_t& m = MpScreenList;
    // The host screen's mission list scrolls through the same row.
    const bool host = str_ICmp(bar->target, m.hostRowPrefix) == 0 && m.hostRowPrefix[0];
    // The set-up call: the bar's name is recorded for later count changes, scrolling returns to
    // the top and the current number of items is returned. The host rows need their prefix from
    // mpscreen_InitHost, or the bar counts as the game list's.
    if (value == -1) {
        if (host) {
            str_Copy(m.hostScrollName, sizeof m.hostScrollName, bar->name);
            MpScreen.firstRow = 0;
            return MissionList.count;
        }
        str_Copy(m.scrollName, sizeof m.scrollName, bar->name);
        str_Copy(m.rowPrefix, sizeof m.rowPrefix, bar->target);
        m.firstRow = 0;
        return m.count;
    }
    if (host) {
        // Only the lower end is cut; rows past the last mission are blanked by FillHostRows.
        MpScreen.firstRow = value < 0 ? 0 : value;
        FillHostRows();
    } else {
        m.firstRow = value < 0 ? 0 : value;
        FillGameRows();
    }
    return 0;
}

int32_t mpscreen_JoinSelect(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!b) return 0;
    MpScreenList_t& m = MpScreenList;
    const int32_t offset = Number(b->param1);
    // The button gives its place on the screen and the scroll position makes it a list index. With
    // firstRow 10, offset 3 is game 13, so the choice survives scrolling.
    const int32_t n = offset >= 0 && offset < MPSCREEN_ROWS ? m.firstRow + offset : -1;
    const bool listed = n >= 0 && n < m.count;
    if (value) {
        // A row past the list (or past the screen's ten) does nothing.
        if (!listed) return 0;
        // The list is rebuilt while a search runs, so picking a game stops it first and the index
        // keeps its meaning. The second parameter names the search button.
        StopSearchThrough(b->param2);
        m.selected = n;
        return 0;
    }
    ShowRow(b, listed, n == m.selected);
    return 0;
}

int32_t mpscreen_SelectTeam(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    GameSettings_t& g = GameSettings;
    // Steps round 0, 1, 2 in both directions: from 0 a step of -1 gives -1 + 3 = 2.
    if (value && b) g.team_req = (((g.team_req + Number(b->param2)) % 3) + 3) % 3;
    // Also covers a plain refresh, when the stored setting itself may be out of range.
    if (g.team_req < 0 || g.team_req > 2) g.team_req = 0;
    if (b) {
        b->index = g.team_req;
        Enable(b);
    }
    return 0;
}

int32_t mpscreen_JoinGame(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    MpScreenList_t& m = MpScreenList;
    int32_t service = GameSettings.mp_service;
    if (!value) {
        UpdateStatus();
        ShowListWindow();
        if (!b) return 0;
        // A running search blocks joining even with a game selected. Without a gate the online
        // service needs no selection, since a press then only opens the web browser.
        if (m.searching) {
            b->input |= MENU_IN_CHECKED;
            SetState(b, MENU_STATE_DISABLED);
        } else if (m.selected >= 0 && m.selected < m.count) {
            b->input &= ~(uint32_t)MENU_IN_CHECKED;
            Enable(b);
        } else if (service == 1 && !GateList()) {
            Enable(b);
        } else {
            SetState(b, MENU_STATE_DISABLED);
        }
        return 0;
    }
    if (service == 1 && !GateList()) {
        // The online service's pages list its games: they open in the
        // system's web browser.
        m.browser = browser_HandOff() ? 1 : 2;
        UpdateStatus();
        return 1;
    }
    if (b) StopSearchThrough(b->param1);
    // Tested after the search has stopped, so the selection is checked against the list that will
    // be used.
    if (m.selected < 0 || m.selected >= m.count) return 0;
    MpGameEntry& g = m.games[m.selected];
    // The player's online identity (a setting) goes with him, scrambled with
    // the key of the game's listing; a game without a key, or another kind of
    // join, carries none.
    if (service == 1 && g.keyed && GameSettings.mp_pcid[0]) {
        str_Copy(Client.identity, sizeof Client.identity, GameSettings.mp_pcid);
        Client.identityKey = g.identityKey;
    } else {
        Client.identity[0] = 0;
        Client.identityKey = 0;
    }
    if (service == 1) {
        // A game of the gate's list: its server is asked for its game at
        // the address the gate gave, as a join by address does.
        char host[20];
        socket_AddressText(g.address, host, sizeof host, 0);
        const int32_t client = GameSettings.mp_ClientGamePort;
        NetAPISession session;
        // This call switches GameSettings to service 2 and waits for the server. When no game
        // answers, the join ends here and the status line says that nothing was found.
        if (!mpscreen_AskGame(host, g.port, (uint16_t)(client > 0 && client <= 0xFFFF ? client : 0), &session)) {
            str_Copy(m.statusText, sizeof m.statusText, Str("MP_STATUS_NOTHING"));
            return 0;
        }
        // mpscreen_AskGame emptied the session list first, so the answer is session 0. The game
        // type now comes from the server itself and replaces the one read from the gate's list.
        g.session = 0;
        g.gameType = (int32_t)session.user[0];
        service = 2;
    }
    premenu_SetSessionIndex(g.session);
    frontend_StopBackground();
    NetGame = 1;
    // Marks this machine as a client only; mpscreen_ApplyHostSettings sets the same flag to 1 for
    // hosting.
    LocalServer = 0;
    ServerHasPlayer = 1;
    ServerState.connectionType = service;
    NetGameType = g.gameType;
    game_StartLocalServer();
    premenu_NewGameStart();
    frontend_ChangeScreen(b, 2);
    return 1;
}

// ---- the host screen -------------------------------------------------------------------------

int32_t mpscreen_InitHost(void* target, int32_t)
{
    const MenuScreenItem* item = (const MenuScreenItem*)target;
    MpScreenList_t& m = MpScreenList;
    MpScreen.tab = 1;
    // The prefix has to be known before BuildHostList, which finds the row buttons through it.
    InitNames(m.hostRowPrefix, sizeof m.hostRowPrefix, item, "bHost_Mis");
    m.hostError = 0;
    Bind("TXTMP_HostStat", m.hostStatusText, (int32_t)sizeof m.hostStatusText);
    Bind("TXTHOPT_VARIABLE", m.scoreCaption, (int32_t)sizeof m.scoreCaption);
    Bind("tHost_Score", m.scoreText, (int32_t)sizeof m.scoreText);
    Bind("tHost_Time", m.timeText, (int32_t)sizeof m.timeText);
    Bind("tHost_FFKills", m.killsText, (int32_t)sizeof m.killsText);
    Bind("tHost_Lives", m.livesText, (int32_t)sizeof m.livesText);
    Bind("tHost_Timeout", m.timeoutText, (int32_t)sizeof m.timeoutText);
    Bind("tHost_Players", m.playersText, (int32_t)sizeof m.playersText);
    Bind("tHost_Recommend", m.recommendText, (int32_t)sizeof m.recommendText);
    BuildHostList();
    ShowTab();
    WriteOptionTexts();
    return 0;
}

int32_t mpscreen_GameType(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    GameSettings_t& g = GameSettings;
    if (value) {
        // The value is itself the direction of the step, unlike the other steppers, which read
        // theirs from a button parameter.
        g.mp_gametype = mp_StepGameType(g.mp_gametype, value);
        BuildHostList();
        // Tab 2 does not exist for game type 0. Stepping from type 8 to 0 while on it moves the
        // screen to tab 3.
        if (MpScreen.tab == 2 && g.mp_gametype == 0) MpScreen.tab = mp_StepTab(2, 1, 0, g.mp_service);
        ShowTab();
        WriteOptionTexts();
    }
    if (b) b->index = g.mp_gametype;
    return 0;
}

int32_t mpscreen_OptionTab(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (value && b) {
        MpScreen.tab
            = mp_StepTab(MpScreen.tab, Number(b->param1), GameSettings.mp_gametype, GameSettings.mp_service);
        ShowTab();
        WriteOptionTexts();
    }
    if (b) b->index = MpScreen.tab;
    return 0;
}

int32_t mpscreen_HostOption(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    const int32_t step = b ? Number(b->param1) : 0;
    // The score limit depends on the game type, so option 3 is stepped here and the others go to
    // mp_StepHostOption.
    if (value == 3)
        StepScore(step);
    else if (value)
        mp_StepHostOption(value, step);
    WriteOptionTexts();
    if (b) {
        // A check box names its option by its first parameter.
        const int32_t option = IsCheckOption(value) ? value : step;
        if (IsCheckOption(option)) menu_SetChecked(b, OptionTicked(option));
    }
    return 0;
}

int32_t mpscreen_HostSelectMission(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!b) return 0;
    MpScreenList_t& m = MpScreenList;
    const int32_t offset = Number(b->param1);
    const int32_t n = offset >= 0 && offset < MPSCREEN_ROWS ? MpScreen.firstRow + offset : -1;
    const bool listed = n >= 0 && n < MissionList.count;
    if (value) {
        // A press on an empty row keeps the earlier choice.
        if (listed) m.hostSelected = n;
        return 0;
    }
    ShowRow(b, listed, n == m.hostSelected);
    return 0;
}

int32_t mpscreen_MaxPlayers(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    GameSettings_t& g = GameSettings;
    MpScreenList_t& m = MpScreenList;
    if (value && b) g.maxplayers = mp_StepMaxPlayers(g.maxplayers, Number(b->param1), g.mp_service);
    const bool online = g.mp_service == 1;
    // Online the text is cut to 16 without touching the setting: 40 is shown as 16 and is still 40
    // on the local network.
    str_Format(
        m.playersText, sizeof m.playersText, "%d", (int)(online && g.maxplayers > 16 ? 16 : g.maxplayers));
    const int32_t recommended = online ? msg_HostPlayerLimit(g.zqisptype, g.host_extra, g.dedicated) : 50;
    PutNumber(m.recommendText, sizeof m.recommendText, Str("HG_RECOMMENDED_MAXPLAYERS"), recommended);
    return 0;
}

int32_t mpscreen_Dedicated(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (value) GameSettings.dedicated = !GameSettings.dedicated;
    if (b) b->index = GameSettings.dedicated;
    return 0;
}

int32_t mpscreen_Difficulty(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    GameSettings_t& g = GameSettings;
    if (value && b) {
        g.mp_difficulty += Number(b->param1);
        // The range is -1 to 1, and passing one end goes to the other: 1 plus 1 gives -1.
        if (g.mp_difficulty < -1) g.mp_difficulty = 1;
        if (g.mp_difficulty > 1) g.mp_difficulty = -1;
    }
    if (b) b->index = g.mp_difficulty;
    return 0;
}

int32_t mpscreen_Replay(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    GameSettings_t& g = GameSettings;
    // Keeps the value within 0 to 2 for steps of either sign; 2 plus 1 gives 0.
    if (value && b) g.replay = (((g.replay + Number(b->param1)) % 3) + 3) % 3;
    if (b) b->index = g.replay;
    return 0;
}

int32_t mpscreen_StartDelay(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    GameSettings_t& g = GameSettings;
    // The parameter is read as a decimal number and cut to a whole one, so "0.5" would not move
    // the setting. The result stays within 0 to 3.
    if (value && b) g.startdelay = (((g.startdelay + (int32_t)strtod(b->param1, nullptr)) % 4) + 4) % 4;
    if (b) b->index = g.startdelay;
    return 0;
}

int32_t mpscreen_InternetSpeed(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    GameSettings_t& g = GameSettings;
    // Nineteen settings, 0 to 18: a step down from 0 gives 18.
    if (value && b) g.zqisptype = (((g.zqisptype + Number(b->param1)) % 19) + 19) % 19;
    if (b) {
        b->index = g.zqisptype;
        // On the local network the button still shows the setting but cannot be used.
        if (g.mp_service == 2)
            SetState(b, MENU_STATE_DISABLED);
        else
            Enable(b);
    }
    return 0;
}

int32_t mpscreen_ZqLogin(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    // Any non-zero value flips the setting, and the box is then drawn from it, so a refresh and a
    // press end alike.
    if (value) GameSettings.hostrequireszephyrnetlogin = !GameSettings.hostrequireszephyrnetlogin;
    menu_SetChecked(b, GameSettings.hostrequireszephyrnetlogin != 0);
    return 0;
}

int32_t mpscreen_Skins(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (value) GameSettings.allowcustomskins = !GameSettings.allowcustomskins;
    menu_SetChecked(b, GameSettings.allowcustomskins != 0);
    return 0;
}

int32_t mpscreen_WeaponScroll(void* target, int32_t value)
{
    MenuScrollBar* bar = (MenuScrollBar*)target;
    if (!bar) return 0;
    MpScreenList_t& m = MpScreenList;
    if (value == -1) {
        str_Copy(m.weaponScrollName, sizeof m.weaponScrollName, bar->name);
        str_Copy(m.weaponPrefix, sizeof m.weaponPrefix, bar->target);
        m.weaponFirst = 0;
        for (int32_t i = 0; i < MPSCREEN_ROWS; i++) {
            char name[MENU_NAME_SIZE + 8];
            // The text entries are named "t", the row prefix and the row number: the prefix
            // "bWeap" gives "tbWeap0" for the first row.
            str_Format(name, sizeof name, "t%s%d", m.weaponPrefix, (int)i);
            Bind(name, s_weaponTexts[i], (int32_t)sizeof s_weaponTexts[i]);
        }
        FillWeaponTexts();
        // The set-up call returns the number of selectable weapons, not of table rows, since the
        // rows show only those.
        return mpscreen_WeaponCount();
    }
    m.weaponFirst = value < 0 ? 0 : value;
    FillWeaponTexts();
    return 0;
}

int32_t mpscreen_WeaponAvail(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    // Until the scroll bar has been set up, the first visible weapon is not established and the
    // buttons are left alone.
    if (!b || !MpScreenList.weaponScrollName[0]) return 0;
    if (str_ICmp(b->param1, "ALL") == 0) {
        const int32_t v = AvailOfWord(b->param2);
        // The button for all weapons acts only on a press with a known word, so a refresh cannot
        // overwrite the settings.
        if (!value || v < 0) return 0;
        const int32_t count = mpscreen_WeaponCount();
        // Covers the weapons scrolled out of view too, and passes over those without a setting.
        for (int32_t n = 0; n < count; n++)
            if (int32_t* a = AvailOfRow(mpscreen_WeaponRow(n))) *a = v;
        return 0;
    }
    const int32_t offset = Number(b->param1);
    // The offset is tested before it is added to the scroll position; a row without a weapon gives
    // null and its button is disabled.
    int32_t* a = offset >= 0 && offset < MPSCREEN_ROWS
        ? AvailOfRow(mpscreen_WeaponRow(MpScreenList.weaponFirst + offset))
        : nullptr;
    if (!a) {
        SetState(b, MENU_STATE_DISABLED);
        return 0;
    }
    // Always, never, armoury, always ...
    if (value) *a = *a == 1 ? 0 : *a == 0 ? 2 : 1;
    b->index = *a;
    Enable(b);
    return 0;
}

void mpscreen_ApplyHostSettings(const char* mission, int32_t fromDisk)
{
    const GameSettings_t& g = GameSettings;
    // A type outside the known range is hosted as GT_DM; the stored setting is not changed.
    const int32_t type = g.mp_gametype < GT_DM || g.mp_gametype > GT_FM ? GT_DM : g.mp_gametype;
    NetGame = 1;
    LocalServer = 1;
    ServerHasPlayer = g.dedicated ? 0 : 1;
    ServerState.connectionType = g.mp_service;
    NetGameType = type;
    ServerGameType = type;
    // A dedicated server has no player of its own and gets one place more: a setting of 16 gives a
    // limit of 17.
    NetPlayerLimit = g.maxplayers + (g.dedicated ? 1 : 0);
    HostGame.gameType = type;
    HostGame.maxPlayers = NetPlayerLimit;
    HostGame.killLimit = g.max_kills;
    HostGame.timeLimit = g.time_limit;
    str_Copy(HostGame.serverName, sizeof HostGame.serverName, g.game_name[0] ? g.game_name : "Untitled");
    MissionEndCode = 0;
    str_Copy(MissionFileName, sizeof MissionFileName, mission ? mission : "");
    MissionFromDisk = fromDisk;
}

int32_t mpscreen_StartHosting(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    MpScreenList_t& m = MpScreenList;
    const bool chosen = m.hostSelected >= 0 && m.hostSelected < MissionList.count;
    if (!value) {
        if (!chosen)
            SetState(b, MENU_STATE_DISABLED);
        else
            Enable(b);
        if (m.hostError) {
            char key[40];
            str_Format(key, sizeof key, "MP_HO_ERROR_%d", (int)m.hostError);
            // An error of 3 looks for "MP_HO_ERROR_3". The lookup is made directly, not through
            // Str, so that a missing text can be told apart and replaced by the general one.
            const MenuStringRes* s = menu_GetString(key);
            str_Copy(
                m.hostStatusText, sizeof m.hostStatusText, s && s->text ? s->text : Str("MP_HO_ERROR_UNK"));
        } else {
            str_Copy(m.hostStatusText, sizeof m.hostStatusText,
                Str(chosen ? "MP_HO_NO_ERROR" : "MP_HO_SELECT_GAME"));
        }
        return 0;
    }
    if (!chosen) return 0;
    cfgfile_Write();
    frontend_StopBackground();
    // A reference into MissionList, so the list must not be cleared or rebuilt before the last use
    // of e in cycle_Select.
    const MissionListEntry& e = MissionList.entries[m.hostSelected];
    mpscreen_ApplyHostSettings(e.fileName, e.fromDisk);
    // The server's mission cycle: the host list, the chosen mission current.
    cycle_Create(MissionList.count);
    for (int32_t i = 0; i < MissionList.count; i++)
        cycle_Add(MissionList.entries[i].fileName, MissionList.entries[i].fromDisk);
    cycle_Select(e.fileName);
    game_StartLocalServer();
    Frontend.historyMark = StateStack.depth;
    premenu_NewGameStart();
    frontend_ChangeScreen(b, 1);
    return 1;
}
