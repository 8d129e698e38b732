// The server's player table: slots, their states and activity timers, the
// slot and team a joining player gets, removal, and the send filter through
// which every server-to-client message reaches the slots.
#include <cstring>

#include "core/netgame.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "mp/metreport.h"
#include "mp/clientmsg.h"
#include "mp/punt.h"
#include "mp/relay.h"
#include "mp/reportcheck.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "mp/spawn.h"
#include "mp/unit.h"
#include "platform/win32/win32.h"
#include "soldiers/charattr.h"
#include "world/dcb.h"
#include "world/dev.h"

// Set to s_table by server_AllocPlayerTable and put back to null by server_FreePlayerTable, so
// code here that walks the slots tests it first.
PlayerTable* ServerPlayerTable;
// server_SendFiltered sets only bits and target. A caller using SEND_TEAM, SEND_NOT_BLOCKING or
// SEND_UNIT has to fill in team, player and mask, or unit beforehand, because those fields keep
// whatever was last stored.
SendFilter ServerSendFilter;
// The team for a person who joins a team game with an empty join text; 0 stands for team 1.
int32_t ServerDefaultTeam;

static PlayerTable s_table;

static void ListAppend(SlotList* list, PlayerSlot* s)
{
    s->prev = list->last;
    s->next = nullptr;
    if (list->last)
        list->last->next = s;
    else
        list->first = s;
    list->last = s;
    list->count++;
}

// Relinks both lists from nothing, in index order, through the prev and next fields inside the
// slots. It has to run after inUse changes and after ClearSlot, which wipes those links.
void server_RebuildSlotLists()
{
    PlayerTable* t = ServerPlayerTable;
    if (!t) return;
    memset(&t->inUse, 0, sizeof t->inUse);
    memset(&t->free, 0, sizeof t->free);
    for (int32_t i = 0; i < t->count; i++)
        ListAppend(t->slots[i].inUse ? &t->inUse : &t->free, &t->slots[i]);
}

// Clears a slot whole but its player number, with a fresh channel. The
// channel, most of the slot's bytes, is left to channel_Init, which clears
// what it needs: a table of 51 slots is not cleared twice at every start.
static void ClearSlot(PlayerSlot* s, uint32_t channelOwner)
{
    int32_t number = s->playerNumber;
    // Must come before the clearing below, while the hold still has its contents.
    hold_Clear(&s->hold);
    uint8_t* bytes = (uint8_t*)s;
    const size_t channelAt = (size_t)((uint8_t*)&s->channel - bytes), channelEnd = channelAt + sizeof s->channel;
    memset(bytes, 0, channelAt);
    memset(bytes + channelEnd, 0, sizeof *s - channelEnd);
    // The number went with the first or second memset, so it is put back before the channel and
    // the link are set up.
    s->playerNumber = number;
    channel_Init(&s->channel, channelOwner);
    server_LinkSlot(s);
    s->stateEntryTime = timeGetTime();
}

// Takes 1 to PLAYER_SLOTS slots and returns null for any other count, leaving an existing table
// alone. With a valid count the old table is closed first, so a second call replaces it.
PlayerTable* server_AllocPlayerTable(int32_t count)
{
    if (count < 1 || count > PLAYER_SLOTS) return nullptr;
    server_FreePlayerTable();
    // All PLAYER_SLOTS slots are cleared, not just the first count: server_SendObjectStates walks
    // the whole array and would otherwise see players left beyond a smaller table.
    for (int32_t i = 0; i < PLAYER_SLOTS; i++) {
        PlayerSlot* s = &PlayerSlots[i];
        s->playerNumber = i;
        ClearSlot(s, i == 0 ? 5 : 1);
    }
    memset(&s_table, 0, sizeof s_table);
    s_table.count = count;
    s_table.slots = PlayerSlots;
    ServerPlayerTable = &s_table;
    server_RebuildSlotLists();
    return ServerPlayerTable;
}

void server_FreePlayerTable()
{
    PlayerTable* t = ServerPlayerTable;
    if (!t) return;
    for (int32_t i = 0; i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        if (s->inUse) {
            // server_Broadcast passes over a slot whose two leaving entries are both set; they are
            // reset here before the slot is closed.
            s->leaving[0] = s->leaving[1] = 0;
            s->leavingValue = 0;
        }
        server_CloseSlot(s);
    }
    ServerPlayerTable = nullptr;
}

