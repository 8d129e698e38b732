// The developer's code dump: see codedump.h.
#include "core/codedump.h"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/lineread.h"
#include "core/str.h"
#include "platform/debug/crashinfo.h"
#include "platform/files/files.h"

namespace {

const uint8_t RET = 0xC3;

// 0 when all n bytes went in.
int Put(ByteBuffer* out, const void* p, uint32_t n)
{
    return bytebuf_Write(out, p, (int32_t)n) == (int32_t)n ? 0 : 1;
}

void Fail(char* error, size_t cap, const char* why)
{
    if (error && cap) str_Copy(error, cap, why);
}

// The names the list gives, in its order (the line reader's callback has no
// room for a pointer of its own).
std::vector<std::string>* s_names;

// Returns 0 for every line, taken or not; the names reach the caller only through s_names, which
// must point to a vector while the list is read.
int CollectName(TokenLine* line, int32_t)
{
    if (!line || line->count < 2 || line->tokens[0][0] == '/') return 0;
    if (str_ICmp(line->tokens[0], "function") != 0 && str_ICmp(line->tokens[0], "data") != 0) return 0;
    // Names past the limit are dropped here, so the entries built from them later pass
    // codedump_Write's count check.
    if (s_names->size() < CODEDUMP_ENTRIES_MAX) s_names->push_back(line->tokens[1]);
    return 0;
}

} // namespace

// The limits of all entries are checked before the first byte goes out, so a refused call leaves
// the buffer untouched. A failed write also gives -1, but by then part of the dump may be in the
// buffer.
int codedump_Write(ByteBuffer* out, uint32_t value, CodeDumpEntry* entries, uint32_t count)
{
    if (count > CODEDUMP_ENTRIES_MAX) return -1;
    for (uint32_t i = 0; i < count; i++)
        if (entries[i].length > CODEDUMP_CODE_MAX || (entries[i].length && !entries[i].code)) return -1;
    // Code starts right after the last record. Two entries of 10 and 5 bytes: 8 + 2 * 272 = 552,
    // so their offsets are 552 and 562. An empty entry shares its offset with the one after it.
    uint32_t at = CODEDUMP_HEADER + count * CODEDUMP_RECORD;
    for (uint32_t i = 0; i < count; i++) {
        entries[i].offset = at;
        at += entries[i].length;
    }
    uint8_t word[4];
    le_PutU32(word, value);
    int r = Put(out, word, 4);
    le_PutU32(word, count);
    r |= Put(out, word, 4);
    for (uint32_t i = 0; i < count; i++) {
        // Zeroed for each entry because the last four bytes of the record, 268 to 271, are not set
        // below and must read as 0.
        uint8_t rec[CODEDUMP_RECORD] = {};
        str_Copy((char*)rec, CODEDUMP_NAME, entries[i].name);
        le_PutU32(rec + 256, entries[i].start);
        le_PutU32(rec + 260, entries[i].length);
        le_PutU32(rec + 264, entries[i].offset);
        r |= Put(out, rec, sizeof rec);
    }
    // The order must match the loop that gave out the offsets, as nothing here seeks to them.
    for (uint32_t i = 0; i < count; i++)
        if (entries[i].length) r |= Put(out, entries[i].code, entries[i].length);
    return r ? -1 : 0;
}

