// pfftool: packs a folder into a PFF archive (with scrambled entries if
// asked), lists an archive and extracts entries through the game's reader.
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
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

// A file's bytes mapped read-only (nothing mapped for an empty file).
struct MappedFile
{
    std::string path;
    void* data = nullptr;
    size_t size = 0;
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile()
    {
        if (data)
            munmap(data, size);
    }
};

// 0, -1 when the file cannot be read, -2 when it is too large for an entry.
// map: its bytes are mapped; else only its size is taken, for a file read
// a block at a time through ReadBlock.
static int MapFile(const char* path, MappedFile* m, bool map)
{
    m->path = path;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    if (st.st_size > INT32_MAX) {
        close(fd);
        return -2;
    }
    m->size = (size_t)st.st_size;
    if (m->size && map) {
        void* p = mmap(nullptr, m->size, PROT_READ, MAP_PRIVATE, fd, 0);
        m->data = p == MAP_FAILED ? nullptr : p;
    }
    close(fd);
    return m->size && map && !m->data ? -1 : 0;
}

// A scrambled file's blocks, read in order from one descriptor that is open
// from the first block to the last: the packer holds one block of it at a
// time, and a file cut short while it is packed fails the pack instead of
// ending it with a bus error, as a mapping would.
struct BlockSource
{
    const MappedFile* file;
    int fd = -1;
    ~BlockSource()
    {
        if (fd >= 0)
            close(fd);
    }
};

static bool s_sourceFailed;

static int ReadBlock(void* context, uint32_t offset, void* buffer, uint32_t count)
{
    BlockSource* s = (BlockSource*)context;
    if (s->fd < 0)
        s->fd = open(s->file->path.c_str(), O_RDONLY | O_CLOEXEC);
    for (uint32_t done = 0; done < count;) {
        ssize_t n = s->fd < 0 ? -1 : pread(s->fd, (char*)buffer + done, count - done, (off_t)offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fprintf(stderr, "%s: %s changed while it was packed\n", kTool, s->file->path.c_str());
            s_sourceFailed = true;
            return -1;
        }
        done += (uint32_t)n;
    }
    if ((size_t)offset + count >= s->file->size) {
        close(s->fd);
        s->fd = -1;
    }
    return 0;
}

// The archive goes through the game's writer of files (a new file beside
// it, made at the first bytes, flushed and renamed over the old one when
// whole): a refused or failed pack leaves no file behind and the old archive
// as it was, and a game that has the old archive open goes on reading it. A
// whole file stored as it is (its mapping handed over whole) is copied file
// to file by the system, as cp and cat copy, and is not read through the
// mapping; where the system cannot (a device or a FIFO as the output), it is
// written from the mapping.
struct FileSink
{
    const char* path;
    PlatReplace out;  // out.fd -1 until the first bytes
    bool failed;
    std::unordered_map<const void*, const MappedFile*> files;  // by mapping
};

// Puts the new file in the archive's place when it was written whole, else
// throws it away. True when the archive is in place.
static bool FinishSink(FileSink* s, bool ok)
{
    if (s->out.fd < 0)
        return ok;
    if (plat_ReplaceFinish(&s->out, ok ? 1 : 0) == 0)
        return true;
    if (ok)
        fprintf(stderr, "%s: %s\n", kTool, s->out.error);
    return false;
}

// m's bytes copied by the system to the end of out, from its first byte: how
// many it copied (fewer, down to 0, where it could not copy them all).
static off_t CopyFileBytes(const MappedFile& m, int out)
{
    off_t at = 0;
    int in = open(m.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return 0;
    while ((size_t)at < m.size) {
        ssize_t n = copy_file_range(in, &at, out, nullptr, m.size - (size_t)at, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
    }
    close(in);
    return at;
}

static int PutInFile(void* context, const void* bytes, size_t count)
{
    FileSink* s = (FileSink*)context;
    if (s->out.fd < 0 && plat_ReplaceBegin(&s->out, s->path) != 0) {
        fprintf(stderr, "%s: %s\n", kTool, s->out.error);
        s->failed = true;
        return -1;
    }
    auto whole = s->files.find(bytes);
    if (whole != s->files.end() && whole->second->size == count && !s->out.inPlace) {
        off_t done = CopyFileBytes(*whole->second, s->out.fd);
        bytes = (const char*)bytes + done;
        count -= (size_t)done;
    }
    if (plat_ReplaceWrite(&s->out, bytes, count) != 0) {
        fprintf(stderr, "%s: %s\n", kTool, s->out.error);
        s->failed = true;
        return -1;
    }
    return 0;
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
    // Files stored as they are are mapped, not copied, and the archive goes
    // straight to its file, so packing costs about what copying the bytes
    // costs: they are copied file to file. Files stored scrambled are read
    // here a block at a time.
    std::vector<MappedFile> maps(names.size());
    std::vector<BlockSource> sources(names.size());
    std::vector<PffSourceEntry> entries(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        std::string path = (fs::path(argv[2]) / names[i]).string();
        uint32_t flags = 0;
        for (const std::string& p : patterns)
            if (fnmatch(p.c_str(), names[i].c_str(), FNM_CASEFOLD) == 0)
                flags |= PFF_FLAG_SCRAMBLED;
        const bool scrambled = flags & PFF_FLAG_SCRAMBLED;
        int mapped = MapFile(path.c_str(), &maps[i], !scrambled);
        if (mapped == -2)
            return tool_Fail(kTool, path + " is too large for an archive");
        if (mapped != 0)
            return tool_Fail(kTool, "cannot read " + path);
        sources[i].file = &maps[i];
        entries[i] = PffSourceEntry{names[i].c_str(), maps[i].data, (uint32_t)maps[i].size, flags};
        if (scrambled) {
            entries[i].read = ReadBlock;
            entries[i].context = &sources[i];
        }
    }
    // The archive may replace one of the files it packs: the old one stays
    // where it is, whole, until the new one is renamed over it.
    FileSink out = {argv[3], {}, false, {}};
    out.out.fd = -1;
    for (size_t i = 0; i < names.size(); i++)
        if (entries[i].data == maps[i].data && maps[i].size && !(entries[i].flags & PFF_FLAG_SCRAMBLED))
            out.files[maps[i].data] = &maps[i];
    char err[256];
    int rc = pff_WriteArchive(entries.data(), (int)entries.size(), recordSize, PffSink{PutInFile, &out}, err,
                              sizeof err);
    bool placed = FinishSink(&out, rc == 0);
    if (rc != 0 && s_sourceFailed)
        return tool_Fail(kTool, std::string("nothing written to ") + argv[3]);
    if (rc != 0 && !out.failed)
        return tool_Fail(kTool, err[0] ? err : "out of memory");
    if (!placed)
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
