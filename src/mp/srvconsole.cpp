/*
 * Runs the text commands that administer a server, typed by its operator, by the host in the game
 * or by a player who gives the password. They meet in srvcon_Run, which picks the command by the
 * first word and gathers the answer as lines in one buffer; the callers cut it at the newlines for
 * their own output. Players' lines first pass AdminCommand, which applies the limits kept in the
 * sender table and then tests the password. The client half decides whether a typed line is
 * handled locally, sent as plain text or sent as a code with scrambled text.
 */
#include "mp/srvconsole.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errlog.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mp/banlist.h"
#include "mp/bans.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/cltext.h"
#include "mp/joinwire.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/server.h"
#include "mp/serveradmin.h"
#include "mp/serverjoin.h"
#include "mp/serversend.h"
#include "mp/unit.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"
#include "soldiers/msglog.h"

namespace {

// While this is empty AdminCommand refuses whatever password a player gives.
char s_password[SRVCON_PASSWORD];
// Once the input has reported its end, srvcon_PollInput returns without reading again.
bool s_inputEnded;

// One sender's limits: an IPv4 address, or a network id with bit 32 set for
// a player the network layer gives no address.
struct Sender
{
    uint64_t key;
    // Compared by signed difference, as lastSeen is, so the order still holds when the millisecond
    // clock wraps to 0 after about 49.7 days.
    uint32_t nextAllowed; // timeGetTime ms
    uint32_t lastSeen;
    uint32_t lastWrong;
    int32_t wrongs; // wrong passwords in a row
    bool used;
};
Sender s_senders[SRVCON_SENDERS];

uint64_t SenderKey(const PlayerSlot* slot)
{
    uint32_t address = 0;
    // An address can outlast a network id: a player who leaves and joins again from the same one
    // meets his old wait and wrong count.
    if (ServerPlayerAddress && ServerPlayerAddress(slot->netPlayerId, &address) == 0) return address;
    return (1ull << 32) | slot->netPlayerId;
}

// The sender's record; a new one takes a free place or the one least
// lately seen (the table stays bounded whatever the number of addresses).
Sender* SenderOf(uint64_t key, uint32_t now)
{
    // The search goes through the whole table before a place is taken, so a free place near the
    // front can't hide the sender's record further back.
    Sender* free = nullptr;
    for (Sender& e : s_senders) {
        if (e.used && e.key == key) return &e;
        if (!e.used) {
            // The choice may rest on a used record until an unused one turns up; the first unused
            // one then stays chosen.
            if (!free || free->used) free = &e;
        } else if (!free || (free->used && (int32_t)(e.lastSeen - free->lastSeen) < 0)) {
            free = &e;
        }
    }
    *free = Sender {};
    free->used = true;
    free->key = key;
    // Makes the first command of a new sender pass the wait test at once.
    free->nextAllowed = now;
    free->lastSeen = now;
    return free;
}

// The wait after the sender's latest wrong password.
uint32_t WrongWait(int32_t wrongs)
{
    // Doubles for each wrong password after the first: 3 in a row give four times SRVCON_WRONG_MS,
    // unless the cap is lower. The loop stops at the cap, so a long row can't overflow the wait. 0
    // and 1 both give the plain wait.
    uint32_t wait = SRVCON_WRONG_MS;
    for (int32_t k = 1; k < wrongs && wait < SRVCON_WRONG_MAX_MS; k++)
        wait *= 2;
    return wait < SRVCON_WRONG_MAX_MS ? wait : SRVCON_WRONG_MAX_MS;
}

// The caller's buffer and its size. With a null text or no room Say does nothing, so a command
// still runs when nobody wants its answer.
struct Reply
{
    char* text;
    int32_t cap;
};

// Appends one reply line; the player's words only ever go in as %s values.
void Say(Reply* r, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Say(Reply* r, const char* fmt, ...)
{
    if (!r->text || r->cap <= 0) return;
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(line, sizeof line, fmt, ap);
    va_end(ap);
    str_Append(r->text, (size_t)r->cap, line);
    // Ends the entry, so that the callers can split the reply into one message per line.
    str_Append(r->text, (size_t)r->cap, "\n");
}

// The text after the first `words` words of the line and the blanks that
// follow them (a quoted word ends at its closing quote).
const char* After(const char* line, int32_t words)
{
    // Works on the raw line, so blanks and quotes inside the rest are kept: one word off SAY a
    // "b" leaves a  "b" as typed. A line with too few words gives its empty end, not null.
    const char* p = line;
    for (int32_t w = 0; w < words; w++) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '"') {
            p++;
            while (*p && *p != '"')
                p++;
            if (*p) p++;
        } else {
            while (*p && *p != ' ' && *p != '\t')
                p++;
        }
    }
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// A player number: decimal digits only, 0..PLAYER_SLOTS - 1.
bool Number(const char* text, int32_t* out)
{
    int32_t n = 0;
    if (!text[0]) return false;
    for (const char* p = text; *p; p++) {
        // The range is tested before the next digit is added, so a long row of digits fails here
        // before n can overflow. Signs and blanks fail too.
        if (!isdigit((unsigned char)*p) || n >= PLAYER_SLOTS) return false;
        n = n * 10 + (*p - '0');
    }
    if (n >= PLAYER_SLOTS) return false;
    *out = n;
    return true;
}

bool Is(const char* word, const char* command)
{
    return str_ICmp(word, command) == 0;
}

void Players(Reply* r)
{
    int32_t shown = 0;
    for (int32_t i = 0; ServerPlayerTable && i < ServerPlayerTable->count && i < PLAYER_SLOTS; i++) {
        const PlayerSlot& s = ServerPlayerTable->slots[i];
        if (!s.inUse || s.hostOwn) continue;
        uint32_t a = 0;
        // The dash stays when the network layer gives no address for the player.
        char dotted[16] = "-";
        if (ServerPlayerAddress && ServerPlayerAddress(s.netPlayerId, &a) == 0)
            bans_FormatAddress(a, dotted, sizeof dotted);
        // The number shown is the slot index, the same one that KICK, BAN and BANID take.
        Say(r, "  (%d) %s  %s%s", (int)i, s.name, dotted, s.robot ? "  robot" : "");
        shown++;
    }
    if (!shown) Say(r, "No players.");
}

// KICK / PUNT n: the checks the players see, then the kick.
void Kick(Reply* r, const char* arg)
{
    int32_t n = 0;
    // KICK and PUNT share this function, so ALL works after either word.
    if (Is(arg, "ALL")) {
        int32_t kicked = 0;
        for (int32_t i = 0; ServerPlayerTable && i < ServerPlayerTable->count && i < PLAYER_SLOTS; i++)
            if (server_IsPlayerNumber(i) && !ServerPlayerTable->slots[i].robot) {
                server_PuntPlayer(i);
                kicked++;
            }
        Say(r, "Kicked %d player(s).", (int)kicked);
    } else if (!Number(arg, &n)) {
        Say(r, "Usage:  KICK <player #> | PUNT ALL");
    } else if (!server_IsPlayerNumber(n)) {
        Say(r, "Player #%d doesn't exist.", (int)n);
    } else if (ServerPlayerTable->slots[n].robot) {
        // Robots are never kicked (they fill the free places): said, not
        // reported as done.
        Say(r, "Player #%d \"%s\" is a robot: robots cannot be kicked.", (int)n, ServerPlayerTable->slots[n].name);
    } else {
        // Said before the kick, while the slot is sure to hold the player's name.
        Say(r, "Kicked Player #%d \"%s\".", (int)n, ServerPlayerTable->slots[n].name);
        server_PuntPlayer(n);
    }
}

void Ban(Reply* r, const char* arg)
{
    int32_t n = 0;
    if (!Number(arg, &n)) {
        Say(r, "Usage:  BAN <player #>");
    } else if (!server_IsPlayerNumber(n)) {
        Say(r, "Player #%d doesn't exist.", (int)n);
    } else {
        // The name is copied first, because the answer depends on the ban's result and the slot
        // may have changed by then.
        char name[PLAYER_NAME + 1];
        str_Copy(name, sizeof name, ServerPlayerTable->slots[n].name);
        if (server_BanPlayer(n) == 0)
            Say(r, "Banned Player #%d \"%s\".", (int)n, name);
        else
            Say(r, "Player #%d \"%s\" has no address to ban.", (int)n, name);
    }
}

void BanAddress(Reply* r, bool add, const char* arg, const char* name)
{
    uint32_t a = 0;
    if (bans_ParseAddress(arg, &a) != 0) {
        Say(r, add ? "Usage:  BANIP <a.b.c.d> [name]" : "Usage:  UNBANIP <a.b.c.d>");
        return;
    }
    char dotted[16];
    bans_FormatAddress(a, dotted, sizeof dotted);
    if (add)
        bans_AddAddress(a, name[0] ? name : nullptr);
    else if (bans_RemoveAddress(a) != 0) {
        Say(r, "%s is not banned.", dotted);
        return;
    }
    // The list is written after each change. When that fails, the change in memory stands and is
    // still confirmed after the message about the file.
    if (bans_WriteFile(BANS_FILE) != 0) Say(r, "\"%s\" could not be written.", BANS_FILE);
    Say(r, add ? "Banned %s." : "Unbanned %s.", dotted);
}

void ListBans(Reply* r)
{
    char line[BANS_LINE];
    for (int32_t i = 0; i < bans_AddressCount(); i++)
        if (bans_FormatLine(i, line, sizeof line) > 0) {
            // Cuts the line's last character, as Say adds the newline itself.
            line[strlen(line) - 1] = 0;
            Say(r, "%s", line);
        }
    if (bans_AddressCount() == 0) Say(r, "No banned addresses.");
}

// BANID / UNBANID n: the player's online identity into or out of
// "banlist.txt"; he stays in this game, his next join is refused.
void BanIdentity(Reply* r, bool add, const char* arg)
{
    int32_t n = 0;
    char answer[160];
    if (!Number(arg, &n)) {
        Say(r, add ? "Usage:  BANID <player #>" : "Usage:  UNBANID <player #>");
        return;
    }
    if (add)
        server_BanIdentity(n, answer, sizeof answer);
    else
        server_UnbanIdentity(n, answer, sizeof answer);
    // Goes in as a value, so a percent sign in the answer is not read as a format.
    Say(r, "%s", answer);
}

void ListIdentityBans(Reply* r)
{
    if (!ServerBanList) {
        Say(r, "No identity ban list: the server does not require the online login.");
        return;
    }
    for (const BanEntry* e = ServerBanList->first; e; e = e->next)
        Say(r, "  \"%s\" \"%s\"", e->identity, e->name);
    if (!ServerBanList->first) Say(r, "No banned identities.");
}

} // namespace

