// Reference images of the Direct3D layer's tests: 32-bit 0xAARRGGBB pixels
// to and from PNG files, and the comparison with a per-channel tolerance.
#include <png.h>

#include <cstdlib>
#include <cstring>

#include "platform/d3d8/d3d8test.h"

int d3dtest_WritePng(const char* path, const uint32_t* argb, UINT width, UINT height)
{
    if (!path || !argb || width == 0 || height == 0)
        return -1;
    png_image img;
    memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    img.width = width;
    img.height = height;
    img.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB little-endian is B, G, R, A in memory
    return png_image_write_to_file(&img, path, 0, argb, (png_int_32)(width * 4), nullptr) ? 0 : -1;
}

int d3dtest_ReadPng(const char* path, uint32_t* argb, UINT width, UINT height)
{
    if (!path || !argb)
        return -1;
    png_image img;
    memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path))
        return -1;
    // Only an image of exactly the expected size is read into the caller's pixels.
    if (img.width != width || img.height != height) {
        png_image_free(&img);
        return -1;
    }
    img.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&img, nullptr, argb, (png_int_32)(width * 4), nullptr)) {
        png_image_free(&img);
        return -1;
    }
    return 0;
}

int d3dtest_CompareImages(const uint32_t* got, const uint32_t* want, UINT width, UINT height, int tolerance,
                          uint32_t* diff, int* maxDelta)
{
    int bad = 0, worst = 0;
    for (size_t i = 0; i < (size_t)width * height; i++) {
        int d[3];
        int m = 0;
        for (int c = 0; c < 3; c++) {
            int a = (int)((got[i] >> (c * 8)) & 255), b = (int)((want[i] >> (c * 8)) & 255);
            d[c] = abs(a - b);
            if (d[c] > m)
                m = d[c];
        }
        if (m > worst)
            worst = m;
        if (m > tolerance)
            bad++;
        if (diff) {
            // Differences within the tolerance stay dark grey; the others show
            // their per-channel size, at least half bright.
            if (m > tolerance)
                diff[i] = 0xFF000000u | (uint32_t)(128 + d[2] / 2) << 16 | (uint32_t)(128 + d[1] / 2) << 8 |
                          (uint32_t)(128 + d[0] / 2);
            else
                diff[i] = 0xFF000000u | (m ? 0x202020u : 0);
        }
    }
    if (maxDelta)
        *maxDelta = worst;
    return bad;
}
