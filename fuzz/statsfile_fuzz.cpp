// The statistics file reader: any text is refused or read into at most three
// sections of at most 64 rows and 25 columns, every cell terminated; a file
// the reader takes and the writer's own text for a record both read again.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "hud/statsfile.h"
#include "mp/gostats.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static StatsFileInfo info;
    // Empty before the call: a refusal must leave its reason here.
    char error[128] = {};
    if (statsfile_Read((const char*)data, size, &info, error, sizeof error) == 0) {
        if (info.sectionCount < 1 || info.sectionCount > STATSFILE_SECTIONS) abort();
        for (int32_t k = 0; k < info.sectionCount; k++) {
            const StatsFileSection& s = info.sections[k];
            if (s.columnCount < 1 || s.columnCount > STATSFILE_COLUMNS || s.rowCount < 0
                || s.rowCount > STATSFILE_ROWS)
                abort();
            for (int32_t r = 0; r < s.rowCount; r++)
                for (int32_t c = 0; c < s.columnCount; c++)
                    if (strnlen(s.cells[r][c], STATSFILE_CELL) >= STATSFILE_CELL) abort();
        }
    } else if (!error[0]) {
        abort();
    }
    // The same bytes as a downloaded record: what the reader takes, the
    // writer's file of it reads back with every player.
    static EndGameStats s;
    if (gostats_Read(data, (int32_t)(size < 0x7FFFFFFF ? size : 0x7FFFFFFF), &s) != 0) return 0;
    const StatsDate date { 1, 2, 2026, 3, 4, 5 };
    static char text[STATSFILE_MAX_BYTES];
    const int32_t n = statsfile_Format(&s, s.winner % 10, s.rows[0].team, &date, text, sizeof text);
    if (n <= 0 || n >= (int32_t)sizeof text) abort();
    if (statsfile_Read(text, (size_t)n, &info, error, sizeof error) != 0) abort();
    if (info.sections[0].rowCount != s.playerCount) abort();
    return 0;
}
