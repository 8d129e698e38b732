// AI node files (".ain"): the navigation graph a mission ships beside its
// mission file. Four forms are read: "NAI2" (records as stored), "NAI1" (as
// stored, the jump-free flag cleared), "NAI0" (the cover arc packed across
// two bytes) and the magic-less legacy form of 104-byte records. An optional
// trailing block carries the flags of up to 256 node groups. Everything is
// little-endian; the reader bounds every count, index and length against the
// bytes it was given and never reads past them.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteBuffer;

enum
{
    AINODE_LINKS = 10,
    AINODE_RECORD = 52, // "NAI0".."NAI2" record and the in-memory node
    AINODE_LEGACY_RECORD = 104,
    AINODE_GROUPS = 256,
    AINODE_GROUP_INFO_RECORD = 12,
};

// AINode flags
enum : uint8_t
{
    AINODEF_JUMP_FREE = 0x01, // the look-ahead of path following stops here
    AINODEF_TWO_SIDED = 0x02, // the cover arc also holds turned half a turn
    AINODEF_ROOM_TAKEN = 0x80, // reserved by a room attack at run time
};

// AINode kinds
enum : uint8_t
{
    AINODEK_ENTRY = 2, // leads into the group of linkedGroup
    AINODEK_ROOM = 6, // room position
    AINODEK_LOOK = 7, // look point
    AINODEK_GRENADE = 8, // grenade target point
    AINODEK_STACK = 9, // entry position: the stack point before a room
};

// Per-link attribute bits, read by path following.
enum : uint8_t
{
    AINODEL_JUMP = 0x01,
    AINODEL_LADDER = 0x08,
};

// One navigation node, as the 52-byte record of the file.
struct AINode
{
    int32_t x, y, z; // 16.16, z up
    uint8_t flags;
    uint8_t kind;
    uint8_t group;
    uint8_t radius; // 1/16 unit: radius in 16.16 = byte x 4096
    uint8_t cover; // high nibble first sector, low nibble last; 0 = none
    uint8_t linkedGroup;
    uint8_t occupancy; // people holding the node as their current one (run time)
    uint8_t linkCount; // 0..AINODE_LINKS
    uint16_t links[AINODE_LINKS];
    uint8_t linkBytes[AINODE_LINKS];
    uint8_t spare[2];
};
static_assert(sizeof(AINode) == AINODE_RECORD, "an AINode is the 52-byte file record");

// File forms
enum
{
    AINFILE_LEGACY = 0,
    AINFILE_NAI0 = 1,
    AINFILE_NAI1 = 2,
    AINFILE_NAI2 = 3,
};

// What a file holds. nodes is owned by the caller after a successful read
// (release with ainfile_Free).
struct AinGraph
{
    int32_t form; // AINFILE_*
    int32_t count;
    AINode* nodes;
    int32_t groupInfoCount; // records taken from the trailing block, 0..256
    uint32_t groupFlags[AINODE_GROUPS];
    // Repairs the reader made to keep every index in range.
    int32_t clampedLinkCounts; // link counts above 10 cut to 10
    int32_t droppedLinks; // links naming a node at or past the count
};

// Reads a whole ".ain" image. 0 with *out filled, or -1 with a reason in err
// (cap bytes, may be null) and *out empty: the image is shorter than its
// count says or than the count word itself, or the count is negative or
// larger than the image could hold. Links past the count are dropped and
// link counts above 10 cut, each counted in *out.
int ainfile_Read(const void* data, size_t size, AinGraph* out, char* err, size_t cap);
void ainfile_Free(AinGraph* graph);

// Writes a "NAI2" file: the magic, the count, the records and, when
// groupInfoCount is above 0, the trailing block of that many group records
// (at most 256; the flags word first, the other 8 bytes zero). -1 on a bad
// argument.
int ainfile_WriteNai2(
    ByteBuffer* out, const AINode* nodes, int32_t count, const uint32_t* groupFlags, int32_t groupInfoCount);
