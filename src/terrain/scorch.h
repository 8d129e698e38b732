// The terrain's scorch marks: a flat list of rectangles, each with one of
// the scorch textures, painted into the cached texture of every tile they
// touch when that tile is composed. Adding a mark empties the cache entries
// under it. The mark by explosion kind is also written to the service log.
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    SCORCH_MAX = 4096,
    SCORCH_SLOTS = 5, // "trscrch1" .. "trscrch3", none, "qburn01"
};

struct ScorchMark
{
    int32_t slot; // 0-4
    int32_t x0, y0, x1, y1; // 16.16 world, x0 <= x1, y0 <= y1
};

struct ScorchList
{
    ScorchMark marks[SCORCH_MAX];
    int32_t count;
};
extern ScorchList Scorches;

// Appends a mark centred on (x, y) with half sizes hw, hh (16.16) and empties
// the tile cache entries it touches; a full list changes nothing.
void polytrn_AddScorchMark(int32_t slot, int32_t x, int32_t y, int32_t hw, int32_t hh);
// Every mark gone (the tile cache is emptied by its own reset).
void scorch_Clear();
// Paints the marks that touch a tile into the target being composed: the
// tile spans world x from left to left + side and y from top - side to top
// (units), drawn over screen coordinates 0 to T (pixel centres lie on whole
// coordinates: T is the target's size less one, its edge texels sitting on
// the tile's edges).
void scorch_PaintTile(int32_t left, int32_t top, int32_t side, float T);
// The slots' materials go with the terrain's textures.
void scorch_ReleaseMaterials();

// A scorch mark on the terrain at (x, y) for an explosion kind: 1 a quarter
// unit, 2 and 7 (a wreck or a debris piece landing) four units, each in one
// of the first three slots at random; 8 (the model-group class) 12 x 20 units
// in slot 4; other kinds none. The call is also written to the service log.
void polytrn_AddScorchByKind(int32_t x, int32_t y, int32_t kind);

// The marks carried to a network game's joining client, in chunks of the
// host's list, little-endian:
//   u16 first: the index of the first mark carried;
//   u16 total: the marks the host's list holds;
//   17 bytes a mark to the chunk's end: u8 slot, i32 x0, y0, x1, y1 (16.16).
// The host writes chunks from a cursor at 0 until there is nothing more; a
// list of no marks still goes as one chunk of 4 bytes, so the client drops
// any marks of its own.
enum
{
    SCORCH_CHUNK_HEAD = 4,
    SCORCH_CHUNK_MARK = 17,
};
// One chunk of the list into buffer (size bytes) from *cursor (advanced past
// what went): 0 with *written bytes, 1 with *written 0 when the list was
// sent (or the buffer holds no mark and the list has some).
int scorch_WriteChunk(uint8_t* buffer, int32_t size, int32_t* cursor, int32_t* written);
// A chunk received whole: 0 accepted, 1 refused with *why (nothing changes
// then). A chunk from index 0 replaces the list; a later one must go on
// where the last stopped. Refused: fewer than 4 bytes, a tail that is not
// whole marks, a total past SCORCH_MAX, marks past the total, a gap, a slot
// outside 0-4, a rectangle whose corners are the wrong way round.
int scorch_ReadChunk(const uint8_t* chunk, int32_t size, const char** why);
// One line for the printer: "marks 0..2 of 3: slot s (x0,y0)-(x1,y1); ..."
// in whole units, or "(malformed: why)". The text's length.
int32_t scorch_DescribeChunk(const uint8_t* chunk, int32_t size, char* out, size_t cap);
