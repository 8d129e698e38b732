// Reference pictures of what a player sees. A test that looks at a window or
// page on screen keeps the region it checks as a PNG under
// tests/game/data/refshots/ (looked at by whoever made it), and later runs
// compare the same region of the frame with it:
//
//     RefShot r = refshot_Check(frame, w, h, { 300, 200, 724, 568 }, "quitprompt");
//     // in the parent: EXPECT_LE(r.differing, r.pixels / 50)
//
// Pixels differ when one channel differs by more than the tolerance, so the
// software rasteriser's rounding between machines does not count; a window
// missing, moved or showing other text does.
#pragma once
#include <cstdint>
#include <vector>

struct RefShotRect
{
    int32_t x0, y0, x1, y1; // inclusive
};
struct RefShot
{
    int32_t found; // 1 when the reference was read and has the region's size
    int32_t pixels; // pixels of the region
    int32_t differing; // pixels that differ beyond the tolerance
};
// Compares the region of a frame (0xFFRRGGBB, rows top first) with the
// reference "<name>.png". The region seen is always written to
// "<name>.seen.png" in the working folder for looking at. With
// KVQ_REFSHOT_UPDATE set in the environment, the region is written as the new
// reference in the source tree instead and reported as matching.
RefShot refshot_Check(const std::vector<uint32_t>& frame, int32_t width, int32_t height, RefShotRect rect,
                      const char* name, int32_t tolerance = 40);
// Pixels of a region that differ between two frames of one size by more than
// `margin` in some channel (0 when the region does not fit the frames).
int32_t refshot_CountChanged(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int32_t width,
                             RefShotRect rect, int32_t margin);
// Pixels of a region whose three channels together lost more than 3 x margin
// from `before` to `after` (a mark drawn dark over what was there).
int32_t refshot_CountDarkened(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int32_t width,
                              RefShotRect rect, int32_t margin);
