// What the join's world transfer takes from the world on the server and puts
// into it on the client, record by record in the wire's terms. Least form
// until the world-object record is built: the transfer keeps the records it
// carries in tables of its own, one per pool, and marks the pool's Dcb in
// use (type_index 1) or free, so that code reaching objects by NetObjectIndex
// finds them; tests and the mission loader fill the server's side through
// the same xfer_Put* calls the client's handlers use.
#pragma once
#include <cstdint>

#include "mp/joinwire.h"

struct Dcb;

// Empties the tables, the group data, the extra objects and the header.
void xfer_Clear();

// Static objects (DITEMS): the count is one past the highest place written.
int32_t xfer_StaticCount();
void xfer_SetStaticCount(int32_t count);
// 0 with the record (item id 0 for an empty place); -1 outside the pool.
int32_t xfer_GetStatic(int32_t index, WireStatic* out);
int32_t xfer_PutStatic(int32_t index, const WireStatic* in);

// Moving objects (MITEMS, 1,200 places): 1 when the place is in use and has
// an item definition (the record is then filled), else 0.
int32_t xfer_GetMoving(int32_t index, WireMoving* out, int32_t* hasAi);
int32_t xfer_PutMoving(int32_t index, const WireMoving* in, int32_t hasAi);
void xfer_FreeMoving(int32_t index);

// People (OITEMS, 256 places): 1 when in use with an item definition and an
// AI record.
int32_t xfer_GetPerson(int32_t index, WirePerson* out);
int32_t xfer_PersonInUse(int32_t index);
int32_t xfer_PutPerson(int32_t index, const WirePerson* in);
int32_t xfer_PeopleCount();

// Markers (768 places): the count is one past the highest place written;
// 1 with the record when in use, 0 with an empty record.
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
