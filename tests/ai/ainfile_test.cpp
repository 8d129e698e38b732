// AI node files: the four forms read field by field from hand-written bytes,
// the trailing group block, the writer, and the repairs and refusals of
// malformed files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/ainfile.h"
#include "core/bytebuf.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void Put32(Bytes* b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b->push_back((uint8_t)(v >> (8 * i)));
}

// A 52-byte record: position (1.5, -2.0, 3.25), flags 0x1F, kind 6, group 4,
// radius 24 (1.5 units), cover 0x2A, linked group 0x5C, occupancy 7, two
// links: to 1 (byte 0x01) and to 0 (byte 0x08).
Bytes Record52()
{
    Bytes r;
    Put32(&r, 0x18000); // x 1.5
    Put32(&r, 0xFFFE0000); // y -2.0
    Put32(&r, 0x34000); // z 3.25
    const uint8_t bytes[8] = { 0x1F, 6, 4, 24, 0x2A, 0x5C, 7, 2 };
    r.insert(r.end(), bytes, bytes + 8);
    const uint16_t links[10] = { 1, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF };
    for (uint16_t l : links) {
        r.push_back((uint8_t)l);
        r.push_back((uint8_t)(l >> 8));
    }
    const uint8_t linkBytes[10] = { 0x01, 0x08 };
    r.insert(r.end(), linkBytes, linkBytes + 10);
    r.push_back(0xEE); // two bytes not read
    r.push_back(0xEE);
    EXPECT_EQ(r.size(), 52u);
    return r;
}

Bytes Nai(const char* magic, int records)
{
    Bytes b(magic, magic + 4);
    Put32(&b, (uint32_t)records);
    for (int i = 0; i < records; i++) {
        Bytes r = Record52();
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

struct Read
{
    AinGraph g;
    char err[128];
    int rc;
    explicit Read(const Bytes& b) { rc = ainfile_Read(b.data(), b.size(), &g, err, sizeof err); }
    ~Read() { ainfile_Free(&g); }
};

} // namespace

TEST(AinFile, ReadsTheThreeMagicFormsFieldByField)
{
    struct Case
    {
        const char* magic;
        int form;
        uint8_t flags, cover, linked;
    } cases[] = {
        { "NAI2", AINFILE_NAI2, 0x1F, 0x2A, 0x5C }, // as stored
        { "NAI1", AINFILE_NAI1, 0x1E, 0x2A, 0x5C }, // jump-free bit cleared
        { "NAI0", AINFILE_NAI0, 0x1E, 0x25, 4 }, // arc 0x20 | 0x5C >> 4; linked = group
    };
    for (const Case& c : cases) {
        Read r(Nai(c.magic, 2));
        ASSERT_EQ(r.rc, 0) << c.magic << ": " << r.err;
        EXPECT_EQ(r.g.form, c.form);
        ASSERT_EQ(r.g.count, 2);
        const AINode& n = r.g.nodes[0];
        EXPECT_EQ(n.x, 0x18000);
        EXPECT_EQ(n.y, -0x20000);
        EXPECT_EQ(n.z, 0x34000);
        EXPECT_EQ(n.flags, c.flags) << c.magic;
        EXPECT_EQ(n.kind, 6);
        EXPECT_EQ(n.group, 4);
        EXPECT_EQ(n.radius, 24);
        EXPECT_EQ(n.cover, c.cover) << c.magic;
        EXPECT_EQ(n.linkedGroup, c.linked) << c.magic;
        EXPECT_EQ(n.occupancy, 0) << "occupancy belongs to the running mission";
        ASSERT_EQ(n.linkCount, 2);
        EXPECT_EQ(n.links[0], 1);
        EXPECT_EQ(n.links[1], 0);
        EXPECT_EQ(n.linkBytes[0], 0x01);
        EXPECT_EQ(n.linkBytes[1], 0x08);
        EXPECT_EQ(r.g.groupInfoCount, 0);
    }
}

TEST(AinFile, ReadsMagicLessLegacyRecords)
{
    // First word 3: three legacy records of 104 bytes.
    Bytes b;
    Put32(&b, 3);
    for (int i = 0; i < 3; i++) {
        Bytes r(104, 0xCC); // every byte the reader skips is 0xCC
        const int32_t x = (i + 1) * 0x10000;
        memcpy(&r[12], &x, 4); // x
        const int32_t y = -0x8000, z = 0x20000;
        memcpy(&r[16], &y, 4);
        memcpy(&r[20], &z, 4);
        r[28] = 1; // link count
        r[29] = 7; // kind
        r[30] = 32; // radius 2.0
        r[31] = 0x03; // flags, bit 0 cleared on reading
        const uint32_t link = 0xABCD0000u | (uint32_t)((i + 1) % 3); // the low half is the index
        memcpy(&r[32], &link, 4);
        r[72] = 0x08; // link byte 0
        r[92] = 5; // occupancy, forgotten
        r[94] = 0x3F; // arc high nibble 3
        r[95] = 0x9C; // arc low nibble 9
        r[96] = 12; // group and linked group
        b.insert(b.end(), r.begin(), r.end());
    }
    Read r(b);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.g.form, AINFILE_LEGACY);
    ASSERT_EQ(r.g.count, 3);
    for (int i = 0; i < 3; i++) {
        const AINode& n = r.g.nodes[i];
        EXPECT_EQ(n.x, (i + 1) * 0x10000);
        EXPECT_EQ(n.y, -0x8000);
        EXPECT_EQ(n.z, 0x20000);
        EXPECT_EQ(n.kind, 7);
        EXPECT_EQ(n.radius, 32);
        EXPECT_EQ(n.flags, 0x02);
        EXPECT_EQ(n.cover, 0x39);
        EXPECT_EQ(n.group, 12);
        EXPECT_EQ(n.linkedGroup, 12);
        EXPECT_EQ(n.occupancy, 0);
        ASSERT_EQ(n.linkCount, 1);
        EXPECT_EQ(n.links[0], (i + 1) % 3);
        EXPECT_EQ(n.linkBytes[0], 0x08);
    }
}

