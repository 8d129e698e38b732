// The byte layout of every 3DI record, written once for both directions:
// each Io* function walks a record's fields in file order through an IO that
// either reads them (GpmIn, over the bounded reader) or writes them (GpmOut,
// into a byte buffer). Pointer slots are skipped on reading and written as
// zero. Numbers that the file keeps where memory keeps a pointer (surface
// numbers of batches and projectors) travel through a separate argument.
// Private to the reader and the writer.
#pragma once
#include <cstdint>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "render/models/gpmfile.h"

// Has the same method names as GpmOut, so one template body compiles for both directions. Values
// come in by reference because each call assigns to the record. The reader is borrowed and its
// position moves with every call, so the order of calls is the file layout.
struct GpmIn
{
    ByteReader* r;
    void u8(uint8_t& v) { v = br_U8(r); }
    void i8(int8_t& v) { v = (int8_t)br_U8(r); }
    void u16(uint16_t& v) { v = br_U16(r); }
    void i16(int16_t& v) { v = br_I16(r); }
    void u32(uint32_t& v) { v = br_U32(r); }
    void i32(int32_t& v) { v = br_I32(r); }
    void f32(float& v) { v = br_F32(r); }
    void bytes(uint8_t* p, size_t n) { br_Bytes(r, p, n); }
    // A NUL-terminated name field; a name that fills the field loses its
    // last character so that it ends inside the field.
    void text(char* p, size_t n) { br_Text(r, p, n, n); }
    // Steps over four bytes and leaves the field in memory untouched; whoever reads the record has
    // to fill that field itself.
    void slot() { br_Skip(r, 4); }
};

// Appends to a borrowed buffer. The casts keep the bit pattern, so an i16 of -1 goes out as 0xFFFF
// and reads back as -1.
struct GpmOut
{
    ByteBuffer* b;
    void u8(const uint8_t& v) { bytebuf_WriteU8(b, v); }
    void i8(const int8_t& v) { bytebuf_WriteU8(b, (uint8_t)v); }
    void u16(const uint16_t& v) { bytebuf_WriteU16(b, v); }
    void i16(const int16_t& v) { bytebuf_WriteU16(b, (uint16_t)v); }
    void u32(const uint32_t& v) { bytebuf_WriteU32(b, v); }
    void i32(const int32_t& v) { bytebuf_WriteU32(b, (uint32_t)v); }
    void f32(const float& v) { bytebuf_WriteF32(b, v); }
    void bytes(const uint8_t* p, size_t n) { bytebuf_Write(b, p, (int32_t)n); }
    // Copies at most n - 1 characters into a zeroed field, so the name is always terminated and
    // bytes behind its end go out as zero. With n = 16, a 16-character name keeps 15. The write
    // takes n bytes from the field, so n must not exceed GPM_NAME_FIELD.
    void text(const char* p, size_t n)
    {
        uint8_t field[GPM_NAME_FIELD] = {};
        for (size_t i = 0; i + 1 < n && i < sizeof field && p[i]; i++)
            field[i] = (uint8_t)p[i];
        bytebuf_Write(b, field, (int32_t)n);
    }
    void slot() { bytebuf_WriteU32(b, 0); }
};

// The IO functions take records by reference; the writer hands in records
// it does not change.
#define GPM_IO_ARRAY(io, a, kind)                                                                            \
    for (size_t i_ = 0; i_ < sizeof(a) / sizeof((a)[0]); i_++)                                               \
    io.kind((a)[i_])

// Eight bytes in the file: 1 + 1 + 2 + 2 + 2. Surfaces and render nodes embed it, so a change here
// shifts those records too.
template <class IO> void IoNodeController(IO& io, NodeController& c)
{
    io.u8(c.kind);
    io.u8(c.param);
    io.u16(c.rate);
    io.i16(c.low);
    io.i16(c.high);
}

// Twelve bytes, four more than a node controller, because low and high are 32 bits wide here.
template <class IO> void IoColourController(IO& io, ColourController& c)
{
    io.u8(c.kind);
    io.u8(c.param);
    io.u16(c.rate);
    io.u32(c.low);
    io.u32(c.high);
}