int32_t srvcon_SetPassword(const char* password)
{
    // A password that doesn't fit is refused whole, not cut, and the old one stays. An empty one
    // is accepted and turns the players' commands off.
    if (!password || strlen(password) >= sizeof s_password) return -1;
    str_Copy(s_password, sizeof s_password, password);
    return 0;
}

void srvcon_Reset()
{
    // Forgets the waits and wrong counts of all senders; the password stays.
    for (Sender& e : s_senders)
        e = Sender {};
}

// Returns 1 once the first word is a known command, even if all it did was answer with its usage.
// An unknown, blank or overlong line gives 0 and an empty reply, and the callers word their own
// message for that.
int32_t srvcon_Run(int32_t fromSlot, const char* line, char* reply, int32_t replyCap)
{
    (void)fromSlot;
    Reply r = { reply, replyCap };
    if (reply && replyCap > 0) reply[0] = 0;
    if (!line || strnlen(line, SRVCON_LINE) >= SRVCON_LINE) return 0;
    char buffer[SRVCON_LINE];
    char* w[4] = {};
    const int32_t count = msg_Tokenize(line, buffer, sizeof buffer, w, 4);
    if (count <= 0) return 0;
    const char* arg = count > 1 ? w[1] : "";
    if (Is(w[0], "HELP")) {
        Say(&r, "Server commands:");
        Say(&r, "  PLAYERS, KICK <player #>, PUNT ALL, BAN <player #>, BANIP <a.b.c.d> [name],");
        Say(&r, "  UNBANIP <a.b.c.d>, BANNAME <name>, BANS, BANID <player #>, UNBANID <player #>,");
        Say(&r, "  BANIDS, RESTART, SAY <text>");
    } else if (Is(w[0], "PLAYERS")) {
        Players(&r);
    } else if (Is(w[0], "KICK") || Is(w[0], "PUNT")) {
        Kick(&r, arg);
    } else if (Is(w[0], "BAN")) {
        Ban(&r, arg);
    } else if (Is(w[0], "BANIP") || Is(w[0], "UNBANIP")) {
        BanAddress(&r, Is(w[0], "BANIP"), arg, count > 2 ? w[2] : "");
    } else if (Is(w[0], "BANNAME")) {
        if (!arg[0] || bans_AddName(arg) != 0)
            Say(&r, "Usage:  BANNAME <name>");
        else
            Say(&r, "Banned the name \"%s\" for this game.", arg);
    } else if (Is(w[0], "BANS")) {
        ListBans(&r);
    } else if (Is(w[0], "BANID") || Is(w[0], "UNBANID")) {
        BanIdentity(&r, Is(w[0], "BANID"), arg);
    } else if (Is(w[0], "BANIDS")) {
        ListIdentityBans(&r);
    } else if (Is(w[0], "RESTART")) {
        if (!NetGame || !LocalServer) {
            Say(&r, "No network game to restart.");
        } else {
            server_ResetGames();
            Say(&r, "The game is over; the next one starts.");
        }
    } else if (Is(w[0], "SAY")) {
        // The eight extra bytes hold the prefix "Server: ".
        char text[SRVCON_LINE + 8];
        // Takes the text from the raw line, not from the tokens, so a sentence of any number of
        // words goes out with its blanks.
        str_Format(text, sizeof text, "Server: %s", After(line, 1));
        server_SendTextAll(0, text);
        Say(&r, "%s", text);
    } else {
        return 0;
    }
    return 1;
}

