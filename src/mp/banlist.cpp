/*
 * Keeps a server's list of banned player identities in memory and in a text file. The text is cut
 * into lines, each line into words, and the BAN lines become entries of a linked list; writing
 * goes the other way, with a fixed header in front. The server functions at the end work on the
 * shared ServerBanList, which server_LoadBanList must fill before the ban and unban commands do
 * anything. Both commands change the list in memory first and then rewrite the whole file from it.
 */
#include "mp/banlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errlog.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "core/str.h"
#include "mp/dlist.h"
#include "mp/server.h"
#include "platform/files/files.h"

// Null while no ban list is in force: CommandTarget then refuses BAN and UNBAN, and
// server_IdentityBanned finds nobody banned.
BanList* ServerBanList;

namespace {

// Written in front of the entries on each save. The "//" and empty lines give no words when read
// back, so the BAN examples among them add no entry, but "VERSION 1" is data: banlist_Parse
// discards a list without it.
const char* const kHeader[] = {
    "//---------------------------------------------------",
    "// Tarvelink Ban List File",
    "//---------------------------------------------------",
    "",
    "// This file contains a list of PCID's (Public Customer ID's)",
    "// that you, as a game server host, chose to exclude from",
    "// joining your game server.",
    "//",
    "// This file loads into memory when the game is run, and",
    "// is modified by the game server when people are BANNED or UNBANNED using",
    "// the BAN and UNBAN commands on the ~ command line in the game.",
    "//",
    "// Do not modify this file while the game is running!",
    "//",
    "// You must run your server as a ZEPHYRNET server with the REQUIRES ZEPHYRNET LOGIN",
    "// feature turned on for this ban list to operate.",
    "",
    "",
    "VERSION 1",
    "",
    "",
    "// Usage:  BAN \"<pcid goes here>\" \"<optional player name>\"",
    "//",
    "// Example:",
    "// BAN \"A-KD-PLRVUE\" \"Brackenfox\"",
    "// BAN \"A-TG-NHSWOB\"",
    "",
};

enum
{
    kWords = 4, // a line's words that matter: BAN, identity, name
    kFileMax = 1 << 20, // bytes of a "banlist.txt" read at most
};

// Splits a line into at most kWords words, each copied into words[i]: blanks
// separate, double quotes group (an empty pair is an empty word, an open
// quote runs to the end of the line), "//" outside quotes ends the line.
// The count.
int32_t SplitWords(const char* line, char words[kWords][BANLIST_LINE])
{
    int32_t count = 0;
    const char* p = line;
    // As an example, BAN "A B" x // y gives the three words BAN, A B and x. A word too long for
    // its buffer is cut, but its remaining characters are still consumed, so they don't turn up as
    // a further word.
    while (*p && count < kWords) {
        while (*p == ' ' || *p == '\t')
            p++;
        // Tested after the blanks are skipped, so trailing blanks don't add an empty word.
        if (!*p || (p[0] == '/' && p[1] == '/')) break;
        char* w = words[count++];
        int32_t n = 0;
        if (*p == '"') {
            for (p++; *p && *p != '"'; p++)
                if (n < BANLIST_LINE - 1) w[n++] = *p;
            if (*p) p++;
        } else {
            // A bare word also ends at a quote or at "//": BAN"x" is two words, and a//b leaves
            // only a, since the next pass stops at the slashes.
            for (; *p && *p != ' ' && *p != '\t' && *p != '"' && !(p[0] == '/' && p[1] == '/'); p++)
                if (n < BANLIST_LINE - 1) w[n++] = *p;
        }
        w[n] = 0;
    }
    return count;
}

bool Fits(const char* text)
{
    // Strictly less, to leave room for the NUL. An identity that is too long is refused and not
    // cut, because two long ones with the same start would otherwise become the same entry.
    return strlen(text) < BANLIST_TEXT;
}

// Player number n of the host's table for BAN and UNBAN: the slot, or null
// with the reason in reply (none without a reply buffer).
PlayerSlot* CommandTarget(int32_t n, const char* verb, char* reply, int32_t cap)
{
    // Both callers use reply, cap and ServerBanList unchecked once they get a slot back, so these
    // tests must come first.
    if (!reply || cap <= 0) return nullptr;
    reply[0] = 0;
    if (!ServerBanList) {
        str_Copy(reply, (size_t)cap, "No identity ban list: the server does not require the online login.");
        return nullptr;
    }
    const PlayerTable* t = ServerPlayerTable;
    const int32_t count = t ? t->count : 0;
    // With a count of 8, the numbers -1 and 9 are out of range, while 8 itself passes here and
    // gets "doesn't exist" from the next test.
    if (n < 0 || n > count) {
        str_Format(reply, (size_t)cap, "Player number %ld out of range.", (long)n);
        return nullptr;
    }
    PlayerSlot* s = n < count ? server_SlotByIndex(n) : nullptr;
    if (!s) {
        str_Format(reply, (size_t)cap, "Player #%ld doesn't exist.", (long)n);
        return nullptr;
    }
    if (!s->inUse) {
        str_Format(reply, (size_t)cap, "Player #%ld not used.", (long)n);
        return nullptr;
    }
    if (s->hostOwn) {
        str_Format(reply, (size_t)cap, "Cannot %s the host player.", verb);
        return nullptr;
    }
    if (!s->identity[0]) {
        str_Format(reply, (size_t)cap, "Player #%ld \"%s\" doesn't have a PCID.", (long)n, s->name);
        return nullptr;
    }
    return s;
}

// A quote or a line end would make the written line read as something else.
bool Plain(const char* identity)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // taken for control characters.
    for (const char* c = identity; *c; c++)
        if (*c == '"' || (unsigned char)*c < 0x20) return false;
    return true;
}

} // namespace

