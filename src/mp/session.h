// What server and clients agree on while a mission starts: the session
// record (filled by the server, fetched by a client as the 176-byte settings
// block) and the server info text (server name, mission name, game type and
// the host's message, fetched as the server's data block). Also the start of
// the local game server that the front end runs before every game.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/bytebuf.h"

enum
{
    SESSION_KEY_BYTES = 32,
    SESSION_TEXT = 32,
    SESSION_RECORD_BYTES = 176, // 44 words on the wire
    SESSION_MAX_PLAYERS = 51,
    SESSION_CLIENT_FLAGS = 0x4204, // the flags a machine that does not host records
};

struct SessionInfo
{
    uint8_t key[SESSION_KEY_BYTES];
    uint32_t value; // 1..65535
    int32_t maxPlayers;
    int32_t gameType;
    int32_t flags;
    char serverName[SESSION_TEXT];
    char missionFile[SESSION_TEXT];
    char missionTitle[SESSION_TEXT];
    uint8_t secondKey[SESSION_KEY_BYTES];
};
static_assert(sizeof(SessionInfo) == SESSION_RECORD_BYTES, "the session record is 44 words");

// The mission's session record (filled at every mission start).
extern SessionInfo Session;
// The flags the front end published for its hosted session; a host's
// session record carries them.
extern int32_t HostSessionFlags;

// The record in its wire form, field by field, little-endian.
void session_Write(const SessionInfo* s, uint8_t out[SESSION_RECORD_BYTES]);
// 0, or -1 when fewer than 176 bytes are given (the record is then cleared).
// Every text comes back terminated (at most 31 characters).
int32_t session_Read(const uint8_t* data, size_t size, SessionInfo* out);

// Clears the record, then on the server fills it from the clock, the library
// generator and the host settings, hands it to the server's settings block
// and counts the session; on a client asks the server for it (message 57)
// and waits (see game_RequestSessionSettings). Results as that wait's; 0 on
// the server.
int32_t game_InitSessionInfo(SessionInfo* s);

// ---- the server info text ---------------------------------------------------------------
// Entries of a NUL-terminated key, a u32 length and that many bytes:
// "SERVERNAME" and "MISSIONNAME" and "CUSTOMTEXT" hold NUL-terminated texts,
// "GAMETYPE" an int32.
enum
{
    INFO_SERVER_NAME = 32, // kept: 31 characters
    INFO_MISSION_NAME = 64, // 63
    INFO_CUSTOM_TEXT = 512, // 511
    INFO_SERVER_NAME_READ = 1024, // the server name's NUL must come within this
    INFO_GAME_TYPE_MAX = 8,
};
struct ServerInfoText
{
    char serverName[INFO_SERVER_NAME];
    char missionName[INFO_MISSION_NAME];
    int32_t gameType; // 0..8
    char customText[INFO_CUSTOM_TEXT];
};
// The client's copy of the server's text, as bytes and as parsed.
extern ByteBuffer ClientInfoBytes;
extern ServerInfoText ServerInfo;

// Writes the text of the running game into the buffer (emptied first): the
// host's server name, the mission's title in game type 2 and its file name
// otherwise, the game type and the host's message. 0, or -1 without memory.
int32_t server_BuildInfoText(ByteBuffer* b);
// Writes the four entries of a text (its texts must be terminated).
int32_t server_WriteInfoText(ByteBuffer* b, const ServerInfoText* t);
// Reads a text into out (cleared first). Entries of other keys are skipped by
// their length. An entry whose length runs past the end stops the reading; one
// whose text lacks its NUL, or a game type shorter than 4 bytes, is skipped.
// Returns the entries taken, or -1 when any entry was refused (the entries
// before it, and the good ones after a skipped one, are kept).
int32_t client_ReadInfoText(const uint8_t* data, size_t size, ServerInfoText* out);
// The same over a buffer, into ServerInfo.
int32_t client_ParseInfoText(const ByteBuffer* b);
// Clears the parsed fields.
void client_ClearInfoText();

// Results of the waits for the server's answers.
enum
{
    SESSION_WAIT_DONE = 0,
    SESSION_WAIT_ABORTED = 1, // the loading abort flag, or Escape (which sets it)
    SESSION_WAIT_DROPPED = 2, // the connection to the server is gone
};
// The server copies its own text; a client asks for it (message 51) and
// waits. Either way the copy is parsed; without an answer the parsed fields
// are cleared. The wait's result (0 on the server).
int32_t game_FetchServerInfo();
// The client's side of both: asks and waits. The client send step runs at the
// start and whenever more than 50 ms have passed since its last run; between
// them window messages are pumped and packets received, until the answer is
// whole, the loading abort flag is set, Escape is read (it sets the flag) or
// the connection drops. Also run by a host's own client over the loopback.
int32_t game_RequestServerInfo();
int32_t game_RequestSessionSettings(SessionInfo* s);

// The front end's start of a game: the client's join counters and the session
// counter start over, the game server starts, and a machine that runs the
// server starts its status reports.
void game_StartLocalServer();
