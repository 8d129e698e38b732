// The environment's key file written from a block: the lines that read back
// (through env_ReadKey) to the same file values. Tools write ".env" files
// with it.
#pragma once
#include <cstdint>

struct ByteBuffer;
struct EnvironmentSettings;

// Every file value of the block as a key line, CR LF ends; "timeofday" from
// the code (1 dawn .. 4 night; 0 writes none). A value the keys cannot
// express (a sky height, sky speed, water height or fog level that is not a
// whole multiple of its key's unit, as the unscaled default sky height 200)
// is left out, so the reader keeps what it starts from. 0.
int env_WriteKeys(const EnvironmentSettings* e, int32_t timeOfDay, ByteBuffer* out);
