// Fonts made from system faces: every character drawn white on black into a
// 1024 x 1024 sheet, packed into cells, optionally thickened or haloed, and
// each full sheet reduced to a 256 x 256 page.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/str.h"
#include "gfx/gfont.h"
#include "platform/fonts/fonts.h"

// Builds a font's pages from a system face at four times page resolution. InitFromSystemFont draws
// the characters into one reused sheet and records each cell as sheet fractions, which stay valid
// once the sheet shrinks to a page. A full sheet, and the last one, goes to FinishPage, which
// applies thickening or halo, turns brightness into alpha, halves twice and appends the page at
// pageCount. The loop's own page counter must advance in step with pageCount, because glyph
// records store it.
static const int32_t SHEET = 1024;

static const int32_t E_FAIL_CODE = (int32_t)0x80004005u;

void gfont_Dilate(uint32_t* sheet, int32_t side, int passes)
{
    if (!sheet || side < 2) return;
    std::vector<uint32_t> copy((size_t)side * (size_t)side);
    for (int pass = 0; pass < passes; pass++) {
        // Each pass reads a snapshot; reading the sheet in place would let freshly lit texels
        // trigger later blocks and smear across the row.
        memcpy(copy.data(), sheet, copy.size() * sizeof(uint32_t));
        for (int32_t y = 0; y + 1 < side; y++)
            for (int32_t x = 0; x + 1 < side; x++) {
                const size_t k = (size_t)y * (size_t)side + (size_t)x;
                uint32_t sum = (copy[k] & 0xFF) + (copy[k + 1] & 0xFF) + (copy[k + (size_t)side] & 0xFF)
                    + (copy[k + (size_t)side + 1] & 0xFF);
                // A 2 x 2 block whose blue bytes total 255 or more turns wholly white, so one
                // isolated white texel becomes 3 x 3 after one pass.
                if (sum >= 255)
                    sheet[k] = sheet[k + 1] = sheet[k + (size_t)side] = sheet[k + (size_t)side + 1]
                        = 0xFFFFFFFFu;
            }
    }
}

void gfont_HalveGrey(uint32_t* out, const uint32_t* in, int32_t outSide)
{
    const size_t inSide = (size_t)outSide * 2;
    for (int32_t y = 0; y < outSide; y++)
        for (int32_t x = 0; x < outSide; x++) {
            const size_t k = (size_t)y * 2 * inSide + (size_t)x * 2;
            const uint32_t p[4] = { in[k], in[k + 1], in[k + inSide], in[k + inSide + 1] };
            uint32_t grey = 0, alpha = 0;
            for (uint32_t v : p) {
                grey += v & 0xFF;
                alpha += v >> 24;
            }
            grey /= 4;
            alpha /= 4;
            out[(size_t)y * (size_t)outSide + (size_t)x] = (alpha << 24) | (grey << 16) | (grey << 8) | grey;
        }
}

void GFont::FinishPage(uint32_t* sheet)
{
    const size_t n = (size_t)SHEET * SHEET;
    if (pageCount >= GFONT_PAGES) return;
    if (rasterFlags & GFONT_R_THICK) gfont_Dilate(sheet, SHEET, 2);
    if (rasterFlags & GFONT_R_HALO) {
        std::vector<uint32_t> dilated(sheet, sheet + n);
        gfont_Dilate(dilated.data(), SHEET, 4);
        for (size_t k = 0; k < n; k++) {
            const uint32_t a = dilated[k] >> 24;
            // Letter texels keep their colour and take the dilated alpha; the rest turn black at
            // half of it, so 255 gives a halo of 127.
            if (sheet[k] & 0x00FFFFFFu)
                sheet[k] = (sheet[k] & 0x00FFFFFFu) | (a << 24);
            else
                sheet[k] = (a / 2) << 24;
        }
    } else {
        // Without a halo the coverage moves into alpha and the colour is white throughout.
        for (size_t k = 0; k < n; k++)
            sheet[k] = ((sheet[k] & 0xFF) << 24) | 0x00FFFFFFu;
    }
    std::vector<uint32_t> half((size_t)512 * 512), page((size_t)GFONT_PAGE_SIDE * GFONT_PAGE_SIDE);
    gfont_HalveGrey(half.data(), sheet, 512);
    gfont_HalveGrey(page.data(), half.data(), GFONT_PAGE_SIDE);
    for (uint32_t& p : page) {
        const uint32_t a = p >> 24;
        if (a > 0) {
            // Averaging with clear black texels darkens edges, so colour is divided by alpha: one
            // opaque white texel among four gives grey 63 and alpha 63, restored to 255. The cap
            // covers white colour over low alpha.
            const uint32_t c = std::min<uint32_t>(255, (p & 0xFF) * 255 / a);
            p = (a << 24) | (c << 16) | (c << 8) | c;
        }
    }
    const int32_t index = pageCount;
    MakePage(index, page.data(), keepLoadedPages);
    if (rasterFlags & GFONT_R_KEEP) {
        rasterPages[index] = new uint32_t[page.size()];
        memcpy(rasterPages[index], page.data(), page.size() * sizeof(uint32_t));
    }
    pageCount = index + 1;
}

