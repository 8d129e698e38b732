// savetool: prints what the game reads from its saved-game and object-list
// files, and from mission action records.
//   savetool info <save.bmx>     header, the section directory and one line
//                                per object record
//   savetool nfo <list.nfo>      the object list's counts by kind
//   savetool action <file>       20-byte mission action records, one a line
#include <string>

#include "audio/music.h"
#include "core/bytes.h"
#include "toolsupport.h"
#include "weapons/roundsave.h"
#include "world/mprim.h"
#include "world/objutil.h"
#include "world/savefile.h"

// Turns saved games, object lists and mission action records into text on stdout. main reads the
// named file whole into memory and hands the bytes to the printer for the verb, which goes through
// the game's own reader and reports a refusal with tool_Fail. For a saved game the parsed view
// gives the section directory. Sections whose record size is the expected one then go record by
// record to the line printers, which pick fields out at fixed byte offsets and do no length checks
// themselves.
static const char* kTool = "savetool";

// One object record: where it is restored to, its type, place, hit points,
// flags and whether it was removed.
static void ObjectLine(const uint8_t* p)
{
    // Place is 16.16 fixed point, so a stored 0x00018000 prints as 1.500. Hit points are a 16-bit
    // field, unlike the 32-bit ones around them. The caller must have the whole record in memory,
    // since the offsets are used unchecked.
    printf("    object %-5u type %-5d at %.3f %.3f %.3f yaw %08x hp %-6d flags %08x%s\n", (unsigned)le_U32(p + 32),
        (int)le_I32(p), le_I32(p + 4) / 65536.0, le_I32(p + 8) / 65536.0, le_I32(p + 12) / 65536.0,
        (unsigned)le_U32(p + 16), (int)le_I16(p + 100), (unsigned)le_U32(p + 28), le_I32(p + 40) ? " removed" : "");
}

// One round in flight: its shooter, ammunition, place, velocity and the
// frames it has left.
static void RoundLine(const uint8_t* p)
{
    // Place and velocity are both 16.16 fixed point. The highest field read is the ammunition
    // number at 72, so p needs at least 76 bytes behind it.
    printf("    round of ammunition %-3d by object %-5u at %.3f %.3f %.3f moving %.3f %.3f %.3f flags %08x, %d frames "
           "left\n",
        (int)le_I32(p + 72), (unsigned)le_U32(p), le_I32(p + 20) / 65536.0, le_I32(p + 24) / 65536.0,
        le_I32(p + 28) / 65536.0, le_I32(p + 44) / 65536.0, le_I32(p + 48) / 65536.0, le_I32(p + 52) / 65536.0,
        (unsigned)le_U32(p + 12), (int)le_I32(p + 68));
}

// The music script's state, then where the music was.
static void MusicLines(const uint8_t* p, uint32_t count)
{
    printf("    music script: %u values, program at %u, state %d\n", (unsigned)le_U32(p + 4), (unsigned)le_U32(p + 136),
        (int)le_I32(p + 140));
    // These fields reach up to byte 159, past what the line above reads, so they are printed only
    // when the directory counts two records or more.
    if (count >= 2)
        printf("    music: piece %d, %d bytes heard, fade %.2f\n", (int)le_I32(p + 148), (int)le_I32(p + 152),
            le_I32(p + 156) / 65536.0);
}

