// fonttool: makes, shows and prints FNT0 fonts with the game's own font code.
//   fonttool make FACE POINTS [bold] [italic] [thick] [halo] OUT.fnt
//       rasterises a system face (Windows names such as "Arial" resolve to
//       the free metric-compatible fonts) into an FNT0 font.
//   fonttool info FONT.fnt
//       prints what the reader sees: header, pages and the glyph records.
//   fonttool show FONT.fnt TEXT OUT.png
//       draws TEXT in white on black through the game's font code on the
//       OpenGL device, headless, and writes the frame.
//   fonttool render FONT.fnt TEXT OUT.png
//       the same drawing into a memory image, without a device.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gfont.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/dximage.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"
#include "toolsupport.h"

// Makes, lists and draws FNT0 fonts from the command line. Load reads and checks a font file for
// the info, show and render commands, while make builds a font from a system face and writes it
// out. Both drawing commands size their canvas with TextBox, draw at (8, 8), force the pixels
// opaque and finish in WritePng; show goes through a window and the OpenGL device, render into
// plain memory. Fonts belong to the gfont module and are given back with gfont_DestroyAll.
static int Usage()
{
    fprintf(stderr,
        "usage: fonttool make FACE POINTS [bold] [italic] [thick] [halo] OUT.fnt\n"
        "       fonttool info FONT.fnt\n"
        "       fonttool show FONT.fnt TEXT OUT.png\n"
        "       fonttool render FONT.fnt TEXT OUT.png\n");
    return 2;
}

// Reads in blocks of 64 KB until fread returns 0, so the size need not be known first. An empty
// file gives true and an empty vector.
static bool ReadFile(const char* path, std::vector<uint8_t>* out)
{
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    fclose(f);
    return true;
}

static int Make(int argc, char** argv)
{
    if (argc < 5) return Usage();
    const char* face = argv[2];
    int points = atoi(argv[3]);
    uint32_t flags = GFONT_R_KEEP;
    // Options stand between POINTS and the output name. The loop stops before the last argument,
    // so a file called "bold" is still taken as the output.
    for (int i = 4; i < argc - 1; i++) {
        if (!strcmp(argv[i], "bold"))
            flags |= GFONT_R_BOLD;
        else if (!strcmp(argv[i], "italic"))
            flags |= GFONT_R_ITALIC;
        else if (!strcmp(argv[i], "thick"))
            flags |= GFONT_R_THICK;
        else if (!strcmp(argv[i], "halo"))
            flags |= GFONT_R_HALO;
        else
            return Usage();
    }
    // atoi gives 0 for text that is not a number, and the lower bound turns that away as well.
    if (points <= 0 || points > 200) {
        fprintf(stderr, "fonttool: point size must be 1 to 200\n");
        return 1;
    }
    GFont* font = gfont_Create();
    if (font->InitFromSystemFont(face, points, flags) != 0) {
        fprintf(stderr,
            "fonttool: no font for the face \"%s\" (fonts-liberation gives Arial, Courier New and "
            "Times New Roman)\n",
            face);
        return 1;
    }
    // Rasterised fonts draw at scale 1.0, which is the size value 800.
    std::vector<uint8_t> out(gfont_FntBytes(font->pageCount));
    // A negative count from the writer means failure, and the || then skips the file write, so no
    // half-made font lands on disk.
    if (gfont_WriteFnt(font, 800, out.data(), out.size()) < 0
        || !tool_WriteFile(argv[argc - 1], out.data(), out.size())) {
        fprintf(stderr, "fonttool: cannot write %s\n", argv[argc - 1]);
        return 1;
    }
    printf("%s: %s %d pt, %d page(s), spacing %d\n", argv[argc - 1], face, points, font->pageCount,
        font->spacing);
    gfont_DestroyAll();
    return 0;
}

// gfont_CheckFnt vets the bytes before gfont_LoadFnt parses them, and its reason is what the user
// sees. keepPages is 1 for render, which draws in memory, and 0 for info and show. It has to be
// set before the load. Null means the message was already printed.
static GFont* Load(const char* path, int keepPages)
{
    std::vector<uint8_t> data;
    if (!ReadFile(path, &data)) {
        fprintf(stderr, "fonttool: cannot read %s\n", path);
        return nullptr;
    }
    const char* why = "";
    if (gfont_CheckFnt(data.data(), data.size(), &why) != 0) {
        fprintf(stderr, "fonttool: %s: %s\n", path, why);
        return nullptr;
    }
    GFont* font = gfont_Create();
    font->keepLoadedPages = keepPages;
    gfont_LoadFnt(font, data.data(), data.size());
    return font;
}

static int Info(const char* path)
{
    GFont* f = Load(path, 0);
    if (!f) return 1;
    // Scale and stored size value are each other's inverse around 800: scale 1 prints 800, scale
    // 0.5 prints 1600.
    printf("FNT0 %s\n  pages %d\n  spacing %d\n  scale %g (size value %g)\n", path, f->pageCount, f->spacing,
        (double)f->scale, (double)(800.0f / f->scale));
    int32_t h[2] = { 0, 0 };
    f->GetGlyphSize(' ', h);
    printf("  line height %d\n", h[1]);
    for (int c = 32; c <= 255; c++) {
        const GlyphRecord& g = f->glyphs[c - 32];
        // Skips glyphs with neither width nor height. One that lacks just one of the two is still
        // listed.
        if (g.right == g.left && g.bottom == g.top) continue;
        // Glyph edges are fractions of a page; times 256 they become pixels, so 0.5 prints as 128.
        // The cast drops what is left over. Codes from 127 up show as '?', which keeps the listing
        // plain ASCII.
        printf("  %3d %c page %u  %3d,%3d - %3d,%3d\n", c, (c < 127 ? c : '?'), g.page, (int)(g.left * 256),
            (int)(g.top * 256), (int)(g.right * 256), (int)(g.bottom * 256));
    }
    gfont_DestroyAll();
    return 0;
}

