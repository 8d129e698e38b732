// imgtool: shows an image file as the game's readers see it, decodes it to a
// PNG, or writes it again with the game's PCX and TGA writers:
//   imgtool info FILE
//   imgtool png FILE OUT.png [--level N] [--face N] [--all]
//   imgtool pcx|tga IN OUT
//   imgtool plain OUT W H RRGGBB RRGGBB   (a starter picture: top to bottom blend)
//   imgtool pointer OUT SIDE              (a starter arrow pointer, 32-bit TGA)
//   imgtool wake OUT SIDE ripples|gradient (the water wakes' two pictures)
// PCX, TGA and ".MDT" files go through pcx_Read and tga_Read; DDS, BMP, PNG
// and JPEG through the decoders under the D3DX calls. A malformed file ends
// the tool with a message and exit code 1.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/str.h"
#include "gfx/imgfile.h"
#include "platform/d3dx8/dximage.h"
#include "toolsupport.h"

// Turns one image file into a common in-memory form to describe it, save it as PNG or rewrite it,
// and also draws a few pictures from formulas. main picks the command; Info, Png and Write all go
// through Decode, which chooses a reader by file extension and fills a Decoded. Plain, Pointer,
// Binoculars and Wake instead fill an ImageBuffer with 0xAARRGGBB pixels and hand it to WriteMade,
// which writes and frees it. Each command returns the process exit code, and Decode has already
// printed its message when it fails, so callers just return 1.
static const char* kTool = "imgtool";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  imgtool info FILE                 format, size, levels and flags as the game reads them\n"
        "  imgtool png FILE OUT.png [--level N] [--face N] [--all]\n"
        "      decodes any image the game reads; --all writes every level and cube face\n"
        "      as OUT_f<face>_l<level>.png\n"
        "  imgtool pcx IN OUT                writes IN as a 24-bit PCX with the game's writer\n"
        "  imgtool tga IN OUT                writes IN as a 32-bit TGA\n"
        "  imgtool plain OUT W H TOP BOTTOM  a picture blending from colour TOP (RRGGBB) to BOTTOM,\n"
        "      PCX or TGA by OUT's extension\n"
        "  imgtool pointer OUT SIDE          an arrow pointer SIDE pixels high, 32-bit TGA with alpha\n"
        "  imgtool binoculars OUT W H        the binocular mask: black with two clear, soft-edged lenses\n"
        "  imgtool wake OUT SIDE ripples|gradient\n"
        "                                    a water-wake picture, SIDE square: pale foam crests across v\n"
        "                                    broken along u (ripples), or white fading in and out along v\n"
        "                                    (gradient, the ring's profile from its inside to its rim)\n"
        "      side by side, laid out for a 4:3 screen; 32-bit TGA with alpha\n");
    return 2;
}

// Folds only ASCII a to z, whatever the locale. EndsWith compares case exactly, so names pass
// through here first and "a.tga" matches ".TGA".
static std::string Upper(const char* path)
{
    std::string s = path;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    return s;
}

static bool EndsWith(const std::string& s, const char* ext)
{
    // The length test comes first because s.size() - n is unsigned and would wrap for a name
    // shorter than the extension.
    size_t n = strlen(ext);
    return s.size() >= n && s.compare(s.size() - n, n, ext) == 0;
}

// What a reader made of a file: every level of every face as 32-bit pixels.
struct Decoded
{
    std::string reader, format, name;
    // The PCX and TGA paths leave levels and faces at 1, which matches the single pixel array they
    // store.
    UINT width = 0, height = 0, levels = 1, faces = 1;
    uint32_t flags = 0;
    // Set only by FromImageBuffer. Images from the D3DX decoders carry no flags or name, and Info
    // then leaves those two lines out.
    bool hasFlags = false;
    // With 3 levels, level 1 of face 2 is at 2 * 3 + 1 = 7. Decode must push in this order, since
    // Png computes the same index.
    std::vector<std::vector<uint32_t>> pixels; // face * levels + level
};

// The text sits in a static buffer that the next call overwrites, so the caller has to copy it, as
// Decode does by assigning it to a string. Bit 0x20 of the descriptor is TGA's top-origin bit. A
// header that cannot be parsed gives an empty text and leaves the error to tga_Read.
static const char* TgaLayout(const std::string& data)
{
    DxTgaHeader h;
    if (dximg_TgaHeader((const uint8_t*)data.data(), data.size(), &h) != 0) return "";
    static char text[96];
    str_Format(text, sizeof text, "TGA type %d, %d bits, %s", h.imageType, h.depth,
        (h.descriptor & 0x20) ? "top-down (read as bottom-up)" : "bottom-up");
    return text;
}

