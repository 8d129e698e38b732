// vs.1.x and ps.1.x programs as GLSL 3.30. Every register is a vec4 local;
// an instruction computes its whole vec4 result and writes the masked
// channels, so a co-issued pair computes both results before either write
// and reads the registers as they were before the pair. The 1.x rules carried
// into the text: pixel registers hold -1..1 and r0 leaves clamped to 0..1;
// pixel constants read clamped to -1..1; the address register rounds to the
// nearest integer; constant reads through it outside c0-c95 give 0; registers
// nothing wrote read 0; oPos is Direct3D's clip space and is moved to
// OpenGL's here (depth 0..w to -w..w, rows top first, pixel centres on
// integers) exactly as the fixed-function vertex stage does; user clip planes
// apply to oPos.
#include <cstdio>
#include <cstring>

#include "platform/d3d8/d3d8shader.h"

namespace {

// Indexed both by the two-bit fields of a swizzle and by the bit numbers of a write mask.
const char kXyzw[4] = {'x', 'y', 'z', 'w'};

std::string N(int v)
{
    return std::to_string(v);
}

// Writes a float so that GLSL reads it back as the same float; nine significant digits are enough
// for that. NaN becomes 0 and infinities become 3e38 with their sign, because printf's text for
// them is no GLSL number.
std::string FloatLit(float f)
{
    char b[48];
    if (f != f)
        f = 0.0f;
    if (f > 3.0e38f)
        f = 3.0e38f;
    if (f < -3.0e38f)
        f = -3.0e38f;
    snprintf(b, sizeof(b), "%.9g", (double)f);
    std::string s = b;
    // A whole number such as 1 prints without a point and would be an integer in GLSL, so it
    // becomes 1.0. Texts like 0.5 or 1e-05 pass unchanged.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// The state of one translation. The instruction functions append to body in program order and
// leave the reason for a failure in error; the callers put declarations and main around body
// afterwards.
struct Gen
{
    const ShProgram& p;
    std::string body;
    std::string error;
    // Filled by sh_PixelGlsl from the def instructions after the body is made; the vertex path
    // leaves both arrays empty.
    bool defined[SH_PS_CONSTS] = {};
    float defs[SH_PS_CONSTS][4] = {};
    int pads = 0;  // texm3x2pad / texm3x3pad rows so far
    int padStage = -1;  // stage of the first pad row
    bool bump = false;  // texbem / texbeml read the bump matrices
};

// The text that reads a register. A pixel constant names a local already clamped at the top of
// main. A relative vertex constant goes through cRel, which checks the index at run time. Other
// register types read as zero.
std::string Register(Gen& g, const ShParam& q)
{
    switch (q.type) {
    case D3DSPR_TEMP: return "r" + N(q.num);
    case D3DSPR_INPUT: return "v" + N(q.num);
    case D3DSPR_CONST:
        if (g.p.pixel)
            return "c" + N(q.num);
        return q.rel ? "cRel(a0 + " + N(q.num) + ")" : "uC[" + N(q.num) + "]";
    case D3DSPR_TEXTURE: return g.p.pixel ? "t" + N(q.num) : "vec4(0.0)";
    default: return "vec4(0.0)";
    }
}

// A source with its swizzle and modifier; row moves a matrix macro's
// constant down by that many registers.
std::string Source(Gen& g, const ShParam& q, int row = 0)
{
    // Works on a copy, so the instruction keeps its register number while a matrix macro steps
    // through the rows.
    ShParam r = q;
    r.num = (uint16_t)(r.num + row);
    std::string s = Register(g, r);
    // 0xE4 is the plain xyzw order and needs no suffix. The lowest two bits choose the first
    // channel, so 0x1B gives .wzyx and 0xFF gives .wwww.
    if (q.swizzle != 0xE4) {
        s += '.';
        for (int k = 0; k < 4; k++)
            s += kXyzw[(q.swizzle >> (2 * k)) & 3];
    }
    // The modifier applies after the swizzle. Each form is in parentheses so that it can stand
    // inside a larger expression: D3DSPSM_SIGN turns 0.75 into 0.5.
    switch (q.mod) {
    case D3DSPSM_NEG: return "(-" + s + ")";
    case D3DSPSM_BIAS: return "(" + s + " - 0.5)";
    case D3DSPSM_BIASNEG: return "(0.5 - " + s + ")";
    case D3DSPSM_SIGN: return "(2.0 * " + s + " - 1.0)";
    case D3DSPSM_SIGNNEG: return "(1.0 - 2.0 * " + s + ")";
    case D3DSPSM_COMP: return "(1.0 - " + s + ")";
    default: return s;
    }
}

// Pixel programs write only t and r registers. In a vertex program, any type not listed in the
// switch is taken as a texture coordinate output.
std::string DstName(Gen& g, const ShParam& q)
{
    if (g.p.pixel)
        return q.type == D3DSPR_TEXTURE ? "t" + N(q.num) : "r" + N(q.num);
    switch (q.type) {
    case D3DSPR_TEMP: return "r" + N(q.num);
    case D3DSPR_ADDR: return "a0";
    case D3DSPR_RASTOUT: return q.num == 0 ? "oPos" : q.num == 1 ? "oFog" : "oPts";
    case D3DSPR_ATTROUT: return "oD" + N(q.num);
    default: return "oT" + N(q.num);
    }
}

// The vec4 result of an arithmetic instruction; empty when not translated.
std::string Result(Gen& g, const ShInstr& in)
{
    auto S = [&](int k) { return Source(g, in.src[k]); };
    // One dot product per row with consecutive constants, filled up with zeros to a vec4: m3x2
    // with c4 gives the dots with c4 and c5, then 0.0, 0.0. Write keeps the filler out of the
    // destination.
    auto matrix = [&](int rows, int dim) {
        std::string s = "vec4(";
        for (int r = 0; r < 4; r++) {
            if (r)
                s += ", ";
            if (r >= rows)
                s += "0.0";
            else if (dim == 4)
                s += "dot(" + S(0) + ", " + Source(g, in.src[1], r) + ")";
            else
                s += "dot((" + S(0) + ").xyz, (" + Source(g, in.src[1], r) + ").xyz)";
        }
        return s + ")";
    };
    switch (in.op) {
    case D3DSIO_MOV: return S(0);
    case D3DSIO_ADD: return S(0) + " + " + S(1);
    case D3DSIO_SUB: return S(0) + " - " + S(1);
    case D3DSIO_MUL: return S(0) + " * " + S(1);
    case D3DSIO_MAD: return S(0) + " * " + S(1) + " + " + S(2);
    // Scalar instructions read w. A replicated source such as .x is spelled .xxxx by then, so its
    // w is the channel asked for. Rcp and the other capitalised helpers come from kVertexHelpers,
    // which only sh_VertexGlsl writes out.
    case D3DSIO_RCP: return "vec4(Rcp((" + S(0) + ").w))";
    case D3DSIO_RSQ: return "vec4(Rsq((" + S(0) + ").w))";
    case D3DSIO_DP3: return "vec4(dot((" + S(0) + ").xyz, (" + S(1) + ").xyz))";
    case D3DSIO_DP4: return "vec4(dot(" + S(0) + ", " + S(1) + "))";
    case D3DSIO_MIN: return "min(" + S(0) + ", " + S(1) + ")";
    case D3DSIO_MAX: return "max(" + S(0) + ", " + S(1) + ")";
    // Converting the comparison to vec4 gives 1.0 for true and 0.0 for false in each channel.
    case D3DSIO_SLT: return "vec4(lessThan(" + S(0) + ", " + S(1) + "))";
    case D3DSIO_SGE: return "vec4(greaterThanEqual(" + S(0) + ", " + S(1) + "))";
    case D3DSIO_EXP: return "vec4(exp2((" + S(0) + ").w))";
    case D3DSIO_LOG: return "vec4(Log2((" + S(0) + ").w))";
    case D3DSIO_EXPP: return "Expp((" + S(0) + ").w)";
    case D3DSIO_LOGP: return "Logp((" + S(0) + ").w)";
    case D3DSIO_LIT: return "Lit(" + S(0) + ")";
    case D3DSIO_DST: return "vec4(1.0, (" + S(0) + ").y * (" + S(1) + ").y, (" + S(0) + ").z, (" + S(1) + ").w)";
    case D3DSIO_FRC: return "fract(" + S(0) + ")";
    // GLSL's mix takes the factor last, so the sources appear in reverse: a first source of 0.25
    // gives a quarter of the second and three quarters of the third.
    case D3DSIO_LRP: return "mix(" + S(2) + ", " + S(1) + ", " + S(0) + ")";
    // A value of exactly 0.5 picks the third source, since only greater ones pick the second.
    case D3DSIO_CND: return "mix(" + S(2) + ", " + S(1) + ", vec4(greaterThan(" + S(0) + ", vec4(0.5))))";
    case D3DSIO_M4x4: return matrix(4, 4);
    case D3DSIO_M4x3: return matrix(3, 4);
    case D3DSIO_M3x4: return matrix(4, 3);
    case D3DSIO_M3x3: return matrix(3, 3);
    case D3DSIO_M3x2: return matrix(2, 3);
    // The empty string tells Body that the instruction has no translation.
    default: return "";
    }
}

// Bit 0 is x, so a mask of 0xB gives xyw.
std::string MaskText(unsigned mask)
{
    std::string m;
    for (int c = 0; c < 4; c++)
        if (mask & (1u << c))
            m += kXyzw[c];
    return m;
}

// Writes result variable R into the destination.
std::string Write(Gen& g, const ShInstr& in, const std::string& R)
{
    const ShParam& d = in.dst;
    std::string v = R;
    // The order is scale, saturate, then the register's range. A result of -0.75 doubled is -1.5,
    // which leaves 0 with saturation and -1 without.
    if (g.p.pixel) {
        if (d.shift == 1)
            v = "(" + v + " * 2.0)";
        else if (d.shift == 2)
            v = "(" + v + " * 4.0)";
        else if (d.shift == -1)
            v = "(" + v + " * 0.5)";
        if (d.sat)
            v = "clamp(" + v + ", 0.0, 1.0)";
        v = "clamp(" + v + ", -1.0, 1.0)";
    }
    unsigned mask = d.mask;
    // Macros with fewer than four rows write only as many channels, so the zeros that fill up
    // their result never reach the register.
    if (in.op == D3DSIO_M4x3 || in.op == D3DSIO_M3x3)
        mask &= 7;
    else if (in.op == D3DSIO_M3x2)
        mask &= 3;
    // Only x counts, and a half rounds up: 2.5 gives 3 and -1.5 gives -1. Mask and modifiers play
    // no part.
    if (!g.p.pixel && d.type == D3DSPR_ADDR)
        return "    a0 = int(floor((" + R + ").x + 0.5));\n";
    std::string m = MaskText(mask);
    return "    " + DstName(g, d) + "." + m + " = (" + v + ")." + m + ";\n";
}

// coord3 must be a vec3 expression; a 2D lookup takes its xy. A stage without a texture gives
// opaque black and names no sampler, because sh_PixelGlsl declares none for it.
std::string Sample(Gen& g, const uint8_t* types, int stage, const std::string& coord3)
{
    (void)g;
    switch (types[stage]) {
    case 1: return "texture(uS" + N(stage) + ", (" + coord3 + ").xy)";
    case 2: return "texture(uS" + N(stage) + ", " + coord3 + ")";
    default: return "vec4(0.0, 0.0, 0.0, 1.0)";
    }
}

// Appends one texture instruction to the body. The destination number is also the stage, so it
// selects the texture, its coordinates and the register written. On failure g.error says why.
bool TextureInstr(Gen& g, const ShInstr& in, const uint8_t* types, const uint8_t* projected)
{
    int n = in.dst.num;
    std::string t = "t" + N(n), tc = "vTex" + N(n);
    std::string& b = g.body;
    auto src = [&]() { return "(" + Source(g, in.src[0]) + ").xyz"; };
    auto row = [&]() { return "dot(" + tc + ".xyz, " + src() + ")"; };
    switch (in.op) {
    case D3DSIO_TEX:
        // The count names the divisor, its last component: with 3, coordinates (4, 2, 2) are
        // divided by z and sample at (2, 1). A zero divisor is replaced by 1, and other counts
        // mean no division.
        if (projected && projected[n] >= 2 && projected[n] <= 4) {
            std::string q = tc + "[" + N(projected[n] - 1) + "]";
            b += "    " + t + " = " + Sample(g, types, n, "(" + tc + ".xyz / (" + q + " != 0.0 ? " + q + " : 1.0))") +
                 ";\n";
        } else {
            b += "    " + t + " = " + Sample(g, types, n, tc + ".xyz") + ";\n";
        }
        return true;
    case D3DSIO_TEXCOORD:
        b += "    " + t + " = vec4(clamp(" + tc + ".xyz, 0.0, 1.0), 1.0);\n";
        return true;
    case D3DSIO_TEXKILL:
        // Looks at x, y and z but not w; a coordinate of exactly 0 keeps the pixel.
        b += "    if (any(lessThan(" + tc + ".xyz, vec3(0.0)))) discard;\n";
        return true;
    case D3DSIO_TEXM3x2PAD:
    case D3DSIO_TEXM3x3PAD:
        // Rows must sit on consecutive stages, one pad for a two-row matrix and two for a
        // three-row one. If the first pad is on stage 1, the second has to be on 2 and the final
        // instruction on 3.
        if (g.pads >= (in.op == D3DSIO_TEXM3x2PAD ? 1 : 2) || (g.pads && n != g.padStage + g.pads)) {
            g.error = "a texm3x pad row out of order";
            return false;
        }
        if (!g.pads)
            g.padStage = n;
        // Each row arrives in an instruction of its own, so mrow is a variable of main and carries
        // the finished rows over to the last one.
        b += "    mrow[" + N(g.pads) + "] = " + row() + ";\n";
        g.pads++;
        return true;
    case D3DSIO_TEXM3x2TEX:
        if (g.pads != 1 || n != g.padStage + 1) {
            g.error = "texm3x2tex without its pad row";
            return false;
        }
        b += "    mrow[1] = " + row() + ";\n";
        b += "    " + t + " = " + Sample(g, types, n, "vec3(mrow.xy, 0.0)") + ";\n";
        // Ends the group, so another matrix may begin; sh_PixelGlsl rejects a program that still
        // has open pad rows at its end.
        g.pads = 0;
        return true;
    case D3DSIO_TEXBEM:
    case D3DSIO_TEXBEML: {
        // The source register's red and green (a signed du, dv map gives
        // -1..1) turned by this stage's bump matrix move this stage's
        // coordinates; texbeml then scales the sample by the source's blue
        // through this stage's luminance scale and offset.
        std::string d = "(" + Source(g, in.src[0]) + ")";
        std::string m = "uBump[" + N(n) + "]";
        // The braces keep uv local, so several bump lookups can stand in one main. With a matrix
        // of (0.5, 0, 0, 0.5), red 0.2 and green -0.4 move the coordinates by (0.1, -0.2).
        b += "    { vec2 uv = " + tc + ".xy + " + d + ".r * " + m + ".xy + " + d + ".g * " + m + ".zw;\n";
        b += "      " + t + " = " + Sample(g, types, n, "vec3(uv, 0.0)") + ";\n";
        if (in.op == D3DSIO_TEXBEML)
            b += "      " + t + " *= clamp(" + d + ".b * uBumpL[" + N(n) + "].x + uBumpL[" + N(n) + "].y, 0.0, 1.0);\n";
        b += "    }\n";
        // Makes sh_PixelGlsl declare uBump and uBumpL, which is one reason the body is made before
        // the declarations.
        g.bump = true;
        return true;
    }
    case D3DSIO_TEXREG2AR:
        // The source's alpha becomes u and its red becomes v.
        b += "    " + t + " = " + Sample(g, types, n, "vec3((" + Source(g, in.src[0]) + ").ar, 0.0)") + ";\n";
        return true;
    case D3DSIO_TEXREG2GB:
        b += "    " + t + " = " + Sample(g, types, n, "vec3((" + Source(g, in.src[0]) + ").gb, 0.0)") + ";\n";
        return true;
    case D3DSIO_TEXM3x3TEX:
    case D3DSIO_TEXM3x3DIFF:
    case D3DSIO_TEXM3x3VSPEC:
    case D3DSIO_TEXM3x3SPEC:
        // The last row must follow directly on the two pads, which also guarantees that stages n -
        // 1 and n - 2 exist for the eye vector.
        if (g.pads != 2 || n != g.padStage + 2) {
            g.error = "texm3x3 without its two pad rows";
            return false;
        }
        b += "    mrow[2] = " + row() + ";\n";
        // texm3x3diff looks a diffuse environment up along the normal the
        // rows made, as texm3x3tex does.
        if (in.op == D3DSIO_TEXM3x3TEX || in.op == D3DSIO_TEXM3x3DIFF) {
            b += "    " + t + " = " + Sample(g, types, n, "mrow") + ";\n";
        } else {
            // Reflect the eye vector about the normal the rows made: the eye
            // comes from the w of the three rows' coordinates, or from a constant.
            std::string e = in.op == D3DSIO_TEXM3x3VSPEC
                                ? "vec3(vTex" + N(n - 2) + ".w, vTex" + N(n - 1) + ".w, " + tc + ".w)"
                                : "(" + Source(g, in.src[1]) + ").xyz";
            // Dividing by dot(mrow, mrow) saves normalising the normal: a normal of (0, 0, 2) and
            // an eye of (1, 0, 1) give (-1, 0, 1). A zero normal gives -E in place of a division
            // by zero.
            b += "    { vec3 E = " + e + "; float nn = dot(mrow, mrow);\n";
            b += "      vec3 R = nn != 0.0 ? 2.0 * dot(mrow, E) / nn * mrow - E : -E;\n";
            b += "      " + t + " = " + Sample(g, types, n, "R") + "; }\n";
        }
        g.pads = 0;
        return true;
    default:
        g.error = std::string("instruction '") + (sh_OpInfo(in.op) ? sh_OpInfo(in.op)->name : "?") +
                  "' is not translated";
        return false;
    }
}

// Translates the whole program in order and stops at the first instruction it can't translate.
// Texture instructions append their own text; the others get an expression from Result and an
// assignment from Write.
bool Body(Gen& g, const uint8_t* types, const uint8_t* projected)
{
    const std::vector<ShInstr>& code = g.p.code;
    for (size_t i = 0; i < code.size(); i++) {
        const ShInstr& in = code[i];
        // A def makes no code here; sh_PixelGlsl collects those values separately.
        if (in.op == D3DSIO_NOP || in.op == D3DSIO_DEF)
            continue;
        const ShOpInfo* info = sh_OpInfo(in.op);
        if (info && info->tex) {
            if (!TextureInstr(g, in, types, projected))
                return false;
            continue;
        }
        std::string r0 = Result(g, in);
        if (r0.empty()) {
            g.error = std::string("instruction '") + (info ? info->name : "?") + "' is not translated";
            return false;
        }
        // The flag sits on the second instruction of a pair, so the first has to look ahead. Both
        // are written here, and the extra i++ keeps the second from being translated again.
        if (i + 1 < code.size() && code[i + 1].coissue) {
            const ShInstr& pair = code[i + 1];
            std::string r1 = Result(g, pair);
            if (r1.empty()) {
                g.error = "co-issued instruction is not translated";
                return false;
            }
            // The braces limit R0 and R1 to this pair, so the names can be used again by the next
            // instruction.
            g.body += "    { vec4 R0 = " + r0 + ";\n      vec4 R1 = " + r1 + ";\n";
            g.body += "  " + Write(g, in, "R0") + "  " + Write(g, pair, "R1") + "    }\n";
            i++;
            continue;
        }
        g.body += "    { vec4 R0 = " + r0 + ";\n  " + Write(g, in, "R0") + "    }\n";
    }
    return true;
}

// Returns -1 so that callers can report and leave in one statement. The message is cut to fit cap,
// and a null err or zero cap just drops it.
int Failed(const std::string& why, char* err, size_t cap)
{
    if (err && cap)
        snprintf(err, cap, "%s", why.c_str());
    return -1;
}

// GLSL 3.30 has no literal for infinity, so INF is made from its bits and zero inputs are tested
// for. Logp splits its input: 10 gives exponent 3, mantissa 1.25 and the full logarithm, about
// 3.32. Lit calls pow only for a positive base, since GLSL leaves other cases undefined.
const char* kVertexHelpers =
    "#define INF uintBitsToFloat(0x7F800000u)\n"
    "float Rcp(float x) { return x == 0.0 ? INF : (x == 1.0 ? 1.0 : 1.0 / x); }\n"
    "float Rsq(float x) { x = abs(x); return x == 0.0 ? INF : (x == 1.0 ? 1.0 : inversesqrt(x)); }\n"
    "float Log2(float x) { x = abs(x); return x == 0.0 ? -INF : log2(x); }\n"
    "vec4 Expp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }\n"
    "vec4 Logp(float x) {\n"
    "    x = abs(x);\n"
    "    if (x == 0.0) return vec4(-INF, 1.0, -INF, 1.0);\n"
    "    float e = floor(log2(x));\n"
    "    return vec4(e, x / exp2(e), log2(x), 1.0);\n"
    "}\n"
    "vec4 Lit(vec4 s) {\n"
    "    float p = clamp(s.w, -127.9961, 127.9961);\n"
    "    float d = max(s.x, 0.0);\n"
    "    float sp = s.x > 0.0 && s.y > 0.0 ? pow(s.y, p) : 0.0;\n"
    "    return vec4(1.0, d, sp, 1.0);\n"
    "}\n";

}  // namespace

// Builds a complete vertex shader around the translated body. The body comes first, so a failed
// translation leaves *out as it was.
int sh_VertexGlsl(const ShProgram& prog, const ShVertexEnv& env, std::string* out, char* err, size_t cap)
{
    if (prog.pixel)
        return Failed("not a vertex shader", err, cap);
    Gen g{prog, {}, {}};
    static const uint8_t none[SH_PS_TEXTURES] = {};
    if (!Body(g, none, nullptr))
        return Failed(g.error, err, cap);
    std::string& s = *out;
    s = "#version 330 core\n";
    // An attribute's location equals its register number. Registers missing from env.inputs get no
    // attribute and start as zero in main.
    for (int i = 0; i < SH_VS_INPUTS; i++)
        if (env.inputs & (1u << i))
            s += "layout(location = " + N(i) + ") in vec4 aV" + N(i) + ";\n";
    s += "uniform vec4 uC[" + N(SH_VS_CONSTS) + "];\nuniform vec2 uShift;\nuniform float uPointSize;\n";
    s += "uniform vec4 uClip[6];\nout float gl_ClipDistance[6];\n";
    // The colour outputs must carry the same qualifier as the inputs sh_PixelGlsl declares, or the
    // two shaders will not link, so both environments need the same flat setting.
    const char* fl = env.flat ? "flat " : "";
    s += std::string(fl) + "out vec4 vDiffuse;\n" + fl + "out vec4 vSpecular;\nout float vFog;\n";
    for (int i = 0; i < SH_VS_TEXOUT; i++)
        s += "out vec4 vTex" + N(i) + ";\n";
    s += kVertexHelpers;
    s += "vec4 cRel(int i) { return i >= 0 && i < " + N(SH_VS_CONSTS) + " ? uC[i] : vec4(0.0); }\n";
    s += "void main() {\n";
    for (int i = 0; i < SH_VS_TEMPS; i++)
        s += "    vec4 r" + N(i) + " = vec4(0.0);\n";
    for (int i = 0; i < SH_VS_INPUTS; i++)
        s += "    vec4 v" + N(i) + " = " + ((env.inputs & (1u << i)) ? "aV" + N(i) : std::string("vec4(0.0)")) +
             ";\n";
    s += "    int a0 = 0;\n";
    // The starting values stand when the program doesn't write a register: fog 1, the device's
    // point size and black colours.
    s += "    vec4 oPos = vec4(0.0), oFog = vec4(1.0), oPts = vec4(uPointSize), oD0 = vec4(0.0), oD1 = vec4(0.0);\n";
    for (int i = 0; i < SH_VS_TEXOUT; i++)
        s += "    vec4 oT" + N(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    s += g.body;
    s += "    vDiffuse = clamp(oD0, 0.0, 1.0);\n    vSpecular = clamp(oD1, 0.0, 1.0);\n    vFog = oFog.x;\n";
    for (int i = 0; i < SH_VS_TEXOUT; i++)
        s += "    vTex" + N(i) + " = oT" + N(i) + ";\n";
    s += "    gl_PointSize = oPts.x;\n";
    // User clip planes are in clip space here; the device enables the ones set.
    s += "    for (int i = 0; i < 6; i++)\n        gl_ClipDistance[i] = dot(oPos, uClip[i]);\n";
    // The shift is scaled by w so that it remains a constant offset after the perspective divide.
    // For depth, z = 0 gives -w and z = w gives w.
    s += "    gl_Position = vec4(oPos.x + oPos.w * uShift.x, -oPos.y + oPos.w * uShift.y, 2.0 * oPos.z - oPos.w,"
         " oPos.w);\n";
    s += "}\n";
    return 0;
}

// Sets bit n when stage n's texture is looked up. Pad rows, texcoord and texkill are left out
// because they use only the coordinates.
unsigned sh_PixelSamples(const ShProgram& prog)
{
    unsigned m = 0;
    for (const ShInstr& in : prog.code)
        if (in.op == D3DSIO_TEX || in.op == D3DSIO_TEXM3x2TEX || in.op == D3DSIO_TEXM3x3TEX ||
            in.op == D3DSIO_TEXM3x3VSPEC || in.op == D3DSIO_TEXM3x3SPEC || in.op == D3DSIO_TEXM3x3DIFF ||
            in.op == D3DSIO_TEXBEM || in.op == D3DSIO_TEXBEML || in.op == D3DSIO_TEXREG2AR ||
            in.op == D3DSIO_TEXREG2GB)
            m |= 1u << (in.dst.num & 3);
    return m;
}

// Covers every texture instruction, so its bits include those of sh_PixelSamples: a texcoord on
// stage 1 counts here but not there.
unsigned sh_PixelCoords(const ShProgram& prog)
{
    unsigned m = 0;
    for (const ShInstr& in : prog.code) {
        const ShOpInfo* info = sh_OpInfo(in.op);
        if (info && info->tex)
            m |= 1u << (in.dst.num & 3);
    }
    return m;
}

// Builds a complete pixel shader. The caller supplies the end: tailDecls must declare the output,
// and tailCode runs last in main with the shader's colour in col.
int sh_PixelGlsl(const ShProgram& prog, const ShPixelEnv& env, std::string* out, char* err, size_t cap)
{
    if (!prog.pixel)
        return Failed("not a pixel shader", err, cap);
    Gen g{prog, {}, {}};
    // Runs before any text is put together, because the checks and declarations below depend on
    // the pads and bump it leaves in g.
    if (!Body(g, env.texTypes, env.projected))
        return Failed(g.error, err, cap);
    if (g.pads)
        return Failed("texm3x pad rows without their last row", err, cap);
    for (const ShInstr& in : prog.code)
        if (in.op == D3DSIO_DEF && in.dst.num < SH_PS_CONSTS) {
            // When a register is defined twice, the later def wins. The range test above keeps the
            // number inside both arrays.
            g.defined[in.dst.num] = true;
            memcpy(g.defs[in.dst.num], in.def, sizeof(in.def));
        }
    // The reflecting instructions also read the coordinates of the two stages before theirs; the
    // pad rows there have set those bits, so the inputs are declared.
    unsigned coords = sh_PixelCoords(prog);
    std::string& s = *out;
    s = "#version 330 core\n";
    const char* fl = env.flat ? "flat " : "";
    s += std::string(fl) + "in vec4 vDiffuse;\n" + fl + "in vec4 vSpecular;\nin float vFog;\n";
    for (int i = 0; i < SH_PS_TEXTURES; i++) {
        if (coords & (1u << i))
            s += "in vec4 vTex" + N(i) + ";\n";
        if (env.texTypes[i])
            s += std::string("uniform ") + (env.texTypes[i] == 2 ? "samplerCube" : "sampler2D") + " uS" + N(i) + ";\n";
    }
    s += "uniform vec4 uPC[" + N(SH_PS_CONSTS) + "];\n";
    if (g.bump)
        s += "uniform vec4 uBump[8];\nuniform vec4 uBumpL[8];\n";  // every stage's, as the device sends them
    s += env.tailDecls;
    s += "void main() {\n";
    // Constants: def values where the shader has them, else what was set; both within -1..1.
    for (int i = 0; i < SH_PS_CONSTS; i++) {
        std::string v;
        if (g.defined[i]) {
            v = "vec4(";
            for (int k = 0; k < 4; k++)
                v += (k ? ", " : "") + FloatLit(g.defs[i][k]);
            v += ")";
        } else {
            v = "uPC[" + N(i) + "]";
        }
        // Every constant gets a clamped local under the name that Register produces, so the body
        // needn't know whether the value came from a def or a uniform.
        s += "    vec4 c" + N(i) + " = clamp(" + v + ", -1.0, 1.0);\n";
    }
    s += "    vec4 v0 = clamp(vDiffuse, 0.0, 1.0), v1 = clamp(vSpecular, 0.0, 1.0);\n";
    s += "    vec4 r0 = vec4(0.0), r1 = vec4(0.0);\n";
    s += "    vec4 t0 = vec4(0.0), t1 = vec4(0.0), t2 = vec4(0.0), t3 = vec4(0.0);\n";
    s += "    vec3 mrow = vec3(0.0);\n";
    s += g.body;
    // The clamp is applied to a copy, and tailCode works with col rather than r0.
    s += "    vec4 col = clamp(r0, 0.0, 1.0);\n";
    s += env.tailCode;
    s += "}\n";
    return 0;
}

// Collects the input registers used as sources, one bit each. The limit of 32 keeps the shift
// within the width of the mask.
uint32_t sh_VertexInputsRead(const ShProgram& prog)
{
    uint32_t m = 0;
    for (const ShInstr& in : prog.code)
        for (int k = 0; k < in.srcs; k++)
            if (in.src[k].type == D3DSPR_INPUT && in.src[k].num < 32)
                m |= 1u << in.src[k].num;
    return m;
}

// Translates a program on its own, without the device's current state. The vertex inputs come from
// the code itself, each sampled stage is taken as a 2D texture, and the pixel colour goes out as
// computed.
int sh_PlainGlsl(const ShProgram& prog, std::string* out, char* err, size_t cap)
{
    if (!prog.pixel)
        return sh_VertexGlsl(prog, ShVertexEnv{sh_VertexInputsRead(prog), 0}, out, err, cap);
    ShPixelEnv env{};
    unsigned samples = sh_PixelSamples(prog);
    for (int s = 0; s < SH_PS_TEXTURES; s++)
        env.texTypes[s] = (samples & (1u << s)) ? 1 : 0;
    env.tailDecls = "out vec4 oColour;\n";
    env.tailCode = "    oColour = col;\n";
    return sh_PixelGlsl(prog, env, out, err, cap);
}
