// Frames held back: a frame that starts with a whole clear and repeats the two
// before it is kept instead of drawn and, when it matches again at its present,
// neither drawn nor swapped (the window already shows it).
#include "platform/d3d8/d3d8gldevice.h"

void GLDevice::MixBytes(const uint8_t* p, size_t n)
{
    // Four lanes side by side, so that the multiplies do not wait on each other.
    uint64_t h[4] = {sig_, sig_ ^ 0x13198A2E03707344ull, sig_ ^ 0xA4093822299F31D0ull, sig_ ^ 0x082EFA98EC4E6C89ull};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; k++) {
            uint64_t v;
            memcpy(&v, p + i + 8 * k, 8);
            h[k] = (h[k] ^ v) * 0x9E3779B97F4A7C15ull;
            h[k] ^= h[k] >> 29;
        }
    sig_ = h[0];
    for (int k = 1; k < 4; k++)
        Mix(h[k]);
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        memcpy(&v, p + i, 8);
        Mix(v);
    }
    uint64_t tail = 0;
    memcpy(&tail, p + i, n - i);
    Mix(tail ^ ((uint64_t)n << 56));
}

// At least 8 bytes, zeroed past n.
uint32_t GLDevice::Keep(const void* p, size_t n)
{
    const uint32_t at = (uint32_t)heldBytes_.size();
    heldBytes_.resize(at + std::max<size_t>(8, (n + 7) & ~(size_t)7));
    if (n)
        memcpy(heldBytes_.data() + at, p, n);
    return at;
}

// Every call a frame may hold comes through here before it is made:
// into the frame's signature, and kept while the frame is held. Data
// (and data2 after it) are the bytes the call passes.
void GLDevice::Note(uint8_t op, std::initializer_list<uint32_t> args, const void* data, size_t size,
    IUnknown* ref, float z, const void* data2, size_t size2)
{
    if (!Noting())
        return;
    if ((uint64_t)size + size2 > HOLD_RANGE_MAX) {
        Unheld();
        return;
    }
    Mix(op);
    for (uint32_t v : args)
        Mix(v);
    Mix(d3d_FloatBits(z));
    Mix((data ? 1 : 0) | (data2 ? 2 : 0));
    if (data)
        MixBytes((const uint8_t*)data, size);
    if (data2)
        MixBytes((const uint8_t*)data2, size2);
    if (!holding_)
        return;
    if (heldBytes_.size() + size + size2 + 16 > HOLD_MAX_BYTES) {
        Unheld();
        return;
    }
    HeldCall c{};
    c.op = op;
    size_t i = 0;
    for (uint32_t v : args)
        if (i < 6)
            c.a[i++] = v;
    c.z = z;
    if (data) {
        c.data = Keep(data, size);
        if (data2)
            Keep(data2, size2);  // straight after data's bytes, rounded up to 8
        c.size = (uint32_t)std::max<size_t>(1, size + size2);
    }
    if (ref) {
        ref->AddRef();
        c.ref = ref;
    }
    held_.push_back(c);
}

// What a draw reads of a buffer: bytes the frame wrote go into the
// signature (and are kept while held); contents the frame started with
// are named by the buffer and its version.
void GLDevice::NoteRange(BufferCore* b, ResTag* tag, uint64_t offset, uint64_t size)
{
    if (!Noting())
        return;
    offset = std::min<uint64_t>(offset, b->bytes.size());
    size = std::min<uint64_t>(size, b->bytes.size() - offset);
    if (b->lockFrame != frameNo_) {
        Mix(tag->resId);
        Mix(b->version);
        if (holding_)
            b->drawFrame = frameNo_;
        return;
    }
    if (size > HOLD_RANGE_MAX) {
        Unheld();
        return;
    }
    MixBytes(b->bytes.data() + offset, (size_t)size);
    if (!holding_)
        return;
    if (heldBytes_.size() + size + 8 > HOLD_MAX_BYTES) {
        Unheld();
        return;
    }
    // Put back before the draw kept next.
    heldRanges_.push_back(
        {held_.size(), b, (uint32_t)offset, (uint32_t)size, Keep(b->bytes.data() + offset, (size_t)size)});
}

// Vertices [first, end) of the streams the layout reads.
void GLDevice::NoteStreams(const VertexLayout& l, uint64_t first, uint64_t end)
{
    uint32_t seen = 0;
    for (int i = 0; i < l.count; i++) {
        const DWORD s = l.el[i].stream;
        if (s >= MAX_STREAMS || (seen & (1u << s)) || !st_.streams[s])
            continue;
        seen |= 1u << s;
        VertexBuffer* vb = static_cast<VertexBuffer*>(st_.streams[s]);
        NoteRange(vb, vb, first * st_.strides[s], (end - first) * st_.strides[s]);
    }
}

