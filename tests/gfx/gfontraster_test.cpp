// Fonts rasterised from system faces: faces resolved to the free
// metric-compatible fonts, pages and their count, the cell and spacing rules
// of the halo and italic flags, the codes left empty, and the image steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/gfont.h"
#include "platform/fonts/fonts.h"

namespace {

class RasterTest : public ::testing::Test
{
protected:
    void TearDown() override { gfont_DestroyAll(); }
    GFont* Make(const char* face, int points, uint32_t flags)
    {
        GFont* f = gfont_Create();
        EXPECT_EQ(f->InitFromSystemFont(face, points, flags), 0) << face;
        return f;
    }
    static int LastPage(const GFont* f)
    {
        int last = 0;
        for (int c = 32; c <= 254; c++)
            if (!(c >= 127 && c <= 129)) last = std::max(last, (int)f->glyphs[c - 32].page);
        return last;
    }
};

TEST_F(RasterTest, WindowsFaceNamesFindTheLiberationFonts)
{
    struct Case
    {
        const char* face;
        int weight, italic;
        const char* file;
    } cases[] = {
        { "Arial", 400, 0, "LiberationSans-Regular" },
        { "Arial", 700, 0, "LiberationSans-Bold" },
        { "Arial", 400, 1, "LiberationSans-Italic" },
        { "Courier New", 400, 0, "LiberationMono-Regular" },
        { "Times New Roman", 400, 0, "LiberationSerif-Regular" },
    };
    for (const Case& c : cases) {
        const char* why = nullptr;
        PlatformFont* pf = fonts_Create(c.face, -20, c.weight, c.italic, &why);
        ASSERT_NE(pf, nullptr) << c.face << ": " << why;
        EXPECT_NE(std::string(fonts_FileName(pf)).find(c.file), std::string::npos)
            << c.face << " resolved to " << fonts_FileName(pf) << " (is fonts-liberation installed?)";
        // Characters are drawn white on black into the sheet.
        std::vector<uint32_t> sheet(64 * 64, 0x12345678u);
        int32_t cx, cy;
        fonts_TextExtent(pf, 'W', &cx, &cy);
        EXPECT_GT(cx, 10);
        EXPECT_GT(cy, 20);
        fonts_DrawChar(pf, 'W', sheet.data(), 64, 2, 2);
        uint32_t brightest = 0;
        for (uint32_t p : sheet)
            if (p != 0x12345678u) brightest = std::max(brightest, p);
        EXPECT_EQ(brightest, 0x00FFFFFFu);
        EXPECT_EQ(sheet[0], 0x12345678u); // outside the cell
        fonts_Destroy(pf);
    }
    EXPECT_EQ(fonts_Create("", -20, 400, 0, nullptr), nullptr);
}

TEST_F(RasterTest, ASmallFontIsOnePage)
{
    GFont* f = Make("Arial", 8, GFONT_R_KEEP);
    EXPECT_EQ(f->pageCount, 1);
    EXPECT_EQ(LastPage(f), 0);
    EXPECT_EQ(f->size, 16);
    EXPECT_EQ(f->spacing, 0);
    EXPECT_FLOAT_EQ(f->scale, 1.0f);
    EXPECT_STREQ(f->faceName, "Arial");
    // Codes 127 to 129 and 255 have no glyph; measuring skips 127 to 129.
    for (int c : { 127, 128, 129, 255 }) {
        const GlyphRecord& g = f->glyphs[c - 32];
        EXPECT_EQ(g.right - g.left, 0.0f) << c;
    }
    int32_t plain[2], with[2];
    ASSERT_EQ(f->MeasureText("AB", plain, nullptr), 0);
    ASSERT_EQ(f->MeasureText("A\x7f\x80\x81"
                             "B",
                  with, nullptr),
        0);
    EXPECT_EQ(plain[0], with[0]);
    // The kept page shows the glyphs: 'W' has opaque texels.
    ASSERT_NE(f->rasterPages[0], nullptr);
    const GlyphRecord& w = f->glyphs['W' - 32];
    uint32_t alpha = 0;
    for (int y = (int)(w.top * 256); y < (int)(w.bottom * 256); y++)
        for (int x = (int)(w.left * 256); x < (int)(w.right * 256); x++)
            alpha = std::max(alpha, f->rasterPages[0][y * 256 + x] >> 24);
    EXPECT_GT(alpha, 128u);
}

TEST_F(RasterTest, ALargeFontTakesSeveralPages)
{
    GFont* f = Make("Arial", 48, 0);
    EXPECT_GT(f->pageCount, 1);
    EXPECT_EQ(f->pageCount, LastPage(f) + 1);
}

TEST_F(RasterTest, AFontNeedingMoreThan16PagesKeeps16)
{
    // At 200 points two cells fit a sheet: the characters after the 16th
    // page stay empty.
    GFont* f = Make("Arial", 200, 0);
    EXPECT_EQ(f->pageCount, 16);
    EXPECT_EQ(LastPage(f), 15);
    const GlyphRecord& z = f->glyphs['z' - 32];
    EXPECT_EQ(z.right - z.left, 0.0f);
    int32_t m[2];
    EXPECT_EQ(f->MeasureText("zzz", m, nullptr), 0);
}

TEST_F(RasterTest, HaloAndItalicCellsAndSpacing)
{
    GFont* plain = Make("Arial", 12, 0);
    GFont* halo = Make("Arial", 12, GFONT_R_HALO);
    GFont* both = Make("Arial", 16, GFONT_R_HALO | GFONT_R_ITALIC);
    EXPECT_EQ(halo->spacing, -3);
    EXPECT_EQ(both->spacing, -3 - (32 >> 5));
    // In sheet texels (1024 a page side): glyph boxes 12 wider and 8 higher,
    // cells (the step from one glyph to the next on a row) 16 wider.
    auto sheet = [](float f) { return (int)(f * 1024 + 0.5f); };
    int sameRow = 0;
    for (int c = 'A'; c < 'Z'; c++) {
        const GlyphRecord &p = plain->glyphs[c - 32], &h = halo->glyphs[c - 32];
        EXPECT_EQ(sheet(h.right - h.left), sheet(p.right - p.left) + 12) << (char)c;
        EXPECT_EQ(sheet(h.bottom - h.top), sheet(p.bottom - p.top) + 8) << (char)c;
        const GlyphRecord &pn = plain->glyphs[c - 31], &hn = halo->glyphs[c - 31];
        if (p.top != pn.top || h.top != hn.top) continue; // a new row
        sameRow++;
        EXPECT_EQ(sheet(hn.left - h.left), sheet(pn.left - p.left) + 16) << (char)c;
    }
    EXPECT_GT(sameRow, 10);
}

TEST_F(RasterTest, NoFaceGivesAFailureWithThePagesReleased)
{
    GFont* f = Make("Arial", 8, 0);
    ASSERT_EQ(f->pageCount, 1);
    EXPECT_EQ(f->InitFromSystemFont("", 8, 0), (int32_t)0x80004005u);
    EXPECT_EQ(f->PageTexture(0), nullptr);
}

TEST(RasterSteps, DilateAndHalve)
{
    // One pixel of blue 255 spreads to its 3 x 3 neighbourhood in one pass.
    std::vector<uint32_t> s(8 * 8, 0);
    s[3 * 8 + 3] = 0x000000FFu;
    gfont_Dilate(s.data(), 8, 1);
    int lit = 0;
    for (uint32_t p : s)
        lit += p == 0xFFFFFFFFu;
    EXPECT_EQ(lit, 9);
    // Blue 200 alone is below 255: nothing spreads.
    std::vector<uint32_t> dim(8 * 8, 0);
    dim[9] = 200;
    gfont_Dilate(dim.data(), 8, 1);
    EXPECT_EQ(dim[9], 200u);
    EXPECT_EQ(dim[10], 0u);
    // Halving: grey from the mean of the blues, alpha the mean of alphas.
    const uint32_t in[4] = { 0xFF0000FFu, 0x00000001u, 0xFF000000u, 0x00FFFF00u };
    uint32_t out = 0;
    gfont_HalveGrey(&out, in, 1);
    EXPECT_EQ(out, 0x7F404040u);
}

} // namespace
