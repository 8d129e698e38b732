// Shader assembler: any text is refused with a message naming a line, or
// gives a stream the device's check accepts, whose disassembly assembles to
// the same tokens and which translates without fault.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "platform/d3d8/d3d8shader.h"
#include "platform/d3dx8/d3dx8.h"

// Returns the tokens, or an empty vector on refusal. It also traps unless success brings code
// alone and refusal brings an error buffer alone with D3DERR_INVALIDCALL.
static std::vector<DWORD> Assemble(const void* text, size_t size, std::string* errors)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* err = nullptr;
    HRESULT hr = D3DXAssembleShader(text, (UINT)size, 0, nullptr, &code, &err);
    std::vector<DWORD> out;
    if (hr == D3D_OK) {
        if (!code || err)
            __builtin_trap();
        out.resize(code->GetBufferSize() / 4);
        memcpy(out.data(), code->GetBufferPointer(), out.size() * 4);
        code->Release();
    } else {
        if (code || !err || hr != D3DERR_INVALIDCALL)
            __builtin_trap();
        *errors = (const char*)err->GetBufferPointer();
        // The message was copied into the string first, as its buffer may go with this release.
        err->Release();
        if (errors->compare(0, 5, "line ") != 0)
            __builtin_trap();
    }
    return out;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    std::string errors;
    std::vector<DWORD> tokens = Assemble(data, size, &errors);
    if (tokens.empty())
        return 0;
    ShProgram prog;
    // The check must consume the whole stream, so leftover tokens trap too.
    if (sh_Check(tokens.data(), tokens.size(), &prog, nullptr, 0) != tokens.size())
        __builtin_trap();
    std::string text, glsl;
    sh_Disassemble(prog, &text);
    // Only a NaN differs from itself. Its exact bits may not survive being written as text, so
    // such programs skip the token comparison.
    bool nan = false;
    for (const ShInstr& in : prog.code)
        for (float f : in.def)
            nan |= f != f;
    std::vector<DWORD> again = Assemble(text.data(), text.size(), &errors);
    if (!nan && again != tokens)
        __builtin_trap();
    char why[256];
    // The result is ignored: a refused translation is acceptable here, a crash is not.
    sh_PlainGlsl(prog, &glsl, why, sizeof(why));
    return 0;
}
