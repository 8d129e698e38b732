/*
 * Runs the players' typed unit commands, and the host's ban and punt commands, against one
 * server-wide list of units. A line enters at server_ChatCommand, is split into words and is
 * offered to UnitCommand first, then to HostCommand. Membership is held twice, as a UnitMember in
 * the unit's list and as the s_member entry of the player's number; unit_AddMember and
 * unit_RemoveMember change both together. Joining takes two sides: s_asked and s_invited remember
 * the half that came first, and the other half completes the join. unit_Init has to run first,
 * because unit words are not tried while ServerUnits is null.
 */
#include "mp/unit.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/netgame.h"
#include "core/str.h"
#include "mp/banlist.h"
#include "mp/dlist.h"
#include "mp/msgpack.h"
#include "mp/server.h"
#include "mp/serveradmin.h"
#include "mp/serversend.h"

UnitList* ServerUnits;

namespace {

// The last numbers given out. They are raised before use, so the first unit is number 1 and 0
// stays free to mean "no unit" in s_asked, s_invited and slot->unit.
int32_t s_unitCounter, s_memberCounter;
// Per player number: his membership, and the units he asked to join and
// that invited him (numbers: 0 none).
UnitMember* s_member[PLAYER_SLOTS];
int32_t s_asked[PLAYER_SLOTS], s_invited[PLAYER_SLOTS];

const char* const kNoUnit = "You do not belong to a unit.";

int32_t Index(const PlayerSlot* slot)
{
    // The player number doubles as the index into the tables above. A null slot or a number
    // outside 0 to PLAYER_SLOTS - 1 gives -1, which has to be ruled out before indexing.
    const int32_t i = slot ? slot->playerNumber : -1;
    return i >= 0 && i < PLAYER_SLOTS ? i : -1;
}

// One kind-8 text to the slots the bits choose; the players' words only
// ever go in as %s values.
void Tell(uint16_t bits, int32_t target, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void Tell(uint16_t bits, int32_t target, const char* fmt, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(text, sizeof text, fmt, ap);
    va_end(ap);
    server_SendText(bits, target, 8, text);
}

#define TELL_PLAYER(slot, ...) Tell(SEND_TARGET, (slot)->playerNumber, __VA_ARGS__)
// The filter is shared state that the send reads for its SEND_UNIT or SEND_TEAM bit, so it is set
// immediately before the send. The comma joins both steps into one expression, which lets the
// macros stand under an unbraced if or else.
#define TELL_UNIT(u, ...)                                                                                    \
    (ServerSendFilter.unit = (u)->number, Tell(SEND_IN_GAME | SEND_UNIT, 0, __VA_ARGS__))
#define TELL_TEAM(t, ...) (ServerSendFilter.team = (t), Tell(SEND_IN_GAME | SEND_TEAM, 0, __VA_ARGS__))

// The slot leaves its unit, told to the team; an empty unit is disbanded.
void Leave(PlayerSlot* slot)
{
    // A slot without a unit is left alone, so callers need not check first. The text goes out
    // before the removal because the last member's departure frees u.
    const int32_t i = Index(slot);
    if (i < 0 || !s_member[i]) return;
    Unit* u = s_member[i]->unit;
    TELL_TEAM(u->team, "Player #%ld \"%s\" has left unit #%ld \"%s\".", (long)slot->playerNumber, slot->name,
        (long)u->number, u->name);
    // This frees the member record and nulls the table entry, which is why u was fetched
    // beforehand.
    unit_RemoveMember(&s_member[i]);
    if (u->memberCount == 0) unit_Disband(u);
}

void ShowUnit(PlayerSlot* to, const Unit* u)
{
    TELL_PLAYER(to, "Unit (#%ld): \"%s\" (%ld member(s))", (long)u->number, u->name, (long)u->memberCount);
    for (const UnitMember* m = u->first; m; m = m->next)
        TELL_PLAYER(to, "  (%ld) %s", (long)m->slot->playerNumber, m->slot->name);
}

// The run-time's decimal conversion, bounded: leading digits, else 0.
int32_t Number(const char* text)
{
    // The clamp makes the narrowing to 32 bits harmless: "12abc" gives 12, "99999999999" gives
    // 1000000, and a null text gives 0.
    const long v = strtol(text ? text : "", nullptr, 10);
    return v < -1000000 ? -1000000 : v > 1000000 ? 1000000 : (int32_t)v;
}

// The rest of the line after its first word and the blanks that follow.
const char* AfterWord(const char* line)
{
    // Works on the raw line and not on the split words, so a chat text keeps its own spacing:
    // "UNITCHAT go  now" yields "go  now" with both blanks.
    const char* p = line;
    while (*p == ' ' || *p == '\t')
        p++;
    while (*p && *p != ' ' && *p != '\t')
        p++;
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

bool Is(const char* word, const char* command)
{
    return str_ICmp(word, command) == 0;
}

bool UnitCommand(PlayerSlot* slot, char** w, int32_t count, const char* line)
{
    // server_ChatCommand has already ruled out an index of -1; the JOINUNIT branch below indexes
    // with i unchecked and relies on that.
    const int32_t i = Index(slot);
    Unit* own = i >= 0 && s_member[i] ? s_member[i]->unit : nullptr;
    if (Is(w[0], "UNITHELP")) {
        TELL_PLAYER(slot, "Unit commands:");
        TELL_PLAYER(slot, "  UNITHELP, SHOWUNIT, SHOWUNITS, CREATEUNIT <name>, JOINUNIT, JOINUNIT <unit #>");
        TELL_PLAYER(slot, "  LEAVEUNIT, GRANTEUNITENTRY, GRANTUNITENTRY <player #>");
        TELL_PLAYER(slot, "  DISBANUNIT, UNITCHAT <chat msg>");
    } else if (Is(w[0], "SHOWUNIT")) {
        if (own)
            ShowUnit(slot, own);
        else
            TELL_PLAYER(slot, "%s", kNoUnit);
    } else if (Is(w[0], "SHOWUNITS")) {
        unit_ShowUnits(slot);
    } else if (Is(w[0], "CREATEUNIT")) {
        if (count >= 2)
            unit_CommandCreate(slot, w[1]);
        else
            TELL_PLAYER(slot, "Usage:  CREATEUNIT <name>");
    } else if (Is(w[0], "JOINUNIT")) {
        if (count >= 2) {
            const int32_t n = Number(w[1]);
            Unit* u = unit_Find(n);
            if (!u) {
                TELL_PLAYER(slot, "Unit #%ld doesn't exist.", (long)n);
            } else {
                // The wish is stored before the invitation is looked at. If player 4 types
                // JOINUNIT 2 with s_invited[4] equal to 2, he joins at once; otherwise s_asked[4]
                // stays 2 until a member of unit 2 grants entry.
                s_asked[i] = n;
                if (s_invited[i] == n)
                    unit_Join(slot, u);
                else
                    TELL_UNIT(u, "Player #%ld \"%s\" wishes to join your unit.", (long)slot->playerNumber,
                        slot->name);
            }
        } else if (Unit* u = unit_Find(s_invited[i])) {
            // Without a number the stored invitation is taken. An entry of 0 finds no unit, and
            // unit_Free zeroes invitations to a unit that is gone.
            unit_Join(slot, u);
        } else {
            TELL_PLAYER(slot, "Nobody has requested you to join their unit yet.");
        }
    } else if (Is(w[0], "LEAVEUNIT")) {
        if (own)
            Leave(slot);
        else
            TELL_PLAYER(slot, "%s", kNoUnit);
    } else if (Is(w[0], "GRANTUNITENTRY")) {
        if (count >= 2) {
            unit_Invite(slot, Number(w[1]));
        } else if (!own) {
            TELL_PLAYER(slot, "%s", kNoUnit);
        } else {
            PlayerTable* t = ServerPlayerTable;
            // Slot index and player number are taken to be the same here, since k selects both the
            // slot and its s_asked entry.
            for (int32_t k = 0; t && k < t->count && k < PLAYER_SLOTS; k++) {
                PlayerSlot* s = &t->slots[k];
                // Those already in the unit are skipped. Rejoining starts with leaving, so a lone
                // member who had asked for his own unit would disband it while this loop still
                // uses own.
                if (s->inUse && s_asked[k] == own->number && !(s_member[k] && s_member[k]->unit == own))
                    unit_Join(s, own);
            }
        }
    } else if (Is(w[0], "DISBANUNIT")) {
        if (own)
            unit_Disband(own);
        else
            TELL_PLAYER(slot, "%s", kNoUnit);
    } else if (Is(w[0], "UNITCHAT")) {
        if (own)
            TELL_UNIT(own, "%s: %s", slot->name, AfterWord(line));
        else if (LocalServer)
            server_SendText(SEND_TARGET, slot->playerNumber, 3, kNoUnit);
    } else {
        return false;
    }
    return true;
}

// BAN, UNBAN and PUNT: from the host's own slot or the host's console.
bool HostCommand(PlayerSlot* slot, char** w, int32_t count)
{
    // A null slot is the host's console and passes. Another player's slot is turned away, and his
    // line then counts as no command.
    if (slot && !slot->hostOwn) return false;
    char reply[160];
    const bool ban = Is(w[0], "BAN");
    if ((ban || Is(w[0], "UNBAN")) && count >= 2 && ServerBanList) {
        if (ban)
            server_BanIdentity(Number(w[1]), reply, sizeof reply);
        else
            server_UnbanIdentity(Number(w[1]), reply, sizeof reply);
        if (LocalServer && slot && reply[0]) server_SendText(SEND_TARGET, slot->playerNumber, 3, reply);
        return true;
    }
    // BAN or UNBAN without a number, or while ServerBanList is null, also arrives here and returns
    // false.
    if (!Is(w[0], "PUNT") || count != 2) return false;
    PlayerTable* t = ServerPlayerTable;
    const bool all = Is(w[1], "ALL");
    // With ALL, n is -1, which no k equals, so the flag alone decides; PUNT 3 matches slot 3 only.
    // Robots are passed over either way.
    const int32_t n = all ? -1 : Number(w[1]);
    for (int32_t k = 0; t && k < t->count && k < PLAYER_SLOTS; k++)
        if ((all || k == n) && server_IsPlayerNumber(k) && !t->slots[k].robot) server_PuntPlayer(k);
    return true;
}

} // namespace

void unit_Init()
{
    // Releases a previous run's units before the tables are zeroed. If the allocation below fails,
    // ServerUnits stays null and unit_Find simply finds nothing.
    unit_FreeAll();
    ServerUnits = (UnitList*)calloc(1, sizeof(UnitList));
    s_unitCounter = s_memberCounter = 0;
    memset(s_member, 0, sizeof s_member);
    memset(s_asked, 0, sizeof s_asked);
    memset(s_invited, 0, sizeof s_invited);
}

void unit_FreeAll()
{
    if (!ServerUnits) return;
    // unit_Free unlinks the unit it gets, so the list's head advances until it is empty. The
    // player slots must still exist, because removing a member reads and writes his slot.
    while (ServerUnits->first) {
        Unit* u = ServerUnits->first;
        unit_Free(&u);
    }
    free(ServerUnits);
    ServerUnits = nullptr;
}

Unit* unit_Create(UnitList* list, const char* name, int32_t team)
{
    if (!list) return nullptr;
    Unit* u = (Unit*)calloc(1, sizeof(Unit));
    if (!u) return nullptr;
    u->list = list;
    // Numbered after the allocation succeeded, so a failed creation uses up no number. The new
    // unit has no members yet; a caller that cannot add one has to free it.
    u->number = ++s_unitCounter;
    str_Copy(u->name, sizeof u->name, name ? name : "");
    u->team = team;
    dlist_Append(list->first, list->last, u);
    list->count++;
    return u;
}

UnitMember* unit_AddMember(Unit* unit, PlayerSlot* slot)
{
    // The slot must have left its old unit already: s_member[i] is overwritten below, and an older
    // record would stay in its unit's list with nothing pointing to it. The team is not compared
    // here but in unit_Join.
    const int32_t i = Index(slot);
    if (!unit || i < 0) return nullptr;
    UnitMember* m = (UnitMember*)calloc(1, sizeof(UnitMember));
    if (!m) return nullptr;
    m->unit = unit;
    m->number = ++s_memberCounter;
    m->slot = slot;
    dlist_Append(unit->first, unit->last, m);
    unit->memberCount++;
    s_member[i] = m;
    slot->unit = unit->number;
    return m;
}

void unit_RemoveMember(UnitMember** member)
{
    if (!member || !*member) return;
    UnitMember* m = *member;
    Unit* u = m->unit;
    dlist_Unlink(u->first, u->last, m);
    u->memberCount--;
    // The table entry and slot->unit are cleared only if they still stand for this very record. An
    // emptied unit is kept; disbanding it is up to Leave.
    const int32_t i = Index(m->slot);
    if (i >= 0 && s_member[i] == m) {
        s_member[i] = nullptr;
        m->slot->unit = 0;
    }
    free(m);
    *member = nullptr;
}

void unit_Free(Unit** unit)
{
    if (!unit || !*unit) return;
    Unit* u = *unit;
    // Removing through a local pointer unlinks the head each time, so the loop ends with an empty
    // list and the members' slots no longer name this unit.
    while (u->first) {
        UnitMember* m = u->first;
        unit_RemoveMember(&m);
    }
    if (UnitList* l = u->list) {
        dlist_Unlink(l->first, l->last, u);
        l->count--;
    }
    // Nobody keeps asking for or being invited to a unit that is gone.
    for (int32_t i = 0; i < PLAYER_SLOTS; i++) {
        if (s_asked[i] == u->number) s_asked[i] = 0;
        if (s_invited[i] == u->number) s_invited[i] = 0;
    }
    free(u);
    *unit = nullptr;
}

Unit* unit_Find(int32_t number)
{
    for (Unit* u = ServerUnits ? ServerUnits->first : nullptr; u; u = u->next)
        if (u->number == number) return u;
    return nullptr;
}

Unit* unit_Of(const PlayerSlot* slot)
{
    const int32_t i = Index(slot);
    return i >= 0 && s_member[i] ? s_member[i]->unit : nullptr;
}

void unit_CommandCreate(PlayerSlot* slot, const char* name)
{
    char cut[UNIT_NAME];
    str_Copy(cut, sizeof cut, name ? name : "");
    // The new unit is made before the old one is left, so a failed allocation costs the player
    // nothing.
    Unit* u = unit_Create(ServerUnits, cut, slot->team);
    if (!u) {
        TELL_PLAYER(slot, "Unable to create unit \"%s\"!", cut);
        return;
    }
    Leave(slot);
    if (!unit_AddMember(u, slot)) {
        TELL_PLAYER(slot, "Unable to create unit \"%s\"!", cut);
        // By now the old unit has been left, so the player ends up without a unit, and the
        // memberless new one is taken out of the list again.
        unit_Free(&u);
        return;
    }
    TELL_TEAM(u->team, "Unit \"%s\" created.", u->name);
}

void unit_Join(PlayerSlot* slot, Unit* unit)
{
    const int32_t i = Index(slot);
    if (i < 0 || !unit) return;
    // Checked before Leave, so a refused join keeps the player in his present unit.
    if (unit->team != slot->team) {
        TELL_PLAYER(slot, "Cannot join units of different teams.");
        return;
    }
    // Leaving disbands the old unit when it empties: when that was the unit
    // asked for, there is nothing left to join.
    const int32_t number = unit->number;
    Leave(slot);
    unit = unit_Find(number);
    if (!unit) return;
    if (!unit_AddMember(unit, slot)) {
        TELL_PLAYER(slot, "Unable to join unit \"%s\"!", unit->name);
        return;
    }
    // Success settles both halves, including a wish or invitation concerning some other unit.
    s_asked[i] = s_invited[i] = 0;
    TELL_TEAM(unit->team, "Player #%ld \"%s\" has joined unit #%ld \"%s\".", (long)slot->playerNumber,
        slot->name, (long)unit->number, unit->name);
}

void unit_Invite(PlayerSlot* slot, int32_t n)
{
    Unit* own = unit_Of(slot);
    if (!own) {
        TELL_PLAYER(slot, "%s", kNoUnit);
        return;
    }
    PlayerTable* t = ServerPlayerTable;
    // n comes from typed text, so it is held against both the table's count and the size of the
    // arrays here before it indexes either.
    PlayerSlot* target = t && n >= 0 && n < t->count && n < PLAYER_SLOTS ? &t->slots[n] : nullptr;
    if (!target || !target->inUse) {
        TELL_PLAYER(slot, "Player #%ld doesn't exist.", (long)n);
        return;
    }
    // Stored even if the target has already asked: should the join below be refused, the
    // invitation remains and a bare JOINUNIT can try it again.
    s_invited[n] = own->number;
    if (s_asked[n] == own->number) {
        unit_Join(target, own);
        return;
    }
    TELL_UNIT(own, "Player #%ld \"%s\" has invited player #%ld \"%s\" to join your unit.",
        (long)slot->playerNumber, slot->name, (long)n, target->name);
    TELL_PLAYER(target, "Unit #%ld \"%s\" has invited you to join.", (long)own->number, own->name);
}

void unit_Disband(Unit* unit)
{
    if (!unit) return;
    // The texts need the unit's name, number and member list, so they precede unit_Free. When
    // Leave calls this the list is already empty and only the disbanding is announced.
    for (const UnitMember* m = unit->first; m; m = m->next)
        if (m->slot->inUse)
            TELL_TEAM(unit->team, "Player #%ld \"%s\" has left unit #%ld \"%s\".",
                (long)m->slot->playerNumber, m->slot->name, (long)unit->number, unit->name);
    TELL_TEAM(unit->team, "Unit #%ld \"%s\" has been disbanded.", (long)unit->number, unit->name);
    unit_Free(&unit);
}

void unit_ShowUnits(PlayerSlot* slot)
{
    int32_t shown = 0;
    for (const Unit* u = ServerUnits ? ServerUnits->first : nullptr; u; u = u->next)
        if (u->team == slot->team) {
            ShowUnit(slot, u);
            shown++;
        }
    if (!shown) TELL_PLAYER(slot, "There are no units created on your team.");
}

void unit_SlotFreed(PlayerSlot* slot)
{
    // Needs the slot's number and name still in place: the number finds the entries, and the name
    // goes into the farewell text. Clearing both entries keeps the next player with this number
    // from inheriting a wish or an invitation.
    const int32_t i = Index(slot);
    if (i < 0) return;
    Leave(slot);
    s_asked[i] = s_invited[i] = 0;
}

int32_t server_ChatCommand(PlayerSlot* slot, const char* line)
{
    if (!line) return 0;
    // A line of 512 bytes or more is refused whole instead of being cut, so what passes fits the
    // word buffer with its terminator.
    const size_t len = strnlen(line, 512);
    if (len >= 512) return 0;
    char buffer[512];
    char* w[3] = {};
    const int32_t count = msg_Tokenize(line, buffer, sizeof buffer, w, 3);
    if (count <= 0) return 0;
    // The host's own slot can use both sets of words, since a word UnitCommand does not know goes
    // on to HostCommand. A null slot skips the unit words, which need a player.
    if (slot && Index(slot) >= 0 && ServerUnits && UnitCommand(slot, w, count, line)) return 1;
    return HostCommand(slot, w, count) ? 1 : 0;
}
