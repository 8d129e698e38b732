// The OpenGL device's draw path: vertex layouts and attributes, the generated
// fixed-function programs and translated shaders with their uniforms, the
// render states, samplers and textures a draw needs, and the draws themselves.
#include "platform/d3d8/d3d8gldevice.h"

// ---- drawing ----
HRESULT GLDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT prims)
{
    HRESULT hr = DeviceBase::DrawPrimitive(type, start, prims);
    // A failure code from the base class ends the call here, before anything is noted or sent to
    // OpenGL. The other three draw calls follow the same order.
    if (hr)
        return hr;
    const VertexLayout* layout = CurrentLayout();
    UINT n = PrimitiveVertices(type, prims);
    // With start 30 and 12 vertices the streams must hold vertices 30 to 41. The sum is made in 32
    // bits; if it wraps, the end comes out below the start and StreamsHold refuses the range.
    if (!layout || !StreamsHold(*layout, start, start + n)) {
        Note(H_DRAW, {type, start, prims});
        return D3DERR_INVALIDCALL;
    }
    // What it reads, then the draw: a range too large to keep draws the
    // held calls before this one, which is then drawn here.
    NoteStreams(*layout, start, (uint64_t)start + n);
    Note(H_DRAW, {type, start, prims});
    NoteDrawRules();
    // holding_ is read only after the ranges are noted, because noting a large range can end the
    // holding; the draw must then go on to OpenGL instead of stopping here.
    if (holding_)
        return D3D_OK;
    if (!Prepare(*layout, nullptr, 0, type))
        return D3DERR_INVALIDCALL;
    // The attribute pointers are set from the start of each stream, so start goes in as the first
    // vertex. The base vertex plays no part in a draw without indices.
    gl.DrawArrays(PrimitiveMode(type), (GLint)start, (GLsizei)n);
    return D3D_OK;
}

HRESULT GLDevice::DrawIndexedPrimitive(
    D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex, UINT prims)
{
    HRESULT hr = DeviceBase::DrawIndexedPrimitive(type, minIndex, numVertices, startIndex, prims);
    if (hr)
        return hr;
    const VertexLayout* layout = CurrentLayout();
    IndexBuffer* ib = static_cast<IndexBuffer*>(st_.indices);
    UINT n = PrimitiveVertices(type, prims);
    int wide = ib->format == D3DFMT_INDEX32;
    // Every index the draw reads must name a vertex inside the streams.
    // A held frame reads the indices in memory; OpenGL's copy may be older.
    const bool written = Noting() && layout && StreamsWritten(*layout);
    // The exact largest index of this draw is found only when the frame is held or a stream it
    // reads has been written; otherwise it stays 0 and the stream range noted below shrinks to the
    // one vertex at the base.
    const uint32_t seen = holding_ || written ? ScanMaxIndex(ib, startIndex, n) : 0;
    // MaxIndex goes through SyncBuffer, so a held frame must not call it and uses the scanned
    // value instead. Outside a held frame the result may be the whole buffer's largest index,
    // which can be above any index this draw reads.
    uint32_t top = holding_ ? seen : MaxIndex(ib, startIndex, n);
    // The end is exclusive, hence the added 1: base vertex 100 and largest index 23 need vertices
    // 100 to 123, passed as 100 and 124. The sum is made in 64 bits so that it cannot wrap.
    if (!layout || !StreamsHold(*layout, st_.baseVertex, (uint64_t)st_.baseVertex + top + 1)) {
        Note(H_DRAWINDEXED, {type, minIndex, numVertices, startIndex, prims});
        return D3DERR_INVALIDCALL;
    }
    // Ranges are noted in bytes. With 16-bit indices, a start of 6 and 36 indices give offset 12
    // and length 72.
    NoteRange(ib, ib, (uint64_t)startIndex * (wide ? 4 : 2), (uint64_t)n * (wide ? 4 : 2));
    NoteStreams(*layout, st_.baseVertex, (uint64_t)st_.baseVertex + seen + 1);
    Note(H_DRAWINDEXED, {type, minIndex, numVertices, startIndex, prims});
    NoteDrawRules();
    if (holding_)
        return D3D_OK;
    GpuRes* g = SyncBuffer(ib, ib, GL_ELEMENT_ARRAY_BUFFER);
    if (!Prepare(*layout, nullptr, 0, type))
        return D3DERR_INVALIDCALL;
    // The element buffer binding belongs to the vertex array object, which Prepare may bind anew,
    // so the index buffer is bound after Prepare and not before.
    BindElements(g->name);
    // With an element buffer bound, the pointer argument is a byte offset into it. OpenGL adds the
    // base vertex to each index it reads, so the indices are used as they are stored.
    gl.DrawElementsBaseVertex(PrimitiveMode(type), (GLsizei)n, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                              (const void*)((uintptr_t)startIndex * (wide ? 4 : 2)), (GLint)st_.baseVertex);
    return D3D_OK;
}

HRESULT GLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT prims, const void* vertices, UINT stride)
{
    HRESULT hr = DeviceBase::DrawPrimitiveUP(type, prims, vertices, stride);
    if (hr)
        return hr;
    const VertexLayout* layout = CurrentLayout();
    UINT n = PrimitiveVertices(type, prims);
    // The caller's vertices are handed to Note here, before the layout is checked, so a draw that
    // the layout check refuses has been noted too.
    Note(H_DRAWUP, {type, prims, stride}, vertices, (size_t)n * stride);
    if (!layout || !LayoutFits(*layout, stride))
        return D3DERR_INVALIDCALL;
    NoteDrawRules();
    if (holding_)
        return D3D_OK;
    // Stride goes in as the alignment because the offset is turned into a vertex number below,
    // which works only for whole multiples: offset 960 with stride 24 starts at vertex 40. RingPut
    // gets the buffer name by address, so Prepare reads that name after it.
    GLintptr off = RingPut(&upVbo_, &upVboPos_, &upVboCap_, GL_ARRAY_BUFFER, vertices, (size_t)n * stride, stride);
    if (!Prepare(*layout, &upVbo_, stride, type))
        return D3DERR_INVALIDCALL;
    gl.DrawArrays(PrimitiveMode(type), (GLint)(off / stride), (GLsizei)n);
    return D3D_OK;
}