static void AdminCommand(PlayerSlot* slot, const char* rest);

void server_OnConsoleLine(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!slot || !slot->inUse || !p) return;
    const int32_t index = (int32_t)slot->playerNumber;
    if (index < 0 || index >= PLAYER_SLOTS) return;
    // The length is checked before the bytes are looked at; a length out of range is logged and
    // the line dropped.
    if (n <= 0 || n > SRVCON_LINE) {
        sys_ErrLogF("Server: player %d sent a console line of %d bytes", (int)index, (int)n);
        return;
    }
    char line[SRVCON_LINE];
    // The message need not end in a zero byte, so the search stops at n. A text that fills all of
    // SRVCON_LINE leaves no room for the terminator and is dropped.
    const int32_t len = (int32_t)strnlen((const char*)p, (size_t)n);
    if (len >= SRVCON_LINE) return;
    memcpy(line, p, (size_t)len);
    line[len] = 0;
    char buffer[SRVCON_LINE];
    char* w[3] = {};
    // Lines that are not admin commands are the unit commands (and, from the
    // host's own player, BAN, UNBAN and PUNT).
    if (msg_Tokenize(line, buffer, sizeof buffer, w, 3) < 1) return;
    // The host's own player never gets to the password test from here; his ADMIN lines are run by
    // srvcon_ClientLine.
    if (str_ICmp(w[0], "ADMIN") != 0 || slot->hostOwn) {
        server_ChatCommand(slot, line);
        return;
    }
    AdminCommand(slot, After(line, 1));
}

