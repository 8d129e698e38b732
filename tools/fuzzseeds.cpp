// fuzzseeds: writes the seed corpora of the file-reader fuzz targets
// (fuzz/corpus/<target>/) with the game's own writers:
//   fuzzseeds <corpus-folder>
#include <string>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "core/pff.h"
#include "core/text.h"
#include "gfx/imgfile.h"
#include "platform/d3dx8/dximage.h"
#include "toolsupport.h"

static const char* kTool = "fuzzseeds";

static bool Save(const std::string& dir, const char* name, const void* data, size_t size)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return tool_WriteFile(dir + "/" + name, data, size);
}

static bool SaveBuffer(const std::string& dir, const char* name, ByteBuffer* b)
{
    bool ok = Save(dir, name, bytebuf_GetData(b), (size_t)bytebuf_GetSize(b));
    bytebuf_Release(b);
    return ok;
}

static bool SaveText(const std::string& dir, const char* name, const std::string& text)
{
    return Save(dir, name, text.data(), text.size());
}

static bool SaveBytes(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes)
{
    return Save(dir, name, bytes.data(), bytes.size());
}

// Images from the game's writers and the D3DX layer's: a small pattern in
// each layout the readers take.
static bool ImageSeeds(const std::string& root)
{
    bool ok = tool_Init();
    uint32_t px[6 * 4];
    for (int i = 0; i < 24; i++)
        px[i] = 0xFF000000u | (uint32_t)(i * 10) << 16 | (uint32_t)(i % 3) * 0x40u << 8 | (uint32_t)(i & 1) * 0xFFu;
    px[5] = 0x80FFFFFF;
    std::vector<uint8_t> b;

    std::string pcx = root + "/pcx_fuzz";
    std::error_code ec;
    std::filesystem::create_directories(pcx, ec);
    std::string game = tool_GamePath((pcx + "/rgb.pcx").c_str());
    ImageBuffer img = {};
    ok &= !game.empty() && tex_AllocImage(&img, 5, 4) == 0;
    if (img.pixels) {
        for (int i = 0; i < 20; i++)
            img.pixels[i] = px[i];
        ok &= pcx_Write(&img, game.c_str()) == 0;
        tex_FreeImage(&img);
    }
    uint8_t idx[5 * 3] = {0, 1, 2, 3, 4, 200, 200, 200, 200, 7, 9, 9, 9, 9, 9};
    uint32_t pal[256];
    for (uint32_t i = 0; i < 256; i++)
        pal[i] = i * 0x010203u;
    PalImage p = {};
    p.width = 5;
    p.height = 3;
    p.pixels = idx;
    p.palette = pal;
    ok &= pcx_WritePal8(&p, tool_GamePath((pcx + "/pal8.pcx").c_str()).c_str()) == 0;

    std::string tga = root + "/tga_fuzz";
    for (int bits : {24, 32})
        for (int rle : {0, 1}) {
            std::string name = "t" + std::to_string(bits) + (rle ? "-rle" : "") + ".tga";
            ok &= dximg_WriteTga(px, 6, 4, bits, bits == 32, rle, &b) == 0 && SaveBytes(tga, name.c_str(), b);
        }
    // Colour-mapped and grey, by hand: header, two 24-bit map entries, indices.
    const uint8_t mapped[] = {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0, 1, 2, 3, 4, 5, 6, 1, 0};
    ok &= Save(tga, "mapped.tga", mapped, sizeof mapped);
    const uint8_t grey[] = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 8, 0x20, 0x82, 0x40};
    ok &= Save(tga, "grey-rle.tga", grey, sizeof grey);

    std::string dds = root + "/dds_fuzz";
    const D3DFORMAT formats[] = {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_L8};
    for (D3DFORMAT f : formats) {
        DxImage d;
        std::string name = std::string(dximg_FormatName(f)) + ".dds";
        ok &= dximg_FromPixels(px, 6, 4, f, 0, &d) == 0 && dximg_WriteDds(d, &b) == 0 && SaveBytes(dds, name.c_str(), b);
    }
    DxImage cube;
    ok &= dximg_FromPixels(px, 4, 4, D3DFMT_A8R8G8B8, 1, &cube) == 0;
    cube.faces = 6;
    cube.data.resize(6, cube.data[0]);
    ok &= dximg_WriteDds(cube, &b) == 0 && SaveBytes(dds, "cube.dds", b);

    std::string lib = root + "/pngjpeg_fuzz";
    ok &= dximg_WritePng(px, 6, 4, &b) == 0 && SaveBytes(lib, "rgba.png", b);
    ok &= dximg_WriteJpeg(px, 6, 4, 90, &b) == 0 && SaveBytes(lib, "rgb.jpg", b);

    std::string bmp = root + "/bmp_fuzz";
    for (int bits : {1, 4, 8, 24, 32}) {
        std::string name = "b" + std::to_string(bits) + ".bmp";
        ok &= dximg_WriteBmp(px, idx, pal, 5, 3, bits, bits == 8, &b) == 0 && SaveBytes(bmp, name.c_str(), b);
    }
    return ok;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzzseeds <corpus-folder>\n");
        return 2;
    }
    std::string root = argv[1];
    ByteBuffer b;
    bytebuf_Init(&b);
    bool ok = true;

    std::string pff = root + "/pff_fuzz";
    const std::string items = "item 100001 rifle\r\n";
    PffSourceEntry entries[3] = {{"ITEMS.DEF", items.data(), (uint32_t)items.size(), PFF_FLAG_SCRAMBLED},
                                 {"README.TXT", "plain", 5, 0},
                                 {"EMPTY.BIN", "", 0, 0}};
    ok &= pff_BuildArchive(entries, 3, 36, &b, nullptr, 0) == 0 && SaveBuffer(pff, "three-entries", &b);
    ok &= pff_BuildArchive(entries + 1, 1, 28, &b, nullptr, 0) == 0 && SaveBuffer(pff, "short-records", &b);

    std::string tbl = root + "/strtable_fuzz";
    const std::string source = "[Overlays]\r\nScore=Score: \r\nTitle=Tab\\there\r\n[MENU]\r\nQuit=Quit game\r\n";
    ok &= text_CompileSource(source.data(), source.size(), &b, nullptr, 0) == 0 && SaveBuffer(tbl, "two-sections", &b);
    ok &= text_CompileSource("", 0, &b, nullptr, 0) == 0 && SaveBuffer(tbl, "empty", &b);

    std::string lr = root + "/lineread_fuzz";
    ok &= SaveText(lr, "plain", "// comment\r\nitem 100, \"Rifle M4\" ; note\r\n/skip\r\n  speed = 4.5\r\nlast");
    ok &= SaveText(lr, "lf-only", "a b\nc,d\n\"q // ;\" e\n");
    const std::string keyedText = "weapon M4 3 \"30 rounds\"\r\n";
    ok &= cfg_BuildKeyedDef(keyedText.data(), keyedText.size(), DEFKEY_ITEMS, &b) == 0 && SaveBuffer(lr, "keyed", &b);

    std::string cfg = root + "/cfg_fuzz";
    ok &= SaveText(cfg, "sections", "[WEAPONS]\r\nCOUNT = 3 ; three\r\nMIX = 1, 2.5  abc\r\n[Ammo]\r\n\tIND = 7 8\r\n");
    ok &= SaveText(cfg, "duplicates", "[S]\r\nA = 1\r\nHOLE = , ,\r\nA = -.5\r\n[T\r\nB=x\r\n");
    ok &= ImageSeeds(root);
    return ok ? 0 : tool_Fail(kTool, "cannot write the seeds under " + root);
}
