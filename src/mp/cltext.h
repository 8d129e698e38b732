// The client's texts from the server: chat and server lines with their sound
// codes, the numbered canned event messages (kills, flags, zones, blocks),
// join and leave notices, names and waypoints from other players, mission
// dialogs and the alert. Every line goes to one of the console's two logs.
#pragma once
#include <cstddef>
#include <cstdint>

struct Dcb;

enum
{
    EVENT_MESSAGE_BYTES = 7,
    EVENT_PERSON_NONE = 255, // a person index byte that names nobody
    CLTEXT_BUFFER = 512, // the shared template buffer, with its NUL
    CLTEXT_LINE_TIME = 930, // updates a line stays on screen
};

// Colours of the canned lines and notices (ARGB).
enum : uint32_t
{
    CLTEXT_WHITE = 0xFFFFFFFFu,
    CLTEXT_GREY = 0xFFAFAFAFu,
    CLTEXT_RED = 0xFFFF0000u,
    CLTEXT_BLUE = 0xFF00AFFFu,
    CLTEXT_YELLOW = 0xFFFFFF00u,
    CLTEXT_PINK = 0xFFFF027Fu,
    CLTEXT_CYAN = 0xFF008CEEu,
};

// SC_EVENT_MESSAGE (25): {u8 kind, u8 sender person, u8 target person,
// i16 value A, i16 value B}. The person bytes are read unsigned: 255 (what an
// older server's -1 looks like) and anything past the people pool name
// nobody.
struct EventMessage
{
    uint8_t kind;
    uint8_t sender;
    uint8_t target;
    int16_t valueA, valueB;
};
int32_t cltext_WriteEventMessage(const EventMessage* m, uint8_t* out, int32_t cap);
// 0, or -1 for fewer than 7 bytes.
int32_t cltext_ReadEventMessage(const uint8_t* p, int32_t n, EventMessage* m);

// SC_PLAYER_NOTICE (47): {u8 event, text name, u8 team}.
enum
{
    NOTICE_NAME = 32
};
struct PlayerNoticeMsg
{
    uint8_t event; // 1 joined, 2 left
    char name[NOTICE_NAME];
    uint8_t team;
};
int32_t cltext_WritePlayerNotice(const PlayerNoticeMsg* m, uint8_t* out, int32_t cap);
int32_t cltext_ReadPlayerNotice(const uint8_t* p, int32_t n, PlayerNoticeMsg* m);

// SC_DIALOG (36): {text dialog name, i16 value}.
enum
{
    DIALOG_NAME = 32
};
struct DialogMsg
{
    char name[DIALOG_NAME];
    int16_t value;
};
int32_t cltext_WriteDialog(const DialogMsg* m, uint8_t* out, int32_t cap);
int32_t cltext_ReadDialog(const uint8_t* p, int32_t n, DialogMsg* m);

// ---- templates -------------------------------------------------------------------

// Replaces every occurrence of `key` (letter case ignored) in `text` with
// `value` (NULL counts as ""), in place, never past `cap` bytes (a
// replacement that would not fit is cut, and so is the text behind it).
// Returns the number of replacements.
int32_t client_ExpandTemplate(char* text, size_t cap, const char* key, const char* value);
// Copies the template into the client's shared text buffer with "$A" and
// "$B" replaced by the two names (NULL = ""); the buffer's text, valid until
// the next call.
const char* client_FormatNames(const char* tmpl, const char* a, const char* b);
// The name a canned line shows for a person: his name, or the "Client" text
// "STRCLI01" for none.
const char* client_PersonName(const Dcb* person);
// Takes the sound codes (byte 7 and two hexadecimal digits) out of the text
// and plays them: 0 the first notice sound, 1 and 2 the second. A code cut
// short by the end of the text goes with what follows it. Non-zero when a
// code was found.
int32_t client_ApplyTextCodes(char* text);

// ---- canned event messages -----------------------------------------------------------

// What a canned message becomes: its line (empty = nothing shown), its colour
// and the sounds it asks for. Filled by cltext_Canned, which the handler then
// acts on; a test can read it directly.
struct CannedLine
{
    const char* key; // the "Canned Msg" key, NULL for none
    char text[CLTEXT_BUFFER];
    uint32_t colour;
    int32_t show; // 1 the line goes to the game-message log
    int32_t flagSounds; // kinds 19-21: the flag event sounds
    int32_t zoneTeam; // kinds 41-44: the team the zone sounds are for (1 or 2), else 0
};
// The host's display option: 0 drops canned lines that do not involve the
// local player.
extern int32_t ClientShowOthers;
void cltext_Canned(const EventMessage* m, CannedLine* out);

// ---- handlers (server-to-client catalogue rows) -------------------------------------

void client_OnText(void* user, const uint8_t* p, int32_t n);
void client_OnEventMessage(void* user, const uint8_t* p, int32_t n);
void client_OnPlayerNotice(void* user, const uint8_t* p, int32_t n);
void client_OnPersonName(void* user, const uint8_t* p, int32_t n);
void client_OnWaypoint(void* user, const uint8_t* p, int32_t n);
void client_OnDialog(void* user, const uint8_t* p, int32_t n);
void client_OnAlert(void* user, const uint8_t* p, int32_t n);

// The server-notes list that SC_TEXT kind 9 adds to (newest last; the oldest
// goes when it is full). Each note keeps the tick it came at and a serial
// number counted from 1; the console word CLIENTDEBUGMESSAGELIST switches
// their display, which the reset switches on.
enum
{
    SERVER_NOTES = 16,
    SERVER_NOTE_TEXT = 128,
    SERVER_NOTE_LIFE_MS = 8000,
};
struct ServerNote
{
    uint32_t tick; // ms
    uint32_t serial;
    char text[SERVER_NOTE_TEXT];
};
extern ServerNote ClientServerNotes[SERVER_NOTES];
extern int32_t ClientServerNoteCount;
extern uint32_t ClientServerNoteSerial;
extern int32_t ClientServerNotesShown;
// Per frame while shown: drops the oldest note once it is older than 8 s,
// then draws each as "%5.5ld : %s" (serial, text) at x 32, y 100 + 16 x its
// place on the 1024 x 768 screen.
void cltext_DrawServerNotes();

// The local player's alert (SC_ALERT).
extern int32_t ClientAlertValue;
extern int32_t ClientAlertFlag;

// The server's debug orders to the local player's body (no server of ours
// sends them; a client obeys its server in this as in everything):
// SC_DEBUG_COMMAND {text}: "GOTO x y z" (exactly four words, the numbers raw
// 16.16 values) moves the body. SC_POOF {u32 on}: on hides the player ("!Poof!"),
// off shows the body again ("!Unpoof!"). SC_TELEPORT {u32 ok, u32 x, y, z,
// yaw, pitch, roll}: ok moves and turns the body ("!Presto!"), 0 only says
// "!Fizzle!". Each line is a game message.
void client_OnDebugCommand(void* user, const uint8_t* p, int32_t n);
void client_OnPoof(void* user, const uint8_t* p, int32_t n);
void client_OnTeleport(void* user, const uint8_t* p, int32_t n);
enum
{
    DEBUG_COMMAND_TEXT = 128, // bytes of a SC_DEBUG_COMMAND text at most
};
// The hide flag SC_POOF sets, reported in CS_ENVIRONMENT_REPORT.
extern uint32_t ClientHideFlag;

// Clears the notes, waypoints and alert (a new session).
void cltext_Reset();
