// ".bad" bones files: any bytes are refused or decoded into a clip whose
// tracks, translations and root keys can be sampled, blended and composed
// at any time without leaving their arrays.
#include <cstdlib>

#include "core/mem.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "soldiers/bone.h"
#include "soldiers/bonefile.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir();
    if (size > BAD_MAX_FILE) return 0;
    BonesFile* clip = bonefile_Decode(data, (uint32_t)size, nullptr);
    if (!clip) return 0;
    bone_InitPool(64, 62.0f, nullptr);
    PoseChannel ch;
    bone_InitChannel(&ch, nullptr);
    bone_StartClip(&ch, clip, BONE_DEFAULT_FLAGS, 0);
    Matrix4 out[64];
    for (float t : { 0.0f, 0.25f, 0.5f, 0.99999f, 1.0f }) {
        ch.time = t;
        ch.blendClip = nullptr;
        bone_ComposePose(&ch, out);
        bone_BlendToClip(&ch, clip, 3, BONE_DEFAULT_FLAGS);
        ch.blendTime = 1.0f - t;
        bone_ComposePose(&ch, out);
    }
    bone_FreePool();
    mem_Free(clip);
    return 0;
}
