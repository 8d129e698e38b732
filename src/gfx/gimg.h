// Tiled images: a 2-D picture of any size cut into power-of-two tiles that fit
// the device's texture limits, each a texture with its own material; drawn
// scaled into a rectangle, or one frame of a vertical strip into a rectangle
// or onto a four-corner quad. Every public call checks its handle and reports
// misuse in a box that names the calling code.
#pragma once
#include <cstdint>

#include "gfx/ghw.h"

enum
{
    GIMG_MAX_TILES = 32,
    GIMG_NAME_SIZE = 16
};

struct GImageTile
{
    uint32_t width, height; // powers of two
    uint32_t usedWidth, usedHeight; // pixels of the image in this tile
    // By serial: a tile whose texture went with Ghw.DestroyAllObjects draws nothing.
    GObjRef texture;
    GObjRef material;
};

struct GImage
{
    GObjectHeader header;
    int32_t hasTiles;
    uint32_t width, height;
    int32_t frameHeight;
    GImageTile tiles[GIMG_MAX_TILES];
    uint32_t tilesAcross, tilesDown;
    char name[GIMG_NAME_SIZE];
    GImage* next;

    GImage();
    ~GImage();
    GImage(const GImage&) = delete;
    GImage& operator=(const GImage&) = delete;

    int SetPixels(
        const uint32_t* pixels, uint32_t w, uint32_t h, uint32_t materialFlags, uint32_t textureFlags);
    int Draw(const int32_t* rect, uint32_t colour);
    int DrawFrame(const int32_t* rect, uint32_t colour, int32_t frame);
    int DrawQuad(const float* quad, uint32_t colour, int32_t frame);
    void DestroyTiles();
};

GImage* gimg_Create();
int gimg_NoteCaller(GImage* image);
int gimg_Destroy(GImage* image);
int gimg_DestroyAll();
int gimg_SetPixels(GImage* image, const uint32_t* pixels, uint32_t width, uint32_t height,
    uint32_t materialFlags, uint32_t textureFlags);
int gimg_SetPixelsFrames(GImage* image, const uint32_t* pixels, uint32_t width, uint32_t height,
    int32_t frameHeight, uint32_t materialFlags, uint32_t textureFlags);
// rect {left, top, right, bottom} in pixels.
int gimg_Draw(GImage* image, const int32_t* rect, uint32_t colour);
int gimg_DrawFrame(GImage* image, const int32_t* rect, uint32_t colour, int32_t frame);
// quad: four corners {x, y}; triangles 0-1-2 and 0-2-3.
int gimg_DrawQuad(GImage* image, const float* quad, uint32_t colour, int32_t frame);
// One line per live image to "ghw.txt".
void gimg_LogAll();
// true for an image in the list; reports NULL handles every time and other
// bad handles the first two times.
bool gimg_IsValid(GImage* image);
// Tile size for a picture under the device's limits.
void gimg_TileSize(uint32_t width, uint32_t height, uint32_t* tileWidth, uint32_t* tileHeight);
GImage* gimg_First();
// Tests: forget the reported-handle count.
void gimg_ResetReports();