// Takes over the image: pixels, flags and name are copied out first, then the buffer is freed. The
// caller must not use img's pixels afterwards.
static int FromImageBuffer(ImageBuffer* img, Decoded* out)
{
    out->width = (UINT)img->width;
    out->height = (UINT)img->height;
    out->flags = img->flags;
    out->hasFlags = true;
    out->name = img->name;
    out->pixels.assign(1, std::vector<uint32_t>(img->pixels, img->pixels + img->pixelCount));
    tex_FreeImage(img);
    return 0;
}

static int Decode(const char* path, Decoded* out)
{
    // Two names for one file: the tool loads the bytes through path to describe the layout, while
    // the game's readers open it themselves through the name in game.
    std::string game = tool_GamePath(path);
    std::string data;
    if (game.empty() || !tool_ReadFile(path, &data))
        return tool_Fail(kTool, std::string("cannot read ") + path);
    std::string upper = Upper(path);
    ImageBuffer img;
    tex_ClearImage(&img);
    static const char* const codes[] = { "", "file not found", "no memory", "malformed or unsupported" };
    if (EndsWith(upper, ".PCX")) {
        out->reader = "pcx_Read";
        // Byte 65 of a PCX header is the number of colour planes. The size test keeps a truncated
        // file from being indexed here; pcx_Read then decides whether it is acceptable.
        out->format
            = data.size() > 65 ? (data[65] == 3 ? "PCX 24-bit, 3 planes" : "PCX 8-bit, palette") : "PCX";
        int rc = pcx_Read(&img, game.c_str());
        if (rc != 0)
            return tool_Fail(kTool,
                std::string(path) + ": pcx_Read code " + std::to_string(rc) + " (" + codes[rc & 3] + ")");
        FromImageBuffer(&img, out);
        // An 8-bit PCX is read a second time as a palette image, because its flags are to be shown
        // too. They are merged into the ones already copied, and a failure of this second read is
        // ignored since the pixels are already in place.
        PalImage pal;
        tex_ClearPalImage(&pal);
        if (data[65] != 3 && pcx_ReadPal8(&pal, game.c_str()) == 0) out->flags |= pal.flags;
        tex_FreePalImage(&pal);
        return 0;
    }
    if (EndsWith(upper, ".TGA") || EndsWith(upper, ".MDT")) {
        out->reader = "tga_Read";
        out->format = TgaLayout(data);
        int rc = tga_Read(&img, game.c_str());
        if (rc != 0)
            return tool_Fail(kTool,
                std::string(path) + ": tga_Read code " + std::to_string(rc) + " (" + codes[rc & 3] + ")");
        // Has to run before FromImageBuffer, which copies the flags and name and then frees the
        // image.
        img_SetImageInfo(&img, path);
        return FromImageBuffer(&img, out);
    }
    DxImage dx;
    std::string err;
    if (dximg_Decode(data.data(), data.size(), &dx, &err) != 0)
        return tool_Fail(kTool, std::string(path) + ": " + err);
    // Listed in the order of D3DX's file format codes, from BMP = 0 to DIB = 6, because the code
    // is used directly as the index.
    static const char* const kinds[] = { "BMP", "JPEG", "TGA", "PNG", "DDS", "PPM", "DIB" };
    out->reader = "D3DX";
    out->format = std::string(kinds[dx.fileFormat <= D3DXIFF_DIB ? (unsigned)dx.fileFormat : 0u]) + " "
        + dximg_FormatName(dx.format);
    out->width = dx.width;
    out->height = dx.height;
    out->levels = dx.levels;
    out->faces = dx.faces;
    // Faces outside, levels inside: this gives the face * levels + level order that Decoded
    // promises. One level that cannot be converted fails the whole file.
    for (UINT f = 0; f < dx.faces; f++)
        for (UINT l = 0; l < dx.levels; l++) {
            std::vector<uint32_t> px;
            if (dximg_LevelArgb(dx, f, l, &px) != 0)
                return tool_Fail(kTool, std::string(path) + ": cannot convert its pixels");
            out->pixels.push_back(std::move(px));
        }
    return 0;
}