// Range-checks the index, which can come straight from a client's message. The slot returned may
// be a free one, so callers that need a player must test inUse themselves.
PlayerSlot* server_SlotByIndex(int32_t index)
{
    PlayerTable* t = ServerPlayerTable;
    if (!t || index < 0 || index >= t->count) return nullptr;
    return &t->slots[index];
}

PlayerSlot* server_FindSlotByObject(const Dcb* object)
{
    PlayerTable* t = ServerPlayerTable;
    if (!t || !object) return nullptr;
    for (int32_t i = 0; i < t->count; i++)
        if (t->slots[i].inUse && t->slots[i].object == object) return &t->slots[i];
    return nullptr;
}

// Charges the time since the last call to the activity that ends, then starts the clock for the
// new one. Loading begun at 1000 ms and followed by playing at 4000 ms adds 3000 to the loading
// total. The unsigned difference stays right when the millisecond clock wraps. Setting ACT_NONE
// closes the running stretch without starting a counted one.
void server_SetActivity(PlayerSlot* slot, int32_t activity)
{
    if (!slot || activity < ACT_NONE || activity >= ACT_COUNT) return;
    ActivityTimer* a = &slot->activity;
    uint32_t now = timeGetTime();
    if (a->activity != ACT_NONE) a->total[a->activity] += now - a->began;
    // counts[0] counts entries into the statistics, counts[1] the direct steps from there to
    // loading. Setting ACT_STATS again while in it adds time but no entry.
    if (activity == ACT_STATS && a->activity != ACT_STATS) a->counts[0]++;
    if (a->activity == ACT_STATS && activity == ACT_LOADING) a->counts[1]++;
    a->activity = activity;
    a->began = now;
}

// Books the time spent in the state being left, then enters the new one and picks the activity
// that goes with it. Setting the current state again does nothing, so its entry time is kept. Time
// in SLOT_CONNECTED goes into none of the three sums.
void server_SetSlotState(PlayerSlot* slot, int32_t state)
{
    if (!slot || state < SLOT_DENIED || state > SLOT_GAME_OVER || state == slot->state) return;
    uint32_t now = timeGetTime();
    uint32_t spent = now - slot->stateEntryTime;
    switch (slot->state) {
    case SLOT_FREE:
        // Leaving the free state starts a new player's sums from zero.
        slot->joinMs = slot->gameMs = slot->gameOverMs = 0;
        spent = 0;
        break;
    case SLOT_ADMITTED:
    case SLOT_CONFIGURING:
    case SLOT_CONFIGURED:
    case SLOT_WORLD:
    case SLOT_WORLD_SENT:
        slot->joinMs += spent;
        break;
    case SLOT_IN_GAME:
        slot->gameMs += spent;
        slot->state8Mark = 0;
        break;
    case SLOT_GAME_OVER:
        slot->gameOverMs += spent;
        break;
    default:
        break;
    }
    slot->stateEntryTime = now;
    slot->state = state;
    switch (state) {
    case SLOT_CONFIGURING:
    case SLOT_WORLD:
        server_SetActivity(slot, ACT_LOADING);
        break;
    case SLOT_IN_GAME:
        // A player who enters during the countdown is booked as waiting rather than playing. The
        // end of the countdown does not pass through here, as the state stays the same.
        server_SetActivity(slot, ServerState.preGameCountdown ? ACT_WAITING : ACT_PLAYING);
        slot->entryFlags |= 1;
        slot->state8Mark = ServerState.frame - 1;
        break;
    case SLOT_GAME_OVER:
        server_SetActivity(slot, ACT_STATS);
        break;
    default:
        break;
    }
}

int32_t server_TeamCount()
{
    int32_t gt = ServerGameType;
    return GameSettings.mp_numteams == 4 && (gt == GT_TDM || gt == GT_TKOTH || gt == GT_FB) ? 4 : 2;
}

// Compares a join text with a team password over the whole field, whatever
// either holds, so the time taken tells nothing about the password.
static int32_t PasswordMatches(const char* text, const char* password)
{
    uint8_t diff = 0;
    bool ended = false;
    for (int i = 0; i < CFG_PASSWORD; i++) {
        // Once the text has ended, a stays 0, so bytes behind its terminator do not count. A match
        // therefore needs the password field to be zero from its own end up to CFG_PASSWORD.
        uint8_t a = ended ? 0 : (uint8_t)text[i];
        uint8_t b = (uint8_t)password[i];
        diff |= (uint8_t)(a ^ b);
        ended = ended || a == 0;
    }
    return diff == 0 ? 1 : 0;
}

