// The mission list and "MisList.txt" (see mislist.h).
#include "frontend/mislist.h"

#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/fileext.h"
#include "core/gamestate.h"
#include "core/lineread.h"
#include "core/mem.h"
#include "core/pff.h"
#include "core/str.h"
#include "core/text.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/profile.h"
#include "mission/movie.h"
#include "mission/save.h"
#include "platform/files/files.h"
#include "world/bms.h"
#include "world/saverq.h"

// Reads the mission list script into MisList, works out which missions a pilot may play, and fills
// MissionList, the table the menus show and pick from. missionlist_Build clears that table, adds
// the loose mission files of the current directory, then reads the script and adds its missions
// that an archive holds, with the state missionlist_StateOf gives them. The row callbacks find an
// entry by its kind and its place within that kind. missionlist_Select then hands the choice on
// through MissionFileName, MissionFromDisk and the current profile. Each rebuild drops the
// selection, so a mission has to be kept across it by name, not by index.
MisListFile MisList;
MissionList_t MissionList;

void mislist_MenuText(char* out, size_t cap, const char* key)
{
    // The menu strings: section "Menu" of the front end's own table.
    str_Copy(out, cap, frontend_GetText(Frontend.strings, "Menu", key ? key : ""));
}

// ---- the file ----

namespace {

struct FlagWord
{
    const char* word;
    uint32_t bits;
};
// Used both ways: mislist_FlagOfWord reads words with it and mislist_Format writes them.
// FINAL_CAMP stands for two bits, so the writer has to treat it apart from the rest.
const FlagWord kFlagWords[] = {
    { "INSTANT_ACTION", MIS_INSTANT_ACTION },
    { "FINAL_MIS", MIS_FINAL_MIS },
    { "FINAL_CAMP", MIS_FINAL_MIS | MIS_FINAL_CAMP },
    { "ALWAYS_AVAILABLE", MIS_ALWAYS_AVAILABLE },
    { "CHECKPOINT", MIS_CHECKPOINT },
    { "PLAY_BINK", MIS_PLAY_BINK },
};

// The reader's callback has no context of its own: the list being filled
// and the open block live here for the one read that runs at a time.
MisListFile* s_out;
MisListEntry s_block;
bool s_inBlock;

// A decimal number; what is not one reads as 0, and the value is kept
// within the range of the field.
int32_t Number(const char* text)
{
    // strtol stops at the first character that is no digit, so "12abc" gives 12. The lower bound
    // is one above the smallest int32_t, which lets missionlist_StateOf subtract 1 from a mission
    // number without overflow.
    long v = strtol(text, nullptr, 10);
    return v < -2147483647L ? -2147483647 : v > 2147483647L ? 2147483647 : (int32_t)v;
}

// Called for each line of the script. Outside a block only BEGIN MISSION has an effect; inside one
// the keys fill s_block, which reaches the list when END is met. A block still open when the text
// ends is therefore not stored.
int ListLine(TokenLine* line, int32_t)
{
    if (!line || !s_out) return 0;
    const char* key = line->tokens[0];
    if (!s_inBlock) {
        if (str_ICmp(key, "BEGIN") == 0 && str_ICmp(line->tokens[1], "MISSION") == 0) {
            memset(&s_block, 0, sizeof s_block);
            s_inBlock = true;
        }
        return 0;
    }
    if (str_ICmp(key, "END") == 0) {
        s_inBlock = false;
        // Once the list holds MISLIST_MAX records, further blocks are still parsed but dropped.
        if (s_out->count < MISLIST_MAX) s_out->records[s_out->count++] = s_block;
    } else if (str_ICmp(key, "BEGIN") == 0 && str_ICmp(line->tokens[1], "MISSION") == 0) {
        // A block never closed gives way to the next one.
        memset(&s_block, 0, sizeof s_block);
    } else if (str_ICmp(key, "FILENAME") == 0) {
        str_Copy(s_block.fileName, sizeof s_block.fileName, line->tokens[1]);
    } else if (str_ICmp(key, "CAMPAIGN") == 0) {
        s_block.campaign = Number(line->tokens[1]);
    } else if (str_ICmp(key, "MISSION") == 0) {
        s_block.mission = Number(line->tokens[1]);
    } else if (str_ICmp(key, "FLAGS") == 0) {
        // The bits are added to those already set, so several FLAGS lines in one block add up. An
        // unknown word adds 0.
        for (int32_t i = 1; i < line->count; i++)
            s_block.flags |= mislist_FlagOfWord(line->tokens[i]);
    } else if (str_ICmp(key, "PARAM1") == 0) {
        str_Copy(s_block.movie, sizeof s_block.movie, line->tokens[1]);
    }
    return 0;
}

// The list is emptied before reading, so a read that yields nothing leaves a count of 0. Resetting
// s_inBlock keeps an unclosed block of an earlier read from swallowing the first lines of this
// one.
void BeginRead(MisListFile* out)
{
    memset(out, 0, sizeof *out);
    s_out = out;
    s_inBlock = false;
}

} // namespace