static int Info(const char* path)
{
    Decoded d;
    if (Decode(path, &d) != 0) return 1;
    printf("file    %s\nreader  %s\nformat  %s\nsize    %u x %u\nlevels  %u\nfaces   %u\n", path,
        d.reader.c_str(), d.format.c_str(), d.width, d.height, d.levels, d.faces);
    if (d.hasFlags)
        printf("flags   0x%x%s%s\nname    %s\n", d.flags,
            (d.flags & IMG_FLAG_POW2) ? " sides-power-of-two" : "",
            (d.flags & IMG_FLAG_INDEX0) ? " index-0-used" : "", d.name.c_str());
    return 0;
}

static int SavePng(const std::vector<uint32_t>& px, UINT w, UINT h, const std::string& out)
{
    std::vector<uint8_t> png;
    if (dximg_WritePng(px.data(), w, h, &png) != 0 || !tool_WriteFile(out, png.data(), png.size()))
        return tool_Fail(kTool, "cannot write " + out);
    return 0;
}

static int Png(int argc, char** argv)
{
    if (argc < 4) return Usage();
    UINT level = 0, face = 0;
    bool all = false;
    for (int i = 4; i < argc; i++) {
        // An option that needs a value but comes last fails the i + 1 test and falls through to
        // the usage text.
        if (strcmp(argv[i], "--level") == 0 && i + 1 < argc)
            level = (UINT)atoi(argv[++i]);
        else if (strcmp(argv[i], "--face") == 0 && i + 1 < argc)
            face = (UINT)atoi(argv[++i]);
        else if (strcmp(argv[i], "--all") == 0)
            all = true;
        else
            return Usage();
    }
    Decoded d;
    if (Decode(argv[2], &d) != 0) return 1;
    // Each level halves the sides, but never below 1: a 64 x 16 image at level 5 gives 2 x 1, as
    // 16 >> 5 would be 0.
    auto side = [](UINT s, UINT l) { return s >> l ? s >> l : 1u; };
    if (!all) {
        // Both numbers are unsigned, so a negative argument has become a huge value and is refused
        // here as well.
        if (level >= d.levels || face >= d.faces)
            return tool_Fail(kTool,
                std::string(argv[2]) + " has " + std::to_string(d.levels) + " levels and "
                    + std::to_string(d.faces) + " faces");
        return SavePng(
            d.pixels[face * d.levels + level], side(d.width, level), side(d.height, level), argv[3]);
    }
    std::string base = argv[3];
    // Drops the extension in any case, so "sky.PNG" gives "sky_f0_l0.png", "sky_f0_l1.png" and so
    // on.
    if (EndsWith(Upper(argv[3]), ".PNG")) base.resize(base.size() - 4);
    for (UINT f = 0; f < d.faces; f++)
        for (UINT l = 0; l < d.levels; l++) {
            std::string out = base + "_f" + std::to_string(f) + "_l" + std::to_string(l) + ".png";
            if (SavePng(d.pixels[f * d.levels + l], side(d.width, l), side(d.height, l), out) != 0) return 1;
        }
    return 0;
}

// Writes only the top level of the first face; other levels and faces are dropped. The format
// follows kind, not the extension of out, and main lets only "pcx" and "tga" through, so anything
// but "pcx" means TGA here.
static int Write(const char* kind, const char* in, const char* out)
{
    Decoded d;
    if (Decode(in, &d) != 0) return 1;
    std::string game = tool_GamePath(out);
    if (game.empty()) return tool_Fail(kTool, std::string("cannot write into the folder of ") + out);
    ImageBuffer img;
    tex_ClearImage(&img);
    if (tex_AllocImage(&img, (int32_t)d.width, (int32_t)d.height) != 0)
        return tool_Fail(kTool, std::string(in) + " is too large to write");
    memcpy(img.pixels, d.pixels[0].data(), d.pixels[0].size() * 4);
    int rc = strcmp(kind, "pcx") == 0 ? pcx_Write(&img, game.c_str()) : tga_Write(&img, game.c_str(), 32);
    tex_FreeImage(&img);
    if (rc == 1 || rc == 4) return tool_FailWrite(kTool, out);
    if (rc != 0)
        return tool_Fail(kTool, std::string("cannot write ") + out + " (code " + std::to_string(rc) + ")");
    return 0;
}

