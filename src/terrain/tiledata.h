// The terrain's tile overrides (the ".TIL" list) carried to the clients of a
// network game in chunks: the host writes chunks from a cursor until there
// is nothing more, each client reads them in order into a list of its own.
//
// A chunk, little-endian:
//   i16 start index: the first override carried, -1 when the chunk begins
//       with the file header;
//   i16 end index: one past the last override carried;
//   16 bytes, only when the start index is -1: the header "0lit", the
//       override count and two words (0 here);
//   12 bytes an override, from the start index (0 after a header) to the
//       end index - 1, as stored in the ".TIL" file.
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    TILEDATA_HEAD = 4, // the two indices
    TILEDATA_FILE_HEADER = 16,
    TILEDATA_OVERRIDE = 12,
    // The indices are 16-bit: a list longer than this cannot be sent.
    TILEDATA_MAX_OVERRIDES = 32767,
};

// One chunk of the loaded list into buffer (size bytes) from *cursor
// (advanced past what was carried): 0 with *written bytes, or 1 with
// *written 0 when nothing is loaded or the cursor is past the list (the
// list was sent). A buffer of fewer than 20 bytes never carries the header
// (its chunks are of no use to a client); one of 20 to 31 bytes carries the
// header of an empty list and sends nothing of a list with overrides.
int polytrn_WriteTileDataChunk(uint8_t* buffer, int32_t size, int16_t* cursor, int32_t* written);
// A chunk received whole (size bytes): 0 accepted, 1 refused. A header
// chunk starts a new list of its count (bad magic, a negative count or one
// past TILEDATA_MAX_OVERRIDES are refused); later chunks fill it. Refused:
// a chunk before any header chunk, indices outside -1 .. count, overrides
// that run past the chunk's bytes. Nothing is written for a refused chunk.
int polytrn_ReadTileDataChunk(const uint8_t* chunk, int32_t size);
// The overrides the header of the list being received announced (0 none).
int32_t polytrn_TileDataExpected();
// The terrain offers no other game data for the exchange: null and 0.
void polytrn_GetTileDataBlob(const void** data, int32_t* size);
// One line describing a chunk for the printer ("header 3 overrides, 0..2:
// (x,y) kind k orientation o; ..."), or "(malformed: why)". The text's
// length.
int32_t polytrn_DescribeTileDataChunk(const uint8_t* chunk, int32_t size, char* out, size_t cap);
