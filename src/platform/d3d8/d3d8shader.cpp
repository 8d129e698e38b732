// The shader token table, the stream check and the disassembler.
#include "platform/d3d8/d3d8shader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Decodes Direct3D 8 shader token streams into a ShProgram, prints that program as assembly text,
// and packs the single tokens such streams are made of. sh_Check walks a stream once, finds each
// opcode in kOps, holds its registers against kRegs and appends one ShInstr per instruction.
// sh_Disassemble reads only that decoded form, so a raw stream has to go through sh_Check first.
// The dst and srcs columns of kOps decide how many tokens an instruction takes, so a wrong count
// there would misread everything after it. The tables are constant and nothing is kept between
// calls.
static const ShOpInfo kOps[] = {
    // op                   name            dst srcs vs ps tex
    {D3DSIO_NOP, "nop", 0, 0, 1, 1, 0},
    {D3DSIO_MOV, "mov", 1, 1, 1, 1, 0},
    {D3DSIO_ADD, "add", 1, 2, 1, 1, 0},
    {D3DSIO_SUB, "sub", 1, 2, 1, 1, 0},
    {D3DSIO_MAD, "mad", 1, 3, 1, 1, 0},
    {D3DSIO_MUL, "mul", 1, 2, 1, 1, 0},
    {D3DSIO_RCP, "rcp", 1, 1, 1, 0, 0},
    {D3DSIO_RSQ, "rsq", 1, 1, 1, 0, 0},
    {D3DSIO_DP3, "dp3", 1, 2, 1, 1, 0},
    {D3DSIO_DP4, "dp4", 1, 2, 1, 1, 0},
    {D3DSIO_MIN, "min", 1, 2, 1, 0, 0},
    {D3DSIO_MAX, "max", 1, 2, 1, 0, 0},
    {D3DSIO_SLT, "slt", 1, 2, 1, 0, 0},
    {D3DSIO_SGE, "sge", 1, 2, 1, 0, 0},
    {D3DSIO_EXP, "exp", 1, 1, 1, 0, 0},
    {D3DSIO_LOG, "log", 1, 1, 1, 0, 0},
    {D3DSIO_LIT, "lit", 1, 1, 1, 0, 0},
    {D3DSIO_DST, "dst", 1, 2, 1, 0, 0},
    {D3DSIO_LRP, "lrp", 1, 3, 0, 1, 0},
    {D3DSIO_FRC, "frc", 1, 1, 1, 0, 0},
    {D3DSIO_M4x4, "m4x4", 1, 2, 1, 0, 0},
    {D3DSIO_M4x3, "m4x3", 1, 2, 1, 0, 0},
    {D3DSIO_M3x4, "m3x4", 1, 2, 1, 0, 0},
    {D3DSIO_M3x3, "m3x3", 1, 2, 1, 0, 0},
    {D3DSIO_M3x2, "m3x2", 1, 2, 1, 0, 0},
    {D3DSIO_TEXCOORD, "texcoord", 1, 0, 0, 1, 1},
    {D3DSIO_TEXKILL, "texkill", 1, 0, 0, 1, 1},
    {D3DSIO_TEX, "tex", 1, 0, 0, 1, 1},
    {D3DSIO_TEXBEM, "texbem", 1, 1, 0, 1, 1},
    {D3DSIO_TEXBEML, "texbeml", 1, 1, 0, 1, 1},
    {D3DSIO_TEXREG2AR, "texreg2ar", 1, 1, 0, 1, 1},
    {D3DSIO_TEXREG2GB, "texreg2gb", 1, 1, 0, 1, 1},
    {D3DSIO_TEXM3x2PAD, "texm3x2pad", 1, 1, 0, 1, 1},
    {D3DSIO_TEXM3x2TEX, "texm3x2tex", 1, 1, 0, 1, 1},
    {D3DSIO_TEXM3x3PAD, "texm3x3pad", 1, 1, 0, 1, 1},
    {D3DSIO_TEXM3x3TEX, "texm3x3tex", 1, 1, 0, 1, 1},
    {D3DSIO_TEXM3x3DIFF, "texm3x3diff", 1, 1, 0, 1, 1},
    {D3DSIO_TEXM3x3SPEC, "texm3x3spec", 1, 2, 0, 1, 1},
    {D3DSIO_TEXM3x3VSPEC, "texm3x3vspec", 1, 1, 0, 1, 1},
    {D3DSIO_EXPP, "expp", 1, 1, 1, 0, 0},
    {D3DSIO_LOGP, "logp", 1, 1, 1, 0, 0},
    {D3DSIO_CND, "cnd", 1, 3, 0, 1, 0},
    {D3DSIO_DEF, "def", 1, 0, 0, 1, 0},  // four raw floats follow the destination
};