HRESULT GLDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT prims,
    const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride)
{
    HRESULT hr = DeviceBase::DrawIndexedPrimitiveUP(type, minIndex, numVertices, prims, indices, indexFormat,
                                                    vertices, stride);
    if (hr)
        return hr;
    const VertexLayout* layout = CurrentLayout();
    UINT n = PrimitiveVertices(type, prims);
    int wide = indexFormat == D3DFMT_INDEX32;
    // The caller's vertex array counts from index 0, so it must reach minIndex + numVertices
    // vertices, not just numVertices. The sum is made in 64 bits so that two large values cannot
    // wrap to a small count.
    uint64_t count = (uint64_t)minIndex + numVertices;
    // The vertices, then the indices.
    if (count > 0xFFFFFFu)
        Unheld();
    else
        Note(H_DRAWINDEXEDUP, {type, minIndex, numVertices, prims, (uint32_t)indexFormat, stride}, vertices,
             (size_t)count * stride, nullptr, 0.0f, indices, (size_t)n * (wide ? 4 : 2));
    if (!layout || !LayoutFits(*layout, stride) || count > 0xFFFFFFu)
        return D3DERR_INVALIDCALL;
    // Every index is checked before any upload, as one at or beyond count would read past the
    // vertices copied for this call. With minIndex 4 and numVertices 8, count is 12: index 11
    // passes and 12 is refused.
    for (UINT i = 0; i < n; i++) {
        uint32_t v = wide ? ((const uint32_t*)indices)[i] : ((const uint16_t*)indices)[i];
        if (v >= count)
            return D3DERR_INVALIDCALL;
    }
    NoteDrawRules();
    if (holding_)
        return D3D_OK;
    GLintptr voff = RingPut(&upVbo_, &upVboPos_, &upVboCap_, GL_ARRAY_BUFFER, vertices, (size_t)count * stride,
                            stride);
    if (!Prepare(*layout, &upVbo_, stride, type))
        return D3DERR_INVALIDCALL;
    // Bound after Prepare, which may switch to the draw path's vertex array object; the element
    // binding is part of that object's state.
    BindElements(upIbo_);
    GLintptr ioff = RingPut(&upIbo_, &upIboPos_, &upIboCap_, GL_ELEMENT_ARRAY_BUFFER, indices,
                            (size_t)n * (wide ? 4 : 2), wide ? 4 : 2);
    // The indices count from this call's first vertex, while the ring buffer also holds other
    // calls' data, so the place of the copy becomes the base vertex: offset 1200 with stride 24
    // gives 50, and index 3 reads vertex 53.
    gl.DrawElementsBaseVertex(PrimitiveMode(type), (GLsizei)n, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                              (const void*)ioff, (GLint)(voff / stride));
    return D3D_OK;
}

// The 2-D drawing's programs (pre-transformed vertices with two colours
// and two coordinate sets, default stages, with and without a texture)
// are made ahead of the draws that want them: the keys are those of the
// new device's states, the compiling waits until the second frame's first
// draw, as the first frame seldom draws with default stages (the menus'
// does not) and must not be held up. A draw that wants one sooner makes
// it then.
void GLDevice::MakeWarmKeys()
{
    VertexLayout l;
    ffp_LayoutFromFvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, &l);
    // The codes are those Prepare fills in: 0 for no texture, 1 for a texture that is not a cube,
    // 2 for a cube. The loop below varies stage 0 alone between 0 and 1, which gives the two keys.
    uint8_t types[FFP_STAGES] = {};
    for (uint8_t tex = 0; tex < 2; tex++) {
        types[0] = tex;
        ffp_MakeKey(st_, l, types, 0, &warmKeys_[tex]);
    }
    warmPending_ = 1;
}

// Compiles the warm programs once for each time MakeWarmKeys has run. The returned programs are
// dropped here because ProgramFor keeps them in programs_, where a later draw with an equal key
// finds them.
void GLDevice::WarmPrograms()
{
    if (!warmPending_)
        return;
    warmPending_ = 0;
    for (const FfpKey& k : warmKeys_)
        ProgramFor(k);
}

// Moves the generation counters of the uniform groups that depend on a transform; UploadUniforms
// compares them with what each program has seen. The view also moves the lights, which are
// uploaded in eye space, and the projection also moves the fog, whose use of eye depth is read
// from that matrix. World matrices fall to the last branch.
void GLDevice::TransformChanged(D3DTRANSFORMSTATETYPE t)
{
    if (t == D3DTS_VIEW) {
        gen_[G_XFORM]++;
        gen_[G_LIGHT]++;
    } else if (t == D3DTS_PROJECTION) {
        gen_[G_XFORM]++;
        gen_[G_FOG]++;
    } else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) {
        gen_[G_TEXM]++;
    } else {
        gen_[G_XFORM]++;
    }
}

// Needs a current context. It finds out what the driver offers, makes the objects the draw path
// reuses, and sets the fixed OpenGL state that Direct3D's conventions call for.
void GLDevice::BuildDrawObjects()
{
    s3tc_ = !d3dgl_noS3tc && d3dgl_HasExtension("GL_EXT_texture_compression_s3tc");
    aniso_ = d3dgl_HasExtension("GL_EXT_texture_filter_anisotropic")
        || d3dgl_HasExtension("GL_ARB_texture_filter_anisotropic");
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    // The version is folded into one number, so 4.4 becomes 44; from there on mirrored clamping is
    // part of core OpenGL and no extension is needed.
    mirrorOnce_ = major * 10 + minor >= 44 || d3dgl_HasExtension("GL_ARB_texture_mirror_clamp_to_edge") ||
                  d3dgl_HasExtension("GL_EXT_texture_mirror_clamp");
    gl.GenVertexArrays(1, &drawVao_);
    gl.BindVertexArray(drawVao_);
    gl.GenBuffers(1, &upVbo_);
    gl.GenBuffers(1, &upIbo_);
    gl.GenSamplers(FFP_STAGES, samplers_);
    // Each stage keeps its own sampler object on the unit of the same number, so later changes to
    // filters or addressing go to the sampler and need no new bind.
    for (GLuint i = 0; i < FFP_STAGES; i++)
        gl.BindSampler(i, samplers_[i]);
    // Inputs a vertex lacks: white diffuse, black specular.
    gl.VertexAttrib4f(FFP_IN_DIFFUSE, 1, 1, 1, 1);
    // These constant values are read wherever an attribute array is disabled, and SetAttributes
    // disables the arrays that a layout does not supply.
    gl.VertexAttrib4f(FFP_IN_SPECULAR, 0, 0, 0, 0);
    gl.VertexAttrib4f(FFP_IN_WEIGHT, 0, 0, 0, 0);
    // Direct3D takes a flat-shaded primitive's colour from its first vertex, while OpenGL takes it
    // from the last unless told otherwise.
    gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Without this OpenGL ignores the point size a vertex program writes and uses the fixed one.
    gl.Enable(GL_PROGRAM_POINT_SIZE);
    gl.FrontFace(GL_CCW);
    // Rows are tightly packed. The default alignment of 4 would make OpenGL expect a 3-byte row to
    // take up 4 bytes.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
}