// "<password> <command>" from a player: the sender's limits, the password,
// then the command with its replies to him.
static void AdminCommand(PlayerSlot* slot, const char* rest)
{
    const int32_t index = (int32_t)slot->playerNumber;
    char buffer[SRVCON_LINE];
    char* w[1] = {};
    msg_Tokenize(rest, buffer, sizeof buffer, w, 1);
    const uint32_t now = timeGetTime();
    Sender* sender = SenderOf(SenderKey(slot), now);
    // Updated for refused lines too, so a sender who keeps trying doesn't become the oldest
    // record, the one SenderOf gives away.
    sender->lastSeen = now;
    // A line sent during the wait is refused before its password is looked at, so even the right
    // one doesn't help. The wait isn't made longer by it.
    if ((int32_t)(now - sender->nextAllowed) < 0) {
        server_SendText(SEND_TARGET, index, 3, "Too many server commands: wait a moment.");
        return;
    }
    sender->nextAllowed = now + SRVCON_GAP_MS;
    // Every byte compared whatever the first difference, so the time taken
    // tells nothing about the password.
    const char* given = w[0] ? w[0] : "";
    // Starts as a mismatch when no password is set; otherwise an empty word would equal the empty
    // password.
    uint32_t diff = s_password[0] == 0 ? 1u : 0u;
    const size_t a = strlen(given), b = strlen(s_password);
    diff |= (uint32_t)(a != b);
    for (size_t i = 0; i < sizeof s_password; i++)
        diff |= (uint32_t)((i < a ? (uint8_t)given[i] : 0) ^ (uint8_t)s_password[i]);
    if (diff) {
        // Without a password there is nothing to guess: no doubling.
        if (sender->wrongs > 0 && now - sender->lastWrong > SRVCON_WRONG_FORGET_MS) sender->wrongs = 0;
        if (s_password[0]) sender->wrongs++;
        // Written only after the test above, which needs the time of the wrong password before
        // this one.
        sender->lastWrong = now;
        // Replaces the ordinary gap set above with the wait for this many wrong ones.
        sender->nextAllowed = now + WrongWait(sender->wrongs);
        // The log names the player but leaves out the word he gave.
        sys_ErrLogF("Server: player %d \"%s\" gave a wrong server password", (int)index, slot->name);
        server_SendText(SEND_TARGET, index, 3,
            s_password[0] ? "Wrong server password." : "This server takes no commands from players.");
        return;
    }
    // The right password ends the row of wrong ones; the ordinary gap before the next command
    // still holds.
    sender->wrongs = 0;
    char reply[SRVCON_REPLY];
    if (!srvcon_Run(index, After(rest, 1), reply, sizeof reply)) {
        server_SendText(SEND_TARGET, index, 3, "Unknown server command: try ADMIN <password> HELP.");
        return;
    }
    // Cuts the reply in place and sends each line as a message of its own. A last line without a
    // newline is sent too and ends the loop.
    for (char* q = reply; *q;) {
        char* end = strchr(q, '\n');
        if (end) *end = 0;
        server_SendText(SEND_TARGET, index, 3, q);
        if (!end) break;
        q = end + 1;
    }
}

