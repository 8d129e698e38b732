// The client's status, game flow, lists and checks: see clstatus.h.
#include "mp/clstatus.h"

#include <cstring>

#include "audio/sound.h"
#include "core/bytes.h"
#include "core/ffb.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "hud/mapmark.h"
#include "hud/playerlist.h"
#include "mission/match.h"
#include "mp/client.h"
#include "mp/clientcheck.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/gostats.h"
#include "mp/cltext.h"
#include "mp/joinwire.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/msgstate.h"
#include "platform/win32/win32.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "weapons/ammodef.h"
#include "weapons/weapon.h"
#include "world/dcb.h"

// 255 means no download is running. It can't match an answer in client_OnPlayerInfo, because
// clstatus_Player refuses numbers from the slot count (at most 51) up.
int32_t ClientInfoCursor = 255;
ClientScores_t ClientScores;
ClientRoster_t ClientRoster;
ClientStatus_t ClientStatus;
ClientGameOver_t ClientGameOverInfo;
uint32_t ClientHostValue;
uint8_t ClientPlayerFlag;
int32_t ClientRecordCount;
uint8_t ClientRecords[CLIENT_RECORDS][RECORD_BYTES];
void (*ClientTimeLimitHook)(int32_t frames);
MatchInfo ClientMatchInfo;

namespace {

// The ping echo is the one message here sent with delivery 0; the requests and check answers pass
// kReliable.
void Send(uint8_t id, uint32_t delivery, const uint8_t* b, int32_t n)
{
    client_SendToServer(id, delivery, delivery ? -1 : 0, b, n);
}

const uint32_t kReliable = MSGD_RELIABLE | MSGD_RESEND;

// The answer comes back through client_OnPlayerInfo. INFO_ALL_FIELDS is 55 = 1 + 2 + 4 + 16 + 32,
// so the mark (bit 8) is not asked for.
void AskInfo(int32_t number)
{
    const uint8_t b[2] = { (uint8_t)number, INFO_ALL_FIELDS };
    Send(CS_PLAYER_INFO_REQUEST, kReliable, b, 2);
}

// Always 1 to CLIENT_PLAYERS: a count of 0 or less counts as the full table, and a larger one is
// cut to it.
int32_t SlotCount()
{
    const int32_t n = Client.slotCount;
    return n <= 0 ? CLIENT_PLAYERS : n > CLIENT_PLAYERS ? CLIENT_PLAYERS : n;
}

} // namespace

// ---- wire ----

int32_t clstatus_WritePlayerStatus(const PlayerStatusMsg* m, uint8_t* out, int32_t cap)
{
    // The order and widths must stay the same as in clstatus_ReadPlayerStatus. They add up to 12 +
    // 1 + 4 + 4 + 6 = 27 bytes, PLAYER_STATUS_BYTES, which the reader demands.
    MsgBuild b = mb_Make(out, cap);
    mb_U32(&b, (uint32_t)m->refX);
    mb_U32(&b, (uint32_t)m->refY);
    mb_U32(&b, (uint32_t)m->refZ);
    mb_U8(&b, m->flags);
    mb_U16(&b, m->carried);
    mb_U16(&b, m->mounted);
    mb_U8(&b, m->wait);
    mb_U8(&b, m->revive);
    mb_U8(&b, m->block);
    mb_U8(&b, m->activity);
    mb_U16(&b, (uint16_t)m->hitPoints);
    mb_U16(&b, (uint16_t)m->health2);
    mb_U16(&b, (uint16_t)m->seconds);
    return b.len;
}

int32_t clstatus_ReadPlayerStatus(const uint8_t* p, int32_t n, PlayerStatusMsg* m)
{
    *m = PlayerStatusMsg {};
    // The message is already zeroed here, so a refused payload leaves no old values. Bytes beyond
    // the 27 are ignored.
    if (!p || n < PLAYER_STATUS_BYTES) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->refX = br_I32(&r);
    m->refY = br_I32(&r);
    m->refZ = br_I32(&r);
    m->flags = br_U8(&r);
    m->carried = br_U16(&r);
    m->mounted = br_U16(&r);
    m->wait = br_U8(&r);
    m->revive = br_U8(&r);
    m->block = br_U8(&r);
    m->activity = br_U8(&r);
    m->hitPoints = br_I16(&r);
    m->health2 = br_I16(&r);
    m->seconds = br_I16(&r);
    return r.bad ? -1 : 0;
}

