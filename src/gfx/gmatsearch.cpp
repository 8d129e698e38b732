// The stage-pipeline search: three generators propose blend factors and
// stage operations in a fixed order of preference; each candidate is applied
// to the device with the material's textures bound and ValidateDevice
// decides. Drivers known to answer wrongly get fixed answers from the forced
// rows of their vendor workarounds. Runs only when a material with a new key
// is made, normally while a mission loads.
#include <cstring>

#include "gfx/gmat.h"

// A texture argument that means TEXTURE on stage 0 and CURRENT later on.
enum : uint32_t { OWN = 0x40, OWN_AR = 0x40 | 0x20 };  // 0x20: ALPHAREPLICATE

// The texture and CURRENT arguments may be written as OWN, which is settled only when the row is
// written for a particular stage. A select operation ignores its other argument, so several rows
// of one mode can give the same result and differ only in the form the device is asked to accept.
struct GenRow
{
    uint32_t op, arg1, arg2;
};

struct GenMode
{
    int32_t mode;
    const GenRow* rows;
    int count;
};

// Expands to two values, the array and its length, so it fills two initialiser fields or two call
// arguments. It needs a real array: a pointer would give a wrong count.
#define ROWS(a) a, (int)(sizeof(a) / sizeof(a[0]))

enum : uint32_t {
    DIF = D3DTA_DIFFUSE,
    CUR = D3DTA_CURRENT,
    TEX = D3DTA_TEXTURE,
    TF = D3DTA_TFACTOR,
    SEL1 = D3DTOP_SELECTARG1,
    SEL2 = D3DTOP_SELECTARG2,
    MOD = D3DTOP_MODULATE,
    MOD2 = D3DTOP_MODULATE2X,
    ADD = D3DTOP_ADD,
    SUB = D3DTOP_SUBTRACT,
    DOT3 = D3DTOP_DOTPRODUCT3,
};

// ---- blend kinds ------------------------------------------------------------------------------
struct BlendRow
{
    int32_t src, dest, enable;
};
// Indexed directly by blend kind, so the position of a row is its meaning: kind 1 is ordinary
// alpha blending, SRCALPHA with INVSRCALPHA. Rows must not be reordered.
static const BlendRow kBlendOne[14] = {
    {D3DBLEND_ONE, D3DBLEND_ZERO, 0},           {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1},
    {D3DBLEND_ONE, D3DBLEND_ONE, 1},            {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA, 1},
    {D3DBLEND_DESTCOLOR, D3DBLEND_ONE, 1},      {D3DBLEND_SRCALPHA, D3DBLEND_ZERO, 1},
    {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 1},      {D3DBLEND_ZERO, D3DBLEND_ONE, 1},
    {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, 1}, {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, 1},
    {D3DBLEND_SRCCOLOR, D3DBLEND_ONE, 1},       {D3DBLEND_ONE, D3DBLEND_SRCALPHA, 1},
    {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, 1},    {D3DBLEND_SRCALPHA, D3DBLEND_SRCCOLOR, 1},
};
// Kind 2 (additive) falls back to weaker forms on cards without ONE/ONE.
static const BlendRow kBlendAdd[3] = {
    {D3DBLEND_ONE, D3DBLEND_ONE, 1},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1},
};

int gmat_GenBlend(int32_t arg, StagePipeline* b, int n)
{
    // Only the low four bits count: 0x432 gives kind 2, whose three permutations are n = 0, 1 and
    // 2, with the last reported at n = 2.
    int kind = arg & 15;
    const BlendRow* row = nullptr;
    int count = 1;
    if (kind == 2) {
        count = 3;
        if (n >= 0 && n < count)
            row = &kBlendAdd[n];
    } else if (kind < 14 && n == 0) {
        row = &kBlendOne[kind];
    }
    // Kinds 14 and 15 have no row. They leave the blend words as they were and count as a single
    // permutation, so a search still moves on.
    if (row) {
        b->word[SP_SRCBLEND] = row->src;
        b->word[SP_DESTBLEND] = row->dest;
        b->word[SP_BLENDENABLE] = row->enable;
    }
    return n >= count - 1;
}