// ---- draw preparation ----
const VertexLayout* GLDevice::CurrentLayout()
{
    DWORD vs = st_.vertexShader;
    // Bit 0 tells a declared vertex shader's handle from a plain FVF code. An unknown handle gives
    // nullptr, which the draw calls answer with D3DERR_INVALIDCALL.
    if (vs & 1) {
        auto it = declLayouts_.find(vs);
        return it != declLayouts_.end() ? &it->second : nullptr;
    }
    // One FVF layout is kept, along with whether it could be made, so a bad code is not tried
    // again on each draw. The same member is overwritten for the next code: equal layout addresses
    // do not mean equal layouts, which is why Prepare compares the shader value and FVF stride as
    // well.
    if (vs != fvfLayoutFor_) {
        fvfLayoutOk_ = ffp_LayoutFromFvf(vs, &fvfLayout_) == 0;
        fvfLayoutFor_ = vs;
    }
    return fvfLayoutOk_ ? &fvfLayout_ : nullptr;
}

// A vertex of stride bytes holds every element of the layout.
bool GLDevice::LayoutFits(const VertexLayout& l, UINT stride)
{
    // Draws from user memory have a single vertex array, so an element from any stream but 0 is
    // refused. A three-float element at offset 12 ends at byte 24 and needs a stride of at least
    // 24.
    for (int i = 0; i < l.count; i++)
        if (l.el[i].stream != 0 || (uint32_t)l.el[i].offset + (uint32_t)ffp_TypeBytes(l.el[i].type) > stride)
            return false;
    return true;
}

// Vertices [first, end) of every stream the layout reads lie inside their buffers.
bool GLDevice::StreamsHold(const VertexLayout& l, uint64_t first, uint64_t end)
{
    // Refuses an empty range, and one whose end has wrapped round below its start. It also keeps
    // end - 1 below from underflowing.
    if (end <= first)
        return false;
    for (int i = 0; i < l.count; i++) {
        const VertexElement& e = l.el[i];
        VertexBuffer* vb = static_cast<VertexBuffer*>(st_.streams[e.stream]);
        UINT stride = st_.strides[e.stream];
        // A missing or locked buffer, or a stride of zero, counts as not holding the vertices, so
        // the draw fails.
        if (!vb || vb->locked || stride == 0)
            return false;
        // The last vertex need only hold the element itself, not a full stride: four vertices with
        // stride 24 and a 12-byte element at offset 0 need 3 * 24 + 12 = 84 bytes, not 96.
        uint64_t last = (end - 1) * stride + e.offset + (uint64_t)ffp_TypeBytes(e.type);
        if (last > vb->bytes.size())
            return false;
    }
    return true;
}

// Largest of the n indices from start; the whole buffer's largest is kept
// per version so that most draws need no scan.
uint32_t GLDevice::MaxIndex(IndexBuffer* ib, UINT start, UINT n)
{
    GpuRes* g = SyncBuffer(ib, ib, GL_ELEMENT_ARRAY_BUFFER);
    // The largest index of the whole buffer is scanned again only when the buffer's version has
    // moved on since the value was kept.
    if (g->maxIndexVersion != ib->version) {
        const size_t count = ib->bytes.size() / (ib->format == D3DFMT_INDEX32 ? 4 : 2);
        g->maxIndex = ScanMaxIndex(ib, 0, (UINT)count);
        g->maxIndexVersion = ib->version;
    }
    UINT limit = st_.strides[0] ? (UINT)(static_cast<VertexBuffer*>(st_.streams[0])->bytes.size() /
                                         st_.strides[0])
                                : 0;
    // If even the buffer's largest index fits stream 0, it serves as a bound for any draw. With
    // 1000 vertices and a largest index of 500, base vertex 0 returns 500 at once, but base vertex
    // 600 gives 1100, so only this draw's indices are scanned for a closer value.
    if ((uint64_t)st_.baseVertex + g->maxIndex < limit)
        return g->maxIndex;
    return ScanMaxIndex(ib, start, n);
}

// Works out the wanted state of every input register first, then compares it with the shadow in
// sh_.attr and calls OpenGL only for the differences. The shadow describes drawVao_, so that
// object must be bound when this runs.
void GLDevice::SetAttributes(const VertexLayout& l, const GLuint* upBuffer, UINT upStride)
{
    GLShadow::Attr want[FFP_INPUTS] = {};
    for (int i = 0; i < l.count; i++) {
        const VertexElement& e = l.el[i];
        GLShadow::Attr& a = want[e.reg];
        a.on = 1;
        a.type = e.type;
        a.off = e.offset;
        if (upBuffer) {
            a.buf = *upBuffer;
            a.stride = (GLsizei)upStride;
        } else {
            VertexBuffer* vb = static_cast<VertexBuffer*>(st_.streams[e.stream]);
            // The sync comes before the comparison with the shadow, so it runs for each element's
            // buffer even when the pointers turn out unchanged.
            a.buf = SyncBuffer(vb, vb, GL_ARRAY_BUFFER)->name;
            a.stride = (GLsizei)st_.strides[e.stream];
        }
    }
    for (int r = 0; r < FFP_INPUTS; r++) {
        GLShadow::Attr& have = sh_.attr[r];
        const GLShadow::Attr& a = want[r];
        if (!a.on) {
            if (have.on != 0) {
                gl.DisableVertexAttribArray((GLuint)r);
                have.on = 0;
            }
            continue;
        }
        // This tests for exactly 1 and the branch above for exactly 0, so a shadow value that is
        // neither makes the call either way.
        if (have.on != 1) {
            gl.EnableVertexAttribArray((GLuint)r);
            have.on = 1;
        }
        if (have.buf == a.buf && have.type == a.type && have.stride == a.stride && have.off == a.off)
            continue;
        have = a;
        // OpenGL ties an attribute pointer to the array buffer bound at the moment of the pointer
        // call, so the buffer must be bound first.
        BindArray(a.buf);
        const void* off = (const void*)a.off;
        switch (a.type) {
        case D3DVSDT_D3DCOLOR:
            // A D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA as the size puts the
            // channels in order, and normalising maps 255 to 1.0.
            gl.VertexAttribPointer((GLuint)r, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, a.stride, off);
            break;
        case D3DVSDT_UBYTE4:
            // Not normalised: the program receives the bytes as whole numbers from 0 to 255.
            gl.VertexAttribPointer((GLuint)r, 4, GL_UNSIGNED_BYTE, GL_FALSE, a.stride, off);
            break;
        case D3DVSDT_SHORT2:
        case D3DVSDT_SHORT4:
            gl.VertexAttribPointer((GLuint)r, a.type == D3DVSDT_SHORT2 ? 2 : 4, GL_SHORT, GL_FALSE, a.stride, off);
            break;
        default:
            // The float types are numbered from 0, so D3DVSDT_FLOAT3, which is 2, gives three
            // components.
            gl.VertexAttribPointer((GLuint)r, a.type + 1, GL_FLOAT, GL_FALSE, a.stride, off);
            break;
        }
    }
}

