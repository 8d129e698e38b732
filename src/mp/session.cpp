/*
 * Describes a hosted game in two forms: a fixed-size session record and a server info text made of
 * keys, lengths and data. The host fills both from its settings; a client asks for them and waits,
 * pumping the network until the answer, an abort or a lost connection ends the wait. A host passes
 * its own info text through the same parser as a client, so ServerInfo is filled alike on both
 * sides. Writers and readers must agree on field order and sizes.
 */
#include "mp/session.h"

#include <cstring>
#include <initializer_list>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/cfgfile.h"
#include "mp/channel.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/datablock.h"
#include "mp/msgids.h"
#include "core/netgame.h"
#include "mp/server.h"
#include "platform/win32/win32.h"
#include "world/bms.h"

SessionInfo Session;
int32_t HostSessionFlags;
ByteBuffer ClientInfoBytes = { nullptr, 0, 0, 0, 256, "ClientInfoText", 0 };
ServerInfoText ServerInfo;

// ---- the session record ----------------------------------------------------------------

void session_Write(const SessionInfo* s, uint8_t out[SESSION_RECORD_BYTES])
{
    // The caller's array must hold the whole record: key, four numbers of four bytes, three texts
    // of SESSION_TEXT bytes and the second key, in the order session_Read takes them.
    uint8_t* p = out;
    memcpy(p, s->key, SESSION_KEY_BYTES);
    p += SESSION_KEY_BYTES;
    le_PutU32(p, s->value);
    le_PutU32(p + 4, (uint32_t)s->maxPlayers);
    le_PutU32(p + 8, (uint32_t)s->gameType);
    le_PutU32(p + 12, (uint32_t)s->flags);
    p += 16;
    for (const char* t : { s->serverName, s->missionFile, s->missionTitle }) {
        // Whatever follows the text's NUL goes out as zeros.
        memset(p, 0, SESSION_TEXT);
        // At most SESSION_TEXT - 1 bytes are copied, so the field always ends in a zero even when
        // the text is too long.
        memcpy(p, t, strnlen(t, SESSION_TEXT - 1));
        p += SESSION_TEXT;
    }
    memcpy(p, s->secondKey, SESSION_KEY_BYTES);
}

int32_t session_Read(const uint8_t* data, size_t size, SessionInfo* out)
{
    memset(out, 0, sizeof *out);
    ByteReader r = br_Make(data, size);
    // A short record is refused before any field is read, which leaves the result all zeros; bytes
    // beyond the record are ignored.
    if (br_Left(&r) < SESSION_RECORD_BYTES) return -1;
    br_Bytes(&r, out->key, SESSION_KEY_BYTES);
    out->value = br_U32(&r);
    out->maxPlayers = br_I32(&r);
    out->gameType = br_I32(&r);
    out->flags = br_I32(&r);
    br_Text(&r, out->serverName, SESSION_TEXT, SESSION_TEXT);
    br_Text(&r, out->missionFile, SESSION_TEXT, SESSION_TEXT);
    br_Text(&r, out->missionTitle, SESSION_TEXT, SESSION_TEXT);
    br_Bytes(&r, out->secondKey, SESSION_KEY_BYTES);
    return 0;
}

// Bits 8-15 of the clock's low 16 bits (signed) times a library draw.
static uint8_t KeyByte()
{
    int32_t tick = (int16_t)(GetTickCount() & 0xFFFF);
    // The product becomes unsigned before the shift, so a negative tick gives no sign bits. A tick
    // of 300 and a draw of 1000 make 300000, or 0x493E0, and the byte 0x93.
    return (uint8_t)((uint32_t)(tick * math_LibRand()) >> 8);
}

