// The identity ban list: the online-service identity texts (PCIDs) a host
// refuses, each with an optional player name, kept in "banlist.txt" in the
// program's directory. Read when an internet server that requires the online
// login starts; changed by the BAN and UNBAN commands; consulted when a
// player joins (his identity comes with his connect data).
//
// "banlist.txt" is text with CR LF line ends: a fixed header of comment
// lines, a "VERSION 1" line, then one line per entry in list order:
//
//     BAN "A-KD-PLRVUE" "Brackenfox"
//     BAN "A-TG-NHSWOB"
//
// Reading: "//" outside quotes starts a comment; blanks separate words and
// double quotes group them (an empty pair is an empty word); VERSION (any
// case) sets the version, only 1 is accepted; every BAN line (any case)
// whose second word is not empty adds {second word, third word or ""}.
#pragma once
#include <cstdint>

#define BANLIST_FILE "banlist.txt"

enum
{
    BANLIST_TEXT = 32, // bytes of an identity or a name, terminator included
    BANLIST_MAX = 1024, // entries a list holds at most
    BANLIST_LINE = 256, // bytes of a line the reader splits at
};

struct BanList;
struct BanEntry
{
    BanList* list;
    BanEntry* prev;
    BanEntry* next;
    char identity[BANLIST_TEXT];
    char name[BANLIST_TEXT];
};
struct BanList
{
    BanEntry* first;
    BanEntry* last;
    int32_t count;
};

BanList* banlist_New();
// Frees every entry and the list; *list becomes null.
void banlist_Free(BanList** list);
// Appends {identity, name} (name may be null: ""). Null for an empty or
// too long identity, or a full list; a name too long is cut.
BanEntry* banlist_Add(BanList* list, const char* identity, const char* name);
// The entry of an identity, letter case ignored; null when none.
BanEntry* banlist_Find(const BanList* list, const char* identity);
// Unlinks and frees the entry; *entry becomes null.
void banlist_Remove(BanEntry** entry);

// One line of text: copies it into line (room bytes, at least 2) and sets
// *rest past it. A line ends at LF or CR LF; a lone CR ends the line and is
// consumed; a line longer than room - 1 is split, its rest coming as the
// next line. The characters consumed, -2 at the end of the text, -1 for bad
// arguments.
int32_t banlist_NextLine(const char* text, const char** rest, char* line, int32_t room);
// A whole file's text (size bytes, need not be terminated): the list, or
// null when it has no "VERSION 1" line.
BanList* banlist_Parse(const char* text, int32_t size);
// The file's text (header and entries, CR LF ends) into out: its length, or
// -1 when it does not fit cap.
int32_t banlist_Format(const BanList* list, char* out, int32_t cap);
// The file: the list, or null when it cannot be read or is no version 1.
BanList* banlist_Read(const char* fileName);
// Writes the file whole (temporary file, then renamed over the old one):
// 0, or -1 (the old file stays).
int32_t banlist_Write(const BanList* list, const char* fileName);

// ---- the server's list ----
// Loaded by server start in an internet game whose host requires the online
// login (null otherwise): the file, or an empty list written out with its
// header when the file is missing or not version 1.
extern BanList* ServerBanList;
void server_LoadBanList();
void server_FreeBanList();
// The join check's question: 1 when the loaded list holds the identity.
int32_t server_IdentityBanned(const char* identity);

// The host's BAN n and UNBAN n: the answer line into reply (room cap). BAN
// adds the player's identity with his name and writes the file; the player
// stays in the game, his next join is refused. 0 when done, -1 with the
// reason in reply.
int32_t server_BanIdentity(int32_t playerNumber, char* reply, int32_t cap);
int32_t server_UnbanIdentity(int32_t playerNumber, char* reply, int32_t cap);