// Finds the program by hash and then by comparing the keys byte for byte, so equal keys must match
// in every byte, padding included. A program that fails to link is kept too, with name 0: later
// draws find it and draw nothing instead of compiling again.
FfpProgram* GLDevice::ProgramFor(const FfpKey& key)
{
    uint32_t h = ffp_Hash(key);
    std::vector<FfpProgram*>& list = programs_[h];
    for (FfpProgram* p : list)
        if (memcmp(&p->key, &key, sizeof(key)) == 0)
            return p;
    FfpProgram* p = new FfpProgram;
    p->key = key;
    std::string vs, fs;
    ffp_VertexSource(key, &vs);
    ffp_FragmentSource(key, &fs);
    p->name = d3dgl_LinkProgram(vs.c_str(), fs.c_str(), "fixed-function");
    FindUniforms(p);
    list.push_back(p);
    return p;
}

// A linked program's uniform locations; its samplers to their units.
void GLDevice::FindUniforms(FfpProgram* p)
{
    // A missing uniform gets location -1, which OpenGL's uniform calls silently ignore, so most
    // uploads need no check of their own.
    for (int i = 0; i < U_COUNT; i++)
        p->loc[i] = p->name ? gl.GetUniformLocation(p->name, kUniformNames[i]) : -1;
    if (!p->name)
        return;
    p->cLoc = gl.GetUniformLocation(p->name, "uC");
    p->pcLoc = gl.GetUniformLocation(p->name, "uPC");
    // Uniform1i writes to the program in use, so this one has to be made current; the shadow is
    // updated with it so that Prepare does not rely on the former program.
    gl.UseProgram(p->name);
    sh_.program = p->name;
    for (int s = 0; s < FFP_STAGES; s++) {
        char name[8] = {'u', 'S', (char)('0' + s), 0};
        GLint loc = gl.GetUniformLocation(p->name, name);
        if (loc >= 0)
            gl.Uniform1i(loc, s);
    }
}

// The checked and decoded shader of a token stream; nullptr when it
// cannot be translated or its stage does not compile (logged once).
GLShader* GLDevice::ShaderFor(const DWORD* tokens, size_t len, uint32_t inputs)
{
    // The input mask is part of the key because the translation depends on it: the same tokens
    // used with other inputs make a separate entry.
    std::vector<DWORD> key(tokens, tokens + len);
    key.push_back(inputs);
    auto it = shaders_.find(key);
    if (it != shaders_.end())
        return it->second.get();
    std::unique_ptr<GLShader> sh(new GLShader);
    sh->inputs = inputs;
    // Ids start at 1, as ShaderProgramFor uses 0 for a stage without a shader.
    sh->id = (uint32_t)shaders_.size() + 1;
    sh_Check(tokens, len, &sh->prog, nullptr, 0);
    std::string text;
    char err[256] = "";
    int r;
    if (sh->prog.pixel) {
        ShPixelEnv env{};
        for (int s = 0; s < SH_PS_TEXTURES; s++)
            env.texTypes[s] = 1;
        FfpKey plain{};
        ffp_FragmentTail(plain, &env.tailDecls, &env.tailCode);
        r = sh_PixelGlsl(sh->prog, env, &text, err, sizeof(err));
    } else {
        r = sh_VertexGlsl(sh->prog, ShVertexEnv{inputs, 0}, &text, err, sizeof(err));
    }
    const char* what = sh->prog.pixel ? "pixel shader" : "vertex shader";
    if (r != 0) {
        fprintf(stderr, "Direct3D over OpenGL: %s not translated: %s\n", what, err);
        sh.reset();
    } else {
        Current();
        GLuint stage = d3dgl_CompileShader(sh->prog.pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, text.c_str(), what);
        // The compiled stage has only shown that the shader compiles, so it is deleted at once;
        // ShaderProgramFor links from source text.
        if (stage)
            gl.DeleteShader(stage);
        else
            sh.reset();
    }
    GLShader* out = sh.get();
    // A failure is stored as a null entry, so asking again for the same tokens and inputs returns
    // nullptr without another attempt or message.
    shaders_[key] = std::move(sh);
    return out;
}

// The program of a vertex shader and/or a pixel shader; the fixed-function
// key gives the stage a shader does not replace and the fog and alpha
// test that follow a pixel shader.
FfpProgram* GLDevice::ShaderProgramFor(const FfpKey& key, GLShader* vs, GLShader* ps, const uint8_t* psTypes)
{
    // The key's raw bytes, the two shader ids and the texture types are joined into one binary
    // string. The lengths are given explicitly because the bytes may include zeros.
    std::string k((const char*)&key, sizeof(key));
    uint32_t ids[2] = {vs ? vs->id : 0, ps ? ps->id : 0};
    k.append((const char*)ids, sizeof(ids));
    k.append((const char*)psTypes, SH_PS_TEXTURES);
    auto it = shaderPrograms_.find(k);
    if (it != shaderPrograms_.end())
        return it->second;
    FfpProgram* p = new FfpProgram;
    p->key = key;
    std::string vsText, fsText;
    char err[256] = "";
    int ok = 1;
    if (vs)
        ok &= sh_VertexGlsl(vs->prog, ShVertexEnv{vs->inputs, key.flat}, &vsText, err, sizeof(err)) == 0;
    else
        ffp_VertexSource(key, &vsText);
    if (ps) {
        ShPixelEnv env{};
        memcpy(env.texTypes, psTypes, SH_PS_TEXTURES);
        // A stage that is not projected passes 0; a projected one passes its count of transformed
        // coordinates.
        for (int s = 0; s < SH_PS_TEXTURES; s++)
            env.projected[s] = key.stage[s].projected ? key.stage[s].transformCount : 0;
        env.flat = key.flat;
        ffp_FragmentTail(key, &env.tailDecls, &env.tailCode);
        ok &= sh_PixelGlsl(ps->prog, env, &fsText, err, sizeof(err)) == 0;
    } else {
        ffp_FragmentSource(key, &fsText);
    }
    if (!ok)
        fprintf(stderr, "Direct3D over OpenGL: shader not translated: %s\n", err);
    // If either stage fails to translate, the program keeps name 0 and is still stored below, so
    // Prepare refuses such draws without translating again.
    p->name = ok ? d3dgl_LinkProgram(vsText.c_str(), fsText.c_str(), "shader") : 0;
    FindUniforms(p);
    shaderPrograms_[k] = p;
    return p;
}

