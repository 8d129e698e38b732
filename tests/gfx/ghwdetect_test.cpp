// Detection on scripted adapters: the combination search with its fallback,
// the desktop depth of windowed devices, multisample choice, the caps record,
// the vendor rules and the known-good mode lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/ghw.h"
#include "support/gfxtest.h"

namespace {

// Replaces a format list of a scripted adapter. N comes from the braced list, so count and
// contents agree. The list must fit the profile's array; older entries beyond the new count stay
// there but no longer count.
template <size_t N>
void Formats(UINT* count, D3DFORMAT* out, const D3DFORMAT (&list)[N])
{
    *count = (UINT)N;
    std::copy(list, list + N, out);
}

// Counts the log lines that begin with the prefix. The search logs one line for each row it tries,
// so this tells how far it went through the tables.
int CountLines(const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : gfxtest_LogLines())
        if (line.rfind(prefix, 0) == 0)
            n++;
    return n;
}

// Tests edit the profile first and then call Create, which opens Direct3D on it and makes the
// device. Adapter 0, reached through A(), is the one Create uses.
class DetectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
    }
    void TearDown() override { gfxtest_End(); }
    D3DRecAdapter& A() { return profile.adapters[0]; }
    // The code names the wanted colour and depth: 1 is logged as c16_d16 and 3 as c32_d32. A
    // result of -99 means that Direct3D did not open, which keeps that apart from the errors of
    // ghw_CreateDevice.
    int Create(int windowed, int code, int multisample = 0, int width = 800, int height = 600)
    {
        if (gfxtest_Open(&profile) != 0)
            return -99;
        return ghw_CreateDevice(window, 0, width, height, 1, windowed, code, multisample);
    }

    HWND window = nullptr;
    D3DRecProfile profile;
};

TEST_F(DetectTest, TheFirstRowPassingTheThreeChecksIsTaken)
{
    Formats(&A().depthFormatCount, A().depthFormats, {D3DFMT_D16, D3DFMT_D24X8});
    // The depth buffer must not go with an alpha back buffer on this card.
    A().depthMatch = [](D3DFORMAT, D3DFORMAT rt, D3DFORMAT) { return rt != D3DFMT_A8R8G8B8 ? 1 : 0; };
    ASSERT_EQ(Create(0, 3), 0);
    const D3DPRESENT_PARAMETERS& pp = Ghw.m_PresentParams;
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24X8);
    EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    // D24X8 has 24 bits of depth and 8 unused ones, so there is no stencil.
    EXPECT_EQ(Ghw.m_StencilBits, 0);
    EXPECT_EQ(Ghw.m_DisplayFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(Ghw.m_DepthCompare, (int32_t)D3DCMP_LESSEQUAL);
    std::vector<std::string> lines = gfxtest_LogLines();
    // Seven rows fail before the eighth is taken. Rows with a depth format the adapter lacks drop
    // out early, and the alpha back buffer is refused by depthMatch.
    EXPECT_EQ(CountLines("Testing display format:"), 8);
    auto found = std::find(lines.begin(), lines.end(), "Found valid display combination");
    ASSERT_NE(found, lines.end());
    // The line just before the success message is the last row tried, which shows that the search
    // stops at the first match.
    EXPECT_EQ(*(found - 1), "Testing display format:   D3DFMT_X8R8G8B8  D3DFMT_X8R8G8B8  D3DFMT_D24X8");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CreateDevice:  device:0   800x600  Z  Fullscreen  c32_d32  aa0"),
              lines.end());
    // The depth match is asked only of rows whose first two checks passed.
    EXPECT_EQ(gfxtest_Calls(Ghw.m_pD3D, D3DOP_CheckDepthStencilMatch).size(), 2u);
}

