// The particle TGA image and the intrusive list: pixel forms, the row
// flip, short and run-length data bounded by the file, and the list's cursor.
#include "terrain/particles/tgaimage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds the 18-byte TGA header with sizes stored low byte first. The types used here are 2 for
// true colour, 3 for grey and 10 for run-length true colour. Byte 17 stays 0, which in TGA puts
// the origin at the bottom left, hence the row flip on loading.
std::vector<uint8_t> Header(int type, int w, int h, int depth)
{
    std::vector<uint8_t> b(18, 0);
    b[2] = (uint8_t)type;
    b[12] = (uint8_t)w;
    b[13] = (uint8_t)(w >> 8);
    b[14] = (uint8_t)h;
    b[15] = (uint8_t)(h >> 8);
    b[16] = (uint8_t)depth;
    return b;
}

TEST(TgaImage, PixelFormsAndRowOrder)
{
    // 2 x 2, 32 bits: file rows r0 = (1, 2), r1 = (3, 4); alpha kept.
    auto b = Header(2, 2, 2, 32);
    // File bytes run blue, green, red, alpha, so v = 3 is stored as 03 00 00 1E and reads back as
    // 0x1E000003.
    for (uint8_t v : { 1, 2, 3, 4 })
        b.insert(b.end(), { v, 0, 0, (uint8_t)(v * 10) });
    TgaImage img;
    part_TgaInit(&img);
    ASSERT_EQ(part_TgaLoadMem(&img, b.data(), b.size(), "a.tga", 0), 1);
    EXPECT_EQ(img.state, 2);
    const uint32_t* p = part_TgaLock(&img);
    EXPECT_EQ(p[0], 0x1E000003u); // the file's last row comes first
    // Index 3 is the second row's second pixel, which is file row r0's pixel 2 with alpha 20 =
    // 0x14.
    EXPECT_EQ(p[3], 0x14000002u);
    part_TgaFree(&img);

    // 24 bits, 3 x 1 non-square: alpha 255 everywhere, one row stays put.
    b = Header(2, 3, 1, 24);
    b.insert(b.end(), { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    part_TgaInit(&img);
    ASSERT_EQ(part_TgaLoadMem(&img, b.data(), b.size(), "b.tga", 0), 1);
    EXPECT_EQ(img.pixels[0], 0xFF030201u);
    EXPECT_EQ(img.pixels[2], 0xFF090807u);
    part_TgaFree(&img);

    // 8-bit grey.
    b = Header(3, 1, 1, 8);
    b.push_back(0x40);
    part_TgaInit(&img);
    ASSERT_EQ(part_TgaLoadMem(&img, b.data(), b.size(), "c.tga", 0), 1);
    EXPECT_EQ(img.pixels[0], 0xFF404040u);
    part_TgaFree(&img);
}

TEST(TgaImage, RunLengthStopsAtTheLastPixelAndShortDataLeavesZeros)
{
    auto b = Header(10, 2, 1, 24);
    // The high bit marks a run and the low seven bits hold its length less one: 0x85 is 5 + 1 = 6.
    // The four surplus pixels must not be written past the image.
    b.insert(b.end(), { 0x85, 9, 8, 7 }); // a run of 6 over 2 pixels
    TgaImage img;
    part_TgaInit(&img);
    ASSERT_EQ(part_TgaLoadMem(&img, b.data(), b.size(), "r.tga", 0), 1);
    EXPECT_EQ(img.pixels[0], 0xFF070809u);
    EXPECT_EQ(img.pixels[1], 0xFF070809u);
    part_TgaFree(&img);

    b = Header(2, 4, 4, 32);
    b.insert(b.end(), { 1, 2, 3, 4 }); // one pixel of sixteen
    part_TgaInit(&img);
    ASSERT_EQ(part_TgaLoadMem(&img, b.data(), b.size(), "s.tga", 0), 1);
    // Row 3 of a 4-wide image starts at index 3 x 4 = 12.
    EXPECT_EQ(img.pixels[12], 0x04030201u); // first file row, now last
    // Short data still counts as a successful load; pixels the file does not reach stay 0, alpha
    // included.
    EXPECT_EQ(img.pixels[0], 0u);
    part_TgaFree(&img);
}

TEST(TgaImage, HeaderOnlyAndRefusals)
{
    auto b = Header(2, 64, 32, 32);
    TgaImage img;
    part_TgaInit(&img);
    // The last argument 1 stops after the header, so a file without pixel data loads. The state is
    // then 1, against 2 after a full load, and no pixels are allocated.
    ASSERT_EQ(part_TgaLoadMem(&img, b.data(), b.size(), "h.tga", 1), 1);
    TgaInfo info;
    ASSERT_EQ(part_TgaInfo(&img, &info), 1);
    EXPECT_EQ(info.state, 1);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 32);
    EXPECT_EQ(img.pixels, nullptr);
    part_TgaFree(&img);
    part_TgaInit(&img);
    // One byte less than the header is refused even when only the header is wanted.
    EXPECT_EQ(part_TgaLoadMem(&img, b.data(), 17, "short.tga", 1), 0);
    auto zero = Header(2, 0, 5, 32);
    EXPECT_EQ(part_TgaLoadMem(&img, zero.data(), zero.size(), "zero.tga", 0), 0);
    // The failed loads leave the image without information to report.
    EXPECT_EQ(part_TgaInfo(&img, &info), 0);
    EXPECT_EQ(part_TgaLoad(&img, "no such file.tga", 0), 0);
}

TEST(IntrusiveList, InsertRemoveCursorAndIndex)
{
    IntrusiveList l;
    part_ListInit(&l);
    int a = 1, b = 2, c = 3;
    // An empty list's cursor points at its own head.
    EXPECT_EQ(l.cursor, &l.head);
    ListNode* na = part_ListAppend(&l, &a);
    ListNode* nc = part_ListAppend(&l, &c);
    // The new node goes in front of the given one, turning a, c into a, b, c.
    part_ListInsert(&l, &b, nc);
    ASSERT_EQ(part_ListCount(&l), 3);
    EXPECT_EQ(part_ListAt(&l, 0)->data, &a);
    EXPECT_EQ(part_ListAt(&l, 1)->data, &b);
    EXPECT_EQ(part_ListAt(&l, 2)->data, &c);
    EXPECT_EQ(part_ListAt(&l, 3), nullptr);
    EXPECT_EQ(part_ListFind(&l, &b), part_ListAt(&l, 1));
    l.cursor = na;
    // Removal hands back the data pointer and clears a cursor that stood on the node, so it cannot
    // dangle.
    EXPECT_EQ(part_ListRemove(&l, na), &a);
    EXPECT_EQ(l.cursor, nullptr);
    ListNode* nd = part_ListAppend(&l, &a);
    EXPECT_EQ(l.cursor, nd); // the next insertion takes the cleared cursor
    EXPECT_EQ(part_ListFind(&l, &c), nc);
    // The data are stack variables, so clearing may drop the nodes but must not free what they
    // point to.
    part_ListClear(&l);
    EXPECT_EQ(part_ListCount(&l), 0);
    EXPECT_EQ(part_ListFirst(&l), nullptr);
    part_ListClear(&l);
}

} // namespace