TEST(AinFile, KeepsAtMost256GroupRecordsOfTheTrailingBlock)
{
    struct Case
    {
        uint32_t declared;
        int present;
        int kept;
    } cases[] = {
        { 2, 2, 2 },
        { 300, 300, 256 }, // cut to one record a group
        { 5, 3, 3 }, // only whole records that are there
        { 0, 0, 0 },
    };
    for (const Case& c : cases) {
        Bytes b = Nai("NAI2", 1);
        Put32(&b, c.declared);
        for (int g = 0; g < c.present; g++) {
            Put32(&b, 0x100u + (uint32_t)g);
            Put32(&b, 0xDEADBEEF); // the rest of a record is not read
            Put32(&b, 0xDEADBEEF);
        }
        Read r(b);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.g.groupInfoCount, c.kept) << c.declared;
        for (int g = 0; g < c.kept; g++)
            EXPECT_EQ(r.g.groupFlags[g], 0x100u + (uint32_t)g);
        for (int g = c.kept; g < AINODE_GROUPS; g++)
            EXPECT_EQ(r.g.groupFlags[g], 0u);
    }
}

TEST(AinFile, RefusesShortFilesAndImpossibleCounts)
{
    Bytes two = Nai("NAI2", 2);
    struct Case
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        { "empty", {} },
        { "three bytes", { 'N', 'A', 'I' } },
        { "a magic without a count", { 'N', 'A', 'I', '2', 1, 0 } },
        { "one record short", Bytes(two.begin(), two.end() - 52) },
        { "one byte short", Bytes(two.begin(), two.end() - 1) },
        { "legacy count beyond the file", { 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0 } },
        { "a count of 0xFFFF", { 'N', 'A', 'I', '2', 0xFF, 0xFF, 0, 0 } },
    };
    for (const Case& c : cases) {
        Read r(c.bytes);
        EXPECT_EQ(r.rc, -1) << c.what;
        EXPECT_EQ(r.g.count, 0) << c.what;
        EXPECT_EQ(r.g.nodes, nullptr) << c.what;
        EXPECT_NE(r.err[0], 0) << c.what;
    }
    // A count of 0 is a graph with no nodes, not an error.
    Read empty(Nai("NAI2", 0));
    EXPECT_EQ(empty.rc, 0);
    EXPECT_EQ(empty.g.count, 0);
}

