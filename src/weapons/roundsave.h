// The saved game's section of rounds in flight and charges not yet at rest
// (grenades, satchels on their way, rockets, bullets): one 76-byte record a
// live round of the ring, little-endian:
//   0 shooter (object index, 0 none)   4 shooter's side (not read back)
//   8 the ammunition's flag word (not read back)   12 round flags
//   16 weapon stat id (16 bits), bounces (8 bits), state counter (6 bits),
//      bit 30 the round shows its item, bit 31 indoors
//   20 position x, y, z and yaw, pitch, roll   44 velocity x, y, z and spin
//   68 frames of life left   72 ammunition index
// A load makes each round again (round_Restore) for a shooter that is in the
// world, in the order of the ring it was saved from.
#pragma once
#include <cstdint>

struct Dcb;

enum
{
    ROUNDSAVE_RECORD = 76,
};

// The record of a live round, and a round made again from a record (null
// when the ammunition index is outside the table or the shooter is gone).
void roundsave_Put(uint8_t* record, Dcb* round);
Dcb* roundsave_Restore(const uint8_t* record);

// Installs the section in the saved game.
void roundsave_InstallSection();