uint32_t mislist_FlagOfWord(const char* word)
{
    for (const FlagWord& f : kFlagWords)
        if (word && str_ICmp(word, f.word) == 0) return f.bits;
    return 0;
}

int32_t mislist_ParseText(char* text, size_t size, uint32_t key, MisListFile* out)
{
    if (!out) return 0;
    BeginRead(out);
    cfg_ReadDefText(text, size, ListLine, key);
    s_out = nullptr;
    return out->count;
}

// The reader's own result is not looked at: 0 comes back for a file that could not be read as well
// as for one without missions.
int32_t mislist_Read(const char* name, MisListFile* out)
{
    if (!out) return 0;
    BeginRead(out);
    cfg_ReadDefFile(name, ListLine, MISLIST_KEY);
    s_out = nullptr;
    return out->count;
}

// Writes the records in the form ListLine reads back. A null list gives an empty text, and a count
// outside 0..MISLIST_MAX is brought into that range first.
int mislist_Format(const MisListFile* list, ByteBuffer* out)
{
    bytebuf_Setup(out, 4096, "MisList text");
    const int32_t n = list ? (list->count < 0             ? 0
                              : list->count > MISLIST_MAX ? MISLIST_MAX
                                                          : list->count)
                           : 0;
    for (int32_t i = 0; i < n; i++) {
        const MisListEntry& r = list->records[i];
        // All six words with a blank before each take 74 characters, so the buffer holds any
        // combination.
        char flags[160] = "";
        // FINAL_CAMP carries FINAL_MIS: one word says both.
        uint32_t left = r.flags;
        if ((left & (MIS_FINAL_MIS | MIS_FINAL_CAMP)) == (MIS_FINAL_MIS | MIS_FINAL_CAMP)) {
            str_Append(flags, sizeof flags, " FINAL_CAMP");
            // With both bits taken out, the loop below does not write FINAL_MIS a second time.
            left &= ~(MIS_FINAL_MIS | MIS_FINAL_CAMP);
        }
        for (const FlagWord& f : kFlagWords)
            if ((left & f.bits) == f.bits && f.bits != (MIS_FINAL_MIS | MIS_FINAL_CAMP)) {
                str_Append(flags, sizeof flags, " ");
                str_Append(flags, sizeof flags, f.word);
            }
        bytebuf_WriteLine(out, "BEGIN MISSION");
        // Names are quoted so that blanks, commas and comment marks survive.
        bytebuf_WriteLine(out, "FILENAME \"%s\"", r.fileName);
        bytebuf_WriteLine(out, "CAMPAIGN %d", (int)r.campaign);
        bytebuf_WriteLine(out, "MISSION %d", (int)r.mission);
        // Each word brought its own leading blank, so the line comes out as "FLAGS CHECKPOINT
        // PLAY_BINK".
        if (flags[0]) bytebuf_WriteLine(out, "FLAGS%s", flags);
        if (r.movie[0]) bytebuf_WriteLine(out, "PARAM1 \"%s\"", r.movie);
        bytebuf_WriteLine(out, "END");
    }
    return 0;
}

// Formats into a plain buffer, then encodes that with the key mislist_Read uses, so the result can
// be read back by it. The plain buffer is released on failure too.
int mislist_FormatKeyed(const MisListFile* list, ByteBuffer* out)
{
    ByteBuffer plain;
    bytebuf_Init(&plain);
    int r = mislist_Format(list, &plain);
    if (r == 0)
        r = cfg_BuildKeyedDef(bytebuf_GetData(&plain), (size_t)bytebuf_GetSize(&plain), MISLIST_KEY, out);
    bytebuf_Release(&plain);
    return r;
}