void GLDevice::UploadConstants(FfpProgram* p)
{
    // A program that has every constant up to the generation the dirty
    // range starts from gets the range only (the game loads a matrix or
    // two an object); any other gets the whole bank.
    if (p->cLoc >= 0 && p->cSeen != constGen_[0]) {
        // With registers 4 to 7 changed, the low bound is 4 and the high bound 8: four vectors go
        // to the location four past the array's start.
        if (p->cSeen == vsDirtyBase_ && vsDirtyLo_ < vsDirtyHi_)
            gl.Uniform4fv(p->cLoc + (GLint)vsDirtyLo_, (GLsizei)(vsDirtyHi_ - vsDirtyLo_), st_.vsConst[vsDirtyLo_]);
        else
            gl.Uniform4fv(p->cLoc, SH_VS_CONSTS, st_.vsConst[0]);
        // The range now starts from the present generation. Say the base was 5 and the generation
        // is 7: a program last loaded at 5 gets the range and the base becomes 7, so another
        // program still at 5 no longer matches and gets the whole bank.
        p->cSeen = vsDirtyBase_ = constGen_[0];
        // Low above high marks an empty range, ready to be widened by the next constants set.
        vsDirtyLo_ = SH_VS_CONSTS;
        vsDirtyHi_ = 0;
    }
    if (p->pcLoc >= 0 && p->pcSeen != constGen_[1]) {
        gl.Uniform4fv(p->pcLoc, SH_PS_CONSTS, st_.psConst[0]);
        p->pcSeen = constGen_[1];
    }
}

// Computes the world-view matrices and their normal matrices once per transform generation; the
// results are shared by all programs that upload them. There are four because vertex blending can
// use four world matrices.
void GLDevice::ComputeTransforms()
{
    if (xformGen_ == gen_[G_XFORM])
        return;
    xformGen_ = gen_[G_XFORM];
    const D3DMATRIX& view = st_.transforms[D3DTS_VIEW];
    for (int i = 0; i < 4; i++) {
        wv_[i] = Mul(st_.transforms[D3DTS_WORLD + i], view);
        NormalMatrix(wv_[i], nm_[i]);
    }
}

// OpenGL keeps uniform values per program, so each program carries the generations it last saw,
// and a group is sent only when its counter has moved. The program must already be in use, as
// these calls write to the current one.
void GLDevice::UploadUniforms(FfpProgram* p)
{
    const GLint* loc = p->loc;
    if (p->seen[G_XFORM] != gen_[G_XFORM]) {
        ComputeTransforms();
        // No transpose is asked for: Direct3D's row-vector matrices stored by rows have the same
        // memory layout as OpenGL's column-vector matrices stored by columns.
        gl.UniformMatrix4fv(loc[U_WV], 4, GL_FALSE, &wv_[0].m[0][0]);
        gl.UniformMatrix3fv(loc[U_NM], 4, GL_FALSE, nm_[0]);
        gl.UniformMatrix4fv(loc[U_PROJ], 1, GL_FALSE, &st_.transforms[D3DTS_PROJECTION].m[0][0]);
        gl.UniformMatrix4fv(loc[U_WORLD], 1, GL_FALSE, &st_.transforms[D3DTS_WORLD].m[0][0]);
        // The clip planes travel with the transform group, so a change to them reaches a program
        // only if G_XFORM is moved.
        gl.Uniform4fv(loc[U_CLIP], 6, st_.clipPlanes[0]);
    }
    if (p->seen[G_TEXM] != gen_[G_TEXM])
        gl.UniformMatrix4fv(loc[U_TEXM], 8, GL_FALSE, &st_.transforms[D3DTS_TEXTURE0].m[0][0]);
    if (p->seen[G_LIGHT] != gen_[G_LIGHT] && p->key.lighting)
        UploadLights(p);
    if (p->seen[G_FOG] != gen_[G_FOG]) {
        // Direct3D passes float render states as raw bits in a DWORD, so they are reinterpreted
        // here, not converted.
        float fog[4] = {d3d_BitsFloat(st_.rs[D3DRS_FOGSTART]), d3d_BitsFloat(st_.rs[D3DRS_FOGEND]),
                        d3d_BitsFloat(st_.rs[D3DRS_FOGDENSITY]), 0};
        float colour[4];
        ColourOf(st_.rs[D3DRS_FOGCOLOR], colour);
        gl.Uniform4fv(loc[U_FOG], 1, fog);
        gl.Uniform4fv(loc[U_FOGCOLOR], 1, colour);
        // A projection that puts eye depth in w lets table fog use eye depth.
        gl.Uniform1f(loc[U_FOGW], st_.transforms[D3DTS_PROJECTION].m[2][3] != 0.0f ? 1.0f : 0.0f);
    }
    if (p->seen[G_MISC] != gen_[G_MISC]) {
        float tf[4];
        ColourOf(st_.rs[D3DRS_TEXTUREFACTOR], tf);
        gl.Uniform4fv(loc[U_TFACTOR], 1, tf);
        // The reference stays on the 0 to 255 scale and is not divided down to 0 to 1.
        gl.Uniform1f(loc[U_ALPHAREF], (float)(st_.rs[D3DRS_ALPHAREF] & 0xFF));
        gl.Uniform1f(loc[U_POINTSIZE], d3d_BitsFloat(st_.rs[D3DRS_POINTSIZE]));
        gl.Uniform4f(loc[U_POINTSCALE], d3d_BitsFloat(st_.rs[D3DRS_POINTSCALE_A]),
                     d3d_BitsFloat(st_.rs[D3DRS_POINTSCALE_B]), d3d_BitsFloat(st_.rs[D3DRS_POINTSCALE_C]), 0);
        gl.Uniform2f(loc[U_POINTRANGE], d3d_BitsFloat(st_.rs[D3DRS_POINTSIZE_MIN]),
                     d3d_BitsFloat(st_.rs[D3DRS_POINTSIZE_MAX]));
    }
    if (p->seen[G_BUMP] != gen_[G_BUMP] && (loc[U_BUMP] >= 0 || loc[U_BUMPL] >= 0)) {
        float m[FFP_STAGES][4], l[FFP_STAGES][4] = {};
        for (int s = 0; s < FFP_STAGES; s++) {
            const DWORD* t = st_.tss[s];
            m[s][0] = d3d_BitsFloat(t[D3DTSS_BUMPENVMAT00]);
            m[s][1] = d3d_BitsFloat(t[D3DTSS_BUMPENVMAT01]);
            m[s][2] = d3d_BitsFloat(t[D3DTSS_BUMPENVMAT10]);
            m[s][3] = d3d_BitsFloat(t[D3DTSS_BUMPENVMAT11]);
            l[s][0] = d3d_BitsFloat(t[D3DTSS_BUMPENVLSCALE]);
            l[s][1] = d3d_BitsFloat(t[D3DTSS_BUMPENVLOFFSET]);
        }
        gl.Uniform4fv(loc[U_BUMP], FFP_STAGES, m[0]);
        gl.Uniform4fv(loc[U_BUMPL], FFP_STAGES, l[0]);
    }
    if (p->seen[G_VP] != gen_[G_VP]) {
        const D3DVIEWPORT8& v = st_.viewport;
        gl.Uniform4f(loc[U_VP], (float)v.X, (float)v.Y, (float)v.Width, (float)v.Height);
        // The viewport spans two units in clip space, so one over the width is half a pixel: at
        // 640 wide a pixel is 2/640 and this is 1/640.
        gl.Uniform2f(loc[U_SHIFT], 1.0f / (float)v.Width, 1.0f / (float)v.Height);
    }
    // Marks every group as seen, including lights and bump values that were skipped. That holds
    // because whether a program has lighting or bump uniforms is fixed when it is made.
    memcpy(p->seen, gen_, sizeof(gen_));
}

