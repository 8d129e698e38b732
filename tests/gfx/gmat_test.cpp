// Materials on the recording device: the generators, the pipeline search over
// ValidateDevice with forced rows and vendor variants, the pipeline cache and
// its 1024 rows, selection with its per-draw states and caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "support/gfxtest.h"

namespace {

// ---- scripted validators ----------------------------------------------------------------------
struct Judge
{
    // Number of times the device asked Validate. Init sets it back to 0 once the built-in
    // materials exist, so a test counts just the searches it starts itself.
    int calls = 0;
    int mode = 0;  // see Validate
    DWORD passes = 1;
};
// Validate ignores its user pointer and reads its script from this global. SetUp replaces it with
// a default Judge, so a mode or pass count set by one test does not leak into the next.
Judge g_judge;

// Reads the state back from the device, so Validate judges what a candidate really set there and
// not what the search believes it set. The value stays 0 if the call leaves it unwritten.
DWORD State(IDirect3DDevice8* d, D3DRENDERSTATETYPE s)
{
    DWORD v = 0;
    d->GetRenderState(s, &v);
    return v;
}

DWORD Stage(IDirect3DDevice8* d, DWORD stage, D3DTEXTURESTAGESTATETYPE t)
{
    DWORD v = 0;
    d->GetTextureStageState(stage, t, &v);
    return v;
}

// Judge modes. The two blend modes restrict only the blend factors, and ACCEPT_THREE_STAGES looks
// only at stage 2, so a test can steer one part of a search while the rest passes.
enum { ACCEPT_ALL, ACCEPT_NONE, ACCEPT_SRCALPHA_ONLY, ACCEPT_ONE_ONE, ACCEPT_THREE_STAGES };

// Stands in for the device's ValidateDevice answer. It counts the call and writes the pass count
// even when it refuses, so a search that checks both the result and the passes can be driven
// through either one.
HRESULT Validate(IDirect3DDevice8* d, DWORD* passes, void*)
{
    g_judge.calls++;
    *passes = g_judge.passes;
    bool ok = true;
    switch (g_judge.mode) {
    case ACCEPT_NONE:
        ok = false;
        break;
    // A candidate with blending off passes whatever its factors are. With blending on, just
    // SRCALPHA / INVSRCALPHA passes, which forces a search through the blend permutations until it
    // reaches that pair.
    case ACCEPT_SRCALPHA_ONLY:
        ok = !State(d, D3DRS_ALPHABLENDENABLE) ||
             (State(d, D3DRS_SRCBLEND) == D3DBLEND_SRCALPHA && State(d, D3DRS_DESTBLEND) == D3DBLEND_INVSRCALPHA);
        break;
    case ACCEPT_ONE_ONE:
        ok = !State(d, D3DRS_ALPHABLENDENABLE) ||
             (State(d, D3DRS_SRCBLEND) == D3DBLEND_ONE && State(d, D3DRS_DESTBLEND) == D3DBLEND_ONE);
        break;
    // A plan of two stages leaves the stage 2 colour operation at DISABLE and is refused; a plan
    // that uses stage 2 passes. This tells the two kinds of plan apart without knowing the stage
    // count.
    case ACCEPT_THREE_STAGES:
        ok = Stage(d, 2, D3DTSS_COLOROP) != D3DTOP_DISABLE;
        break;
    default:
        break;
    }
    // The exact error does not matter to these tests; it only has to be a failing HRESULT.
    return ok ? D3D_OK : D3DERR_CONFLICTINGTEXTUREFILTER;
}

// Stage words by hand: op, arg1, arg2.
struct Ops
{
    int32_t op, arg1, arg2;
};

// Each stage owns nine consecutive words from SP_STAGE0 on, so stage 2 starts at SP_STAGE0 + 18.
// The stage is not checked; callers pass 0 to 3.
Ops AlphaOf(const StagePipeline& b, int stage)
{
    const int32_t* w = &b.word[SP_STAGE0 + 9 * stage];
    return {w[ST_ALPHAOP], w[ST_ALPHAARG1], w[ST_ALPHAARG2]};
}

Ops ColourOf(const StagePipeline& b, int stage)
{
    const int32_t* w = &b.word[SP_STAGE0 + 9 * stage];
    return {w[ST_COLOROP], w[ST_COLORARG1], w[ST_COLORARG2]};
}

// EXPECT_EQ needs this comparison, and the stream operator after it lets a failed check print the
// three words instead of raw bytes.
bool operator==(const Ops& a, const Ops& b)
{
    return a.op == b.op && a.arg1 == b.arg1 && a.arg2 == b.arg2;
}

std::ostream& operator<<(std::ostream& o, const Ops& a)
{
    return o << "{" << a.op << "," << a.arg1 << "," << a.arg2 << "}";
}

// The recorded calls further down show these as numbers: DIFFUSE 0, CURRENT 1, TEXTURE 2, TFACTOR
// 3. Of the operations, SELECTARG1 is 2, SELECTARG2 3, MODULATE 4 and MODULATE2X 5; 1 is DISABLE.
const int32_t DIF = D3DTA_DIFFUSE, CUR = D3DTA_CURRENT, TEX = D3DTA_TEXTURE, TF = D3DTA_TFACTOR;
// A modifier bit, not an argument of its own: it is OR-ed onto one, as in TEX | AR, to use that
// argument's alpha in all colour channels.
const int32_t AR = D3DTA_ALPHAREPLICATE;
const int32_t SEL1 = D3DTOP_SELECTARG1, SEL2 = D3DTOP_SELECTARG2, MOD = D3DTOP_MODULATE, MOD2 = D3DTOP_MODULATE2X;

// Fixture for the recording device. SetUp only prepares the profile; a test calls Init itself when
// the profile is as it wants it, then marks the call log, acts, and compares what was recorded
// after the mark.
class GmatTest : public ::testing::Test
{
protected:
    // Tests that loop over rows call this again for each row, the first time straight after the
    // framework's own call, so everything here must stand being repeated.
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
        profile.validate = Validate;
        g_judge = Judge{};
        GhwDrawSettings = GhwSettings{};
    }
    // Looping tests call this at the end of each row and the framework calls it once more
    // afterwards, so ending twice must be harmless.
    void TearDown() override { gfxtest_End(); }
    // Kept apart from SetUp because the profile is handed over here: a change such as a lower
    // texture stage count must be made before this call. A failed ASSERT leaves only this method,
    // and the test body carries on.
    void Init()
    {
        ASSERT_EQ(gfxtest_Open(&profile), 0);
        ASSERT_EQ(ghw_Init(nullptr, window, 0, 64, 48, 1, 1, 3, 0), 0);
        dev = ghw_GetDevice();
        ASSERT_NE(dev, nullptr);
        // Creating the device also builds the built-in materials, and any validating done for them
        // must not show up in a test's count.
        g_judge.calls = 0;
    }
    std::vector<std::string> Since(size_t first, D3DRecOp only = D3DOP_NONE)
    {
        return gfxtest_CallsSince(dev, first, only);
    }
    // Position in the call log. Take it just before the action under test and pass it to Since or
    // Matching, which then leave out all the earlier setup calls.
    size_t Mark() { return d3dtest_CallCount(dev); }
    // Calls since mark whose text starts with the prefix.
    std::vector<std::string> Matching(size_t mark, const std::string& prefix)
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // starts-with test. The order of the calls is kept.
        for (const std::string& s : Since(mark))
            if (s.rfind(prefix, 0) == 0)
                out.push_back(s);
        return out;
    }

    HWND window = nullptr;
    // Init passes this to gfxtest_Open, so edits count only when made between SetUp and Init.
    D3DRecProfile profile;
    // Null until Init has run; Since, Matching and Mark all depend on it.
    IDirect3DDevice8* dev = nullptr;
};

