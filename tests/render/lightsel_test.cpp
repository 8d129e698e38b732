// Light selection and upload: the nearest four per object, the candidate
// limits, the fades of a game update, device and shader light values, the
// room context and the suppressed pass.
#include "render/lightsel.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/lightfixture.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmfile.h"
#include "terrain/env.h"
#include "world/dcb.h"

namespace {

// Starts from the table the base fixture has reset, so the first light added takes slot 0 and the
// tests can name lights by number. A handle is 0x8000 plus the slot, and the device light index is
// the slot plus 6: slot 1 is handle 0x8001 and device light 7.
class LightSel : public LightDeviceTest
{
protected:
    // A light x units along world x with a 10-unit reach (touches the unit box at the origin).
    int32_t AddAt(int32_t x, int32_t radius = 10 << 16)
    {
        // Positions are 16.16 fixed point. With the default reach, x = 5 gives a box from -5 to
        // 15, which meets the unit box; x = 100 gives 90 to 110, which does not.
        const FixedVec p = { x << 16, 0, 0 };
        return light_Add(&p, radius, 0x800040, LIGHT_STEADY, -1);
    }
    // Keeps only the calls that switch a light on, as (device index, 1) in call order, so a test
    // can check the order too. Switch-off calls are dropped and have to be counted separately.
    std::vector<std::pair<uint32_t, uint32_t>> Enables(size_t from)
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (size_t i = from; const D3DRecCall* c = d3dtest_Call(dev, i); i++)
            if (c->op == D3DOP_LightEnable && c->a[1]) out.push_back({ c->a[0], c->a[1] });
        return out;
    }
    const FixedVec mn = { -1 << 16, -1 << 16, -1 << 16 }, mx = { 1 << 16, 1 << 16, 1 << 16 };
};

TEST_F(LightSel, NearestFourInKeyOrderEqualKeysInTableOrder)
{
    // Squared distances 9, 1, 4, 1, 16 in table order.
    for (int32_t x : { 3, 1, 2, -1, 4 })
        AddAt(x);
    // The keys sort to slots 1, 3, 2, 0, 4; slots 1 and 3 tie on 1, and the lower slot goes first.
    // All five stay in the chosen list, but only the first four are enabled, so slot 4 has no
    // enabling call.
    const size_t first = d3dtest_CallCount(dev);
    light_EnableForBox(&mn, &mx);
    const std::vector<uint16_t> chosen(LightChosen, LightChosen + LightChosenCount);
    EXPECT_EQ(chosen, (std::vector<uint16_t> { 0x8001, 0x8003, 0x8002, 0x8000, 0x8004 }));
    EXPECT_EQ(LightEnabledCount, 4);
    using E = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(Enables(first), (std::vector<E> { { 7, 1 }, { 9, 1 }, { 8, 1 }, { 6, 1 } }));
    EXPECT_EQ(gfxtest_CallsSince(dev, first, D3DOP_LightEnable).size(), 5u + 4u) << "every entry off first";

    // A free, a switched-off and a distant light are no candidates.
    light_Remove(0x8001);
    light_SetIntensity(0x8003, 0.0f);
    // This light's box misses the unit box. Slots 2, 0 and 4 remain, and slot 2 leads with key 4.
    AddAt(100);
    light_EnableForBox(&mn, &mx);
    EXPECT_EQ(LightChosenCount, 3);
    EXPECT_EQ(LightChosen[0], 0x8002);

    light_DisableChosen();
    EXPECT_EQ(LightChosenCount, 0);
    EXPECT_EQ(LightEnabledCount, 0);
}

TEST_F(LightSel, SeventyOverlappingLightsGiveSixtyThreeCandidates)
{
    for (int32_t i = 0; i < 69; i++)
        AddAt(5);
    AddAt(0); // the nearest, but 70th in the table
    // Candidates are gathered in table order and the gathering stops at 63, before any nearness
    // counts. The light in slot 69 is therefore never considered, although it is the nearest.
    light_EnableForBox(&mn, &mx);
    EXPECT_EQ(LightChosenCount, 63);
    for (int32_t j = 0; j < LightChosenCount; j++)
        EXPECT_LT(LightChosen[j] & 0x7FFF, 63) << j;

    int32_t count = -1;
    // The result is the shared LightChosen array itself, so a later selection overwrites it. The
    // limit of 4 caps the reported count, not the number collected.
    const uint16_t* list = light_QueryBox(&mn, &mx, &count, 4);
    EXPECT_EQ(list, LightChosen);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(LightChosenCount, 64) << "the query collects 64 and stops";

    light_SetPassMode(1);
    const size_t first = d3dtest_CallCount(dev);
    light_QueryBox(&mn, &mx, &count, 4);
    EXPECT_EQ(count, 0);
    light_EnableForBox(&mn, &mx);
    EXPECT_TRUE(Enables(first).empty());
    EXPECT_EQ(LightEnabledCount, 0);
}

