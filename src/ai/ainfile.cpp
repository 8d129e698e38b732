// AI node files: see ainfile.h.
#include "ai/ainfile.h"

#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/str.h"

static const uint32_t MagicNai0 = 0x3049414E; // "NAI0" as stored
static const uint32_t MagicNai1 = 0x3149414E;
static const uint32_t MagicNai2 = 0x3249414E;

// Frees through ainfile_Free, so out must already hold a valid or null nodes pointer. It returns
// -1 for the reader to pass straight on, with the graph left zeroed.
static int Fail(AinGraph* out, char* err, size_t cap, const char* why)
{
    ainfile_Free(out);
    if (err && cap) str_Copy(err, cap, why);
    return -1;
}

// Reads at fixed offsets without a bounds check; the caller must have made sure that 52 bytes are
// there. Bytes 50 and 51 are not read.
static void ReadRecord52(const uint8_t* p, AINode* n)
{
    n->x = le_I32(p);
    n->y = le_I32(p + 4);
    n->z = le_I32(p + 8);
    n->flags = p[12];
    n->kind = p[13];
    n->group = p[14];
    n->radius = p[15];
    n->cover = p[16];
    n->linkedGroup = p[17];
    n->occupancy = p[18];
    n->linkCount = p[19];
    for (int i = 0; i < AINODE_LINKS; i++) {
        n->links[i] = le_U16(p + 20 + 2 * i);
        n->linkBytes[i] = p[40 + i];
    }
}

// Links sit four bytes apart here and only the low 16 bits of each are taken; their attribute
// bytes sit two apart from byte 72.
static void ReadLegacyRecord(const uint8_t* p, AINode* n)
{
    n->x = le_I32(p + 12);
    n->y = le_I32(p + 16);
    n->z = le_I32(p + 20);
    n->flags = (uint8_t)(p[31] & ~AINODEF_JUMP_FREE);
    n->kind = p[29];
    n->group = p[96];
    n->radius = p[30];
    // The two high nibbles are joined: 0x35 and 0xA2 give cover 0x3A.
    n->cover = (uint8_t)((p[94] & 0xF0) | (p[95] >> 4));
    n->linkedGroup = p[96];
    n->occupancy = p[92];
    n->linkCount = p[28];
    for (int i = 0; i < AINODE_LINKS; i++) {
        n->links[i] = le_U16(p + 32 + 4 * i);
        n->linkBytes[i] = p[72 + 2 * i];
    }
}

// Every link names a node below the count, and no more than ten are kept.
static void CheckLinks(AINode* n, int32_t count, AinGraph* out)
{
    // The cut must come before the loop, since a stored count can reach 255 and would index past
    // the ten-entry arrays.
    if (n->linkCount > AINODE_LINKS) {
        n->linkCount = AINODE_LINKS;
        out->clampedLinkCounts++;
    }
    // Survivors are packed to the front, each with its attribute byte: in a graph of 5 nodes,
    // links 1, 9, 3 become 1, 3 and the count becomes 2.
    int kept = 0;
    for (int i = 0; i < n->linkCount; i++) {
        if (n->links[i] >= (uint32_t)count) {
            out->droppedLinks++;
            continue;
        }
        n->links[kept] = n->links[i];
        n->linkBytes[kept] = n->linkBytes[i];
        kept++;
    }
    for (int i = kept; i < AINODE_LINKS; i++) {
        n->links[i] = 0xFFFF;
        n->linkBytes[i] = 0;
    }
    n->linkCount = (uint8_t)kept;
    // Occupancy counts the people of this run; a stored count would never be
    // given back and would weigh on every search through the node.
    n->occupancy = 0;
    memset(n->spare, 0, sizeof n->spare);
}

