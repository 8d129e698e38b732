// Stand-ins: see gpmpass.h.
#include "render/models/gpmpass.h"

// The number and both controllers are ignored; out is always identity.
void gpm_TexAnimMatrix(Matrix4* out, uint32_t, const NodeController*, const NodeController*)
{
    math_Matrix4Identity(out);
}

VertexPool* gpm_SkinDrawPool()
{
    return nullptr;
}
