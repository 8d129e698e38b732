// Model fixtures for the model tests, made with the library's writer from
// records these helpers own, plus a few files laid out byte by byte.
#pragma once
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/str.h"
#include "render/models/gpmfile.h"

// Owns every array a ModelResource written by the writer points at. Arrays
// live in deques of vectors so that pointers taken stay valid.
struct ModelSource
{
    ModelResource res {};
    std::deque<std::vector<uint8_t>> blocks;

    template <class T> T* Array(size_t n)
    {
        blocks.emplace_back(n * sizeof(T) + 1, 0);
        return (T*)blocks.back().data();
    }

    ModelHeader& Header() { return res.header; }

    void Init(uint8_t kind, int32_t version = 0x103)
    {
        ModelHeader& h = res.header;
        h.magic[0] = 'G';
        h.magic[1] = 'P';
        h.kind = kind;
        h.format = 2;
        h.version = version;
    }

    std::string Bytes() const
    {
        ByteBuffer b;
        bytebuf_Init(&b);
        std::string s;
        if (gpm_WriteModel(&res, &b) == 0)
            s.assign((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
        bytebuf_Release(&b);
        return s;
    }
};

// One LOD with segments that each own groups of batches.
struct LodBuilder
{
    ModelSource* src;
    RenderModel* m;

    PrimitiveBatch* Batches(const std::vector<std::vector<uint16_t>>& lists, ModelSurface* surface)
    {
        PrimitiveBatch* b = src->Array<PrimitiveBatch>(lists.size());
        for (size_t i = 0; i < lists.size(); i++) {
            b[i].surface = surface;
            b[i].count = (uint16_t)lists[i].size();
            uint16_t* idx = src->Array<uint16_t>(lists[i].size());
            uint16_t highest = 0;
            for (size_t k = 0; k < lists[i].size(); k++) {
                idx[k] = lists[i][k];
                highest = idx[k] > highest ? idx[k] : highest;
            }
            b[i].indices = idx;
            b[i].span = highest;
        }
        return b;
    }
};

// Adds an empty LOD of kind layout with the given counts.
inline RenderModel* AddLod(ModelSource& s, int lod, int32_t segments, int32_t surfaces, uint8_t layout = 0)
{
    RenderModel* m = s.Array<RenderModel>(1);
    m->segmentCount = segments;
    m->segments = s.Array<ModelSegment>((size_t)segments);
    m->surfaceCount = surfaces;
    m->surfaces = s.Array<ModelSurface>((size_t)surfaces);
    m->layoutFlags = layout;
    for (int32_t i = 0; i < surfaces; i++)
        m->surfaces[i].stage1Mode = 1;
    s.res.header.lods[lod] = m;
    if (s.res.header.lodCount <= lod) s.res.header.lodCount = lod + 1;
    return m;
}

// Gives segment seg one group whose first list is the given index lists.
inline void AddGroup(ModelSource& s, RenderModel* m, int seg, const std::vector<std::vector<uint16_t>>& first,
    const std::vector<std::vector<uint16_t>>& second = {})
{
    LodBuilder lb { &s, m };
    PrimitiveGroup* g = s.Array<PrimitiveGroup>(1);
    g->firstCount = (int32_t)first.size();
    g->first = lb.Batches(first, &m->surfaces[0]);
    g->secondCount = (int32_t)second.size();
    g->second = lb.Batches(second, &m->surfaces[0]);
    ModelSegment& sg = m->segments[seg];
    // Groups of one segment must be consecutive: copy into a new array.
    PrimitiveGroup* all = s.Array<PrimitiveGroup>((size_t)sg.groupCount + 1);
    for (int32_t i = 0; i < sg.groupCount; i++)
        all[i] = sg.groups[i];
    all[sg.groupCount] = *g;
    sg.groups = all;
    sg.groupCount++;
}

inline void SetVerticesM(ModelSource& s, const std::vector<ModelVertexM>& v)
{
    ModelVertexM* a = s.Array<ModelVertexM>(v.size());
    for (size_t i = 0; i < v.size(); i++)
        a[i] = v[i];
    s.res.header.vertices = a;
    s.res.header.vertexCount = (int32_t)v.size();
}

// Unit-cube corners about (cx, cy, cz) as 'M' vertices.
inline std::vector<ModelVertexM> CubeVertices(float cx = 0, float cy = 0, float cz = 0)
{
    std::vector<ModelVertexM> v(8);
    for (int i = 0; i < 8; i++) {
        v[i].pos[0] = cx + ((i & 1) ? 1.0f : -1.0f);
        v[i].pos[1] = cy + ((i & 2) ? 1.0f : -1.0f);
        v[i].pos[2] = cz + ((i & 4) ? 1.0f : -1.0f);
        v[i].normal[2] = 1.0f;
        v[i].uv0[0] = (float)(i & 1);
        v[i].uv0[1] = (float)((i >> 1) & 1);
        v[i].uv1[0] = 0.25f * (float)i;
    }
    return v;
}

// A valid 'M' model: one LOD of one segment with one triangle.
inline void SmallModel(ModelSource& s)
{
    s.Init('M');
    SetVerticesM(s, CubeVertices());
    RenderModel* m = AddLod(s, 0, 1, 1);
    AddGroup(s, m, 0, { { 0, 1, 2 } });
}

// Little-endian pokes into a hand-laid file.
inline void Put32(std::string& f, size_t at, uint32_t v)
{
    if (f.size() < at + 4) f.resize(at + 4, 0);
    le_PutU32((uint8_t*)&f[at], v);
}
inline void Put16(std::string& f, size_t at, uint16_t v)
{
    if (f.size() < at + 2) f.resize(at + 2, 0);
    le_PutU16((uint8_t*)&f[at], v);
}
inline void Put8(std::string& f, size_t at, uint8_t v)
{
    if (f.size() < at + 1) f.resize(at + 1, 0);
    f[at] = (char)v;
}

// A file laid out by hand: kind byte, 10 vertices, one skinned (kind 'S' or
// 'P') or segmented LOD with one segment, one group, one batch of indices
// 0, 5, 9 naming surface `surface` of one, bones 3 and 7 at head bytes 24
// and 28 and 9 at 20 (the two-bone form).
inline std::string HandModel(char kind, int32_t surface = 0)
{
    std::string f(236, '\0');
    f[0] = 'G';
    f[1] = 'P';
    f[2] = kind;
    f[3] = 2;
    Put32(f, 4, 0x100); // version
    Put32(f, 28, 1); // one LOD
    Put32(f, 136, 10); // vertices
    size_t at = 236;
    Put32(f, at, 0); // no textures
    at += 4;
    f.resize(at + 136, '\0'); // collision head: empty body
    at += 136;
    int vsize = kind == 'M' ? 44 : kind == 'S' ? 48 : 60;
    f.resize(at + 10 * vsize, '\0');
    at += 10 * vsize;
    const bool skinned = kind != 'M';
    const size_t head = skinned ? 48 : 40;
    const uint32_t body = 72 + (skinned ? 28 : 0) + 32 + head + 6 + 152;
    Put32(f, at + 0, body);
    Put32(f, at + 8, 1); // surfaces
    Put32(f, at + 16, 1); // segments
    Put8(f, at + 80, skinned ? 1 : 0); // layout
    f.resize(at + 136, '\0');
    at += 136;
    f.resize(at + 72, '\0'); // the segment
    if (!skinned) Put32(f, at + 4, 1); // one group
    at += 72;
    if (skinned) {
        f.resize(at + 28, '\0');
        Put32(f, at + 4, 1); // skin block: one group
        at += 28;
    }
    f.resize(at + 32, '\0');
    Put32(f, at + 4, 1); // group: one batch in the first list
    at += 32;
    Put32(f, at + 0, (uint32_t)surface);
    Put16(f, at + 8, 3); // n
    Put32(f, at + 20, 9); // highest index
    if (skinned) {
        Put32(f, at + 24, 3); // two-bone form: bones as 32-bit values
        Put32(f, at + 28, 7);
    }
    f.resize(at + head, '\0');
    at += head;
    Put16(f, at, 0);
    Put16(f, at + 2, 5);
    Put16(f, at + 4, 9);
    at += 6;
    f.resize(at + 152, '\0'); // the surface
    return f;
}