int ainfile_Read(const void* data, size_t size, AinGraph* out, char* err, size_t cap)
{
    if (!out) return -1;
    // Must precede the first Fail, which would otherwise free an uninitialised pointer. A graph
    // that still owns nodes has to be freed before it is passed in again.
    memset(out, 0, sizeof *out);
    if (err && cap) err[0] = 0;
    if (!data) return Fail(out, err, cap, "no data");
    ByteReader r = br_Make(data, size);
    const uint32_t first = br_U32(&r);
    if (r.bad) return Fail(out, err, cap, "shorter than its count word");

    // Without a known magic, the first word is itself the node count.
    uint32_t n = first;
    size_t record = AINODE_LEGACY_RECORD;
    out->form = AINFILE_LEGACY;
    if (first == MagicNai0 || first == MagicNai1 || first == MagicNai2) {
        out->form = first == MagicNai2 ? AINFILE_NAI2 : first == MagicNai1 ? AINFILE_NAI1 : AINFILE_NAI0;
        record = AINODE_RECORD;
        n = br_U32(&r);
        if (r.bad) return Fail(out, err, cap, "shorter than its node count");
    }
    // Node indices are 16 bits with 0xFFFF meaning none.
    if (n >= 0xFFFF) return Fail(out, err, cap, "more nodes than 16-bit indices can name");
    // This one test covers the unchecked record reads below: 3 legacy nodes need 312 bytes after
    // the count.
    if ((uint64_t)n * record > br_Left(&r)) return Fail(out, err, cap, "shorter than its node records");

    // A file with no nodes is still a success, with nodes left null.
    if (n > 0) {
        out->nodes = (AINode*)calloc(n, sizeof(AINode));
        if (!out->nodes) return Fail(out, err, cap, "no memory for the nodes");
    }
    out->count = (int32_t)n;
    for (uint32_t i = 0; i < n; i++) {
        AINode* node = &out->nodes[i];
        if (record == AINODE_RECORD) {
            ReadRecord52(r.cur, node);
            if (out->form == AINFILE_NAI0) {
                // Cover must be joined before linkedGroup is overwritten, because its low nibble
                // comes from there: 0x3F and 0xA0 give 0x3A.
                node->cover = (uint8_t)((node->cover & 0xF0) | (node->linkedGroup >> 4));
                node->linkedGroup = node->group;
            }
            if (out->form != AINFILE_NAI2) node->flags &= (uint8_t)~AINODEF_JUMP_FREE;
        } else {
            ReadLegacyRecord(r.cur, node);
        }
        br_Skip(&r, record);
        // Links are checked against the full count, so a node may link to one that has not been
        // read yet.
        CheckLinks(node, out->count, out);
    }

    // The trailing block of group records, when a count word follows; only
    // whole records are taken, at most one per group.
    if (br_Left(&r) >= 4) {
        uint32_t m = br_U32(&r);
        const size_t whole = br_Left(&r) / AINODE_GROUP_INFO_RECORD;
        // An overlong count is cut, not refused: a count of 5 followed by 30 bytes takes 2
        // records.
        if (m > whole) m = (uint32_t)whole;
        if (m > AINODE_GROUPS) m = AINODE_GROUPS;
        for (uint32_t g = 0; g < m; g++) {
            out->groupFlags[g] = br_U32(&r);
            br_Skip(&r, AINODE_GROUP_INFO_RECORD - 4);
        }
        out->groupInfoCount = (int32_t)m;
    }
    return 0;
}

void ainfile_Free(AinGraph* graph)
{
    if (!graph) return;
    free(graph->nodes);
    // Clearing the pointer makes a second call harmless.
    memset(graph, 0, sizeof *graph);
}

// Arguments are checked before anything is written. Links and link counts go out as they stand;
// range repairs happen only on reading.
int ainfile_WriteNai2(
    ByteBuffer* out, const AINode* nodes, int32_t count, const uint32_t* groupFlags, int32_t groupInfoCount)
{
    if (!out || count < 0 || count >= 0xFFFF || (count > 0 && !nodes) || groupInfoCount < 0
        || groupInfoCount > AINODE_GROUPS || (groupInfoCount > 0 && !groupFlags))
        return -1;
    bytebuf_WriteU32(out, MagicNai2);
    bytebuf_WriteU32(out, (uint32_t)count);
    for (int32_t i = 0; i < count; i++) {
        const AINode* n = &nodes[i];
        uint8_t rec[AINODE_RECORD] = {};
        le_PutU32(rec, (uint32_t)n->x);
        le_PutU32(rec + 4, (uint32_t)n->y);
        le_PutU32(rec + 8, (uint32_t)n->z);
        rec[12] = n->flags;
        rec[13] = n->kind;
        rec[14] = n->group;
        rec[15] = n->radius;
        rec[16] = n->cover;
        rec[17] = n->linkedGroup;
        rec[18] = 0; // occupancy is run time
        rec[19] = n->linkCount;
        for (int k = 0; k < AINODE_LINKS; k++) {
            le_PutU16(rec + 20 + 2 * k, n->links[k]);
            rec[40 + k] = n->linkBytes[k];
        }
        bytebuf_Write(out, rec, AINODE_RECORD);
    }
    // With no groups, even the count word is left out, and the reader then reports 0 group
    // records.
    if (groupInfoCount > 0) {
        bytebuf_WriteU32(out, (uint32_t)groupInfoCount);
        for (int32_t g = 0; g < groupInfoCount; g++) {
            uint8_t rec[AINODE_GROUP_INFO_RECORD] = {};
            le_PutU32(rec, groupFlags[g]);
            bytebuf_Write(out, rec, AINODE_GROUP_INFO_RECORD);
        }
    }
    return 0;
}