// ---- generators ---------------------------------------------------------------------------------
// Permutations a generator offers for a mode: count calls until it says last.
int Permutations(int kind, int32_t arg)
{
    StagePipeline b;
    memset(&b, 0, sizeof(b));
    // A generator returns nonzero for its last permutation, so the count is that index plus one.
    // The limit of 32 lies well above the largest expected count, 9, and stops a generator that
    // never reports an end.
    for (int n = 0; n < 32; n++) {
        int last = kind == 0 ? gmat_GenBlend(arg, &b, n) : kind == 1 ? gmat_GenAlpha(arg, &b, 0, n)
                                                                      : gmat_GenColour(arg, &b, 0, n);
        if (last)
            return n + 1;
    }
    // No real count is negative, so a missing end shows up as a mismatch in the table check.
    return -1;
}

TEST(GmatGenerators, EachModeOffersItsNumberOfPermutations)
{
    struct Row
    {
        int kind;  // 0 blend, 1 alpha, 2 colour
        int32_t arg;
        int count;
    } rows[] = {
        {0, 0, 1},       {0, 1, 1},       {0, 2, 3},       {0, 13, 1},      {0, 15, 1},      {1, -1, 2},
        {1, 0x00, 4},    {1, 0x10, 3},    {1, 0x20, 3},    {1, 0x30, 4},    {1, 0x40, 4},    {1, 0x50, 4},
        {1, 0x60, 4},    {1, 0x70, 1},    {1, 0xC0, 1},    {1, 0xD0, 2},    {1, 0xE0, 1},    {1, 0xF0, 2},
        {2, -1, 2},      {2, 0x000, 1},   {2, 0x100, 2},   {2, 0x200, 9},   {2, 0x300, 2},   {2, 0x400, 8},
        {2, 0x500, 2},   {2, 0x600, 2},   {2, 0x700, 2},   {2, 0x800, 2},   {2, 0x900, 2},   {2, 0xA00, 1},
        {2, 0xD00, 2},   {2, 0xE00, 1},   {2, 0xF00, 2},   {2, 0x1000, 1},  {2, 0x2000, 1},  {2, 0x1400, 1},
        {2, (int32_t)0x80000001u, 1},
    };
    // The searches tested below try the product of these counts, so changing the permutations of
    // one mode also changes the validator call counts expected there.
    for (const Row& r : rows)
        EXPECT_EQ(Permutations(r.kind, r.arg), r.count) << "kind " << r.kind << " arg 0x" << std::hex << r.arg;
}

// The same mode must read the texture on stage 0 but the result of the stage before on later ones.
// Alpha 0x30 shows it: TEXTURE on stage 0, CURRENT on stage 1, and TEXTURE again on stage 2 once
// bit 31 is set.
TEST(GmatGenerators, OwnMeansTheTextureOnStageZeroAndCurrentLater)
{
    struct Row
    {
        int colour;  // 1 colour generator, 0 alpha
        int32_t arg;
        int stage, n;
        Ops want;
    } rows[] = {
        {0, 0x30, 0, 0, {SEL1, TEX, CUR}},
        {0, 0x30, 1, 0, {SEL1, CUR, CUR}},
        // A negative argument reads the texture on every stage.
        {0, (int32_t)(0x80000030u), 2, 0, {SEL1, TEX, CUR}},
        {0, 0x00, 0, 0, {SEL2, DIF, TF}},
        {0, 0x60, 1, 3, {SEL1, TEX, DIF}},
        {1, 0x200, 0, 0, {SEL2, TF, DIF}},
        {1, 0x200, 0, 8, {MOD, TEX, DIF}},
        {1, 0x700, 1, 1, {MOD, DIF, CUR | AR}},
        {1, 0x2000, 0, 0, {MOD2, TEX, TEX | AR}},
        {1, 0x2000, 2, 0, {MOD2, CUR, CUR | AR}},
        {1, (int32_t)0x80000001u, 1, 0, {MOD, TEX, TEX | AR}},
        {1, 0x1000, 1, 0, {MOD, CUR, CUR}},
        {1, 0x80F00, 1, 1, {MOD2, TEX, CUR}},
    };
    for (const Row& r : rows) {
        StagePipeline b;
        // The generators fill in only their own words, so the block starts from zero to keep stack
        // leftovers out of the comparison.
        memset(&b, 0, sizeof(b));
        if (r.colour)
            gmat_GenColour(r.arg, &b, r.stage, r.n);
        else
            gmat_GenAlpha(r.arg, &b, r.stage, r.n);
        EXPECT_EQ(r.colour ? ColourOf(b, r.stage) : AlphaOf(b, r.stage), r.want)
            << "arg 0x" << std::hex << r.arg << " stage " << r.stage << " n " << r.n;
    }
    // Modes without rows write nothing; a stage past 3 is refused.
    StagePipeline b;
    // A nonzero pattern reveals any write, including one that stores 0, which a cleared block
    // would hide.
    memset(&b, 0x5A, sizeof(b));
    StagePipeline before = b;
    gmat_GenColour(0xA00, &b, 0, 0);
    gmat_GenAlpha(0x70, &b, 0, 0);
    gmat_GenBlend(14, &b, 0);
    // Stages run from 0 to 3. The words of a stage 4 would begin at SP_STAGE0 + 36, behind the
    // stage area, so nothing may be written. Returning 1, the sign for the last permutation, also
    // ends a caller's loop.
    EXPECT_EQ(gmat_GenColour(0x200, &b, 4, 0), 1);
    EXPECT_EQ(memcmp(&b, &before, sizeof(b)), 0);
}

// ---- one-texture search ---------------------------------------------------------------------------
TEST_F(GmatTest, OpaqueDiffuseWithAPermissiveDeviceTakesTheFirstCandidate)
{
    Init();
    GMaterial* m = ghw_GetStdMaterial(1);  // 0x80200
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->pipelineRow, nullptr);
    const StagePipeline& b = m->pipelineRow->block;
    // Only the part of the flag word that shapes the pipeline goes into the key: 0x80200 is stored
    // as 0x200, with bit 19 dropped.
    EXPECT_EQ(m->pipelineRow->key, 0x200);
    EXPECT_EQ(b.word[SP_STAGES], 1);
    EXPECT_EQ(b.word[SP_SRCBLEND], (int32_t)D3DBLEND_ONE);
    EXPECT_EQ(b.word[SP_DESTBLEND], (int32_t)D3DBLEND_ZERO);
    // ONE / ZERO replaces the target with the source, so blending can stay switched off.
    EXPECT_EQ(b.word[SP_BLENDENABLE], 0);
    EXPECT_EQ(ColourOf(b, 0), (Ops{SEL2, TF, DIF}));
    EXPECT_EQ(AlphaOf(b, 0), (Ops{SEL2, DIF, TF}));
    // The code records which permutation of each generator was taken, one hex digit each. Zero
    // means the first of each, as expected from a device that accepts whatever it is asked.
    EXPECT_EQ(b.word[SP_CODE], 0);
    // Built-in kind 5 (0x200021) has colour mode 0: no colour operation.
    EXPECT_EQ(ghw_GetStdMaterial(5)->pipelineRow->block.word[SP_STAGE0 + ST_COLOROP], 0);
}

