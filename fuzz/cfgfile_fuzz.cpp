// Settings file reader: any "kvq.cfg" loads into a record whose texts end
// inside their fields and whose clamped values stay in their ranges, and the
// record writes back out.
#include "frontend/cfgfile.h"

#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "fuzz_files.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_WriteInput("kvq.cfg", data, size);
    cfgfile_LoadFrom(path.c_str());
    const GameSettings_t& g = GameSettings;
    if (strnlen(g.game_name, sizeof g.game_name) >= sizeof g.game_name
        || strnlen(g.servermsg, sizeof g.servermsg) >= sizeof g.servermsg
        || strnlen(g.violet_password, sizeof g.violet_password) >= sizeof g.violet_password)
        abort();
    if (g.maxplayers > 50 || g.startdelay < 0 || g.startdelay > 3 || g.zqisptype < 0 || g.zqisptype > 18
        || g.game_res < 1 || g.game_res > 10 || !(g.gamma >= 0.5f && g.gamma <= 2.0f))
        abort();
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, 4096, "fuzz");
    if (cfgfile_Format(&g, &b) != 0) abort();
    bytebuf_Release(&b);
    return 0;
}
