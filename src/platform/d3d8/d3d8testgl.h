// Tests and benchmarks of the OpenGL device's present path: what reaches the
// window, and the floor a present is measured against. Kept apart from
// d3d8test.h so that these few calls do not rebuild every user of it.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

// While on, every OpenGL device's Present reads back what it drew into the
// window (before the swap) for d3dtest_WindowPicture; off frees it.
void d3dtest_KeepWindowPicture(int on);
// The last window picture kept, 0xFFRRGGBB, rows top first; its size in
// *width, *height (0 x 0 and NULL when none was kept).
const uint32_t* d3dtest_WindowPicture(int* width, int* height);
// The present benchmark's floor: the device's window cleared (colour only)
// and swapped straight in OpenGL, as the least program that shows frames
// does. 0, or -1 (the recording device).
int d3dtest_PresentFloor(IDirect3DDevice8* device);
// Depth and stencil clears waiting for their first use (each Clear call
// that asked for either counts once); -1 for the recording device.
int d3dtest_HeldClears(IDirect3DDevice8* device);
// Whether the OpenGL device holds back a frame that repeats the two before it
// (on by default); returns the setting before, -1 for the recording device.
// Turning it off draws a held frame at once.
int d3dtest_HoldFrames(IDirect3DDevice8* device, int on);
// Presents that drew nothing because the window already showed their picture.
uint64_t d3dtest_FramesMatched(IDirect3DDevice8* device);
// Forgets the adapter's detection so that the next Direct3DCreate8 detects
// again, leaving a new detection context for the next OpenGL device to take;
// any kept one is dropped.
void d3dtest_RedetectGL();
// The detection's helper (the detection started beside the start-up, on a
// thread of its own): while held, a helper whose work is done waits; the
// device's creation (or any end of the detection) lets it go and waits for
// it. Off by default.
void d3dtest_HoldGLHelper(int on);
struct D3DTestGLHelper
{
    int running;      // a helper thread has not finished
    int unjoined;     // a helper thread is not waited for yet
    int ended;        // helper threads waited for in this process
    int endedBeside;  // of those, waited for while their work still ran
};
void d3dtest_GLHelperState(D3DTestGLHelper* out);
// The OpenGL context the device draws with (NULL for another device).
const void* d3dtest_GLContext(IDirect3DDevice8* device);
// The benchmarks' replay floor: the OpenGL calls the device makes from now
// until its next Present are kept (with the bytes they upload), and can then
// be made again, as they were, with none of the device's code in between.
// 0, or -1 (the recording device, a capture already running).
int d3dtest_CaptureFrame(IDirect3DDevice8* device);
// The calls the last capture kept; -1 while it runs, or when the frame built
// or deleted OpenGL objects (it cannot be played again; capture another).
int d3dtest_CapturedCalls(IDirect3DDevice8* device);
// The kept calls made again on the device's context and the window swapped.
// 0, or -1 (nothing kept).
int d3dtest_ReplayCapture(IDirect3DDevice8* device);
