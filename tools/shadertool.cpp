// shadertool: shows what the shader assembler and the OpenGL device make of a
// vs.1.x / ps.1.x shader:
//   shadertool asm FILE    the token words in hex, then the disassembly
//   shadertool glsl FILE   the GLSL 3.30 the device translates it into
// FILE is assembly text, or a token stream (little-endian words starting with
// a version token) as CreateVertexShader / CreatePixelShader take it. Text
// that does not assemble, or a stream the device would refuse, ends the tool
// with the reason and exit code 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8shader.h"
#include "platform/d3dx8/d3dx8.h"

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  shadertool asm FILE    token words in hex and the disassembly\n"
        "  shadertool glsl FILE   the GLSL the OpenGL device makes of it\n"
        "FILE: vs.1.1 / ps.1.1 text, or a token stream (binary, version token first)\n");
    return 2;
}

static bool IsTokenStream(const std::string& b)
{
    return b.size() >= 4 && (uint8_t)b[1] == 0x01 && (uint8_t)b[2] >= 0xFE && (uint8_t)b[3] == 0xFF;
}

// The checked tokens of FILE; false with the reason printed.
static bool Load(const char* path, std::vector<DWORD>* tokens, ShProgram* prog)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        fprintf(stderr, "shadertool: cannot read %s\n", path);
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (IsTokenStream(bytes)) {
        tokens->resize(bytes.size() / 4);
        memcpy(tokens->data(), bytes.data(), tokens->size() * 4);
    } else {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        if (D3DXAssembleShader(bytes.data(), (UINT)bytes.size(), 0, nullptr, &code, &errors) != D3D_OK) {
            fprintf(stderr, "shadertool: %s: %s", path, errors ? (const char*)errors->GetBufferPointer() : "fails\n");
            if (errors)
                errors->Release();
            return false;
        }
        tokens->resize(code->GetBufferSize() / 4);
        memcpy(tokens->data(), code->GetBufferPointer(), tokens->size() * 4);
        code->Release();
    }
    char why[160] = "";
    size_t n = sh_Check(tokens->data(), tokens->size(), prog, why, sizeof(why));
    if (n == 0) {
        fprintf(stderr, "shadertool: %s: %s\n", path, why);
        return false;
    }
    tokens->resize(n);
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    std::vector<DWORD> tokens;
    ShProgram prog;
    if (strcmp(argv[1], "asm") == 0) {
        if (!Load(argv[2], &tokens, &prog))
            return 1;
        printf("%zu tokens:\n", tokens.size());
        for (size_t i = 0; i < tokens.size(); i++)
            printf("%08X%s", (unsigned)tokens[i], (i % 8 == 7 || i + 1 == tokens.size()) ? "\n" : " ");
        std::string text;
        sh_Disassemble(prog, &text);
        printf("\n%s", text.c_str());
        return 0;
    }
    if (strcmp(argv[1], "glsl") == 0) {
        if (!Load(argv[2], &tokens, &prog))
            return 1;
        std::string glsl;
        char why[256] = "";
        if (sh_PlainGlsl(prog, &glsl, why, sizeof(why)) != 0) {
            fprintf(stderr, "shadertool: %s: not translated: %s\n", argv[2], why);
            return 1;
        }
        fputs(glsl.c_str(), stdout);
        return 0;
    }
    return Usage();
}