int32_t clstatus_WriteGameOver(const GameOverMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U8(&b, m->winner);
    mb_U16(&b, (uint16_t)m->valueA);
    mb_U16(&b, (uint16_t)m->valueB);
    mb_U8(&b, m->playerTeam);
    mb_U8(&b, m->position);
    mb_Text(&b, m->name, GAME_OVER_NAME);
    mb_Text(&b, m->statsName, GAME_OVER_NAME);
    mb_U8(&b, m->team);
    for (int16_t v : m->values)
        mb_U16(&b, (uint16_t)v);
    return b.len;
}

int32_t clstatus_ReadGameOver(const uint8_t* p, int32_t n, GameOverMsg* m)
{
    *m = GameOverMsg {};
    // Only an empty payload stops here. A short one is read as far as it goes and gives -1 with
    // the message partly filled, which client_OnGameOver makes use of.
    if (!p || n < 1) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->winner = br_U8(&r);
    m->valueA = br_I16(&r);
    m->valueB = br_I16(&r);
    m->playerTeam = br_U8(&r);
    m->position = br_U8(&r);
    msg_ReadText(&r, m->name, sizeof m->name);
    msg_ReadText(&r, m->statsName, sizeof m->statsName);
    m->team = br_U8(&r);
    for (int16_t& v : m->values)
        v = br_I16(&r);
    return r.bad ? -1 : 0;
}

int32_t clstatus_WriteScoreList(const ScoreListMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    // Keeps the count inside the records array and inside the one byte it is sent in.
    const int32_t count = m->count < 0 ? 0 : m->count > SCORE_RECORDS_MAX ? SCORE_RECORDS_MAX : m->count;
    mb_U8(&b, m->kind);
    mb_U8(&b, (uint32_t)count);
    for (int32_t i = 0; i < count; i++) {
        mb_U8(&b, m->records[i].player);
        mb_U16(&b, (uint16_t)m->records[i].person);
        mb_U16(&b, (uint16_t)m->records[i].score);
        mb_U16(&b, (uint16_t)m->records[i].score2);
    }
    mb_U8(&b, m->teamCount);
    // Bit 7 means no team rows follow. Otherwise the byte is the last row's index, not a count: 3
    // announces 4 rows, and 0 announces one.
    if (!(m->teamCount & 0x80)) {
        const int32_t rows = m->teamCount + 1;
        for (int32_t i = 0; i < rows; i++) {
            // The reader expects exactly teamCount + 1 rows, so those past the table go out as
            // zeros: a teamCount of 9 sends 10 rows, the last two empty.
            const TeamRow t = i < CLIENT_TEAM_ROWS ? m->team[i] : TeamRow {};
            mb_U16(&b, (uint16_t)t.valueA);
            mb_U16(&b, (uint16_t)t.valueB);
            mb_U8(&b, t.valueC);
            mb_U8(&b, t.valueD);
        }
    }
    return b.len;
}

int32_t clstatus_ReadScoreList(const uint8_t* p, int32_t n, ScoreListMsg* m)
{
    memset(m, 0, sizeof *m);
    // The shortest valid list is three bytes: kind, a count of 0, and the team byte.
    if (!p || n < 3) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->kind = br_U8(&r);
    const int32_t count = br_U8(&r);
    // Seven bytes a record: a count the payload cannot hold is malformed.
    if ((size_t)count * 7 > br_Left(&r)) return -1;
    // The count came from one byte, so it can't exceed the 255 entries of records.
    for (int32_t i = 0; i < count; i++) {
        ScoreRecord& s = m->records[i];
        s.player = br_U8(&r);
        s.person = br_I16(&r);
        s.score = br_I16(&r);
        s.score2 = br_I16(&r);
    }
    m->count = count;
    m->teamCount = br_U8(&r);
    // The size check above covers the records only. A payload that ends right after them has no
    // team byte and is caught here.
    if (r.bad) return -1;
    if (m->teamCount & 0x80) return 0;
    const int32_t rows = m->teamCount + 1;
    // Six bytes a row: a team byte of 3 means 4 rows and needs 24 more bytes.
    if ((size_t)rows * 6 > br_Left(&r)) return -1;
    for (int32_t i = 0; i < rows; i++) {
        TeamRow t;
        t.valueA = br_I16(&r);
        t.valueB = br_I16(&r);
        t.valueC = br_U8(&r);
        t.valueD = br_U8(&r);
        if (i < CLIENT_TEAM_ROWS) m->team[i] = t;
    }
    // This is the number of rows on the wire, up to 128, not the number kept. Whoever walks team[]
    // must cut it to CLIENT_TEAM_ROWS first.
    m->teamRows = rows;
    return r.bad ? -1 : 0;
}

