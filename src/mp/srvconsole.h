// The dedicated server's command line: the operator types commands at the
// server's console (standard input), and a player who knows the server's
// admin password sends them from his console as CS_CONSOLE_LINE
// "ADMIN <password> <command>". Words are separated by blanks, double quotes
// group; command words ignore letter case:
//
//     PLAYERS                the players: number, name, address
//     KICK n  (PUNT n)       player n is told to leave at once
//     PUNT ALL               every player is told to leave
//     BAN n                  player n's address goes into "banned.txt"; he leaves
//     BANIP a.b.c.d [name]   an address into "banned.txt"
//     UNBANIP a.b.c.d        an address out of "banned.txt"
//     BANNAME name           a player name refused for this server run
//     BANS                   the banned addresses
//     BANID n                player n's online identity into "banlist.txt";
//                            he stays, his next join is refused
//     UNBANID n              player n's identity out of "banlist.txt"
//     BANIDS                 the banned identities
//     RESTART                game over now, no winner; the next game follows
//     SAY text               "Server: text" to every player
//     HELP                   these words
//
// Replies are lines of text: on the console, printed; for a player, SC_TEXT
// kind 3 to him. A player's password is never echoed nor logged.
//
// The limits belong to the sender's address, not to his slot: a player who
// leaves and joins again, in any slot, finds his address still shut out.
// After k wrong passwords in a row an address waits 5 s x 2^(k-1), at most
// a minute: 4 guesses in its first minute, then one a minute. A right one
// clears the count. Players without an address (the host's loopback) are
// kept by their network id.
#pragma once
#include <cstdint>

enum
{
    SRVCON_LINE = 256, // bytes of a command line at most, terminator included
    SRVCON_REPLY = 2048, // bytes of the replies to one command
    SRVCON_PASSWORD = 32, // bytes of the admin password, terminator included
    SRVCON_GAP_MS = 500, // a player's commands at most this often
    SRVCON_WRONG_MS = 5000, // and after a wrong password not for this long,
    SRVCON_WRONG_MAX_MS = 60000, // doubled for each further wrong one up to this
    SRVCON_WRONG_FORGET_MS = 600000, // wrong passwords older than this are forgotten
    SRVCON_SENDERS = 256, // senders whose limits are kept (the oldest make room)
    SRVCON_COMMAND_TRIES = 80, // sends of a CS_SERVER_COMMAND at most
};

// The password that remote commands need; empty (the default) turns remote
// commands off. Longer texts are refused (-1).
int32_t srvcon_SetPassword(const char* password);

// Runs one command line. fromSlot is the player's slot index (-1 for the
// server's own console): the replies go into reply (lines ended by '\n',
// cut to the room). 1 when the line was a command (done or refused with a
// reason in the reply), 0 for an empty line or an unknown word.
int32_t srvcon_Run(int32_t fromSlot, const char* line, char* reply, int32_t replyCap);

// CS_CONSOLE_LINE {text, NUL} from a player: the checks above, then the
// replies as SC_TEXT kind 3.
void server_OnConsoleLine(void* user, const uint8_t* p, int32_t n);
// Forgets the senders' rate limits and lock-outs (server start).
void srvcon_Reset();

// The typed console's offers (the game's console hooks):
// srvcon_ClientLine, on a player's machine: the client's own words, the
// unit and ban words and "SERVER <text>" (as CS_CONSOLE_LINE), then the
// server's command words (client_SendServerCommand; on the host, where the
// player is the operator, "ADMIN <command>" runs here); 1 when it took the
// line. srvcon_HostLine, on a server without a player: the command runs; 1
// when it was one. Both show the replies as game messages.
int srvcon_ClientLine(const char* line);
int srvcon_HostLine(const char* line);

// The server's command words as the configuration step gave them
// (Client.commandWords): leading blanks skipped, the first `length`
// characters of the line, upper-cased, against each word in table order.
// On the first match the word and the blanks after it are skipped and
// CS_SERVER_COMMAND {u8 the word's code, the rest scrambled
// (srvcon_ScrambleCommand), NUL} goes to the server. 1 when a word matched.
int client_SendServerCommand(const char* line);
// A command's text byte by byte: its two nibbles swapped, then XORed with
// SRVCON_COMMAND_KEY (whose swapped value is a control character, so no
// typed character becomes the terminator); and back.
enum { SRVCON_COMMAND_KEY = 0xF1 };
void srvcon_ScrambleCommand(uint8_t* p, int32_t n);
void srvcon_DescrambleCommand(uint8_t* p, int32_t n);
// Reads a CS_SERVER_COMMAND payload: its code and its text descrambled into
// line (cap bytes, terminated). 0, or -1 when it does not read (shorter than
// 2 bytes or longer than SRVCON_LINE, no terminator at its end, a NUL inside
// the text, or a text that does not fit cap).
int32_t srvcon_ReadServerCommand(const uint8_t* p, int32_t n, uint8_t* code, char* line, int32_t cap);
// CS_SERVER_COMMAND {u8 code, scrambled text, NUL} from a player: a code of
// the server's table whose word is ADMIN runs "<password> <command>" with
// the checks of the ADMIN console line; anything malformed is dropped and
// logged.
void server_OnServerCommand(void* user, const uint8_t* p, int32_t n);

// The console of a server without a player of its own: reads whatever
// whole lines are waiting on standard input (without blocking) and runs
// each, printing the replies. Nothing once standard input has ended.
void srvcon_PollInput();
