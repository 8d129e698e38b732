/*
 * Carries a game from the menus into play and back out again. The pre-game screen's init callback
 * clears the last attempt and queues a request in PreGame, and its pump callback turns that
 * request into the PreMenu state. That state's update walks PreGame.connection from start through
 * hosting, or joining and verifying, to connected, and then pushes the game loop. A failing step
 * writes the status text and sets PreGame.result, which the next update turns into a way back to
 * the menus. When the game is over, the Post Menu state chooses by MissionEndCode between ending
 * the program, replaying and returning to the menus.
 */
#include "frontend/premenu.h"

#include <cstdlib>
#include <cstring>

#include "audio/music.h"
#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/loaderr.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "frontend/cfgfile.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menutext.h"
#include "frontend/profile.h"
#include "mp/client.h"
#include "mp/clientcheck.h"
#include "mp/clientsession.h"
#include "mp/gatequery.h"
#include "mp/gamelimits.h"
#include "mp/msgpack.h"
#include "mp/msgtable.h"
#include "mp/server.h"
#include "mp/servercycle.h"
#include "net/net.h"
#include "net/netmsg.h"
#include "platform/platform.h"

// Outlives the changes between screen and states: a prompt or status text set by a failed join is
// still here when premenu_InitPreGame runs again with firstEntry at 1.
PreGameState_t PreGame;
PreMenuHandOff PreMenuBrowser;

// ---- the calls the steps make --------------------------------------------------------

static void PumpWindow()
{
    sys_PumpMessages();
}

static uint32_t ReadKey()
{
    return input_PopKeyEvent();
}

static int HostSession(const char* name, const char* password, int32_t maxPlayers, uint32_t u1, uint32_t u2,
    uint32_t u3, uint32_t u4)
{
    return net_HostSession(name, password, maxPlayers, u1, u2, u3, u4);
}

// The entries go by position, so their order must follow the members of PreMenuCalls. closeSession
// and pump have the same signature, and swapping them would still compile.
static const PreMenuCalls kGameCalls = {
    server_OpenSession,
    HostSession,
    net_CreatePlayer,
    net_JoinSession,
    net_EnumSessions,
    net_CloseSession,
    net_GetServerPlayer,
    client_InitNetwork,
    client_SendJoinRequest,
    client_PollJoinAnswer,
    PumpWindow,
    ReadKey,
};
PreMenuCalls PreMenuNet = kGameCalls;

void premenu_ResetCalls()
{
    PreMenuNet = kGameCalls;
}

// ---- status -----------------------------------------------------------------------------

void premenu_ShowStatus(const char* section, const char* key)
{
    // A copy the size of the field: the status never points into the table.
    str_Copy(PreGame.statusText, sizeof PreGame.statusText, frontend_GetText(FrontendErrTable, section, key));
    menu_RegisterTextEntry(
        "tGameStatus", PreGame.statusText, PREGAME_TEXT_SIZE, frontend_TextEntryDone, frontend_TextEntryDone);
}

static void Generic(const char* key)
{
    premenu_ShowStatus("Generic Strings", key);
}

static void GenericError(const char* key)
{
    premenu_ShowStatus("Generic Error Strings", key);
}

static void MpError(const char* key)
{
    premenu_ShowStatus("MP Errors", key);
}

// Answers 0 so that a join or search step can leave with "return Fail(...)". The result set here
// is what makes the next premenu_Update leave for the menus; the text alone would not.
static int32_t Fail(const char* key, int32_t result)
{
    MpError(key);
    PreGame.result = result;
    return 0;
}

void premenu_SetSessionIndex(int32_t index)
{
    PreGame.sessionIndex = index;
}

void premenu_NewGameStart()
{
    // Left at 1 by the last game, the pre-game screen took the new start
    // for the way back from that game and closed at once: no join or host
    // after the first in a run got further than the screen.
    PreGame.firstEntry = 0;
}

// ---- hosting -------------------------------------------------------------------------------