const ShOpInfo* sh_OpInfo(DWORD op)
{
    // Linear scan. The result points into the static table, so it stays valid and must not be
    // freed; null means the opcode has no row, as with the end and comment tokens that sh_Check
    // handles beforehand.
    for (const ShOpInfo& o : kOps)
        if (o.op == op)
            return &o;
    return nullptr;
}

const ShOpInfo* sh_OpByName(const char* name, size_t len)
{
    // The name need not be terminated: the length is compared first, which keeps memcmp inside
    // both strings and stops "tex" from matching "texbem". Case matters.
    for (const ShOpInfo& o : kOps)
        if (strlen(o.name) == len && memcmp(o.name, name, len) == 0)
            return &o;
    return nullptr;
}

// Indexed by the register type from the token, so the row order must follow the D3DSPR_ values.
// Each row holds the vs name, ps name, vs count and ps count. Row 3 is shared: the same type
// number means a in a vertex shader and t in a pixel shader. A null name goes with a count of 0.
static const ShRegInfo kRegs[SH_REGTYPES] = {
    {"r", "r", SH_VS_TEMPS, SH_PS_TEMPS},
    {"v", "v", SH_VS_INPUTS, SH_PS_INPUTS},
    {"c", "c", SH_VS_CONSTS, SH_PS_CONSTS},
    {"a", "t", 1, SH_PS_TEXTURES},
    {"o", nullptr, 3, 0},  // oPos, oFog, oPts
    {"oD", nullptr, 2, 0},
    {"oT", nullptr, SH_VS_TEXOUT, 0},
};
const char* const kShRastOut[3] = {"oPos", "oFog", "oPts"};

const ShRegInfo& sh_RegInfo(uint8_t type)
{
    // An out-of-range type falls back to row 0, so the reference is always valid; rejecting such
    // types is left to CheckRegister.
    return kRegs[type < SH_REGTYPES ? type : 0];
}

// ---- encoding -------------------------------------------------------------------------------
static DWORD TypeBits(uint8_t type)
{
    // The type number is split over two separate bit fields of the token. Each mask keeps the part
    // that belongs in its field, and TypeOf joins them again.
    return (((DWORD)type << D3DSP_REGTYPE_SHIFT) & D3DSP_REGTYPE_MASK) |
           (((DWORD)type << D3DSP_REGTYPE_SHIFT2) & D3DSP_REGTYPE_MASK2);
}

DWORD sh_VersionToken(int pixel, int major, int minor)
{
    // The high word tells the kinds apart: ps.1.3 gives 0xFFFF0103 and vs.1.1 gives 0xFFFE0101.
    return (pixel ? 0xFFFF0000u : 0xFFFE0000u) | ((DWORD)major << 8) | (DWORD)minor;
}

DWORD sh_InstrToken(DWORD op, int coissue)
{
    return (op & D3DSI_OPCODE_MASK) | (coissue ? D3DSI_COISSUE : 0u);
}

DWORD sh_DstToken(uint8_t type, unsigned num, unsigned mask, int sat, int shift)
{
    // A negative shift is stored in four bits as two's complement: -1 becomes 15, which sh_Check
    // turns back into -1. Oversized values are cut by the masks, not reported.
    return D3DSP_TOKEN_BIT | TypeBits(type) | (num & D3DSP_REGNUM_MASK) | ((mask & 0xF) << D3DSP_WRITEMASK_SHIFT) |
           (sat ? D3DSPDM_SATURATE : 0u) | (((DWORD)shift & 0xF) << D3DSP_DSTSHIFT_SHIFT);
}

DWORD sh_SrcToken(uint8_t type, unsigned num, unsigned swizzle, unsigned mod, int rel)
{
    // The swizzle has two bits per component, x lowest, so 0xE4 leaves the order unchanged.
    return D3DSP_TOKEN_BIT | TypeBits(type) | (num & D3DSP_REGNUM_MASK) | ((swizzle & 0xFF) << D3DSP_SWIZZLE_SHIFT) |
           ((mod & 0xF) << D3DSP_SRCMOD_SHIFT) | (rel ? D3DVS_ADDRMODE_RELATIVE : 0u);
}