void srvcon_ScrambleCommand(uint8_t* p, int32_t n)
{
    // Swaps the two halves of the byte, 0x41 to 0x14, and then applies the key.
    for (int32_t i = 0; p && i < n; i++)
        p[i] = (uint8_t)(((p[i] << 4) | (p[i] >> 4)) ^ SRVCON_COMMAND_KEY);
}

void srvcon_DescrambleCommand(uint8_t* p, int32_t n)
{
    for (int32_t i = 0; p && i < n; i++) {
        // Undoes srvcon_ScrambleCommand in reverse order: the key comes off first, then the halves
        // are swapped back. A change to one function needs the same change in the other.
        const uint8_t b = (uint8_t)(p[i] ^ SRVCON_COMMAND_KEY);
        p[i] = (uint8_t)((b << 4) | (b >> 4));
    }
}

// The in-use entry of a command-word table with that code, or null.
static const uint8_t* WordOfCode(const uint8_t (*table)[COMMAND_WORD_BYTES], uint8_t code)
{
    // Byte 0 of an entry is its code, byte 1 the keyword's length with 0 for an entry not in use,
    // and the keyword starts at byte 2.
    for (int32_t i = 0; i < COMMAND_WORD_TABLE; i++)
        if (table[i][1] != 0 && table[i][0] == code) return table[i];
    return nullptr;
}