template <class IO> void IoHeader(IO& io, ModelHeader& h)
{
    io.u8(h.magic[0]);
    io.u8(h.magic[1]);
    io.u8(h.kind);
    io.u8(h.format);
    io.i32(h.version);
    // Unread bytes are carried as they are, which keeps the later fields in place and lets a
    // record be written back with them intact. The number in the name is the byte position: magic
    // 2, kind 1, format 1 and version 4 put this one at 8.
    io.bytes(h.unread8, sizeof h.unread8);
    io.u32(h.flags);
    io.i32(h.lodCount);
    // The macro takes its count from sizeof, so it needs a true array and not a pointer. It
    // expands to a loop without braces whose body ends at the caller's semicolon.
    GPM_IO_ARRAY(io, h.lodThreshold, i32);
    io.bytes(h.unread48, sizeof h.unread48);
    GPM_IO_ARRAY(io, h.kindTag, u32);
    io.bytes(h.unread80, sizeof h.unread80);
    io.i32(h.radius);
    io.i32(h.halfSize);
    io.i32(h.halfHeight);
    io.bytes(h.unread108, sizeof h.unread108);
    for (int i = 0; i < 5; i++)
        io.slot(); // draw routines and pose routine
    io.slot(); // collision model
    io.i32(h.vertexCount);
    io.slot();
    for (int i = 0; i < GPM_MAX_LODS; i++)
        io.slot();
    io.bytes(h.unread160, sizeof h.unread160);
    io.i32(h.nodeCount);
    io.slot();
    io.slot(); // light block
    io.i32(h.bindingCount);
    io.slot();
    io.i32(h.matrixCount);
    io.slot();
    io.slot(); // vertex stream
    io.i32(h.occluderCount);
    io.slot();
    io.bytes(h.unread216, sizeof h.unread216);
}

template <class IO> void IoNode(IO& io, ModelNode& n)
{
    GPM_IO_ARRAY(io, n.pos, i32);
    GPM_IO_ARRAY(io, n.dir, i32);
    io.i32(n.segment);
    io.u8(n.kind);
    io.bytes(n.unread29, sizeof n.unread29);
    io.text(n.name, GPM_NAME_FIELD);
}

template <class IO> void IoTexture(IO& io, ModelTexture& t)
{
    io.text(t.name, GPM_NAME_FIELD);
    io.text(t.secondName, GPM_NAME_FIELD);
    io.bytes(t.unread32, sizeof t.unread32);
    io.i16(t.id);
    io.u16(t.flags);
    io.i16(t.width);
    io.i16(t.height);
    io.slot();
    io.slot();
    io.slot();
    io.bytes(t.unread56, sizeof t.unread56);
}

// Covers the head alone. Each count is followed by the slot of its array, and since slots carry
// nothing, the counts are all that the file tells about the arrays.
template <class IO> void IoCollisionHead(IO& io, CollisionModel& c)
{
    io.bytes(c.unread0, sizeof c.unread0);
    io.i32(c.bodySize);
    io.slot();
    io.bytes(c.unread12, sizeof c.unread12);
    GPM_IO_ARRAY(io, c.box, i32);
    io.i32(c.vertexCount);
    io.slot();
    io.i32(c.normalCount);
    io.slot();
    io.i32(c.faceCount);
    io.slot();
    io.i32(c.partCount);
    io.slot();
    io.i32(c.pointCount);
    io.slot();
    io.i32(c.planeCount);
    io.slot();
    io.i32(c.volumeCount);
    io.slot();
    io.bytes(c.unread104, sizeof c.unread104);
}

template <class IO> void IoCollisionVertex(IO& io, CollisionVertex& v)
{
    io.i16(v.x);
    io.i16(v.y);
    io.i16(v.z);
    io.bytes(v.unread6, sizeof v.unread6);
}

template <class IO> void IoFaceNormal(IO& io, FaceNormal& n)
{
    io.i16(n.x);
    io.i16(n.y);
    io.i16(n.z);
    io.bytes(n.unread6, sizeof n.unread6);
}

template <class IO> void IoCollisionFace(IO& io, CollisionFace& f)
{
    GPM_IO_ARRAY(io, f.vertex, i16);
    io.i16(f.normal);
    io.i32(f.d);
    GPM_IO_ARRAY(io, f.box, i32);
    io.u32(f.flags);
    io.u8(f.material);
    io.bytes(f.unread41, sizeof f.unread41);
}