static int32_t Give(PlayerSlot* slot, int32_t team, int32_t side)
{
    slot->team = (uint8_t)team;
    slot->side = side;
    return 1;
}

// A team of the team games plays on the side of its number: the flags, the
// bases and the respawn titles go by side, so a team 2 player on side 1 would
// take his own flag and score at the other team's base.
static int32_t GiveTeam(PlayerSlot* slot, int32_t team)
{
    return Give(slot, team, team >= 1 && team <= 4 ? team : 1);
}

// Sets the slot's team and side and returns 1, or returns 0 with both untouched when no team is
// open to the player. The game type decides first, then for a person the join text and the wished
// team, and last the head count. Robots skip the password and wish steps.
int32_t server_AssignTeam(PlayerSlot* slot, const char* text, int32_t wished, int32_t robot)
{
    if (!slot) return 0;
    const int32_t gt = ServerGameType;
    const int32_t teams = server_TeamCount();
    const char* pw[5] = { "", GameSettings.red_password, GameSettings.blue_password,
        GameSettings.yellow_password, GameSettings.violet_password };
    if (gt == GT_COOP || !NetGame) return GiveTeam(slot, 1);
    // Without teams each slot gets a team number of its own, clear of the real teams 1 to 4: slot
    // 0 plays as team 5, slot 3 as team 8. Side 0 belongs to no team.
    if (gt == GT_DM || gt == GT_KOTH || gt == GT_FM) return Give(slot, (int32_t)(slot - PlayerSlots) + 5, 0);
    if (!robot) {
        if (!text || !text[0]) {
            return GiveTeam(slot, ServerDefaultTeam ? ServerDefaultTeam : 1);
        }
        // n counts the teams that have a password; a text that matches one of them settles the
        // team at once.
        int32_t n = 0;
        if (pw[1][0]) {
            n = 1;
            if (PasswordMatches(text, pw[1])) return GiveTeam(slot, 1);
        }
        if (pw[2][0]) {
            n++;
            if (PasswordMatches(text, pw[2])) return GiveTeam(slot, 2);
        }
        if (teams == 2) {
            // Both teams have a password and neither matched, so the player is refused. With one
            // password the text did not match, he goes to the other team: red locked and blue open
            // gives team 2. Only with no password at all does the code go on to the wish and the
            // balancing.
            if (n == 2) return 0;
            if (n == 1) return GiveTeam(slot, pw[1][0] ? 2 : 1);
        } else {
            if (pw[3][0]) {
                n++;
                if (PasswordMatches(text, pw[3])) return GiveTeam(slot, 3);
            }
            if (pw[4][0]) {
                n++;
                if (PasswordMatches(text, pw[4])) return GiveTeam(slot, 4);
            }
            if (n == 4) return 0;
        }
        // The wish counts only with bit 4 of mpattrib set, and only for an existing team without a
        // password.
        if ((GameSettings.mpattrib & 4) && wished >= 1 && wished <= teams && !pw[wished][0])
            return GiveTeam(slot, wished);
    }
    // Balancing: the team with fewer players among the other slots.
    int32_t count[5] = { 0, 0, 0, 0, 0 };
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++) {
        const PlayerSlot* o = &t->slots[i];
        // The joining slot is left out because server_PlayerAdd has already marked it in use and
        // stored the wished team in it. Robots are counted like people.
        if (o != slot && o->inUse && o->team >= 1 && o->team <= 4) count[o->team]++;
    }
    // A tie goes to team 1; 3 players against 2 gives team 2.
    if (teams == 2) return GiveTeam(slot, count[1] <= count[2] ? 1 : 2);
    int32_t order[4] = { 1, 2, 3, 4 };
    int32_t c[4] = { count[1], count[2], count[3], count[4] };
    // Sorts the teams by head count, carrying the team numbers along. Equal counts need not stay
    // in number order: counts 2, 1, 1, 0 end as teams 4, 3, 2, 1.
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 4; j++)
            if (c[i] > c[j]) {
                int32_t tc = c[i], to = order[i];
                c[i] = c[j];
                order[i] = order[j];
                c[j] = tc;
                order[j] = to;
            }
    for (int32_t team : order)
        if (!pw[team][0]) return GiveTeam(slot, team);
    // Reached only by a robot, when all four teams have passwords; a person was refused above.
    return 0;
}