int32_t premenu_OpenProvider()
{
    // Each connection type fills a different argument of openSession and leaves the others null.
    // An unlisted type answers 0 without a call, which premenu_HostStep passes on as its failure
    // 1.
    const GameSettings_t& s = GameSettings;
    const int32_t type = ServerState.connectionType;
    switch (type) {
    case 1:
    case 4:
        return PreMenuNet.openSession(type, nullptr, nullptr, s.internet_address) ? 1 : 0;
    case 2:
        return PreMenuNet.openSession(2, nullptr, nullptr, "255.255.255.255") ? 1 : 0;
    case 3:
        return PreMenuNet.openSession(3, nullptr, nullptr, nullptr) ? 1 : 0;
    case 5:
        return PreMenuNet.openSession(5, s.phone_number, nullptr, nullptr) ? 1 : 0;
    case 6: {
        // Port and baud rate come first and the other three values stay zero. The array is a local
        // and lives only until this block is left.
        const int32_t serial[5] = { s.com_port, s.baud_rate, 0, 0, 0 };
        return PreMenuNet.openSession(6, nullptr, serial, nullptr) ? 1 : 0;
    }
    default:
        return 0;
    }
}

// The joining side reads these bits back from user[3]: 0x8 and 0xF0 in premenu_JoinStep to ask for
// passwords, 0x700 in premenu_SessionMatches to filter the list. Example: mp_service 2, game type
// 0 and a host password on connection type 2 give 0x8 | 0x100 | 0x800 = 0x908.
uint32_t premenu_SessionFlags()
{
    const GameSettings_t& s = GameSettings;
    uint32_t flags = 0;
    if ((s.mp_gametype == 1 || s.mp_gametype == 2) && (s.mpattrib & 4)) flags |= 0x4;
    const int32_t type = ServerState.connectionType;
    // Types 5 and 6 are hosted with an empty password in premenu_HostStep, so the flag must stay
    // off for them or a joining player would be asked for a password the session does not have.
    if (type != 5 && type != 6 && s.host_password[0]) flags |= 0x8;
    // In game types 0, 4 and 9 team passwords left in the settings are not published, so no
    // joining player is asked for one.
    if (s.mp_gametype != 0 && s.mp_gametype != 4 && s.mp_gametype != 9) {
        if (s.red_password[0]) flags |= 0x10;
        if (s.blue_password[0]) flags |= 0x20;
        if (s.yellow_password[0]) flags |= 0x40;
        if (s.violet_password[0]) flags |= 0x80;
    }
    if (s.mp_service == 2) flags |= 0x100;
    if (s.mp_service == 4) flags |= 0x200;
    if (s.mp_service == 1) flags |= 0x400;
    // Set unless both conditions hold: service 1 and a required login. Services 2 and 4 therefore
    // have it whatever the login setting says.
    if (!(s.mp_service == 1 && s.hostrequireszephyrnetlogin)) flags |= 0x800;
    return flags;
}

// Layout: password in bytes 0 to 16, face and gender in 17, wanted team in 18, character class in
// 22 and 23. The remaining bytes stay zero from the memset. Host and joining player both build
// their record here, so a change of layout touches both.
void premenu_BuildConnectRecord(uint8_t record[32])
{
    memset(record, 0, 32);
    // Bytes 0..16: the team password, terminated within its 17 bytes.
    str_Copy((char*)record, 17, GameSettings.team_password);
    const int32_t character = ProfileSettings.faceNumber;
    // The face keeps seven bits and gender takes the top one: face 5 with gender set gives 0x85,
    // without it 0x05. A face above 127 would lose its upper bits.
    record[17] = (uint8_t)((character & 0x7F) | (ProfileSettings.gender ? 0x80 : 0));
    record[18] = (uint8_t)GameSettings.team_req;
    const int32_t classId = CurrentProfile ? CurrentProfile->characterType : 0;
    le_PutU16(record + 22, (uint16_t)classId);
}

enum
{
    CONNECT_DATA_BYTES = 34 + CONNECT_PASSWORD_MAX + CONNECT_JOIN_TEXT_PAIRS + CONNECT_IDENTITY_PAIR
};