template <class IO> void IoCollisionPart(IO& io, CollisionPart& p)
{
    io.bytes(p.unread0, sizeof p.unread0);
    io.i32(p.vertexCount);
    io.slot();
    io.i32(p.faceCount);
    io.slot();
    io.i32(p.normalCount);
    io.slot();
    io.i32(p.volumeCount);
    io.slot();
    io.bytes(p.unread36, sizeof p.unread36);
    GPM_IO_ARRAY(io, p.origin, i32);
    GPM_IO_ARRAY(io, p.box, i32);
    io.bytes(p.unread88, sizeof p.unread88);
}

template <class IO> void IoCollisionPoint(IO& io, CollisionPoint& p)
{
    io.i32(p.x);
    io.i32(p.y);
    io.i32(p.z);
}

template <class IO> void IoVolumePlane(IO& io, VolumePlane& p)
{
    GPM_IO_ARRAY(io, p.normal, i32);
    io.i32(p.d);
}

template <class IO> void IoVolume(IO& io, CollisionVolume& v)
{
    io.i32(v.type);
    io.bytes(v.unread4, sizeof v.unread4);
    GPM_IO_ARRAY(io, v.box, i32);
    io.i32(v.planeCount);
    io.slot();
    io.bytes(v.unread80, sizeof v.unread80);
}

// File vertices carry one 32-bit value memory drops (written as zero).
template <class IO> void IoVertexM(IO& io, ModelVertexM& v)
{
    GPM_IO_ARRAY(io, v.pos, f32);
    GPM_IO_ARRAY(io, v.normal, f32);
    io.slot();
    GPM_IO_ARRAY(io, v.uv0, f32);
    GPM_IO_ARRAY(io, v.uv1, f32);
}

// Differs from the M vertex by one weight between position and normal, which moves the dropped
// value four bytes further.
template <class IO> void IoVertexS(IO& io, ModelVertexS& v)
{
    GPM_IO_ARRAY(io, v.pos, f32);
    io.f32(v.weight);
    GPM_IO_ARRAY(io, v.normal, f32);
    io.slot();
    GPM_IO_ARRAY(io, v.uv0, f32);
    GPM_IO_ARRAY(io, v.uv1, f32);
}

// The weights come before the bone numbers, and the bone numbers are single bytes, so they go
// through u8 and not through the 32-bit calls.
template <class IO> void IoVertexP(IO& io, ModelVertexP& v)
{
    GPM_IO_ARRAY(io, v.pos, f32);
    GPM_IO_ARRAY(io, v.weight, f32);
    GPM_IO_ARRAY(io, v.bone, u8);
    GPM_IO_ARRAY(io, v.normal, f32);
    io.slot();
    GPM_IO_ARRAY(io, v.uv0, f32);
    GPM_IO_ARRAY(io, v.uv1, f32);
}

// Offset of the dropped value in a file vertex of each kind.
enum
{
    // Three position and three normal floats at four bytes each: 24. These offsets repeat the
    // order of the vertex functions above and must change with it.
    GPM_DROP_M = 24,
    // One weight more than M: 24 + 4.
    GPM_DROP_S = 28,
    // The weights and bone bytes add 16 to the 24 of position and normal.
    GPM_DROP_P = 40
};

// Holds the counts for the parts of one LOD. The skin block, render nodes and node matrices have a
// slot but no count in this record.
template <class IO> void IoLodHead(IO& io, RenderModel& m)
{
    io.i32(m.bodySize);
    io.slot();
    io.i32(m.surfaceCount);
    io.slot();
    io.i32(m.segmentCount);
    io.slot();
    io.i32(m.pointCount);
    io.slot();
    io.bytes(m.unread32, sizeof m.unread32);
    io.i16(m.autoFrameCount);
    io.bytes(m.unread36, sizeof m.unread36);
    io.i16(m.autoFramePeriod);
    io.bytes(m.unread60, sizeof m.unread60);
    io.u8(m.layoutFlags);
    io.bytes(m.unread81, sizeof m.unread81);
    io.slot(); // skin block
    io.slot(); // render nodes
    io.slot(); // node matrices
    io.i32(m.looseCount);
    io.slot();
    io.i32(m.projectorCount);
    io.slot();
    io.slot(); // model kind, set on load
    io.bytes(m.unread116, sizeof m.unread116);
}