int32_t clstatus_WriteRoster(const RosterMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    // A full roster of 51 players takes 1 + 51 * 3 = 154 bytes.
    const int32_t count = m->count < 0 ? 0 : m->count > CLIENT_PLAYERS ? CLIENT_PLAYERS : m->count;
    mb_U8(&b, (uint32_t)count);
    for (int32_t i = 0; i < count; i++) {
        mb_U8(&b, m->records[i].player);
        mb_U16(&b, (uint16_t)m->records[i].person);
    }
    return b.len;
}

int32_t clstatus_ReadRoster(const uint8_t* p, int32_t n, RosterMsg* m)
{
    memset(m, 0, sizeof *m);
    if (!p || n < 1) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    const int32_t count = br_U8(&r);
    // Three bytes a record, so 10 players need 30 bytes after the count. A larger claim is refused
    // before anything is stored.
    if ((size_t)count * 3 > br_Left(&r)) return -1;
    for (int32_t i = 0; i < count; i++) {
        RosterRecord rec;
        rec.player = br_U8(&r);
        rec.person = br_I16(&r);
        // More than a table of players can hold: the rest are read and dropped.
        if (m->count < CLIENT_PLAYERS) m->records[m->count++] = rec;
    }
    return r.bad ? -1 : 0;
}

int32_t clstatus_WritePlayerInfo(const PlayerInfoMsg* m, uint8_t* out, int32_t cap)
{
    MsgBuild b = mb_Make(out, cap);
    mb_U8(&b, m->player);
    mb_U8(&b, m->mask);
    // An absent player is just the number and the mask; not even the person byte follows.
    if (m->mask & INFO_ABSENT) return b.len;
    mb_U8(&b, m->person);
    if (m->mask & 1) mb_Text(&b, m->name, CLIENT_NAME);
    if (m->mask & 2) mb_Text(&b, m->second, CLIENT_NAME);
    // The identity goes before the team and the mark although its bit is higher. The reader takes
    // the fields in this same order, and a change on one side alone would shift everything behind
    // it.
    if (m->mask & 16) mb_Text(&b, m->identity, CLIENT_NAME);
    if (m->mask & 4) mb_U8(&b, m->team);
    if (m->mask & 8) mb_U8(&b, m->mark);
    if (m->mask & 32) mb_U8(&b, m->unit);
    return b.len;
}

int32_t clstatus_ReadPlayerInfo(const uint8_t* p, int32_t n, PlayerInfoMsg* m)
{
    *m = PlayerInfoMsg {};
    if (!p || n < 2) return -1;
    ByteReader r = br_Make(p, (size_t)n);
    m->player = br_U8(&r);
    m->mask = br_U8(&r);
    // An absent player is a valid message, so this is a success with the other fields left zero.
    if (m->mask & INFO_ABSENT) return 0;
    m->person = br_U8(&r);
    // Fields whose bit is off stay zero, which looks the same as a sent zero or empty text. Users
    // must test the mask before they take a field.
    if (m->mask & 1) msg_ReadText(&r, m->name, sizeof m->name);
    if (m->mask & 2) msg_ReadText(&r, m->second, sizeof m->second);
    if (m->mask & 16) msg_ReadText(&r, m->identity, sizeof m->identity);
    if (m->mask & 4) m->team = br_U8(&r);
    if (m->mask & 8) m->mark = br_U8(&r);
    if (m->mask & 32) m->unit = br_U8(&r);
    return r.bad ? -1 : 0;
}

// ---- tables ----

