/*
 * Builds and reads saved games: a fixed header holding a directory, followed by the sections it
 * points to. Other modules register a SaveSection per directory entry, and its callbacks give the
 * section's shape and write, check and read its bytes. Saving goes through savefile_Build, which
 * lays out the registered sections and then fills them. Loading runs savefile_Parse to validate
 * the layout, then savefile_Check for the contents, and savefile_Apply last, because that step has
 * no way to report a failure.
 */
#include "world/savefile.h"

#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/str.h"

namespace {

// The order sections are written and read in.
const int32_t kOrder[] = {
    SAVESEC_OITEMS,
    SAVESEC_DITEMS,
    SAVESEC_MITEMS,
    SAVESEC_MARKERS,
    SAVESEC_PLAYER,
    SAVESEC_AMMO,
    SAVESEC_SLOTS,
    SAVESEC_GROUP_PATH,
    SAVESEC_UNIT_PATH,
    328,
    344,
    360,
    376,
    392,
    408,
    424,
    440,
    456,
    472,
    488,
    504,
    SAVESEC_EVENTS,
    SAVESEC_TRIGGERS,
    SAVESEC_ACTIONS,
    SAVESEC_DOORS,
    SAVESEC_CHARGES,
    SAVESEC_STATS,
    SAVESEC_SCRIPT,
    SAVESEC_TRANSPORTS,
    SAVESEC_MUSIC,
    SAVESEC_AIFLAGS,
    SAVESEC_HUD,
    SAVESEC_ENV,
    SAVESEC_TEAMS,
    SAVESEC_BRAINS,
    SAVESEC_LIGHTS,
    SAVESEC_GENERATORS,
};
// This compares counts only, so an entry listed twice in place of another still compiles.
static_assert(sizeof kOrder / sizeof kOrder[0] == SAVE_DIR_ENTRIES, "every entry has its place");

// Indexed by directory slot, which differs from the order in kOrder: slot 0 is the static objects,
// while the people are written first.
const char* const kNames[SAVE_DIR_ENTRIES] = {
    "static objects",
    "moving objects",
    "people",
    "local player",
    "markers",
    "player ammunition",
    "placed charges",
    "group-spots-group facts",
    "group-engages-group facts",
    "group-hits-group facts",
    "group-spots-unit facts",
    "group-engages-unit facts",
    "group-hits-unit facts",
    "unit-spots-group facts",
    "unit-engages-group facts",
    "unit-hits-group facts",
    "unit-spots-unit facts",
    "unit-engages-unit facts",
    "unit-hits-unit facts",
    "events",
    "triggers",
    "actions",
    "group path facts",
    "unit path facts",
    "door states",
    "random generators",
    "mission statistics",
    "script state",
    "music state",
    "scripted transports",
    "AI flags",
    "HUD switch",
    "environment",
    "AI brains",
    "AI teams",
    "weapon slot set",
    "light switches",
};

// Indexed by directory slot; a null shape marks a section nobody registered.
SaveSection s_sections[SAVE_DIR_ENTRIES];

// Fills the whole field and keeps its last byte 0, which savefile_ParseHeader relies on when it
// looks for a terminator.
void Text(uint8_t* p, const char* text)
{
    memset(p, 0, SAVE_NAME);
    const size_t n = text ? strnlen(text, SAVE_NAME - 1) : 0;
    if (n) memcpy(p, text, n);
}

int Fail(char* why, size_t cap, const char* text)
{
    if (why && cap) str_Copy(why, cap, text);
    return -1;
}

} // namespace

// An entry is the byte offset of its directory row in the file. Offsets before the directory,
// between row starts or past the last row give -1.
int32_t savefile_EntrySlot(int32_t entry)
{
    if (entry < SAVE_DIR_AT || (entry - SAVE_DIR_AT) % SAVE_DIR_ENTRY != 0) return -1;
    const int32_t slot = (entry - SAVE_DIR_AT) / SAVE_DIR_ENTRY;
    return slot < SAVE_DIR_ENTRIES ? slot : -1;
}

const char* savefile_EntryName(int32_t entry)
{
    const int32_t slot = savefile_EntrySlot(entry);
    return slot < 0 ? "" : kNames[slot];
}

void savefile_PutWords(uint8_t* out, const int32_t* words, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        le_PutU32(out + 4 * i, (uint32_t)words[i]);
}

void savefile_GetWords(const uint8_t* in, int32_t* words, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        words[i] = le_I32(in + 4 * i);
}

int32_t savefile_Trailer(int32_t entry)
{
    // The player section carries one object record after its count * size bytes. The directory
    // does not mention it, so parsing and building both have to add it.
    return entry == SAVESEC_PLAYER ? SAVE_OBJECT_RECORD : 0;
}

void savefile_SetSection(const SaveSection* section)
{
    if (!section) return;
    const int32_t slot = savefile_EntrySlot(section->entry);
    // A later registration for the same entry replaces the earlier one, and an unknown entry is
    // dropped silently.
    if (slot >= 0) s_sections[slot] = *section;
}