// Blend mode 2 offers three permutations. The judge accepts one factor pair per row, and the code
// must name the permutation that got through.
TEST_F(GmatTest, AdditiveBlendFallsBackToWhatTheDeviceAccepts)
{
    struct Row
    {
        int mode;
        // The third hex digit is the blend permutation, so 0x200 means blend permutation 2 with
        // the first alpha and colour permutations, and 0x000 means ONE / ONE passed at once.
        int32_t code;
        int32_t src, dest;
    } rows[] = {
        {ACCEPT_ONE_ONE, 0x000, D3DBLEND_ONE, D3DBLEND_ONE},
        {ACCEPT_SRCALPHA_ONLY, 0x200, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    };
    for (const Row& r : rows) {
        // Each row needs a fresh device and cache. With the old cache, the second row would find
        // the row stored under key 0x202 and never ask the judge.
        SetUp();
        Init();
        // Set after Init, so the built-in materials are still searched with a judge that accepts
        // all.
        g_judge.mode = r.mode;
        GMaterial* m = gmat_Create(nullptr, 0x202);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->pipelineRow, nullptr);
        const StagePipeline& b = m->pipelineRow->block;
        EXPECT_EQ(b.word[SP_CODE], r.code);
        EXPECT_EQ(b.word[SP_SRCBLEND], r.src);
        EXPECT_EQ(b.word[SP_DESTBLEND], r.dest);
        EXPECT_EQ(b.word[SP_BLENDENABLE], 1);
        TearDown();
    }
}

TEST_F(GmatTest, NothingValidatesSoTheFirstCandidateIsUsed)
{
    Init();
    g_judge.mode = ACCEPT_NONE;
    // Blend 1 x alpha 0x30 (4) x colour 0x400 (8) candidates.
    GMaterial* m = gmat_Create(nullptr, 0x431);
    ASSERT_NE(m->pipelineRow, nullptr);
    // The full product of 32 shows that each candidate was tried once before the search gave up
    // and fell back to the first.
    EXPECT_EQ(g_judge.calls, 32);
    const StagePipeline& b = m->pipelineRow->block;
    EXPECT_EQ(b.word[SP_CODE], 0);
    EXPECT_EQ(AlphaOf(b, 0), (Ops{SEL1, TEX, CUR}));
    EXPECT_EQ(ColourOf(b, 0), (Ops{SEL1, TEX, CUR}));
}