// Entries are filled as they are checked, so a failure part way leaves the earlier ones written,
// while the value is stored only on success. The code pointers refer into the caller's data, which
// must outlive the entries.
int32_t codedump_Read(const uint8_t* data, size_t size, uint32_t* value, CodeDumpEntry* entries, uint32_t cap,
    char* error, size_t errorCap)
{
    if (!data || size < CODEDUMP_HEADER) {
        Fail(error, errorCap, "shorter than its 8-byte header");
        return -1;
    }
    const uint32_t count = le_U32(data + 4);
    if (count > CODEDUMP_ENTRIES_MAX) {
        Fail(error, errorCap, "more entries than a dump holds");
        return -1;
    }
    if (count > cap) {
        Fail(error, errorCap, "more entries than the reader has room for");
        return -1;
    }
    const size_t records = CODEDUMP_HEADER + (size_t)count * CODEDUMP_RECORD;
    if (size < records) {
        Fail(error, errorCap, "cut short in its records");
        return -1;
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* rec = data + CODEDUMP_HEADER + (size_t)i * CODEDUMP_RECORD;
        // A zero within the 256 bytes makes the copied name a proper string for whoever reads it.
        if (!memchr(rec, 0, CODEDUMP_NAME)) {
            Fail(error, errorCap, "a name without its end");
            return -1;
        }
        CodeDumpEntry& e = entries[i];
        memcpy(e.name, rec, CODEDUMP_NAME);
        e.start = le_U32(rec + 256);
        e.length = le_U32(rec + 260);
        e.offset = le_U32(rec + 264);
        if (e.length > CODEDUMP_CODE_MAX) {
            Fail(error, errorCap, "an entry longer than a dump holds");
            return -1;
        }
        // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and
        // pass. An empty entry may sit exactly at the end of the data.
        if (e.offset < records || (uint64_t)e.offset + e.length > size) {
            Fail(error, errorCap, "code bytes outside the file");
            return -1;
        }
        e.code = data + e.offset;
    }
    if (value) *value = le_U32(data);
    return (int32_t)count;
}

int32_t sys_WriteCodeDump(const char* base, uint32_t value)
{
    if (!base || !base[0]) return 0;
    char list[CODEDUMP_NAME + 8];
    str_Format(list, sizeof list, "%s.cht", base);
    if (!file_ExistsOnDisk(list)) return 0;
    std::vector<std::string> names;
    s_names = &names;
    cfg_ReadDefFileDisk(list, CollectName);
    s_names = nullptr;

    // The program's own symbols: read beside start-up, or now.
    crashinfo_WaitForSymbols();
    bool loaded = false;
    std::vector<CodeDumpEntry> entries;
    std::vector<std::vector<uint8_t>> code;
    entries.reserve(names.size());
    code.reserve(names.size());
    for (const std::string& name : names) {
        CrashSymbol sym {};
        uintptr_t next = 0;
        int found = crashinfo_FindSymbolByName(name.c_str(), &sym, &next);
        // The first name not found triggers one symbol load and a second lookup; later misses are
        // just skipped.
        if (found != 0 && !loaded) {
            loaded = true;
            crashinfo_LoadSymbols();
            found = crashinfo_FindSymbolByName(name.c_str(), &sym, &next);
        }
        // The next symbol's address bounds the function, so an empty or oversized span has no
        // usable extent.
        if (found != 0 || next <= sym.address || next - sym.address > CODEDUMP_CODE_MAX) continue;
        std::vector<uint8_t> bytes(next - sym.address);
        if (crashinfo_ReadMemory(sym.address, bytes.data(), bytes.size()) != 0) continue;
        // Back from the next symbol to the last RET before it.
        size_t end = bytes.size();
        while (end > 0 && bytes[end - 1] != RET)
            end--;
        // The RET itself is dropped: with the last one at index 9, end stops at 10 and 9 bytes
        // stay. Without any RET the whole span is kept.
        bytes.resize(end > 0 ? end - 1 : bytes.size());
        Dl_info info {};
        const uintptr_t moduleBase
            = dladdr((void*)sym.address, &info) && info.dli_fbase ? (uintptr_t)info.dli_fbase : 0;
        CodeDumpEntry e {};
        str_Copy(e.name, sizeof e.name, name.c_str());
        // With no module base found, this is the low 32 bits of the absolute address.
        e.start = (uint32_t)(sym.address - moduleBase);
        e.length = (uint32_t)bytes.size();
        // The length is taken before the move empties the vector, and the pointer after it, from
        // the stored copy that lives until the dump is written.
        code.push_back(std::move(bytes));
        e.code = code.back().data();
        entries.push_back(e);
    }
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 4096, "code dump");
    char file[32];
    str_Format(file, sizeof file, "%X.dmp", (unsigned)value);
    int r = codedump_Write(&b, value, entries.data(), (uint32_t)entries.size());
    if (r == 0) r = plat_WriteFileReplacing(file, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    if (r != 0) sys_ErrLogF("Code dump %s not written: %s", file, plat_LastWriteError());
    bytebuf_Release(&b);
    // A list whose names all fail still writes a dump of just the header and returns 0, the same
    // as a missing list.
    return r == 0 ? (int32_t)entries.size() : -1;
}