void GLDevice::UploadLights(FfpProgram* p)
{
    const GLint* loc = p->loc;
    const D3DMATERIAL8& m = st_.material;
    gl.Uniform4fv(loc[U_MATD], 1, &m.Diffuse.r);
    gl.Uniform4fv(loc[U_MATA], 1, &m.Ambient.r);
    gl.Uniform4fv(loc[U_MATS], 1, &m.Specular.r);
    gl.Uniform4fv(loc[U_MATE], 1, &m.Emissive.r);
    gl.Uniform1f(loc[U_POWER], m.Power);
    float amb[4];
    ColourOf(st_.rs[D3DRS_AMBIENT], amb);
    gl.Uniform4fv(loc[U_AMBIENT], 1, amb);
    float pos[8][4] = {}, dir[8][4] = {}, dif[8][4] = {}, spc[8][4] = {}, lam[8][4] = {}, att[8][4] = {},
          spot[8][4] = {};
    const D3DMATRIX& v = st_.transforms[D3DTS_VIEW];
    int n = 0;
    // The same order the key lists the lights in.
    for (const auto& [index, on] : st_.lightEnabled) {
        // Lights are packed into consecutive slots, whatever their Direct3D index: enabled lights
        // 0, 2 and 5 fill slots 0, 1 and 2. An enabled index with no stored light takes no slot,
        // and lights beyond FFP_LIGHTS are left out.
        if (!on || n >= FFP_LIGHTS)
            continue;
        auto it = st_.lights.find(index);
        if (it == st_.lights.end())
            continue;
        const D3DLIGHT8& l = it->second;
        const D3DVECTOR& P = l.Position;
        const D3DVECTOR& D = l.Direction;
        for (int c = 0; c < 3; c++) {
            // A position takes the view's translation row, while a direction on the next line is
            // only rotated.
            pos[n][c] = P.x * v.m[0][c] + P.y * v.m[1][c] + P.z * v.m[2][c] + v.m[3][c];
            dir[n][c] = D.x * v.m[0][c] + D.y * v.m[1][c] + D.z * v.m[2][c];
        }
        float len = std::sqrt(dir[n][0] * dir[n][0] + dir[n][1] * dir[n][1] + dir[n][2] * dir[n][2]);
        // A zero direction stays zero rather than being divided by its zero length.
        for (int c = 0; c < 3 && len > 0.0f; c++)
            dir[n][c] /= len;
        memcpy(dif[n], &l.Diffuse.r, 16);
        memcpy(spc[n], &l.Specular.r, 16);
        memcpy(lam[n], &l.Ambient.r, 16);
        att[n][0] = l.Attenuation0;
        att[n][1] = l.Attenuation1;
        att[n][2] = l.Attenuation2;
        att[n][3] = l.Range;
        // Theta and Phi are full cone angles, so the cosines are taken of half of them: a Phi of
        // 90 degrees gives cos 45, about 0.707.
        spot[n][0] = std::cos(l.Theta * 0.5f);
        spot[n][1] = std::cos(l.Phi * 0.5f);
        spot[n][2] = l.Falloff;
        n++;
    }
    // All eight slots are sent each time; the unused ones hold zeros.
    gl.Uniform4fv(loc[U_LPOS], 8, pos[0]);
    gl.Uniform4fv(loc[U_LDIR], 8, dir[0]);
    gl.Uniform4fv(loc[U_LDIFF], 8, dif[0]);
    gl.Uniform4fv(loc[U_LSPEC], 8, spc[0]);
    gl.Uniform4fv(loc[U_LAMB], 8, lam[0]);
    gl.Uniform4fv(loc[U_LATT], 8, att[0]);
    gl.Uniform4fv(loc[U_LSPOT], 8, spot[0]);
}

// Runs the call only when the shadow field differs from the value, and updates the shadow with it.
// The value is evaluated more than once, so it must have no side effects.
#define KVQ_SET(field, value, call) \
    if (sh_.field != (value)) {    \
        sh_.field = (value);       \
        call;                      \
    }

void GLDevice::Toggle(GLenum cap, GLint on, GLint* have)
{
    if (*have != on) {
        *have = on;
        if (on)
            gl.Enable(cap);
        else
            gl.Disable(cap);
    }
}