// A forced row holds a tag, a key and a permutation code. The tag names the kind of plan: S is
// matched for one texture, DC gives three stages and DS two. The judge refuses everything, so a
// pipeline with a nonzero code can only come from the table.
TEST_F(GmatTest, ForcedRowsAnswerWithoutValidating)
{
    Init();
    // Static because Ghw stores the pointer itself, and TearDown runs after the test body has
    // returned.
    static const GhwForcedPerm rows[] = {
        {"S", 0x631, 0x30}, {"DC", 0x600, 0x321000}, {"DS", 0x650, 0x3011}, {"S", -1, 0}, {"S", 0x123, 0x1}};
    Ghw.m_Workarounds.forcedPerms = rows;
    Ghw.m_Workarounds.forcedPermCount = 5;
    g_judge.mode = ACCEPT_NONE;

    GMaterial* s = gmat_Create(nullptr, 0x631);
    const StagePipeline& bs = s->pipelineRow->block;
    // For one texture the hex digits from the low end are colour, alpha and blend: 0x30 is colour
    // permutation 0, alpha permutation 3 and blend permutation 0.
    EXPECT_EQ(bs.word[SP_CODE], 0x30);
    EXPECT_EQ(bs.word[SP_STAGES], 1);
    EXPECT_EQ(bs.word[SP_SRCBLEND], (int32_t)D3DBLEND_SRCALPHA);
    EXPECT_EQ(AlphaOf(bs, 0), (Ops{SEL1, TEX, DIF}));  // alpha 0x30, n 3
    EXPECT_EQ(ColourOf(bs, 0), (Ops{MOD2, TEX, DIF}));  // colour 0x600, n 0

    GMaterial* dc = gmat_Create2(nullptr, nullptr, 0x600, 0);
    const StagePipeline& bc = dc->pipelineRow->block;
    // Read from the top digit down, in pairs of alpha and colour per stage: 0x321000 is 3 and 2
    // for stage 0, 1 and 0 for stage 1, 0 and 0 for stage 2.
    EXPECT_EQ(bc.word[SP_CODE], 0x321000);
    EXPECT_EQ(bc.word[SP_STAGES], 3);
    EXPECT_EQ(AlphaOf(bc, 0), (Ops{SEL1, TEX, DIF}));  // alpha 0x30, n 3
    EXPECT_EQ(ColourOf(bc, 0), (Ops{SEL1, TEX, DIF}));  // colour 0x400, n 2
    EXPECT_EQ(AlphaOf(bc, 1), (Ops{MOD, TEX, CUR}));  // alpha 0xF0, n 1
    EXPECT_EQ(ColourOf(bc, 1), (Ops{MOD2, CUR, TEX}));  // colour 0xF00, n 0
    EXPECT_EQ(AlphaOf(bc, 2), (Ops{SEL2, DIF, TF}));  // alpha 0x00, n 0
    EXPECT_EQ(ColourOf(bc, 2), (Ops{MOD2, CUR, DIF}));  // colour 0x600, n 0

    GMaterial* ds = gmat_Create2(nullptr, nullptr, 0x650, 0);
    const StagePipeline& bd = ds->pipelineRow->block;
    // The same layout with two stages: 0x3011 is alpha 3 and colour 0 for stage 0, then alpha 1
    // and colour 1 for stage 1.
    EXPECT_EQ(bd.word[SP_CODE], 0x3011);
    EXPECT_EQ(bd.word[SP_STAGES], 2);
    EXPECT_EQ(AlphaOf(bd, 0), (Ops{SEL1, TEX, DIF}));  // alpha 0x50, n 3
    EXPECT_EQ(ColourOf(bd, 0), (Ops{MOD2, TEX, DIF}));  // colour 0x600, n 0
    EXPECT_EQ(AlphaOf(bd, 1), (Ops{MOD, TEX, CUR}));  // alpha 0xF0, n 1
    EXPECT_EQ(ColourOf(bd, 1), (Ops{MOD2, TEX, CUR}));  // colour 0xF00, n 1

    // All three materials were built without one question to the device, so a forced row is
    // trusted even where the device would refuse it.
    EXPECT_EQ(g_judge.calls, 0);
    std::string log = gfxtest_Log();
    for (const char* line : {"Forced Permutation Match S\n", "Forced Permutation Match DC\n",
                             "Forced Permutation Match DS\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;

    // The table ends at key -1: the row after it is never seen.
    // 0x123: blend 3 (1) x alpha 0x20 (3) x colour 0x100 (2) candidates.
    g_judge.calls = 0;
    GMaterial* after = gmat_Create(nullptr, 0x123);
    // Six calls are the full search with a judge that refuses all. Had the row for 0x123 behind
    // the end mark been used, the count would be 0.
    EXPECT_EQ(g_judge.calls, 6);
    EXPECT_NE(after->pipelineRow, nullptr);
}

// ---- two-texture search ------------------------------------------------------------------------------
TEST_F(GmatTest, ThreeStagesFirstSkipsTheValidatedTwoStagePlan)
{
    // 0x600 with parameter 0: P2 has 1 x 4 x 2 x 2 x 2 = 32 candidates, P3
    // 1 x 4 x 8 x 2 x 2 x 4 x 2 = 1024.
    struct Row
    {
        int threeFirst;
        int judge;
        // A refused two-stage plan costs 32 calls before the three-stage plan starts, which gives
        // 32 + 1 = 33 when the first three-stage candidate passes. With three stages first those
        // 32 are left out.
        int calls;
        // When nothing passes, the result has two stages in either order: the first two-stage
        // candidate is the fallback even where that plan was never put to the device.
        int stages;
    } rows[] = {
        {0, ACCEPT_NONE, 32 + 1024, 2},
        {1, ACCEPT_NONE, 1024, 2},
        {0, ACCEPT_THREE_STAGES, 33, 3},
        {1, ACCEPT_THREE_STAGES, 1, 3},
    };
    for (const Row& r : rows) {
        SetUp();
        Init();
        Ghw.m_Workarounds.threeStagesFirst = r.threeFirst;
        g_judge.mode = r.judge;
        GMaterial* m = gmat_Create2(nullptr, nullptr, 0x600, 0);
        ASSERT_NE(m->pipelineRow, nullptr);
        EXPECT_EQ(g_judge.calls, r.calls) << "three first " << r.threeFirst << " judge " << r.judge;
        EXPECT_EQ(m->pipelineRow->block.word[SP_STAGES], r.stages);
        EXPECT_EQ(m->pipelineRow->block.word[SP_CODE], 0);
        TearDown();
    }
}

// The judge returns success for each three-stage candidate but reports two passes. All 1024 must
// be turned down on the pass count alone, leaving the two-stage fallback.
TEST_F(GmatTest, ThreeStageCandidatesNeedExactlyOnePass)
{
    Init();
    Ghw.m_Workarounds.threeStagesFirst = 1;
    g_judge.mode = ACCEPT_THREE_STAGES;
    g_judge.passes = 2;
    GMaterial* m = gmat_Create2(nullptr, nullptr, 0x600, 0);
    EXPECT_EQ(g_judge.calls, 1024);
    EXPECT_EQ(m->pipelineRow->block.word[SP_STAGES], 2);
}

// This workaround turns down candidates whose first argument on stage 1 is CURRENT, before the
// device is asked.
TEST_F(GmatTest, NoCurrentInStageOneRefusesWithoutAsking)
{
    Init();
    Ghw.m_Workarounds.noCurrentInStage1 = 1;
    GMaterial* m = gmat_Create2(nullptr, nullptr, 0x600, 0);
    const StagePipeline& b = m->pipelineRow->block;
    // Stage-1 alpha n 0 (MODULATE CURRENT, TEXTURE) and colour n 0 (2x
    // CURRENT, TEXTURE) are refused: the first taken is n 1 and n 1.
    EXPECT_EQ(b.word[SP_CODE], 0x11);
    EXPECT_EQ(AlphaOf(b, 1), (Ops{MOD, TEX, CUR}));
    EXPECT_EQ(ColourOf(b, 1), (Ops{MOD2, TEX, CUR}));
    // Permutation pairs 0/0, 0/1 and 1/0 of stage 1 alpha and colour are dropped without a call,
    // so 1/1 is the first and only one validated.
    EXPECT_EQ(g_judge.calls, 1);
}

TEST_F(GmatTest, TwoTextureVariantsOfTheFlagWord)
{
    Init();
    // Refusing everything proves the next material skips the search: a validated one would leave a
    // nonzero call count.
    g_judge.mode = ACCEPT_NONE;
    // Bit 12: the first candidate at once, stage 1 squaring the result.
    GMaterial* sq = gmat_Create2(nullptr, nullptr, 0x1600, 0);
    EXPECT_EQ(g_judge.calls, 0);
    EXPECT_EQ(sq->pipelineRow->block.word[SP_STAGES], 2);
    // CURRENT times CURRENT is the square of what stage 0 produced.
    EXPECT_EQ(ColourOf(sq->pipelineRow->block, 1), (Ops{MOD, CUR, CUR}));

    // Bit 13 adds a third stage to the two-stage plan.
    g_judge.mode = ACCEPT_ALL;
    GMaterial* three = gmat_Create2(nullptr, nullptr, 0x2000, 0);
    const StagePipeline& b = three->pipelineRow->block;
    EXPECT_EQ(b.word[SP_STAGES], 3);
    EXPECT_EQ(ColourOf(b, 0), (Ops{MOD2, TEX, TEX | AR}));
    EXPECT_EQ(ColourOf(b, 2), (Ops{MOD2, CUR, CUR | AR}));
    EXPECT_EQ(AlphaOf(b, 2), (Ops{SEL1, CUR, DIF}));

    // Parameter 8 and alpha mode 0x20 take stage-1 alpha from argument -1.
    for (auto [flags, param] : {std::pair<uint32_t, int32_t>{0x600, 8}, {0x620, 0}}) {
        GMaterial* m = gmat_Create2(nullptr, nullptr, flags, param);
        EXPECT_EQ(AlphaOf(m->pipelineRow->block, 1), (Ops{SEL1, CUR, DIF})) << std::hex << flags;
    }
    // Parameter 7: the material's own alpha mode, reading the texture.
    GMaterial* p7 = gmat_Create2(nullptr, nullptr, 0x640, 7);
    // Stage 1 would normally read CURRENT for its own argument; here it has to be TEXTURE.
    EXPECT_EQ(AlphaOf(p7->pipelineRow->block, 1), (Ops{MOD, TEX, TF}));
}

// Parameter 6 subtracts the second texture from the first. Two stages do it in the alpha channel,
// three do it in colour, and if the device takes neither, a single stage is left.
TEST_F(GmatTest, SubtractiveParameterHasItsOwnPlans)
{
    struct Row
    {
        int threeFirst;
        int judge;
        int stages;
    } rows[] = {{0, ACCEPT_ALL, 2}, {1, ACCEPT_ALL, 3}, {0, ACCEPT_NONE, 1}};
    for (const Row& r : rows) {
        SetUp();
        Init();
        Ghw.m_Workarounds.threeStagesFirst = r.threeFirst;
        g_judge.mode = r.judge;
        GMaterial* m = gmat_Create2(nullptr, nullptr, 0x000, 6);
        const StagePipeline& b = m->pipelineRow->block;
        EXPECT_EQ(b.word[SP_STAGES], r.stages);
        EXPECT_EQ(b.word[SP_CODE], 0);
        if (r.stages == 2) {
            // Stage 0 adds texture alpha to diffuse alpha while colour passes the texture through;
            // stage 1 then subtracts its own texture's alpha from that sum.
            EXPECT_EQ(AlphaOf(b, 0), (Ops{D3DTOP_ADD, DIF, TEX}));
            EXPECT_EQ(ColourOf(b, 0), (Ops{SEL1, TEX, CUR}));
            EXPECT_EQ(AlphaOf(b, 1), (Ops{D3DTOP_SUBTRACT, CUR, TEX}));
        }
        if (r.stages == 3) {
            // In the three-stage plan the colour subtraction has stage 1 to itself.
            EXPECT_EQ(ColourOf(b, 1), (Ops{D3DTOP_SUBTRACT, CUR, TEX}));
        }
        TearDown();
    }
}

// ---- the cache ----------------------------------------------------------------------------------------
TEST_F(GmatTest, RowsAreSharedByKeyAndParameter)
{
    Init();
    const int base = gmat_CacheRows();
    EXPECT_EQ(base, 6);  // the built-in materials
    GMaterial* a = gmat_Create(nullptr, 0x602);
    GMaterial* b = gmat_Create(nullptr, 0x602 | GMAT_NOZTEST);
    // The two flag words differ only in the depth test bit, which is a per-draw state and not part
    // of the key, so one row serves both.
    EXPECT_EQ(a->pipelineRow, b->pipelineRow);
    EXPECT_EQ(gmat_CacheRows(), base + 1);

    GMaterial* c = gmat_Create2(nullptr, nullptr, 0x602, 3);
    GMaterial* d = gmat_Create2(nullptr, nullptr, 0x602, 3);
    GMaterial* e = gmat_Create2(nullptr, nullptr, 0x602, 4);
    EXPECT_NE(c->pipelineRow, a->pipelineRow);  // one- and two-texture rows differ
    EXPECT_EQ(c->pipelineRow, d->pipelineRow);
    EXPECT_NE(e->pipelineRow, c->pipelineRow);
    EXPECT_EQ(e->pipelineRow->param, 4);
    // Three new rows for five materials: 0x602 with one texture, 0x602 with parameter 3, and 0x602
    // with parameter 4.
    EXPECT_EQ(gmat_CacheRows(), base + 3);

    // Explicit blocks share a row when all 43 words agree.
    int32_t desc[41] = {1, D3DBLEND_ONE, D3DBLEND_ZERO, 0, SEL1, 0, TEX, DIF, SEL1, 0, TEX, DIF, 0};
    // The caller supplies 41 words, from the stage count and blend on; those not listed are 0. The
    // block's two remaining words are the vertex and pixel shader.
    GMaterial* x = gmat_CreateWithStates(nullptr, desc, 0);
    GMaterial* y = gmat_Create2WithStates(nullptr, nullptr, desc, 0x400000);
    GMaterial* z = gmat_Create2WithShader(nullptr, nullptr, desc, 77, 0);
    // Neither the number of textures nor the flags take part in the comparison, only the words of
    // the block. The pixel shader 77 in the next material is such a word and splits off a row.
    EXPECT_EQ(x->pipelineRow, y->pipelineRow);
    EXPECT_NE(z->pipelineRow, x->pipelineRow);
    // Rows made from explicit words carry no search key. With -1 they cannot be mistaken for the
    // result of a flag word.
    EXPECT_EQ(x->pipelineRow->key, -1);
    EXPECT_EQ(x->pipelineParam, -1);
    EXPECT_EQ(z->pipelineRow->block.word[SP_PIXELSHADER], 77);
    EXPECT_EQ(gmat_CacheRows(), base + 5);
}

// Running out of rows must not make creation fail: the material exists but its pipelineRow is
// null, so code that uses the row has to check it.
TEST_F(GmatTest, AFullCacheGivesNoRowUntilAllMaterialsGo)
{
    Init();
    int key = 0x1000;
    // Each new key adds a row, so with six built-in rows it takes 1018 keys, 0x1000 to 0x13F9, to
    // reach 1024. Stopping on the row count keeps the test independent of that sum.
    while (gmat_CacheRows() < GMAT_CACHE_ROWS)
        ASSERT_NE(gmat_Create(nullptr, (uint32_t)key++)->pipelineRow, nullptr);
    GMaterial* late = gmat_Create(nullptr, (uint32_t)key++);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->pipelineRow, nullptr);
    int32_t desc[41] = {1};
    // Explicit blocks and two-texture materials draw from the same 1024 rows and get none either.
    EXPECT_EQ(gmat_CreateWithStates(nullptr, desc, 0)->pipelineRow, nullptr);
    EXPECT_EQ(gmat_Create2(nullptr, nullptr, 0x3FFF, 1)->pipelineRow, nullptr);
    // A known key still finds its row.
    EXPECT_NE(gmat_Create(nullptr, 0x1000)->pipelineRow, nullptr);
    EXPECT_EQ(gmat_CacheRows(), GMAT_CACHE_ROWS);

    // A material without a row draws with the states in force.
    size_t mark = Mark();
    // Selecting without a row still succeeds; it merely skips the pipeline, as the lack of a
    // SetPixelShader call shows.
    EXPECT_EQ(gmat_Select(late, 0), 0);
    EXPECT_TRUE(Matching(mark, "SetPixelShader").empty());

    // This frees every material made above, so their pointers must not be used afterwards. The
    // cache is back at the six built-in rows and can take new keys again.
    Ghw.DestroyAllObjects();
    EXPECT_EQ(gmat_CacheRows(), 6);
    EXPECT_NE(gmat_Create(nullptr, (uint32_t)key)->pipelineRow, nullptr);
}

TEST_F(GmatTest, DestroyRefusesWhatIsNotALiveMaterial)
{
    Init();
    GMaterial* m = gmat_Create(nullptr, 0x200);
    EXPECT_EQ(gmat_Destroy(nullptr), RIRA_E_BADHANDLE);
    EXPECT_EQ(gmat_Select(nullptr, 0), RIRA_E_BADHANDLE);
    GMaterial stranger{};
    // An object on the stack was never registered, so it has to be recognised as foreign and left
    // alone rather than freed.
    EXPECT_EQ(gmat_Destroy(&stranger), RIRA_E_BADHANDLE);
    int before = ghw_ObjectCount(GOBJ_MATERIAL);
    // Makes the material the current draw setting, so that destroying it must also clear that
    // pointer; otherwise the next draw would use freed memory.
    ghw_SetDrawMaterial(m);
    EXPECT_EQ(gmat_Destroy(m), 0);
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), before - 1);
    // The draw setting does not keep a freed material.
    EXPECT_EQ(GhwDrawSettings.drawMaterial, nullptr);
    ghw_Shutdown();
    // After shutdown there is no device to build for, and creation reports this with null.
    EXPECT_EQ(gmat_Create(nullptr, 0x200), nullptr);
}