// ---- lock states ----

int missionlist_Won(const PilotProfile* pilot, int32_t campaign, int32_t mission)
{
    if (!pilot) return 0;
    for (const MissionRecord& m : pilot->missions) {
        // Bytes 0 and 1 hold campaign and mission, and a 0 in byte 0 marks an unused record, so
        // campaign 0 never counts as won. The first match decides: bytes 2, 5, 3, 1 mean mission 5
        // of campaign 2 is won, because 3 is greater than 1.
        if (m.bytes[0] == 0 || m.bytes[0] != campaign || m.bytes[1] != mission) continue;
        return m.bytes[2] > m.bytes[3];
    }
    return 0;
}

namespace {

// The pilot whose name is the unlock text sees every mission.
bool AllUnlocked(const PilotProfile* pilot)
{
    char unlock[64];
    mislist_MenuText(unlock, sizeof unlock, "LU_BRMSHGMDRC");
    // The comparison minds upper and lower case. The test for a name keeps an unnamed pilot from
    // matching when the unlock text comes out empty.
    return pilot && pilot->name[0] && strcmp(pilot->name, unlock) == 0;
}

// The highest campaign met in the records up to and including index.
int32_t HighestCampaign(const MisListFile* list, int32_t index)
{
    // Reads the records without a range check; missionlist_StateOf has checked the index before it
    // gets here.
    int32_t highest = 0;
    for (int32_t i = 0; i <= index; i++)
        if (list->records[i].campaign > highest) highest = list->records[i].campaign;
    return highest;
}

// A checkpoint opens when every record before it is won, going back to the
// start, to an earlier checkpoint or to a record of another campaign.
bool CheckpointOpen(const MisListFile* list, int32_t index, const PilotProfile* pilot)
{
    const int32_t highest = HighestCampaign(list, index);
    for (int32_t j = index - 1; j >= 0; j--) {
        const MisListEntry& r = list->records[j];
        // The walk stops before the win test, so the earlier checkpoint itself need not be won.
        // With checkpoints at records 2 and 5 of one campaign, record 5 opens once 4 and 3 are
        // won. A checkpoint with no record before it is open at once.
        if (r.campaign != highest || (r.flags & MIS_CHECKPOINT)) break;
        if (!missionlist_Won(pilot, r.campaign, r.mission)) return false;
    }
    return true;
}

} // namespace

// Gives the record's flags with the kind and lock bits worked out for this pilot. An index outside
// the list gives MIS_LOCKED alone. The pilot may be null and then has won nothing.
uint32_t missionlist_StateOf(const MisListFile* list, int32_t index, const PilotProfile* pilot)
{
    if (!list || index < 0 || index >= list->count || index >= MISLIST_MAX) return MIS_LOCKED;
    const MisListEntry& r = list->records[index];
    uint32_t flags = r.flags;
    // A won mission changes kind: it leaves the campaign rows and appears among the instant action
    // rows, where it can be replayed. The unlock name does this to the whole list.
    if ((flags & MIS_INSTANT_ACTION) || missionlist_Won(pilot, r.campaign, r.mission) || AllUnlocked(pilot))
        return (flags | MIS_INSTANT_ACTION) & ~(MIS_CAMPAIGN | MIS_LOCKED);
    flags |= MIS_CAMPAIGN;
    bool open;
    // The first mission of a campaign and an always available one are open even if they are
    // checkpoints too. Otherwise mission 4, say, opens when mission 3 of the same campaign is won.
    if (r.mission == 1 || (flags & MIS_ALWAYS_AVAILABLE))
        open = true;
    else if (flags & MIS_CHECKPOINT)
        open = CheckpointOpen(list, index, pilot);
    else
        open = missionlist_Won(pilot, r.campaign, r.mission - 1) != 0;
    return open ? flags & ~MIS_LOCKED : flags | MIS_LOCKED;
}

