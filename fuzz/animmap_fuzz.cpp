// ".adm" animation maps: any file, plain and scrambled, becomes a map whose
// rings, fallback slots and controllers survive a person's updates, and
// everything is freed once at shutdown.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/bytebuf.h"
#include "core/lineread.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "soldiers/animmap.h"
#include "soldiers/bonefile.h"

// Two clips the maps can name ("a" loops, "b" plays once) and the fallback
// clip, made once in the scratch folder, which becomes the working folder
// so the maps' relative names find them.
static void MakeClips(const std::string& dir)
{
    static bool made;
    if (made) return;
    made = true;
    if (chdir(dir.c_str()) != 0) abort();
    Quat keys[2] = { { 0, 0, 0, 1 }, { 0, 0, 0.7071f, 0.7071f } };
    uint16_t lengths[1] = { 4 };
    BonesSourceBone bone = { "root", 0, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, 1, lengths, keys };
    RootMotionKey root[5] = {};
    for (int loop = 0; loop < 3; loop++) {
        BonesSource s = { 62, 4, loop ? 1u : 0u, 1, &bone, nullptr, 1, root, 0, nullptr };
        const char* names[3] = { "/b.bad", "/a.bad", "/failsafe.bad" };
        ByteBuffer b;
        bytebuf_Init(&b);
        bonefile_Write(&s, &b);
        std::string path = dir + names[loop];
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            fwrite(bytebuf_GetData(&b), 1, (size_t)bytebuf_GetSize(&b), f);
            fclose(f);
        }
        bytebuf_Release(&b);
    }
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = fuzz_ScratchDir();
    MakeClips(dir);
    std::string path = fuzz_WriteInput("man.adm", data, size);
    std::string model = dir + "/man.3di";
    for (uint32_t key : { 0u, DEFKEY_ANIMMAP }) {
        anim_Init();
        AnimBody bodies[3] = {};
        for (AnimBody& b : bodies) {
            anim_LoadMap(model.c_str(), key, nullptr);
            anim_CreateController(&b);
        }
        for (int tick = 0; tick < 40; tick++)
            for (int i = 0; i < 3; i++) {
                AnimBody& b = bodies[i];
                if (!b.controller) continue;
                b.actionId = (tick * 7 + i * 13) % 250;
                b.queuedId = tick % 5 == 0 ? 1 : b.queuedId;
                b.flags = (uint32_t)i & 1;
                RootMotionSample s;
                anim_UpdatePerson(&s, b.controller, &b);
                anim_SetAnimation(b.controller, tick % 9 + 1);
            }
        if (bodies[1].controller) anim_DestroyController(&bodies[1]);
        anim_Shutdown();
    }
    return 0;
}
