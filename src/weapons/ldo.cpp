// The helicopter's load-out files. See ldo.h.
#include "weapons/ldo.h"

#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/lineread.h"
#include "core/str.h"

namespace {

const char* const PositionNames[LDO_POSITIONS] = { "BAY_L1", "BAY_R1", "BAY_L2", "BAY_R2", "BAY_L3", "BAY_R3",
    "EFAM_R1", "EFAM_L2", "EFAM_R3", "EFAM_L4", "EFAM_L1", "EFAM_R2", "EFAM_L3", "EFAM_R4" };

struct Word
{
    const char* word;
    int32_t type;
};
const Word StoreWords[] = { { "WPN_STINGER", 1 }, { "WPN_HYDRA70", 3 }, { "WPN_HELLFIRE", 5 } };

// The record the line callback fills; the reader's own, never a caller's,
// so that a refused file leaves nothing half read behind.
LdoFile Reading;

int Stop(int32_t lineNumber, const char* why, const char* word)
{
    Reading.badLine = lineNumber;
    // The word is the file's: a damaged file's bytes are said as text.
    char shown[LDO_WHY];
    str_Printable(shown, sizeof shown, word);
    str_Format(Reading.why, sizeof Reading.why, "%s \"%s\"", why, shown);
    return 1;
}

int Line(TokenLine* line, int32_t lineNumber)
{
    if (!line) {
        // An empty file, or one whose every line was lost, is no load-out
        // (taken as one it would arm nothing).
        if (!Reading.gun && Reading.storeCount == 0) {
            Reading.badLine = lineNumber;
            str_Copy(Reading.why, sizeof Reading.why, "no load-out line: the file is empty or damaged");
            return 1;
        }
        return 0;
    }
    const char* first = line->tokens[0];
    if (str_ICmp(first, "WPN_20MM") == 0) {
        if (line->count != 2) return Stop(lineNumber, "gun line without its one number", first);
        // The number is not used, but one that is no number is a damaged line.
        const char* n = line->tokens[1];
        if (!n[0] || strspn(n, "0123456789") != strlen(n)) return Stop(lineNumber, "gun line's number is", n);
        Reading.gun = 1;
        return 0;
    }
    const int32_t position = ldo_PositionByName(first);
    if (position < 0) return Stop(lineNumber, "unknown position", first);
    const int32_t type = ldo_StoreByWord(line->tokens[1]);
    if (type < 0) return Stop(lineNumber, "unknown store", line->tokens[1]);
    if (line->count != 2) return Stop(lineNumber, "words after the store on", first);
    if (Reading.storeCount >= LDO_MAX_STORES) return Stop(lineNumber, "too many stores at", first);
    Reading.stores[Reading.storeCount++] = LdoStore { position, type };
    return 0;
}

int32_t Finish(int result, LdoFile* out)
{
    if (result != 0 && Reading.badLine == 0) {
        Reading.badLine = -1;
        str_Copy(Reading.why, sizeof Reading.why, "unreadable");
    }
    *out = Reading;
    if (result == 0) return 0;
    // A refused file keeps only why it was refused.
    out->gun = 0;
    out->storeCount = 0;
    return 1;
}

} // namespace

int32_t ldo_PositionByName(const char* name)
{
    for (int32_t i = 0; name && i < LDO_POSITIONS; i++)
        if (str_ICmp(name, PositionNames[i]) == 0) return i;
    return -1;
}

const char* ldo_PositionName(int32_t position)
{
    return position >= 0 && position < LDO_POSITIONS ? PositionNames[position] : nullptr;
}

int32_t ldo_StoreByWord(const char* word)
{
    for (const Word& w : StoreWords)
        if (word && str_ICmp(word, w.word) == 0) return w.type;
    return -1;
}

const char* ldo_StoreWord(int32_t type)
{
    for (const Word& w : StoreWords)
        if (w.type == type) return w.word;
    return nullptr;
}

int32_t ldo_ReadText(char* text, size_t size, uint32_t key, LdoFile* out)
{
    if (!out) return 1;
    memset(&Reading, 0, sizeof Reading);
    if (!text) return Finish(1, out);
    const size_t head = key ? DEF_KEYED_HEAD : 0;
    const int r = cfg_ReadDefText(text, size, Line, key);
    // Every line the writer makes ends in CR LF (the reader leaves the LF in
    // place): a last line without one is a file cut short, whose last store
    // may be lost whole.
    if (r == 0 && size > head && text[size - 1] != '\n') {
        int32_t lines = 1;
        for (size_t i = head; i < size; i++)
            lines += text[i] == '\n';
        Reading.badLine = lines;
        str_Copy(Reading.why, sizeof Reading.why, "the last line has no line end: the file is cut short");
        return Finish(1, out);
    }
    return Finish(r, out);
}

int32_t ldo_ReadFile(const char* name, LdoFile* out)
{
    if (!out) return -1;
    memset(out, 0, sizeof *out);
    char file[32];
    if (!name || !name[0] || str_Format(file, sizeof file, "%s.ldo", name) != 0) return -1;
    if (!file_Exists(file)) return -1;
    const int32_t size = file_FileSizeEx(file);
    // A load-out is a few hundred bytes; one of megabytes is no load-out.
    if (size < 0 || size > LDO_MAX_BYTES) {
        memset(&Reading, 0, sizeof Reading);
        Reading.badLine = -1;
        str_Format(Reading.why, sizeof Reading.why, "%ld bytes: no load-out file is so long", (long)size);
        return Finish(1, out);
    }
    static char text[LDO_MAX_BYTES + 1];
    if (size > 0 && file_RawLoaderBoundedEx(file, text, size) != size) {
        memset(&Reading, 0, sizeof Reading);
        return Finish(1, out);
    }
    text[size] = 0;
    return ldo_ReadText(text, (size_t)size, DEFKEY_LOADOUT, out);
}

int32_t ldo_WriteText(const LdoFile* in, char* out, size_t cap)
{
    if (!in || !out || in->storeCount < 0 || in->storeCount > LDO_MAX_STORES) return -1;
    size_t at = 0;
    auto put = [&](const char* a, const char* b) {
        char line[64];
        if (str_Format(line, sizeof line, "%s %s\r\n", a, b) != 0) return false;
        const size_t n = strlen(line);
        if (at + n >= cap) return false;
        memcpy(out + at, line, n);
        at += n;
        out[at] = 0;
        return true;
    };
    if (in->gun && !put("WPN_20MM", "500")) return -1;
    for (int32_t i = 0; i < in->storeCount; i++) {
        const char* position = ldo_PositionName(in->stores[i].position);
        const char* word = ldo_StoreWord(in->stores[i].type);
        if (!position || !word || !put(position, word)) return -1;
    }
    return (int32_t)at;
}