TEST_F(DetectTest, ColourDepthFallsBackFrom32To16Bit)
{
    // A 16-bit card with 16-bit depth only.
    Formats(&A().displayFormatCount, A().displayFormats, {D3DFMT_R5G6B5});
    Formats(&A().backBufferFormatCount, A().backBufferFormats, {D3DFMT_R5G6B5});
    Formats(&A().depthFormatCount, A().depthFormats, {D3DFMT_D16});
    ASSERT_EQ(Create(0, 3), 0);
    EXPECT_EQ(Ghw.m_PresentParams.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(Ghw.m_PresentParams.AutoDepthStencilFormat, D3DFMT_D16);
    // All of the 32-bit and the 16/32 tables, then the first 16/16 row.
    EXPECT_EQ(CountLines("Testing display format:"), 12 + 20 + 1);
}

TEST_F(DetectTest, NoCombinationAtAllFails)
{
    // The formats are all still offered; refusing each depth match alone is enough to make the
    // search run out of rows.
    A().depthMatch = [](D3DFORMAT, D3DFORMAT, D3DFORMAT) { return 0; };
    EXPECT_EQ(Create(0, 2), -1);
    EXPECT_EQ(Ghw.m_pDevice, nullptr);
    EXPECT_NE(gfxtest_Log().find("Unable to find any valid display combinations\n"), std::string::npos);
    // Direct3D is still open after the failed search, so the device call can be made directly.
    // Code 5 is rejected as out of range.
    EXPECT_EQ(ghw_CreateDevice(window, 0, 800, 600, 1, 0, 5, 0), RIRA_E_RANGE);
}

TEST_F(DetectTest, WindowedDevicesUseTheDesktopDepth)
{
    struct Case
    {
        D3DFORMAT desktop;
        int askedCode;
        const char* codeName;
        D3DFORMAT backBuffer;
    } cases[] = {
        {D3DFMT_R5G6B5, 3, "c16_d16", D3DFMT_R5G6B5},
        {D3DFMT_X8R8G8B8, 1, "c32_d32", D3DFMT_X8R8G8B8},  // windowed rows only: never A8R8G8B8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeName);
        // Create opens Direct3D anew, so each case needs a fresh start, and with it a new window
        // handle. The profile is kept; its desktop format is set before Create reads it.
        gfxtest_End();
        window = gfxtest_Begin();
        A().desktop.Format = c.desktop;
        ASSERT_EQ(Create(1, c.askedCode, 0, 640, 480), 0);
        EXPECT_EQ(Ghw.m_PresentParams.BackBufferFormat, c.backBuffer);
        EXPECT_EQ(Ghw.m_PresentParams.Windowed, TRUE);
        // The log shows the depth really used and not the one asked for: code 3 on a 16-bit
        // desktop is logged as c16_d16.
        std::string want = std::string("CreateDevice:  device:0   640x480  Z  Windowed  ") + c.codeName + "  aa0\n";
        EXPECT_NE(gfxtest_Log().find(want), std::string::npos);
    }
}

TEST_F(DetectTest, AMissingMultisampleTypeGivesNoneAndTheCopySwapEffect)
{
    // Bit n of the mask stands for n samples, so this adapter offers 4 samples and not the 2 asked
    // for below.
    A().multisampleMask = 1u << 4;
    ASSERT_EQ(Create(1, 3, 2, 640, 480), 0);
    EXPECT_EQ(Ghw.m_PresentParams.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(Ghw.m_PresentParams.SwapEffect, D3DSWAPEFFECT_COPY);
    GhwCaps caps;
    ASSERT_EQ(ghw_GetCaps(&caps), 0);
    // Bit 4 comes from the profile; the record carries bit 1 as well, which the profile's mask
    // does not have. Together they are 16 + 2 = 18.
    EXPECT_EQ(caps.word[GHWCAP_AAMASK], (1 << 4) | 2);
    ghw_Shutdown();
    ASSERT_EQ(ghw_CreateDevice(window, 0, 640, 480, 1, 1, 3, 4), 0);
    EXPECT_EQ(Ghw.m_PresentParams.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    // Direct3D 8 allows multisampling with the discard swap effect alone, so the device with 4
    // samples must not get the copy effect.
    EXPECT_EQ(Ghw.m_PresentParams.SwapEffect, D3DSWAPEFFECT_DISCARD);
}

TEST_F(DetectTest, MultisampleErrorsAreLogged)
{
    A().multisampleMask = 0;
    // An error from the query, as against a plain no, must not stop the creation: the device comes
    // up without multisampling and the error goes to the log.
    A().multisampleError = D3DERR_INVALIDCALL;
    ASSERT_EQ(Create(1, 3, 2, 640, 480), 0);
    EXPECT_EQ(Ghw.m_PresentParams.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_NE(gfxtest_Log().find("Error checking AA modes.\n"), std::string::npos);
}

TEST_F(DetectTest, CreationFallsBackToSoftwareVertexProcessing)
{
    // The adapter refuses mixed vertex processing, and the device must then come up with software
    // processing.
    A().refusedBehavior = D3DCREATE_MIXED_VERTEXPROCESSING;
    ASSERT_EQ(Create(1, 3), 0);
    D3DDEVICE_CREATION_PARAMETERS cp;
    Ghw.m_pDevice->GetCreationParameters(&cp);
    EXPECT_EQ(cp.BehaviorFlags, (DWORD)D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    ghw_Shutdown();
    // ghw_Shutdown leaves Direct3D open, so it is released here; otherwise Create could not open
    // it again with the changed profile.
    ghw_ReleaseD3D();
    A().refusedBehavior = D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    EXPECT_EQ(Create(1, 3), -1);
    // When both ways are refused, the log ends with the device's own result in hex, here
    // D3DERR_NOTAVAILABLE.
    EXPECT_NE(gfxtest_Log().find("Failed to initialize...  (8876086A)\n"), std::string::npos);
}

TEST_F(DetectTest, WideFullScreenModesNeedHardwareTransform)
{
    // With this capability gone, 1280 x 1024 is refused and 1024 x 768 still works. Both are
    // full-screen modes, and the refusal leaves Direct3D open for the next call.
    A().caps.DevCaps &= ~(DWORD)D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    EXPECT_EQ(Create(0, 3, 0, 1280, 1024), -1);
    EXPECT_EQ(ghw_CreateDevice(window, 0, 1024, 768, 1, 0, 3, 0), 0);
    EXPECT_EQ(ghw_CreateDevice(window, 1, 1024, 768, 1, 0, 3, 0), RIRA_E_ALREADYINIT);
}

TEST_F(DetectTest, AdapterQueriesAndTheCapsRecord)
{
    // Before Direct3D is open the three queries fail in different ways: a count of 0, a null name
    // and an error code.
    EXPECT_EQ(ghw_GetAdapterCount(), 0);
    EXPECT_EQ(ghw_GetAdapterName(0), nullptr);
    GUID g;
    EXPECT_EQ(ghw_GetAdapterInfo(0, &g), RIRA_E_NOTINIT);
    profile.adapterCount = 2;
    // The copy comes before the edits, which then touch adapter 1 alone and leave adapter 0 with
    // the default values.
    profile.adapters[1] = profile.adapters[0];
    profile.adapters[1].identifier.WHQLLevel = 0;
    profile.adapters[1].caps.VertexShaderVersion = 0;
    ASSERT_EQ(gfxtest_Open(&profile), 0);
    EXPECT_EQ(ghw_GetAdapterCount(), 2);
    EXPECT_STREQ(ghw_GetAdapterName(1), "Recording Device");
    EXPECT_EQ(ghw_GetAdapterName(2), nullptr);
    ASSERT_EQ(ghw_GetAdapterInfo(0, &g), 0);
    EXPECT_EQ(g.Data1, 0x4B565152u);
    EXPECT_EQ(ghw_GetAdapterInfo(2, &g), RIRA_E_RANGE);
    EXPECT_EQ(ghw_GetAdapterInfo(0, nullptr), RIRA_E_RANGE);

    GhwCaps caps;
    EXPECT_EQ(ghw_GetAAModes(0, nullptr), -1);
    // An adapter that does not exist still gives 0 as the result; the caller has to look at word 0
    // of the record, which is then 0.
    EXPECT_EQ(ghw_GetAAModes(5, &caps), 0);
    EXPECT_EQ(caps.word[0], 0);
    ASSERT_EQ(ghw_GetAAModes(1, &caps), 0);
    EXPECT_EQ(caps.word[GHWCAP_WHQL], 0);
    EXPECT_EQ(caps.word[GHWCAP_HWVS], 0);
    EXPECT_EQ(caps.word[GHWCAP_AAMASK], 0);  // not the adapter of a device

    ASSERT_EQ(ghw_CreateDevice(window, 0, 640, 480, 1, 1, 3, 0), 0);
    ASSERT_EQ(ghw_GetCaps(&caps), 0);
    // Expected words once adapter 0 has a device. The mask 0x16 is bits 1, 2 and 4; it was 0 for
    // adapter 1 above, as no device is on that one. Texture memory is in bytes, 64 << 20, which
    // the log shows as 64.0Mb.
    struct Word
    {
        int index, value;
    } words[] = {
        {0, 1},  {1, 1},   {GHWCAP_MAXTEXWIDTH, 2048}, {GHWCAP_MAXTEXHEIGHT, 2048}, {GHWCAP_MAXASPECT, 2048},
        {GHWCAP_MAXTEXTURES, 4}, {GHWCAP_TEXOPS, 1}, {GHWCAP_TEXMEMORY, 64 << 20}, {GHWCAP_CUBEMAP, 1},
        {GHWCAP_VOLUMEMAP, 0}, {11, 1}, {GHWCAP_WIN2000, 0}, {GHWCAP_DX8, 1}, {GHWCAP_WHQL, 1},
        {GHWCAP_HWTL, 1}, {GHWCAP_HWVS, 1}, {GHWCAP_HWPS, 1}, {GHWCAP_PALSKIN, 0}, {GHWCAP_NOTNVTEXSIZE, 1},
        {GHWCAP_AAMASK, 0x16}, {GHWCAP_FULLSCREENGAMMA, 1}, {GHWCAP_NOTSTATICVB, 1}, {GHWCAP_FOGTABLE, 1},
        {GHWCAP_WFOG, 1},
    };
    for (const Word& w : words)
        EXPECT_EQ(caps.word[w.index], w.value) << "word " << w.index;
    std::string log = gfxtest_Log();
    EXPECT_NE(log.find("Approx Tex Mem:  64.0Mb\n"), std::string::npos);
    EXPECT_NE(log.find("Driver:   WHQL certified\nDriver:   DX8 level\n"
                       "Supports: T&L:YES  HWVS:YES  HWPS:YES  PALSKIN:NO\n"),
              std::string::npos);
}

// ---- vendor rules ------------------------------------------------------------------------
struct VendorCase
{
    const char* name;
    // Written into the adapter identifier before the device is made; build becomes the low part of
    // the driver version, which lets a row pose as an old driver.
    uint32_t vendor, device, subsys, build;
    GUID guid;
    const char* logs;  // the rule lines, in order, after "Approx Tex Mem"
    int32_t GhwWorkarounds::*flag;  // one flag expected set (NULL: none of the flags)
    // The largest texture side the rules impose; 0 stands for no limit.
    int32_t maxSide;
    // Kind of the first entry in the forced list, or null when the rules force none; forcedCount
    // is the length of that list.
    const char* forcedFirstKind;
    int32_t forcedCount;
};

// An identifier for rows that are to be decided by vendor, device, subsystem and driver build.
const GUID kPlain = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// Adds the table row to the detection fixture, so each row runs as a test of its own with a fresh
// profile and window.
class VendorTest : public DetectTest, public ::testing::WithParamInterface<VendorCase>
{
};

TEST_P(VendorTest, RulesFromTheTables)
{
    const VendorCase& c = GetParam();
    D3DADAPTER_IDENTIFIER8& id = A().identifier;
    id.VendorId = c.vendor;
    id.DeviceId = c.device;
    id.SubSysId = c.subsys;
    id.DriverVersion.LowPart = c.build;
    id.DeviceIdentifier = c.guid;
    ASSERT_EQ(Create(1, 3, 0, 640, 480), 0);
    const GhwWorkarounds& wa = Ghw.m_Workarounds;
    // A row with a null flag checks no flag here; the subsystem exception has a separate test for
    // its flag.
    if (c.flag) {
        EXPECT_EQ(wa.*(c.flag), 1);
    }
    EXPECT_EQ(wa.maxTextureSide, c.maxSide);
    EXPECT_EQ(wa.forcedPermCount, c.forcedCount);
    if (c.forcedFirstKind) {
        ASSERT_NE(wa.forcedPerms, nullptr);
        EXPECT_STREQ(wa.forcedPerms[0].kind, c.forcedFirstKind);
    }
    std::string log = gfxtest_Log();
    // Cuts out what the rules logged: from behind the "Mb" that ends the texture memory line, 3
    // characters long with its newline, up to "Driver:". The whole piece is compared, so an extra
    // or reordered rule line fails too.
    size_t at = log.find("Mb\n", log.find("Approx Tex Mem:"));
    ASSERT_NE(at, std::string::npos);
    std::string after = log.substr(at + 3);
    EXPECT_EQ(after.substr(0, after.find("Driver:")), c.logs);
}

// Device identifiers that the rules match by themselves or together with the ids: nv101 and
// nv101Guid differ in nothing else, yet the second gets the 256 limit, and 3dfxByGuid is
// recognised although its vendor id is 0x5555.
const GUID kNv10Tex = {0xD7B71E3E, 0x4240, 0x11CF, {0x1F, 0x77, 0x20, 0x70, 0xBF, 0xC2, 0xCD, 0x35}};
const GUID k3dfxDev2 = {0xD7B70EE0, 0x4340, 0x11CF, {0x7D, 0x63, 0x01, 0x20, 0xA5, 0xC2, 0xC9, 0x35}};
const GUID k3dfxExt = {0xD7B71CFA, 0x4342, 0x11CF, {0xCF, 0x67, 0x01, 0x20, 0xA6, 0xC2, 0xC9, 0x35}};

// Several rows come in pairs that differ in one input, to show which input triggers a rule. The
// row's name becomes the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cards, VendorTest,
    ::testing::Values(
        VendorCase{"nv330", 0x10DE, 0x330, 0, 4100, kPlain, "VENDOR_NVIDIA\nMultipass workaround enabled\n",
                   &GhwWorkarounds::nv300Class, 0, nullptr, 0},
        VendorCase{"nvOldDriver", 0x10DE, 0x251, 0, 600, kPlain, "VENDOR_NVIDIA\nMultilight workaround enabled\n",
                   &GhwWorkarounds::nv250Class, 0, nullptr, 0},
        VendorCase{"nv101", 0x10DE, 0x101, 0, 2000, kPlain, "VENDOR_NVIDIA\n", &GhwWorkarounds::nvTexSizeClass, 0,
                   nullptr, 0},
        VendorCase{"nv101Guid", 0x10DE, 0x101, 0, 2000, kNv10Tex, "VENDOR_NVIDIA\nTexsize workaround enabled\n",
                   &GhwWorkarounds::nvTexSizeClass, 256, nullptr, 0},
        VendorCase{"nv110", 0x10DE, 0x110, 0, 2000, kPlain, "VENDOR_NVIDIA\nStaticVB workaround enabled\n",
                   &GhwWorkarounds::staticVB, 0, nullptr, 0},
        VendorCase{"atiRage", 0x1002, 0x4C42, 0, 0, kPlain, "VENDOR_ATI\nTristrip workaround enabled\n", nullptr,
                   0, "S", 2},
        VendorCase{"ati4742", 0x1002, 0x4742, 0, 0, kPlain, "VENDOR_ATI\n", &GhwWorkarounds::hideTexOpCaps, 0,
                   "DS", 4},
        VendorCase{"ati514F", 0x1002, 0x514F, 0, 0, kPlain, "VENDOR_ATI\n", &GhwWorkarounds::ati514CClass, 0,
                   nullptr, 0},
        VendorCase{"intel7800", 0x8086, 0x7800, 0, 0, kPlain, "VENDOR_INTEL\n",
                   &GhwWorkarounds::noCurrentInStage1, 0, nullptr, 0},
        VendorCase{"intel7800Sub", 0x8086, 0x7800, 0x1001092, 0, kPlain, "VENDOR_INTEL\n", nullptr, 0, nullptr, 0},
        VendorCase{"voodoo3", 0x121A, 5, 0, 0, kPlain, "VENDOR_3DFX\nVOODOO3\n", &GhwWorkarounds::textures16, 256,
                   "S", 1},
        VendorCase{"voodooExt", 0x121A, 2, 0, 0, k3dfxExt, "VENDOR_3DFX\n", &GhwWorkarounds::threeStagesFirst, 256,
                   "S", 3},
        VendorCase{"3dfxByGuid", 0x5555, 9, 0, 0, k3dfxDev2, "VENDOR_3DFX\n", &GhwWorkarounds::resendBlend, 256,
                   "S", 1},
        VendorCase{"s3", 0x5333, 0x8A22, 0, 0, kPlain, "", nullptr, 0, nullptr, 0},
        VendorCase{"matrox", 0x102B, 0x525, 0, 0, kPlain, "VENDOR_MATROX\n", nullptr, 0, nullptr, 0}),
    [](const ::testing::TestParamInfo<VendorCase>& info) { return std::string(info.param.name); });

// Same vendor and device as row intel7800, whose flag is 1; the subsystem id alone must turn the
// rule off.
TEST_F(DetectTest, TheIntel7800SubsystemExceptionHasNoFlag)
{
    A().identifier.VendorId = 0x8086;
    A().identifier.DeviceId = 0x7800;
    A().identifier.SubSysId = 0x1001092;
    ASSERT_EQ(Create(1, 3), 0);
    EXPECT_EQ(Ghw.m_Workarounds.noCurrentInStage1, 0);
}

// ---- known-good modes ------------------------------------------------------------------------
TEST_F(DetectTest, ValidateModeAgainstTheKnownGoodLists)
{
    // Adapter 0 is on no list, while 1 and 2 take ids that are. Both copies are made from adapter
    // 0 before their own ids are set.
    profile.adapterCount = 3;
    profile.adapters[1] = profile.adapters[0];
    profile.adapters[1].identifier.VendorId = 0x10DE;
    profile.adapters[1].identifier.DeviceId = 0x101;
    profile.adapters[2] = profile.adapters[0];
    profile.adapters[2].identifier.VendorId = 0x121A;
    profile.adapters[2].identifier.DeviceId = 2;
    // The 3dfx card has no 32-bit modes at all.
    Formats(&profile.adapters[2].displayFormatCount, profile.adapters[2].displayFormats, {D3DFMT_R5G6B5});
    ASSERT_EQ(gfxtest_Open(&profile), 0);
    // The answers are 0 for a listed mode whose formats exist, -1 for a refusal and
    // RIRA_E_MODEUNTESTED for a mode the lists do not mention. Code 7 on the unlisted card gives
    // RIRA_E_RANGE, so a bad code outranks the untested answer. Being listed is not enough:
    // adapter 2 at 800 x 600 passes with code 1 and fails with code 3.
    struct Case
    {
        int adapter, width, height, code, want;
    } cases[] = {
        {1, 1280, 1024, 3, -1},                   // refused by the list although the formats are there
        {1, 800, 600, 3, 0},                      // known good
        {1, 1152, 864, 3, RIRA_E_MODEUNTESTED},   // not on the list
        {0, 800, 600, 3, RIRA_E_MODEUNTESTED},    // unlisted card
        {0, 800, 600, 7, RIRA_E_RANGE},
        {2, 800, 600, 1, 0},
        {2, 800, 600, 3, -1},                     // known good, but no 32-bit combination
        {2, 1024, 768, 1, -1},                    // refused
        {3, 640, 480, 3, -1},                     // no such adapter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ghw_ValidateMode(c.adapter, c.width, c.height, c.code), c.want)
            << c.adapter << " " << c.width << "x" << c.height << " code " << c.code;
    }
}

}  // namespace
