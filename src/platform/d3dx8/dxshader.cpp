// D3DX's shader assembler: vs.1.x / ps.1.x text into the device's token
// stream, through the token table of d3d8shader so the encoder and the
// device's decoder share one layout. The finished stream goes through the
// device's own check, so anything the assembler lets by that the device would
// refuse is still reported here, with its line.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8shader.h"
#include "platform/d3dx8/d3dx8.h"

namespace {

// The count starts at 1, so whoever receives a new Buffer already owns a reference and frees the
// object with one Release; it must come from new because the last Release deletes it.
class Buffer final : public ID3DXBuffer
{
public:
    // The vector zero-fills its bytes, so a fresh buffer reads as zeros until the holder writes to
    // it.
    explicit Buffer(DWORD bytes) : data_(bytes) {}
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    // An empty buffer answers nullptr, so a holder must look at the size before using the pointer.
    void* GetBufferPointer() override { return data_.empty() ? nullptr : data_.data(); }
    DWORD GetBufferSize() override { return (DWORD)data_.size(); }

private:
    std::vector<uint8_t> data_;
    ULONG refs_ = 1;
};

// The state of one assembly run, passed through every parsing step. Put keeps tokens and lineOf
// the same length, which lets a token index be turned back into a source line.
struct Asm
{
    // -1 until ParseVersion has run, then 0 for a vertex shader and 1 for a pixel shader. The
    // register and modifier rules test it as a flag, so no instruction may be parsed while it is
    // still -1.
    int pixel = -1;
    int major = 0, minor = 0;
    int line = 0;
    std::vector<DWORD> tokens;
    std::vector<int> lineOf;  // source line of each token
    std::string error;
};

// Keeps the first error only, since that one is closest to the cause. The constant false lets a
// parser report and give up in a single return statement.
bool Fail(Asm& a, const std::string& why)
{
    if (a.error.empty())
        a.error = "line " + std::to_string(a.line) + ": " + why;
    return false;
}

void Put(Asm& a, DWORD t)
{
    a.tokens.push_back(t);
    a.lineOf.push_back(a.line);
}

void SkipSpace(const std::string& s, size_t& i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        i++;
}

// Takes at most six digits, so the value stays within 999999 and cannot overflow. A seventh digit,
// or no digit at all, gives false; i has moved past whatever was read even then.
bool ReadNumber(const std::string& s, size_t& i, unsigned* out)
{
    size_t start = i;
    unsigned v = 0;
    while (i < s.size() && isdigit((unsigned char)s[i]) && i - start < 6)
        v = v * 10 + (unsigned)(s[i++] - '0');
    *out = v;
    return i > start && !(i < s.size() && isdigit((unsigned char)s[i]));
}

// A register name at s[i]: type, number and (vs constants) relative addressing.
bool ReadRegister(Asm& a, const std::string& s, size_t& i, uint8_t* type, unsigned* num, int* rel)
{
    *rel = 0;
    *num = 0;
    // Compares at the current i, which moves as prefixes are consumed. The names are lower case
    // because Assemble lowers each line first, so oPos arrives as "opos".
    auto starts = [&](const char* w) { return s.compare(i, strlen(w), w) == 0; };
    size_t from = i;
    // The three names without a digit share one register type and differ by number: 0 for opos, 1
    // for ofog, 2 for opts. They return at once because the number reading below would refuse
    // them.
    if (!a.pixel && starts("opos")) {
        *type = D3DSPR_RASTOUT, *num = 0, i += 4;
        return true;
    }
    if (!a.pixel && starts("ofog")) {
        *type = D3DSPR_RASTOUT, *num = 1, i += 4;
        return true;
    }
    if (!a.pixel && starts("opts")) {
        *type = D3DSPR_RASTOUT, *num = 2, i += 4;
        return true;
    }
    if (!a.pixel && starts("od"))
        *type = D3DSPR_ATTROUT, i += 2;
    else if (!a.pixel && starts("ot"))
        *type = D3DSPR_TEXCRDOUT, i += 2;
    else if (starts("r"))
        *type = D3DSPR_TEMP, i += 1;
    else if (starts("v"))
        *type = D3DSPR_INPUT, i += 1;
    else if (starts("c"))
        *type = D3DSPR_CONST, i += 1;
    else if (a.pixel && starts("t"))
        *type = D3DSPR_TEXTURE, i += 1;
    else if (!a.pixel && starts("a"))
        *type = D3DSPR_ADDR, i += 1;
    else
        return Fail(a, "unknown register '" + s.substr(from) + "'");
    if (*type == D3DSPR_CONST && i < s.size() && s[i] == '[') {
        // c[a0.x + n], c[n + a0.x] or c[a0.x]
        if (a.pixel)
            return Fail(a, "relative addressing in a pixel shader");
        i++;
        int sawA = 0;
        // Each turn reads one term, either a0.x or a number, and a '+' asks for another. "c[a0.x +
        // 5]" leaves num 5 and sawA 1, while "c[a0.x]" keeps the 0 set at the top.
        while (true) {
            SkipSpace(s, i);
            if (s.compare(i, 4, "a0.x") == 0) {
                i += 4;
                sawA++;
            } else if (!ReadNumber(s, i, num)) {
                return Fail(a, "malformed relative register '" + s.substr(from) + "'");
            }
            SkipSpace(s, i);
            if (i < s.size() && s[i] == '+') {
                i++;
                continue;
            }
            if (i < s.size() && s[i] == ']') {
                i++;
                break;
            }
            return Fail(a, "malformed relative register '" + s.substr(from) + "'");
        }
        // Brackets are only for relative addressing: "c[5]" ends with sawA 0 and is refused, as is
        // a second a0.x.
        if (sawA != 1)
            return Fail(a, "a relative register names a0.x once");
        *rel = 1;
    } else if (!ReadNumber(s, i, num)) {
        return Fail(a, "register without a number '" + s.substr(from) + "'");
    }
    // The limit comes from the shared register table and depends on the shader kind. Valid numbers
    // are 0 to count - 1, and for a relative register only the constant offset is tested.
    const ShRegInfo& r = sh_RegInfo(*type);
    unsigned count = a.pixel ? r.psCount : r.vsCount;
    if (*num >= count)
        return Fail(a, "register '" + s.substr(from, i - from) + "' out of range");
    return true;
}

// Position and colour letters are interchangeable, so ".rgb" and ".xyz" mean the same. Callers
// rely on -1 for any other character.
int Component(char c)
{
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
    }
}

