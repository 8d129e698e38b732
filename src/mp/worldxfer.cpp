#include "mp/worldxfer.h"

#include <cstring>

#include "mp/msgpack.h"
#include "world/dcb.h"
#include "world/dcbsvc.h"

namespace {

struct XferTables
{
    WireStatic statics[DCB_DITEMS];
    int32_t staticCount;
    WireMoving moving[DCB_MITEMS];
    uint8_t movingInUse[DCB_MITEMS];
    uint8_t movingAi[DCB_MITEMS];
    WirePerson people[DCB_OITEMS];
    WireMarker markers[DCB_MARKERS];
    uint8_t markerInUse[DCB_MARKERS];
    int32_t markerCount;
    uint8_t group[XFER_GROUP_MAX];
    int32_t groupLength;
    uint8_t extra[XFER_GROUP_MAX];
    int32_t extraLength;
};
XferTables s_x;

void Mark(Dcb* pool, int32_t index, int32_t inUse)
{
    if (pool) pool[index].type_index = inUse ? 1 : 0;
}

} // namespace

void xfer_Clear()
{
    memset(&s_x, 0, sizeof s_x);
}

int32_t xfer_StaticCount()
{
    return s_x.staticCount;
}

void xfer_SetStaticCount(int32_t count)
{
    s_x.staticCount = count < 0 ? 0 : count > DCB_DITEMS ? DCB_DITEMS : count;
}

int32_t xfer_GetStatic(int32_t index, WireStatic* out)
{
    if (index < 0 || index >= DCB_DITEMS) return -1;
    *out = s_x.statics[index];
    return 0;
}

int32_t xfer_PutStatic(int32_t index, const WireStatic* in)
{
    if (index < 0 || index >= DCB_DITEMS) return -1;
    s_x.statics[index] = *in;
    Mark(DItems, index, in->itemId != 0);
    if (index + 1 > s_x.staticCount) s_x.staticCount = index + 1;
    return 0;
}

int32_t xfer_GetMoving(int32_t index, WireMoving* out, int32_t* hasAi)
{
    if (index < 0 || index >= DCB_MITEMS || !s_x.movingInUse[index]) return 0;
    *out = s_x.moving[index];
    out->index = (uint16_t)index;
    *hasAi = s_x.movingAi[index];
    return 1;
}

int32_t xfer_PutMoving(int32_t index, const WireMoving* in, int32_t hasAi)
{
    if (index < 0 || index >= DCB_MITEMS) return -1;
    s_x.moving[index] = *in;
    s_x.movingInUse[index] = 1;
    s_x.movingAi[index] = hasAi ? 1 : 0;
    Mark(MItems, index, 1);
    return 0;
}

void xfer_FreeMoving(int32_t index)
{
    if (index < 0 || index >= DCB_MITEMS) return;
    s_x.movingInUse[index] = 0;
    Mark(MItems, index, 0);
}

int32_t xfer_GetPerson(int32_t index, WirePerson* out)
{
    if (index < 0 || index >= DCB_OITEMS || s_x.people[index].kind == 0) return 0;
    *out = s_x.people[index];
    out->index = (uint16_t)index;
    return 1;
}

int32_t xfer_PersonInUse(int32_t index)
{
    return index >= 0 && index < DCB_OITEMS && s_x.people[index].kind != 0 ? 1 : 0;
}

int32_t xfer_PutPerson(int32_t index, const WirePerson* in)
{
    if (index < 0 || index >= DCB_OITEMS) return -1;
    s_x.people[index] = *in;
    Mark(OItems, index, in->kind != 0);
    return 0;
}

int32_t xfer_PeopleCount()
{
    int32_t n = 0;
    for (int32_t i = 0; i < DCB_OITEMS; i++)
        if (s_x.people[i].kind) n = i + 1;
    return n;
}

int32_t xfer_MarkerCount()
{
    return s_x.markerCount;
}

int32_t xfer_GetMarker(int32_t index, WireMarker* out)
{
    memset(out, 0, sizeof *out);
    if (index < 0 || index >= DCB_MARKERS || !s_x.markerInUse[index]) return 0;
    *out = s_x.markers[index];
    return 1;
}

int32_t xfer_PutMarker(int32_t index, const WireMarker* in)
{
    if (index < 0 || index >= DCB_MARKERS) return -1;
    s_x.markers[index] = *in;
    s_x.markerInUse[index] = in->itemId != 0;
    Mark(MarkerItems, index, in->itemId != 0);
    if (index + 1 > s_x.markerCount) s_x.markerCount = index + 1;
    return 0;
}

int32_t xfer_GroupPiece(int32_t offset, uint8_t* buf, int32_t cap)
{
    if (offset < 0 || offset >= s_x.groupLength || cap <= 0) return 0;
    int32_t n = s_x.groupLength - offset;
    if (n > cap) n = cap;
    memcpy(buf, s_x.group + offset, (size_t)n);
    return n;
}

int32_t xfer_SetGroupData(const uint8_t* data, int32_t length)
{
    if (length < 0 || length > XFER_GROUP_MAX || (length && !data)) return -1;
    if (length) memcpy(s_x.group, data, (size_t)length);
    s_x.groupLength = length;
    return 0;
}

int32_t xfer_ReadExtraObjects(const uint8_t* data, int32_t length)
{
    if (length < 0 || length > XFER_GROUP_MAX - s_x.extraLength || (length && !data)) return -1;
    if (length) memcpy(s_x.extra + s_x.extraLength, data, (size_t)length);
    s_x.extraLength += length;
    return 0;
}

int32_t xfer_ExtraLength()
{
    return s_x.extraLength;
}

const uint8_t* xfer_MissionHeader()
{
    return MissionHeaderBytes;
}

void xfer_SetMissionHeader(const uint8_t header[MISSION_HEADER_BYTES])
{
    memcpy(MissionHeaderBytes, header, MISSION_HEADER_BYTES);
}

void xfer_TerrainChecksums(uint32_t* heightCrc, uint32_t* colourCrc)
{
    // Until the terrain exists, both values come from the mission header the
    // client received whole, the same bytes on both sides.
    *heightCrc = msg_Crc32(MissionHeaderBytes, MISSION_HEADER_BYTES / 2);
    *colourCrc = msg_Crc32(MissionHeaderBytes + MISSION_HEADER_BYTES / 2, MISSION_HEADER_BYTES / 2);
}