// An entry's keyword as text (its length cut to the eight keyword bytes).
static void Keyword(const uint8_t* entry, char out[9])
{
    const int32_t len = entry[1] > 8 ? 8 : entry[1];
    for (int32_t i = 0; i < len; i++)
        out[i] = (char)(entry[2 + i] ^ COMMAND_WORD_KEY);
    out[len] = 0;
}

int32_t srvcon_ReadServerCommand(const uint8_t* p, int32_t n, uint8_t* code, char* line, int32_t cap)
{
    if (!line || cap <= 0) return -1;
    line[0] = 0;
    // The code, the text and its terminator, the text a whole line at most.
    if (!p || n < 2 || n > SRVCON_LINE || p[n - 1] != 0 || n - 1 > cap) return -1;
    // The text lies between the code in front and the zero at the end: a message of 5 bytes
    // carries 3 characters.
    memcpy(line, p + 1, (size_t)(n - 2));
    srvcon_DescrambleCommand((uint8_t*)line, n - 2);
    line[n - 2] = 0;
    // A byte that descrambles to 0 would end the text early. Such a message is refused, so the
    // text is as long as the message's size says.
    if ((int32_t)strlen(line) != n - 2) {
        line[0] = 0;
        return -1;
    }
    // Set only on success; after -1 the caller's value is unchanged.
    if (code) *code = p[0];
    return 0;
}

void server_OnServerCommand(void* user, const uint8_t* p, int32_t n)
{
    PlayerSlot* slot = (PlayerSlot*)user;
    if (!slot || !slot->inUse || slot->hostOwn || !p) return;
    const int32_t index = (int32_t)slot->playerNumber;
    if (index < 0 || index >= PLAYER_SLOTS) return;
    char line[SRVCON_LINE];
    uint8_t code = 0;
    if (srvcon_ReadServerCommand(p, n, &code, line, (int32_t)sizeof line) != 0) {
        sys_ErrLogF("Server: player %d sent a server command of %d bytes that does not read", (int)index, (int)n);
        return;
    }
    const uint8_t* entry = WordOfCode(ServerCommandWords, code);
    if (!entry) {
        sys_ErrLogF("Server: player %d sent a server command of unknown code %d", (int)index, (int)code);
        return;
    }
    char word[9];
    Keyword(entry, word);
    // The code stood for the keyword, so the line already begins with the password. Both ways in
    // share AdminCommand and with it the sender's limits. A known word other than ADMIN does
    // nothing.
    if (str_ICmp(word, "ADMIN") == 0) AdminCommand(slot, line);
}

