// Fixtures of the image tests: an 8-bit PCX written by the game's writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// w x h palette indices with a palette of 256 words R << 16 | G << 8 | B;
// the writer's code (0 written).
int imgtest_WritePal8(
    const std::string& path, const std::vector<uint8_t>& indices, int w, int h, const uint32_t* palette);