// ---- alpha and colour modes ---------------------------------------------------------------------
static const GenRow kAlphaMinus1[] = {{SEL1, CUR, DIF}, {SEL2, DIF, CUR}};
static const GenRow kAlpha00[] = {{SEL2, DIF, TF}, {SEL2, DIF, DIF}, {SEL1, DIF, DIF}, {SEL1, OWN, DIF}};
static const GenRow kAlpha10[] = {{SEL2, DIF, TF}, {SEL2, DIF, DIF}, {SEL1, DIF, DIF}};
// All three rows yield the diffuse alpha; only the operation and the unused argument change.
static const GenRow kAlpha20[] = {{SEL2, OWN, DIF}, {SEL2, DIF, DIF}, {SEL1, DIF, DIF}};
// All four rows yield the stage's own alpha, so falling back here never changes the look.
static const GenRow kAlpha30[] = {{SEL1, OWN, CUR}, {SEL2, CUR, OWN}, {SEL2, DIF, OWN}, {SEL1, OWN, DIF}};
static const GenRow kAlpha40[] = {{MOD, OWN, TF}, {MOD, TF, OWN}, {MOD, DIF, OWN}, {MOD, OWN, DIF}};
// The first two rows multiply own alpha by diffuse. The last two give up the diffuse factor and
// keep own alpha alone.
static const GenRow kAlpha50[] = {{MOD, OWN, DIF}, {MOD, DIF, OWN}, {SEL2, DIF, OWN}, {SEL1, OWN, DIF}};
// Names TEXTURE outright instead of OWN, so on stage 1 it reads that stage's texture where mode
// 0x30 would read CURRENT.
static const GenRow kAlpha60[] = {{SEL1, TEX, CUR}, {SEL2, CUR, TEX}, {SEL2, DIF, TEX}, {SEL1, TEX, DIF}};
static const GenRow kAlphaD0[] = {{ADD, DIF, TEX}, {ADD, TEX, DIF}};
// Subtraction is argument 1 minus argument 2, so there is no swapped row as there is for the modes
// that add or multiply.
static const GenRow kAlphaE0[] = {{SUB, CUR, TEX}};
static const GenRow kAlphaF0[] = {{MOD, CUR, TEX}, {MOD, TEX, CUR}};
static const GenMode kAlphaModes[] = {
    {0x00, ROWS(kAlpha00)}, {0x10, ROWS(kAlpha10)}, {0x20, ROWS(kAlpha20)}, {0x30, ROWS(kAlpha30)},
    {0x40, ROWS(kAlpha40)}, {0x50, ROWS(kAlpha50)}, {0x60, ROWS(kAlpha60)}, {0xD0, ROWS(kAlphaD0)},
    {0xE0, ROWS(kAlphaE0)}, {0xF0, ROWS(kAlphaF0)},
};

static const GenRow kColourMinus1[] = {{SEL1, CUR, DIF}, {SEL2, DIF, CUR}};
static const GenRow kColourAlphaSquared[] = {{MOD, TEX, TEX | (uint32_t)D3DTA_ALPHAREPLICATE}};
static const GenRow kColour100[] = {{SEL1, TF, DIF}, {SEL2, DIF, TF}};
// The first four rows all yield plain diffuse. From the fifth on the result itself changes:
// diffuse squared, then diffuse times the texture factor, then diffuse times the texture.
static const GenRow kColour200[] = {{SEL2, TF, DIF},  {SEL1, DIF, TF},  {SEL1, DIF, DIF},
                                    {SEL2, DIF, DIF}, {MOD, DIF, DIF},  {MOD, DIF, TF},
                                    {MOD, TF, DIF},   {MOD, DIF, TEX},  {MOD, TEX, DIF}};
static const GenRow kColour300[] = {{MOD2, DIF, TF}, {MOD2, TF, DIF}};
// Four ways to pass the own colour through unchanged, then products with the texture factor or
// with diffuse as weaker substitutes.
static const GenRow kColour400[] = {{SEL1, OWN, CUR}, {SEL2, CUR, OWN}, {SEL1, OWN, DIF}, {SEL2, DIF, OWN},
                                    {MOD, TF, OWN},   {MOD, OWN, TF},   {MOD, DIF, OWN},  {MOD, OWN, DIF}};
