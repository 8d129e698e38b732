// settingstool: prints what the game reads from its settings files, and
// writes files with the game's own writers (fixtures, a fresh start):
//   settingstool cfg <kvq.cfg>          every setting as loaded, in file form
//   settingstool pilots <kvqplr.sav>    the head and each pilot's main values
//   settingstool write-cfg <file>       the default settings
//   settingstool write-pilots <file>    five default pilots
#include <cstdio>
#include <string>

#include "core/bytebuf.h"
#include "frontend/cfgfile.h"
#include "frontend/profile.h"
#include "platform/files/files.h"
#include "toolsupport.h"

static const char* kTool = "settingstool";

static int Usage()
{
    fprintf(stderr, "usage: settingstool cfg|pilots|write-cfg|write-pilots <file>\n");
    return 2;
}

// As the game saves its settings, through the game's writer of files: a
// failed write leaves the old file whole.
static int WriteBuffer(const char* shown, const std::string& path, ByteBuffer* b)
{
    if (path.empty()) {
        bytebuf_Release(b);
        return tool_Fail(kTool, std::string("cannot write ") + shown + ": no such folder");
    }
    const bool ok = plat_WriteFileReplacing(path.c_str(), bytebuf_GetData(b), (size_t)bytebuf_GetSize(b)) == 0;
    bytebuf_Release(b);
    return ok ? 0 : tool_FailWrite(kTool, shown);
}

int main(int argc, char** argv)
{
    if (argc != 3) return Usage();
    std::string cmd = argv[1];
    std::string path = tool_GamePath(argv[2]);
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 4096, kTool);
    if (cmd == "cfg") {
        int r = cfgfile_LoadFrom(path.c_str());
        printf("// %s\n",
            r == 0       ? "read"
                : r == 1 ? "no such file: the defaults"
                         : "refused (not version 8): the defaults");
        cfgfile_Format(&GameSettings, &b);
        fwrite(bytebuf_GetData(&b), 1, (size_t)bytebuf_GetSize(&b), stdout);
        bytebuf_Release(&b);
        return r == 0 ? 0 : 1;
    }
    if (cmd == "pilots") {
        int r = profile_LoadFrom(path.c_str());
        const char* what[] = { "refused (another kind or version): the defaults", "read",
            "no such file: the defaults", "read, but shorter than a whole file" };
        printf("%s; confirmed %d, marker %u\n", what[r + 1], (int)ProfileConfirmed, (unsigned)ProfileMarker);
        for (int i = 0; i < PROFILE_PILOTS; i++) {
            const PilotProfile& p = Pilots[i];
            printf("pilot %d \"%s\" type %d face %d mouse %d/%d intro %d bindings %d\n", i, p.name,
                (int)p.characterType, (int)p.face, (int)p.mouseOn, (int)p.mouseSensitivity, (int)p.playIntro,
                (int)p.bindingCount);
            for (int l = 0; l < PROFILE_LOADOUTS; l++) {
                WeaponListEntry list[PROFILE_WEAPONS];
                int32_t n = profile_ExpandWeaponList(list, p.loadouts[l], PROFILE_LIST_BYTES);
                printf("  load-out %d:", l);
                for (int32_t k = 0; k < n; k++)
                    printf(" %s", list[k].name);
                printf("\n");
            }
        }
        bytebuf_Release(&b);
        return r == 0 ? 0 : 1;
    }
    if (cmd == "write-cfg") {
        cfgfile_SetDefaults();
        cfgfile_Format(&GameSettings, &b);
        return WriteBuffer(argv[2], path, &b);
    }
    if (cmd == "write-pilots") {
        profile_InitPilots();
        profile_Format(&b);
        return WriteBuffer(argv[2], path, &b);
    }
    bytebuf_Release(&b);
    return Usage();
}