BanList* banlist_New()
{
    return (BanList*)calloc(1, sizeof(BanList));
}

void banlist_Free(BanList** list)
{
    if (!list || !*list) return;
    // The successor is read before the entry is freed. The caller's pointer ends up null, so a
    // second call does nothing.
    for (BanEntry* e = (*list)->first; e;) {
        BanEntry* next = e->next;
        free(e);
        e = next;
    }
    free(*list);
    *list = nullptr;
}

// Returns null for an identity that is empty, too long or not plain, for a full list and when
// memory runs out. It doesn't look for duplicates; server_BanIdentity calls banlist_Find first for
// that. The BANLIST_MAX limit also bounds the text that banlist_Write has to hold in its fixed
// buffer.
BanEntry* banlist_Add(BanList* list, const char* identity, const char* name)
{
    if (!list || !identity || !identity[0] || !Fits(identity) || !Plain(identity) || list->count >= BANLIST_MAX)
        return nullptr;
    BanEntry* e = (BanEntry*)calloc(1, sizeof(BanEntry));
    if (!e) return nullptr;
    e->list = list;
    str_Copy(e->identity, sizeof e->identity, identity);
    str_Copy(e->name, sizeof e->name, name ? name : "");
    // A name is repaired where an identity would be refused: lookups compare identities only, so
    // changing the name can't change who is banned.
    for (char* c = e->name; *c; c++)
        if (*c == '"' || (unsigned char)*c < 0x20) *c = '\'';
    dlist_Append(list->first, list->last, e);
    list->count++;
    return e;
}

BanEntry* banlist_Find(const BanList* list, const char* identity)
{
    if (!list || !identity) return nullptr;
    for (BanEntry* e = list->first; e; e = e->next)
        if (str_ICmp(e->identity, identity) == 0) return e;
    return nullptr;
}

void banlist_Remove(BanEntry** entry)
{
    if (!entry || !*entry) return;
    BanEntry* e = *entry;
    // The entry's own link to its list is what lets a caller remove it without naming the list.
    // Unlinking has to come before the free, as it needs the entry's neighbours.
    if (BanList* l = e->list) {
        dlist_Unlink(l->first, l->last, e);
        l->count--;
    }
    free(e);
    *entry = nullptr;
}