static const GenRow kColour500[] = {{MOD2, OWN, TF}, {MOD2, TF, OWN}};
static const GenRow kColour600[] = {{MOD2, OWN, DIF}, {MOD2, DIF, OWN}};
static const GenRow kColour700[] = {{MOD, OWN_AR, DIF}, {MOD, DIF, OWN_AR}};
static const GenRow kColour800[] = {{DOT3, OWN, TF}, {DOT3, TF, OWN}};
static const GenRow kColour900[] = {{DOT3, OWN, DIF}, {DOT3, DIF, OWN}};
static const GenRow kColourD00[] = {{ADD, DIF, TEX}, {ADD, TEX, DIF}};
static const GenRow kColourE00[] = {{SUB, CUR, TEX}};
static const GenRow kColourF00[] = {{MOD2, CUR, TEX}, {MOD2, TEX, CUR}};
static const GenRow kColour1000[] = {{MOD, CUR, CUR}};
static const GenRow kColour2000[] = {{MOD2, OWN, OWN_AR}};
// Modes are matched whole after masking with 0x3F00, so 0x1000 finds its row but a combination
// such as 0x1400 finds none.
static const GenMode kColourModes[] = {
    {0x100, ROWS(kColour100)}, {0x200, ROWS(kColour200)}, {0x300, ROWS(kColour300)},
    {0x400, ROWS(kColour400)}, {0x500, ROWS(kColour500)}, {0x600, ROWS(kColour600)},
    {0x700, ROWS(kColour700)}, {0x800, ROWS(kColour800)}, {0x900, ROWS(kColour900)},
    {0xD00, ROWS(kColourD00)}, {0xE00, ROWS(kColourE00)}, {0xF00, ROWS(kColourF00)},
    {0x1000, ROWS(kColour1000)}, {0x2000, ROWS(kColour2000)},
};

// NULL for a mode that isn't listed; the generators then keep their null rows and WriteRow treats
// that as one empty permutation.
static const GenMode* FindMode(const GenMode* modes, int count, int32_t mode)
{
    for (int i = 0; i < count; i++)
        if (modes[i].mode == mode)
            return &modes[i];
    return nullptr;
}

// Replaces the OWN marker and keeps ALPHAREPLICATE: OWN_AR is 0x60, which with TEXTURE (2) as the
// own operand becomes 0x22. Arguments without the marker pass through untouched.
static uint32_t ResolveArg(uint32_t a, uint32_t own)
{
    return (a & OWN) ? (own | (a & D3DTA_ALPHAREPLICATE)) : a;
}

// Writes row n of the rows into three words from `op`; a mode without rows
// has one permutation that writes nothing.
static int WriteRow(const GenRow* rows, int count, int n, int32_t* op, uint32_t own)
{
    if (!rows)
        return 1;
    if (n >= 0 && n < count) {
        op[0] = (int32_t)rows[n].op;
        op[1] = (int32_t)ResolveArg(rows[n].arg1, own);
        op[2] = (int32_t)ResolveArg(rows[n].arg2, own);
    }
    return n >= count - 1;
}

int gmat_GenAlpha(int32_t arg, StagePipeline* b, int stage, int n)
{
    // Reporting "last" lets a search step past a bad stage. Without this check stage 4 would start
    // at word 40 and overwrite SP_CODE and the shader words.
    if (stage < 0 || stage > 3)
        return 1;
    int32_t* w = gmat_StageWords(b, stage);
    // A negative argument takes its own operand from the texture on every stage.
    uint32_t own = (stage == 0 || arg < 0) ? TEX : CUR;
    const GenRow* rows = nullptr;
    int count = 1;
    // Must come before the table lookup: -1 & 0xF0 is 0xF0, which would pick the multiply mode
    // instead of passing CURRENT through.
    if (arg == -1) {
        rows = kAlphaMinus1;
        count = 2;
    } else if (const GenMode* m = FindMode(ROWS(kAlphaModes), arg & 0xF0)) {
        rows = m->rows;
        count = m->count;
    }
    // ALPHAOP, ALPHAARG1, ALPHAARG2 are not adjacent: ARG0 sits between.
    int32_t words[3] = {w[ST_ALPHAOP], w[ST_ALPHAARG1], w[ST_ALPHAARG2]};
    // The words were loaded from the block first, so when no row is written the old values go back
    // unchanged.
    int last = WriteRow(rows, count, n, words, own);
    w[ST_ALPHAOP] = words[0];
    w[ST_ALPHAARG1] = words[1];
    w[ST_ALPHAARG2] = words[2];
    return last;
}

