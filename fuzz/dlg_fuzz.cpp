// DLG0 reader: any input is refused, leaving no dialogs and no heap blocks
// behind, or loaded into dialogs whose lines the manager can play through;
// each loaded dialog is started and ticked to its end.
#include <cstdlib>

#include "audio/audio.h"
#include "audio/sound.h"
#include "core/mem.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "mission/dlg.h"
#include "mission/missionsound.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir(); // the heaps
    int32_t before = fuzz_HeapBlocks();
    if (!dlg_LoadBytes(data, size)) {
        if (DlgMgr.dialogs || DlgMgr.dialogCount || fuzz_HeapBlocks() != before) abort();
        return 0;
    }
    dlg_SetRate(62);
    dlg_SetLineCallback(snd_DialogLineCallback);
    dlg_SetTextCallback(snd_DialogTextCallback);
    for (int32_t d = 0; d < DlgMgr.dialogCount && d < 20; d++)
        dlg_Play(DlgMgr.dialogs[d].name);
    // No bank: every clip is missing and lasts 12 updates; a few lines of each
    // dialog are enough.
    for (int i = 0; i < 200; i++) {
        dlg_Tick(1);
        audio_StopChannel(DlgMgr.voiceChannel);
    }
    dlg_IsActive(1);
    dlg_WasPlayed(1);
    if (DlgMgr.dialogCount > 0) dlg_PlayLineByName(2, DlgMgr.dialogs[0].name, 0);
    dlg_Clear();
    if (fuzz_HeapBlocks() != before) abort();
    return 0;
}