int missionlist_AllComplete(const MisListFile* list, PilotProfile* pilot)
{
    // AllUnlocked holds only for a pilot that exists, so the profile can be written here. Setting
    // the mark also keeps mislist_OnInitSP from starting the ending for this pilot.
    if (AllUnlocked(pilot)) {
        pilot->allMissionsUnlocked = 1;
        return 1;
    }
    if (!list || list->count <= 0) return 0;
    if (!list->records[0].fileName[0]) return 1;
    int32_t highest = 0;
    const int32_t n = list->count > MISLIST_MAX ? MISLIST_MAX : list->count;
    for (int32_t i = 0; i < n; i++) {
        const MisListEntry& r = list->records[i];
        if (r.campaign > highest) highest = r.campaign;
        // Only final missions count, and only those of the highest campaign met so far; a lower
        // campaign listed after a higher one is passed over.
        if (!(r.flags & MIS_FINAL_MIS) || r.campaign != highest) continue;
        // The per-campaign best is kept for campaigns 1..32; beyond them
        // nothing is ever won.
        const int32_t best = pilot && r.campaign >= 1 && r.campaign <= PROFILE_CAMPAIGNS
            ? pilot->campaignBest[r.campaign - 1]
            : 0;
        // A final mission 8 with a campaign best of 7 means the campaign is unfinished.
        if (r.mission > best) return 0;
    }
    return 1;
}

// ---- the list ----