int gmat_GenColour(int32_t arg, StagePipeline* b, int stage, int n)
{
    if (stage < 0 || stage > 3)
        return 1;
    int32_t* w = gmat_StageWords(b, stage);
    uint32_t own = stage == 0 ? TEX : CUR;
    const GenRow* rows = nullptr;
    int count = 1;
    if (arg == -1) {
        rows = kColourMinus1;
        // Compared as a whole value, because its mode bits under 0x3F00 are zero and the table
        // would find nothing. The single row fits the count of 1 set above.
        count = 2;
    } else if ((uint32_t)arg == 0x80000001u) {
        rows = kColourAlphaSquared;
    } else if (const GenMode* m = FindMode(ROWS(kColourModes), arg & 0x3F00)) {
        rows = m->rows;
        count = m->count;
    }
    int32_t words[3] = {w[ST_COLOROP], w[ST_COLORARG1], w[ST_COLORARG2]};
    int last = WriteRow(rows, count, n, words, own);
    w[ST_COLOROP] = words[0];
    w[ST_COLORARG1] = words[1];
    w[ST_COLORARG2] = words[2];
    return last;
}

// ---- the search engine ----------------------------------------------------------------------------
enum GenKind { GEN_BLEND, GEN_ALPHA, GEN_COLOUR };

struct Level
{
    GenKind kind;
    int32_t arg;
    int stage;
};

// Enough for one blend level plus alpha and colour on three stages. At four bits a level, seven
// levels take 28 bits and still fit the 32-bit code.
enum { MAX_LEVELS = 7 };

// Levels run from outermost to innermost, and the innermost changes fastest in a search. Level
// order therefore decides which fallback is tried first, and also the layout of the code word.
struct Plan
{
    Level level[MAX_LEVELS];
    int count;
    int stages;
};

static int RunLevel(const Level& l, StagePipeline* b, int n)
{
    switch (l.kind) {
    case GEN_BLEND:
        return gmat_GenBlend(l.arg, b, n);
    case GEN_ALPHA:
        return gmat_GenAlpha(l.arg, b, l.stage, n);
    default:
        return gmat_GenColour(l.arg, b, l.stage, n);
    }
}

// Writes the candidate with permutation numbers n (outermost first); fills
// `last` with what each generator reported when it is given.
static void Build(const Plan& p, StagePipeline* b, const int* n, int* last)
{
    // Each level adds one hex digit, outermost highest: permutations 1, 0, 2 give 0x102. The
    // longest row list has nine entries, so a digit is always enough.
    int32_t code = 0;
    for (int i = 0; i < p.count; i++) {
        int l = RunLevel(p.level[i], b, n[i]);
        if (last)
            last[i] = l;
        code = (int32_t)((uint32_t)code << 4 | (uint32_t)(n[i] & 15));
    }
    b->word[SP_STAGES] = p.stages;
    b->word[SP_CODE] = code;
}

// The permutation numbers a forced code gives a plan (innermost in the low
// bits).
static void Decode(const Plan& p, uint32_t code, int* n)
{
    // Undoes the packing in Build: for a three-level plan 0x102 gives 1, 0, 2. Digits above the
    // plan's levels are ignored.
    for (int i = p.count - 1; i >= 0; i--) {
        n[i] = (int)(code & 15);
        code >>= 4;
    }
}