// Owns img from the call on and frees it on every path, so callers simply return its result. Any
// extension but .TGA selects the PCX writer, which means a picture that relies on its alpha needs
// a .tga name.
static int WriteMade(ImageBuffer* img, const char* out)
{
    std::string game = tool_GamePath(out);
    if (game.empty()) {
        tex_FreeImage(img);
        return tool_Fail(kTool, std::string("cannot write into the folder of ") + out);
    }
    int rc = EndsWith(Upper(out), ".TGA") ? tga_Write(img, game.c_str(), 32) : pcx_Write(img, game.c_str());
    tex_FreeImage(img);
    if (rc == 1 || rc == 4) return tool_FailWrite(kTool, out);
    if (rc != 0) return tool_Fail(kTool, std::string("cannot write ") + out);
    return 0;
}

static int Plain(const char* out, const char* w, const char* h, const char* top, const char* bottom)
{
    const int32_t width = atoi(w), height = atoi(h);
    const uint32_t c0 = (uint32_t)strtoul(top, nullptr, 16), c1 = (uint32_t)strtoul(bottom, nullptr, 16);
    ImageBuffer img;
    tex_ClearImage(&img);
    // The sides are tested before the allocation, so zero, negative or non-numeric sizes, which
    // atoi turns into 0, never reach it.
    if (width <= 0 || height <= 0 || tex_AllocImage(&img, width, height) != 0)
        return tool_Fail(kTool, std::string("cannot make a ") + w + " x " + h + " picture");
    for (int32_t y = 0; y < height; y++) {
        uint32_t c = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const int32_t a = (int32_t)((c0 >> shift) & 0xFF), b = (int32_t)((c1 >> shift) & 0xFF);
            // Blends one channel in signed integers, as b - a may be negative. With height 4, a
            // channel going from 0 to 255 takes 0, 85, 170 and 255, so the last row hits BOTTOM
            // exactly. A single row divides by 1 and keeps TOP.
            c |= (uint32_t)(a + (b - a) * y / (height > 1 ? height - 1 : 1)) << shift;
        }
        for (int32_t x = 0; x < width; x++)
            img.pixels[(size_t)y * (size_t)width + (size_t)x] = c;
    }
    return WriteMade(&img, out);
}

// A white arrow with a dark rim, pointing up and left, on a clear ground.
static int Pointer(const char* out, const char* side)
{
    const int32_t n = atoi(side);
    ImageBuffer img;
    tex_ClearImage(&img);
    if (n < 4 || n > 256 || tex_AllocImage(&img, n, n) != 0)
        return tool_Fail(kTool, std::string("cannot make a pointer of ") + side + " pixels");
    // Says whether a pixel belongs to the arrow. For n = 32 the head fills rows 0 to 23, widening
    // from x = 0 alone to x = 0..15; the tail fills rows 24 to 31 and leans right, from x = 6..11
    // in row 24 to 7..12 in row 28.
    auto inside = [n](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || y >= n) return false;
        if (y < n * 3 / 4) return x <= y * 2 / 3; // the head
        return x >= y / 4 && x <= y / 4 + n / 6; // the tail
    };
    for (int32_t y = 0; y < n; y++)
        for (int32_t x = 0; x < n; x++) {
            uint32_t c = 0;
            // A pixel is white only when its four neighbours are in the arrow too. Positions off
            // the left, top and bottom count as outside, so the rim also runs along the picture's
            // border.
            if (inside(x, y))
                c = inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1) ? 0xFFFFFFFFu
                                                                                                 : 0xFF202020u;
            img.pixels[(size_t)y * (size_t)n + (size_t)x] = c;
        }
    return WriteMade(&img, out);
}

// Stretched over a 4:3 screen the two lenses are round: each texel is
// measured in screen heights. Opaque black outside, clear inside, with a
// soft edge a fiftieth of the screen wide.
static int Binoculars(const char* out, const char* w, const char* h)
{
    const int32_t width = atoi(w), height = atoi(h);
    ImageBuffer img;
    tex_ClearImage(&img);
    if (width < 8 || height < 8 || width > 4096 || height > 4096 || tex_AllocImage(&img, width, height) != 0)
        return tool_Fail(kTool, std::string("cannot make a ") + w + " x " + h + " mask");
    const double aspect = 4.0 / 3.0, radius = 0.40, soft = 0.02;
    // The centres are 0.42 apart, less than two radii, so the lenses overlap. Taking the distance
    // to the nearer centre merges them into one opening with no edge between.
    const double centres[2] = { aspect * 0.5 - 0.21, aspect * 0.5 + 0.21 };
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const double sx = ((double)x + 0.5) / (double)width * aspect, sy = ((double)y + 0.5) / (double)height;
            double nearest = 1e9;
            for (double c : centres)
                nearest = std::min(nearest, std::sqrt((sx - c) * (sx - c) + (sy - 0.5) * (sy - 0.5)));
            // The fade lies within the radius: clear up to 0.38, about half opaque at 0.39, and
            // fully black from 0.40 on.
            double a = (nearest - (radius - soft)) / soft; // 0 inside, 1 outside the edge
            a = a < 0.0 ? 0.0 : (a > 1.0 ? 1.0 : a);
            // Only alpha is set; red, green and blue stay 0, so the soft edge is black too. Adding
            // 0.5 rounds to the nearest step.
            img.pixels[(size_t)y * (size_t)width + (size_t)x] = (uint32_t)(a * 255.0 + 0.5) << 24;
        }
    return WriteMade(&img, out);
}