// The client's connect data as the new player carries it: the length
// written, 0 when it does not fit.
static int32_t ConnectData(const uint8_t record[32], uint32_t flags, uint8_t out[CONNECT_DATA_BYTES])
{
    // The record has to be set before client_WriteConnect, which takes no record of its own and
    // only gets the output buffer.
    client_SetConnectData(record, flags);
    const int32_t n = client_WriteConnect(out, CONNECT_DATA_BYTES);
    return n > 0 ? n : 0;
}

// Runs to its end within one call: provider, session, profile settings, server, then the host's
// own player. The session must exist before a player can be made in it, and each failure has its
// own number, which premenu_Update uses as an index into its error keys.
int32_t premenu_HostStep()
{
    GameSettings_t& s = GameSettings;
    if (!premenu_OpenProvider()) return 1;
    // The online gate's query is not built: an online-service host goes on
    // as if the gate had agreed.
    const int32_t type = ServerState.connectionType;
    const char* password = type == 5 || type == 6 ? "" : s.host_password;
    if (!s.game_name[0]) str_Copy(s.game_name, sizeof s.game_name, "Untitled");
    char hostName[16];
    if (s.dedicated)
        str_Copy(hostName, sizeof hostName, "Host");
    else
        msg_CopyString(hostName, ProfileSettings.playerName, (int32_t)sizeof hostName);
    // A dedicated host also makes a player below, named "Host", so it gets an extra place:
    // maxplayers 8 is hosted as 9.
    const int32_t players = s.maxplayers + (s.dedicated ? 1 : 0);
    const uint32_t flags = premenu_SessionFlags();
    if (type == 6) input_ShowCursorOnce();
    int r;
    // An answer of 1 means try again, so the call is repeated with the same arguments until it
    // answers something else.
    do {
        r = PreMenuNet.hostSession(s.game_name, password, players, (uint32_t)s.mp_gametype,
            (uint32_t)s.dedicated, 0x01020004u, flags);
    } while (r == 1);
    // Hidden before the result is looked at, so that the failure return below also leaves the
    // cursor as it was.
    if (type == 6) input_HideCursor();
    if (r == -1) return 2;
    profile_ApplyToSession();
    server_Init();
    uint8_t record[32];
    premenu_BuildConnectRecord(record);
    uint8_t data[CONNECT_DATA_BYTES];
    const int32_t length = ConnectData(record, flags, data);
    if (PreMenuNet.createPlayer(hostName, 1, data, length) == 1) {
        // The session is already up at this point and has to be closed, unlike at the earlier
        // failures.
        PreMenuNet.closeSession();
        return 3;
    }
    server_SetHostPlayer(hostName, ProfileSettings.faceNumber, ProfileSettings.gender,
        CurrentProfile ? CurrentProfile->characterType : 0);
    Client.linkStep = msg_ConnectionClass(type);
    return 0;
}

// ---- joining ---------------------------------------------------------------------------------

int32_t premenu_SessionMatches(uint32_t flags, int32_t service)
{
    // The bits are tested in this order and the first one found decides; with none of the three
    // set, the session suits any service.
    if (flags & 0x400) return service == 1 ? 1 : 0;
    if (flags & 0x100) return service == 2 ? 1 : 0;
    if (flags & 0x200) return service == 4 ? 1 : 0;
    return 1;
}