enum Accept { ACCEPT_ANY_PASSES, ACCEPT_ONE_PASS };

struct Rules
{
    Accept accept;
    int resendEach;  // mark the shadow for a full resend before each candidate
    int refuseCurrentColour;  // refuse stage-1 COLORARG1 = CURRENT
    int refuseCurrentAlpha;  // refuse stage-1 ALPHAARG1 = CURRENT
};

// The argument checks come first and refuse a candidate without touching the device. A candidate
// that gets past them is applied before it is judged, so it stays applied whatever the answer.
static int Validates(const StagePipeline* b, const Rules& r)
{
    const int32_t* s1 = &b->word[SP_STAGE0 + 9];
    if (r.refuseCurrentColour && s1[ST_COLORARG1] == (int32_t)D3DTA_CURRENT)
        return 0;
    if (r.refuseCurrentAlpha && s1[ST_ALPHAARG1] == (int32_t)D3DTA_CURRENT)
        return 0;
    if (r.resendEach)
        Ghw.m_ResendAll = 1;
    gmat_ApplyBlock(b, Ghw.m_Workarounds.resendBlend);
    IDirect3DDevice8* d = ghw_GetDevice();
    DWORD passes = 0;
    // With no device every candidate fails, so a search runs to its end and its caller takes a
    // fallback.
    if (!d || d->ValidateDevice(&passes) != D3D_OK)
        return 0;
    // ValidateDevice can succeed while reporting that several passes are needed; ACCEPT_ONE_PASS
    // turns such a candidate down.
    return r.accept == ACCEPT_ANY_PASSES || passes == 1;
}

// Tries every candidate of the plan in order; 1 with the block holding the
// first one that validates, else 0.
static int Search(const Plan& p, StagePipeline* b, const Rules& r)
{
    // Works like an odometer. For key 0x432 the levels have 3, 4 and 8 permutations, so at most 96
    // candidates are tried: 0,0,0 to 0,0,7, then 0,1,0 and so on.
    int n[MAX_LEVELS] = {0}, last[MAX_LEVELS] = {0};
    for (;;) {
        Build(p, b, n, last);
        if (Validates(b, r))
            return 1;
        int i = p.count - 1;
        // Finds the innermost level that still has permutations left, from what the generators
        // reported in this very Build.
        while (i >= 0 && last[i])
            i--;
        // Every level is at its end. The block now holds the last candidate tried, not the first,
        // so callers must build their fallback anew.
        if (i < 0)
            return 0;
        // The levels inside the advanced one start over, so that every combination is visited
        // once.
        n[i]++;
        for (int j = i + 1; j < p.count; j++)
            n[j] = 0;
    }
}

// The plan's permutation 0, applied, taken whatever the device thinks.
static void TakeFirst(const Plan& p, StagePipeline* b)
{
    int n[MAX_LEVELS] = {0};
    Build(p, b, n, nullptr);
    gmat_ApplyBlock(b, Ghw.m_Workarounds.resendBlend);
}

// No validation here: the row's answer stands in for the device's.
static void TakeForced(const Plan& p, StagePipeline* b, int32_t code)
{
    int n[MAX_LEVELS] = {0};
    Decode(p, (uint32_t)code, n);
    Build(p, b, n, nullptr);
    gmat_ApplyBlock(b, Ghw.m_Workarounds.resendBlend);
    // Build repacks only the digits the plan has levels for; this keeps the row's code in full.
    b->word[SP_CODE] = code;
}

