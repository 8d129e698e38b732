// Lookups the loaders make many times: archive entries by name, data names
// in another case on disk, and string-table texts by section and key.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tools/toolsupport.h"
#include "core/bytebuf.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pff.h"
#include "core/text.h"
#include "paired.h"
#include "platform/files/files.h"

static std::string BenchDir()
{
    const std::string& dir = tool_ScratchDir();
    if (dir.empty() || !tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20)) abort();
    return dir;
}

static void WriteBytes(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
}

static void BM_PffFindEntry(benchmark::State& state)
{
    const int count = (int)state.range(0);
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        names.push_back("ENTRY" + std::to_string(i) + ".DEF");
    std::vector<PffSourceEntry> entries;
    for (const auto& n : names)
        entries.push_back(PffSourceEntry { n.c_str(), "x", 1, 0 });
    ByteBuffer b;
    bytebuf_Init(&b);
    pff_BuildArchive(entries.data(), count, 36, &b, nullptr, 0);
    std::string path = BenchDir() + "/bench.pff";
    WriteBytes(path, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    PffArchive* a = pff_Open(path.c_str());
    if (!a) abort();
    std::string lower = "entry" + std::to_string(count / 3) + ".def";
    for (auto _ : state)
        benchmark::DoNotOptimize(pff_FindEntry(lower.c_str(), a));
    pff_Close(a);
}
BENCHMARK(BM_PffFindEntry)->Arg(64)->Arg(4096);

// A folder of 2,000 textures; its path.
static std::string TextureFolder()
{
    std::string dir = BenchDir() + "/Data/Textures";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (int i = 0; i < 2000; i++)
        WriteBytes(dir + "/Tex" + std::to_string(i) + ".TGA", "x", 1);
    return dir;
}

static void OpenAndClose(const std::string& name)
{
    HFILE h = _lopen(name.c_str(), OF_READ);
    if (h == HFILE_ERROR) abort();
    _lclose(h);
}

static void BM_OpenMixedCaseName(benchmark::State& state)
{
    TextureFolder();
    std::string name = BenchDir() + "/DATA\\textures\\TEX1234.tga";
    for (auto _ : state)
        OpenAndClose(name);
}
BENCHMARK(BM_OpenMixedCaseName);

// The same lookup paired with open() of the file's exact name in one run:
// lookup_over_open is the lookup's median time over the plain open's (both
// with their close).
static void BM_MixedCaseVsExactOpen(benchmark::State& state)
{
    std::string exact = TextureFolder() + "/Tex1234.TGA";
    std::string name = BenchDir() + "/DATA\\textures\\TEX1234.tga";
    PairedTimes t = bench_Paired(
        state,
        [&] {
            int fd = open(exact.c_str(), O_RDONLY);
            if (fd < 0) abort();
            close(fd);
        },
        [&] { OpenAndClose(name); });
    bench_Report(state, t, "open", "lookup", "lookup_over_open");
}
BENCHMARK(BM_MixedCaseVsExactOpen)->MinTime(1.0);

// The first lookup of each name: every round asks for a name not asked
// before (2,000 textures, each in 16 spellings of its folders, name and
// extension, none the name on disk), so the table of names already resolved
// never answers and each lookup walks the folder indexes (built once, as the
// loaders' earlier files leave them). The base opens the same file by its
// exact name. first_lookup_over_open is the lookup's median time over the
// plain open's, both with their close, on the thread's processor time.
static void BM_FirstLookupVsExactOpen(benchmark::State& state)
{
    const std::string folder = TextureFolder(), dir = BenchDir();
    static const char* const kData[2] = { "DATA", "data" };
    static const char* const kTex[2] = { "textures", "TEXTURES" };
    static const char* const kName[2] = { "TEX", "tex" };
    static const char* const kExt[2] = { "tga", "TGA" };
    const int files = 2000, spellings = 16;
    std::vector<std::string> asked, exact;
    for (int k = 0; k < spellings; k++)
        for (int i = 0; i < files; i++)
            asked.push_back(dir + "/" + kData[k & 1] + "\\" + kTex[(k >> 1) & 1] + "\\" + kName[(k >> 2) & 1]
                + std::to_string(i) + "." + kExt[(k >> 3) & 1]);
    for (int i = 0; i < files; i++)
        exact.push_back(folder + "/Tex" + std::to_string(i) + ".TGA");
    size_t nextAsked = 0, nextExact = 0;
    PairedTimes t = bench_Paired(
        state,
        [&] {
            int fd = open(exact[nextExact++ % exact.size()].c_str(), O_RDONLY);
            if (fd < 0) abort();
            close(fd);
        },
        [&] { OpenAndClose(asked[nextAsked++ % asked.size()]); }, true);
    bench_Report(state, t, "open", "lookup", "first_lookup_over_open");
}
BENCHMARK(BM_FirstLookupVsExactOpen)->MinTime(1.0);

static void BM_TextFind(benchmark::State& state)
{
    std::string src;
    for (int s = 0; s < 50; s++) {
        src += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 100; k++)
            src += "KEY" + std::to_string(k) + "=text " + std::to_string(k) + "\r\n";
    }
    ByteBuffer b;
    bytebuf_Init(&b);
    text_CompileSource(src.data(), src.size(), &b, nullptr, 0);
    if (text_CheckBlock(bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b)) != 0) abort();
    const TextResource* t = (const TextResource*)bytebuf_GetData(&b);
    for (auto _ : state)
        benchmark::DoNotOptimize(text_Find(t, "section25", "key50"));
    bytebuf_Release(&b);
}
BENCHMARK(BM_TextFind);