static int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    const int64_t p = (int64_t)a * b;
    // Adding half the divisor rounds to nearest, away from zero on ties; c must be positive.
    return (int32_t)((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

int32_t GFont::InitFromSystemFont(const char* face, int32_t pointSize, uint32_t flags)
{
    ReleasePages();
    pageCount = 0;
    str_Copy(faceName, sizeof faceName, face ? face : "");
    size = 2 * pointSize;
    rasterFlags = flags;
    spacing = 0;
    // Cancels the 12 sheet texels (3 page texels) the halo adds to the glyph width below; the
    // italic line does likewise.
    if (flags & GFONT_R_HALO) spacing -= 3;
    if (flags & GFONT_R_ITALIC) spacing -= size >> 5;
    scale = 1.0f;
    // Codes the rasteriser does not fill (127 to 129, 255) stay empty.
    memset(glyphs, 0, sizeof glyphs);

    // Character height at the 96 pixels per inch of the screen context.
    const int32_t height = -MulDiv(size, 96, 72);
    const char* why = "";
    PlatformFont* pf = fonts_Create(
        faceName, height, (flags & GFONT_R_BOLD) ? 700 : 400, (flags & GFONT_R_ITALIC) ? 1 : 0, &why);
    if (!pf) {
        ghw_LogFormat("GFont::InitFromSystemFont()   no font for \"%s\": %s\n", faceName, why);
        return E_FAIL_CODE;
    }
    std::vector<uint32_t> sheet((size_t)SHEET * SHEET, 0);
    int32_t penX = 0, rowY = 0, page = 0;
    bool full = false;
    for (int code = 32; code <= 254 && !full; code++) {
        if (code >= 127 && code <= 129) continue;
        int32_t cx, cy;
        fonts_TextExtent(pf, (uint8_t)code, &cx, &cy);
        // Sizes are kept multiples of 4 so cell edges fall on whole page texels: cx 10 gives bw
        // 16, cy 32 gives bh 28.
        int32_t bw = (cx + 7) & ~3, bh = (cy - 1) & ~3;
        int32_t cellW = bw + 12, cellH = bh + 8, offset = 4;
        if (flags & GFONT_R_ITALIC) {
            cellW += (size >> 2) & ~3;
            bw += (size >> 3) & ~3;
        }
        if (flags & GFONT_R_THICK) {
            bw += 4;
            cellW += 8;
            cellH += 8;
            bh += 4;
        }
        if (flags & GFONT_R_HALO) {
            bw += 12;
            cellW += 16;
            cellH += 8;
            bh += 8;
            offset = 12;
        }
        if (penX + cellW > SHEET) {
            penX = 0;
            rowY += cellH;
        }
        if (rowY + cellH > SHEET) {
            FinishPage(sheet.data());
            std::fill(sheet.begin(), sheet.end(), 0u);
            penX = rowY = 0;
            page++;
            // The font holds 16 pages; characters beyond them stay empty.
            if (page >= GFONT_PAGES) {
                // The sixteenth sheet is already finished, so this also skips the final
                // FinishPage.
                full = true;
                break;
            }
        }
        fonts_DrawChar(pf, (uint8_t)code, sheet.data(), SHEET, penX + offset, rowY);
        GlyphRecord& g = glyphs[code - GFONT_FIRST_CODE];
        g.page = (uint32_t)page;
        g.left = (float)penX / (float)SHEET;
        g.top = (float)rowY / (float)SHEET;
        g.right = (float)(penX + bw) / (float)SHEET;
        g.bottom = (float)(rowY + bh) / (float)SHEET;
        penX += cellW;
    }
    // The last sheet is usually only partly filled and still needs its page.
    if (!full) FinishPage(sheet.data());
    fonts_Destroy(pf);
    return 0;
}