// Brings the OpenGL state in line with the Direct3D render states by way of the shadow in sh_,
// then clears rsDirty_. The rhw argument comes from the layout, so a change of layout calls for
// another run even when no render state was set.
void GLDevice::ApplyRenderStates(int rhw)
{
    const DWORD* rs = st_.rs;
    GLint depth = hasDepth_ && rs[D3DRS_ZENABLE] != 0;
    Toggle(GL_DEPTH_TEST, depth, &sh_.depthTest);
    GLenum zf = CompareFunc(rs[D3DRS_ZFUNC]);
    KVQ_SET(depthFunc, zf, gl.DepthFunc(zf));
    GLuint zw = depth && rs[D3DRS_ZWRITEENABLE] ? 1u : 0u;
    KVQ_SET(depthMask, (GLint)zw, gl.DepthMask(zw ? GL_TRUE : GL_FALSE));
    DWORD cull = rs[D3DRS_CULLMODE];
    Toggle(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW, &sh_.cull);
    // Rows run top first, so Direct3D's clockwise is OpenGL's counter-clockwise.
    GLenum face = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
    KVQ_SET(cullFace, face, gl.CullFace(face));
    Toggle(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0, &sh_.blend);
    GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
    // These two source modes set both factors, so the destination state is overridden.
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
        src = GL_SRC_ALPHA;
        dst = GL_ONE_MINUS_SRC_ALPHA;
    } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
        src = GL_ONE_MINUS_SRC_ALPHA;
        dst = GL_SRC_ALPHA;
    }
    if (sh_.src != src || sh_.dst != dst) {
        sh_.src = src;
        sh_.dst = dst;
        gl.BlendFuncSeparate(src, dst, src, dst);
    }
    static const GLenum kEq[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    DWORD op = rs[D3DRS_BLENDOP];
    // Blend operations run from 1 to 5 and index the table less one; a value outside that range
    // falls back to adding.
    GLenum eq = op >= 1 && op <= 5 ? kEq[op - 1] : GL_FUNC_ADD;
    KVQ_SET(eq, eq, gl.BlendEquation(eq));
    GLint stencil = hasStencil_ && rs[D3DRS_STENCILENABLE] != 0;
    Toggle(GL_STENCIL_TEST, stencil, &sh_.stencil);
    // While the stencil test is off, its function and operations are left as they are. The shadow
    // still matches OpenGL, so switching it on again sends only what differs.
    if (stencil) {
        GLenum f = CompareFunc(rs[D3DRS_STENCILFUNC]);
        GLint ref = (GLint)(rs[D3DRS_STENCILREF] & 0xFF);
        GLuint mask = rs[D3DRS_STENCILMASK] & 0xFF;
        if (sh_.sfunc != f || sh_.sref != ref || sh_.smask != mask) {
            sh_.sfunc = f;
            sh_.sref = ref;
            sh_.smask = mask;
            gl.StencilFunc(f, ref, mask);
        }
        GLenum a = StencilOp(rs[D3DRS_STENCILFAIL]), b = StencilOp(rs[D3DRS_STENCILZFAIL]),
               c = StencilOp(rs[D3DRS_STENCILPASS]);
        if (sh_.sfail != a || sh_.szfail != b || sh_.spass != c) {
            sh_.sfail = a;
            sh_.szfail = b;
            sh_.spass = c;
            gl.StencilOp(a, b, c);
        }
    }
    GLuint wm = rs[D3DRS_STENCILWRITEMASK] & 0xFF;
    KVQ_SET(swmask, wm, gl.StencilMask(wm));
    // A target without alpha keeps reading 1 as its alpha: nothing writes there.
    GLuint cm = rs[D3DRS_COLORWRITEENABLE] & (targetAlpha_ ? 0xFu : 0x7u);
    KVQ_SET(colourMask, cm, gl.ColorMask(cm & 1, (cm >> 1) & 1, (cm >> 2) & 1, (cm >> 3) & 1));
    DWORD fill = rs[D3DRS_FILLMODE];
    GLenum mode = fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
    KVQ_SET(polygonMode, mode, gl.PolygonMode(GL_FRONT_AND_BACK, mode));
    Toggle(GL_DITHER, rs[D3DRS_DITHERENABLE] != 0, &sh_.dither);
    // Depth bias: each step of ZBIAS moves the surface one depth unit closer.
    float bias = -(float)(rs[D3DRS_ZBIAS] & 0xFF);
    // A ZBIAS of 0 gives minus zero, which compares equal to 0.0, so the offset stays off.
    GLint offset = bias != 0.0f;
    if (sh_.offset != offset) {
        sh_.offset = offset;
        for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
            offset ? gl.Enable(cap) : gl.Disable(cap);
    }
    KVQ_SET(offsetUnits, bias, gl.PolygonOffset(0.0f, bias));
    // Pre-transformed vertices are not clipped by user planes, so all planes are turned off for
    // them.
    GLuint clip = rhw ? 0u : (GLuint)(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
    if (sh_.clipMask != clip) {
        // Only planes whose bit differs are touched: going from planes 0 and 1 to planes 1 and 2
        // disables 0, enables 2 and leaves 1 alone.
        for (GLuint i = 0; i < 6; i++)
            if ((clip ^ sh_.clipMask) & (1u << i))
                (clip & (1u << i)) ? gl.Enable(GL_CLIP_DISTANCE0 + i) : gl.Disable(GL_CLIP_DISTANCE0 + i);
        sh_.clipMask = clip;
    }
    rsDirty_ = 0;
}

void GLDevice::ApplySampler(int s)
{
    const DWORD* t = st_.tss[s];
    GLuint smp = samplers_[s];
    DWORD minf = t[D3DTSS_MINFILTER], magf = t[D3DTSS_MAGFILTER], mip = t[D3DTSS_MIPFILTER];
    // Anisotropic filtering is numbered above linear, so it counts as linear here; its degree is
    // set separately below.
    int linMin = minf >= D3DTEXF_LINEAR, linMag = magf >= D3DTEXF_LINEAR;
    GLenum minGl = mip == D3DTEXF_NONE ? (linMin ? GL_LINEAR : GL_NEAREST)
                   : mip == D3DTEXF_POINT ? (linMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                          : (linMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    gl.SamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, (GLint)minGl);
    gl.SamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, linMag ? GL_LINEAR : GL_NEAREST);
    gl.SamplerParameteri(smp, GL_TEXTURE_WRAP_S, (GLint)AddressMode(t[D3DTSS_ADDRESSU], mirrorOnce_));
    gl.SamplerParameteri(smp, GL_TEXTURE_WRAP_T, (GLint)AddressMode(t[D3DTSS_ADDRESSV], mirrorOnce_));
    gl.SamplerParameteri(smp, GL_TEXTURE_WRAP_R, (GLint)AddressMode(t[D3DTSS_ADDRESSW], mirrorOnce_));
    float border[4];
    ColourOf(t[D3DTSS_BORDERCOLOR], border);
    gl.SamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
    gl.SamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, d3d_BitsFloat(t[D3DTSS_MIPMAPLODBIAS]));
    if (aniso_) {
        // Without an anisotropic filter the degree goes back to 1, so a value left from an earlier
        // state does not linger in the sampler.
        float a = (minf == D3DTEXF_ANISOTROPIC || magf == D3DTEXF_ANISOTROPIC) ? (float)t[D3DTSS_MAXANISOTROPY]
                                                                                : 1.0f;
        gl.SamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY, a < 1.0f ? 1.0f : a > 16.0f ? 16.0f : a);
    }
}