// ---- the check --------------------------------------------------------------------------------
static uint8_t TypeOf(DWORD t)
{
    return (uint8_t)(((t & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT) |
                     ((t & D3DSP_REGTYPE_MASK2) >> D3DSP_REGTYPE_SHIFT2));
}

static size_t Fail(char* err, size_t cap, size_t at, const char* why)
{
    // Always returns 0 so that sh_Check can report and leave in one statement. 0 cannot be
    // mistaken for success, because an accepted stream has at least two tokens.
    if (err && cap)
        snprintf(err, cap, "token %zu: %s", at, why);
    return 0;
}

// Register number within the kind's count, and the register usable there.
// kind: 0 arithmetic, 1 texture addressing, 2 def.
static const char* CheckRegister(int pixel, uint8_t type, unsigned num, int dst, int kind)
{
    // This test has to come before kRegs is indexed. A null result means the register is accepted;
    // otherwise the reason is a string literal that needs no freeing.
    if (type >= SH_REGTYPES)
        return "unknown register type";
    const ShRegInfo& r = kRegs[type];
    unsigned count = pixel ? r.psCount : r.vsCount;
    if (count == 0)
        return "register type this kind of shader lacks";
    if (num >= count)
        return "register number out of range";
    if (dst) {
        // The v registers are read-only in both kinds of shader, and c registers in a vertex
        // shader too. A pixel shader may write c, but only through def, which arrives as kind 2.
        if (type == D3DSPR_INPUT || (!pixel && type == D3DSPR_CONST))
            return "write to a read-only register";
        if (pixel && type == D3DSPR_CONST && kind != 2)
            return "write to a constant";
        if (pixel && kind == 1 && type != D3DSPR_TEXTURE)
            return "texture instruction writes a register other than t";
    } else {
        // Relies on the address register and the output types being numbered after temp, input and
        // const. Pixel shaders need no such test, since their output rows have count 0 and were
        // refused above.
        if (!pixel && type >= D3DSPR_ADDR)
            return "read of an output or address register";
    }
    return nullptr;
}

size_t sh_Check(const DWORD* t, size_t max, ShProgram* out, char* err, size_t cap)
{
    ShProgram local;
    ShProgram& p = out ? *out : local;
    // Clears whatever an earlier call left in the caller's program. After a failure it holds the
    // instructions accepted before the bad token, so only a nonzero return makes it usable.
    p = ShProgram{};
    if (!t || max < 2)
        return Fail(err, cap, 0, "stream too short");
    DWORD v = t[0];
    int pixel = (v & 0xFFFF0000u) == 0xFFFF0000u, vertex = (v & 0xFFFF0000u) == 0xFFFE0000u;
    int major = (int)((v >> 8) & 0xFF), minor = (int)(v & 0xFF);
    if ((!pixel && !vertex) || major != 1 || (vertex && minor > 1) || (pixel && minor > 3))
        return Fail(err, cap, 0, "not a vs.1.0-1.1 or ps.1.0-1.3 version token");
    p.pixel = pixel;
    p.major = major;
    p.minor = minor;
    size_t i = 1;
    int lastArith = 0;  // the previous instruction can take a co-issued partner
    while (true) {
        if (i >= max)
            return Fail(err, cap, i, "no end token");
        DWORD tok = t[i];
        // The count returned includes the version and end tokens. Whatever follows the end token
        // is not looked at.
        if (tok == D3DSIO_END) {
            p.tokens = i + 1;
            return p.tokens;
        }
        DWORD op = tok & D3DSI_OPCODE_MASK;
        if (op == D3DSIO_COMMENT) {
            if (tok & 0x80000000u)
                return Fail(err, cap, i, "malformed comment token");
            size_t n = (tok & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT;
            // A comment takes n + 1 tokens. Subtracting from max cannot wrap, as i < max holds
            // here. With max 10 and i 4, n may be at most 5; i then becomes 10 and the next round
            // reports the lacking end token.
            if (n >= max - i)
                return Fail(err, cap, i, "comment runs past the stream");
            i += n + 1;
            // lastArith is left alone, so a comment may stand between the two halves of a
            // co-issued pair.
            continue;
        }
        const ShOpInfo* info = sh_OpInfo(op);
        if (!info || !(pixel ? info->ps : info->vs))
            return Fail(err, cap, i, "unknown instruction");
        if (tok & ~(D3DSI_OPCODE_MASK | D3DSI_COISSUE))
            return Fail(err, cap, i, "reserved bits set in an instruction token");
        ShInstr in{};
        in.op = (uint16_t)op;
        in.coissue = (tok & D3DSI_COISSUE) ? 1 : 0;
        in.srcs = info->srcs;
        in.hasDst = info->dst;
        // Only pixel shaders pair instructions, and the second half must be arithmetic.
        if (in.coissue && (!pixel || !lastArith || info->tex || op == D3DSIO_DEF))
            return Fail(err, cap, i, "co-issue without an arithmetic instruction before it");
        size_t at = i + 1;
        // Parameter tokens after the instruction token: 4 for mad (1 + 3), 5 for def (1 + 4
        // floats). The single bounds test below covers every t[at] read for this instruction.
        size_t need = (size_t)info->dst + info->srcs + (op == D3DSIO_DEF ? 4 : 0);
        if (need >= max - i)
            return Fail(err, cap, i, "instruction runs past the stream");
        if (info->dst) {
            DWORD d = t[at];
            if (!(d & D3DSP_TOKEN_BIT) || (d & D3DSP_DST_RESERVED))
                return Fail(err, cap, at, "malformed destination token");
            ShParam& q = in.dst;
            q.type = TypeOf(d);
            q.num = (uint16_t)(d & D3DSP_REGNUM_MASK);
            q.mask = (uint8_t)((d >> D3DSP_WRITEMASK_SHIFT) & 0xF);
            DWORD mod = (d & D3DSP_DSTMOD_MASK) >> D3DSP_DSTMOD_SHIFT;
            unsigned shift = (d & D3DSP_DSTSHIFT_MASK) >> D3DSP_DSTSHIFT_SHIFT;
            q.sat = mod & 1;
            // Sign-extends the four-bit field: 15 becomes -1, which prints as _d2. Of the other
            // values only 0, 1 and 2 pass the next test.
            q.shift = (int8_t)(shift >= 8 ? (int)shift - 16 : (int)shift);
            if (mod > 1 || (!pixel && (mod || shift)) || (pixel && q.shift != 0 && q.shift != 1 && q.shift != 2 &&
                                                         q.shift != -1))
                return Fail(err, cap, at, "destination modifier the kind cannot have");
            if (q.mask == 0)
                return Fail(err, cap, at, "empty write mask");
            int kind = op == D3DSIO_DEF ? 2 : info->tex ? 1 : 0;
            if (const char* why = CheckRegister(pixel, q.type, q.num, 1, kind))
                return Fail(err, cap, at, why);
            if (op == D3DSIO_DEF && q.type != D3DSPR_CONST)
                return Fail(err, cap, at, "def of a register other than c");
            // The vertex test matters because the same type number is t in a pixel shader, where
            // other masks and instructions are fine.
            if (!pixel && q.type == D3DSPR_ADDR && (q.mask != 1 || op != D3DSIO_MOV))
                return Fail(err, cap, at, "the address register is written by mov a0.x only");
            // Number 0 is oPos, which takes any nonempty mask.
            if (!pixel && q.type == D3DSPR_RASTOUT && q.num > 0 && q.mask != 1)
                return Fail(err, cap, at, "oFog and oPts are scalars (.x)");
            at++;
        }
        for (int s = 0; s < info->srcs; s++, at++) {
            DWORD d = t[at];
            if (!(d & D3DSP_TOKEN_BIT) || (d & D3DSP_SRC_RESERVED))
                return Fail(err, cap, at, "malformed source token");
            ShParam& q = in.src[s];
            q.type = TypeOf(d);
            q.num = (uint16_t)(d & D3DSP_REGNUM_MASK);
            q.swizzle = (uint8_t)((d & D3DSP_SWIZZLE_MASK) >> D3DSP_SWIZZLE_SHIFT);
            q.mod = (uint8_t)((d & D3DSP_SRCMOD_MASK) >> D3DSP_SRCMOD_SHIFT);
            q.rel = (d & D3DVS_ADDRMODE_RELATIVE) ? 1 : 0;
            // Relies on the order of the modifier values: none and negate come first, and these
            // are all a vertex shader may use.
            if (q.mod > D3DSPSM_COMP || (!pixel && q.mod > D3DSPSM_NEG))
                return Fail(err, cap, at, "source modifier the kind cannot have");
            if (q.rel && (pixel || q.type != D3DSPR_CONST))
                return Fail(err, cap, at, "relative addressing of a register other than a vs constant");
            // CheckRegister looks at the kind only for destinations, so the tex flag passed here
            // does not change the outcome for a source.
            if (const char* why = CheckRegister(pixel, q.type, q.num, 0, info->tex))
                return Fail(err, cap, at, why);
        }
        if (op == D3DSIO_DEF) {
            // def has no sources, so at already stands on the first float. The bits are copied
            // unchanged, not converted from an integer.
            for (int c = 0; c < 4; c++)
                memcpy(&in.def[c], &t[at + (size_t)c], 4);
            at += 4;
        }
        // A co-issued instruction clears the flag as well, so a pair cannot grow into a chain of
        // three.
        lastArith = !info->tex && op != D3DSIO_DEF && op != D3DSIO_NOP && !in.coissue;
        p.code.push_back(in);
        i = at;
    }
}

// ---- disassembly ------------------------------------------------------------------------------
static const char kComp[4] = {'x', 'y', 'z', 'w'};
static const char kColour[4] = {'r', 'g', 'b', 'a'};

std::string sh_ParamText(const ShProgram& prog, const ShParam& q, int dst)
{
    std::string s;
    const char* names = prog.pixel ? kColour : kComp;
    const ShRegInfo& r = sh_RegInfo(q.type);
    // These outputs have whole names picked by number, so no number is appended.
    if (!prog.pixel && q.type == D3DSPR_RASTOUT) {
        s = kShRastOut[q.num < 3 ? q.num : 0];
    } else {
        const char* name = prog.pixel ? r.psName : r.vsName;
        s = name ? name : "?";
        if (q.rel)
            s += "[a0.x + " + std::to_string(q.num) + "]";
        else
            s += std::to_string(q.num);
    }
    // Destinations end here: their shift and saturate belong to the instruction name, and
    // sh_Disassemble writes them there. A mask of 7 gives .xyz, or .rgb in a pixel shader; a full
    // mask is left out.
    if (dst) {
        if (q.mask != 0xF) {
            s += '.';
            for (int c = 0; c < 4; c++)
                if (q.mask & (1 << c))
                    s += names[c];
        }
        return s;
    }
    if (q.swizzle != 0xE4) {
        char c[4];
        // The lowest two bits choose the first letter, so 0x1B reads as wzyx and 0xFF as four
        // times w, shortened below to .w.
        for (int k = 0; k < 4; k++)
            c[k] = names[(q.swizzle >> (2 * k)) & 3];
        s += '.';
        // A replicate swizzle is written with one letter, as typed.
        if (c[0] == c[1] && c[1] == c[2] && c[2] == c[3])
            s += c[0];
        else
            s.append(c, 4);
    }
    switch (q.mod) {
    case D3DSPSM_NEG: return "-" + s;
    case D3DSPSM_BIAS: return s + "_bias";
    case D3DSPSM_BIASNEG: return "-" + s + "_bias";
    case D3DSPSM_SIGN: return s + "_bx2";
    case D3DSPSM_SIGNNEG: return "-" + s + "_bx2";
    case D3DSPSM_COMP: return "1-" + s;
    default: return s;
    }
}

static std::string FloatText(float f)
{
    // The shortest text that reads back as the same float.
    char b[48];
    // %g keeps six digits, enough for 0.1. One third prints as 0.333333, which reads back as
    // another float, so it is printed again with nine digits as 0.333333343; nine are enough for
    // any finite float.
    snprintf(b, sizeof(b), "%g", (double)f);
    if (strtof(b, nullptr) != f)
        snprintf(b, sizeof(b), "%.9g", (double)f);
    return b;
}

void sh_Disassemble(const ShProgram& prog, std::string* out)
{
    // The caller's string is replaced, not appended to, and must not be null.
    std::string& s = *out;
    s = prog.pixel ? "ps." : "vs.";
    s += std::to_string(prog.major) + "." + std::to_string(prog.minor) + "\n";
    for (const ShInstr& in : prog.code) {
        const ShOpInfo* info = sh_OpInfo(in.op);
        if (in.coissue)
            s += '+';
        s += info ? info->name : "?";
        if (in.hasDst) {
            if (in.dst.shift == 1)
                s += "_x2";
            else if (in.dst.shift == 2)
                s += "_x4";
            else if (in.dst.shift == -1)
                s += "_d2";
            if (in.dst.sat)
                s += "_sat";
            s += ' ' + sh_ParamText(prog, in.dst, 1);
        }
        // The leading comma depends on a destination having been printed; in kOps each instruction
        // with sources also has one.
        for (int k = 0; k < in.srcs; k++)
            s += ", " + sh_ParamText(prog, in.src[k], 0);
        if (in.op == D3DSIO_DEF)
            for (float f : in.def)
                s += ", " + FloatText(f);
        s += '\n';
    }
}
