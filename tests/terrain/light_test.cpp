// The dynamic light table: handles and reuse, the full table, the off
// threshold, the per-frame type step, the group switches, the teardowns and
// the light maps and shader the per-pixel pass draws with.
#include "terrain/light.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/mem.h"
#include "core/sys.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "render/models/ctrlreg.h"
#include "support/gfxtest.h"
#include "terrain/fx.h"

namespace {

// The table, its switches and the light maps are globals, so TearDown resets them between tests.
// SetUp opens no device: a test calls OpenDevice itself, which lets it alter the profile's
// capabilities first or run without a device.
class LightTable_ : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
    }
    void TearDown() override
    {
        // Before gfxtest_End, since the teardown still calls the device to switch lights off.
        // light_ReleaseTable leaves the entries as they are, so light_ClearTable has to follow to
        // empty them and put the switches back on.
        light_ReleaseTable();
        light_ClearTable();
        gfxtest_End();
    }
    void OpenDevice()
    {
        dev = gfxtest_OpenDevice(window, &profile, 640, 480);
        ASSERT_NE(dev, nullptr);
    }
    // Adds a light of radius 1 at x whole units, in 16.16 fixed point, and returns its handle, or
    // 0 when the table refuses it.
    int32_t Add(int32_t x, int32_t type = LIGHT_STEADY, int32_t countdown = -1)
    {
        const FixedVec p = { x << 16, 0, 0 };
        return light_Add(&p, 1 << 16, 0xFF8040, type, countdown);
    }
    HWND window = nullptr;
    D3DRecProfile profile;
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(LightTable_, HandlesReuseTheHighestFreeEntryAndTheCountNeverDrops)
{
    OpenDevice();
    light_ResetTable();
    // A handle is the entry's index with 0x8000 set, which keeps entry 0 apart from the 0 of a
    // refusal.
    EXPECT_EQ(Add(0), 0x8000);
    EXPECT_EQ(Add(1), 0x8001);
    EXPECT_EQ(Add(2), 0x8002);
    light_Remove(0x8000);
    light_Remove(0x8001);
    EXPECT_EQ(LightTable[0].flags, 0u);
    EXPECT_EQ(Add(3), 0x8001);
    // The count is one past the highest entry used, not the number of lights: after two removals
    // and one reuse it is still 3, with two lights in the table.
    EXPECT_EQ(LightCount, 3);

    // Entry fields: box = position -/+ radius, channels / 256, countdown = duration.
    const FixedVec p = { 5 << 16, -2 << 16, 1 << 16 };
    // Goes to entry 0, the one still free. The box: x 5 - 3 = 2, y -2 + 3 = 1, z 1 - 3 = -2; red
    // 0x80 is 128 / 256 = 0.5.
    const int32_t h = light_Add(&p, 3 << 16, 0x80FF01, LIGHT_FADE, 31);
    const DynamicLight& l = LightTable[h & 0x7FFF];
    EXPECT_EQ(l.flags, LIGHT_IN_USE);
    EXPECT_EQ(l.boxMin.x, 2 << 16);
    EXPECT_EQ(l.boxMax.y, 1 << 16);
    EXPECT_EQ(l.boxMin.z, -2 << 16);
    EXPECT_FLOAT_EQ(l.red, 0.5f);
    EXPECT_FLOAT_EQ(l.green, 255.0f / 256);
    EXPECT_FLOAT_EQ(l.blue, 1.0f / 256);
    EXPECT_EQ(l.intensity, 1.0f);
    EXPECT_EQ(l.duration, 31);

    // Values that are no handle, or past the table, change nothing.
    light_Remove(0x0002);
    light_Remove(0x8000 | 4096);
    light_SetIntensity(0x0002, 0.0f);
    // Entry 2 is in use, so had the bare index 2 been taken for a handle, its flags would have
    // changed.
    EXPECT_EQ(LightTable[2].flags, LIGHT_IN_USE);
    EXPECT_EQ(light_Entry(0x8000 | 4096), nullptr);
}

