// pfftool: packs a folder into a PFF archive (with scrambled entries if
// asked), lists an archive and extracts entries through the game's reader.
#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/pff.h"
#include "toolsupport.h"

static const char* kTool = "pfftool";

static int Usage()
{
    fprintf(stderr,
            "usage:\n"
            "  pfftool pack <folder> <archive> [--record-size N] [--scramble PATTERN]...\n"
            "      every file of the folder becomes an entry named by its upper-cased file name\n"
            "      (1 to 19 characters); files matching a PATTERN (wildcards, case ignored) are\n"
            "      stored scrambled; record size 18 to 36 (default 36; smaller sizes\n"
            "      leave less room for names: at most size - 17 characters)\n"
            "  pfftool list <archive>\n"
            "  pfftool extract <archive> <entry> <out-file>\n"
            "  pfftool extract-all <archive> <out-folder>\n");
    return 2;
}

static int Pack(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    int recordSize = PFF_RECORD_MAX;
    std::vector<std::string> patterns;
    for (int i = 4; i < argc; i++) {
        if (strcmp(argv[i], "--record-size") == 0 && i + 1 < argc)
            recordSize = atoi(argv[++i]);
        else if (strcmp(argv[i], "--scramble") == 0 && i + 1 < argc)
            patterns.push_back(argv[++i]);
        else
            return Usage();
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(argv[2], ec)) {
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
        else
            fprintf(stderr, "%s: skipping %s (not a file)\n", kTool, e.path().c_str());
    }
    if (ec)
        return tool_Fail(kTool, std::string("cannot read the folder ") + argv[2]);
    std::sort(names.begin(), names.end());
    std::vector<std::string> contents(names.size());
    std::vector<PffSourceEntry> entries(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        std::string path = (fs::path(argv[2]) / names[i]).string();
        if (!tool_ReadFile(path.c_str(), &contents[i]))
            return tool_Fail(kTool, "cannot read " + path);
        if (contents[i].size() > INT32_MAX)
            return tool_Fail(kTool, path + " is too large for an archive");
        uint32_t flags = 0;
        for (const std::string& p : patterns)
            if (fnmatch(p.c_str(), names[i].c_str(), FNM_CASEFOLD) == 0)
                flags |= PFF_FLAG_SCRAMBLED;
        entries[i] = PffSourceEntry{names[i].c_str(), contents[i].data(), (uint32_t)contents[i].size(), flags};
    }
    ByteBuffer out;
    bytebuf_Init(&out);
    char err[256];
    if (pff_BuildArchive(entries.data(), (int)entries.size(), recordSize, &out, err, sizeof err) != 0) {
        bytebuf_Release(&out);
        return tool_Fail(kTool, err[0] ? err : "out of memory");
    }
    bool ok = tool_WriteFile(argv[3], bytebuf_GetData(&out), (size_t)bytebuf_GetSize(&out));
    bytebuf_Release(&out);
    if (!ok)
        return tool_Fail(kTool, std::string("cannot write ") + argv[3]);
    printf("%s: %zu entries\n", argv[3], entries.size());
    return 0;
}

static PffArchive* OpenArchive(const char* path)
{
    std::string game = tool_GamePath(path);
    PffArchive* a = game.empty() ? nullptr : pff_Open(game.c_str());
    if (!a)
        fprintf(stderr, "%s: %s is missing or is not a valid archive\n", kTool, path);
    return a;
}

static bool SaveEntry(PffArchive* a, const char* entry, const std::string& outPath)
{
    void* block = pff_LoadEntry(entry, a);
    if (!block) {
        fprintf(stderr, "%s: no entry %s\n", kTool, entry);
        return false;
    }
    bool ok = tool_WriteFile(outPath, block, (size_t)a->lastLoadedSize);
    mem_Free(block);
    if (!ok)
        fprintf(stderr, "%s: cannot write %s\n", kTool, outPath.c_str());
    return ok;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string cmd = argv[1];
    if (cmd == "pack")
        return Pack(argc, argv);
    if (!tool_Init())
        return 1;
    if (cmd == "list" && argc == 3) {
        PffArchive* a = OpenArchive(argv[2]);
        if (!a)
            return 1;
        for (uint32_t i = 0; i < pff_EntryCount(a); i++) {
            const PffEntry* e = &a->entries[i];
            printf("%-19s %10u%s\n", e->name, e->dataSize, (e->flags & PFF_FLAG_SCRAMBLED) ? "  scrambled" : "");
        }
        pff_Close(a);
        return 0;
    }
    if (cmd == "extract" && argc == 5) {
        PffArchive* a = OpenArchive(argv[2]);
        if (!a)
            return 1;
        bool ok = SaveEntry(a, argv[3], argv[4]);
        pff_Close(a);
        return ok ? 0 : 1;
    }
    if (cmd == "extract-all" && argc == 4) {
        PffArchive* a = OpenArchive(argv[2]);
        if (!a)
            return 1;
        std::error_code ec;
        std::filesystem::create_directories(argv[3], ec);
        bool ok = true;
        for (uint32_t i = 0; i < pff_EntryCount(a) && ok; i++) {
            std::string name = a->entries[i].name;
            // An entry name is one file name: nothing that could leave the folder.
            if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
                fprintf(stderr, "%s: skipping entry \"%s\": not a plain file name\n", kTool, name.c_str());
                continue;
            }
            ok = SaveEntry(a, name.c_str(), (std::filesystem::path(argv[3]) / name).string());
        }
        pff_Close(a);
        return ok ? 0 : 1;
    }
    return Usage();
}