// Finds the chosen session, settles the passwords, joins, and makes the player. The password
// checks come before client_Init and the join call, so a missing password costs no network traffic
// and leaves the client untouched.
int32_t premenu_JoinStep()
{
    const GameSettings_t& s = GameSettings;
    const int32_t count = net_SessionCount();
    // A first bound against the whole list. The matching sessions can be fewer, so the search
    // below can still end without a find.
    if (count <= 0 || PreGame.sessionIndex < 0 || PreGame.sessionIndex >= count)
        return Fail("CVUNABLETOCREATE", PREGAME_RES_JOIN_FAILED);
    NetAPISession session;
    char name[NETMSG_NAME_MAX];
    int32_t matching = 0;
    bool found = false;
    for (int32_t i = 0; i < count && !found; i++) {
        if (net_CopySession(i, &session, name, (int)sizeof name) != 0) continue;
        if (!premenu_SessionMatches(session.user[3], s.mp_service)) continue;
        // The index counts matching sessions only. With flags 0x100, 0x400, 0x100, mp_service 2
        // and sessionIndex 1, entry 0 counts as match 0, entry 1 is skipped and entry 2 is match
        // 1. The loop stops there, so session still holds the chosen entry afterwards.
        if (matching++ == PreGame.sessionIndex) found = true;
    }
    if (!found) return Fail("CVUNABLETOCREATE", PREGAME_RES_JOIN_FAILED);
    const uint32_t flags = session.user[3];
    NetGameType = (int32_t)session.user[0];
    if ((flags & 0x8) && !s.join_password[0]) {
        PreGame.joinPasswordPrompt = 1;
        return Fail("CVNEEDPW", PREGAME_RES_ENTER);
    }
    // Any one of the four team bits is enough to ask, since the team is not yet known to have a
    // password or not.
    if ((flags & 0xF0) && !s.team_password[0]) {
        PreGame.teamPasswordPrompt = 1;
        return Fail("CVNEEDPW", PREGAME_RES_ENTER);
    }
    client_Init();
    int r = PreMenuNet.joinSession(&session, s.join_password);
    // 1 means the join is still under way. The window's messages are pumped between tries because
    // the main loop does not run while this step does.
    while (r == 1) {
        PreMenuNet.pump();
        if ((PreMenuNet.readKey() & 0xFF) == VK_ESCAPE) return 0;
        r = PreMenuNet.joinSession(&session, s.join_password);
    }
    if (r == -1) return Fail("CVUNKNOWNJOIN", PREGAME_RES_JOIN_FAILED);
    if (r == -3) return Fail("CVSERVERFULL", PREGAME_RES_JOIN_FAILED);
    if (r == -2) {
        // The session password was the wrong one, so only its window is to show when the screen is
        // entered again.
        PreGame.joinPasswordPrompt = 1;
        PreGame.teamPasswordPrompt = 0;
        return Fail("CVINCORRECTPW", PREGAME_RES_JOIN_FAILED);
    }
    profile_ApplyToSession();
    uint8_t record[32];
    premenu_BuildConnectRecord(record);
    uint8_t data[CONNECT_DATA_BYTES];
    const int32_t length = ConnectData(record, flags, data);
    const int created = PreMenuNet.createPlayer(ProfileSettings.playerName, 0, data, length);
    if (created == -3) return Fail("CVSERVERFULL", PREGAME_RES_JOIN_FAILED);
    if (created != 0) {
        Fail("CVUNABLETOCREATE", PREGAME_RES_JOIN_FAILED);
        // The join itself had succeeded, so the session is closed here before the failure is
        // reported.
        PreMenuNet.closeSession();
        return 0;
    }
    PreMenuNet.getServerPlayer(10);
    Client.linkStep = msg_ConnectionClass(ServerState.connectionType);
    Client.reportCountdown = 0;
    return 1;
}