bool ParseDst(Asm& a, const std::string& s, uint8_t* type, unsigned* num, unsigned* mask)
{
    size_t i = 0;
    int rel = 0;
    if (!ReadRegister(a, s, i, type, num, &rel))
        return false;
    if (rel)
        return Fail(a, "a destination cannot be relative");
    *mask = 0xF;
    if (i < s.size() && s[i] == '.') {
        i++;
        *mask = 0;
        int last = -1;
        for (; i < s.size() && isalpha((unsigned char)s[i]); i++) {
            int c = Component(s[i]);
            // Letters must come in rising order without repeats: ".xzw" gives mask 0xD, ".zx"
            // fails. As last starts at -1, this test also catches the -1 of an unknown letter
            // before it could be used as a shift count.
            if (c <= last)
                return Fail(a, "malformed write mask '" + s + "'");
            *mask |= 1u << c;
            last = c;
        }
        // A dot with no letters after it would leave an empty mask.
        if (!*mask)
            return Fail(a, "malformed write mask '" + s + "'");
    }
    if (i != s.size())
        return Fail(a, "unexpected '" + s.substr(i) + "' after the destination");
    return true;
}

// Reads an optional "1-" or "-", the register, then suffixes and a swizzle in either order, so
// "r0_bx2.a" and "r0.a_bx2" give the same token.
bool ParseSrc(Asm& a, const std::string& s, DWORD* out)
{
    size_t i = 0;
    int neg = 0, comp = 0, bx2 = 0, bias = 0;
    if (s.compare(0, 2, "1-") == 0) {
        comp = 1;
        i = 2;
        SkipSpace(s, i);
    } else if (!s.empty() && s[0] == '-') {
        neg = 1;
        i = 1;
        SkipSpace(s, i);
    }
    uint8_t type;
    unsigned num;
    int rel;
    if (!ReadRegister(a, s, i, &type, &num, &rel))
        return false;
    // Two bits for each component, x lowest: 0xE4 is 11 10 01 00, which reads x, y, z, w
    // unchanged.
    unsigned swz = 0xE4;
    int sawSwizzle = 0;
    while (i < s.size()) {
        if (s.compare(i, 4, "_bx2") == 0 && !bx2) {
            bx2 = 1, i += 4;
        } else if (s.compare(i, 5, "_bias") == 0 && !bias) {
            bias = 1, i += 5;
        } else if (s[i] == '.' && !sawSwizzle) {
            sawSwizzle = 1;
            i++;
            int c[4], n = 0;
            while (i < s.size() && n < 4 && Component(s[i]) >= 0)
                c[n++] = Component(s[i++]);
            if (n == 0)
                return Fail(a, "malformed swizzle '" + s + "'");
            // Fewer than four letters: the last repeats.
            swz = 0;
            // For ".xy" the selectors become 0, 1, 1, 1, which packs to 0x54; a single ".w" gives
            // 0xFF.
            for (int k = 0; k < 4; k++)
                swz |= (unsigned)c[k < n ? k : n - 1] << (2 * k);
        } else {
            return Fail(a, "unexpected '" + s.substr(i) + "' in a source");
        }
    }
    // The token has one modifier field, so only negation can join _bx2 or _bias, through their own
    // negated codes. "1-" stands alone.
    if ((bx2 && bias) || (comp && (bx2 || bias || neg)))
        return Fail(a, "source modifiers that do not combine in '" + s + "'");
    if (!a.pixel && (comp || bx2 || bias))
        return Fail(a, "source modifier of a pixel shader in a vertex shader: '" + s + "'");
    unsigned mod = comp ? D3DSPSM_COMP
                   : bx2 ? (neg ? D3DSPSM_SIGNNEG : D3DSPSM_SIGN)
                   : bias ? (neg ? D3DSPSM_BIASNEG : D3DSPSM_BIAS)
                          : (neg ? D3DSPSM_NEG : D3DSPSM_NONE);
    *out = sh_SrcToken(type, num, swz, mod, rel);
    return true;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isspace((unsigned char)s[b]))
        b++;
    while (e > b && isspace((unsigned char)s[e - 1]))
        e--;
    return s.substr(b, e - b);
}