const SaveSection* savefile_Section(int32_t entry)
{
    const int32_t slot = savefile_EntrySlot(entry);
    if (slot < 0 || !s_sections[slot].shape) return nullptr;
    return &s_sections[slot];
}

void savefile_PutHeader(uint8_t* p, const SaveHeader* h)
{
    // This clears the directory rows as well, so savefile_Build calls it before filling them in.
    // The two 0xFF ranges have to follow the zero fill.
    memset(p, 0, SAVE_HEADER_SIZE);
    memset(p + 88, 0xFF, 128);
    memset(p + 808, 0xFF, 256);
    le_PutU32(p, SAVE_HEADER_SIZE);
    le_PutU32(p + 4, SAVE_MAGIC);
    Text(p + 8, h->mission);
    Text(p + 32, h->description);
    le_PutU32(p + 56, h->missionCrc);
    le_PutU32(p + 60, h->winReached);
    le_PutU32(p + 64, h->loseRaised);
    le_PutU32(p + 68, h->winDirectives);
    le_PutU32(p + 72, h->loseDirectives);
    le_PutU32(p + 76, (uint32_t)h->alternateFlag);
    le_PutU32(p + 80, h->ticks);
    le_PutU32(p + 84, (uint32_t)h->heldWeapon);
}

int savefile_ParseHeader(const uint8_t* data, size_t size, SaveHeader* out, char* why, size_t cap)
{
    // Eight bytes are enough to read the size and magic words, so a short foreign file is still
    // named as such before the full header length is required.
    if (!data || size < 8) return Fail(why, cap, "the file is too short for a saved game");
    if (le_U32(data + 4) != SAVE_MAGIC) return Fail(why, cap, "it is not a saved game of this version");
    if (le_U32(data) != SAVE_HEADER_SIZE) return Fail(why, cap, "it was saved by another version");
    if (size < SAVE_HEADER_SIZE) return Fail(why, cap, "the file ends inside its header");
    // With a terminator inside each field, the copied names can be used as ordinary strings.
    if (!memchr(data + 8, 0, SAVE_NAME) || !memchr(data + 32, 0, SAVE_NAME))
        return Fail(why, cap, "a name in its header runs past its field");
    SaveHeader h = {};
    h.headerSize = le_U32(data);
    h.magic = le_U32(data + 4);
    memcpy(h.mission, data + 8, SAVE_NAME);
    memcpy(h.description, data + 32, SAVE_NAME);
    h.missionCrc = le_U32(data + 56);
    h.winReached = le_U32(data + 60);
    h.loseRaised = le_U32(data + 64);
    h.winDirectives = le_U32(data + 68);
    h.loseDirectives = le_U32(data + 72);
    h.alternateFlag = le_I32(data + 76);
    h.ticks = le_U32(data + 80);
    h.heldWeapon = le_I32(data + 84);
    // The output is written only on success; after a failure the caller's header is unchanged.
    if (out) *out = h;
    return 0;
}

void savefile_PutStamp(uint8_t* p, const SaveStamp* s)
{
    le_PutU32(p + SAVE_STAMP_AT, SAVE_STAMP_TAG);
    for (int32_t i = 0; i < SAVE_COMPANIONS; i++) {
        // After the tag, each companion takes three words: present, size and checksum. The second
        // one therefore starts 16 bytes after the tag's offset.
        uint8_t* c = p + SAVE_STAMP_AT + 4 + 12 * i;
        le_PutU32(c, s->present[i] ? 1 : 0);
        // An absent companion gets zeros, whatever its size and checksum fields hold.
        le_PutU32(c + 4, s->present[i] ? s->size[i] : 0);
        le_PutU32(c + 8, s->present[i] ? s->crc[i] : 0);
    }
}

// No length is passed, so the caller has to make sure the stamp's bytes are there.
int savefile_GetStamp(const uint8_t* p, SaveStamp* out)
{
    if (le_U32(p + SAVE_STAMP_AT) != SAVE_STAMP_TAG) return -1;
    SaveStamp s = {};
    for (int32_t i = 0; i < SAVE_COMPANIONS; i++) {
        const uint8_t* c = p + SAVE_STAMP_AT + 4 + 12 * i;
        if (le_U32(c) > 1) return -1;
        s.present[i] = le_U32(c);
        s.size[i] = le_U32(c + 4);
        s.crc[i] = le_U32(c + 8);
    }
    if (out) *out = s;
    return 0;
}