// The online-service search: the hand-off's address must look like one
// and its port be a number; then the session list is searched until a
// session shows, Escape is pressed or two minutes have gone. 1 when a
// session is listed.
static int32_t SearchOnlineSession()
{
    const char* nk = PreMenuBrowser.nk;
    const char* colon = strchr(nk, ':');
    char address[64];
    str_Copy(address, sizeof address, nk);
    // The copy starts at the same character as the source, so the colon's offset is valid in both.
    // The bound keeps the write inside the copy.
    if (colon && colon - nk < (ptrdiff_t)sizeof address) address[colon - nk] = 0;
    // Without a colon the empty text makes strtol convert nothing, which leaves end at portText.
    const char* portText = colon ? colon + 1 : "";
    char* end = nullptr;
    const long port = strtol(portText, &end, 10);
    // Port 0, a negative one or one above 65535 is refused here, before the cast to uint16_t could
    // wrap it: 65537 would become 1.
    if (strlen(address) < 8 || !colon || end == portText || port <= 0 || port > 0xFFFF)
        return Fail("CVSTATCLIENTERR", PREGAME_RES_JOIN_FAILED);
    if (!PreMenuNet.initNetwork(1, address, (uint16_t)port, nullptr)) {
        GenericError("STRE_NOINITPRO");
        PreGame.result = PREGAME_RES_JOIN_FAILED;
        return 0;
    }
    // Emptied first, because the loop takes any listed session as found; an entry from an earlier
    // search would end it at once.
    net_FreeSessions();
    const uint32_t start = GetTickCount();
    while (net_SessionCount() == 0) {
        PreMenuNet.enumSessions();
        PreMenuNet.pump();
        if ((PreMenuNet.readKey() & 0xFF) == VK_ESCAPE) return Fail("CVNWTIMEOUT", PREGAME_RES_JOIN_FAILED);
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x100 it gives 0x200, or 512 ms.
        if (GetTickCount() - start > (uint32_t)PREGAME_SEARCH_MS)
            return Fail("CVNWTIMEOUT", PREGAME_RES_JOIN_FAILED);
    }
    // Index 0 is the first matching session in premenu_JoinStep, which runs next.
    PreGame.sessionIndex = 0;
    return 1;
}

// ---- "PreMenu" -------------------------------------------------------------------------------

void premenu_Enter()
{
    menumusic_Stop();
    frontend_ApplyGameOptions();
    cfgfile_Write();
    // A single-player game needs no connection: the request sends the first update straight to the
    // game loop, before the connection switch is reached.
    if (!NetGame) {
        PreGame.connection = PREGAME_CONN_START;
        PreGame.request = PREGAME_REQ_GAME_LOOP;
    }
}

// Denial answers of the server, from -2 down.
static const char* DenialKey(int32_t answer)
{
    static const char* const keys[] = { "CVOLDVERSION", "CVTIMEOUT", "CVBADKEY", "CVNEWVERSION", "CVBADBUILD",
        "CVBADSPASS", "CVBANNED", "CVCLOSED", "CVSTATSERVER", "CVUSERONLINE", "CVNOLOGIN", "CVLOGINMISMATCH",
        "CVNOCHARACTER", "CVBADRANK", "CVSTATCLIENTERR", "CVSTATSYASNO", "CVBADLOAD", "CVBADLOGINCREDENTIALS",
        "CVBANNED", "CVBBONLY" };
    // Answer -2 is entry 0 and -21 is entry 19; -7, for instance, gives entry 5, "CVBADSPASS". The
    // range test must follow the table's length when keys are added.
    if (answer <= -2 && answer >= -21) return keys[-answer - 2];
    return "CVUNKNOWN";
}

static int32_t QuitTest()
{
    if (FrontendQuitRequested || SysSettings.windowDestroyed || sys_QuitRequested()) {
        frontend_Shutdown();
        game_PushState(nullptr);
        return 1;
    }
    return 0;
}

static int32_t BackToMenus()
{
    Frontend.reopenScreen = 1;
    frontend_BringUpMenus();
    game_PushState(&MainMenuState);
    return 1;
}

// Text that does not begin with a decimal number, empty text included, gives key 0.
static uint32_t JoinKey()
{
    const char* ck = PreMenuBrowser.ck;
    char* end = nullptr;
    const unsigned long key = strtoul(ck, &end, 10);
    return end == ck ? 0 : (uint32_t)key;
}

