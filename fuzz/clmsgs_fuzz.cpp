// The client's text, status, list, statistics, check and debug-order
// handlers as a remote client (or the host's own, control bit 0) takes them:
// records of {u8 message id, u16 length, payload}, each handed straight to
// its handler. The id is taken modulo the handlers' list, so every input
// reaches one of them. Afterwards every table must still be within its
// bounds.
#include <cstdlib>
#include <cstring>

#include "catalogue_fuzz.h"
#include "core/netgame.h"
#include "fuzz_target.h"
#include "hud/mapmark.h"
#include "mp/client.h"
#include "mp/clstatus.h"
#include "mp/cltext.h"
#include "mp/gostats.h"
#include "mp/msgids.h"
#include "soldiers/player.h"
#include "world/dcb.h"

namespace {

const uint8_t kIds[] = { SC_PLAYER_STATUS, SC_TEXT, SC_SCORE_LIST, SC_HOST_VALUE, SC_GAME_OVER,
    SC_EVENT_MESSAGE, SC_TIME_LIMIT, SC_PLAYER_FLAG, SC_DIALOG, SC_QUIT, SC_GCRC_REQUEST, SC_ACRC_REQUEST,
    SC_PERSON_NAME, SC_PLAYER_NOTICE, SC_WAYPOINT, SC_ALERT, SC_LEAVE, SC_MAP_MARKERS_CLEAR, SC_MAP_MARKER,
    SC_PLAYER_INFO, SC_RECORD_LIST, SC_TEAM_ROSTER, SC_PLAYER_RESET, SC_PLAYER_MARK, SC_PING, SC_MATCH_INFO,
    SC_PING_LIST, SC_CRC_REQUEST, SC_MISSION_END, SC_END_ORDER, SC_STATS_CHUNK, SC_PLAYER_STATS, SC_DEBUG_COMMAND,
    SC_POOF, SC_TELEPORT };

MsgHandlerFn Handler(uint8_t id)
{
    for (const MessageHandlerEntry* r = ClientCatalogue; r->context; r++)
        if (r->id == id) return r->handler;
    return nullptr;
}

} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t control;
    ByteReader r = fuzz_BeginCatalogue(data, size, &control);
    NetGame = 1;
    LocalServer = control & 1;
    ClientStatsFileOption = 0; // parsed statistics, no files
    xfer_Clear();
    client_Init();
    Client.slotCount = (control >> 1) & 63;
    // A body of the local player, so the status and canned rules that look at
    // it run too.
    LocalPlayer.body = (control & 0x80) ? dcb_ByNetIndex(1) : nullptr;
    if (LocalPlayer.body) LocalPlayer.body->type_index = 1;
    for (int records = 0; records < 32 && br_Left(&r) >= 3; records++) {
        const uint8_t id = kIds[br_U8(&r) % sizeof kIds];
        uint16_t length = br_U16(&r);
        if (length > br_Left(&r)) length = (uint16_t)br_Left(&r);
        // A copy of exactly the payload's size, so that ASan sees any read past it.
        uint8_t* exact = new uint8_t[length ? length : 1];
        memcpy(exact, r.cur, length);
        br_Skip(&r, length);
        if (MsgHandlerFn fn = Handler(id)) fn(nullptr, exact, length);
        delete[] exact;
    }
    // Received waypoints live in the extra pool, each name terminated.
    for (int32_t i = 0; ExtraItems && i < DCB_EXTRA; i++)
        if (!memchr(ExtraItems[i].name, 0, sizeof ExtraItems[i].name)) abort();
    if (ClientServerNoteCount < 0 || ClientServerNoteCount > SERVER_NOTES || ClientHideFlag > 1) abort();
    ClientHideFlag = 0;
    if (ClientScores.count < 0 || ClientScores.count > SCORE_ROWS) abort();
    if (ClientScores.teamCount < 0 || ClientScores.teamCount > CLIENT_TEAM_ROWS) abort();
    if (ClientRoster.count < 0 || ClientRoster.count > CLIENT_PLAYERS) abort();
    for (const MapMarker& m : MapMarkers)
        if (m.object >= DCB_TOTAL || m.life > MAP_MARKER_LIFE) abort();
    if (ClientRecordCount < 0 || ClientRecordCount > CLIENT_RECORDS) abort();
    if (ClientEndGame.playerCount < 0 || ClientEndGame.playerCount > ENDGAME_PLAYERS
        || ClientEndGame.fieldCount < 0 || ClientEndGame.fieldCount > ENDGAME_FIELDS)
        abort();
    if (ClientInfoCursor != 255 && (ClientInfoCursor < 0 || ClientInfoCursor >= CLIENT_PLAYERS)) abort();
    if (LocalPlayer.body) LocalPlayer.body->type_index = 0;
    LocalPlayer.body = nullptr;
    client_Shutdown();
    LocalServer = 0;
    NetGame = 0;
    return 0;
}
