#include "gfx/gmat.h"

#include <cstring>

static GMaterial* s_materials;  // newest first
static int s_stageCount = 1;

GMaterial* gmat_Create(GTexture* texture, uint32_t flagWord)
{
    if (!ghw_GetDevice())
        return nullptr;
    GMaterial* m = new GMaterial;
    memset(m, 0, sizeof(*m));
    ghw_RegisterObject(&m->header, GOBJ_MATERIAL);
    m->flags = 4;
    m->textures[0] = texture;
    m->flagWord = flagWord;
    m->next = s_materials;
    s_materials = m;
    return m;
}

int gmat_IsLive(const GMaterial* m)
{
    for (GMaterial* p = s_materials; p; p = p->next)
        if (p == m)
            return 1;
    return 0;
}

int gmat_Destroy(GMaterial* m)
{
    if (!m || !gmat_IsLive(m))
        return RIRA_E_BADHANDLE;
    for (GMaterial** link = &s_materials; *link; link = &(*link)->next)
        if (*link == m) {
            *link = m->next;
            break;
        }
    ghw_UnregisterObject(&m->header);
    delete m;
    return 0;
}

void gmat_DestroyAll()
{
    while (s_materials)
        gmat_Destroy(s_materials);
}

void gmat_SetStageCount(int count)
{
    s_stageCount = count < 1 ? 1 : count;
}

int gmat_GetStageCount()
{
    return s_stageCount;
}

void gmat_ResetDeviceState()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev)
        return;
    // Stage count 1, ONE/ZERO with blending off, stage 0 passing the diffuse
    // colour; the blend states are sent whatever was cached.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    dev->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    for (int stage = 2; stage < 4 && s_stageCount >= stage; stage++) {
        dev->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        dev->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
}

D3DMATRIX TexMatrixTable[GMAT_TEX_MATRICES];