// Empty pieces are kept, so "r0,,r1" counts as three parameters and the empty one is refused when
// it is parsed. The loop runs one step past the end to push the last piece.
std::vector<std::string> SplitParams(const std::string& s)
{
    std::vector<std::string> out;
    size_t b = 0;
    for (size_t i = 0; i <= s.size(); i++)
        if (i == s.size() || s[i] == ',') {
            out.push_back(Trim(s.substr(b, i - b)));
            b = i + 1;
        }
    return out;
}

// Sets the shader kind that later parsing depends on and writes the first token. Minor versions up
// to 3 pass for ps and up to 1 for vs, so ps.1.4 is refused.
bool ParseVersion(Asm& a, const std::string& s)
{
    // "vs.1.1" or "vs_1_1"
    if (s.size() != 6 || (s.compare(0, 2, "vs") != 0 && s.compare(0, 2, "ps") != 0) || s[2] != s[4] ||
        (s[2] != '.' && s[2] != '_') || !isdigit((unsigned char)s[3]) || !isdigit((unsigned char)s[5]))
        return Fail(a, "expected a version (vs.1.1 or ps.1.1) before the first instruction");
    a.pixel = s[0] == 'p';
    a.major = s[3] - '0';
    a.minor = s[5] - '0';
    if (a.major != 1 || a.minor > (a.pixel ? 3 : 1))
        return Fail(a, "version '" + s + "' is not assembled here");
    Put(a, sh_VersionToken(a.pixel, a.major, a.minor));
    return true;
}

