// Occluder shapes built by hand for the occluder and visibility tests.
#pragma once
#include <cstring>
#include <utility>

#include "render/models/gpmfile.h"

// A cube of side 2 round the origin, two triangles a side. Each side's
// corners run counter-clockwise seen from outside, which in these left-handed
// axes makes (c1 - c0) x (c2 - c0) point inward. The two triangles of a side
// share its plane. An edge is stored once for both faces that share it,
// lower vertex first; the orientation bit marks the face that runs it the
// other way.
struct Cube
{
    float vertices[8][3];
    float planes[6][4];
    OccluderFace faces[12];
    Occluder occ;

    Cube()
    {
        for (int i = 0; i < 8; i++) {
            vertices[i][0] = (i & 1) ? 1.0f : -1.0f;
            vertices[i][1] = (i & 2) ? 1.0f : -1.0f;
            vertices[i][2] = (i & 4) ? 1.0f : -1.0f;
        }
        // Outward normal and the four corners of each side (any order here;
        // put right below)
        static const int sides[6][5] = {
            { 0, 0, 2, 6, 4 }, // -x
            { 1, 1, 3, 7, 5 }, // +x
            { 2, 0, 1, 5, 4 }, // -y
            { 3, 2, 3, 7, 6 }, // +y
            { 4, 0, 1, 3, 2 }, // -z
            { 5, 4, 5, 7, 6 }, // +z
        };
        memset(faces, 0, sizeof faces);
        for (int s = 0; s < 6; s++) {
            const int axis = sides[s][0] / 2;
            const float sign = (sides[s][0] & 1) ? 1.0f : -1.0f;
            float* p = planes[s];
            p[0] = p[1] = p[2] = 0.0f;
            p[axis] = sign;
            p[3] = -1.0f;
            int c[4] = { sides[s][1], sides[s][2], sides[s][3], sides[s][4] };
            // Corners listed round the side; reverse them when their winding
            // normal points outward
            float u[3], w[3];
            for (int a = 0; a < 3; a++) {
                u[a] = vertices[c[1]][a] - vertices[c[0]][a];
                w[a] = vertices[c[2]][a] - vertices[c[0]][a];
            }
            const float cr[3] = { u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0] };
            if (cr[axis] * sign > 0.0f) std::swap(c[1], c[3]);
            auto edge = [](int from, int to) {
                return from < to ? (uint16_t)(from | to << 8) : (uint16_t)(to | from << 8 | 0x8000);
            };
            OccluderFace& t0 = faces[2 * s];
            OccluderFace& t1 = faces[2 * s + 1];
            t0.vertex = (uint8_t)c[0];
            t0.plane = (uint8_t)s;
            t0.edge[0] = edge(c[0], c[1]);
            t0.edge[1] = edge(c[1], c[2]);
            t0.edge[2] = edge(c[2], c[0]);
            t1.vertex = (uint8_t)c[2];
            t1.plane = (uint8_t)s;
            t1.edge[0] = edge(c[0], c[2]);
            t1.edge[1] = edge(c[2], c[3]);
            t1.edge[2] = edge(c[3], c[0]);
        }
        memset(&occ, 0, sizeof occ);
        occ.vertexCount = 8;
        occ.vertices = vertices;
        occ.planeCount = 6;
        occ.planes = planes;
        occ.faceCount = 12;
        occ.faces = faces;
    }
};
