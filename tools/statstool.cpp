// statstool: the statistics files a network game's end writes, and the
// game-over statistics record the server sends for them.
//   statstool show StatsNNN.txt   the title, game type and every section's
//                                 columns and player rows as read back
//   statstool record FILE         a downloaded record (its raw bytes): the
//                                 winner, fields and every player's values
#include <string>
#include <vector>

#include "hud/statsfile.h"
#include "core/str.h"
#include "mp/gostats.h"
#include "toolsupport.h"

// Reads one file named on the command line and prints its contents as text, writing nothing back.
// main checks the verb and the argument count before any file is opened, then passes the path to
// Show or Record, whose return value becomes the exit status. Both finish reading before they
// print, so a rejected file gets no partial listing.
static const char* kTool = "statstool";

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  statstool show StatsNNN.txt  prints what the statistics file holds\n"
        "  statstool record FILE        prints a game-over statistics record\n");
    return 2;
}

static int Show(const char* path)
{
    // Static storage keeps the record off the stack; main makes one call per run, so no earlier
    // contents carry over.
    static StatsFileInfo info;
    char error[160];
    if (statsfile_ReadFile(path, &info, error, sizeof error) != 0)
        return tool_Fail(kTool, std::string(path) + ": " + error);
    printf("title: %s\ngame type: %s\nsections: %d\n", info.title, info.gameType, (int)info.sectionCount);
    for (int32_t k = 0; k < info.sectionCount; k++) {
        const StatsFileSection& s = info.sections[k];
        printf("section %d \"%s\": %d columns, %d players\n", (int)k + 1, s.heading, (int)s.columnCount,
            (int)s.rowCount);
        printf("  columns:");
        // The two header parts are joined by a space only when the second has text: "Shots" and
        // "Fired" give [Shots Fired], "Kills" and "" give [Kills].
        for (int32_t c = 0; c < s.columnCount; c++)
            printf(" [%s%s%s]", s.header1[c], s.header2[c][0] ? " " : "", s.header2[c]);
        printf("\n");
        for (int32_t r = 0; r < s.rowCount; r++) {
            printf("  %s:", s.cells[r][0]);
            // Cell 0 was printed as the row's label, so values start at 1; the placeholder keeps
            // an empty cell from shifting the columns after it.
            for (int32_t c = 1; c < s.columnCount; c++)
                printf(" %s", s.cells[r][c][0] ? s.cells[r][c] : "(empty)");
            printf("\n");
        }
    }
    return 0;
}

static int Record(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    static EndGameStats s;
    // The size test must come first: it short-circuits, so the narrowing to int32_t happens only
    // for sizes within GOSTATS_BUFFER.
    if (bytes.size() > GOSTATS_BUFFER
        || gostats_Read((const uint8_t*)bytes.data(), (int32_t)bytes.size(), &s) != 0)
        return tool_Fail(kTool, std::string(path) + ": not a game-over statistics record");
    printf("winner %d, team values %d %d\nfields:", (int)s.winner, (int)s.blueScore, (int)s.redScore);
    // Hidden fields are marked, not skipped, because the player and team lines below print a value
    // for every index j.
    for (int32_t j = 0; j < s.fieldCount; j++)
        printf(" %d%s", (int)s.fields[j].id, s.fields[j].shown ? "" : "(hidden)");
    printf("\nplayers: %d\n", (int)s.playerCount);
    for (int32_t i = 0; i < s.playerCount; i++) {
        const EndGamePlayerRow& r = s.rows[i];
        char name[sizeof r.name];
        str_Printable(name, sizeof name, r.name);
        printf("  #%d \"%s\" team %d class %d:", (int)r.player, name, (int)r.team, (int)r.character);
        for (int32_t j = 0; j < s.fieldCount; j++)
            printf(" %d", (int)r.fields[j]);
        printf("\n");
    }
    for (int32_t k = 0; k < s.teamRowCount; k++) {
        printf("team %d:", (int)k);
        for (int32_t j = 0; j < s.fieldCount; j++)
            printf(" %d", (int)s.teamTotals[k][j]);
        printf("\n");
    }
    return 0;
}

int main(int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    // Exactly three arguments guarantee argv[2]; past this check, a verb other than "show" must be
    // "record".
    if (argc != 3 || (verb != "show" && verb != "record")) return Usage();
    return verb == "show" ? Show(argv[2]) : Record(argv[2]);
}