TEST(AinFile, ClampsLinkCountsAndDropsLinksPastTheNodes)
{
    Bytes b = Nai("NAI2", 2);
    // Node 0: link count 12 with links 1, 0, 5 (past the count), 1 ...
    uint8_t* n0 = &b[8];
    n0[19] = 12;
    const uint16_t links[10] = { 1, 0, 5, 1, 0xFFFF, 0, 0, 0, 0, 0 };
    for (int i = 0; i < 10; i++) {
        n0[20 + 2 * i] = (uint8_t)links[i];
        n0[21 + 2 * i] = (uint8_t)(links[i] >> 8);
        n0[40 + i] = (uint8_t)(0x10 + i);
    }
    Read r(b);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.g.clampedLinkCounts, 1);
    EXPECT_EQ(r.g.droppedLinks, 2); // 5 and 0xFFFF
    const AINode& n = r.g.nodes[0];
    ASSERT_EQ(n.linkCount, 8);
    const uint16_t want[8] = { 1, 0, 1, 0, 0, 0, 0, 0 };
    const uint8_t wantBytes[8] = { 0x10, 0x11, 0x13, 0x15, 0x16, 0x17, 0x18, 0x19 };
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(n.links[i], want[i]) << i;
        EXPECT_EQ(n.linkBytes[i], wantBytes[i]) << i;
    }
}

TEST(AinFile, WritesNai2WithItsGroupBlock)
{
    Read in(Nai("NAI2", 2));
    ASSERT_EQ(in.rc, 0);
    uint32_t flags[2] = { 0, 0x3 };
    ByteBuffer buf;
    bytebuf_Init(&buf);
    ASSERT_EQ(ainfile_WriteNai2(&buf, in.g.nodes, 2, flags, 2), 0);
    const uint8_t* p = bytebuf_GetData(&buf);
    ASSERT_EQ(bytebuf_GetSize(&buf), 8 + 2 * 52 + 4 + 2 * 12);
    // "NAI2", count 2, then the first record as read (the unread pair and the
    // occupancy written as 0).
    const uint8_t head[8] = { 'N', 'A', 'I', '2', 2, 0, 0, 0 };
    EXPECT_EQ(memcmp(p, head, 8), 0);
    Bytes rec = Record52();
    rec[18] = 0;
    rec[50] = rec[51] = 0;
    EXPECT_EQ(memcmp(p + 8, rec.data(), 52), 0);
    const uint8_t tail[4 + 24] = { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0 };
    EXPECT_EQ(memcmp(p + 8 + 104, tail, sizeof tail), 0);

    Read back(Bytes(p, p + bytebuf_GetSize(&buf)));
    ASSERT_EQ(back.rc, 0);
    EXPECT_EQ(back.g.count, 2);
    EXPECT_EQ(back.g.groupInfoCount, 2);
    EXPECT_EQ(back.g.groupFlags[1], 0x3u);
    EXPECT_EQ(memcmp(back.g.nodes, in.g.nodes, 2 * sizeof(AINode)), 0);
    bytebuf_Release(&buf);

    ByteBuffer bad;
    bytebuf_Init(&bad);
    EXPECT_EQ(ainfile_WriteNai2(&bad, nullptr, 1, nullptr, 0), -1);
    EXPECT_EQ(ainfile_WriteNai2(&bad, in.g.nodes, 1, flags, 257), -1);
    bytebuf_Release(&bad);
}
