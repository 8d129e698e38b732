// A recording device with the dynamic light table reset and its light maps
// built (in a temporary heap of their own), channel scales 1.0, no lighting
// context: the start of every light selection, set-up and glow test.
#pragma once
#include <gtest/gtest.h>

#include "core/mem.h"
#include "core/sys.h"
#include "render/lightsel.h"
#include "support/gfxtest.h"
#include "terrain/light.h"

class LightDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HWND window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        dev = gfxtest_OpenDevice(window, &profile, 640, 480);
        ASSERT_NE(dev, nullptr);
        mem_ReleaseAll();
        SysSettings.tempHeapSize = 256 * 1024;
        ASSERT_EQ(mem_CreateTemp(), 0);
        light_ResetTable();
        light_SetChannelScale(0x404040);
        light_SetPassMode(0);
        light_SetContext(nullptr, 0);
        light_SetObjectContext(nullptr, 0);
    }
    void TearDown() override
    {
        light_SetPassMode(0);
        light_ReleaseTable();
        light_ClearTable();
        mem_ReleaseAll();
        gfxtest_End();
    }
    IDirect3DDevice8* dev = nullptr;
};