// Each update first turns a result into a request, then serves requests, and only then does a
// connection step. What a step sets is therefore acted on in the following update, and an answer
// of 1 goes with a state having been pushed or pending.
int32_t premenu_Update()
{
    PreGameState_t& p = PreGame;
    Client.noRedundancy = p.connection == PREGAME_CONN_VERIFYING ? 1 : 0;
    // A missing password goes back with the network kept; the other results take request 1, which
    // resets it.
    if (p.result != PREGAME_RES_NONE) p.request = p.result == PREGAME_RES_ENTER ? PREGAME_REQ_MENUS : 1;
    switch (p.request) {
    case PREGAME_REQ_MENUS_RESET:
        // Cleared before the menus return, so the pre-game screen does not find request 1 there,
        // which would make its pump close it, and the error text stays readable.
        p.request = 0;
        p.connection = PREGAME_CONN_START;
        server_Shutdown();
        client_Shutdown();
        PreMenuNet.closeSession();
        server_Init();
        client_Init();
        return BackToMenus();
    case PREGAME_REQ_GAME_LOOP:
        p.request = 0;
        // Without a game to run (a front end on its own) the menus come back.
        if (!FrontendGameLoopState) return BackToMenus();
        game_PushState(FrontendGameLoopState);
        Frontend.leaveRequest = 1;
        return 1;
    case PREGAME_REQ_MENUS:
        // The connection state is left alone: after a password prompt the next PreMenu goes on at
        // joining instead of at the start.
        p.request = 0;
        return BackToMenus();
    default:
        break;
    }
    // The next state is already waiting, so no further connection step is begun.
    if (game_GetPendingState()) return 1;
    switch (p.connection) {
    case PREGAME_CONN_START:
        p.connection = LocalServer ? PREGAME_CONN_HOSTING : PREGAME_CONN_JOINING;
        return QuitTest();
    case PREGAME_CONN_HOSTING: {
        static const char* const errors[]
            = { nullptr, "STRE_NOINITPRO", "STRE_CANTHOST", "STRE_NOCREATEHOST" };
        const int32_t r = premenu_HostStep();
        if (r == 0) {
            p.connection = PREGAME_CONN_CONNECTED;
            return QuitTest();
        }
        if (r >= 1 && r <= 3)
            GenericError(errors[r]);
        else
            MpError("CVUNKNOWN");
        p.result = PREGAME_RES_HOST_FAILED;
        return 0;
    }
    case PREGAME_CONN_JOINING:
        Generic("PRE_JOININGSESSION");
        if (ServerState.connectionType == 1 && !SearchOnlineSession()) return 0;
        if (!premenu_JoinStep()) return 0;
        p.connection = PREGAME_CONN_VERIFYING;
        PreMenuNet.sendJoinRequest(JoinKey());
        return QuitTest();
    case PREGAME_CONN_VERIFYING:
        Generic("PRE_VERIFYING");
        // Stays in this one update until the server answers, Escape is pressed or the program is
        // to end, which is why it pumps the window's messages itself.
        for (;;) {
            PreMenuNet.pump();
            if ((PreMenuNet.readKey() & 0xFF) == VK_ESCAPE) {
                MpError("CVUNKNOWNJOIN");
                p.result = PREGAME_RES_HOST_FAILED;
                return 0;
            }
            // A closed window ends the wait as well as the program.
            if (FrontendQuitRequested || SysSettings.windowDestroyed) return QuitTest();
            const int32_t answer = PreMenuNet.pollJoinAnswer();
            // One poll a frame: every poll steps the client, and a step may
            // send a packet.
            if (answer == 0) {
                Sleep(PREGAME_POLL_MS);
                continue;
            }
            if (answer == 1) {
                p.connection = PREGAME_CONN_CONNECTED;
                return QuitTest();
            }
            MpError(DenialKey(answer));
            // This denial opens the team password prompt, so that the player can enter another one
            // when the screen comes back.
            if (answer == -7) {
                p.teamPasswordPrompt = 1;
                p.joinPasswordPrompt = 0;
            }
            p.result = PREGAME_RES_JOIN_FAILED;
            return 0;
        }
    case PREGAME_CONN_CONNECTED:
        Generic("PRE_CONNECTED");
        // Served by the next update, ahead of the connection switch. Both prompts are cleared
        // because the passwords have done their work.
        p.request = PREGAME_REQ_GAME_LOOP;
        p.joinPasswordPrompt = 0;
        p.teamPasswordPrompt = 0;
        return 0;
    default:
        return QuitTest();
    }
}

