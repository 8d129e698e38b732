// Shader token streams from outside: the check reads only the words it is
// given and stops at the end token; an accepted stream disassembles and
// translates without fault, in both of the device's environments.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_target.h"
#include "platform/d3d8/d3d8shader.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t n = size / 4;
    // An exact-size copy: a read past the words is a sanitizer fault.
    std::unique_ptr<DWORD[]> words(new DWORD[n ? n : 1]);
    memcpy(words.get(), data, n * 4);
    ShProgram prog;
    char why[160];
    size_t len = sh_Check(words.get(), n, &prog, why, sizeof(why));
    if (len == 0)
        return 0;
    if (len > n || prog.tokens != len)
        __builtin_trap();
    std::string text, glsl;
    sh_Disassemble(prog, &text);
    char err[256];
    sh_PlainGlsl(prog, &glsl, err, sizeof(err));
    if (prog.pixel) {
        ShPixelEnv env{};
        for (int s = 0; s < SH_PS_TEXTURES; s++)
            env.texTypes[s] = (uint8_t)(s & 1 ? 2 : 0);
        env.flat = 1;
        sh_PixelGlsl(prog, env, &glsl, err, sizeof(err));
    } else {
        sh_VertexGlsl(prog, ShVertexEnv{0xFFFFu, 1}, &glsl, err, sizeof(err));
    }
    return 0;
}
