// The reversible byte scrambler of the multiplayer status report: the report
// text is scrambled in place under a short key text before it is sent to the
// online service, which undoes it with the same key.
#pragma once
#include <cstdint>

// The key the status report is scrambled with (seven characters).
#define MET_STATUS_KEY "Kq7vR2x"

// The 16-bit generator x -> x * MET_MULTIPLIER + 1 and the addend folded into
// the seed. Both sides of the report must agree on them.
enum : uint32_t
{
    MET_MULTIPLIER = 25173,
    MET_ADDEND = 13849,
};

// Scrambles len bytes of buf in place under key (not null). Null for a null
// buffer, buf itself when len < 1, else the address just past the buffer.
char* met_ScrambleText(char* buf, int len, const char* key);
// Undoes met_ScrambleText with the same key; the same results.
char* met_DescrambleText(char* buf, int len, const char* key);