template <class IO> void IoPoint(IO& io, RenderPoint& p)
{
    io.f32(p.x);
    io.f32(p.y);
    io.f32(p.z);
}

template <class IO> void IoSegment(IO& io, ModelSegment& s)
{
    io.slot();
    io.i32(s.groupCount);
    io.slot();
    io.bytes(s.unread12, sizeof s.unread12);
    GPM_IO_ARRAY(io, s.pivot, f32);
    io.bytes(s.unread40, sizeof s.unread40);
    io.u8(s.drawsPrimary);
    io.u8(s.drawsSecondary);
    io.bytes(s.unread70, sizeof s.unread70);
}

// Opens with the same slot, group count, slot sequence as a segment, but has no pivot or draw
// flags.
template <class IO> void IoSkinHead(IO& io, SkinBlock& s)
{
    io.slot();
    io.i32(s.groupCount);
    io.slot();
    io.bytes(s.unread12, sizeof s.unread12);
}

// Here each slot stands before its count, the reverse of the collision records; swapping a pair
// would put a zero where a count belongs.
template <class IO> void IoGroup(IO& io, PrimitiveGroup& g)
{
    io.slot();
    io.i32(g.firstCount);
    io.slot();
    io.i32(g.secondCount);
    io.bytes(g.unread16, sizeof g.unread16);
}

// The head of a group batch; the n indices follow it in the file.
template <class IO> void IoBatchHead(IO& io, PrimitiveBatch& b, int32_t& surfaceNumber, bool skinned)
{
    io.i32(surfaceNumber);
    io.slot(); // first-index position
    io.u16(b.count);
    io.bytes(b.unread10, sizeof b.unread10);
    io.i32(b.strip);
    io.i32(b.baseVertex);
    io.i32(b.span);
    if (skinned) {
        io.bytes(b.palette, sizeof b.palette);
        io.u8(b.paletteSize);
    } else {
        // A segmented batch has no palette size, so paletteSize stays as it was, and the rest of
        // the head passes through the palette array. The 24 bytes ahead of it are number 4, slot
        // 4, count 2, unread10 2, then strip, baseVertex and span at 4 each. The remainder must
        // fit in the palette.
        io.bytes(b.palette, GPM_BATCH_HEAD_SEGMENTED - 24);
    }
}

template <class IO> void IoSurface(IO& io, ModelSurface& s)
{
    io.bytes(s.unread0, sizeof s.unread0);
    io.u32(s.flags);
    io.i16(s.value);
    io.i8(s.frameCount);
    io.i8(s.frameSelector);
    io.slot(); // colour word
    io.bytes(s.unread28, sizeof s.unread28);
    // Colours are three separate bytes per scheme, with no fourth byte and no byte-order question.
    // All GPM_MAX_SCHEMES are stored, so the record size does not depend on how many are in use.
    for (int k = 0; k < GPM_MAX_SCHEMES; k++)
        io.bytes(s.rgb[k], 3);
    // Signed bytes, so a stored 0xFF reads back as -1.
    GPM_IO_ARRAY(io, s.schemeTexture, i8);
    io.i8(s.secondTexture);
    io.u32(s.secondColour);
    io.u8(s.envMode);
    io.u8(s.envParam);
    io.u8(s.shaderKind);
    io.bytes(s.unread51, sizeof s.unread51);
    io.u8(s.stage1Mode);
    io.u8(s.stage2Mode);
    io.u8(s.alpha);
    io.u8(s.alphaRef);
    io.u8(s.blend);
    io.u8(s.hasSecondLayer);
    io.bytes(s.unread62, sizeof s.unread62);
    // The four controllers take 8 + 8 + 12 + 8 = 36 bytes; the colour one is the odd size, so its
    // place in the order matters.
    IoNodeController(io, s.animU);
    IoNodeController(io, s.animV);
    IoColourController(io, s.colourAnim);
    IoNodeController(io, s.alphaAnim);
    // One texture, three pass sets, one slot code word and four textures: 1 + 3 + 1 + 4 = 9 slots.
    // They go out as zero, so a surface read back needs its textures and passes built anew.
    for (int i = 0; i < 9; i++)
        io.slot(); // texture, three pass sets, slot codes, four textures
}