static void Nothing() { }

// Both states live for an update or a few; their frames are the front end's
// plain frame (a cleared screen), so that a pass of the loop always ends in
// a frame, as it does in every other state.
const AppState PreMenuState = {
    .name = "PreMenu",
    .enter = premenu_Enter,
    .update = premenu_Update,
    .tick = nullptr,
    .render = mainmenu_Render,
    .exit = Nothing,
    .menuScreen = "",
};

// ---- "Post Menu" ------------------------------------------------------------------------------

static int32_t ReturnToMenus()
{
    frontend_BringUpMenus();
    menumusic_Start();
    if (!NetGame) music_SetVar(2, MissionEndCode == 1 ? 2 : 1);
    if (LocalServer) {
        // Leave the game: the gate's list drops the game hosted here (when
        // it was listed), then server and client are stopped and made ready
        // again.
        if (NetGame) gatelist_SendListing(1);
        server_Shutdown();
        client_Shutdown();
        PreMenuNet.closeSession();
        server_Init();
        client_Init();
    }
    // Left for the pre-game screen, not for premenu_Update: if that screen is entered again, its
    // init shows the "START_MENU" text and its pump pops it.
    PreGame.request = PREGAME_REQ_MENUS_RESET;
    return BackToMenus();
}

// A joined game that the server ended for this player (a kick or another
// order out) or that lost its server: the player is told why over the main
// screen, the first history entry, as a refused game is.
static bool TellWhyTheGameEnded()
{
    if (!NetGame || LocalServer) return false;
    // The order out names the reason; the connection that the server
    // closes after it is no news.
    const char* text = nullptr;
    // Order 1, a negative order and one above 6 count as being put out. 0 and 2 to 6 fall through
    // to the test for a lost connection.
    if (ClientEndOrder == 1 || ClientEndOrder < 0 || ClientEndOrder > 6)
        text = frontend_GetText(FrontendErrTable, "MP Errors", "CVKICKED");
    else if (ClientConnectionLost)
        text = text_GameStringDef("Overlays", "ZEDEDUV6", "Connection to the server lost");
    if (!text || !text[0]) return false;
    frontend_ShowNotice(nullptr, text);
    Frontend.reopenScreen = 1;
    Frontend.historyMark = 0;
    return true;
}

// Codes 2 and 6 end the program, and 1 and 9 to 11 go to the menus without a replay. Other codes
// can replay, but only on the host of a network game.
int32_t postmenu_Update()
{
    // The program's end (2, 6) stays what it is.
    if (MissionEndCode != 2 && MissionEndCode != 6 && TellWhyTheGameEnded()) return ReturnToMenus();
    switch (MissionEndCode) {
    case 2:
        // The program ends. A game hosted here leaves as it does for the
        // menus: the gate's list drops it and the server's status report of
        // the game goes out as the server stops.
        if (LocalServer) {
            if (NetGame) gatelist_SendListing(1);
            server_Shutdown();
        }
        game_PushState(nullptr);
        return 1;
    case 6: {
        // The error table may not be loaded or may lack the entry, so a fixed English text stands
        // behind both cases.
        const TextEntry* e = FrontendErrTable
            ? text_Find(FrontendErrTable, "Generic Error Strings", "STRE_SYSTEM")
            : nullptr;
        const char* text = e ? text_EntryText(FrontendErrTable, e) : nullptr;
        sys_ErrorBox(nullptr, text ? text : "A system error stopped the game.");
        game_PushState(nullptr);
        return 1;
    }
    case 9:
    case 10:
    case 11:
        Frontend.reopenScreen = 1;
        Frontend.historyMark = 0;
        return ReturnToMenus();
    case 1:
        return ReturnToMenus();
    default:
        break;
    }
    if (NetGame && LocalServer && (GameSettings.replay == 1 || GameSettings.replay == 2)) {
        // Replay 2 plays the next mission of the server's cycle (the same
        // one again while the cycle is empty).
        if (GameSettings.replay == 2)
            cycle_Next(MissionFileName, (int32_t)sizeof MissionFileName, &MissionFromDisk);
        // premenu_Update has no case for this request and goes by PreGame.connection, which
        // hosting left at connected. The session is therefore kept for the replay and not hosted
        // again.
        PreGame.request = PREGAME_REQ_PREMENU;
        game_PushState(&PreMenuState);
        return 1;
    }
    return ReturnToMenus();
}