TEST_F(LightTable_, AFullTableOrADeviceWithoutLightsRefuses)
{
    EXPECT_EQ(Add(0), 0) << "no Direct3D: no capabilities";
    OpenDevice();
    light_ResetTable();
    for (int32_t i = 0; i < LIGHT_TABLE_SIZE; i++)
        ASSERT_EQ(Add(i), 0x8000 | i);
    EXPECT_EQ(Add(0), 0);
    EXPECT_EQ(LightCount, LIGHT_TABLE_SIZE);
    // Emptied so that the refusal below cannot come from a full table.
    light_ClearTable();

    gfxtest_End();
    window = gfxtest_Begin();
    // The capability has to go before OpenDevice, which opens the device from this profile.
    profile.adapters[0].caps.DevCaps &= ~(DWORD)0x8000;
    OpenDevice();
    light_ResetTable();
    EXPECT_EQ(Add(0), 0) << "one draw-primitive capability missing";
}

TEST_F(LightTable_, IntensityThresholdAndThePerFrameTypeStep)
{
    OpenDevice();
    light_ResetTable();
    const int32_t h = Add(0);
    // An intensity below 0.001 sets the off flag; 0.001 itself clears it again.
    light_SetIntensity(h, 0.0009f);
    EXPECT_EQ(LightTable[0].flags, LIGHT_IN_USE | LIGHT_SWITCHED_OFF);
    light_SetIntensity(h, 0.001f);
    EXPECT_EQ(LightTable[0].flags, LIGHT_IN_USE);

    const int32_t hold = Add(1, LIGHT_HOLD, 40);
    const int32_t once = Add(2, LIGHT_ONE_FRAME, -1);
    const int32_t fade = Add(3, LIGHT_FADE, 10);
    // Set by hand instead of stepping down from 40. At 31 one step turns the hold into a fade-off,
    // which takes 31 as its new duration.
    LightTable[hold & 0x7FFF].countdown = 31;
    light_StepTypes();
    const DynamicLight& a = LightTable[hold & 0x7FFF];
    EXPECT_EQ(a.type, LIGHT_FADE_OFF);
    EXPECT_EQ(a.duration, 31);
    const DynamicLight& b = LightTable[once & 0x7FFF];
    EXPECT_EQ(b.flags, LIGHT_IN_USE | LIGHT_SWITCHED_OFF) << "dark but still in the table";
    EXPECT_EQ(b.intensity, 0.0f);
    const DynamicLight& c = LightTable[fade & 0x7FFF];
    EXPECT_EQ(c.type, LIGHT_FADE);
    EXPECT_EQ(c.duration, 10);
}