// The product of two readings of the clock's low 16 bits, to 16 bits, drawn
// again while it is 0. A clock that stands still (or keeps landing on a
// multiple of 65536) would keep it 0: after a few tries the library generator
// gives the value instead.
static uint32_t SessionValue()
{
    for (int tries = 0; tries < 16; tries++) {
        uint32_t a = GetTickCount() & 0xFFFF;
        uint32_t b = GetTickCount() & 0xFFFF;
        // Two non-zero readings can still give 0: 256 * 256 is 65536, whose low 16 bits are empty.
        uint32_t v = (a * b) & 0xFFFF;
        if (v != 0) return v;
    }
    // The remainder is 0 to 65534, so the result is 1 to 65535: never 0 and within the same 16
    // bits as above.
    return 1 + (uint32_t)math_LibRand() % 0xFFFF;
}

// On the host, fills the record from the settings and stores its bytes as the settings block;
// elsewhere it asks the server and returns how that wait ended.
int32_t game_InitSessionInfo(SessionInfo* s)
{
    memset(s, 0, sizeof *s);
    if (!LocalServer) return game_RequestSessionSettings(s);
    for (uint8_t& k : s->key)
        k = KeyByte();
    for (uint8_t& k : s->secondKey)
        k = KeyByte();
    s->value = SessionValue();
    // Without a host player one place is taken off: a setting of 16 is published as 15. The result
    // is then held between 0 and SESSION_MAX_PLAYERS.
    int32_t players = GameSettings.maxplayers - (ServerHasPlayer ? 0 : 1);
    s->maxPlayers = players < 0 ? 0 : players > SESSION_MAX_PLAYERS ? SESSION_MAX_PLAYERS : players;
    s->gameType = ServerGameType;
    s->flags = NetGame ? HostSessionFlags : SESSION_CLIENT_FLAGS;
    str_Copy(s->serverName, SESSION_TEXT, GameSettings.game_name);
    str_Copy(s->missionFile, SESSION_TEXT, MissionFileName);
    str_Copy(s->missionTitle, SESSION_TEXT, mission_Name());
    uint8_t bytes[SESSION_RECORD_BYTES];
    session_Write(s, bytes);
    server_SetSettingsBlock(bytes);
    return SESSION_WAIT_DONE;
}

// ---- the server info text -----------------------------------------------------------------

static const char kServerName[] = "SERVERNAME";
// Writer and reader share these keys, and the reader compares them exactly, capitals included.
static const char kMissionName[] = "MISSIONNAME";
static const char kGameType[] = "GAMETYPE";
static const char kCustomText[] = "CUSTOMTEXT";

static void WriteTextEntry(ByteBuffer* b, const char* key, const char* text, int32_t* failed)
{
    // The length counts the closing NUL, so "abc" is written with 4; TakeText refuses data without
    // one.
    int32_t n = (int32_t)strlen(text) + 1;
    *failed |= bytebuf_WriteString(b, key) < 0 || bytebuf_WriteU32(b, (uint32_t)n) < 0
        || bytebuf_WriteString(b, text) < 0;
}

// Replaces the buffer's contents. A failed write is remembered while the later entries are still
// tried, so after -1 the buffer may hold part of the text.
int32_t server_WriteInfoText(ByteBuffer* b, const ServerInfoText* t)
{
    bytebuf_Truncate(b, 0);
    bytebuf_Seek(b, 0, 0);
    int32_t failed = 0;
    WriteTextEntry(b, kServerName, t->serverName, &failed);
    WriteTextEntry(b, kMissionName, t->missionName, &failed);
    failed |= bytebuf_WriteString(b, kGameType) < 0 || bytebuf_WriteU32(b, 4) < 0
        || bytebuf_WriteU32(b, (uint32_t)t->gameType) < 0;
    WriteTextEntry(b, kCustomText, t->customText, &failed);
    return failed ? -1 : 0;
}

