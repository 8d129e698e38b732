// Shader token streams of versions vs.1.0-1.1 and ps.1.0-1.3: one table of
// opcodes and register types that the assembler's encoder (d3dx8), the
// stream check, the disassembler and the GLSL translation all read, so the
// bit layout lives in one place.
//
// A stream is a version token, instructions and the end token 0x0000FFFF.
// An instruction token holds the opcode in bits 0-15 and the co-issue flag in
// bit 30; its parameter tokens follow (bit 31 set in each): the destination
// first, then the sources, their number fixed by the opcode. `def` is a
// destination and four raw floats; a comment token (0xFFFE) carries its
// length in bits 16-30 and that many words follow.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8types.h"

enum : DWORD
{
    D3DSIO_NOP = 0, D3DSIO_MOV = 1, D3DSIO_ADD = 2, D3DSIO_SUB = 3, D3DSIO_MAD = 4, D3DSIO_MUL = 5,
    D3DSIO_RCP = 6, D3DSIO_RSQ = 7, D3DSIO_DP3 = 8, D3DSIO_DP4 = 9, D3DSIO_MIN = 10, D3DSIO_MAX = 11,
    D3DSIO_SLT = 12, D3DSIO_SGE = 13, D3DSIO_EXP = 14, D3DSIO_LOG = 15, D3DSIO_LIT = 16, D3DSIO_DST = 17,
    D3DSIO_LRP = 18, D3DSIO_FRC = 19, D3DSIO_M4x4 = 20, D3DSIO_M4x3 = 21, D3DSIO_M3x4 = 22, D3DSIO_M3x3 = 23,
    D3DSIO_M3x2 = 24,
    D3DSIO_TEXCOORD = 64, D3DSIO_TEXKILL = 65, D3DSIO_TEX = 66, D3DSIO_TEXBEM = 67, D3DSIO_TEXBEML = 68,
    D3DSIO_TEXREG2AR = 69, D3DSIO_TEXREG2GB = 70, D3DSIO_TEXM3x2PAD = 71, D3DSIO_TEXM3x2TEX = 72,
    D3DSIO_TEXM3x3PAD = 73, D3DSIO_TEXM3x3TEX = 74, D3DSIO_TEXM3x3DIFF = 75, D3DSIO_TEXM3x3SPEC = 76,
    D3DSIO_TEXM3x3VSPEC = 77, D3DSIO_EXPP = 78, D3DSIO_LOGP = 79, D3DSIO_CND = 80, D3DSIO_DEF = 81,
    D3DSIO_COMMENT = 0xFFFE, D3DSIO_END = 0xFFFF,

    D3DSI_OPCODE_MASK = 0x0000FFFF,
    D3DSI_COISSUE = 0x40000000,
    D3DSI_COMMENTSIZE_SHIFT = 16,
    D3DSI_COMMENTSIZE_MASK = 0x7FFF0000,

    // Parameter tokens.
    D3DSP_TOKEN_BIT = 0x80000000,
    D3DSP_REGNUM_MASK = 0x000007FF,
    D3DSP_REGTYPE_SHIFT = 28,
    D3DSP_REGTYPE_MASK = 0x70000000,
    D3DSP_REGTYPE_SHIFT2 = 8,  // the type's bits 3-4 sit in bits 11-12 (0 for every 1.x register)
    D3DSP_REGTYPE_MASK2 = 0x00001800,
    D3DVS_ADDRMODE_RELATIVE = 0x00002000,  // c[a0.x + n]
    D3DSP_WRITEMASK_SHIFT = 16,
    D3DSP_WRITEMASK_ALL = 0x000F0000,
    D3DSP_DSTMOD_SHIFT = 20,
    D3DSP_DSTMOD_MASK = 0x00F00000,
    D3DSPDM_SATURATE = 0x00100000,
    D3DSP_DSTSHIFT_SHIFT = 24,
    D3DSP_DSTSHIFT_MASK = 0x0F000000,
    D3DSP_SWIZZLE_SHIFT = 16,
    D3DSP_SWIZZLE_MASK = 0x00FF0000,
    D3DSP_NOSWIZZLE = 0x00E40000,  // x y z w
    D3DSP_SRCMOD_SHIFT = 24,
    D3DSP_SRCMOD_MASK = 0x0F000000,
    // Bits no 1.x parameter uses; a token with any of them is malformed.
    D3DSP_DST_RESERVED = 0x0000E000,
    D3DSP_SRC_RESERVED = 0x0000C000,
};

// Register types.
enum : uint8_t
{
    D3DSPR_TEMP = 0, D3DSPR_INPUT = 1, D3DSPR_CONST = 2, D3DSPR_ADDR = 3, D3DSPR_TEXTURE = 3,
    D3DSPR_RASTOUT = 4, D3DSPR_ATTROUT = 5, D3DSPR_TEXCRDOUT = 6,
    SH_REGTYPES = 7,
};

// Source modifiers (D3DSP_SRCMOD field).
enum : uint8_t
{
    D3DSPSM_NONE = 0, D3DSPSM_NEG = 1, D3DSPSM_BIAS = 2, D3DSPSM_BIASNEG = 3, D3DSPSM_SIGN = 4,
    D3DSPSM_SIGNNEG = 5, D3DSPSM_COMP = 6, D3DSPSM_X2 = 7, D3DSPSM_X2NEG = 8,
};

enum
{
    SH_VS_TEMPS = 12, SH_VS_INPUTS = 16, SH_VS_CONSTS = 96, SH_VS_TEXOUT = 8,
    SH_PS_TEMPS = 2, SH_PS_INPUTS = 2, SH_PS_CONSTS = 8, SH_PS_TEXTURES = 4,
    SH_MAX_TOKENS = 65536,
};