static int WritePng(const char* path, const std::vector<uint32_t>& px, int w, int h)
{
    std::vector<uint8_t> png;
    if (dximg_WritePng(px.data(), (UINT)w, (UINT)h, &png) != 0 || !tool_WriteFile(path, png.data(), png.size())) {
        fprintf(stderr, "fonttool: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

// The canvas holds the measured text and an 8-pixel margin round it. A font's
// spacing is read from the file, so the measure can be anything up to 2^31:
// a canvas past 16,384 pixels a side or 16 Mpixels (64 MB) is refused.
enum
{
    FONTTOOL_MAX_SIDE = 16384,
    FONTTOOL_MAX_PIXELS = 1 << 24
};

// The sums are 64-bit because a measure near 2^31 plus the 16 margin pixels would overflow an int.
// The area is multiplied only once both sides have passed their limit: 16384 x 1024 is exactly
// 2^24 and passes, 16384 x 1025 is refused. w and h are written only on success.
static bool TextBox(GFont* f, const char* text, int* w, int* h)
{
    int32_t m[2] = { 0, 0 };
    f->MeasureText(text, m, nullptr);
    const int64_t cw = (int64_t)m[0] + 16, ch = (int64_t)m[1] + 16;
    if (cw < 1 || ch < 1 || cw > FONTTOOL_MAX_SIDE || ch > FONTTOOL_MAX_SIDE || cw * ch > FONTTOOL_MAX_PIXELS) {
        fprintf(stderr, "fonttool: the text needs a %lld x %lld canvas, over the limit of %d pixels a side and %d in all\n",
            (long long)cw, (long long)ch, FONTTOOL_MAX_SIDE, FONTTOOL_MAX_PIXELS);
        return false;
    }
    *w = (int)cw;
    *h = (int)ch;
    return true;
}

static int Render(const char* fontPath, const char* text, const char* out)
{
    GFont* f = Load(fontPath, 1);
    if (!f) return 1;
    int w, h;
    if (!TextBox(f, text, &w, &h)) {
        gfont_DestroyAll();
        return 1;
    }
    // Starts as transparent black; the pass after the drawing sets alpha to 255, so the PNG shows
    // white text on solid black.
    std::vector<uint32_t> px((size_t)w * (size_t)h, 0);
    f->memTarget = px.data();
    f->memTargetStride = w;
    f->memTargetHeight = h;
    f->DrawTextToBuffer(8, 8, 0xFFFFFFFFu, text, 0, nullptr);
    for (uint32_t& p : px)
        p |= 0xFF000000u;
    gfont_DestroyAll();
    return WritePng(out, px, w, h);
}

static int Show(const char* fontPath, const char* text, const char* out)
{
    std::vector<uint8_t> data;
    // The font is loaded twice. This first load only measures the text, because the window and
    // device need a size before the drawing font can be loaded on them.
    GFont* probe = Load(fontPath, 0);
    if (!probe) return 1;
    int w, h;
    const bool fits = TextBox(probe, text, &w, &h);
    gfont_DestroyAll();
    if (!fits) return 1;
    WNDCLASSA wc {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "FONTTOOL";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "FONTTOOL", "fonttool", WS_OVERLAPPEDWINDOW, 0, 0, w, h, nullptr,
        nullptr, plat_Instance(), nullptr);
    d3dtest_SetBackend(D3DBACKEND_GL);
    // The tests run left to right: no window means Direct3D is not opened, and a failed open skips
    // ghw_Init.
    if (!window || ghw_OpenD3D() != 0 || ghw_Init(nullptr, window, 0, w, h, 1, 1, 3, 0) != 0) {
        fprintf(
            stderr, "fonttool: no OpenGL device (run with SDL_VIDEODRIVER=offscreen for a headless one)\n");
        return 1;
    }
    GFont* f = Load(fontPath, 0);
    ghw_BeginScene();
    ghw_SetClearColor(0xFF000000u);
    ghw_Clear(nullptr, 1);
    f->DrawText(8, 8, 0xFFFFFFFFu, text, 1.0f, 1.0f, 0, 0.5f, nullptr);
    ghw_EndScene();
    std::vector<uint32_t> px((size_t)w * (size_t)h, 0);
    const int32_t rect[4] = { 0, 0, w, h };
    // The frame is read back while the device still exists. Its result is looked at after the font
    // and device have been taken down, so that clean-up happens on both outcomes.
    int r = ghw_TakeSnapshot(rect, px.data(), (int32_t)px.size(), 1);
    f->ReleasePages();
    gfont_DestroyAll();
    ghw_Shutdown();
    ghw_ReleaseD3D();
    if (r != 0) {
        fprintf(stderr, "fonttool: the frame could not be read back\n");
        return 1;
    }
    // Looks for a pixel with some colour before alpha is forced. A wholly black frame is still
    // written for inspection, but the command then returns 1.
    bool lit = false;
    for (uint32_t& p : px) {
        lit |= (p & 0xFFFFFF) != 0;
        p |= 0xFF000000u;
    }
    if (WritePng(out, px, w, h) != 0) return 1;
    if (!lit) {
        fprintf(stderr, "fonttool: nothing was drawn\n");
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    if (!tool_Init()) return 1;
    const std::string cmd = argv[1];
    if (cmd == "make") return Make(argc, argv);
    if (cmd == "info" && argc == 3) return Info(argv[2]);
    if (cmd == "show" && argc == 5) return Show(argv[2], argv[3], argv[4]);
    if (cmd == "render" && argc == 5) return Render(argv[2], argv[3], argv[4]);
    return Usage();
}