int savefile_Parse(const uint8_t* data, size_t size, SaveView* out, char* why, size_t cap)
{
    SaveView v = {};
    if (savefile_ParseHeader(data, size, &v.header, why, cap) != 0) return -1;
    for (int32_t i = 0; i < SAVE_DIR_ENTRIES; i++) {
        const uint8_t* e = data + SAVE_DIR_AT + i * SAVE_DIR_ENTRY;
        SaveDirEntry& d = v.dir[i];
        d = { le_U32(e), le_U32(e + 4), le_U32(e + 8), le_U32(e + 12) };
        // A count of 0 means the section is absent, and the row's other words are not looked at.
        if (d.count == 0) continue;
        char text[SAVE_REASON];
        const int32_t entry = SAVE_DIR_AT + i * SAVE_DIR_ENTRY;
        // In 32 bits 65536 * 65536 would wrap to 0 and pass the limit; 64 bits keep the true
        // product.
        const uint64_t bytes = (uint64_t)d.count * d.size + (uint64_t)savefile_Trailer(entry);
        if (d.size == 0 || bytes > SAVE_SECTION_MAX) {
            str_Format(text, sizeof text, "its %s section has a size of %u x %u", kNames[i], (unsigned)d.count,
                (unsigned)d.size);
            return Fail(why, cap, text);
        }
        // The offset is compared with size first, so the subtraction cannot wrap. A 200-byte
        // section starting 100 bytes before the end is refused.
        if (d.offset < SAVE_HEADER_SIZE || d.offset > size || bytes > size - d.offset) {
            str_Format(text, sizeof text, "its %s section lies outside the file", kNames[i]);
            return Fail(why, cap, text);
        }
    }
    // The view borrows the buffer, which has to outlive it.
    v.data = data;
    v.size = size;
    if (out) *out = v;
    return 0;
}

const uint8_t* savefile_Bytes(const SaveView* v, int32_t entry, int32_t* count, int32_t* size)
{
    const int32_t slot = savefile_EntrySlot(entry);
    // Both outputs are zeroed first, so a null result comes with a count and size of 0.
    if (count) *count = 0;
    if (size) *size = 0;
    if (!v || !v->data || slot < 0 || v->dir[slot].count == 0) return nullptr;
    if (count) *count = (int32_t)v->dir[slot].count;
    if (size) *size = (int32_t)v->dir[slot].size;
    return v->data + v->dir[slot].offset;
}

int savefile_Check(const SaveView* v, char* why, size_t cap)
{
    for (int32_t entry : kOrder) {
        const SaveSection* s = savefile_Section(entry);
        int32_t count, size;
        const uint8_t* p = savefile_Bytes(v, entry, &count, &size);
        // Sections that are unregistered, absent from the file or without a check pass unexamined.
        if (!s || !p || !s->check) continue;
        char inner[SAVE_REASON] = "";
        if (s->check(p, count, size, inner, sizeof inner) != 0) {
            char text[SAVE_REASON];
            str_Format(text, sizeof text, "its %s: %s", s->name ? s->name : savefile_EntryName(entry), inner);
            return Fail(why, cap, text);
        }
    }
    return 0;
}

// Sections are read in kOrder, so a read callback can depend on those listed before its own.
void savefile_Apply(const SaveView* v)
{
    for (int32_t entry : kOrder) {
        const SaveSection* s = savefile_Section(entry);
        int32_t count, size;
        const uint8_t* p = savefile_Bytes(v, entry, &count, &size);
        if (s && p && s->read) s->read(p, count, size);
    }
}

// Works in two passes: the first asks for shapes and assigns offsets, the second writes. The
// caller frees the returned buffer; null means the allocation failed, and outSize is then left
// alone.
uint8_t* savefile_Build(const SaveHeader* header, size_t* outSize)
{
    struct Shape
    {
        int32_t count, size;
        size_t at;
    } shapes[SAVE_DIR_ENTRIES] = {};
    size_t total = SAVE_HEADER_SIZE;
    for (int32_t entry : kOrder) {
        const int32_t slot = savefile_EntrySlot(entry);
        const SaveSection* s = savefile_Section(entry);
        if (!s) continue;
        int32_t count = 0, size = 0;
        s->shape(&count, &size);
        const int32_t trailer = savefile_Trailer(entry);
        // An empty or oversized section is left out without an error; its directory row stays
        // zero, which the parser takes as absent.
        if (count <= 0 || size <= 0 || (uint64_t)count * (uint64_t)size + (uint64_t)trailer > SAVE_SECTION_MAX)
            continue;
        // Sections lie back to back after the header: one of 10 * 4 bytes without a trailer puts
        // the next 40 bytes further on.
        shapes[slot] = { count, size, total };
        total += (size_t)count * (size_t)size + (size_t)trailer;
    }
    // Zeroed memory gives any byte a write callback leaves alone a fixed value.
    uint8_t* p = (uint8_t*)calloc(1, total);
    if (!p) return nullptr;
    savefile_PutHeader(p, header);
    for (int32_t entry : kOrder) {
        const int32_t slot = savefile_EntrySlot(entry);
        const Shape& sh = shapes[slot];
        if (sh.count == 0) continue;
        const SaveSection* s = savefile_Section(entry);
        uint8_t* e = p + SAVE_DIR_AT + slot * SAVE_DIR_ENTRY;
        le_PutU32(e, (uint32_t)sh.at);
        le_PutU32(e + 4, (uint32_t)sh.count);
        le_PutU32(e + 8, (uint32_t)sh.size);
        // The callback gets the shape stored in the first pass and must stay within it, since the
        // next section follows directly.
        if (s->write) s->write(p + sh.at, sh.count, sh.size);
    }
    if (outSize) *outSize = total;
    return p;
}
