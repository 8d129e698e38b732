// Match-information unpacking: any message is refused with the record left
// invalid, or unpacked into a record whose names are terminated and whose
// conditions are at most 8 of known kinds; that record packs and unpacks to
// the same fields, also through buffers too small for all of it.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "mission/match.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MatchInfo m;
    if (match_Unpack(&m, data, size) != 0) {
        if (m.valid) abort();
        return 0;
    }
    if (strnlen(m.serverName, sizeof m.serverName) >= sizeof m.serverName
        || strnlen(m.missionName, sizeof m.missionName) >= sizeof m.missionName
        || m.conditionCount < 0 || m.conditionCount > MATCH_CONDITIONS)
        abort();
    for (int32_t i = 0; i < m.conditionCount; i++)
        if (m.conditions[i].kind > MATCH_KIND_MAX) abort();
    uint8_t buf[MATCH_PACKED_MAX];
    size_t n = 0;
    if (match_Pack(&m, buf, sizeof buf, &n) != 0) abort();
    MatchInfo back;
    if (match_Unpack(&back, buf, n) != 0) abort();
    if (strcmp(back.serverName, m.serverName) != 0 || strcmp(back.missionName, m.missionName) != 0
        || back.gameType != m.gameType || back.maxPlayers != m.maxPlayers || back.elapsed != m.elapsed
        || memcmp(back.vars, m.vars, sizeof m.vars) != 0 || back.conditionCount != m.conditionCount)
        abort();
    size_t small = size % (n + 1);
    size_t got = 0;
    match_Pack(&m, buf, small, &got);
    if (got > small) abort();
    return 0;
}
