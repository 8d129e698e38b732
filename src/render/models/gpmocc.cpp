/*
 * Moves an occluder's faces into world space, sorts them by whether they point toward or away from
 * the eye, and turns the outcome into two plane lists. Faces pointing away give their own planes,
 * one per plane index. The other faces feed their edges through the toggle set, which leaves just
 * the outline, and each edge left gives a plane through the eye. Store guards the caller's arrays
 * while the counts keep running.
 */
#include "render/models/gpmocc.h"

#include <cmath>

#include "render/models/gpmfile.h"

namespace {

// Row vector times the upper 3x3, so translation stays out; the result keeps whatever length the
// matrix gives it.
Vec3 Turn(const Matrix4* M, const float n[3])
{
    Vec3 r;
    r.x = n[0] * M->m[0][0] + n[1] * M->m[1][0] + n[2] * M->m[2][0];
    r.y = n[0] * M->m[0][1] + n[1] * M->m[1][1] + n[2] * M->m[2][1];
    r.z = n[0] * M->m[0][2] + n[1] * M->m[1][2] + n[2] * M->m[2][2];
    return r;
}

Vec3 Place(const Matrix4* M, const float v[3])
{
    Vec3 r = Turn(M, v);
    r.x += M->m[3][0];
    r.y += M->m[3][1];
    r.z += M->m[3][2];
    return r;
}

float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(Vec3 a, Vec3 b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

Vec3 Sub(Vec3 a, Vec3 b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

void Store(float (*out)[4], int32_t cap, int32_t at, Vec3 n, float d)
{
    if (at >= cap) return;
    out[at][0] = n.x;
    out[at][1] = n.y;
    out[at][2] = n.z;
    out[at][3] = d;
}

} // namespace

// With {0x0201, 0x0302}, code 0x8201 matches the first entry under 0x7FFF, so the set becomes
// {0x0302}; order is not kept.
void gpm_ToggleEdge(uint16_t* edges, int32_t* count, uint16_t code)
{
    int32_t i = 0;
    while (i < *count && (edges[i] & 0x7FFF) != (code & 0x7FFF))
        i++;
    if (i < *count)
        edges[i] = edges[--*count];
    else
        edges[(*count)++] = code;
}

int gpm_BuildOccluderPlanes(const Occluder* occ, const Matrix4* M, const Vec3* eye, float (*sil)[4], int32_t silCap,
    int32_t* silCount, float (*faces)[4], int32_t faceCap, int32_t* faceCount)
{
    *silCount = 0;
    *faceCount = 0;
    if (occ->faceCount > GPM_OCC_MAX_FACES) return -1;
    uint16_t edges[GPM_OCC_MAX_EDGES];
    int32_t edgeCount = 0;
    uint8_t pairVertex[GPM_OCC_MAX_FACES], pairPlane[GPM_OCC_MAX_FACES];
    int32_t pairCount = 0;
    for (int32_t f = 0; f < occ->faceCount; f++) {
        const OccluderFace& face = occ->faces[f];
        const Vec3 n = Turn(M, occ->planes[face.plane]);
        const Vec3 v = Place(M, occ->vertices[face.vertex]);
        // A face seen exactly edge-on gives 0 and counts as toward the eye.
        if (Dot(n, Sub(v, *eye)) > 0.0f) {
            // Points away from the eye: its plane is one the hidden side lies beyond
            bool known = false;
            for (int32_t i = 0; i < pairCount && !known; i++)
                known = pairPlane[i] == face.plane;
            if (!known) {
                pairVertex[pairCount] = face.vertex;
                pairPlane[pairCount++] = face.plane;
            }
            continue;
        }
        // An edge shared by two faces toward the eye lies inside the outline
        for (uint16_t code : face.edge)
            gpm_ToggleEdge(edges, &edgeCount, code);
    }
    for (int32_t i = 0; i < edgeCount; i++) {
        const uint16_t code = edges[i];
        // Code 0x8503 joins vertex 3 to vertex 5 and takes Cross(d, e); the second number has
        // seven bits, so it ends at 127.
        const Vec3 a = Place(M, occ->vertices[code & 0xFF]);
        const Vec3 b = Place(M, occ->vertices[(code >> 8) & 0x7F]);
        const Vec3 e = Sub(*eye, a), d = Sub(b, a);
        Vec3 n = (code & 0x8000) ? Cross(d, e) : Cross(e, d);
        const float len = std::sqrt(Dot(n, n));
        float dist = 0.0f;
        // An eye in line with the edge gives no direction; a zero plane is stored so that entry i
        // still belongs to edge i.
        if (len > 0.0f) {
            n = { n.x / len, n.y / len, n.z / len };
            dist = -Dot(n, a);
        } else {
            n = { 0.0f, 0.0f, 0.0f };
        }
        Store(sil, silCap, i, n, dist);
    }
    *silCount = edgeCount;
    for (int32_t i = 0; i < pairCount; i++) {
        const Vec3 n = Turn(M, occ->planes[pairPlane[i]]);
        const Vec3 v = Place(M, occ->vertices[pairVertex[i]]);
        Store(faces, faceCap, i, n, -Dot(n, v));
    }
    *faceCount = pairCount;
    return 0;
}