// ---- selection ------------------------------------------------------------------------------------------
TEST_F(GmatTest, CullFollowsTheFlipUnlessTheMaterialCullsNothing)
{
    Init();
    struct Row
    {
        uint32_t flags, select;
        // The first word belongs to the material and holds for each draw; the second is passed to
        // gmat_Select for one draw. Bit 22 switches culling off from either side, and the flip
        // then has no effect.
        int flip;
        int32_t cull;
    } rows[] = {
        {0x200, 0, 0, D3DCULL_CCW},
        {0x200, 0, 1, D3DCULL_CW},
        {0x400200, 0, 0, D3DCULL_NONE},
        {0x400200, 0, 1, D3DCULL_NONE},
        {0x200, 0x400000, 1, D3DCULL_NONE},
    };
    for (const Row& r : rows) {
        GMaterial* m = gmat_Create(nullptr, r.flags);
        ghw_SetCullFlip(r.flip);
        EXPECT_EQ(gmat_Select(m, r.select), 0);
        EXPECT_EQ(Ghw.m_RenderState[GHW_SLOT_CULL], r.cull) << std::hex << r.flags << " flip " << r.flip;
        // The wanted and the sent value must agree, so the cull mode has already reached the
        // device when gmat_Select returns.
        EXPECT_EQ(Ghw.m_RenderStateSent[GHW_SLOT_CULL], r.cull);
    }
}