bool ParseFloat(Asm& a, const std::string& s, float* out)
{
    // Needed because strtof on an empty string stops at its terminator, which the test below would
    // take for a fully read value of 0.
    if (s.empty())
        return Fail(a, "missing value in def");
    char* end = nullptr;
    *out = strtof(s.c_str(), &end);
    if (!end || *end)
        return Fail(a, "malformed value '" + s + "' in def");
    return true;
}

// Expects a trimmed, lower-case, non-empty line. Tokens go out in stream order: instruction,
// destination, sources, then the four values of a def.
bool ParseInstruction(Asm& a, std::string s)
{
    int coissue = 0;
    if (s[0] == '+') {
        coissue = 1;
        s = Trim(s.substr(1));
    }
    size_t i = 0;
    while (i < s.size() && (isalnum((unsigned char)s[i]) || s[i] == '_'))
        i++;
    std::string word = s.substr(0, i);
    size_t us = word.find('_');
    std::string name = word.substr(0, us);
    const ShOpInfo* info = sh_OpByName(name.c_str(), name.size());
    if (!info || !(a.pixel ? info->ps : info->vs))
        return Fail(a, "unknown instruction '" + name + "'");
    int sat = 0, shift = 0;
    // Walks the suffixes one underscore at a time: "mul_x2_sat" has the name "mul", then "_x2" and
    // "_sat". At most one saturate and one shift are taken; shift is a power of two, so _x4 is 2
    // and _d2 is -1.
    while (us != std::string::npos) {
        size_t next = word.find('_', us + 1);
        std::string m = word.substr(us, next == std::string::npos ? std::string::npos : next - us);
        if (m == "_sat" && !sat)
            sat = 1;
        else if (m == "_x2" && !shift)
            shift = 1;
        else if (m == "_x4" && !shift)
            shift = 2;
        else if (m == "_d2" && !shift)
            shift = -1;
        else
            return Fail(a, "unknown instruction modifier '" + m + "'");
        us = next;
    }
    if ((sat || shift) && !a.pixel)
        return Fail(a, "instruction modifiers are for pixel shaders");
    std::string rest = Trim(s.substr(i));
    if (i < s.size() && !isspace((unsigned char)s[i]) && !rest.empty())
        return Fail(a, "unexpected '" + rest + "' after '" + word + "'");
    // SplitParams would return one empty piece for an empty string, so an instruction without
    // parameters needs its own empty list.
    std::vector<std::string> params = rest.empty() ? std::vector<std::string>{} : SplitParams(rest);
    // The four floats of a def are added here because they are neither destination nor source
    // registers.
    size_t want = (size_t)info->dst + info->srcs + (info->op == D3DSIO_DEF ? 4 : 0);
    if (params.size() != want)
        return Fail(a, "'" + name + "' takes " + std::to_string(want) + " parameters, not " +
                           std::to_string(params.size()));
    Put(a, sh_InstrToken(info->op, coissue));
    size_t p = 0;
    if (info->dst) {
        uint8_t type;
        unsigned num, mask;
        if (!ParseDst(a, params[p++], &type, &num, &mask))
            return false;
        Put(a, sh_DstToken(type, num, mask, sat, shift));
    }
    for (int k = 0; k < info->srcs; k++) {
        DWORD t;
        if (!ParseSrc(a, params[p++], &t))
            return false;
        Put(a, t);
    }
    if (info->op == D3DSIO_DEF)
        for (int k = 0; k < 4; k++) {
            float f;
            if (!ParseFloat(a, params[p++], &f))
                return false;
            DWORD bits;
            // The stream carries the raw bits of the float, not a converted integer: 1.0 goes out
            // as 0x3F800000.
            memcpy(&bits, &f, 4);
            Put(a, bits);
        }
    return true;
}

