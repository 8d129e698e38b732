// The downloaded game-over statistics: any payload is refused with an empty
// record or read into counts within the record, names terminated and at
// most 15 characters; what is read writes and reads back the same.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "mp/gostats.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static EndGameStats s, back;
    const int32_t n = size < 0x7FFFFFFF ? (int32_t)size : 0x7FFFFFFF;
    if (gostats_Read(data, n, &s) != 0) {
        if (s.playerCount != 0 || s.fieldCount != 0) abort();
        return 0;
    }
    if (s.fieldCount < 0 || s.fieldCount > ENDGAME_FIELDS || s.playerCount < 0
        || s.playerCount > ENDGAME_PLAYERS || s.teamRowCount < 0 || s.teamRowCount > ENDGAME_TEAM_ROWS)
        abort();
    for (int32_t i = 0; i < s.playerCount; i++)
        if (strnlen(s.rows[i].name, ENDGAME_NAME) >= ENDGAME_NAME) abort();
    static uint8_t out[8192];
    const int32_t w = gostats_Write(&s, out, sizeof out);
    if (w <= 0) abort();
    if (gostats_Read(out, w, &back) != 0 || memcmp(&back, &s, sizeof s) != 0) abort();
    return 0;
}
