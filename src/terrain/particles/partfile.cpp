/*
 * Turns the text of particle definition files into definitions on the manager's lists.
 * part_LoadDefinitions goes through the loose folder and then the archives, and both routes end in
 * part_ReadDefinitionBuffer, which parses a text into blocks and hands them to part_AddBlocks. A
 * definition whose id is taken is deleted there, so the order of reading settles which one is
 * kept, and a loose file overrides an archive entry. ParticleManager is the shared state: its
 * lists are searched for each id, and its loaded flag stops a second load.
 */
#include "terrain/particles/partfile.h"

#include <cstring>

#include "core/file.h"
#include "core/fileext.h"
#include "core/mem.h"
#include "core/pff.h"
#include "core/str.h"
#include "platform/files/files.h"
#include "terrain/particles/partmgr.h"

void part_RegisterEmitterClasses();

enum
{
    PART_FILE_MAX = 4 << 20, // a definition file larger than this is not read
};

// An id already taken by any kind of definition (tables: plain ones only).
static bool IdTaken(const char* id, bool tablesOnlyPlain)
{
    // Ids are shared by the three kinds of definition. With tablesOnlyPlain set, an existing table
    // with non-zero modifiers does not take the id, so a new table may be added beside it.
    if (part_FindParticleDef(id) || part_FindEffectDef(id)) return true;
    for (ListNode* n = part_ListFirst(&ParticleManager->tableDefs); n; n = part_ListNext(n)) {
        const TableDef* t = (const TableDef*)n->data;
        if ((!tablesOnlyPlain || t->modifiers == 0) && str_ICmp(t->id, id) == 0) return true;
    }
    return false;
}

// The result counts every block parsed, including blocks of other names and definitions dropped
// here: two blocks with the same id give 2 but add one definition.
int part_AddBlocks(const std::vector<DefBlock>& blocks, const char* source)
{
    PartManager* m = part_CreateManager();
    if (!m) return 0;
    for (const DefBlock& b : blocks) {
        if (b.name == "particledef") {
            ParticleDef* d = new ParticleDef;
            part_ParticleDefInit(d);
            part_ParticleDefRead(d, &b, source);
            d->cls = part_ChooseClass(d->flags, d->moveKinds);
            if (!d->id[0] || IdTaken(d->id, false)) {
                delete d; // the first definition of an id wins
                continue;
            }
            // Comes after the id check, so a discarded definition loads no textures. Once
            // appended, the definition belongs to the list and must not be deleted here.
            part_LoadGraphicTextures(d);
            part_ListAppend(&m->particleDefs, d);
        } else if (b.name == "effectdef") {
            EffectDef* d = new EffectDef;
            part_EffectDefRead(d, &b, source);
            if (!d->id[0] || IdTaken(d->id, false)) {
                delete d;
                continue;
            }
            part_ListAppend(&m->effectDefs, d);
        } else if (b.name == "tabledef") {
            TableDef* d = new TableDef;
            part_TableDefRead(d, &b, source);
            if (!d->id[0] || IdTaken(d->id, true)) {
                delete d;
                continue;
            }
            part_ListAppend(&m->tableDefs, d);
        }
    }
    return (int)blocks.size();
}

int part_ReadDefinitionBuffer(const char* text, size_t length, const char* name)
{
    if (!text) return 0;
    return part_AddBlocks(part_DefParseText(text, length), name);
}

int part_ReadDefinitionFile(const char* path)
{
    int32_t size = 0;
    // Checked before loading, so an oversized file is not brought into memory; one of exactly
    // 4194304 bytes (4 << 20) is still read.
    if (!path || file_FileSizeEx(path) > PART_FILE_MAX) return 0;
    char* block = (char*)file_LoadFileSizedEx(path, &size);
    if (!block) return 0;
    // A negative size cast to size_t would become a huge length, so anything below 1 is passed as
    // an empty text.
    const int n = part_ReadDefinitionBuffer(block, size > 0 ? (size_t)size : 0, path);
    mem_Free(block);
    return n;
}

static bool HasExtension(const char* name, const char* ext)
{
    const char* dot = std::strrchr(name, '.');
    return dot && str_ICmp(dot, ext) == 0;
}

static void ReadFolder(const char* ext)
{
    char pattern[64];
    str_Format(pattern, sizeof pattern, "ptl\\*%s", ext);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // The Windows wildcard can also match through short 8.3 names, so a longer extension that
        // begins with the wanted one may turn up and is refused here.
        if (!HasExtension(found.cFileName, ext)) continue;
        char path[PART_FILE];
        str_Format(path, sizeof path, "ptl\\%s", found.cFileName);
        part_ReadDefinitionFile(path);
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

static void ReadArchive(PffArchive* a, uint32_t key, const char* alt)
{
    if (!a || !a->open || !a->entries) return;
    const uint32_t count = pff_EntryCount(a);
    for (uint32_t i = 0; i < count; i++) {
        char name[PFF_NAME_FIELD];
        str_CopyN(name, sizeof name, a->entries[i].name, PFF_NAME_FIELD - 1);
        if (!name[0] || !(HasExtension(name, ".ptl") || HasExtension(name, alt))) continue;
        const int32_t size = pff_PeekEntrySize(name, a);
        if (size <= 0 || size > PART_FILE_MAX) continue;
        char* block = (char*)pff_LoadEntry(name, a);
        if (!block) continue;
        const char* text = block;
        size_t length = (size_t)size;
        if (key) {
            // Scrambled entries carry 4 bytes before the text.
            if (length < 4) {
                mem_Free(block);
                continue;
            }
            // The text starts past the prefix: an entry of 100 bytes leaves 96 to descramble and
            // parse. Only text moves, because block must keep the address that mem_Free needs.
            text += 4;
            length -= 4;
            file_Descramble(block + 4, (int32_t)length, key);
        }
        part_ReadDefinitionBuffer(text, length, name);
        mem_Free(block);
    }
}

int part_LoadDefinitions(uint32_t key, int altMarker)
{
    PartManager* m = part_CreateManager();
    if (!m || m->loaded) return 0;
    const char* alt = altMarker ? ".ptg" : ".ptu";
    part_RegisterEmitterClasses();
    str_Copy(m->textureFolder, sizeof m->textureFolder, "tga\\");
    // The folder is read in two passes, so a loose ".ptl" beats a loose file of the alternative
    // kind; within an archive both kinds are taken together in entry order.
    ReadFolder(".ptl");
    ReadFolder(alt);
    // Every open archive in slot order (the game's texts are in the first,
    // its resources with the stock effects in the second).
    for (int slot = 0; slot < FILE_ARCHIVE_SLOTS; slot++)
        ReadArchive(file_GetArchiveSlot(slot), key, alt);
    // Set even when nothing was found, so a later call returns at once without scanning again.
    m->loaded = 1;
    return 0;
}

// Leaves the loaded flag alone, so it does not block a later part_LoadDefinitions. It resolves the
// definitions itself because Spawn refuses an unresolved one.
void part_LoadStockOnly()
{
    static const char text[] = "[particledef]\n{\nid = pd_stock;\ngraphic1 = fxpuff.tga;\n}\n"
                               "[effectdef]\n{\nid = stockeffect;\npdefs = pd_stock;\n}\n";
    part_ReadDefinitionBuffer(text, sizeof text - 1, "stock");
    part_ResolveAll();
}
