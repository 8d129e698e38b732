// Particle definition files: the loose files in the "ptl" folder (".ptl",
// and ".ptu" or, with the marker file, ".ptg") and then the entries of those
// kinds in the open archives, in slot order. The first definition of an id wins
// across all files and kinds; a later one is discarded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "terrain/particles/defparse.h"

// Loads every definition file once per program run (key: the descrambling
// key of archive entries, 0 for plain entries; altMarker: read ".ptg"
// instead of ".ptu"). Always 0.
int part_LoadDefinitions(uint32_t key, int altMarker);
// Reads one file; the number of blocks seen, 0 when it cannot be opened.
int part_ReadDefinitionFile(const char* path);
int part_ReadDefinitionBuffer(const char* text, size_t length, const char* name);
// Defines only "stockeffect", one plain puff, which every effect name
// without a definition of its own copies: for tools and checks that read no
// particle files but must give effect names their handles.
void part_LoadStockOnly();
// Turns parsed blocks into definitions; the number of blocks.
int part_AddBlocks(const std::vector<DefBlock>& blocks, const char* source);