// Returns the bytes consumed, line end included, -1 for bad arguments and -2 at the end of the
// text. "AB\r\nC" gives the line AB and returns 4; an empty line still returns 1 or 2. A room of
// at least 2 means that each successful call moves forward, so a caller's loop ends.
int32_t banlist_NextLine(const char* text, const char** rest, char* line, int32_t room)
{
    if (!text || !rest || !line || room < 2) return -1;
    if (!*text) return -2;
    int32_t n = 0, used = 0;
    while (text[used] && text[used] != '\n' && text[used] != '\r' && n < room - 1)
        line[n++] = text[used++];
    line[n] = 0;
    // A line too long for the room stops before its end: the rest comes next.
    if (text[used] == '\r') {
        used++;
        if (text[used] == '\n') used++;
    } else if (text[used] == '\n')
        used++;
    *rest = text + used;
    return used;
}

BanList* banlist_Parse(const char* text, int32_t size)
{
    if (!text || size < 0 || size > kFileMax) return nullptr;
    // The text as a terminated copy: a NUL inside ends it.
    char* copy = (char*)malloc((size_t)size + 1);
    if (!copy) return nullptr;
    memcpy(copy, text, (size_t)size);
    copy[size] = 0;
    BanList* list = banlist_New();
    int32_t version = 0;
    const char* at = copy;
    char line[BANLIST_LINE];
    // If banlist_New failed, the loop is skipped, version stays 0 and the function returns null
    // through banlist_Free, which accepts a null list.
    while (list && banlist_NextLine(at, &at, line, sizeof line) >= 0) {
        static char w[kWords][BANLIST_LINE];
        const int32_t count = SplitWords(line, w);
        // The version line may stand anywhere, and the last one read counts. A missing or
        // non-numeric version becomes 0, which drops the list after the loop.
        if (count >= 1 && str_ICmp(w[0], "VERSION") == 0)
            version = count >= 2 ? atoi(w[1]) : 0;
        else if (count >= 2 && str_ICmp(w[0], "BAN") == 0 && w[1][0]) {
            if (!Fits(w[1]))
                sys_WarnF(
                    "\"%s\": an identity of %d characters passed over", BANLIST_FILE, (int)strlen(w[1]));
            else if (!Plain(w[1]))
                sys_WarnF("\"%s\": the identity \"%s\" holds a control character: passed over", BANLIST_FILE, w[1]);
            else if (!banlist_Add(list, w[1], count >= 3 ? w[2] : ""))
                break; // full
        }
    }
    free(copy);
    if (version != 1) banlist_Free(&list);
    return list;
}

int32_t banlist_Format(const BanList* list, char* out, int32_t cap)
{
    if (!list || !out || cap <= 0) return -1;
    int32_t used = 0;
    auto put = [&](const char* line) {
        const int32_t n = (int32_t)strlen(line);
        // The comparison keeps a byte for the NUL: an empty line needs a cap of 3. Once a line
        // doesn't fit, used stays -1 and later calls do nothing, so the result is the whole text
        // or -1.
        if (used < 0 || used + n + 2 >= cap) {
            used = -1;
            return;
        }
        memcpy(out + used, line, (size_t)n);
        used += n;
        out[used++] = '\r';
        out[used++] = '\n';
        out[used] = 0;
    };
    out[0] = 0;
    for (const char* h : kHeader)
        put(h);
    char line[2 * BANLIST_TEXT + 16];
    for (const BanEntry* e = list->first; e && used >= 0; e = e->next) {
        // Both texts came from a player: the file holds them as text, and a
        // quote of their own would end the quoted word early.
        char identity[BANLIST_TEXT], name[BANLIST_TEXT];
        str_Printable(identity, sizeof identity, e->identity);
        str_Printable(name, sizeof name, e->name);
        for (char* t = identity; *t; t++)
            if (*t == '"') *t = '?';
        for (char* t = name; *t; t++)
            if (*t == '"') *t = '?';
        // An entry without a name is written with one quoted word; banlist_Parse then sees two
        // words and gives it an empty name again.
        if (name[0])
            str_Format(line, sizeof line, "BAN \"%s\" \"%s\"", identity, name);
        else
            str_Format(line, sizeof line, "BAN \"%s\"", identity);
        put(line);
    }
    return used;
}

