// Seeds of the fuzz targets of the server's checks on client reports: a
// player's reports through the packet intake, and the connect data of a
// joining player with its identity.
#pragma once
#include <cstring>
#include <filesystem>
#include <string>

#include "core/bytes.h"
#include "mp/clientcheck.h"
#include "mp/msgids.h"
#include "mp/pubid.h"
#include "mp/reportcheck.h"
#include "mp/scobject.h"
#include "world/dcb.h"
#include "toolsupport.h"

namespace checkseeds {

inline std::string Record(uint8_t id, const uint8_t* payload, int32_t length)
{
    uint8_t head[3] = { id, (uint8_t)length, (uint8_t)(length >> 8) };
    return std::string((const char*)head, 3) + std::string((const char*)payload, (size_t)length);
}

inline std::string Position(uint32_t stamp, int32_t x, int32_t y, int32_t z)
{
    uint8_t b[16];
    le_PutU32(b, stamp);
    le_PutU32(b + 4, (uint32_t)x);
    le_PutU32(b + 8, (uint32_t)y);
    le_PutU32(b + 12, (uint32_t)z);
    return Record(CS_POSITION_REPORT, b, 16);
}

inline bool WriteSeeds(const std::string& root)
{
    std::error_code ec;
    const std::string rc = root + "/reportcheck_fuzz", id = root + "/connectid_fuzz";
    std::filesystem::create_directories(rc, ec);
    std::filesystem::create_directories(id, ec);
    bool ok = true;

    // A walk, a run that is too fast, a step and a stamp going backwards.
    std::string walk(1, '\x05');
    for (int i = 0; i < 70; i++)
        walk += Position(100 + (uint32_t)i, i * 6000, 0, 0);
    const uint8_t step[6] = { 0x00, 0x10, 0x00, 0x00, 0x00, 0x00 };
    walk += Record(CS_POSITION_STEP, step, 6);
    walk += Position(150, 0, 0, 0);
    ok &= tool_WriteFile(rc + "/walk", walk.data(), walk.size());
    std::string fast(1, '\x41');
    for (int i = 0; i < 40; i++)
        fast += Position(10 + (uint32_t)i, i * 3 * 65536, 0, i * 30000);
    ok &= tool_WriteFile(rc + "/fast-and-airborne", fast.data(), fast.size());

    // An honest environment report, one with the hide flag, a model list and
    // the answers to the challenges.
    uint32_t v[ENV_REPORT_VALUES] = {};
    uint8_t b[4 * (2 + ENV_REPORT_VALUES) + 4 * 60];
    std::string env(1, '\x09');
    env += Record(CS_ENVIRONMENT_REPORT, b, client_BuildEnvironmentReport(1, 0, v, b, sizeof b));
    env += Record(CS_ENVIRONMENT_REPORT, b, client_BuildEnvironmentReport(2, 1, v, b, sizeof b));
    le_PutU32(b, 2);
    for (int i = 0; i < 55; i++)
        le_PutU32(b + 4 + 4 * i, (uint32_t)i);
    env += Record(CS_LIST_CHECK, b, 4 + 4 * 55);
    le_PutU32(b, 77);
    env += Record(CS_CHARATTR, b, 4);
    le_PutU32(b + 4, 1000);
    env += Record(CS_TIME_PROBE_ANSWER, b, 8);
    ok &= tool_WriteFile(rc + "/environment-and-answers", env.data(), env.size());

    // Connect data: a name and the identity under the fuzz target's third key.
    char value[128];
    std::string data = std::string("NAME\0Ana\0PUBPCID\0", 17);
    if (pubid_Encode("Ana-7", 2007, value, sizeof value) != 0) return false;
    data += std::string(value) + std::string(1, '\0');
    ok &= tool_WriteFile(id + "/name-and-identity", data.data(), data.size());
    std::string cut = std::string("pubpcid\0BAB", 11);
    ok &= tool_WriteFile(id + "/odd-and-cut", cut.data(), cut.size());

    // The object messages: a pick byte, then the payload.
    const std::string so = root + "/scobject_fuzz";
    std::filesystem::create_directories(so, ec);
    static SpawnLocalMsg local = {};
    local.count = 3;
    uint8_t big[1024];
    std::string seed(1, '\0');
    seed.append((const char*)big, (size_t)scobj_WriteSpawnLocal(&local, big, sizeof big));
    ok &= tool_WriteFile(so + "/spawn-local", seed.data(), seed.size());
    ObjectFullMsg full = {};
    full.index = 259;
    full.itemId = 6006;
    full.kind = 1;
    memcpy(full.name, "truck", 6);
    seed = std::string(1, '\2');
    seed.append((const char*)big, (size_t)scobj_WriteObjectFull(&full, big, sizeof big));
    ok &= tool_WriteFile(so + "/object-full", seed.data(), seed.size());
    const uint8_t dead[] = { 5, 0x10, 0, 4, 0, 3, 1, 0xFF, 0xFF };
    ok &= tool_WriteFile(so + "/dead-objects", dead, sizeof dead);
    const uint8_t death[] = { 3, 4, 0, 2, 0 };
    ok &= tool_WriteFile(so + "/death", death, sizeof death);
    // The door of the two-door static (DItems 1) opens; a flag (MItems 5) is
    // carried by person 4; person 4 goes prone; the server's lists from 0.
    const uint16_t door = DCB_FIRST_DITEM + 1, flag = DCB_FIRST_MITEM + 5;
    const uint8_t part[] = { 9, (uint8_t)door, (uint8_t)(door >> 8), 2, 0, 2 };
    ok &= tool_WriteFile(so + "/part-state", part, sizeof part);
    const FlagStateMsg carried = { flag, 0, 3 << 16, 0, 0, 4 + 1, 0 };
    seed = std::string(1, '\12');
    seed.append((const char*)big, (size_t)scobj_WriteFlagState(&carried, big, sizeof big));
    ok &= tool_WriteFile(so + "/flag-state", seed.data(), seed.size());
    const uint8_t mark[] = { 11, 4, 0, 171, 0 };
    ok &= tool_WriteFile(so + "/person-mark", mark, sizeof mark);
    const uint8_t lists[] = { 12, 0, 0 }, people[] = { 13 };
    ok &= tool_WriteFile(so + "/dead-list", lists, sizeof lists);
    ok &= tool_WriteFile(so + "/free-people", people, sizeof people);
    return ok;
}

} // namespace checkseeds