int32_t mislist_PictureName(const char* text, char* out, size_t cap)
{
    // Returns 0 and the name when it is accepted, otherwise -1. The output is emptied first, so a
    // refused name leaves an empty string instead of old text.
    if (!out || cap == 0) return -1;
    out[0] = 0;
    if (!text) return -1;
    const size_t n = strlen(text);
    // The shortest name is one character and a four-character extension, as in "a.tga". The upper
    // limits make sure an accepted name is never cut.
    if (n < 5 || n >= MISSION_ENTRY_PICTURE || n >= cap) return -1;
    const char* dot = strchr(text, '.');
    // Exactly one dot is allowed, with something before it: ".tga" and "a.b.tga" are refused.
    if (!dot || dot == text || strchr(dot + 1, '.')) return -1;
    if (str_ICmp(dot, ".tga") != 0 && str_ICmp(dot, ".pcx") != 0) return -1;
    // Slashes, backslashes, colons and blanks do not pass, so the name cannot carry a path.
    for (const char* c = text; c < dot; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-'))
            return -1;
    str_Copy(out, cap, text);
    return 0;
}

namespace {

void NameWithoutExtension(char* out, size_t cap, const char* name)
{
    // Cuts at the first dot, so "a.b.bms" becomes "a"; a name without a dot is taken whole.
    str_CopyN(out, cap, name, strcspn(name, "."));
}

// The mission's string table: loaded only when it is there and not larger
// than MISSION_TEXT_MAX, then read for its title and briefing and freed.
bool ReadTexts(MissionListEntry* e, bool onDisk)
{
    if (onDisk ? !file_ExistsOnDisk(e->textFile) : !file_Exists(e->textFile)) return false;
    const int32_t size = file_FileSizeEx(e->textFile);
    if (size <= 0 || size > MISSION_TEXT_MAX) return false;
    TextResource* t = text_LoadResource(e->textFile, 0);
    if (!t) return false;
    const TextEntry* title = text_Find(t, "Info", "TITLE");
    const TextEntry* brief = text_Find(t, "Info", "BRIEFING");
    if (title)
        str_Copy(e->title, sizeof e->title, text_EntryText(t, title));
    else
        NameWithoutExtension(e->title, sizeof e->title, e->fileName);
    if (brief)
        str_Copy(e->briefing, sizeof e->briefing, text_EntryText(t, brief));
    else
        mislist_MenuText(e->briefing, sizeof e->briefing, "NO_BRIEFING");
    // A folder mission's text is anyone's: its picture must be a plain file
    // name, or the briefing shows none.
    const TextEntry* picture = text_Find(t, "Info", "PICTURE");
    // An entry without a PICTURE text keeps the empty name it was cleared to and gives no warning.
    if (picture && mislist_PictureName(text_EntryText(t, picture), e->picture, sizeof e->picture) != 0)
        sys_WarnF("%s: the briefing picture is not a plain .tga or .pcx name; none is shown", e->textFile);
    mem_Free(t);
    return true;
}

// Header, default load-out and allowed list of a mission file; false when
// the file is not a mission.
bool ReadInfo(MissionListEntry* e, bool onDisk)
{
    uint8_t header[BMS_HEADER_BYTES];
    uint8_t loadout[MISSION_ENTRY_LOADOUT];
    uint8_t allowed[1024];
    const int ok = onDisk
        ? world_ReadBmsHeaderBlocksDisk(e->fileName, header, loadout, sizeof loadout, allowed, sizeof allowed)
        : world_ReadBmsHeaderBlocks(e->fileName, header, loadout, sizeof loadout, allowed, sizeof allowed);
    if (ok != 1) return false;
    MissionHeader h = {};
    if (mission_ParseHeader(header, &h) != 0) return false;
    // This is the size the header states, which may be more than is kept in defaultLoadout below;
    // allowedBytes, by contrast, counts the bytes really stored.
    e->loadoutBytes = (uint16_t)h.block1;
    e->headerBytes[0] = header[554];
    e->headerBytes[1] = header[555];
    // The load-out is a weapon-name list: it always ends in two zeros
    // inside its buffer, whatever the file held.
    memset(e->defaultLoadout, 0, sizeof e->defaultLoadout);
    // A negative size from the header counts as 0; as a size_t it would turn into a huge length.
    const size_t n1 = h.block1 > 0 ? (size_t)h.block1 : 0;
    memcpy(e->defaultLoadout, loadout, n1 < sizeof e->defaultLoadout - 2 ? n1 : sizeof e->defaultLoadout - 2);
    const size_t n2 = h.block2 > 0 ? (size_t)h.block2 : 0;
    e->allowedBytes = (int32_t)(n2 < sizeof e->allowed ? n2 : sizeof e->allowed);
    memcpy(e->allowed, allowed, (size_t)e->allowedBytes);
    str_CopyN(e->inlineBriefing, sizeof e->inlineBriefing, (const char*)header + 296, 255);
    // Without a string table a folder mission falls back on the name and briefing in its header.
    // An archived one shows its file name and the NO_BRIEFING text.
    if (!ReadTexts(e, onDisk)) {
        if (onDisk && h.name[0])
            str_Copy(e->title, sizeof e->title, h.name);
        else
            NameWithoutExtension(e->title, sizeof e->title, e->fileName);
        if (onDisk && e->inlineBriefing[0])
            str_Copy(e->briefing, sizeof e->briefing, e->inlineBriefing);
        else
            mislist_MenuText(e->briefing, sizeof e->briefing, "NO_BRIEFING");
    }
    return true;
}

// Looks only in the archive slots in use, so a listed mission that exists just as a loose file is
// not found here.
bool InAnyArchive(const char* name)
{
    for (int slot = 0; slot < FILE_ARCHIVE_SLOTS; slot++) {
        PffArchive* a = file_GetArchiveSlot(slot);
        if (a && pff_FindEntry(name, a) >= 0) return true;
    }
    return false;
}

// Searches the current directory. A mission whose header flags share any bit with the mask is left
// out.
void AddFolderMissions(uint32_t mask)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("*.bms", &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        uint8_t header[BMS_HEADER_BYTES];
        // In a do loop, continue goes to the condition below, so a skipped file still moves the
        // search on to the next one.
        if (world_ReadBmsHeaderDisk(found.cFileName, header) != 1) continue;
        MissionHeader h = {};
        if (mission_ParseHeader(header, &h) != 0 || (h.flags & mask)) continue;
        MissionListEntry* e = missionlist_AddMission(found.cFileName, 1);
        // Folder missions belong to no campaign and are never locked, whatever the pilot has won.
        if (e) e->flags = MIS_INSTANT_ACTION;
    } while (MissionList.count < MISLIST_MAX && FindNextFileA(find, &found));
    FindClose(find);
}

// Folder missions are already in the table and share its MISLIST_MAX places, so listed ones get
// what is left.
void AddListedMissions(const PilotProfile* pilot)
{
    if (MisList.count <= 0 || !MisList.records[0].fileName[0]) return;
    for (int32_t i = 0; i < MisList.count && MissionList.count < MISLIST_MAX; i++) {
        const MisListEntry& r = MisList.records[i];
        if (!r.fileName[0] || !InAnyArchive(r.fileName)) continue;
        MissionListEntry* e = missionlist_AddMission(r.fileName, 0);
        if (!e) continue;
        e->campaign = r.campaign;
        e->mission = r.mission;
        str_Copy(e->movie, sizeof e->movie, r.movie);
        // The state is asked for with the place in MisList. It can differ from the place in
        // MissionList, as folder missions come first and unavailable records are skipped.
        e->flags = missionlist_StateOf(&MisList, i, pilot);
    }
}

} // namespace