// Swaps the leading keyword for the code that the client's table gives it. Returns 0 with nothing
// sent when the line starts with none of them.
int client_SendServerCommand(const char* line)
{
    if (!line) return 0;
    while (*line == ' ' || *line == '\t')
        line++;
    for (const uint8_t* entry : Client.commandWords) {
        if (entry[1] == 0) continue;
        char word[9];
        Keyword(entry, word);
        const size_t len = strlen(word);
        size_t i = 0;
        // Only the typed side is turned to capitals, so a keyword in the table has to be in
        // capitals to match.
        while (i < len && line[i] && toupper((unsigned char)line[i]) == (unsigned char)word[i])
            i++;
        // The whole word: "ADMINISTER" is not ADMIN with "ISTER" after it.
        if (i < len || (line[len] && line[len] != ' ' && line[len] != '\t')) continue;
        const char* rest = line + len;
        while (*rest == ' ' || *rest == '\t')
            rest++;
        uint8_t msg[1 + SRVCON_LINE];
        // Cut to leave room in msg for the code in front and the zero behind.
        const size_t text = strnlen(rest, SRVCON_LINE - 1);
        msg[0] = entry[0];
        memcpy(msg + 1, rest, text);
        srvcon_ScrambleCommand(msg + 1, (int32_t)text);
        // Put in after the scrambling, because srvcon_ReadServerCommand looks for a plain 0 in the
        // last byte.
        msg[1 + text] = 0;
        client_SendToServer(CS_SERVER_COMMAND, MSGD_RESEND, SRVCON_COMMAND_TRIES, msg, (int32_t)text + 2);
        return 1;
    }
    return 0;
}

static void ShowReplies(char* reply)
{
    for (char* q = reply; *q;) {
        char* end = strchr(q, '\n');
        if (end) *end = 0;
        console_AddMessage(q, -1, 0);
        if (!end) break;
        q = end + 1;
    }
}

int srvcon_HostLine(const char* line)
{
    char reply[SRVCON_REPLY];
    if (!srvcon_Run(-1, line, reply, sizeof reply)) return 0;
    ShowReplies(reply);
    return 1;
}

// DIRTYUPSTREAM [PRE | POST | n]: where the client's send step puts the
// older packet it sends again (before or after the new one) and how far back
// (0 off, at most 5).
static void DirtyUpstream(const char* arg)
{
    char text[64];
    if (!arg || !arg[0]) {
        console_AddMessage("Usage:  DIRTYUPSTREAM [ PRE | POST | 0....5 ]", -1, 0);
    } else if (str_ICmp(arg, "PRE") == 0 || str_ICmp(arg, "POST") == 0) {
        // Changes the mode alone; the depth set earlier stays.
        Client.redundancyPost = str_ICmp(arg, "POST") == 0 ? 1 : 0;
        console_AddMessage(
            Client.redundancyPost ? "DIRTYUPSTREAM set to POST mode" : "DIRTYUPSTREAM set to PRE mode", -1,
            0);
    } else {
        // Text without leading digits reads as 0 and turns the feature off, as -2 does; 7 is held
        // to 5.
        const long n = strtol(arg, nullptr, 10);
        Client.redundancyDepth = n < 1 ? 0 : n > 5 ? 5 : (int32_t)n;
        if (Client.redundancyDepth == 0) {
            console_AddMessage("DIRTYUPSTREAM turned off", -1, 0);
        } else {
            str_Format(text, sizeof text, "DIRTYUPSTREAM set to %ld", (long)Client.redundancyDepth);
            console_AddMessage(text, -1, 0);
        }
    }
}