template <class IO> void IoRenderNode(IO& io, RenderNode& n)
{
    io.u32(n.flags);
    io.u8(n.parent);
    io.u8(n.segment);
    io.bytes(n.unread6, sizeof n.unread6);
    io.i32(n.frameMatrix);
    // The reference matters: with a copy, reading would fill a temporary and leave the node's
    // controllers unset.
    for (auto& c : n.ctrl)
        IoNodeController(io, c);
    io.bytes(n.unread60, sizeof n.unread60);
}

// The binding slot lies between two unread stretches, and the surface number travels outside the
// record as it does for group batches.
template <class IO> void IoLooseHead(IO& io, LooseBatch& b, int32_t& surfaceNumber)
{
    io.bytes(b.unread0, sizeof b.unread0);
    io.slot(); // binding
    io.bytes(b.unread32, sizeof b.unread32);
    io.i32(surfaceNumber);
    io.slot(); // first-index position
    io.u16(b.count);
    io.bytes(b.unread58, sizeof b.unread58);
}

// Only the surface number is kept of the four 32-bit values after the matrix; the three slots
// behind it hold nothing the file can restore.
template <class IO> void IoProjector(IO& io, Projector& p, int32_t& surfaceNumber)
{
    io.bytes(p.unread0, sizeof p.unread0);
    GPM_IO_ARRAY(io, p.direction, f32);
    io.bytes(p.unread44, sizeof p.unread44);
    GPM_IO_ARRAY(io, p.matrix, f32);
    io.i32(surfaceNumber);
    io.slot();
    io.slot();
    io.slot();
    io.bytes(p.unread144, sizeof p.unread144);
}

// The name is what identifies the binding in the file. The index goes out as zero, so a changed
// index does not survive writing while a changed name does.
template <class IO> void IoBinding(IO& io, CtrlRegBinding& b)
{
    io.text(b.name, GPM_NAME_FIELD);
    io.slot(); // register index, resolved on load
    io.bytes(b.unread20, sizeof b.unread20);
}

template <class IO> void IoMatrix(IO& io, NodeMatrix& m)
{
    GPM_IO_ARRAY(io, m.m, f32);
}

template <class IO> void IoLightHead(IO& io, LightBlock& l)
{
    io.bytes(l.unread0, sizeof l.unread0);
    io.i32(l.count);
    io.slot();
    io.bytes(l.unread44, sizeof l.unread44);
}

// Begins with the 12-byte colour controller, so the position starts at byte 12. The room number is
// a single byte and ends at 255.
template <class IO> void IoLight(IO& io, LightPoint& l)
{
    IoColourController(io, l.colour);
    GPM_IO_ARRAY(io, l.pos, f32);
    io.bytes(l.unread24, sizeof l.unread24);
    io.f32(l.radius);
    io.u8(l.room);
    io.bytes(l.unread33, sizeof l.unread33);
}

// Four 32-bit values, 16 bytes in all. The unread ones are plain numbers here and not byte arrays,
// hence u32 in place of bytes.
template <class IO> void IoStreamHead(IO& io, VertexStream& s)
{
    io.u32(s.unread0);
    io.i32(s.size);
    io.u32(s.unread8);
    io.u32(s.unread12);
}

// Centre takes three slots and radius one. All four are written as zero and can be derived only
// once the vertices, which are not part of this head, have been read.
template <class IO> void IoOccluder(IO& io, Occluder& o)
{
    io.bytes(o.unread0, sizeof o.unread0);
    io.slot(); // centre, radius: derived on load
    io.slot();
    io.slot();
    io.slot();
    io.i32(o.vertexCount);
    io.slot();
    io.i32(o.planeCount);
    io.slot();
    io.i32(o.faceCount);
    io.slot();
    io.slot(); // flatness
    io.bytes(o.unread48, sizeof o.unread48);
}

// Vertex and plane are byte indices. An edge code packs one vertex number in the low byte, the
// other in the next seven bits and the orientation in the top bit, as gpm_BuildOccluderPlanes
// takes it apart; it has to pass through unchanged.
template <class IO> void IoOccluderFace(IO& io, OccluderFace& f)
{
    io.u8(f.vertex);
    io.bytes(f.unread1, sizeof f.unread1);
    io.u8(f.plane);
    GPM_IO_ARRAY(io, f.edge, u16);
    io.bytes(f.unread10, sizeof f.unread10);
}