TEST_F(LightTable_, SwitchesSaveLoadAndPublish)
{
    light_ClearTable();
    EXPECT_EQ(light_SetSwitch(1, 0), 1);
    // The index comes back even when it is no group: 4 and -1 change none of the four switches.
    EXPECT_EQ(light_SetSwitch(4, 0), 4);
    EXPECT_EQ(light_SetSwitch(-1, 0), -1);
    const int32_t want[4] = { 0x10000, 0, 0x10000, 0x10000 };
    // The fifth element is a guard: saving writes four values and returns the place after them, so
    // 77 must survive.
    int32_t saved[5] = { 0, 0, 0, 0, 77 };
    EXPECT_EQ(light_SaveSwitches(saved), saved + 4);
    EXPECT_EQ(light_SaveSwitches(nullptr), nullptr);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(saved[i], want[i]) << i;
    EXPECT_EQ(saved[4], 77);
    // Both differ from the saved state, group 1 on and group 3 off, so the load has something to
    // undo.
    light_SetSwitch(1, 1);
    light_SetSwitch(3, 0);
    light_LoadSwitches(saved);
    light_LoadSwitches(nullptr);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(LightSwitches[i], want[i]) << i;

    const int32_t frame = LightFrameCounter;
    light_PublishSwitches();
    EXPECT_EQ(LightFrameCounter, frame + 1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(CtrlRegValues[CTRLREG_LIGHTSWITCH0 + i], want[i]) << i;
}

TEST_F(LightTable_, TeardownsSwitchTheDeviceLightsOff)
{
    OpenDevice();
    light_ResetTable();
    Add(0);
    Add(1);
    light_Remove(0x8001);
    d3dtest_ClearCalls(dev);
    light_ReleaseTable();
    // Entry i is device light 6 + i. Removing entry 1 did not lower the count of 2, so light 7 is
    // switched off as well.
    std::vector<std::string> want = { "LightEnable(6,0)", "LightEnable(7,0)" };
    EXPECT_EQ(gfxtest_Calls(dev, D3DOP_LightEnable), want);
    EXPECT_EQ(LightCount, 0);
    EXPECT_EQ(LightTable[0].flags, LIGHT_IN_USE) << "the entries are left as they are";
    EXPECT_EQ(LightMapSet.pixelShader, 0u);

    // The release set the count to 0 but left entry 0 in use. A count of 1 set by hand gives
    // light_ClearTable one device light to switch off, number 6.
    LightCount = 1;
    light_SetSwitch(2, 0);
    d3dtest_ClearCalls(dev);
    light_ClearTable();
    EXPECT_EQ(gfxtest_Calls(dev, D3DOP_LightEnable), std::vector<std::string> { "LightEnable(6,0)" });
    EXPECT_EQ(LightTable[0].flags, 0u);
    EXPECT_EQ(LightSwitches[2], 0x10000);
}

// Hand-worked: Gaussian centre pixel (32, 32) has u = v = 1/64, so
// exp(-8/4096) x 255 = 254.50; the paraboloid 255 x (1 - 2/4096) = 254.88.
TEST(LightMaps, FalloffSpotAndConeMaps)
{
    // Filled with a nonzero pattern so that the zeros of the border must have been written.
    std::vector<uint32_t> px(64 * 64, 0x12345678u);
    EXPECT_EQ(light_MakeFalloffMap(px.data(), 64, 2), 64);
    // The products are cut, not rounded: 254.50 becomes 254, 0xFE, and 99.6 further down becomes
    // 99, 0x63.
    EXPECT_EQ(px[32 * 64 + 32], 0xFFFEFEFEu);
    EXPECT_EQ(px[31 * 64 + 31], 0xFFFEFEFEu) << "symmetric about the centre";
    // The border texels are 0 in alpha too, unlike a black texel inside, which is 0xFF000000.
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(px[i], 0u);
        EXPECT_EQ(px[63 * 64 + i], 0u);
        EXPECT_EQ(px[i * 64], 0u);
        EXPECT_EQ(px[i * 64 + 63], 0u);
    }
    // u = 33/64 - 1 = -31/64 at column 16 of row 32: exp(-4 x 961/4096) x exp(-4/4096) x 255 = 99.6
    EXPECT_EQ(px[32 * 64 + 16], 0xFF636363u);
    EXPECT_EQ(light_MakeFalloffMap(px.data(), 64, 1), 64);
    EXPECT_EQ(px[32 * 64 + 32], 0xFFFEFEFEu);
    // Corner (1, 1): u = v = -61/64, 1 - 2 x 0.908 < 0 gives 0.
    EXPECT_EQ(px[64 + 1], 0xFF000000u);
    px.assign(px.size(), 5);
    EXPECT_EQ(light_MakeFalloffMap(px.data(), 64, 7), 5);
    EXPECT_EQ(px[100], 5u) << "another kind writes nothing";

    std::vector<uint32_t> ramp(64 * 8);
    light_MakeSpotRamp(ramp.data());
    // (row + 1) x column / 2 would give 0 here and 252 at row 7, column 63; both of these end
    // texels are white instead.
    EXPECT_EQ(ramp[0], 0xFFFFFFFFu);
    EXPECT_EQ(ramp[7 * 64 + 63], 0xFFFFFFFFu);
    EXPECT_EQ(ramp[7 * 64 + 10], 0xFF282828u) << "(8 x 10) / 2 = 40";
    EXPECT_EQ(ramp[0 * 64 + 5], 0xFF020202u) << "(1 x 5) / 2 = 2";

    std::vector<uint32_t> cone(128 * 128);
    light_MakeConeMap(cone.data());
    uint32_t peak = 0;
    for (uint32_t p : cone)
        peak = std::max(peak, p & 0xFF);
    EXPECT_EQ(peak, 102u);
    EXPECT_EQ(cone[64 * 128 + 64], 0xFF666666u);
    EXPECT_EQ(cone[64 * 128 + 0], 0u);
    // d = 0.5 at column 96: (0.4 - 0.225) x 255 = 44.6
    EXPECT_EQ(cone[64 * 128 + 96], 0xFF2C2C2Cu);
}