TEST_F(LightSel, FadesCountDownBeforeTheIntensity)
{
    const int32_t a = AddAt(0), b = AddAt(1), c = AddAt(2);
    // Length 4 with the countdown set to 2 puts the fade half way. The tick lowers the countdown
    // first, so the intensity becomes 1/4 = 0.25 and not 2/4.
    light_SetFade(a, LIGHT_FADE_OFF, 4);
    LightTable[0].countdown = 2;
    light_SetFade(b, LIGHT_FADE, 4);
    LightTable[1].countdown = 2;
    light_SetFade(c, LIGHT_STEADY, -1);
    light_TickFades();
    EXPECT_EQ(LightTable[0].intensity, 0.25f);
    EXPECT_EQ(LightTable[1].intensity, 0.25f);
    light_TickFades();
    // At countdown 0 the two kinds part: a fade to off keeps its slot in use but switched off,
    // while a plain fade clears its flags and gives the slot up. The steady light's -1 is never
    // counted down.
    EXPECT_EQ(LightTable[0].flags, LIGHT_IN_USE | LIGHT_SWITCHED_OFF);
    EXPECT_EQ(LightTable[0].intensity, 0.0f);
    EXPECT_EQ(LightTable[1].flags, 0u) << "a plain fade is freed";
    EXPECT_EQ(LightTable[2].countdown, -1);
    EXPECT_EQ(LightTable[2].intensity, 1.0f);
}

