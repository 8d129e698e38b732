// fxtool: the particle definition files as the reader sees them, and the
// particle textures of the game's stock effects.
//   fxtool info FILE        every definition the file adds, in the written
//                           text form, with its emitter class and whether it
//                           resolves against the file's own definitions
//   fxtool textures FOLDER  writes the stock particle textures (TGA, 32-bit)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3dx8/dximage.h"
#include "terrain/particles/partdef.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"
#include "toolsupport.h"

static const char* kTool = "fxtool";

// Returns 2 for a wrong command line, so a caller can tell it from the 1 that main returns when
// tool_Init fails.
static int Usage()
{
    fprintf(stderr, "usage: fxtool info FILE\n       fxtool textures FOLDER\n");
    return 2;
}

// A definition may have no class at all, so the null test must come before kind is read. Kinds 0
// to 2 index the names; a value outside that range gives "?" instead of reading past the array.
static const char* ClassName(const ParticleDef* d)
{
    if (!d->cls) return "none (its emitters are never made)";
    static const char* const names[3] = { "built-in", "emitter", "emitter, motion-aligned" };
    return d->cls->kind >= 0 && d->cls->kind < 3 ? names[d->cls->kind] : "?";
}

static int Info(const char* path)
{
    // Binary mode keeps line endings as they are on disk, so the reader gets the file's exact
    // bytes and length.
    std::ifstream in(path, std::ios::binary);
    if (!in) return tool_Fail(kTool, std::string("cannot read ") + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    part_CreateManager();
    part_RegisterEmitterClasses();
    const int blocks = part_ReadDefinitionBuffer(text.data(), text.size(), path);
    // Resolving waits until the whole buffer has been read, so the resolved flags printed below
    // reflect every definition the file added.
    part_ResolveAll();
    PartManager* m = ParticleManager;
    printf("%s: %d blocks, %d particle, %d effect, %d table definitions\n", path, blocks,
        part_ListCount(&m->particleDefs), part_ListCount(&m->effectDefs), part_ListCount(&m->tableDefs));
    // The listing is grouped by kind, tables, then particles, then effects, whatever order the
    // file had them in. The text is gathered here and printed in one go.
    std::string out;
    for (ListNode* n = part_ListFirst(&m->tableDefs); n; n = part_ListNext(n))
        part_TableDefWrite((const TableDef*)n->data, &out);
    for (ListNode* n = part_ListFirst(&m->particleDefs); n; n = part_ListNext(n)) {
        const ParticleDef* d = (const ParticleDef*)n->data;
        out += "\n# class " + std::string(ClassName(d)) + (d->resolved ? ", resolved" : ", UNRESOLVED");
        part_ParticleDefWrite(d, &out);
    }
    for (ListNode* n = part_ListFirst(&m->effectDefs); n; n = part_ListNext(n)) {
        const EffectDef* d = (const EffectDef*)n->data;
        out += d->resolved ? "\n# resolved" : "\n# UNRESOLVED";
        part_EffectDefWrite(d, &out);
    }
    fputs(out.c_str(), stdout);
    // Shutdown comes last because the loops above follow pointers held in the manager's lists.
    part_Shutdown();
    return 0;
}

// ---- textures ----

static uint32_t Argb(float a, float r, float g, float b)
{
    // Clamping lets the painters pass values above 1, which saturate at 255 instead of spilling
    // into the next channel. Adding 0.5 rounds to nearest: 0.5 becomes 128.
    auto c = [](float v) { return (uint32_t)(v < 0 ? 0 : v > 1 ? 255 : v * 255.0f + 0.5f); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// A small fixed hash for the noisy textures, so every build makes the same bytes.
static float Hash(int x, int y, int seed)
{
    // Unsigned arithmetic makes overflow wrap in a defined way, also for negative coordinates. The
    // low 16 bits of the mixed value are then scaled to 0..1, both ends included.
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float)((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Blends the hashes of the four surrounding grid corners, so the result stays in 0..1. The weights
// are smoothed to be flat at the corners, which hides the grid lines: a fraction of 0.25 gives a
// weight of about 0.156. Floor, unlike a cast, keeps cells continuous below zero.
static float Noise(float x, float y, int seed)
{
    const int ix = (int)std::floor(x), iy = (int)std::floor(y);
    const float fx = x - ix, fy = y - iy;
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed),
                d = Hash(ix + 1, iy + 1, seed);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

typedef uint32_t (*PixelFn)(float u, float v, int seed); // u, v in -1..1

static uint32_t Puff(float u, float v, int seed)
{
    const float r = std::sqrt(u * u + v * v);
    const float n = 0.65f + 0.35f * Noise((u + 1) * 4, (v + 1) * 4, seed);
    const float a = std::fmax(0.0f, 1.0f - r) * n;
    // Squaring softens the rim, and 1.6 restores the middle. At the centre, noise of 1 gives 1.6,
    // clamped to opaque, while noise of 0 gives 0.65 squared times 1.6, about 0.68.
    return Argb(a * a * 1.6f, 1, 1, 1);
}

static uint32_t Flash(float u, float v, int seed)
{
    const float r = std::sqrt(u * u + v * v);
    const float ang = std::atan2(v, u);
    // The absolute cosine of three times the angle peaks six times per turn, and the eighth power
    // narrows those peaks into spikes. The reach runs from 0.55 between spikes to 1.0 along them,
    // so the division below never meets zero.
    const float spikes = 0.55f + 0.45f * std::pow(std::fabs(std::cos(ang * 3.0f + seed)), 8.0f);
    const float core = std::fmax(0.0f, 1.0f - r / 0.35f);
    const float a = std::fmax(core, std::fmax(0.0f, 1.0f - r / spikes));
    return Argb(a, 1.0f, 0.85f + 0.15f * core, 0.45f + 0.55f * core);
}

static uint32_t Spark(float u, float v, int)
{
    // The factor 6 squeezes the glow sideways: it ends at about 0.41 in u but at 1 in v.
    const float a = std::fmax(0.0f, 1.0f - std::sqrt(u * u * 6 + v * v));
    return Argb(a, 1, 0.9f, 0.6f);
}

static uint32_t Fire(float u, float v, int seed)
{
    // The seed both shifts the sample rows and changes the hash, so each fire image gets its own
    // pattern.
    const float n = Noise((u + 1) * 3, (v + 1) * 3 + seed * 0.7f, seed);
    const float r = std::sqrt(u * u * 1.6f + (v + 0.2f) * (v + 0.2f) * 0.7f);
    const float a = std::fmax(0.0f, 1.0f - r) * (0.5f + n);
    return Argb(a, 1.0f, 0.35f + 0.6f * a, 0.1f * a);
}

static uint32_t Drop(float u, float v, int)
{
    const float r = std::sqrt(u * u + v * v * 0.6f);
    const float a = std::fmax(0.0f, 1.0f - r / 0.7f);
    // Alpha jumps from 0 to 0.4 at the rim, giving the drop a firm outline instead of a fade.
    return Argb(a > 0 ? 0.4f + 0.6f * a : 0, 1, 1, 1);
}

static uint32_t Ring(float u, float v, int)
{
    const float r = std::sqrt(u * u + v * v);
    // Alpha is full at radius 0.7 and falls to zero at 0.52 and 0.88, so the band stays inside the
    // image.
    const float a = std::fmax(0.0f, 1.0f - std::fabs(r - 0.7f) / 0.18f);
    return Argb(a, 1, 1, 1);
}

static uint32_t Chunk(float u, float v, int seed)
{
    const float n = Noise((u + 1) * 5, (v + 1) * 5, seed);
    const float edge = 0.55f + 0.3f * n;
    // The larger of the two distances gives a square outline, and noise moves its edge between
    // 0.55 and 0.85. Alpha is all or nothing.
    const float a = std::fmax(std::fabs(u), std::fabs(v)) < edge ? 1.0f : 0.0f;
    const float shade = 0.6f + 0.4f * n;
    return Argb(a, shade, shade, shade);
}

// Additive images add their colour whatever their alpha: their colour is
// stored times their alpha, so that the clear edge adds nothing.
static bool Write(const std::string& folder, const char* name, int size, PixelFn fn, int seed, bool additive)
{
    std::vector<uint32_t> px((size_t)size * (size_t)size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // Samples pixel centres, which keeps the image symmetric: at size 16 the first and
            // last are -0.9375 and 0.9375.
            const float u = (x + 0.5f) / size * 2 - 1, v = (y + 0.5f) / size * 2 - 1;
            uint32_t p = fn(u, v, seed);
            if (additive) {
                const uint32_t a = p >> 24;
                // Each channel is scaled and divided before it is shifted back, so no remainder
                // leaks into its neighbour. Alpha 128 turns 255 into 128; alpha itself is kept.
                p = (p & 0xFF000000u) | ((p >> 16 & 0xFF) * a / 255) << 16 | ((p >> 8 & 0xFF) * a / 255) << 8
                    | (p & 0xFF) * a / 255;
            }
            px[(size_t)y * (size_t)size + (size_t)x] = p;
        }
    std::vector<uint8_t> bytes;
    if (dximg_WriteTga(px.data(), (UINT)size, (UINT)size, 32, 0, 0, &bytes) != 0) return false;
    const std::string path = folder + "/" + name;
    return tool_WriteFile(path, bytes.data(), bytes.size());
}

static int Textures(const char* folder)
{
    const struct
    {
        const char* name;
        int size;
        PixelFn fn;
        int seed;
        bool additive;
    } list[] = {
        { "fxpuff.tga", 64, Puff, 1, false },
        { "fxsmoke.tga", 64, Puff, 7, false },
        { "fxflash.tga", 64, Flash, 0, true },
        { "fxspark.tga", 16, Spark, 0, true },
        { "fxfire_01.tga", 64, Fire, 1, true },
        { "fxfire_02.tga", 64, Fire, 2, true },
        { "fxfire_03.tga", 64, Fire, 3, true },
        { "fxfire_04.tga", 64, Fire, 4, true },
        { "fxdrop.tga", 16, Drop, 0, false },
        { "fxring.tga", 32, Ring, 0, false },
        { "fxchunk.tga", 16, Chunk, 3, false },
    };
    // Stops at the first failure, leaving the images already written in place.
    for (const auto& t : list)
        if (!Write(folder, t.name, t.size, t.fn, t.seed, t.additive)) return tool_Fail(kTool, std::string("cannot write ") + t.name);
    return 0;
}

int main(int argc, char** argv)
{
    // The exact count guarantees that argv[2] exists for both commands.
    if (argc != 3) return Usage();
    if (!tool_Init()) return 1;
    const std::string cmd = argv[1];
    if (cmd == "info") return Info(argv[2]);
    if (cmd == "textures") return Textures(argv[2]);
    return Usage();
}