void clstatus_Reset()
{
    // A new session starts with every player unknown; the list itself lives
    // from the join answer to the client's shutdown.
    if (PlayerList* list = client_GetPlayerList())
        for (int32_t i = 0; i < list->capacity; i++)
            if (list->entries[i].inUse) playerlist_Release(&list->entries[i]);
    ClientInfoCursor = 255;
    memset(&ClientScores, 0, sizeof ClientScores);
    memset(&ClientRoster, 0, sizeof ClientRoster);
    memset(&ClientStatus, 0, sizeof ClientStatus);
    memset(&ClientGameOverInfo, 0, sizeof ClientGameOverInfo);
    ClientHostValue = 0;
    ClientPlayerFlag = 0;
    // The count alone empties the record table; the bytes in ClientRecords stay until the next
    // list overwrites them.
    ClientRecordCount = 0;
    mapmark_Clear();
}

void clstatus_StartPlayerDownload()
{
    // Only one number is outstanding at a time. The cursor has to be 0 for the answer to player 0
    // to match it and ask for player 1.
    ClientInfoCursor = 0;
    AskInfo(0);
    Send(CS_ROSTER_REQUEST, kReliable, nullptr, 0);
}

// A returned entry may be unused, so callers either test inUse or take the entry into use
// themselves.
PlayerListEntry* clstatus_Player(int32_t number)
{
    PlayerList* list = client_GetPlayerList();
    if (!list || number < 0 || number >= SlotCount() || number >= list->capacity) return nullptr;
    return &list->entries[number];
}

// A pool slot whose type_index is 0 holds no object and gives null as well.
Dcb* clstatus_Person(int32_t index)
{
    if (index < 0 || index >= DCB_OITEMS || index == INFO_PERSON_NONE) return nullptr;
    Dcb* d = dcb_ByNetIndex(index);
    return d && d->type_index ? d : nullptr;
}

// ---- status and game flow ----

void client_OnPlayerStatus(void*, const uint8_t* p, int32_t n)
{
    PlayerStatusMsg m;
    if (clstatus_ReadPlayerStatus(p, n, &m) != 0) return;
    ClientStatus_t& s = ClientStatus;
    s.refX = m.refX;
    s.refY = m.refY;
    s.refZ = m.refZ;
    msg_SetReceiveOrigin(m.refX, m.refY, m.refZ);
    const bool alive = !(m.flags & DCB_NOT_ALIVE);
    // The wait byte has two meanings: the respawn wait of a dead body, or the start delay of a
    // living one. The values of the other state are zeroed so that no old countdown lingers.
    if (!alive) {
        s.respawnWait = m.wait;
        s.startDelay = 0;
        // Bit 7 only says that a medic was called and is dropped: 0x85 leaves a countdown of 5.
        s.revive = m.revive & 0x7F;
        s.respawnBlock = m.block;
    } else {
        s.respawnWait = 0;
        s.startDelay = m.wait;
        s.revive = 0;
        s.respawnBlock = 0;
    }
    s.hitPoints = m.hitPoints;
    s.health2 = m.health2;
    // Sent in units of 64: a byte of 3 becomes 192.
    s.activity = m.activity * 64;
    s.reports++;
    // These two feed client_GetRespawnDelay and client_GetMedicDelay. The penalty wait is not part
    // of this message and is left alone.
    ClientWaits.respawn = s.respawnWait;
    ClientWaits.medic = s.revive;
    if (Dcb* body = LocalPlayer.body) {
        // Only the low byte comes from the server; the higher flags are this machine's own. Flags
        // 0x1234 with a sent 0x01 become 0x1201.
        body->flags = (body->flags & ~0xFFu) | m.flags;
        body->hit_points = m.hitPoints;
        body->mana = m.health2;
        // The link is the index plus 1, so that 0 can mean nothing carried: 8 is object 7.
        Dcb* want = m.carried ? dcb_ByNetIndex(m.carried - 1) : nullptr;
        // An empty pool slot counts as nothing carried, so the body puts down what it holds.
        if (want && !want->type_index) want = nullptr;
        // Statuses keep coming with the same link, so an unchanged object is not picked up again.
        // A link to the body itself is ignored and leaves the carried object as it is.
        if (want != body->carried && want != body) {
            // The old object is let go before the new one is picked up: its link is cleared and it
            // becomes active again, otherwise it would still point at this body.
            if (Dcb* old = body->carried) {
                old->link = nullptr;
                old->flags &= ~DCB_INACTIVE;
                body->carried = nullptr;
            }
            if (want) dcb_PickUp(body, want);
        }
    }
    // The hook takes updates at 62 a second: 600 seconds become 37200, and any negative value
    // becomes -1, no limit. A machine that runs the server gets its limit through
    // client_OnTimeLimit instead.
    if (!LocalServer && ClientTimeLimitHook) ClientTimeLimitHook(m.seconds < 0 ? -1 : m.seconds * 62);
}