BanList* banlist_Read(const char* fileName)
{
    if (!fileName) return nullptr;
    FILE* f = plat_FOpen(fileName, "rb");
    if (!f) return nullptr;
    const int64_t size = plat_StreamSize(f);
    // The extra byte keeps the request above zero for an empty file, as malloc(0) may return null.
    char* data = size >= 0 && size <= kFileMax ? (char*)malloc((size_t)size + 1) : nullptr;
    const bool read = data && fread(data, 1, (size_t)size, f) == (size_t)size;
    fclose(f);
    if (size > kFileMax) sys_WarnF("\"%s\" of %lld bytes is too long to read", fileName, (long long)size);
    // Null stands for a file that can't be opened, is too long or is read short, as well as for
    // text that banlist_Parse turns down.
    BanList* list = read ? banlist_Parse(data, (int32_t)size) : nullptr;
    free(data);
    return list;
}

int32_t banlist_Write(const BanList* list, const char* fileName)
{
    // The header, and a line of at most 2 x 31 + 12 characters an entry.
    static char text[2048 + BANLIST_MAX * (2 * BANLIST_TEXT + 16)];
    if (!fileName) return -1;
    // The text is complete before the file is touched, so a list that can't be formatted leaves
    // the file as it was.
    const int32_t n = banlist_Format(list, text, sizeof text);
    if (n < 0) return -1;
    return plat_WriteFileReplacing(fileName, text, (size_t)n) == 0 ? 0 : -1;
}

void server_LoadBanList()
{
    server_FreeBanList();
    // The old list is already gone here, so when these conditions don't hold ServerBanList stays
    // null and the ban commands are off.
    if (!LocalServer || !NetGame || ServerState.connectionType != 1
        || !GameSettings.hostrequireszephyrnetlogin)
        return;
    ServerBanList = banlist_Read(BANLIST_FILE);
    if (ServerBanList) return;
    // A new empty list is saved at once, which gives the host a file with the header and its usage
    // notes. If the save fails, the list still works in memory.
    ServerBanList = banlist_New();
    if (ServerBanList && banlist_Write(ServerBanList, BANLIST_FILE) != 0)
        sys_ErrLogF("Server: \"%s\" could not be written", BANLIST_FILE);
}

void server_FreeBanList()
{
    banlist_Free(&ServerBanList);
}

int32_t server_IdentityBanned(const char* identity)
{
    return banlist_Find(ServerBanList, identity) ? 1 : 0;
}

int32_t server_BanIdentity(int32_t n, char* reply, int32_t cap)
{
    PlayerSlot* s = CommandTarget(n, "BAN", reply, cap);
    if (!s) return -1;
    // An identity already on the list gets no second entry, yet the file is written again and the
    // reply is the same as for a new ban.
    if (!banlist_Find(ServerBanList, s->identity) && !banlist_Add(ServerBanList, s->identity, s->name))
        return -1;
    // A failed save is only logged: the command still succeeds, since the list in memory is what
    // server_IdentityBanned asks.
    if (banlist_Write(ServerBanList, BANLIST_FILE) != 0)
        sys_ErrLogF("Server: \"%s\" could not be written; the ban holds for this run", BANLIST_FILE);
    str_Format(reply, (size_t)cap, "Banned Player #%ld \"%s\".", (long)n, s->name);
    return 0;
}

int32_t server_UnbanIdentity(int32_t n, char* reply, int32_t cap)
{
    PlayerSlot* s = CommandTarget(n, "UNBAN", reply, cap);
    if (!s) return -1;
    BanEntry* e = banlist_Find(ServerBanList, s->identity);
    if (!e) {
        str_Format(reply, (size_t)cap,
            "Player #%ld \"%s\" with PCID of \"%s\" doesn't appear in your banned list.", (long)n, s->name,
            s->identity);
        return -1;
    }
    // This frees the entry and sets e to null, so the reply below takes the name from the player's
    // slot.
    banlist_Remove(&e);
    if (banlist_Write(ServerBanList, BANLIST_FILE) != 0)
        sys_ErrLogF("Server: \"%s\" could not be written", BANLIST_FILE);
    str_Format(reply, (size_t)cap, "Unbanned Player #%ld \"%s\".", (long)n, s->name);
    return 0;
}