TEST_F(LightSel, DeviceAndShaderLightValues)
{
    // Radius 8: range 10, attenuation 2 = 15 / 100. Red 0x80 = 0.5.
    const FixedVec p = { 1 << 16, 2 << 16, 3 << 16 };
    const int32_t h = light_Add(&p, 8 << 16, 0x800040, LIGHT_STEADY, -1);
    light_SetIntensity(h, 0.5f);
    D3DLIGHT8 d;
    ASSERT_EQ(light_BuildDeviceLight(0, &d), 0);
    EXPECT_EQ(d.Type, D3DLIGHT_POINT);
    // World (x, y, z) becomes render (-y, z, x), so (1, 2, 3) turns into (-2, 3, 1).
    EXPECT_FLOAT_EQ(d.Position.x, -2.0f);
    EXPECT_FLOAT_EQ(d.Position.y, 3.0f);
    EXPECT_FLOAT_EQ(d.Position.z, 1.0f);
    // Colour x intensity x 1.5: red 0.5 x 0.5 x 1.5 = 0.375. Channels are divided by 256, which
    // makes 0x80 exactly 0.5.
    EXPECT_FLOAT_EQ(d.Diffuse.r, 0.5f * 0.5f * 1.5f);
    EXPECT_FLOAT_EQ(d.Diffuse.b, 0.25f * 0.5f * 1.5f);
    EXPECT_EQ(d.Diffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(d.Range, 10.0f);
    EXPECT_EQ(d.Attenuation0, 1.0f);
    EXPECT_EQ(d.Attenuation1, 0.0f);
    EXPECT_FLOAT_EQ(d.Attenuation2, 0.15f);

    float pos[4], col[4], att[4];
    ASSERT_EQ(light_GetShaderLight(h, pos, col, att), 0);
    // The fourth position value is one over the radius, 1 / 8.
    EXPECT_FLOAT_EQ(pos[3], 0.125f);
    EXPECT_FLOAT_EQ(col[0], 0.25f) << "no 1.5 factor";
    EXPECT_EQ(col[3], 1.0f);
    EXPECT_FLOAT_EQ(att[2], 0.15f);
    EXPECT_EQ(att[3], 1.0f);

    // A channel scale of 0x40 means 1.0, so 0x80 doubles red from 0.375 to 0.75.
    light_SetChannelScale(0x800040); // red x2, green 0, blue x1
    ASSERT_EQ(light_BuildDeviceLight(0, &d), 0);
    EXPECT_FLOAT_EQ(d.Diffuse.r, 0.75f);

    const size_t first = d3dtest_CallCount(dev);
    light_UploadAll();
    EXPECT_EQ(gfxtest_CallsSince(dev, first, D3DOP_SetLight).size(), 1u);
    light_SetIntensity(h, 0.0f);
    EXPECT_EQ(light_BuildDeviceLight(0, &d), -1);
    EXPECT_EQ(light_GetShaderLight(h, pos, col, att), -1);
    EXPECT_EQ(light_GetShaderLight(0x0000, pos, col, att), -1);
    light_UploadAll();
    // Still counted from the same starting call, so a total of 1 means the second upload added
    // nothing.
    EXPECT_EQ(gfxtest_CallsSince(dev, first, D3DOP_SetLight).size(), 1u) << "an off light is not uploaded";

    // A controller on the flicker register: entry (250 + 4 + 8 + 6) & 255 =
    // 12 of flicker table A (x >> 14, y >> 14, z >> 15 of the position).
    light_SetChannelScale(0x404040);
    light_SetIntensity(h, 1.0f);
    const ColourController flicker { 114, CTRLREG_FLICKER, 0, 0x000000, 0xFFFFFF };
    light_SetColourController(h, &flicker);
    EnvSettings.flickerIndex = 250;
    // With every other entry zero, only a lookup of entry 12 can yield 0x8000. The position gives
    // 4, 8 and 6; 250 + 18 = 268, which wraps to 12.
    for (int32_t& v : EnvSettings.flickerA)
        v = 0;
    EnvSettings.flickerA[12] = 0x8000;
    ASSERT_EQ(light_BuildDeviceLight(0, &d), 0);
    EXPECT_EQ(CtrlRegValues[CTRLREG_FLICKER], 0x8000);
    // Half of 255 is cut down to 127, and the controller's colour then multiplies the light's own
    // red.
    EXPECT_FLOAT_EQ(d.Diffuse.r, 0.5f * 1.5f * 127.0f / 255) << "half way from black to white";
    ASSERT_EQ(light_GetShaderLight(h, pos, col, att), 0);
    EXPECT_FLOAT_EQ(col[0], 0.5f * 127.0f / 255);
    light_SetColourController(h, nullptr);

    const FixedVec q = { 5 << 16, 0, 0 };
    EXPECT_EQ(light_SetPosition(h, &q), (intptr_t)&LightTable[0]);
    // Moving a light rebuilds its box from the radius: 5 - 8 = -3 and 0 + 8 = 8. A valid handle
    // returns the entry's address, an invalid one comes back unchanged.
    EXPECT_EQ(LightTable[0].boxMin.x, -3 << 16);
    EXPECT_EQ(LightTable[0].boxMax.z, 8 << 16);
    EXPECT_EQ(light_SetPosition(0x12, &q), 0x12);
    EXPECT_EQ(light_SetFlags(0x12, 0x100, 0), 0x12);
    light_SetFlags(h, 0x100, LIGHT_SWITCHED_OFF);
    EXPECT_EQ(LightTable[0].flags, LIGHT_IN_USE | 0x100u);
}

TEST_F(LightSel, RoomContextFiltersTheChosenLights)
{
    // No Dcb is constructed here; the test needs only two distinct, aligned addresses to tell the
    // buildings apart.
    alignas(8) static unsigned char storage[2][sizeof(Dcb)];
    const Dcb* building = reinterpret_cast<const Dcb*>(storage[0]);
    const Dcb* other = reinterpret_cast<const Dcb*>(storage[1]);
    const int32_t room3 = AddAt(0), free = AddAt(1), own = AddAt(2);
    light_SetBuilding(room3, building, 3);
    light_SetBuilding(own, other, 0);
    light_SetContext(building, 3);
    EXPECT_EQ(light_AppliesToContext(room3), 1);
    EXPECT_EQ(light_AppliesToContext(free), 1) << "no building";
    EXPECT_EQ(light_AppliesToContext(own), 0);
    light_SetContext(building, 2);
    EXPECT_EQ(light_AppliesToContext(room3), 0);
    light_SetContext(building, 0);
    light_SetObjectContext(other, 3);
    EXPECT_EQ(light_AppliesToContext(room3), 1) << "primary room 0 takes the secondary room";
    EXPECT_EQ(light_AppliesToContext(own), 1) << "the secondary object's own light";

    light_SetContext(building, 2);
    light_SetObjectContext(nullptr, 0);
    light_EnableForBox(&mn, &mx);
    // Taken after the selection, so only the calls of light_ApplyChosen count. Of its three, one
    // enables the light without a building (slot 1, device light 7); the other two switch off the
    // lights that fail the context.
    const size_t first = d3dtest_CallCount(dev);
    light_ApplyChosen();
    using E = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(Enables(first), (std::vector<E> { { 7, 1 } }));
    EXPECT_EQ(gfxtest_CallsSince(dev, first, D3DOP_LightEnable).size(), 3u);
}

} // namespace