void client_OnGameOver(void*, const uint8_t* p, int32_t n)
{
    GameOverMsg m;
    // An old server's short record still ends the game; what it lacks stays 0.
    clstatus_ReadGameOver(p, n, &m);
    if (!LocalServer) ClientGameOver = 1;
    ClientGameOverInfo.msg = m;
    ClientGameOverInfo.received = 1;
    // Cleared before the statistics are started and requested below, so nothing from an earlier
    // game passes for this one's.
    ClientGameOverInfo.statsReady = 0;
    ClientGameOverInfo.statsReceived = 0;
    ffb_StopAll();
    const Dcb* body = LocalPlayer.body;
    // With an empty payload the winner is 0 only because nothing was read. The length test keeps
    // that from playing the win sound for a body of team 0.
    if (body && n >= 1 && m.winner == body->team) snd_Play2D(snd_NamedSound("FLAG_WIN_P"));
    client_StartGameOverStats();
    if (netgame_HasLocalPlayer()) {
        const uint8_t b[2] = { 0, 0 };
        Send(CS_STATS_REQUEST, kReliable, b, 2);
    }
}

void client_OnLeave(void*, const uint8_t*, int32_t)
{
    // The machine that runs the server does not obey the order to leave. Elsewhere the leaving
    // goes through the command queue instead of happening inside this message handler.
    if (LocalServer) return;
    cmd_Queue(CLIENT_COMMAND_LEAVE, CommandTick, 0, 0, 0);
}

void client_OnTimeLimit(void*, const uint8_t* p, int32_t n)
{
    // The counterpart of the time limit in client_OnPlayerStatus: this one acts only where the
    // server runs on the same machine, so each machine takes its limit from one of the two.
    if (!p || n < 2 || !LocalServer) return;
    const int16_t seconds = le_I16(p);
    if (ClientTimeLimitHook) ClientTimeLimitHook(seconds < 0 ? -1 : seconds * 62);
}

void client_OnHostValue(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 4 || LocalServer) return;
    ClientHostValue = le_U32(p);
}

void client_OnPlayerFlag(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 1) return;
    ClientPlayerFlag = p[0];
}

// ---- player list, scores and roster ----

void client_OnPlayerInfo(void*, const uint8_t* p, int32_t n)
{
    PlayerInfoMsg m;
    if (clstatus_ReadPlayerInfo(p, n, &m) != 0) return;
    // The number is checked against the slot count and the list, and an unknown one ends here with
    // nothing stored.
    PlayerListEntry* e = clstatus_Player(m.player);
    if (!e) return;
    if (m.mask & INFO_ABSENT) {
        // The person's name and team are blanked before the entry is released, while the entry
        // still leads to the person.
        if (Dcb* person = e->person) {
            person->name[0] = 0;
            person->team = 0;
        }
        playerlist_Release(e);
    } else {
        // Given the entry's own owner and index, so that this very entry is in use before the
        // setters below fill it.
        playerlist_GetOrAdd(e->owner, e->index);
        Dcb* person = clstatus_Person(m.person);
        playerlist_SetPerson(e, person);
        // If the index names no live person, the entry gets 255 to go with its null person. Name
        // and team then go into the list alone.
        playerlist_SetPersonIndex(e, person ? m.person : 255);
        // Only the fields in the mask are touched; the others keep what an earlier answer gave
        // them.
        if (m.mask & 1) {
            playerlist_SetName(e, m.name);
            if (person) str_Copy(person->name, sizeof person->name, m.name);
        }
        if (m.mask & 2) playerlist_SetSecondText(e, m.second);
        if (m.mask & 16) playerlist_SetIdentityText(e, m.identity);
        if (m.mask & 4) {
            playerlist_SetTeam(e, m.team);
            if (person) person->team = m.team;
        }
        // Bit 7 is split off as a separate flag: 0x83 gives mark 3 and flag 1.
        if (m.mask & 8) playerlist_SetMark(e, m.mark & 0x7F, m.mark >> 7);
        if (m.mask & 32) playerlist_SetUnit(e, m.unit);
    }
    // Only the answer for the awaited number moves the download on, so answers to single requests
    // in between don't disturb it. Absent players move it on too. With 16 slots, the answers for 0
    // to 14 each ask for the next number, and the one for 15 ends the download with 255.
    if (m.player == ClientInfoCursor && ClientInfoCursor < SlotCount() - 1) {
        ClientInfoCursor++;
        AskInfo(ClientInfoCursor);
    } else if (m.player == ClientInfoCursor) {
        ClientInfoCursor = 255;
    }
}