// Fills the first free entry in place and returns it, or null when there is no name, no room or no
// readable mission. The pointer leads into MissionList, so a rebuild puts other contents behind
// it.
MissionListEntry* missionlist_AddMission(const char* fileName, int32_t fromDisk)
{
    if (!fileName || !fileName[0] || MissionList.count >= MISLIST_MAX) return nullptr;
    MissionListEntry* e = &MissionList.entries[MissionList.count];
    // A failed attempt leaves its remains in this entry, so it is cleared before each use.
    memset(e, 0, sizeof *e);
    str_Copy(e->fileName, sizeof e->fileName, fileName);
    str_Copy(e->textFile, sizeof e->textFile, fileName);
    file_SetExtension(e->textFile, sizeof e->textFile, "bin");
    e->fromDisk = fromDisk ? 1 : 0;
    bool ok;
    if (fromDisk) {
        ok = ReadInfo(e, true);
    } else {
        // Archives first: a loose file of the same name does not stand in.
        const int previous = file_SetDirectoryMode(0);
        ok = ReadInfo(e, false);
        file_SetDirectoryMode(previous);
    }
    if (!ok) return nullptr;
    // Counted only after success, so the next mission overwrites a failed one.
    MissionList.count++;
    return e;
}

void missionlist_Clear()
{
    memset(&MissionList, 0, sizeof MissionList);
    // 0 is a valid index, so "none" has to be written as -1 after the clearing.
    MissionList.selected = -1;
    MissionList.loadSlot = -1;
}

int32_t missionlist_Build(uint32_t mask)
{
    missionlist_Clear();
    AddFolderMissions(mask);
    mislist_Read(MISLIST_FILE, &MisList);
    // The profile may be null here; missionlist_StateOf then opens only what needs no win.
    AddListedMissions(CurrentProfile);
    return MissionList.count;
}

int32_t missionlist_Find(const char* fileName)
{
    // Case is ignored and the first match wins. Folder missions are added first, so one of them
    // hides an archived mission of the same name. A null name finds nothing.
    for (int32_t i = 0; fileName && i < MissionList.count; i++)
        if (str_ICmp(MissionList.entries[i].fileName, fileName) == 0) return i;
    return -1;
}

int32_t missionlist_NthOfKind(uint32_t kind, int32_t n)
{
    // n counts from 0 and goes down only on entries of the kind, because && skips the second test
    // on others. If entries 0 and 2 are of the kind, n = 1 gives 2. A negative n gives -1.
    for (int32_t i = 0; i < MissionList.count; i++)
        if ((MissionList.entries[i].flags & kind) && n-- == 0) return i;
    return -1;
}

int32_t missionlist_CountOfKind(uint32_t kind)
{
    int32_t n = 0;
    for (int32_t i = 0; i < MissionList.count; i++)
        if (MissionList.entries[i].flags & kind) n++;
    return n;
}

const MissionListEntry* missionlist_Selected()
{
    const int32_t s = MissionList.selected;
    return s >= 0 && s < MissionList.count ? &MissionList.entries[s] : nullptr;
}

// Makes the entry the current mission. A bad index or a locked entry returns -1 and leaves the
// earlier choice as it was. MissionList.confirmed is left to the callers.
int missionlist_Select(int32_t index)
{
    if (index < 0 || index >= MissionList.count) return -1;
    MissionListEntry* e = &MissionList.entries[index];
    if (!e->fileName[0] || (e->flags & MIS_LOCKED)) return -1;
    MissionList.selected = index;
    str_Copy(MissionFileName, sizeof MissionFileName, e->fileName);
    MissionFromDisk = e->fromDisk;
    if (CurrentProfile) {
        CurrentProfile->currentCampaign = e->campaign;
        // The mission's default replaces the pilot's first load-out; a mission without a default
        // leaves it alone. The old list is cleared first so that none of it remains behind a
        // shorter one.
        if (e->defaultLoadout[0]) {
            memset(CurrentProfile->loadouts[0], 0, sizeof CurrentProfile->loadouts[0]);
            profile_CopyWeaponList(CurrentProfile->loadouts[0], e->defaultLoadout, PROFILE_LIST_BYTES);
        }
    }
    MissionList.saveSlots = save_CountSlots(e->fileName);
    return 0;
}