// One opcode: its text name, parameter counts and which kinds of shader have it.
struct ShOpInfo
{
    DWORD op;
    const char* name;
    uint8_t dst, srcs;  // destination parameters (0 or 1), source parameters
    uint8_t vs, ps;  // 1 when the kind has it
    uint8_t tex;  // a ps texture-addressing instruction (they come before arithmetic)
};
// The entry for an opcode, or nullptr.
const ShOpInfo* sh_OpInfo(DWORD op);
// The entry for a name (case as written in assembly), or nullptr.
const ShOpInfo* sh_OpByName(const char* name, size_t len);

// One register type: its name in each kind and how many registers there are
// (0: the kind has no such register).
struct ShRegInfo
{
    const char* vsName;
    const char* psName;
    uint16_t vsCount, psCount;
};
const ShRegInfo& sh_RegInfo(uint8_t type);
// Names of the vs RASTOUT registers by number: oPos, oFog, oPts.
extern const char* const kShRastOut[3];

// A decoded parameter.
struct ShParam
{
    uint8_t type;
    uint16_t num;
    uint8_t mask;  // destination write mask (bit 0 = x)
    uint8_t swizzle;  // source: 2 bits a component, x first
    uint8_t mod;  // source modifier
    uint8_t sat;  // destination saturates
    int8_t shift;  // destination scale: 1 x2, 2 x4, -1 d2, -2 d4
    uint8_t rel;  // relative to a0.x
};

struct ShInstr
{
    uint16_t op;
    uint8_t coissue;
    uint8_t srcs;
    uint8_t hasDst;
    ShParam dst;
    ShParam src[3];
    float def[4];
};

struct ShProgram
{
    int pixel;  // 0 vertex shader, 1 pixel shader
    int major, minor;
    size_t tokens;  // stream length with the version and end tokens
    std::vector<ShInstr> code;
};

// Token encoders, for the assembler and tests.
DWORD sh_VersionToken(int pixel, int major, int minor);
DWORD sh_InstrToken(DWORD op, int coissue);
// mask: bit 0 = x; shift: 1 x2, 2 x4, -1 d2.
DWORD sh_DstToken(uint8_t type, unsigned num, unsigned mask, int sat, int shift);
// swizzle: 2 bits a component, x first (0xE4 = none).
DWORD sh_SrcToken(uint8_t type, unsigned num, unsigned swizzle, unsigned mod, int rel);

// Checks a whole stream and decodes it, reading at most max tokens and never
// a token past the end token. Returns the stream length in tokens, or 0 with
// a reason in err (naming the token index) for a malformed stream: an unknown
// version or opcode, a parameter token without its bit, a register type or
// number the kind lacks, a write to a read-only register, a modifier the kind
// cannot have, a co-issue that pairs nothing, no end token within max.
size_t sh_Check(const DWORD* tokens, size_t max, ShProgram* out, char* err, size_t errCap);

// Assembly text of a decoded program, one instruction a line, which the
// assembler turns back into the same tokens.
void sh_Disassemble(const ShProgram& prog, std::string* out);
// Text of one parameter as the assembler writes it ("r0.rgb", "t0_bx2", "c[a0.x + 4]").
std::string sh_ParamText(const ShProgram& prog, const ShParam& p, int dst);

// ---- translation to GLSL 3.30 ----
// What the generated stages must agree on with the rest of the device's
// programs: varyings vDiffuse, vSpecular (flat with flat shading), vFog and
// vTex0-7; uniforms uC[96] (vertex constants), uPC[8] (pixel constants),
// uS0-uS3 (samplers), uShift (the half-pixel shift), uPointSize and uClip
// (user clip planes, in clip space for a vertex shader), and for texbem and
// texbeml uBump[8] (each stage's bump matrix: BUMPENVMAT00, 01, 10, 11) and
// uBumpL[8] (each stage's BUMPENVLSCALE, BUMPENVLOFFSET in x, y).
struct ShVertexEnv
{
    uint32_t inputs;  // bit n: the declaration feeds vn (attribute location n)
    int flat;
};
// The vertex stage of a vs.1.x program. 0, or -1 with the reason in err.
int sh_VertexGlsl(const ShProgram& prog, const ShVertexEnv& env, std::string* out, char* err, size_t errCap);

struct ShPixelEnv
{
    uint8_t texTypes[SH_PS_TEXTURES];  // by stage: 0 nothing bound (samples read 0, 0, 0, 1), 1 2-D, 2 cube
    // by stage: 0, or n (2-4) when `tex` divides the coordinates by their
    // n-th component (a projected texture transform)
    uint8_t projected[SH_PS_TEXTURES];
    int flat;
    std::string tailDecls;  // declarations the tail needs (oColour among them)
    std::string tailCode;  // fog and alpha test on `vec4 col`, then oColour = col
};
// The fragment stage of a ps.1.x program.
int sh_PixelGlsl(const ShProgram& prog, const ShPixelEnv& env, std::string* out, char* err, size_t errCap);
// Stages whose texture a pixel shader samples / whose coordinates it reads (bit s).
unsigned sh_PixelSamples(const ShProgram& prog);
unsigned sh_PixelCoords(const ShProgram& prog);
// The v registers a vertex shader reads (bit n = vn).
uint32_t sh_VertexInputsRead(const ShProgram& prog);
// The GLSL a program becomes with a plain environment (every register it
// reads declared, 2-D textures, no fog or alpha test): for tools and tests.
int sh_PlainGlsl(const ShProgram& prog, std::string* out, char* err, size_t errCap);