// The longest SC_PLAYER_INFO: number, mask, person, name, second name,
// identity, team, mark and unit.
constexpr int32_t PLAYER_INFO_BYTES = 3 + PLAYER_NAME + 1 + 16 + 3;

// SC_PLAYER_INFO with the fields of the mask's bits 0-6 (55: name, second
// name, identity, team and unit), or the absent bit alone when the slot is
// free or has no body. Returns the message's length.
static int32_t PlayerInfoMessage(const PlayerSlot* slot, uint8_t mask, uint8_t* buf)
{
    // With mask 55, the name "Bob" and an empty identity the message is 11 bytes: 3 of header, 4
    // of name, 1 for the second name, 1 for the identity, then team and unit.
    int32_t n = 0;
    buf[n++] = (uint8_t)slot->playerNumber;
    // The mask may be a client's own byte, and bit 7 is reserved for the absent answer.
    mask &= 0x7F;
    if (!slot->inUse || !slot->object) {
        buf[n++] = mask | 0x80;
        return n;
    }
    buf[n++] = mask;
    int32_t index = dcb_NetIndex(slot->object);
    buf[n++] = index >= 0 && index < 255 ? (uint8_t)index : 255;
    if (mask & 1) {
        size_t len = strnlen(slot->name, PLAYER_NAME - 1);
        memcpy(buf + n, slot->name, len);
        n += (int32_t)len;
        buf[n++] = 0;
    }
    if (mask & 2) buf[n++] = 0; // second name: sent empty
    // The identity goes out before the team although its bit is higher. The reader has to take the
    // fields in this order, not in bit order.
    if (mask & 16) {
        size_t len = strnlen(slot->identity, sizeof slot->identity - 1);
        memcpy(buf + n, slot->identity, len);
        n += (int32_t)len;
        buf[n++] = 0;
    }
    if (mask & 4) buf[n++] = slot->team;
    if (mask & 8) buf[n++] = 0; // mark
    if (mask & 32) buf[n++] = 0; // unit value
    return n;
}

static void SendPlayerInfo(const PlayerSlot* slot)
{
    uint8_t buf[PLAYER_INFO_BYTES];
    const int32_t n = PlayerInfoMessage(slot, 55, buf);
    server_SendFiltered(SEND_IN_GAME, 0, SC_PLAYER_INFO, MSGD_RELIABLE | MSGD_RESEND, -1, buf, n);
}

// The request is {slot number, mask} and only the asker is answered. The user pointer must lie
// inside the table, since its distance from the first slot becomes the target index.
void server_OnPlayerInfoRequest(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* asker = (PlayerSlot*)user;
    const PlayerTable* t = ServerPlayerTable;
    if (!asker || !t || asker < t->slots || asker >= t->slots + t->count || !asker->inUse || !p || n < 2) return;
    const PlayerSlot* slot = server_SlotByIndex(p[0]);
    if (!slot) return;
    uint8_t buf[PLAYER_INFO_BYTES];
    const int32_t len = PlayerInfoMessage(slot, p[1], buf);
    const int32_t index = (int32_t)(asker - t->slots);
    server_SendFiltered(SEND_TARGET, index, SC_PLAYER_INFO, MSGD_RELIABLE | MSGD_RESEND, -1, buf, len);
}

// SC_PLAYER_NOTICE {event, name, team}: 1 joined, 2 left.
static void SendNotice(const PlayerSlot* slot, uint8_t event)
{
    uint8_t buf[PLAYER_NAME + 2];
    int32_t n = 0;
    buf[n++] = event;
    size_t len = strnlen(slot->name, PLAYER_NAME - 1);
    memcpy(buf + n, slot->name, len);
    n += (int32_t)len;
    buf[n++] = 0;
    buf[n++] = slot->team;
    server_SendFiltered(SEND_IN_GAME, 0, SC_PLAYER_NOTICE, MSGD_RELIABLE | MSGD_RESEND, -1, buf, n);
}

// Picks the free slot with the largest freeFrames, the lowest index on a tie, and null when all
// are taken.
static PlayerSlot* ChooseFreeSlot()
{
    PlayerTable* t = ServerPlayerTable;
    PlayerSlot* best = nullptr;
    for (int32_t i = 0; t && i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        if (!s->inUse && (!best || s->freeFrames > best->freeFrames)) best = s;
    }
    return best;
}