// Returns 1 when chosen, 0 when no such mission is found and -1 when it is locked. It rebuilds the
// list, so any earlier selection is gone in all three cases.
int missionlist_ChooseByName(const char* fileName)
{
    missionlist_Build(MISLIST_MP_MASK);
    const int32_t i = missionlist_Find(fileName);
    if (i < 0) return 0;
    if (missionlist_Select(i) != 0) {
        sys_ErrLogF("Mission \"%s\" is locked for this pilot", MissionList.entries[i].fileName);
        return -1;
    }
    MissionList.confirmed = 1;
    return 1;
}

void missionlist_ShowLocked(const char* fileName)
{
    const int32_t i = fileName ? missionlist_Find(fileName) : -1;
    // Falls back on the file name when the mission is not in the list or has no title.
    const char* title = i >= 0 && MissionList.entries[i].title[0] ? MissionList.entries[i].title : fileName;
    char why[192];
    mislist_MenuText(why, sizeof why, "MISSION_LOCKED");
    char text[FRONTEND_POSTMSG_SIZE];
    str_Format(text, sizeof text, "\"%s\" %s", title ? title : "", why);
    frontend_ShowNotice("TITLE_MissionLocked", text);
}

void missionlist_SplitGameTime(int32_t units, int32_t* hours, int32_t* minutes, int32_t* seconds)
{
    // 62 units make a second, 3720 a minute and 223200 an hour: 230702 gives 1 hour, 2 minutes and
    // 1 second. Negative times count as 0.
    if (units < 0) units = 0;
    *hours = units / 223200;
    *minutes = units % 223200 / 3720;
    *seconds = units % 3720 / 62;
}

// ---- the save slots' labels ----

void missionlist_SlotLabel(int32_t slot, int32_t gameTime, char* out, size_t cap)
{
    if (!out || cap == 0) return;
    char text[256];
    mislist_MenuText(text, sizeof text, "LOADSLOT_LABEL");
    // The label's %d fields take these in order: slot, hours, minutes, seconds. A fifth field
    // finds no value and is copied as it stands.
    int32_t values[4] = { slot, 0, 0, 0 };
    missionlist_SplitGameTime(gameTime, &values[1], &values[2], &values[3]);
    // The text comes from a data file: only its number fields are filled
    // in, one value each, and everything else is copied as it stands.
    char full[320];
    size_t at = 0;
    int32_t next = 0;
    for (const char* p = text; *p && at + 1 < sizeof full;) {
        if (p[0] == '%' && p[1] == '%') {
            full[at++] = '%';
            p += 2;
            continue;
        }
        // q looks ahead while p stays on the percent sign. If no number field follows, the sign is
        // copied like any other character and the scan goes on behind it.
        const char* q = p + 1;
        const bool zero = *p == '%' && *q == '0';
        if (zero) q++;
        int width = 0;
        // At most two digits from 1 to 9 are taken, so "%10d" is not recognised and stays as text.
        // The width counts only with a leading zero: "%02d" turns 7 into "07", while "%5d" gives
        // just "7".
        while (*p == '%' && *q >= '1' && *q <= '9' && width < 10)
            width = width * 10 + (*q++ - '0');
        if (*p == '%' && *q == 'd' && next < 4) {
            char number[24];
            if (zero && width > 0)
                str_Format(number, sizeof number, "%0*d", width, (int)values[next++]);
            else
                str_Format(number, sizeof number, "%d", (int)values[next++]);
            for (const char* n = number; *n && at + 1 < sizeof full; n++)
                full[at++] = *n;
            p = q + 1;
            continue;
        }
        full[at++] = *p++;
    }
    full[at] = 0;
    // Everything up to the first "- " is dropped. For instance, "%d - %02d:%02d:%02d" for slot 3
    // becomes "3 - 01:02:01" and is shown as "01:02:01".
    const char* shown = strstr(full, "- ");
    str_Copy(out, cap, shown ? shown + 2 : full);
}

