/*
 * Turns the recording device's call log into a list of draws. A caller opens a device, takes a
 * mark, draws, and then asks for the draws since that mark, in call order. Without a device the
 * mark is 0 and the list is empty.
 */
#include "support/drawcapture.h"

#include <cstring>

#include "core/math.h"
#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "platform/d3d8/d3d8test.h"
#include "support/gfxtest.h"

size_t capture_Mark()
{
    IDirect3DDevice8* d = ghw_GetDevice();
    return d ? d3dtest_CallCount(d) : 0;
}

int capture_VertexCount(int type, int prims)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return prims;
    case D3DPT_LINELIST:
        return prims * 2;
    case D3DPT_LINESTRIP:
        return prims + 1;
    case D3DPT_TRIANGLELIST:
        return prims * 3;
    default:
        // Strips and fans share vertices, so each primitive after the first adds one: 4 triangles
        // use 6 vertices.
        return prims + 2;
    }
}

std::vector<CapturedDraw> capture_Since(size_t mark)
{
    std::vector<CapturedDraw> out;
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d) return out;
    for (size_t i = mark; i < d3dtest_CallCount(d); i++) {
        const D3DRecCall call = *d3dtest_Call(d, i); // the log grows while the pool is read
        const D3DRecCall* c = &call;
        if (c->op != D3DOP_DrawPrimitive && c->op != D3DOP_DrawIndexedPrimitive
            && c->op != D3DOP_DrawPrimitiveUP && c->op != D3DOP_DrawIndexedPrimitiveUP)
            continue;
        CapturedDraw cd;
        cd.type = (int)c->a[0];
        cd.indexed = c->op == D3DOP_DrawIndexedPrimitive || c->op == D3DOP_DrawIndexedPrimitiveUP;
        // The primitive count sits at a different argument in each of the four calls, following
        // their Direct3D 8 signatures.
        if (c->op == D3DOP_DrawPrimitive) {
            cd.prims = (int)c->a[2];
            VertexPool* vp = gdraw_VertexPool();
            BYTE* p = nullptr;
            const int n = capture_VertexCount(cd.type, cd.prims);
            // The vertices come from the pool as it stands now, not as it was at the draw, so
            // capture before that range is written again. If the lock fails, the draw is still
            // listed, with no vertices.
            if (vp->buffer && vp->buffer->Lock(0, 0, &p, D3DLOCK_READONLY) == D3D_OK && p) {
                cd.vertices.resize((size_t)n);
                memcpy(cd.vertices.data(), p + (size_t)c->a[1] * sizeof(GScreenVertex),
                    (size_t)n * sizeof(GScreenVertex));
                vp->buffer->Unlock();
            }
        } else if (c->op == D3DOP_DrawIndexedPrimitive) {
            cd.prims = (int)c->a[4];
        } else if (c->op == D3DOP_DrawPrimitiveUP) {
            cd.prims = (int)c->a[1];
        } else {
            cd.prims = (int)c->a[3];
        }
        out.push_back(cd);
    }
    return out;
}

int capture_OpenDevice(HWND* window, D3DRecProfile* profile, int width, int height)
{
    *window = gfxtest_Begin();
    if (!*window) return -1;
    GhwDrawSettings = GhwSettings {};
    if (gfxtest_Open(profile) != 0 || ghw_Init(nullptr, *window, 0, width, height, 1, 1, 3, 0) != 0)
        return -1;
    return ghw_BeginScene();
}

int capture_OpenScreen(HWND* window, int width, int height)
{
    math_InitSinTable();
    D3DRecProfile profile;
    d3dtest_DefaultProfile(&profile);
    if (capture_OpenDevice(window, &profile, width, height) != 0) return -1;
    // The last two values are inclusive edges: 640 x 480 gives 639 and 479.
    Screen = Screen2D { width, height, 0, 0, width - 1, height - 1 };
    return 0;
}