int32_t server_BuildInfoText(ByteBuffer* b)
{
    ServerInfoText t = {};
    str_Copy(t.serverName, sizeof t.serverName, GameSettings.game_name);
    // Game type 2 (single player) names the mission by its title.
    str_Copy(t.missionName, sizeof t.missionName, ServerGameType == 2 ? mission_Name() : MissionFileName);
    t.gameType = ServerGameType;
    // The host's message need not end within its field.
    str_CopyN(t.customText, sizeof t.customText, GameSettings.servermsg, sizeof GameSettings.servermsg);
    return server_WriteInfoText(b, &t);
}

// The text of an entry's data: it must end within `limit` bytes.
static bool TakeText(const uint8_t* d, size_t length, size_t limit, char* out, size_t cap)
{
    // Only the part within the limit is searched. Empty data has no NUL and is refused, and a
    // refusal leaves the text of an earlier entry as it was.
    size_t n = length < limit ? length : limit;
    const void* nul = n ? memchr(d, 0, n) : nullptr;
    if (!nul) return false;
    // A later entry of the same key replaces the text whole.
    memset(out, 0, cap);
    str_Copy(out, cap, (const char*)d);
    return true;
}

// Returns the number of known entries taken, or -1 if any was refused; even then the good ones
// stay in the result. A broken key or length ends the walk, because the next entry can no longer
// be found, while bad data under a known key is merely skipped.
int32_t client_ReadInfoText(const uint8_t* data, size_t size, ServerInfoText* out)
{
    memset(out, 0, sizeof *out);
    if (!data) size = 0;
    size_t pos = 0;
    int32_t taken = 0;
    bool refused = false;
    while (pos < size) {
        const char* key = (const char*)data + pos;
        const uint8_t* keyEnd = (const uint8_t*)memchr(key, 0, size - pos);
        if (!keyEnd) {
            sys_ErrLogF("Server info: a key without its end at byte %u\n", (unsigned)pos);
            refused = true;
            break;
        }
        pos = (size_t)(keyEnd - data) + 1;
        if (size - pos < 4) {
            sys_ErrLogF("Server info: \"%.32s\" has no length\n", key);
            refused = true;
            break;
        }
        uint32_t length = le_U32(data + pos);
        pos += 4;
        // Compared with the bytes that remain, not by adding to pos, so a huge length cannot wrap
        // around.
        if (length > size - pos) {
            sys_ErrLogF("Server info: \"%.32s\" runs %u bytes past the end\n", key,
                (unsigned)(length - (size - pos)));
            refused = true;
            break;
        }
        const uint8_t* d = data + pos;
        // Moved on before the data is looked at, so each continue below resumes at the next entry.
        pos += length;
        bool ok = true;
        if (strcmp(key, kServerName) == 0) {
            ok = TakeText(d, length, INFO_SERVER_NAME_READ, out->serverName, sizeof out->serverName);
        } else if (strcmp(key, kMissionName) == 0) {
            ok = TakeText(d, length, length, out->missionName, sizeof out->missionName);
        } else if (strcmp(key, kCustomText) == 0) {
            ok = TakeText(d, length, length, out->customText, sizeof out->customText);
        } else if (strcmp(key, kGameType) == 0) {
            ok = length >= 4;
            if (ok) {
                int32_t t = le_I32(d);
                // A number out of range is not refused but moved to the nearest bound, 0 or
                // INFO_GAME_TYPE_MAX.
                out->gameType = t < 0 ? 0 : t > INFO_GAME_TYPE_MAX ? INFO_GAME_TYPE_MAX : t;
            }
        } else {
            continue; // another key: skipped by its length
        }
        if (!ok) {
            sys_ErrLogF("Server info: \"%.32s\" skipped (%u bytes)\n", key, (unsigned)length);
            refused = true;
            continue;
        }
        taken++;
    }
    return refused ? -1 : taken;
}

int32_t client_ParseInfoText(const ByteBuffer* b)
{
    return client_ReadInfoText(b->data, b->data ? (size_t)b->size : 0, &ServerInfo);
}

