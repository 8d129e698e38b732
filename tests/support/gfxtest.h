// Helpers of the graphics tests: a real (hidden) window for the device, a
// clean graphics layer between tests, the log and the recording device's calls
// as text.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/ghw.h"
#include "platform/d3d8/d3d8test.h"

// Shuts RIra down, releases Direct3D, clears the device object, the installed
// profile and the log's run, resets the platform and makes a new window.
HWND gfxtest_Begin();
// The same cleaning at the end of a test.
void gfxtest_End();
// "ghw.txt" of the working folder as lines (without their line ends).
std::vector<std::string> gfxtest_LogLines();
std::string gfxtest_Log();
// The recorded calls of a device or Direct3D object as text, all or of one kind.
std::vector<std::string> gfxtest_Calls(IUnknown* object, D3DRecOp only = D3DOP_NONE);
// The same from the call numbered first on (a count taken earlier).
std::vector<std::string> gfxtest_CallsSince(IUnknown* object, size_t first, D3DRecOp only = D3DOP_NONE);
// Device calls of the kinds in `ops` that succeed go into the service log as
// the graphics layer's calls ("ghw_BeginScene", "ghw_EndScene", "ghw_Present",
// "ghw_Clear AARRGGBB"), and the view's as the device gets it ("SetViewport
// x y w h", "SetTransform PROJECTION", "SetRenderState LIGHTING v"), in order
// with the stand-ins' lines, so a test of the frame can check where the scene
// begins among them. An empty list stops it.
void gfxtest_LogDeviceCalls(std::vector<D3DRecOp> ops);
// A ramp that shows itself in a read-back: red runs backwards, green is the
// identity, blue is off.
void gfxtest_CrossRamp(D3DGAMMARAMP* ramp);
// Installs the profile and opens Direct3D through RIra; 0 on success.
int gfxtest_Open(const D3DRecProfile* profile);
// gfxtest_Open, then the graphics layer's device on `window` at width x
// height (windowed, 32-bit); the device, or null with a test failure.
IDirect3DDevice8* gfxtest_OpenDevice(HWND window, const D3DRecProfile* profile, int width, int height);
// The graphics layer's device on the OpenGL device (D3DBACKEND_GL) on
// `window` at width x height (windowed, 32-bit, gamma 1), Mesa's shader disk
// cache off; the device, or null with a test failure.
IDirect3DDevice8* gfxtest_OpenGlDevice(HWND window, int width, int height);
// Red, green and blue of a read-back pixel each within tol of 0xRRGGBB (alpha
// is not compared); the failure names both colours.
::testing::AssertionResult gfxtest_NearRgb(uint32_t got, uint32_t want, int tol);

// A test on the recording device: the heaps and file manager ready, a fresh
// window and the default profile (which a test may change before it opens
// the device); TearDown cleans the graphics layer again.
class GfxDeviceTest : public ::testing::Test
{
protected:
    HWND window = nullptr;
    D3DRecProfile profile {};
    void SetUp() override;
    void TearDown() override;
};