void client_OnPlayerReset(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 1) return;
    PlayerListEntry* e = clstatus_Player(p[0]);
    if (!e) return;
    // The mark is cleared by hand because the request below doesn't ask for it.
    playerlist_SetMark(e, 0, 0);
    // The local player's own entry loses its mark but is not asked for again.
    if (p[0] != Client.playerNumber) {
        AskInfo(p[0]);
        Send(CS_ROSTER_REQUEST, kReliable, nullptr, 0);
    }
}

void client_OnPlayerMark(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 3) return;
    // The message names a person, not a player number, so the used entries are searched and every
    // one that shows this person gets the mark.
    Dcb* person = clstatus_Person(le_U16(p));
    PlayerList* list = client_GetPlayerList();
    if (!person || !list) return;
    for (PlayerListEntry* e = list->usedHead; e; e = e->next)
        if (e->person == person) playerlist_SetMark(e, p[2] & 0x7F, p[2] >> 7);
}

void client_OnScoreList(void*, const uint8_t* p, int32_t n)
{
    // Static, which keeps about 2 KB of records off the stack. The function must therefore not be
    // entered again while it runs.
    static ScoreListMsg m;
    if (clstatus_ReadScoreList(p, n, &m) != 0) return;
    ClientScores_t& s = ClientScores;
    s.kind = m.kind;
    s.count = 0;
    for (int32_t i = 0; i < m.count; i++) {
        const ScoreRecord& r = m.records[i];
        PlayerListEntry* e = clstatus_Player(r.player);
        // A score for a player not yet known gets no row now. Asking for the player's information
        // lets a later score list show it. A number outside the list is just skipped.
        if (!e || !e->inUse) {
            if (e) AskInfo(r.player);
            continue;
        }
        // The loop goes on instead of stopping, so unknown players further down are still asked
        // for.
        if (s.count >= SCORE_ROWS) continue; // full: the rest are dropped
        ScoreRow& row = s.rows[s.count++];
        // The second text goes in front, so "AB" and "Joe" make "AB Joe". Both share one 16-byte
        // field, which can cut the end of the name.
        if (e->secondText[0])
            str_Format(row.name, sizeof row.name, "%s %s", e->secondText, e->name);
        else
            str_Copy(row.name, sizeof row.name, e->name);
        row.score = r.score;
        row.score2 = r.score2;
        row.person = r.person;
        row.player = r.player;
    }
    if (!(m.teamCount & 0x80)) {
        // Up to 128 rows may have been announced, but the table holds 8. The reader zeroed the
        // message first, so the whole table can be copied and unused rows are zero.
        s.teamCount = m.teamRows < CLIENT_TEAM_ROWS ? m.teamRows : CLIENT_TEAM_ROWS;
        memcpy(s.team, m.team, sizeof s.team);
    }
}

void client_OnTeamRoster(void*, const uint8_t* p, int32_t n)
{
    RosterMsg m;
    if (clstatus_ReadRoster(p, n, &m) != 0) return;
    ClientRoster_t& roster = ClientRoster;
    // Emptied only after the message has been read in full; a malformed one leaves the old roster
    // standing.
    roster = ClientRoster_t {};
    for (int32_t i = 0; i < m.count && roster.count < SlotCount(); i++) {
        PlayerListEntry* e = clstatus_Player(m.records[i].player);
        if (!e) continue;
        playerlist_GetOrAdd(e->owner, e->index);
        Dcb* person = m.records[i].person < 0 ? nullptr : clstatus_Person(m.records[i].person);
        // Without a person the list entry keeps the one it had, while the roster entry below gets
        // null.
        if (person) {
            playerlist_SetPerson(e, person);
            playerlist_SetPersonIndex(e, m.records[i].person);
        }
        roster.entries[roster.count++] = ClientRosterEntry { person, m.records[i].player };
    }
}

