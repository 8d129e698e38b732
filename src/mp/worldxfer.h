// What the join's world transfer takes from the world on the server and puts
// into it on the client, record by record in the wire's terms. The records
// live in the world's own pools: the server reads each placed object's
// fields, the client clears the place, fills it, binds the item definition of
// the record's item id (an id no definition has leaves the place empty) and
// raises the pool's used count. The few bytes the wire carries that the
// world-object record has no field for (object byte 230, person byte 364, the
// variant and appearance bytes, the player id, the AI values and the second
// link), the world's group data and the extra objects the client took in are
// kept here beside the pools.
#pragma once
#include <cstdint>

#include "mp/joinwire.h"

struct Dcb;

// Empties the world (pools, AI data, doors, header) and what is kept here.
void xfer_Clear();

// Static objects (DITEMS): the count is the pool's used count.
int32_t xfer_StaticCount();
void xfer_SetStaticCount(int32_t count);
// 0 with the record (item id 0 for an empty place); -1 outside the pool.
int32_t xfer_GetStatic(int32_t index, WireStatic* out);
int32_t xfer_PutStatic(int32_t index, const WireStatic* in);

// Moving objects (MITEMS, 1,200 places): 1 when the place is in use and has
// an item definition (the record is then filled), else 0. hasAi: the object
// has AI data (its definition asks for it and a record was free).
int32_t xfer_GetMoving(int32_t index, WireMoving* out, int32_t* hasAi);
int32_t xfer_PutMoving(int32_t index, const WireMoving* in, int32_t hasAi);
void xfer_FreeMoving(int32_t index);

// People (OITEMS, 256 places): 1 when in use with an item definition and an
// AI record.
int32_t xfer_GetPerson(int32_t index, WirePerson* out);
int32_t xfer_PersonInUse(int32_t index);
int32_t xfer_PutPerson(int32_t index, const WirePerson* in);
int32_t xfer_PeopleCount();

// Markers (768 places): the count is the pool's used count; 1 with the
// record when in use, 0 with an empty record.
int32_t xfer_MarkerCount();
int32_t xfer_GetMarker(int32_t index, WireMarker* out);
int32_t xfer_PutMarker(int32_t index, const WireMarker* in);

// The world's group data, read in pieces: the bytes copied from `offset`
// on (at most cap), 0 when no more.
int32_t xfer_GroupPiece(int32_t offset, uint8_t* buf, int32_t cap);
int32_t xfer_SetGroupData(const uint8_t* data, int32_t length);
// The client's reader of SC_EXTRA_OBJECTS: appends the piece (bounded by the
// group data's room). 0, or -1 when it does not fit.
int32_t xfer_ReadExtraObjects(const uint8_t* data, int32_t length);
int32_t xfer_ExtraLength();

// The mission header the configuration step sends and the client stores.
enum { XFER_GROUP_MAX = 16384 };
const uint8_t* xfer_MissionHeader();
void xfer_SetMissionHeader(const uint8_t header[MISSION_HEADER_BYTES]);

// The terrain's two checksums (height map, colour map). Client and server
// both ask this one function, so an honest client always matches.
void xfer_TerrainChecksums(uint32_t* heightCrc, uint32_t* colourCrc);

// Worlds built in code (tests, tools): appends a bare definition (no models,
// no handlers) of that kind and those attributes for each id that no
// definition has yet, after an unused place 0 when the array is empty (index
// 0 names no definition). 0, or -1 when no memory is left.
int32_t xfer_AddItemDefs(const int32_t* ids, int32_t count, int32_t kind, uint32_t attrib);