void GLDevice::BindTextures(const FfpKey& key)
{
    for (int s = 0; s < key.stageCount; s++) {
        IDirect3DBaseTexture8* t = st_.textures[s];
        if (!key.stage[s].texType || !t)  // a pixel shader may read a stage's coordinates only
            continue;
        GpuRes* g = TextureRecord(t);
        SyncTexture(g);
        // The most detailed level drawn: the texture's LOD or the stage's
        // largest mip level, whichever is smaller in size.
        DWORD base = std::max(t->GetLOD(), st_.tss[s][D3DTSS_MAXMIPLEVEL]);
        // A level past the end is brought back to the last one: level 6 on a texture of 4 levels
        // becomes 3.
        if (base >= g->levels)
            base = g->levels - 1;
        // The base level is a property of the texture, not of the sampler object, so it is set on
        // the texture and remembered in its record.
        if (g->baseLevel != (int)base) {
            BindForUpload(g->target, g->name);
            gl.TexParameteri(g->target, GL_TEXTURE_BASE_LEVEL, (GLint)base);
            g->baseLevel = (int)base;
        }
        if (sh_.tex[s] != g->name || sh_.texTarget[s] != g->target) {
            if (sh_.unit != s) {
                sh_.unit = s;
                gl.ActiveTexture(GL_TEXTURE0 + (GLenum)s);
            }
            // A unit has a separate binding for each target, so the old one is cleared when a
            // stage changes between, say, a 2-D and a cube texture.
            if (sh_.texTarget[s] != g->target && sh_.texTarget[s] != ~0u && sh_.tex[s] != 0)
                gl.BindTexture(sh_.texTarget[s], 0);
            gl.BindTexture(g->target, g->name);
            sh_.tex[s] = g->name;
            sh_.texTarget[s] = g->target;
        }
        // The dirty bit is cleared only when the stage is really used; for a skipped stage the
        // change stays pending until a later draw needs it.
        if (samplerDirty_ & (1u << s)) {
            ApplySampler(s);
            samplerDirty_ &= ~(1u << s);
        }
    }
}

// Everything a draw needs in OpenGL; false draws nothing.
bool GLDevice::Prepare(const VertexLayout& layout, const GLuint* upBuffer, UINT upStride, D3DPRIMITIVETYPE type)
{
    Current();
    // The value ~0u matches no real program and marks the shadowed state as unknown, so the vertex
    // array object must be bound again before attributes are set.
    if (sh_.program == ~0u)
        gl.BindVertexArray(drawVao_);
    GLuint fbo = TargetFbo();
    if (!fbo)
        return false;
    BindFbo(fbo);
    if (!targetRes_)
        FlushColourClear();
    // Held clears are carried out only when this draw will use depth or stencil; other draws leave
    // them waiting.
    if (!heldClears_.empty() && ((hasDepth_ && st_.rs[D3DRS_ZENABLE] != 0) ||
                                 (hasStencil_ && st_.rs[D3DRS_STENCILENABLE] != 0)))
        FlushHeldClears();
    if (hasStencil_ && st_.rs[D3DRS_STENCILENABLE] != 0 && st_.depthStencil == autoDepth_)
        autoStencil_ = -1;
    int points = type == D3DPT_POINTLIST;
    // The layout's address alone is not enough, since CurrentLayout reuses one member for every
    // FVF code; the shader value and the FVF stride catch a change of contents behind the same
    // address.
    if (keyDirty_ || &layout != keyLayout_ || layout.strideFvf != keyFvfStride_ || st_.vertexShader != keyShader_ ||
        st_.pixelShader != keyPixel_ || points != keyPoints_) {
        uint8_t types[FFP_STAGES];
        for (int s = 0; s < FFP_STAGES; s++) {
            IDirect3DBaseTexture8* t = st_.textures[s];
            types[s] = !t ? 0 : t->GetType() == D3DRTYPE_CUBETEXTURE ? 2 : 1;
        }
        auto vit = (st_.vertexShader & 1) ? vsFuncs_.find(st_.vertexShader) : vsFuncs_.end();
        auto pit = st_.pixelShader ? psObjs_.find(st_.pixelShader) : psObjs_.end();
        // A handle that is not found leaves the pointer null, and that stage then comes from the
        // fixed-function generator.
        GLShader* vs = vit != vsFuncs_.end() ? vit->second : nullptr;
        GLShader* ps = pit != psObjs_.end() ? pit->second : nullptr;
        FfpKey key;
        // The extra bit keeps the argument from being zero for a pixel shader that reads no
        // coordinates, so it differs from the 0 given when there is no shader.
        ffp_MakeKey(st_, layout, types, points, &key, ps ? sh_PixelCoords(ps->prog) | 0x10000u : 0);
        keyPoints_ = points;
        if (presented_)
            WarmPrograms();
        if (vs || ps) {
            if (vs)
                key.lighting = 0;  // the program lights, if anything does
            uint8_t psTypes[SH_PS_TEXTURES] = {};
            unsigned samples = ps ? sh_PixelSamples(ps->prog) : 0;
            // Types of stages the pixel shader does not sample are set to 0, so a texture bound
            // there does not lead to another program.
            for (int s = 0; s < SH_PS_TEXTURES; s++)
                psTypes[s] = (samples & (1u << s)) ? types[s] : 0;
            program_ffp_ = ShaderProgramFor(key, vs, ps, psTypes);
        } else {
            program_ffp_ = ProgramFor(key);
        }
        keyDirty_ = 0;
        keyLayout_ = &layout;
        keyFvfStride_ = layout.strideFvf;
        keyShader_ = st_.vertexShader;
        keyPixel_ = st_.pixelShader;
        // The new layout may differ in whether its vertices are pre-transformed, which decides the
        // clip planes, so the render states are applied again.
        rsDirty_ = 1;
    }
    FfpProgram* p = program_ffp_;
    if (!p->name)
        return false;
    SetAttributes(layout, upBuffer, upStride);
    // This check comes after the lookup above because making a program, the warm ones included,
    // changes which one is in use. The uploads below write to the program in use, so they must
    // follow it.
    if (sh_.program != p->name) {
        sh_.program = p->name;
        gl.UseProgram(p->name);
    }
    UploadUniforms(p);
    UploadConstants(p);
    if (rsDirty_)
        ApplyRenderStates(layout.rhw);
    // The program's own key is used, not the one built above, because that one exists only when
    // the key was rebuilt for this draw.
    BindTextures(p->key);
    TargetDrawn();
    return true;
}

#undef KVQ_SET
