/*
 * Packs particle textures into square pages, one blend mode to a page, and turns the environment's
 * colours into the particle tints. part_BuildPages reads the image headers for sizes, places the
 * widest first through part_PlaceInPage, copies the pixels in and makes a texture and material for
 * each page. Each placed record then holds its page and its rectangle as fractions of the page
 * side. Earlier pages are freed at the start of a build, so page pointers do not outlive it.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/str.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "terrain/particles/partmgr.h"

// Page textures: clamped, one level, with alpha.
static const float PageSide = (float)PART_PAGE_SIZE;
static const uint32_t PageTextureFlags = GTEX_CLAMP | GTEX_ONELEVEL | GTEX_ALPHA4;

int part_PlaceInPage(PartPage* page, int32_t w, int32_t h, int32_t* x, int32_t* y)
{
    if (w <= 0 || h <= 0 || w > PART_PAGE_SIZE || h > PART_PAGE_SIZE) return 0;
    // The lowest run of w columns: its top is the highest column under it.
    int32_t best = -1, bestTop = PART_PAGE_SIZE + 1;
    // With columns 0 to 255 filled to 256 and the rest empty, a 256 x 100 image lands at x = 256,
    // y = 0. Among equally low places the strict comparison keeps the leftmost.
    for (int32_t c = 0; c + w <= PART_PAGE_SIZE; c++) {
        int32_t top = 0;
        for (int32_t k = c; k < c + w; k++)
            top = std::max(top, page->columns[k]);
        if (top + h <= PART_PAGE_SIZE && top < bestTop) {
            best = c;
            bestTop = top;
        }
    }
    if (best < 0) return 0;
    // The whole run rises to the new top, so gaps under the rectangle are given up. After the
    // example above, a 512 x 100 image goes to y = 256 and the space from 100 to 256 on the right
    // stays unused.
    for (int32_t k = best; k < best + w; k++)
        page->columns[k] = bestTop + h;
    *x = best;
    *y = bestTop;
    return 1;
}

static void ToNormalMap(uint32_t* px)
{
    const int32_t n = PART_PAGE_SIZE;
    // Heights come from the low byte and are copied out first, because the pixels are overwritten
    // while their neighbours still need the old values.
    std::vector<uint8_t> h((size_t)n * n);
    for (size_t i = 0; i < h.size(); i++)
        h[i] = (uint8_t)(px[i] & 0xFF);
    // Coordinates wrap at the page edges: x = -1 reads column 511.
    auto at = [&](int32_t x, int32_t y) { return (float)h[(size_t)((y + n) % n) * n + (size_t)((x + n) % n)]; };
    for (int32_t y = 0; y < n; y++)
        for (int32_t x = 0; x < n; x++) {
            // The normal leans against the slope between neighbours. Flat ground gives (0, 0, 2),
            // stored as 127, 127, 255; a rise of 16 across x gives (-2, 0, 2), stored as 37, 127,
            // 217.
            float v[3] = { -(at(x + 1, y) - at(x - 1, y)) * 0.125f, (at(x, y + 1) - at(x, y - 1)) * 0.125f, 2.0f };
            const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            uint32_t c[3];
            for (int j = 0; j < 3; j++)
                c[j] = (uint32_t)std::clamp((v[j] / l + 1.0f) * 127.5f, 0.0f, 255.0f);
            uint32_t& p = px[(size_t)y * n + x];
            // Alpha is kept, since the bump material's second stage still takes it from the page.
            p = (p & 0xFF000000u) | c[0] << 16 | c[1] << 8 | c[2];
        }
}

// The render states of each blend mode: source and destination factors;
// one stage of texture times vertex colour. The bump modes light their
// normal-map page: the quad's diffuse colour carries the light in the
// quad's axes, stage 0 takes its dot product with the page's normal, and
// stage 1 (the page again, for its alpha) multiplies that shade by the
// particle's colour, which the specular colour carries, and takes the
// page's alpha times the particle's.
static GMaterial* PageMaterial(GTexture* texture, int32_t blend)
{
    // Rows are indexed by the blend value, so their order has to follow the PB_ constants.
    static const int32_t factors[PB_COUNT][2] = {
        { D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA }, // blend
        { D3DBLEND_ONE, D3DBLEND_ONE }, // additive
        { D3DBLEND_ONE, D3DBLEND_INVSRCALPHA }, // premult
        { D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA }, // bump
        { D3DBLEND_DESTCOLOR, D3DBLEND_ZERO }, // mod
        { D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR }, // mod2x
        { D3DBLEND_SRCALPHA, D3DBLEND_ONE }, // bumpadd
    };
    if (!texture) return nullptr;
    // A blend outside the table falls back to plain blending instead of reading past it.
    const int32_t b = blend >= 0 && blend < PB_COUNT ? blend : PB_BLEND;
    int32_t w[SP_CODE + 1] = {}; // words 0 to 40
    w[SP_STAGES] = 1;
    w[SP_SRCBLEND] = factors[b][0];
    w[SP_DESTBLEND] = factors[b][1];
    w[SP_BLENDENABLE] = 1;
    int32_t* st = w + SP_STAGE0;
    st[ST_ALPHAOP] = st[ST_COLOROP] = D3DTOP_MODULATE;
    st[ST_ALPHAARG1] = st[ST_COLORARG1] = D3DTA_TEXTURE;
    st[ST_ALPHAARG2] = st[ST_COLORARG2] = D3DTA_DIFFUSE;
    if (b != PB_BUMP && b != PB_BUMPADD) return gmat_CreateWithStates(texture, w, 0);
    w[SP_STAGES] = 2;
    // Only the colour operation changes; stage 0 keeps texture and diffuse as its arguments from
    // above.
    st[ST_COLOROP] = D3DTOP_DOTPRODUCT3;
    // The words of stage 1 start nine after those of stage 0.
    int32_t* st1 = st + 9;
    st1[ST_COLOROP] = D3DTOP_MODULATE;
    st1[ST_COLORARG1] = D3DTA_CURRENT;
    st1[ST_COLORARG2] = D3DTA_SPECULAR;
    st1[ST_ALPHAOP] = D3DTOP_MODULATE;
    st1[ST_ALPHAARG1] = D3DTA_TEXTURE;
    st1[ST_ALPHAARG2] = D3DTA_DIFFUSE;
    return gmat_Create2WithStates(texture, texture, w, 0);
}

void part_FreePages()
{
    PartManager* m = ParticleManager;
    if (!m) return;
    while (ListNode* n = part_ListFirst(&m->pages)) {
        PartPage* p = (PartPage*)part_ListRemove(&m->pages, n);
        // The material goes before the texture it was made with.
        if (p->material) gmat_Destroy(p->material);
        if (p->texture) gtex_Destroy(p->texture);
        std::free(p->pixels);
        delete p;
    }
    // Texture records outlive the pages, so their pointers are cleared to keep them from naming a
    // deleted page.
    for (ListNode* n = part_ListFirst(&m->textures); n; n = part_ListNext(n))
        ((PartTexture*)n->data)->page = nullptr;
}

static int LoadTga(TgaImage* img, const char* name, int headerOnly)
{
    char path[PART_FILE + 268];
    // Nothing is put between folder and name, so textureFolder must bring its own separator. The
    // manager is read without a test; part_BuildPages has checked it.
    str_Format(path, sizeof path, "%s%s", ParticleManager->textureFolder, name);
    return part_TgaLoad(img, path, headerOnly);
}

void part_BuildPages()
{
    PartManager* m = ParticleManager;
    if (!m) return;
    part_FreePages();
    std::vector<PartTexture*> list;
    for (ListNode* n = part_ListFirst(&m->textures); n; n = part_ListNext(n)) {
        PartTexture* t = (PartTexture*)n->data;
        TgaImage img;
        part_TgaInit(&img);
        t->width = t->height = 0;
        // This first pass reads just the header, because sizes are needed for sorting before any
        // pixels are loaded.
        if (LoadTga(&img, t->name, 1)) {
            t->width = img.width;
            t->height = img.height;
        }
        part_TgaFree(&img);
        if (t->width > 0 && t->width <= PART_PAGE_SIZE && t->height <= PART_PAGE_SIZE) list.push_back(t);
    }
    // Wide images go first while the columns are still level. The stable sort keeps list order
    // among equal widths, so the same records pack the same way each time.
    std::stable_sort(list.begin(), list.end(), [](const PartTexture* a, const PartTexture* b) {
        return a->width > b->width;
    });
    std::vector<bool> placed(list.size(), false);
    int32_t number = 0;
    // Each round opens a page for the first record not yet dealt with and offers it to the later
    // ones of the same blend. Records before first are already marked, so the inner loop can start
    // there.
    for (size_t first = 0; first < list.size(); first++) {
        if (placed[first]) continue;
        PartPage* page = new PartPage {};
        page->blend = list[first]->blend;
        page->number = ++number;
        page->pixels = (uint32_t*)std::calloc((size_t)PART_PAGE_SIZE * PART_PAGE_SIZE, sizeof(uint32_t));
        if (!page->pixels) {
            delete page;
            return;
        }
        part_ListAppend(&m->pages, page);
        for (size_t i = first; i < list.size(); i++) {
            PartTexture* t = list[i];
            if (placed[i] || t->blend != page->blend) continue;
            int32_t x, y;
            if (!part_PlaceInPage(page, t->width, t->height, &x, &y)) {
                if (i == first) placed[i] = true; // cannot fit even an empty page: never placed
                continue;
            }
            // Marked before the pixels are read: if the read fails, the rectangle stays reserved
            // but the record gets no page and is not tried again.
            placed[i] = true;
            TgaImage img;
            part_TgaInit(&img);
            // The size is checked again because the rectangle was reserved from the header pass,
            // and larger rows would overwrite neighbouring images.
            if (LoadTga(&img, t->name, 0) && img.width == t->width && img.height == t->height) {
                for (int32_t r = 0; r < t->height; r++)
                    std::memcpy(page->pixels + (size_t)(y + r) * PART_PAGE_SIZE + x,
                        img.pixels + (size_t)r * (size_t)img.width, (size_t)img.width * sizeof(uint32_t));
                t->page = page;
                // An image 64 wide at x = 128 gets left 0.25 and right 192 / 512 = 0.375.
                t->left = (float)x / PageSide;
                t->top = (float)y / PageSide;
                t->right = (float)(x + t->width) / PageSide;
                t->bottom = (float)(y + t->height) / PageSide;
                t->inset = 2.5f / PageSide;
            }
            part_TgaFree(&img);
        }
        // This waits until the images are in place, as each normal is worked out from neighbouring
        // heights.
        if (page->blend == PB_BUMP || page->blend == PB_BUMPADD) ToNormalMap(page->pixels);
        char name[64];
        // Numbers start again at 1 with each build, after part_FreePages has destroyed the earlier
        // textures.
        str_Format(name, sizeof name, "ParticlePage&%d", page->number);
        page->texture = gtex_CreateFromPixels(name, page->pixels, PART_PAGE_SIZE, PART_PAGE_SIZE, 0, PageTextureFlags);
        page->material = PageMaterial(page->texture, page->blend);
        std::free(page->pixels);
        page->pixels = nullptr;
    }
}

void part_SetLightColours(uint32_t sun, uint32_t ambient, uint32_t ceiling, uint32_t floor, uint32_t gain)
{
    PartManager* m = ParticleManager;
    if (!m) return;
    uint32_t outdoor = 0xFF000000u, indoor = 0xFF000000u, plain = gain & 0xFF000000u;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const float s = (float)(sun >> shift & 0xFF), a = (float)(ambient >> shift & 0xFF);
        // Sun 100 and ambient 50 give 2 * (70.7 + 50) = 241.4, stored as 241. From 1.0 upward the
        // channel is held at 255 so it cannot spill into the next.
        const float v = 2.0f * (0.707f * s / 255.0f + a / 255.0f);
        const uint32_t o = v < 1.0f ? (uint32_t)(v * 255.0f) : 255u;
        // The average of ceiling and floor is halved and laid on 128: 100 and 60 give 168. The
        // largest result is 128 + 127 = 255, so no clamp is needed.
        const uint32_t i = 128 + ((ceiling >> shift & 0xFF) + (floor >> shift & 0xFF)) / 2 / 2;
        const uint32_t g = gain >> shift & 0xFF;
        outdoor |= o << shift;
        indoor |= i << shift;
        // Gain is multiplied by four and capped: 63 gives 252, and 64 or more gives 255.
        plain |= (g < 64 ? 4 * g : 255u) << shift;
    }
    m->lightOutdoor = outdoor;
    m->lightIndoor = indoor;
    m->lightPlain = plain;
}
