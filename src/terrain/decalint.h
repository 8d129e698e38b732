// What the simple decals (decal.cpp) and the glass with its clipped decals
// (glass.cpp) share; not for other modules.
#pragma once
#include <cstdint>

#include "terrain/decal.h"

class VertexPool;
class IndexPool;
struct ModelHeader;

// The clipped-decal heap: made at mission start, gone at its end.
void scarheap_Create();
void scarheap_Destroy();

// A random texture of a decal kind (the library generator), or null.
const ScarTexture* scar_PickTexture(int32_t type);
// The model that takes marks: the wreck's once the object is wrecked.
const ModelHeader* scar_ModelOf(const Dcb* object);
// The hit face's flags and its normal in world axes (16.16); 0 when the hit
// names no face of the model.
int32_t scar_HitFace(Dcb* object, const ScarHit* hit, uint32_t* flags, int32_t normal[3]);
// Frees the object's clipped decals.
void scar_FreeChain(const Dcb* object);
VertexPool* scar_ClipVertexPool();
IndexPool* scar_ClipIndexPool();