void client_ClearInfoText()
{
    memset(&ServerInfo, 0, sizeof ServerInfo);
}

static void CopyBuffer(ByteBuffer* dst, ByteBuffer* src)
{
    bytebuf_Truncate(dst, 0);
    bytebuf_Seek(dst, 0, 0);
    if (bytebuf_GetSize(src) > 0) bytebuf_Write(dst, bytebuf_GetData(src), bytebuf_GetSize(src));
}

// ---- the client's waits ---------------------------------------------------------------------

static int32_t WaitForAnswer(const uint8_t* done)
{
    // Sends the waiting request at once rather than after the first 50 ms. There is no time limit:
    // the loop ends with the answer, an abort, a request to quit or a lost connection.
    client_SendStep();
    uint32_t last = timeGetTime();
    for (;;) {
        // Tested first, so an answer that is complete counts even if an abort came in the same
        // round.
        if (*done) return SESSION_WAIT_DONE;
        if (LoadingAbort) return SESSION_WAIT_ABORTED;
        if (sys_QuitRequested()) {
            LoadingAbort = 1;
            return SESSION_WAIT_ABORTED;
        }
        if (ClientConnectionLost || ClientSessionLeft || Client.serverLost) return SESSION_WAIT_DROPPED;
        if (ClientWait.pump) ClientWait.pump();
        if (ClientWait.readKey && ClientWait.readKey() == KEY_ESCAPE) {
            LoadingAbort = 1;
            return SESSION_WAIT_ABORTED;
        }
        client_ReceivePackets();
        uint32_t now = timeGetTime();
        // The unsigned difference stays right when the millisecond clock wraps to 0.
        if (now - last > 50) {
            client_SendStep();
            last = now;
        }
    }
}

int32_t game_RequestServerInfo()
{
    // Cleared before the request goes out; a flag left from an earlier answer would end the wait
    // at once with old data.
    ClientBlocks.dataComplete = 0;
    client_SendToServer(CS_BLOCK_REQUEST, MSGD_RELIABLE | MSGD_RESEND, -1, nullptr, 0);
    int32_t r = WaitForAnswer(&ClientBlocks.dataComplete);
    if (r == SESSION_WAIT_DONE) {
        CopyBuffer(&ClientInfoBytes, &ClientBlocks.data);
        client_ParseInfoText(&ClientInfoBytes);
    } else {
        // After a failed wait both the raw bytes and the parsed text are emptied, so nothing of a
        // previous server remains.
        bytebuf_Truncate(&ClientInfoBytes, 0);
        client_ClearInfoText();
    }
    return r;
}

int32_t game_RequestSessionSettings(SessionInfo* s)
{
    memset(s, 0, sizeof *s);
    ClientBlocks.settingsComplete = 0;
    uint8_t req[8];
    int32_t n = block_WriteRequest(req, sizeof req, 0, 0);
    client_SendToServer(CS_SETTINGS_REQUEST, MSGD_RELIABLE | MSGD_RESEND, -1, req, n);
    int32_t r = WaitForAnswer(&ClientBlocks.settingsComplete);
    if (r == SESSION_WAIT_DONE) session_Read(ClientBlocks.settings, sizeof ClientBlocks.settings, s);
    return r;
}

int32_t game_FetchServerInfo()
{
    if (!LocalServer) return game_RequestServerInfo();
    // The host already holds the text in its own blocks, so there is no request and no wait.
    CopyBuffer(&ClientInfoBytes, &ServerBlocks.data);
    client_ParseInfoText(&ClientInfoBytes);
    return SESSION_WAIT_DONE;
}

// ---- the front end's start of a game ---------------------------------------------------------

void game_StartLocalServer()
{
    // The client's counters and blocks are reset first; server_Init then builds the player table
    // and empties both loop buffers.
    Client.pollCount = 0;
    Client.joinResult = 0;
    client_ResetBlocks();
    server_ResetSessionCount();
    server_Init();
}
