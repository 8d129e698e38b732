// Music script images: any input is refused, or loads and runs its first
// script for a few slices and an event with every access inside its tables.
#include "audio/music.h"
#include "audio/musicvm.h"
#include "fuzz_files.h"
#include "fuzz_target.h"

static void Played(int32_t) { }

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir();
    int32_t n = 0;
    const MusicBuiltinEntry* table = music_BuiltinTable(&n);
    music_RegisterBuiltins(table, n);
    music_SetPlayHook(Played);
    char error[80];
    if (music_LoadScriptImage(data, size, error, sizeof error) == 0) {
        music_ScriptStart("kvqmusic");
        for (int i = 0; i < 4; i++)
            music_ScriptStep();
        music_PostEvent(5);
        music_ScriptSetVar(1, 7);
        MusicSaveState s;
        music_SaveState(&s);
        music_RestoreState(&s);
        music_ScriptStep();
    }
    music_FreeScript();
    // The same bytes as a bank header and a save block.
    MusicBankEntry entries[16];
    uint32_t count;
    int32_t format;
    music_ParseBank(data, size, &format, entries, 16, &count, error, sizeof error);
    MusicSaveState saved;
    music_ReadSaveState(data, size, &saved);
    return 0;
}
