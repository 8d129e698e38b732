// Screenshots of the back buffer into numbered files in the working folder:
// "SS00000.pcx" (24-bit run-length PCX) normally, "SS00000.tga" (24-bit
// run-length TGA) while frame capture (bit 2 of CaptureSwitches) runs; the
// first number from 0 to 99998 whose file is not on disk. A PNG of the same
// picture goes beside each ("SS00000.pcx.png") for viewers that read neither.
#pragma once

#include <cstdint>
#include <vector>

// 0 when the picture was written; -1 when every name is taken, the pixels
// could not be had or the file could not be written.
int game_SaveScreenshot();
// Takes the viewport's pixels itself. The writer's code: 0 written, non-zero
// not (the file could not be created or put in place).
int game_WriteScreenshotPcx(const char* name);
// pixels: width x height words 0x00RRGGBB, rows from the top. 0 written.
int game_WriteScreenshotTga(const char* name, const uint32_t* pixels, int32_t width, int32_t height);
// The TGA's bytes (header and packets) without a file: packets follow the
// storage order (bottom row first) and may run on from one row into the next.
void game_EncodeScreenshotTga(const uint32_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>* out);