// Flags of the material and of the select call are combined for a draw: fog and specular come from
// the first here, alpha test and the depth write ban from the second.
TEST_F(GmatTest, PerDrawStatesComeFromFlagsAndSettings)
{
    Init();
    ghw_SetTextureFactor(0x44332211);
    GMaterial* m = gmat_Create(nullptr, 0x200 | GMAT_FOG | GMAT_SPECULAR);
    ASSERT_EQ(gmat_Select(m, GMAT_NOZWRITE | GMAT_ALPHATEST), 0);
    // Points into the live state array, so the checks after each later select see the new values
    // without fetching it again.
    const int32_t* s = Ghw.m_RenderState;
    EXPECT_EQ(s[GHW_SLOT_ZTEST], 1);
    EXPECT_EQ(s[GHW_SLOT_ZWRITE], 0);
    EXPECT_NE(s[GHW_SLOT_FOG], 0);
    EXPECT_NE(s[GHW_SLOT_SPECULAR], 0);
    EXPECT_NE(s[GHW_SLOT_ALPHATEST], 0);
    EXPECT_EQ(s[GHW_SLOT_TFACTOR], 0x44332211);
    EXPECT_EQ(s[GHW_SLOT_STENCIL], 0);
    // The select flags last one draw.
    ASSERT_EQ(gmat_Select(m, GMAT_NOZTEST), 0);
    EXPECT_EQ(s[GHW_SLOT_ZTEST], 0);
    EXPECT_EQ(s[GHW_SLOT_ZWRITE], 1);
    EXPECT_EQ(s[GHW_SLOT_ALPHATEST], 0);
    // The stencil override wins over the material.
    ghw_SetOverride(GHW_OVERRIDE_STENCIL, 4);
    gmat_Select(m, 0);
    EXPECT_EQ(s[GHW_SLOT_STENCIL], 4);
    // Setting an override to -1 removes it, and the material's own value is used again.
    ghw_SetOverride(GHW_OVERRIDE_STENCIL, -1);
    gmat_Select(m, 0);
    EXPECT_EQ(s[GHW_SLOT_STENCIL], 0);
}

TEST_F(GmatTest, ClampBitsForceClampingAndTexturesSetFilterAndClamp)
{
    Init();
    GTexture clampPoint("clampPoint");
    clampPoint.flags = 0x1 | 0x2;  // clamp, point filtering
    clampPoint.bytes = 100;
    GTexture plain("plain");
    plain.bytes = 30;
    // A stamp of -1 marks both textures as unused in this frame, so the first bind adds their
    // bytes to the statistic. Two selects still give 100 + 30 = 130, because the stamp is current
    // by the second.
    clampPoint.frameStamp = plain.frameStamp = -1;
    gtex_ResetFrameStats();
    GMaterial* m = gmat_Create2(&clampPoint, &plain, 0x600, 0);
    gmat_Select(m, 0);
    const int32_t* s = Ghw.m_RenderState;
    // Filter slot 0 means point filtering, as the texture's flag asks, and 1 is what a texture
    // without that flag gets.
    EXPECT_EQ(s[GHW_SLOT_FILTER0], 0);
    EXPECT_EQ(s[GHW_SLOT_CLAMP0], 1);
    EXPECT_EQ(s[GHW_SLOT_FILTER0 + 1], 1);
    EXPECT_EQ(s[GHW_SLOT_CLAMP0 + 1], 0);
    // Bit 25 clamps stage 1 for this draw; bit 24 never unclamps stage 0.
    gmat_Select(m, GMAT_CLAMP1);
    EXPECT_EQ(s[GHW_SLOT_CLAMP0], 1);
    EXPECT_EQ(s[GHW_SLOT_CLAMP0 + 1], 1);
    // Bound textures count in the frame's statistics once each.
    EXPECT_EQ(ghw_GetStat(2), 130);
    GMaterial* bare = gmat_Create(nullptr, 0x200 | GMAT_CLAMP0 | GMAT_CLAMP1);
    // Puts both slots in the opposite state first, so the 1 found afterwards must come from the
    // material's clamp bits; it has no texture that could ask for clamping.
    Ghw.m_RenderState[GHW_SLOT_CLAMP0] = 0;
    Ghw.m_RenderState[GHW_SLOT_CLAMP0 + 1] = 0;
    gmat_Select(bare, 0);
    EXPECT_EQ(s[GHW_SLOT_CLAMP0], 1);
    EXPECT_EQ(s[GHW_SLOT_CLAMP0 + 1], 1);
}

TEST_F(GmatTest, LightingFollowsTheMaterialUnlessTheSelectTurnsItOff)
{
    Init();
    GMaterial* m = gmat_Create(nullptr, 0x200);
    size_t mark = Mark();
    gmat_Select(m, 0);
    EXPECT_TRUE(Matching(mark, "SetRenderState(LIGHTING").empty());  // bit 1 clear: untouched

    // After the enable, the sources are given in the order diffuse, emissive, ambient. COLOR1,
    // MATERIAL and COLOR2 are 1, 0 and 2, hence diffuse 1, ambient 2 and emissive 0 in the calls
    // below.
    m->SetLighting(1, D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_COLOR2);
    mark = Mark();
    gmat_Select(m, 0);
    std::vector<std::string> want = {"SetRenderState(LIGHTING,1)", "SetRenderState(DIFFUSEMATERIALSOURCE,1)",
                                     "SetRenderState(AMBIENTMATERIALSOURCE,2)",
                                     "SetRenderState(EMISSIVEMATERIALSOURCE,0)"};
    std::vector<std::string> got;
    for (const std::string& c : Since(mark))
        if (c.find("LIGHTING") != std::string::npos || c.find("MATERIALSOURCE") != std::string::npos)
            got.push_back(c);
    EXPECT_EQ(got, want);

    mark = Mark();
    // Turning lighting off for one draw sends just the switch; the colour sources have no effect
    // then and are not sent.
    gmat_Select(m, GMAT_SELECT_NOLIGHT);
    EXPECT_EQ(Matching(mark, "SetRenderState(LIGHTING"), std::vector<std::string>{"SetRenderState(LIGHTING,0)"});
    EXPECT_TRUE(Matching(mark, "SetRenderState(DIFFUSEMATERIALSOURCE").empty());

    // Removing the block is not the same as never having set one: the material now actively sends
    // lighting off, where a fresh material leaves the state alone.
    m->SetLightingBlock(nullptr);
    mark = Mark();
    gmat_Select(m, 0);
    EXPECT_EQ(Matching(mark, "SetRenderState(LIGHTING"), std::vector<std::string>{"SetRenderState(LIGHTING,0)"});
}