// Turns a join record into an occupied slot: choose and clear the slot, fill it, assign the team,
// give a body if the mission runs, then tell the others. Null means no server, no table or no
// room. A refused team still returns the slot, with teamAssigned 0, so the caller has to look at
// that field too.
PlayerSlot* server_PlayerAdd(const JoinRecord* record)
{
    if (!record || !LocalServer || !ServerPlayerTable) return nullptr;
    const bool robot = record->robot != 0;
    int32_t wished = record->wishedTeam;
    const GameSettings_t& g = GameSettings;
    bool passwords = g.red_password[0] || g.blue_password[0] || g.yellow_password[0] || g.violet_password[0];
    if ((g.mp_gametype == 1 && passwords) || robot) wished = 0;
    int32_t classId = record->classId ? record->classId : NetGame ? 5 : 1;

    PlayerSlot* s = ChooseFreeSlot();
    if (!s) {
        // A full table makes room by sending its first robot away.
        PlayerTable* t = ServerPlayerTable;
        for (int32_t i = 0; i < t->count && !s; i++)
            if (t->slots[i].inUse && t->slots[i].robot) {
                // Removal clears inUse, so the next ChooseFreeSlot finds this very slot and the
                // loop ends.
                server_RemovePlayer(&t->slots[i]);
                s = ChooseFreeSlot();
            }
        if (!s) return nullptr;
    }

    ClearSlot(s, 1);
    server_ResetReportSlot(s);
    // A new player has been sent nothing of the world's states yet.
    relay_ForgetSent(s->playerNumber);
    s->inUse = 1;
    memset(&s->activity, 0, sizeof s->activity);
    int32_t step = !NetGame || robot ? 1 : msg_ConnectionClass(ServerState.connectionType);
    s->linkStep = s->linkStepCopy = step < 1 ? 1 : step;
    s->joinTime = timeGetTime();

    if (robot)
        str_Format(s->name, sizeof s->name, "Robot #%ld", (long)s->playerNumber);
    else
        str_Copy(s->name, sizeof s->name, record->name ? record->name : "NULL ptr");
    s->netPlayerId = robot ? 0 : record->netId;
    s->hostOwn = 0;
    server_SetSlotState(s, SLOT_CONNECTED);
    s->team = (uint8_t)wished;
    // The low seven bits are the character and the top bit is a separate flag: 0x85 holds
    // character 5 with the flag set.
    s->character = record->character & 0x7F;
    s->characterFlag = record->character >> 7;
    s->robot = robot ? 1 : 0;
    str_CopyN(s->joinText, sizeof s->joinText, record->joinText, PLAYER_JOIN_TEXT - 1);
    s->teamAssigned = server_AssignTeam(s, s->joinText, wished, robot);
    // The class first: it chooses the body (a computer soldier's body for a
    // class not yet set would not answer its player's keys).
    s->classId = classId < 5 || classId > 8 ? 5 : classId;
    // A player who joins a running mission gets his body now; the mission's
    // start gives the others theirs.
    if (RulesState.missionRunning && !s->object && server_SpawnBody(s)) s->object->team = s->team;

    // The class was forced into 5 to 8 above, so the loadout number lies in 1 to 4.
    if (robot) memcpy(s->profileWeapons, profile_DefaultLoadout(s->classId - 4), PROFILE_LIST_BYTES);
    profile_ExpandWeaponList(s->weapons, s->profileWeapons, PROFILE_LIST_BYTES);

    // The name and team must be final by now, as both go into the message. The new slot is not yet
    // in the game, so SEND_IN_GAME keeps it from hearing its own arrival.
    SendNotice(s, 1);
    SendPlayerInfo(s);
    s->respawnState |= 1;
    punt_WritePlayerLine(s->playerNumber, s->name, "ADD", "");
    // A robot has no client to go through the join steps, so it enters the game at once.
    if (robot) server_SetSlotState(s, SLOT_IN_GAME);

    int32_t players = 0;
    for (int32_t i = 0; i < ServerPlayerTable->count; i++) {
        const PlayerSlot* o = &ServerPlayerTable->slots[i];
        // The peak counts people only; the host's own slot counts when the host plays.
        if (o->inUse && !o->robot && (!o->hostOwn || ServerHasPlayer)) players++;
    }
    if (players > ServerState.peakPlayers) ServerState.peakPlayers = players;
    server_RebuildSlotLists();
    return s;
}