void client_OnPingListStatus(void* user, const uint8_t* p, int32_t n)
{
    // A null or empty payload becomes a reader with nothing left, so the loop doesn't run.
    ByteReader r = br_Make(p, p && n > 0 ? (size_t)n : 0);
    // A player byte and a 16-bit ping make three bytes; a shorter tail is ignored. Pings of unused
    // entries are read but not stored.
    while (br_Left(&r) >= 3) {
        const uint8_t number = br_U8(&r);
        const uint16_t ping = br_U16(&r);
        PlayerListEntry* e = clstatus_Player(number);
        if (e && e->inUse) playerlist_SetPing(e, ping);
    }
    // The untouched payload is then passed on whole, so that handler reads the same list from its
    // start.
    client_OnPingList(user, p, n);
}

void client_OnRecordList(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 2) return;
    const int32_t count = le_U16(p);
    // The announced records must all be there: 3 records need 2 + 36 bytes. A list that falls
    // short is dropped and the previous one stays.
    if ((int64_t)count * RECORD_BYTES > n - 2) return;
    // Of a longer list the first 256 records are kept.
    const int32_t kept = count < CLIENT_RECORDS ? count : CLIENT_RECORDS;
    memcpy(ClientRecords, p + 2, (size_t)kept * RECORD_BYTES);
    ClientRecordCount = kept;
}

// ---- ping and checks ----

void client_OnPing(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 5) return;
    const uint32_t tick = le_U32(p);
    // A nonzero byte marks the server's ping: its tick goes back unchanged with the byte at 0, so
    // the echo is not answered in turn. A zero byte marks the echo of this client's own ping.
    if (p[4]) {
        uint8_t b[5];
        le_PutU32(b, tick);
        b[4] = 0;
        Send(CS_PING, 0, b, 5);
    } else {
        // The tick is this machine's own clock, and the unsigned difference survives the clock's
        // wrap: sent at 0xFFFFFFF0 and back at 0x10 gives 32 ms.
        Client.pingRtt = timeGetTime() - tick;
    }
}

void client_OnGcrcRequest(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 3 || LocalServer) return;
    const uint8_t item = p[0];
    const uint16_t value = le_U16(p + 1);
    // Item 255 stands for the whole weapon table, any other number for one record.
    const uint32_t sum = item == 255 ? wpn_TableCrc() : wpn_RecordChecksum(item);
    uint8_t b[5];
    b[0] = item;
    // The request's value is mixed in, so the answer depends on the request as well as on the
    // table: 0x12345678 with 0x00FF gives 0x12345687.
    le_PutU32(b + 1, sum ^ value);
    Send(CS_GCRC, kReliable, b, 5);
}

void client_OnAcrcRequest(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 3 || LocalServer) return;
    const uint8_t item = p[0];
    const uint16_t value = le_U16(p + 1);
    uint32_t crc = 0;
    // An unknown ammo number is still answered: its sum stays 0, so the first word sent is just
    // the value itself.
    if (const AmmoDef* def = item < AmmoDefCount ? ammo_GetDef(item) : nullptr) {
        // The pointers differ from machine to machine: the sum is over the values.
        AmmoDef copy;
        // Copied as raw bytes because the sum runs over the whole structure, padding included, and
        // a plain assignment need not carry the padding over. A pointer member added to AmmoDef
        // has to be nulled below too, or equal tables would give different sums.
        memcpy((void*)&copy, (const void*)def, sizeof copy);
        copy.ai_launch = nullptr;
        copy.kz_sound = nullptr;
        copy.effects = nullptr;
        crc = msg_Crc32(&copy, (int32_t)sizeof copy);
    }
    uint8_t b[9];
    b[0] = item;
    le_PutU32(b + 1, crc ^ value);
    // The value is sent back as well, widened to four bytes: 1 + 4 + 4 = 9.
    le_PutU32(b + 5, value);
    Send(CS_ACRC, kReliable, b, 9);
}

void client_OnCrcRequest(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 12 || LocalServer) return;
    uint8_t b[16];
    // The answer repeats the 12 request bytes and appends their CRC, 16 bytes in all.
    memcpy(b, p, 12);
    le_PutU32(b + 12, msg_Crc32(p, 12));
    Send(CS_CRC_ANSWER, kReliable, b, 16);
}