// The frame's rules at a clear or a draw: it starts with a clear of all
// of the back buffer (and of its depth, and of its stencil when a draw
// tests it), and draws into the back buffer only.
void GLDevice::NoteClear(DWORD count, DWORD flags)
{
    if (cleared_ || replaying_)
        return;
    const D3DVIEWPORT8& v = st_.viewport;
    const bool whole = count == 0 && v.X == 0 && v.Y == 0 && v.Width == width_ && v.Height == height_;
    if (!whole || !(flags & D3DCLEAR_TARGET) || st_.renderTarget != backBuffer_ ||
        (st_.depthStencil && !(flags & D3DCLEAR_ZBUFFER)))
        pure_ = 0;
    cleared_ = 1;
    clearedStencil_ = (flags & D3DCLEAR_STENCIL) != 0;
}

void GLDevice::NoteDrawRules()
{
    if (replaying_)
        return;
    if (!cleared_ || st_.renderTarget != backBuffer_ ||
        (st_.rs[D3DRS_STENCILENABLE] && hasStencil_ && !clearedStencil_))
        pure_ = 0;
}

// The frame's calls are drawn now (when held) and it can no longer match.
void GLDevice::Unheld()
{
    if (replaying_)
        return;
    pure_ = 0;
    if (holding_)
        Replay();
}

void GLDevice::RefBindings(const DeviceState& s, int add)
{
    auto one = [add](IUnknown* u) {
        if (u)
            add ? (void)u->AddRef() : (void)u->Release();
    };
    for (IDirect3DBaseTexture8* t : s.textures)
        one(t);
    for (IDirect3DVertexBuffer8* v : s.streams)
        one(v);
    one(s.indices);
    one(s.renderTarget);
    one(s.depthStencil);
}

void GLDevice::StartHold()
{
    heldStart_ = st_;  // a copy of the bindings, whose references are taken here
    RefBindings(heldStart_, 1);
    holding_ = 1;
}

// Lets go of what a held frame kept, without drawing it; once the frame
// is no longer held, of its calls only.
void GLDevice::DropHeld()
{
    for (HeldCall& c : held_)
        if (c.ref)
            c.ref->Release();
    held_.clear();
    heldRanges_.clear();
    heldBytes_.clear();
    if (holding_)
        RefBindings(heldStart_, 0);
    holding_ = 0;
}

void GLDevice::PutBack(BufferCore* b, uint32_t offset, uint32_t size, const uint8_t* from)
{
    memcpy(b->bytes.data() + offset, from, size);
    b->version++;
    if (b->dirtyLo == b->dirtyHi) {
        b->dirtyLo = offset;
        b->dirtyHi = offset + size;
    } else {
        b->dirtyLo = std::min(b->dirtyLo, offset);
        b->dirtyHi = std::max(b->dirtyHi, offset + size);
    }
}

// Draws the held calls from the state the frame started with; the state
// and the buffers end as the calls left them.
void GLDevice::Replay()
{
    holding_ = 0;
    replaying_ = 1;
    log.muted++;
    DeviceState end = st_;  // its references stay held until the calls took their own
    st_ = heldStart_;  // the snapshot's references go to the state
    StatesReset();
    ViewportChanged();
    std::vector<uint8_t> now;
    for (const HeldRange& r : heldRanges_)
        now.insert(now.end(), r.buffer->bytes.data() + r.offset, r.buffer->bytes.data() + r.offset + r.size);
    size_t next = 0;
    for (size_t i = 0; i < held_.size(); i++) {
        for (; next < heldRanges_.size() && heldRanges_[next].call == i; next++) {
            const HeldRange& r = heldRanges_[next];
            PutBack(r.buffer, r.offset, r.size, heldBytes_.data() + r.data);
        }
        Dispatch(held_[i]);
    }
    size_t at = 0;
    for (const HeldRange& r : heldRanges_) {
        PutBack(r.buffer, r.offset, r.size, now.data() + at);
        at += r.size;
    }
    RefBindings(end, 0);
    log.muted--;
    replaying_ = 0;
    DropHeld();  // the calls' references (the snapshot's went to the state)
}

const void* GLDevice::HeldBytes(const HeldCall& c, uint32_t skip)
{
    return c.size ? heldBytes_.data() + c.data + skip : nullptr;
}

