// CRC-32/MPEG-2: polynomial 0x04C11DB7, most significant bit first, start
// value 0xFFFFFFFF, no final XOR. The data checks of files, the network and
// the multiplayer game all use this one.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t { CRC_START = 0xFFFFFFFFu };

uint32_t crc_Compute(const void* data, size_t count);
// Continues a CRC from a running value (CRC_START for a fresh one). A count
// of 0 or no data returns the running value unchanged.
uint32_t crc_Update(const void* data, size_t count, uint32_t value);