TEST_F(GmatTest, TextureCoordinateModesAreSentOnlyWhenTheyChange)
{
    Init();
    GMaterial* keep = gmat_Create(nullptr, 0x200);  // modes 0: stages left alone
    size_t mark = Mark();
    gmat_Select(keep, 0);
    EXPECT_TRUE(Matching(mark, "SetTextureStageState(0,TEXCOORDINDEX").empty());
    EXPECT_TRUE(Matching(mark, "SetTransform").empty());

    GMaterial* gen = gmat_Create(nullptr, 0x200);
    // Stage 1 is set before stage 0, yet the calls must come out in stage order. Mode 14 yields
    // TEXCOORDINDEX 131072 (0x20000), camera-space position, with flags 259, which is projected
    // (256) plus three coordinates. Mode 3 on stage 0 picks coordinate set 1.
    gen->SetStageTexGen(1, 14, 3);
    gen->SetStageTexGen(0, 3, 0);
    gen->SetStageTexGen(7, 3, 0);  // ignored
    mark = Mark();
    gmat_Select(gen, 0);
    std::vector<std::string> want = {
        "SetTextureStageState(0,TEXCOORDINDEX,1)", "SetTextureStageState(0,TEXTURETRANSFORMFLAGS,0)",
        // Camera-space modes send their transform flags first.
        "SetTextureStageState(1,TEXTURETRANSFORMFLAGS,259)", "SetTextureStageState(1,TEXCOORDINDEX,131072)",
        "SetTransform(17)"};
    std::vector<std::string> got;
    for (const std::string& c : Since(mark))
        if (c.find("TEXCOORDINDEX") != std::string::npos || c.find("TEXTURETRANSFORMFLAGS") != std::string::npos ||
            c.rfind("SetTransform", 0) == 0)
            got.push_back(c);
    // Transform 17 is the texture matrix of stage 1, as stage 0 has 16. Stage 0 uses plain
    // coordinates and sends none.
    EXPECT_EQ(got, want);

    // Again: the modes are cached, the matrix is set every time.
    mark = Mark();
    gmat_Select(gen, 0);
    EXPECT_TRUE(Matching(mark, "SetTextureStageState(1,TEXCOORDINDEX").empty());
    EXPECT_EQ(Matching(mark, "SetTransform"), std::vector<std::string>{"SetTransform(17)"});

    // Without bit 2 every stage passes its own coordinates through.
    gen->DisableTexGen();
    mark = Mark();
    gmat_Select(gen, 0);
    EXPECT_EQ(Matching(mark, "SetTextureStageState(0,TEXCOORDINDEX"),
              std::vector<std::string>{"SetTextureStageState(0,TEXCOORDINDEX,0)"});
    EXPECT_EQ(Matching(mark, "SetTextureStageState(1,TEXCOORDINDEX"),
              std::vector<std::string>{"SetTextureStageState(1,TEXCOORDINDEX,1)"});
    EXPECT_EQ(Matching(mark, "SetTextureStageState(2,TEXCOORDINDEX"),
              std::vector<std::string>{"SetTextureStageState(2,TEXCOORDINDEX,2)"});
}

TEST_F(GmatTest, BlendStatesAreSentOnlyWhenTheyChangeUnlessTheVendorWantsThemAgain)
{
    for (int resend : {0, 1}) {
        SetUp();
        Init();
        Ghw.m_Workarounds.resendBlend = resend;
        GMaterial* m = gmat_Create(nullptr, 0x201);  // SRCALPHA / INVSRCALPHA
        // The first select puts the blend states in force. Only the second is measured, where
        // nothing has changed and any blend call is a deliberate resend.
        gmat_Select(m, 0);
        size_t mark = Mark();
        gmat_Select(m, 0);
        std::vector<std::string> want;
        if (resend)
            want = {"SetRenderState(ALPHABLENDENABLE,1)", "SetRenderState(SRCBLEND,5)",
                    "SetRenderState(DESTBLEND,6)"};
        std::vector<std::string> got;
        for (const std::string& c : Since(mark))
            if (c.find("BLEND") != std::string::npos)
                got.push_back(c);
        EXPECT_EQ(got, want) << "resend " << resend;
        TearDown();
    }
}

TEST_F(GmatTest, TheBlendOverrideReplacesEveryMaterialsBlend)
{
    Init();
    GMaterial* m = gmat_Create(nullptr, 0x200);  // opaque
    // Puts the opaque material's own blend in force first, so the calls recorded next come from
    // the override alone.
    gmat_Select(m, 0);
    ghw_SetOverride(GHW_OVERRIDE_BLEND, 1);  // SRCALPHA / INVSRCALPHA
    size_t mark = Mark();
    gmat_Select(m, 0);
    std::vector<std::string> want = {"SetRenderState(ALPHABLENDENABLE,1)", "SetRenderState(SRCBLEND,5)",
                                     "SetRenderState(DESTBLEND,6)"};
    std::vector<std::string> got;
    for (const std::string& c : Since(mark))
        if (c.find("BLEND") != std::string::npos)
            got.push_back(c);
    EXPECT_EQ(got, want);
}

// The texture for a stage is looked up at select time: the override first, then the slot table. A
// slot number outside the table counts as no texture.
TEST_F(GmatTest, SlotsAndTextureOverridesDecideWhatIsBound)
{
    Init();
    GTexture skin("skin");
    GTexture forced("forced");
    GMaterial* m = gmat_CreateFromSlots(3, 40, 0x600, 0);  // slot 40 is past the table
    // Bit 0 of the material's flags is set for one made from slots.
    EXPECT_EQ(m->flags & 1, 1u);
    size_t mark = Mark();
    gmat_Select(m, 0);
    std::vector<std::string> unbound = {"SetTexture(0,0)", "SetTexture(1,0)", "SetTexture(2,0)", "SetTexture(3,0)"};
    EXPECT_EQ(Matching(mark, "SetTexture("), unbound);

    // Filled after the material was made. The select below must still find it, so the material
    // keeps the slot number and not a texture pointer.
    TexSlotTable[3] = &skin;
    skin.frameStamp = -1;
    mark = Mark();
    gmat_Select(m, 0);
    EXPECT_EQ(skin.frameStamp, Ghw.m_FrameCounter);  // bound: marked used this frame

    ghw_SetOverride(GHW_OVERRIDE_TEXTURE0 + 1, (intptr_t)&forced);
    forced.frameStamp = -1;
    // Stage 1 had nothing to bind from slot 40, so a current stamp on this texture can only come
    // from the override.
    gmat_Select(m, 0);
    EXPECT_EQ(forced.frameStamp, Ghw.m_FrameCounter);
    // Taken back before the test ends, since the override holds the address of a local texture.
    ghw_SetOverride(GHW_OVERRIDE_TEXTURE0 + 1, -1);

    // A device reset empties the slot table.
    gmat_ResetDeviceState();
    EXPECT_EQ(TexSlotTable[3], nullptr);
}