void client_OnMatchInfo(void*, const uint8_t* p, int32_t n)
{
    if (!p || n <= 0) return;
    match_Unpack(&ClientMatchInfo, p, (size_t)n);
}

void client_OnMapMarkersClear(void*, const uint8_t*, int32_t)
{
    mapmark_Clear();
}

void client_OnMapMarker(void*, const uint8_t* p, int32_t n)
{
    if (!p || n < 5) return;
    const uint16_t object = le_U16(p);
    // An index that names no object would only ever draw nothing; it is not
    // let into the table.
    if (object >= DCB_TOTAL) return;
    mapmark_Set(object, p[2], p[3], p[4]);
}

// Uses the same readers as the handlers, so the line shows what the client would take from the
// payload. The result is the length of the text as it stands in the buffer.
int32_t clstatus_Describe(uint8_t id, const uint8_t* p, int32_t n, char* out, size_t cap)
{
    if (!out || cap == 0) return 0;
    out[0] = 0;
    bool good = true;
    switch (id) {
    case SC_PLAYER_STATUS: {
        PlayerStatusMsg m;
        good = clstatus_ReadPlayerStatus(p, n, &m) == 0;
        if (good)
            str_Format(out, cap,
                "ref %d %d %d flags 0x%02x carried %u mounted %u wait %u revive 0x%02x block %u activity %u "
                "hp %d "
                "health %d seconds %d",
                m.refX, m.refY, m.refZ, m.flags, m.carried, m.mounted, m.wait, m.revive, m.block, m.activity,
                m.hitPoints, m.health2, m.seconds);
        break;
    }
    case SC_GAME_OVER: {
        GameOverMsg m;
        // A short record shows as malformed here, although client_OnGameOver still ends the game
        // on it.
        good = clstatus_ReadGameOver(p, n, &m) == 0;
        if (good)
            str_Format(out, cap, "winner %u values %d %d team %u position %u \"%s\" \"%s\" rank %d", m.winner,
                m.valueA, m.valueB, m.playerTeam, m.position, m.name, m.statsName, m.values[0]);
        break;
    }
    case SC_SCORE_LIST: {
        static ScoreListMsg m;
        good = clstatus_ReadScoreList(p, n, &m) == 0;
        // The row number is the one on the wire and may be above the 8 that are kept.
        if (good)
            str_Format(out, cap, "kind %u records %d team rows %d%s", m.kind, (int)m.count, (int)m.teamRows,
                (m.teamCount & 0x80) ? " (none)" : "");
        break;
    }
    case SC_TEAM_ROSTER: {
        RosterMsg m;
        good = clstatus_ReadRoster(p, n, &m) == 0;
        if (good) str_Format(out, cap, "%d players", (int)m.count);
        break;
    }
    case SC_PLAYER_INFO: {
        PlayerInfoMsg m;
        good = clstatus_ReadPlayerInfo(p, n, &m) == 0;
        if (good)
            str_Format(out, cap, "player %u mask 0x%02x person %u \"%s\" team %u mark 0x%02x", m.player,
                m.mask, m.person, m.name, m.team, m.mark);
        break;
    }
    case SC_EVENT_MESSAGE: {
        EventMessage m;
        good = cltext_ReadEventMessage(p, n, &m) == 0;
        if (good)
            str_Format(out, cap, "kind %u sender %u target %u values %d %d", m.kind, m.sender, m.target,
                m.valueA, m.valueB);
        break;
    }
    case SC_PLAYER_NOTICE: {
        PlayerNoticeMsg m;
        good = cltext_ReadPlayerNotice(p, n, &m) == 0;
        if (good) str_Format(out, cap, "event %u \"%s\" team %u", m.event, m.name, m.team);
        break;
    }
    case SC_DIALOG: {
        DialogMsg m;
        good = cltext_ReadDialog(p, n, &m) == 0;
        if (good) str_Format(out, cap, "\"%s\" value %d", m.name, m.value);
        break;
    }
    default:
        // The buffer already holds an empty string at this point, so callers can print it in any
        // case.
        return 0;
    }
    // Replaces the empty text, so a malformed message gives length 11 and can be told from an
    // unknown id, which gives 0.
    if (!good) str_Copy(out, cap, "(malformed)");
    return (int32_t)strlen(out);
}