// Tries the local switches first, then the words sent as they stand, then SERVER and the host's
// ADMIN, and last the keyword table. Returns 1 when the line has been dealt with and 0 when it was
// none of these, or outside a network game.
int srvcon_ClientLine(const char* line)
{
    if (!line || !NetGame) return 0;
    char buffer[SRVCON_LINE];
    char* w[2] = {};
    if (strnlen(line, SRVCON_LINE) >= SRVCON_LINE || msg_Tokenize(line, buffer, sizeof buffer, w, 2) < 1)
        return 0;
    const bool admin = str_ICmp(w[0], "ADMIN") == 0;
    if (str_ICmp(w[0], "DIRTYUPSTREAM") == 0) {
        DirtyUpstream(w[1]);
        return 1;
    }
    if (str_ICmp(w[0], "CLIENTDEBUGMESSAGELIST") == 0) {
        ClientServerNotesShown = !ClientServerNotesShown;
        console_AddMessage(ClientServerNotesShown ? "CLIENTDEBUGMESSAGELIST:  Enabled"
                                                  : "CLIENTDEBUGMESSAGELIST:  Disabled",
            -1, 0);
        return 1;
    }
    if (str_ICmp(w[0], "GETPLAYERLIST") == 0) {
        clstatus_StartPlayerDownload();
        return 1;
    }
    static const char* const kServerWords[] = { "UNITHELP", "SHOWUNIT", "SHOWUNITS", "CREATEUNIT", "JOINUNIT",
        "LEAVEUNIT", "GRANTUNITENTRY", "DISBANUNIT", "UNITCHAT", "BAN", "UNBAN" };
    for (const char* word : kServerWords) {
        if (str_ICmp(w[0], word) != 0) continue;
        // The identity bans are the host's, in internet games.
        const bool ban = str_ICmp(word, "BAN") == 0 || str_ICmp(word, "UNBAN") == 0;
        // A BAN that is turned down here still returns 1 below, so the line isn't tried as another
        // command.
        if (ban && ServerState.connectionType != 1)
            console_AddMessage("BAN only works in multiplayer zephyrnet games.", -1, 0);
        else if (ban && !LocalServer)
            console_AddMessage("You must be the server to BAN a player.", -1, 0);
        else
            client_SendToServer(
                CS_CONSOLE_LINE, MSGD_RELIABLE | MSGD_RESEND, -1, line, (int32_t)strlen(line) + 1);
        return 1;
    }
    if (str_ICmp(w[0], "SERVER") == 0) {
        // Only the text after SERVER is sent: SERVER ADMIN x BANS arrives as ADMIN x BANS, which
        // server_OnConsoleLine treats as an admin line from a player other than the host.
        const char* text = After(line, 1);
        client_SendToServer(CS_CONSOLE_LINE, MSGD_RELIABLE | MSGD_RESEND, -1, text, (int32_t)strlen(text) + 1);
        return 1;
    }
    // The word in the password's place is skipped unread, so ADMIN - BANS runs BANS.
    if (admin && LocalServer) {
        // The host's own player runs the commands without a password.
        if (!srvcon_HostLine(After(line, 2)))
            console_AddMessage("Unknown server command: try ADMIN - HELP.", -1, 0);
        return 1;
    }
    if (!client_SendServerCommand(line)) return 0;
    // Shown without the password.
    console_AddMessage("Server command sent.", -1, 0);
    return 1;
}

void srvcon_PollInput()
{
    if (s_inputEnded) return;
    char line[SRVCON_LINE];
    // At most eight lines a call, so a long piped input can't hold up the caller.
    for (int i = 0; i < 8; i++) {
        const int r = plat_ReadInputLine(line, sizeof line);
        // Below 0 the input has ended and this is remembered; 0 only means no line for now, and
        // the next call asks again.
        if (r < 0) s_inputEnded = true;
        if (r <= 0) return;
        char reply[SRVCON_REPLY];
        if (!srvcon_Run(-1, line, reply, sizeof reply)) {
            if (line[0]) printf("Unknown server command: try HELP.\n");
        } else {
            // Players' names reach the operator's terminal: no control
            // characters of theirs get to steer it.
            for (char* q = reply; *q;) {
                char* end = strchr(q, '\n');
                if (end) *end = 0;
                // Done one line at a time, after the newline that splits the reply has been found.
                str_MakePrintable(q);
                fputs(q, stdout);
                fputc('\n', stdout);
                if (!end) break;
                q = end + 1;
            }
        }
        // Brings the answer out at once even when the output is a pipe or a file, which the C
        // library would otherwise buffer.
        fflush(stdout);
    }
}