TEST_F(GmatTest, ShaderBlocksApplyOnlyTheirBlendAndSetTheShader)
{
    Init();
    int32_t desc[41] = {2, D3DBLEND_ONE, D3DBLEND_ONE, 1};
    GMaterial* ps = gmat_Create2WithShader(nullptr, nullptr, desc, 0x1234, 0);
    // Leaves a different blend in force, so that the change to ONE / ONE, recorded as SRCBLEND 2,
    // has to be sent.
    gmat_Select(gmat_Create(nullptr, 0x201), 0);  // SRCALPHA / INVSRCALPHA in force
    size_t mark = Mark();
    gmat_Select(ps, 0);
    // The device knows no shader 0x1234 and refuses it; the call is what counts.
    std::vector<std::string> shaders = Matching(mark, "SetPixelShader");
    ASSERT_EQ(shaders.size(), 1u);
    // 4660 is 0x1234. Only the start is compared, so whatever the recorder adds for the refused
    // call does not matter.
    EXPECT_EQ(shaders[0].rfind("SetPixelShader(4660)", 0), 0u);
    // With a pixel shader the texture stage operations are not used, so the block sends none of
    // them.
    EXPECT_TRUE(Matching(mark, "SetTextureStageState(0,COLOROP").empty());
    EXPECT_EQ(Matching(mark, "SetRenderState(SRCBLEND"), std::vector<std::string>{"SetRenderState(SRCBLEND,2)"});

    // The counterpart without a pixel shader: shader 0 is set, the vertex shader word 0x2C4 is
    // passed on as 708, and the stage words are sent.
    StagePipeline full{};
    full.word[SP_STAGES] = 1;
    full.word[SP_STAGE0 + ST_COLOROP] = SEL1;
    full.word[SP_VERTEXSHADER] = 0x2C4;
    GMaterial* vs = gmat_CreateFromSlotsWithStates(0, 1, 2, 3, &full, 0);
    mark = Mark();
    gmat_Select(vs, 0);
    EXPECT_EQ(Matching(mark, "SetPixelShader"), std::vector<std::string>{"SetPixelShader(0)"});
    EXPECT_EQ(Matching(mark, "SetVertexShader"), std::vector<std::string>{"SetVertexShader(708)"});
    EXPECT_EQ(Matching(mark, "SetTextureStageState(0,COLOROP"),
              std::vector<std::string>{"SetTextureStageState(0,COLOROP,2)"});
    // The block configures one stage, so stage 1 gets operation 1, DISABLE, to end the chain.
    EXPECT_EQ(Matching(mark, "SetTextureStageState(1,COLOROP"),
              std::vector<std::string>{"SetTextureStageState(1,COLOROP,1)"});
}

TEST_F(GmatTest, AResetAppliesANeutralPipelineWithTheBlendStatesForced)
{
    Init();
    GMaterial* opaque = gmat_Create(nullptr, 0x200);
    // Blending is already off after this select. A reset that trusted its record of sent states
    // would skip ALPHABLENDENABLE, yet the call must appear.
    gmat_Select(opaque, 0);
    size_t mark = Mark();
    gmat_ResetDeviceState();
    // Stage 0 selects its first argument, DIFFUSE, and stages 1 to 3 are disabled. The blend
    // factors are missing because blending is off.
    std::vector<std::string> want = {
        "SetRenderState(ALPHABLENDENABLE,0)",        "SetTextureStageState(0,ALPHAOP,2)",
        "SetTextureStageState(0,ALPHAARG1,0)",       "SetTextureStageState(0,ALPHAARG2,1)",
        "SetTextureStageState(0,COLOROP,2)",         "SetTextureStageState(0,COLORARG1,0)",
        "SetTextureStageState(0,COLORARG2,1)",       "SetTextureStageState(0,RESULTARG,1)",
        "SetTextureStageState(1,ALPHAOP,1)",         "SetTextureStageState(1,COLOROP,1)",
        "SetTextureStageState(2,ALPHAOP,1)",         "SetTextureStageState(2,COLOROP,1)",
        "SetTextureStageState(3,ALPHAOP,1)",         "SetTextureStageState(3,COLOROP,1)",
    };
    // The whole log after the mark is compared, so one extra call or a changed order fails too.
    EXPECT_EQ(Since(mark), want);
}

}  // namespace

namespace {

TEST_F(GmatTest, ExplicitBlocksSendEveryStageTheyConfigure)
{
    Init();
    StagePipeline four{};
    four.word[SP_STAGES] = 4;
    for (int s = 0; s < 4; s++) {
        int32_t* w = gmat_StageWords(&four, s);
        w[ST_ALPHAOP] = SEL1;
        w[ST_ALPHAARG1] = TEX;
        w[ST_COLOROP] = MOD;
        w[ST_COLORARG1] = TEX;
        w[ST_COLORARG2] = CUR;
    }
    // ARG0 words are sent on stage 1 only, and only when set.
    gmat_StageWords(&four, 1)[ST_COLORARG0] = D3DTA_TEMP;
    // Set on purpose although it must not reach the device; the check for stage 2 below relies on
    // it.
    gmat_StageWords(&four, 2)[ST_COLORARG0] = D3DTA_TEMP;
    // Sends the result of stage 0 to the temporary register: RESULTARG becomes 5, D3DTA_TEMP,
    // instead of 1, CURRENT.
    gmat_StageWords(&four, 0)[ST_TEMP] = 1;
    size_t mark = Mark();
    gmat_ApplyBlock(&four, 0);
    std::vector<std::string> stage1 = Matching(mark, "SetTextureStageState(1,");
    std::vector<std::string> want = {"SetTextureStageState(1,ALPHAOP,2)",   "SetTextureStageState(1,ALPHAARG1,2)",
                                     "SetTextureStageState(1,ALPHAARG2,0)", "SetTextureStageState(1,COLOROP,4)",
                                     "SetTextureStageState(1,COLORARG0,5)", "SetTextureStageState(1,COLORARG1,2)",
                                     "SetTextureStageState(1,COLORARG2,1)", "SetTextureStageState(1,RESULTARG,1)"};
    // Words left at 0 are still sent, as ALPHAARG2,0 shows, except for the ARG0 words: ALPHAARG0
    // is 0 here and does not appear.
    EXPECT_EQ(stage1, want);
    EXPECT_TRUE(Matching(mark, "SetTextureStageState(2,COLORARG0").empty());
    EXPECT_EQ(Matching(mark, "SetTextureStageState(0,RESULTARG"),
              std::vector<std::string>{"SetTextureStageState(0,RESULTARG,5)"});
    EXPECT_EQ(Matching(mark, "SetTextureStageState(3,COLOROP"),
              std::vector<std::string>{"SetTextureStageState(3,COLOROP,4)"});
}

TEST_F(GmatTest, ATwoStageDeviceBindsAndDisablesOnlyWhatItHas)
{
    // Must come before Init, which opens the device with this profile; the stage count is read
    // from its caps.
    profile.adapters[0].caps.MaxSimultaneousTextures = 2;
    Init();
    ASSERT_EQ(gmat_GetStageCount(), 2);
    GMaterial* m = gmat_Create(nullptr, 0x200);
    size_t mark = Mark();
    gmat_Select(m, 0);
    EXPECT_EQ(Matching(mark, "SetTexture("), (std::vector<std::string>{"SetTexture(0,0)", "SetTexture(1,0)"}));
    // Stage 2 is switched off behind the last stage; stage 3 is never touched.
    EXPECT_EQ(Matching(mark, "SetTextureStageState(2,COLOROP"),
              std::vector<std::string>{"SetTextureStageState(2,COLOROP,1)"});
    EXPECT_TRUE(Matching(mark, "SetTextureStageState(3,COLOROP").empty());
}

}  // namespace

namespace {

// Mode 12 is put in force, the reset returns the device to its defaults, and the same material is
// selected again. If the cached mode survived the reset, the second select would send nothing and
// stage 1 would keep the default coordinates.
TEST_F(GmatTest, AResetForgetsTheCoordinateModesTheDeviceLost)
{
    Init();
    GMaterial* gen = gmat_Create(nullptr, 0x200);
    gen->SetStageTexGen(1, 12, 0);
    gmat_Select(gen, 0);
    gmat_ResetDeviceState();  // the device is back at its defaults
    size_t mark = Mark();
    gmat_Select(gen, 0);
    EXPECT_EQ(Matching(mark, "SetTextureStageState(1,TEXCOORDINDEX"),
              std::vector<std::string>{"SetTextureStageState(1,TEXCOORDINDEX,131072)"});
}

}  // namespace
