// Input recording reader: a recording is refused or every record it hands out
// carries a command id inside the table, every whole record is handed out, and playback of it through the
// dispatch stays inside the file and ends.
#include <cstdint>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "soldiers/command.h"
#include "soldiers/record.h"

static void Check(int32_t index, const PlayerCommand* c, void* user)
{
    if ((c->id & CMD_ID_MASK) >= COMMAND_ROWS)
        abort();
    ++*(int32_t*)user;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = (cmd_BuildTable(), true);
    (void)once;
    RecordingHeader h;
    int32_t seen = 0, bad = 0;
    int32_t n = rec_ParseFile(data, size, &h, Check, &seen, &bad);
    // A recording cut inside its last record (a killed game) reads up to the
    // last whole one.
    if (n >= 0 && (n != seen || size < REC_HEADER_BYTES || (size_t)n != (size - REC_HEADER_BYTES) / REC_RECORD_BYTES))
        abort();

    std::string path = fuzz_WriteInput("input.rcf", data, size);
    if (rec_OpenPlayback(path.c_str())) {
        rec_PlaybackPass(INT32_MAX);
        if (!rec_PlaybackEnded())
            abort();
    }
    rec_ClosePlayback();
    return 0;
}