void GLDevice::Dispatch(const HeldCall& c)
{
    D3DMATRIX m;
    D3DVIEWPORT8 v;
    D3DMATERIAL8 mat;
    D3DLIGHT8 light;
    float plane[4];
    switch (c.op) {
    case H_BEGIN: BeginScene(); break;
    case H_END: EndScene(); break;
    case H_CLEAR: Clear(c.a[0], (const D3DRECT*)HeldBytes(c), c.a[1], c.a[2], c.z, c.a[3]); break;
    case H_RS: SetRenderState((D3DRENDERSTATETYPE)c.a[0], c.a[1]); break;
    case H_TSS: SetTextureStageState(c.a[0], (D3DTEXTURESTAGESTATETYPE)c.a[1], c.a[2]); break;
    case H_TEXTURE: SetTexture(c.a[0], c.texture); break;
    case H_TRANSFORM: SetTransform((D3DTRANSFORMSTATETYPE)c.a[0], HeldData(c, &m)); break;
    case H_VIEWPORT: SetViewport(HeldData(c, &v)); break;
    case H_MATERIAL: SetMaterial(HeldData(c, &mat)); break;
    case H_LIGHT: SetLight(c.a[0], HeldData(c, &light)); break;
    case H_LIGHTON: LightEnable(c.a[0], (BOOL)c.a[1]); break;
    case H_CLIP: SetClipPlane(c.a[0], c.size ? (memcpy(plane, HeldBytes(c), sizeof plane), plane) : nullptr); break;
    case H_VS: SetVertexShader(c.a[0]); break;
    case H_PS: SetPixelShader(c.a[0]); break;
    case H_VSCONST: SetVertexShaderConstant(c.a[0], HeldBytes(c), c.a[1]); break;
    case H_PSCONST: SetPixelShaderConstant(c.a[0], HeldBytes(c), c.a[1]); break;
    case H_STREAM: SetStreamSource(c.a[0], c.vertices, c.a[1]); break;
    case H_INDICES: SetIndices(c.indices, c.a[0]); break;
    case H_DRAW: DrawPrimitive((D3DPRIMITIVETYPE)c.a[0], c.a[1], c.a[2]); break;
    case H_DRAWINDEXED:
        DrawIndexedPrimitive((D3DPRIMITIVETYPE)c.a[0], c.a[1], c.a[2], c.a[3], c.a[4]);
        break;
    case H_DRAWUP: DrawPrimitiveUP((D3DPRIMITIVETYPE)c.a[0], c.a[1], HeldBytes(c), c.a[2]); break;
    case H_DRAWINDEXEDUP:
        // The vertices, then the indices.
        DrawIndexedPrimitiveUP((D3DPRIMITIVETYPE)c.a[0], c.a[1], c.a[2], c.a[3],
                               HeldBytes(c, std::max<uint32_t>(8, ((c.a[1] + c.a[2]) * c.a[5] + 7) & ~7u)),
                               (D3DFORMAT)c.a[4], HeldBytes(c), c.a[5]);
        break;
    }
}

// The window system asks for the window's picture again (uncovered,
// resized, shown): the next present draws it. Called where events are
// pumped.
int GLDevice::WindowWatch(void* user, SDL_Event* e)
{
    GLDevice* dev = (GLDevice*)user;
    if (e->type == SDL_WINDOWEVENT && e->window.windowID == dev->windowId_) {
        switch (e->window.event) {
        case SDL_WINDOWEVENT_EXPOSED: case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: case SDL_WINDOWEVENT_SIZE_CHANGED: case SDL_WINDOWEVENT_RESIZED:
            dev->exposed_ = 1;
            break;
        default:
            break;
        }
    }
    return 1;
}

void GLDevice::EndFrame()
{
    EndCapture();
    const uint64_t s = FrameSig();
    sigs_[1] = sigs_[0];
    sigs_[0] = s;
    sig_ = 0x243F6A8885A308D3ull;
    pure_ = 1;
    cleared_ = clearedStencil_ = 0;
    frameNo_++;
    if (holdFrames_ && s && sigs_[1] == s && !holding_)
        StartHold();
}

// Some stream the layout reads was locked in this frame.
bool GLDevice::StreamsWritten(const VertexLayout& l) const
{
    for (int i = 0; i < l.count; i++) {
        const DWORD s = l.el[i].stream;
        if (s < MAX_STREAMS && st_.streams[s] &&
            static_cast<VertexBuffer*>(st_.streams[s])->lockFrame == frameNo_)
            return true;
    }
    return false;
}

// Largest of the n indices from start, read in memory. Draws name the same
// ranges frame after frame: each range's answer is kept until the contents
// change (not while the buffer is locked, when they may change any time).
uint32_t GLDevice::ScanMaxIndex(IndexBuffer* ib, UINT start, UINT n)
{
    const int wide = ib->format == D3DFMT_INDEX32;
    const size_t count = ib->bytes.size() / (wide ? 4 : 2);
    const uint64_t key = (uint64_t)start << 32 | n;
    if (!ib->locked) {
        if (ib->rangeMaxVersion != ib->version) {
            ib->rangeMax.clear();
            ib->rangeMaxVersion = ib->version;
        }
        auto it = ib->rangeMax.find(key);
        if (it != ib->rangeMax.end())
            return it->second;
    }
    const size_t end = std::min<size_t>((size_t)start + n, count);
    uint32_t m = 0;
    if (wide) {
        for (size_t i = start; i < end; i++) {
            uint32_t v;
            memcpy(&v, ib->bytes.data() + i * 4, 4);
            m = std::max(m, v);
        }
    } else {
        uint16_t m16 = 0;
        for (size_t i = start; i < end; i++) {
            uint16_t v;
            memcpy(&v, ib->bytes.data() + i * 2, 2);
            m16 = std::max(m16, v);
        }
        m = m16;
    }
    if (!ib->locked) {
        if (ib->rangeMax.size() >= 4096)
            ib->rangeMax.clear();
        ib->rangeMax.emplace(key, m);
    }
    return m;
}