// Tells the others, takes the body out of the world and clears the slot. The order matters: the
// log line, the report and the notice read the name, team and totals that ClearSlot wipes.
void server_RemovePlayer(PlayerSlot* slot)
{
    if (!LocalServer || !slot || !slot->inUse) return;
    punt_WritePlayerLine(slot->playerNumber, slot->name, "REM", "");
    // Closes the running activity so that the report includes its last stretch.
    server_SetActivity(slot, ACT_NONE);
    met_SendPlayerReport(slot);
    SendNotice(slot, 2);
    if (slot->object) {
        int32_t index = dcb_NetIndex(slot->object);
        // The network index travels low byte first: 300 goes out as 44, 1. A body without an index
        // is not announced.
        uint8_t buf[2] = { (uint8_t)index, (uint8_t)(index >> 8) };
        if (index >= 0)
            server_SendFiltered(
                SEND_IN_GAME | SEND_NOT_HOST, 0, SC_REMOVE_OBJECT, MSGD_RELIABLE | MSGD_RESEND, -1, buf, 2);
        // The body leaves with its player: left in the pool, every later
        // joiner's world transfer would carry it as one more person. So do
        // the charges the player planted.
        objclass_RemoveOwnedCharges(slot->object);
        // Comes last, since both the index and the charges are looked up through the body.
        dcb_Remove(slot->object);
    }
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 0; t && i < t->count; i++)
        t->slots[i].blockBytes[slot->playerNumber] = 0;
    unit_SlotFreed(slot);
    ClearSlot(slot, 1);
    // Set after ClearSlot, which would have wiped it.
    slot->link.closed = 1;
    // The slot is free now, so this sends the two-byte absent form.
    SendPlayerInfo(slot);
    server_RebuildSlotLists();
}

// Whether the filter lets the message reach this slot.
static bool Chosen(const PlayerSlot* s, int32_t index, const SendFilter& f)
{
    // Each bit that is set can only turn a slot away, so combined bits must all be met.
    uint16_t bits = f.bits;
    if ((bits & SEND_TARGET) && index != f.target) return false;
    if ((bits & SEND_OTHERS) && index == f.target) return false;
    if ((bits & SEND_IN_GAME) && s->state != SLOT_IN_GAME && s->state != SLOT_GAME_OVER) return false;
    if ((bits & SEND_NOT_HOST) && s->hostOwn) return false;
    if ((bits & SEND_TEAM) && s->team != f.team) return false;
    if ((bits & SEND_NOT_BLOCKING) && f.player >= 0 && f.player < PLAYER_SLOTS
        && (s->blockBytes[f.player] & f.mask))
        return false;
    if ((bits & SEND_HOST_ONLY) && !s->hostOwn) return false;
    if ((bits & SEND_HEALERS) && !(s->object && charattr_HasAttribute(s->character, CHARATTR_MEDIC))) return false;
    if ((bits & SEND_UNIT) && s->unit != f.unit) return false;
    // Robots have no client to read a message and are left out whatever the bits say.
    return !s->robot;
}

// Queues the message on the channel of each slot the current filter chooses. One failed queue
// makes the result -1, but the remaining slots are still served. The result is also 0 when nobody
// was chosen.
int32_t server_Broadcast(uint8_t id, uint32_t delivery, int32_t retries, const void* buffer, int32_t length)
{
    PlayerTable* t = ServerPlayerTable;
    if (!t) return 0;
    // The copy keeps one filter for the whole loop, even if the global is set again meanwhile.
    const SendFilter f = ServerSendFilter;
    int32_t result = 0;
    for (int32_t i = 0; i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        if (!s->inUse || s->channel.blocked || (s->leaving[0] && s->leaving[1])) continue;
        if (!Chosen(s, i, f)) continue;
        if (channel_Queue(&s->channel, id, delivery, retries, buffer, length) < 0) result = -1;
    }
    return result;
}

int32_t server_SendFiltered(uint16_t bits, int32_t target, uint8_t id, uint32_t delivery, int32_t retries,
    const void* buffer, int32_t length)
{
    ServerSendFilter.bits = bits;
    ServerSendFilter.target = target;
    return server_Broadcast(id, delivery, retries, buffer, length);
}