// Works line by line on a counted text that needs no terminator. The first line left after
// comments and blanks are dropped must be the version, and each later one holds one instruction.
bool Assemble(Asm& a, const char* text, size_t bytes)
{
    size_t pos = 0;
    while (pos < bytes) {
        size_t end = pos;
        while (end < bytes && text[end] != '\n')
            end++;
        a.line++;
        std::string raw(text + pos, end - pos);
        pos = end + 1;
        // Tested before comments are cut, so a NUL fails there too. The given length must
        // therefore leave out a string's terminator.
        if (raw.find('\0') != std::string::npos)
            return Fail(a, "NUL inside the text");
        size_t cut = raw.find(';');
        size_t slashes = raw.find("//");
        // Whichever comment mark comes first wins. A mark that is not found is npos, the largest
        // value, so with neither present the whole line is kept.
        if (slashes < cut)
            cut = slashes;
        std::string s = Trim(raw.substr(0, cut));
        for (char& c : s)
            c = (char)tolower((unsigned char)c);
        if (s.empty())
            continue;
        if (a.pixel < 0) {
            if (!ParseVersion(a, s))
                return false;
        } else if (!ParseInstruction(a, s)) {
            return false;
        }
    }
    if (a.pixel < 0)
        return Fail(a, "no version (vs.1.1 or ps.1.1) in the text");
    Put(a, D3DSIO_END);
    char why[160];
    // Runs after the end token is in place, so the check sees the complete stream.
    if (!sh_Check(a.tokens.data(), a.tokens.size(), nullptr, why, sizeof(why))) {
        // "token N: reason": name the line that token came from.
        size_t at = strtoul(why + 6, nullptr, 10);
        // Fail prefixes a.line, so it is moved back from the last line read to the one that
        // produced the token; an index beyond the list leaves it as it was.
        a.line = at < a.lineOf.size() ? a.lineOf[at] : a.line;
        const char* reason = strchr(why, ':');
        return Fail(a, reason ? reason + 2 : why);
    }
    return true;
}

// The terminator is copied and counted in the buffer's size, so the text can be read as a C
// string.
ID3DXBuffer* TextBuffer(const std::string& s)
{
    Buffer* b = new Buffer((DWORD)s.size() + 1);
    memcpy(b->GetBufferPointer(), s.c_str(), s.size() + 1);
    return b;
}

}  // namespace

HRESULT D3DXCreateBuffer(DWORD bytes, ID3DXBuffer** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = new Buffer(bytes);
    return D3D_OK;
}

HRESULT D3DXAssembleShader(const void* src, UINT bytes, DWORD flags, ID3DXBuffer** constants,
    ID3DXBuffer** shader, ID3DXBuffer** errors)
{
    (void)flags;
    // Outputs are cleared before any check, so a failed call leaves no stale pointers. constants
    // stays null even on success: def values remain in the token stream.
    if (constants)
        *constants = nullptr;
    if (shader)
        *shader = nullptr;
    if (errors)
        *errors = nullptr;
    // This refusal leaves no error text; errors is filled only when the assembly itself fails, and
    // the caller then owns that buffer.
    if (!src || !shader)
        return D3DERR_INVALIDCALL;
    Asm a;
    if (!Assemble(a, (const char*)src, bytes)) {
        if (errors)
            *errors = TextBuffer(a.error + "\n");
        return D3DERR_INVALIDCALL;
    }
    Buffer* b = new Buffer((DWORD)(a.tokens.size() * 4));
    memcpy(b->GetBufferPointer(), a.tokens.data(), a.tokens.size() * 4);
    *shader = b;
    return D3D_OK;
}