TEST_F(LightTable_, ResetBuildsTheMapsSlotsAndPixelShader)
{
    OpenDevice();
    // Drops the scratch memory that building the maps needs, so the first reset has to do without.
    mem_ReleaseAll();
    light_ResetTable();
    EXPECT_EQ(LightMapSet.falloff2d, nullptr) << "no scratch memory: no maps";
    SysSettings.tempHeapSize = 256 * 1024;
    ASSERT_EQ(mem_CreateTemp(), 0);
    light_ResetTable();
    ASSERT_NE(LightMapSet.falloff2d, nullptr);
    EXPECT_EQ(TexSlotTable[23], LightMapSet.falloff2d);
    EXPECT_EQ(TexSlotTable[22], LightMapSet.spot1d);
    EXPECT_EQ(TexSlotTable[24], nullptr);
    ASSERT_NE(LightMapSet.cone, nullptr);
    std::vector<uint32_t> px(64 * 64);
    ASSERT_EQ(LightMapSet.falloff2d->ReadPixels(px.data(), 0), 0);
    EXPECT_EQ(px[32 * 64 + 32] & 0xFFFFFF, 0xFEFEFEu) << "centre 254";
    EXPECT_EQ(px[0] & 0xFFFFFF, 0u) << "black border";
    EXPECT_NE(LightMapSet.pixelShader, 0u);
    EXPECT_EQ(gfxtest_Calls(dev, D3DOP_CreatePixelShader).size(), 1u);
    // The falloff materials project through texture matrices 17 and 18, lit.
    const GMaterial* f = LightMapSet.falloff[1];
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->flagWord & GMAT_KEY_MASK, 0x602u);
    // A material names its textures by slot number: 23 is the falloff map and 22 the spot ramp, as
    // entered in TexSlotTable above.
    EXPECT_EQ(f->slots[0], 23);
    EXPECT_EQ(f->texGenMode[0], 12);
    EXPECT_EQ(f->texMatrix[1], 18);
    EXPECT_EQ(f->lightingOn, 1);
    EXPECT_EQ(LightMapSet.falloffSpot->slots[1], 22);
    // The second shader material adds (ONE, ONE) and carries the shader.
    const GMaterial* s = LightMapSet.shaded[1];
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->pipelineRow, nullptr);
    EXPECT_EQ(s->pipelineRow->block.word[SP_PIXELSHADER], (int32_t)LightMapSet.pixelShader);
    EXPECT_EQ(s->pipelineRow->block.word[SP_SRCBLEND], 2);
    EXPECT_EQ(s->pipelineRow->block.word[SP_DESTBLEND], 2);
    EXPECT_EQ(s->pipelineRow->block.word[SP_BLENDENABLE], 1);
    EXPECT_EQ(s->textures[2], LightMapSet.falloff2d);
    EXPECT_EQ(s->texGenMode[0], 13);
    EXPECT_EQ(s->texMatrix[3], 18);
    // A lost device during a mission: the effects' hooks release the shader
    // before the reset and rebuild it after.
    fx_ReleaseDeviceObjects();
    EXPECT_EQ(LightMapSet.pixelShader, 0u);
    EXPECT_EQ(gfxtest_Calls(dev, D3DOP_DeletePixelShader).size(), 1u);
    fx_RestoreDeviceObjects();
    EXPECT_NE(LightMapSet.pixelShader, 0u);
    EXPECT_EQ(gfxtest_Calls(dev, D3DOP_CreatePixelShader).size(), 2u);

    // Without pixel shaders only the fixed-function side is made.
    light_ReleaseTable(); // leaving the mission lets the shader go
    gfxtest_End();
    window = gfxtest_Begin();
    profile.adapters[0].caps.PixelShaderVersion = 0;
    OpenDevice();
    // The scratch heap made above is still there, so the maps are built and only the shader side
    // stays empty.
    light_ResetTable();
    EXPECT_NE(TexSlotTable[23], nullptr);
    EXPECT_NE(LightMapSet.falloff[0], nullptr);
    EXPECT_EQ(LightMapSet.pixelShader, 0u);
    EXPECT_EQ(LightMapSet.shaded[0], nullptr);
    mem_ReleaseAll();
}

} // namespace