static int Info(const std::string& bytes, const char* name)
{
    const uint8_t* data = (const uint8_t*)bytes.data();
    SaveView v;
    char why[SAVE_REASON];
    // Comes before any output: a refused file prints only the reason, and all that follows relies
    // on the header and directory filled in here.
    if (savefile_Parse(data, bytes.size(), &v, why, sizeof why) != 0)
        return tool_Fail(kTool, std::string(name) + " is not a saved game this game reads: " + why);
    const SaveHeader& h = v.header;
    printf("header %u bytes, magic %08x, mission \"%s\", description \"%s\"\n", (unsigned)h.headerSize,
        (unsigned)h.magic, h.mission, h.description);
    // The clock runs at 62 ticks a second, so 3720 make a minute and 223200 an hour. 230000 ticks
    // leave 6800 after one hour and 3080 after one minute, which is 49 whole seconds: 1:01:49.
    printf("mission checksum %08x, game ticks %u (%u:%02u:%02u), held weapon %d\n", (unsigned)h.missionCrc,
        (unsigned)h.ticks, (unsigned)(h.ticks / 223200), (unsigned)(h.ticks % 223200 / 3720),
        (unsigned)(h.ticks % 3720 / 62), (int)h.heldWeapon);
    printf("objectives: win reached %08x, lose raised %08x, win shown %08x, lose shown %08x, alternate %d\n",
        (unsigned)h.winReached, (unsigned)h.loseRaised, (unsigned)h.winDirectives, (unsigned)h.loseDirectives,
        (int)h.alternateFlag);
    SaveStamp st;
    // A missing stamp is an ordinary case, not a failure: the listing says so and goes on.
    if (savefile_GetStamp(data, &st) == 0) {
        static const char* const kWhat[SAVE_COMPANIONS] = { "picture", "object list" };
        for (int32_t i = 0; i < SAVE_COMPANIONS; i++)
            if (st.present[i])
                printf("slot stamp: %s of %u bytes, CRC %08x\n", kWhat[i], (unsigned)st.size[i],
                    (unsigned)st.crc[i]);
            else
                printf("slot stamp: no %s\n", kWhat[i]);
    } else {
        printf("no slot stamp\n");
    }
    printf("%zu bytes in all\n", bytes.size());
    for (int32_t i = 0; i < SAVE_DIR_ENTRIES; i++) {
        // The entry number is the byte position of the directory entry in the file, not its index.
        // The SAVESEC_ constants are compared with it, so they are positions too.
        const int32_t entry = SAVE_DIR_AT + i * SAVE_DIR_ENTRY;
        const SaveDirEntry& d = v.dir[i];
        if (d.count == 0) continue;
        printf("entry %3d %-26s at %-8u %u x %u\n", (int)entry, savefile_EntryName(entry), (unsigned)d.offset,
            (unsigned)d.count, (unsigned)d.size);
        const uint8_t* p = data + d.offset;
        const bool objects = entry == SAVESEC_OITEMS || entry == SAVESEC_MITEMS || entry == SAVESEC_DITEMS
            || entry == SAVESEC_MARKERS;
        // The records are stepped through by the constant, so the size in the directory has to
        // agree with it. A section with another record size still gets its directory line above,
        // but no record lines.
        if (objects && d.size == SAVE_OBJECT_RECORD)
            for (uint32_t n = 0; n < d.count; n++)
                ObjectLine(p + (size_t)n * SAVE_OBJECT_RECORD);
        if (entry == SAVESEC_CHARGES && d.size == ROUNDSAVE_RECORD)
            for (uint32_t n = 0; n < d.count; n++)
                RoundLine(p + (size_t)n * ROUNDSAVE_RECORD);
        if (entry == SAVESEC_MUSIC && d.size == MUSIC_SAVE_SIZE) MusicLines(p, d.count);
        // The player's body record follows its block, uncounted.
        if (entry == SAVESEC_PLAYER && d.count == 1 && d.offset + d.size + SAVE_OBJECT_RECORD <= bytes.size()) {
            printf("    player body:\n");
            ObjectLine(p + d.size);
        }
    }
    return 0;
}

static int Nfo(const std::string& bytes, const char* name)
{
    NfoSummary s;
    if (nfo_Parse(bytes.data(), bytes.size(), &s) != 0)
        return tool_Fail(kTool, std::string(name) + " is not an object list this game writes");
    // The names stand in the order of the counts in s.used; the two must change together.
    const char* pools[3] = { "OITEMS", "MITEMS", "DITEMS" };
    for (int k = 0; k < 3; k++)
        printf("%s: %d\n", pools[k], (int)s.used[k]);
    printf("AI (new) %d, AI (old) %d, static %d, free %d, other lines %d\n", (int)s.aiNew, (int)s.aiOld,
        (int)s.statics, (int)s.free, (int)s.badLines);
    return 0;
}

static int Action(const std::string& bytes, const char* name)
{
    // An empty file passes this test, prints nothing and ends with 0.
    if (bytes.size() % 20 != 0)
        return tool_Fail(kTool,
            std::string(name) + ": " + std::to_string(bytes.size()) + " bytes are not whole 20-byte records");
    for (size_t at = 0; at < bytes.size(); at += 20) {
        MissionActionRecord a;
        // The reader is told how many bytes remain; a record it refuses ends the listing there,
        // with the lines before it already printed.
        if (mprim_ReadAction((const uint8_t*)bytes.data() + at, bytes.size() - at, &a) != 0) break;
        printf("kind %d setting %d value %d second %d third %d\n", (int)a.kind, (int)a.setting, (int)a.value,
            (int)a.second, (int)a.third);
    }
    return 0;
}

int main(int argc, char** argv)
{
    const std::string verb = argc == 3 ? argv[1] : "";
    if (verb != "info" && verb != "nfo" && verb != "action") {
        fprintf(stderr, "usage: savetool info <save.bmx> | nfo <list.nfo> | action <file>\n");
        return 2;
    }
    std::string bytes;
    if (!tool_ReadFile(argv[2], &bytes)) return tool_Fail(kTool, std::string("cannot read ") + argv[2]);
    if (verb == "info") return Info(bytes, argv[2]);
    if (verb == "nfo") return Nfo(bytes, argv[2]);
    return Action(bytes, argv[2]);
}