// The ring mesh's first coordinate pair runs u round the ring and v from its
// inside (0) to its rim (1); the ripples scroll over it, the gradient stays.
static int Wake(const char* out, const char* sideText, const char* kind)
{
    const int32_t side = atoi(sideText);
    const bool ripples = strcmp(kind, "ripples") == 0;
    ImageBuffer img;
    tex_ClearImage(&img);
    // side & (side - 1) is 0 only for powers of two: 64 & 63 is 0, while 96 & 95 is 64 and is
    // refused.
    if ((!ripples && strcmp(kind, "gradient") != 0) || side < 4 || side > 1024 || (side & (side - 1)) != 0
        || tex_AllocImage(&img, side, side) != 0)
        return tool_Fail(kTool, std::string("cannot make a ") + kind + " wake picture of side " + sideText);
    for (int32_t y = 0; y < side; y++)
        for (int32_t x = 0; x < side; x++) {
            // Sampling at texel centres keeps v strictly between 0 and 1, so the gradient's square
            // root never gets a negative argument.
            const double u = ((double)x + 0.5) / side, v = ((double)y + 0.5) / side;
            double a;
            uint32_t rgb;
            if (ripples) {
                // Four crests across v, bent three times round u so they tile.
                const double crest = std::sin(2.0 * M_PI * (4.0 * v + 0.15 * std::sin(2.0 * M_PI * 3.0 * u)));
                // Only the positive half of the wave counts, and squaring narrows it, leaving thin
                // crests with wide gaps.
                a = crest > 0.0 ? crest * crest : 0.0;
                // Lifts the gaps to a quarter opacity, alpha 64, while crest tops keep 255.
                a = 0.25 + 0.75 * a;
                rgb = 0xE8F0F4;
            } else {
                // Nothing at the centre, most a little inside the rim, nothing at it.
                a = std::pow(v, 1.5) * std::sqrt(1.0 - v) * 2.6;
                rgb = 0xFFFFFF;
            }
            // The ripples stay within 0.25 to 1 and the gradient peaks near 0.84 at v = 0.75, so
            // this clamp matters only if the formulas or their factors change.
            a = a < 0.0 ? 0.0 : (a > 1.0 ? 1.0 : a);
            img.pixels[(size_t)y * (size_t)side + (size_t)x] = (uint32_t)(a * 255.0 + 0.5) << 24 | rgb;
        }
    return WriteMade(&img, out);
}

int main(int argc, char** argv)
{
    // argc counts the program and command names too, so "plain" with five operands needs 7. A
    // wrong count falls through to the usage text; png checks its own, as its options vary.
    if (argc < 3 || !tool_Init()) return Usage();
    if (strcmp(argv[1], "info") == 0 && argc == 3) return Info(argv[2]);
    if (strcmp(argv[1], "png") == 0) return Png(argc, argv);
    if ((strcmp(argv[1], "pcx") == 0 || strcmp(argv[1], "tga") == 0) && argc == 4)
        return Write(argv[1], argv[2], argv[3]);
    if (strcmp(argv[1], "plain") == 0 && argc == 7) return Plain(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (strcmp(argv[1], "pointer") == 0 && argc == 4) return Pointer(argv[2], argv[3]);
    if (strcmp(argv[1], "binoculars") == 0 && argc == 5) return Binoculars(argv[2], argv[3], argv[4]);
    if (strcmp(argv[1], "wake") == 0 && argc == 5) return Wake(argv[2], argv[3], argv[4]);
    return Usage();
}