// ---- menu callbacks ----

namespace {

int32_t RowOffset(void* button)
{
    const MenuButton* b = (const MenuButton*)button;
    // The button's param1 holds its row number as text; without a button the row is 0.
    return b ? (int32_t)strtol(b->param1, nullptr, 10) : 0;
}

// A nonzero parameter picks the row's mission; 0 only sets how the button looks. With first at 10
// and a param1 of "2" the row stands for number 12 of its kind, counted from 0. A row past the
// last entry gets index -1, which cannot be picked and shows as disabled.
int32_t OnRow(void* button, int32_t parameter, uint32_t kind, int32_t first)
{
    MenuButton* b = (MenuButton*)button;
    const int32_t index = missionlist_NthOfKind(kind, first + RowOffset(button));
    if (parameter) {
        if (missionlist_Select(index) == 0) MissionList.confirmed = 1;
        return 0;
    }
    if (!b) return 0;
    const MissionListEntry* e = index >= 0 ? &MissionList.entries[index] : nullptr;
    if (!e || !e->fileName[0] || (e->flags & MIS_LOCKED))
        b->state = MENU_STATE_DISABLED;
    else if (index == MissionList.selected)
        b->state = MissionList.confirmed ? MENU_STATE_PRESSED : MENU_STATE_LIT;
    else
        b->state = MENU_STATE_NORMAL;
    return 0;
}

} // namespace

int32_t mislist_OnInitSP(void*, int32_t)
{
    const int32_t keep = MissionList.selected;
    // The name is saved before the rebuild clears the table, because the mission may come back at
    // another index.
    const bool returning = keep >= 0 && MissionFileName[0];
    char kept[MISSION_ENTRY_NAME] = "";
    if (returning) str_Copy(kept, sizeof kept, MissionList.entries[keep].fileName);
    missionlist_Build(MISLIST_MP_MASK);
    // The order of the tests matters: missionlist_AllComplete may itself set the mark for a pilot
    // with the unlock name, and the second test then skips the ending. For others the mark is
    // saved, so the ending comes once.
    if (CurrentProfile && missionlist_AllComplete(&MisList, CurrentProfile)
        && !CurrentProfile->allMissionsUnlocked) {
        CurrentProfile->allMissionsUnlocked = 1;
        profile_Save();
        if (CurrentProfile->playCredits) movie_Launch(MISLIST_ENDING_MOVIE);
        return 0;
    }
    // The mission is selected again but not confirmed, since the rebuild cleared that mark. If it
    // is gone or now locked, the selection fails and the file name is emptied below.
    if (returning && missionlist_Select(missionlist_Find(kept)) == 0) return 0;
    MissionFileName[0] = 0;
    return 0;
}

int32_t mislist_OnUninit(void*, int32_t)
{
    // Only the briefings are emptied; names and selection stay, so mislist_OnInitSP can find the
    // mission again.
    for (int32_t i = 0; i < MissionList.count; i++)
        MissionList.entries[i].briefing[0] = 0;
    return 0;
}

int32_t mislist_OnCampaignRow(void* button, int32_t parameter)
{
    return OnRow(button, parameter, MIS_CAMPAIGN, MissionList.firstCampaignRow);
}

int32_t mislist_OnInstantRow(void* button, int32_t parameter)
{
    return OnRow(button, parameter, MIS_INSTANT_ACTION, MissionList.firstInstantRow);
}

int32_t mislist_OnUseDefaultLoadout(void* button, int32_t parameter)
{
    const MissionListEntry* e = missionlist_Selected();
    MenuButton* b = (MenuButton*)button;
    if (!parameter) {
        if (b && !e) b->state = MENU_STATE_DISABLED;
        return 0;
    }
    // Puts the mission's own list back over the pilot's first load-out; nothing happens if the
    // mission has no default list.
    if (e && e->defaultLoadout[0] && CurrentProfile) {
        memset(CurrentProfile->loadouts[0], 0, sizeof CurrentProfile->loadouts[0]);
        profile_CopyWeaponList(CurrentProfile->loadouts[0], e->defaultLoadout, PROFILE_LIST_BYTES - 1);
    }
    return 0;
}