const AppState PostMenuState = {
    .name = "Post Menu",
    .enter = Nothing,
    .update = postmenu_Update,
    .tick = nullptr,
    .render = mainmenu_Render,
    .exit = Nothing,
    .menuScreen = "no menu",
};

// ---- the pre-game screen ----------------------------------------------------------------------

int32_t premenu_InitPreGame(void*, int32_t)
{
    PreGameState_t& p = PreGame;
    // A new start clears what the last attempt left and queues the connection. On a return within
    // the same start this block is skipped, so the error text and the password prompts survive.
    if (p.firstEntry != 1) {
        p.firstEntry = 1;
        Frontend.historyMark = StateStack.depth;
        p.request = 0;
        p.joinPasswordPrompt = p.teamPasswordPrompt = 0;
        p.connection = PREGAME_CONN_START;
        p.statusText[0] = 0;
        p.titleText[0] = 0;
        menu_RegisterTextEntry("tGameStatus", PreGame.statusText, PREGAME_TEXT_SIZE, frontend_TextEntryDone,
            frontend_TextEntryDone);
        const char* titleKey = LocalServer ? "HOSTING_GAME_TITLE" : "JOINING_GAME_TITLE";
        const MenuStringRes* title = menu_GetString(titleKey);
        // When the menu strings have no such title, the key itself is shown.
        str_Copy(p.titleText, sizeof p.titleText, title && title->text ? title->text : titleKey);
        menu_RegisterTextEntry(
            "tGameStatusLbl", p.titleText, PREGAME_TEXT_SIZE, frontend_TextEntryDone, frontend_TextEntryDone);
        Generic(LocalServer ? "PRE_STARTINGSESSION" : "PRE_JOININGSESSION");
        p.request = PREGAME_REQ_PREMENU;
    } else if (p.request == PREGAME_REQ_MENUS_RESET) {
        Generic("START_MENU");
    }
    // Cleared on every entry, since a result left over from the last attempt would send the next
    // premenu_Update straight back to the menus.
    p.result = PREGAME_RES_NONE;
    if (p.joinPasswordPrompt)
        menu_ShowWindow("wPREGAMEPASSWORD");
    else
        menu_HideWindow("wPREGAMEPASSWORD");
    menu_HideWindow("wPREGAMETEAMPREF");
    if (p.teamPasswordPrompt)
        menu_ShowWindow("wPRETEAMPASSWORD");
    else
        menu_HideWindow("wPRETEAMPASSWORD");
    return 0;
}

// Acts on what the init and accept callbacks queued. The request is cleared before it is carried
// out, so that a further tick does not pop the screen or push the state a second time.
int32_t premenu_PumpPreGame(void*, int32_t)
{
    if (PreGame.request == PREGAME_REQ_MENUS_RESET) {
        PreGame.request = 0;
        game_PopMenuScreen(nullptr);
    } else if (PreGame.request == PREGAME_REQ_PREMENU) {
        PreGame.request = 0;
        game_PushState(&PreMenuState);
        Frontend.leaveRequest = 1;
    }
    return 0;
}

// Serves two calls: a nonzero value queues the next attempt, while zero only brings the button's
// state up to date.
int32_t premenu_PreAccept(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    if (value) {
        PreGame.request = PREGAME_REQ_PREMENU;
        return 1;
    }
    if (!b) return 1;
    const bool prompt = PreGame.joinPasswordPrompt || PreGame.teamPasswordPrompt;
    if (!prompt)
        b->state = MENU_STATE_DISABLED;
    else if (b->state == MENU_STATE_DISABLED)
        b->state = MENU_STATE_NORMAL;
    return 1;
}