// kind "S" for one-texture rows, "DC" and "DS" for two-texture rows.
static const GhwForcedPerm* FindForced(int twoTexture, int32_t key)
{
    const GhwWorkarounds& wa = Ghw.m_Workarounds;
    if (!wa.forcedPerms)
        return nullptr;
    for (int i = 0; i < wa.forcedPermCount; i++) {
        const GhwForcedPerm& row = wa.forcedPerms[i];
        // A key of -1 ends the table even before the stated count is reached.
        if (row.key == -1)
            break;
        // Only the first letter is compared, so both two-texture kinds pass and the caller tells
        // them apart by the second. Among matching rows the first wins.
        if (!row.kind || (row.kind[0] == 'D') != (twoTexture != 0))
            continue;
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

static Level Blend(int32_t arg)
{
    return Level{GEN_BLEND, arg, 0};
}

static Level Alpha(int32_t arg, int stage)
{
    return Level{GEN_ALPHA, arg, stage};
}

static Level Colour(int32_t arg, int stage)
{
    return Level{GEN_COLOUR, arg, stage};
}

// ---- one texture -----------------------------------------------------------------------------------
static StagePipeline s_oneBlock;

const StagePipeline* gmat_SearchOne(uint32_t flagWord)
{
    const int32_t s = (int32_t)(flagWord & GMAT_KEY_MASK);
    // The added bit lies outside the masks the generators use, so f and s select the same rows.
    const int32_t f = s | (int32_t)GMAT_SEARCHED;
    StagePipeline* b = &s_oneBlock;
    // Colour is innermost, so all colour forms are tried before the alpha form changes, and the
    // blend gives way last.
    const Plan plan = {{Blend(f), Alpha(f, 0), Colour(s, 0)}, 3, 1};
    if (const GhwForcedPerm* row = FindForced(0, s)) {
        ghw_Log("Forced Permutation Match S\n");
        TakeForced(plan, b, row->code);
        return b;
    }
    // Modes without rows write nothing, so words left from an earlier search would otherwise show
    // up in this block. The block is static, and the next call overwrites what was returned.
    memset(b, 0, sizeof(*b));
    const Rules rules = {ACCEPT_ANY_PASSES, 0, 0, 0};
    if (!Search(plan, b, rules))
        TakeFirst(plan, b);
    return b;
}

// ---- two textures ------------------------------------------------------------------------------------
static StagePipeline s_twoBlock;

// Parameter 6: a subtractive look with its own plans.
static void SearchSubtract(int32_t f, int32_t s, StagePipeline* b)
{
    const Rules any = {ACCEPT_ANY_PASSES, 0, 0, 0};
    if (!Ghw.m_Workarounds.threeStagesFirst) {
        // With bit 0x400 set, stage 0 makes the look and stage 1 subtracts its texture from it.
        // Otherwise stage 0 passes its texture on and stage 1 applies the colour mode.
        const int bit10 = (f & 0x400) != 0;
        const Plan two = {{Blend(f), Alpha(0xD0, 0), Colour(bit10 ? s : 0x400, 0), Alpha(0xE0, 1),
                           Colour(bit10 ? 0xE00 : f, 1)},
                          5,
                          2};
        if (Search(two, b, any))
            return;
    }
    // Stage 0 takes the first texture, stage 1 subtracts the second, and stage 2 applies the look
    // to the difference, since OWN means CURRENT there.
    const Plan three = {
        {Blend(f), Alpha(0x30, 0), Colour(0x400, 0), Alpha(0xE0, 1), Colour(0xE00, 1), Alpha(f, 2), Colour(s, 2)},
        7,
        3};
    const Rules resend = {ACCEPT_ANY_PASSES, 1, 0, 0};
    if (Search(three, b, resend))
        return;
    // Last resort, unvalidated: a one-stage plan that leaves the second texture out of the look.
    const Plan one = {{Blend(f), Alpha(f, 0), Colour(f, 0)}, 3, 1};
    TakeFirst(one, b);
}

const StagePipeline* gmat_SearchTwo(uint32_t flagWord, int32_t param)
{
    const int32_t s = (int32_t)(flagWord & GMAT_KEY_MASK);
    const int32_t f = s | (int32_t)GMAT_SEARCHED;
    const GhwWorkarounds& wa = Ghw.m_Workarounds;
    StagePipeline* b = &s_twoBlock;
    memset(b, 0, sizeof(*b));
    // Handled before the forced rows are consulted, so those have no effect on parameter 6.
    if (param == 6) {
        SearchSubtract(f, s, b);
        return b;
    }
    const int32_t alphaMode = f & 0xF0;
    if (const GhwForcedPerm* row = FindForced(1, s)) {
        // DC combines both textures first and applies the look in a third stage; DS applies the
        // look on stage 0 and multiplies in the second texture on stage 1.
        if (row->kind[1] == 'C') {
            ghw_Log("Forced Permutation Match DC\n");
            const Plan dc = {{Blend(f), Alpha(0x30, 0), Colour(0x400, 0), Alpha(0xF0, 1), Colour(0xF00, 1),
                              Alpha(f, 2), Colour(s, 2)},
                             7,
                             3};
            TakeForced(dc, b, row->code);
        } else {
            ghw_Log("Forced Permutation Match DS\n");
            const Plan ds = {
                {Blend(f), Alpha(f, 0), Colour(s, 0), Alpha(alphaMode == 0x20 ? -1 : 0xF0, 1), Colour(0xF00, 1)},
                5,
                2};
            TakeForced(ds, b, row->code);
        }
        return b;
    }

    // How stage 1 treats alpha: 0xF0 multiplies by the second texture's alpha, -1 passes CURRENT
    // through and 0x60 takes the second texture's alpha alone. Parameter 7 sets the sign bit, so
    // the material's own alpha mode runs with TEXTURE as its operand: 0x80432 becomes 0x80080432,
    // still mode 0x30. The parameter outranks the alpha mode.
    int32_t a1 = 0xF0;
    if (param == 7)
        a1 = (int32_t)((uint32_t)f | 0x80000000u);
    else if (param == 8)
        a1 = -1;
    else if (alphaMode == 0x60)
        a1 = 0x60;
    else if (alphaMode == 0x20)
        a1 = -1;
    const int bit13 = (f & 0x2000) != 0, bit12 = (f & 0x1000) != 0;

    Plan p2 = {{Blend(f), Alpha(f, 0), Colour(bit13 ? 0x2000 : s, 0), Alpha(a1, 1), Colour(0xF00, 1)}, 5, 2};
    // The extra stage doubles the product of the current colour and its own alpha, and lets alpha
    // through unchanged.
    if (bit13) {
        p2.level[5] = Colour(0x2000, 2);
        p2.level[6] = Alpha(-1, 2);
        p2.count = 7;
        p2.stages = 3;
    }
    // Permutation 0 of P2; with bit 12 (and not 13) stage 1 multiplies the
    // result by itself instead.
    auto firstOfP2 = [&]() {
        // Rebuilt from zeros because a failed search leaves other permutations in the block. The
        // 0x1000 colour must be written after Build, which has just put the 0xF00 row there.
        int n[MAX_LEVELS] = {0};
        Build(p2, b, n, nullptr);
        if (bit12 && !bit13)
            gmat_GenColour(0x1000, b, 1, 0);
        gmat_ApplyBlock(b, wa.resendBlend);
    };
    const Plan p3 = {{Blend(f), Alpha(0x30, 0), Colour(bit13 ? (int32_t)0x80000001u : 0x400, 0), Alpha(0xF0, 1),
                      Colour(0xF00, 1), Alpha(f, 2), Colour(s, 2)},
                     7,
                     3};
    // When CURRENT is refused as stage 1's first colour argument, the 0xF00 mode still has its
    // swapped row, TEXTURE times CURRENT, so the plan stays possible.
    const Rules p3Rules = {ACCEPT_ONE_PASS, 1, wa.noCurrentInStage1, 0};

    if (!wa.threeStagesFirst) {
        // Taken without asking the device. When three stages go first this exit is skipped, and
        // the same block is used only if P3 fails.
        if (bit12 && !bit13) {
            firstOfP2();
            return b;
        }
        // With bit 13 the CURRENT refusals are lifted for this plan, though P3 keeps its own.
        const Rules p2Rules = {ACCEPT_ANY_PASSES, 0, bit13 ? 0 : wa.noCurrentInStage1,
                               bit13 ? 0 : wa.noCurrentInStage1};
        if (Search(p2, b, p2Rules))
            return b;
    }
    if (Search(p3, b, p3Rules))
        return b;
    // Nothing validated, so the simplest form of P2 is applied anyway and the caller still gets a
    // block.
    firstOfP2();
    return b;
}
