// Sound trigger files: any input is refused or read into tables that the
// lookups walk within bounds. Sounds are not loaded (their names are data).
#include <cstring>

#include "audio/sndtrig.h"
#include "fuzz_files.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir();
    static SoundTriggerSet set;
    memset(&set, 0, sizeof set);
    char error[96];
    if (sndtrig_ParseImage(data, size, &set, error, sizeof error) == 0) {
        for (uint32_t i = 0; i < set.triggerCount && i < 64; i++) {
            SoundTrigger* t = &set.triggers[i];
            sndtrig_FindTrigger(t->name, &set);
            for (uint32_t k = 0; k < t->layerCount; k++) {
                SoundLayer* l = t->layers[k];
                for (uint32_t m = 0; l && m < l->memberCount; m++) {
                    SoundEntry* e = l->members[m]->entry;
                    if (e) sndtrig_GetSoundVolume(e->name, &set);
                }
                if (l) sndtrig_FalloffVolume((int32_t)(i << 16), l->farBand << 16, 255, 200);
            }
        }
    }
    sndtrig_FreeSet(&set);
    return 0;
}
