// Generated fixed-function programs. Direct3D's rules carried into the code:
// row-vector matrices (uploaded as they are, they read as their transpose in
// GLSL, so M * v is v * M), pixel centres on integer coordinates, depth
// clipped to 0..w, the texture-stage cascade with its saturating stages, fog
// after the stages and alpha test at 8-bit precision.
#include "platform/d3d8/d3d8ffp.h"

#include <cstring>

#include "platform/d3d8/d3d8impl.h"

// ---- vertex layouts ------------------------------------------------------------
int ffp_TypeBytes(int type)
{
    // Zero marks an unknown type. ffp_LayoutFromDeclaration relies on that to reject bad tokens,
    // so a newly supported type needs its size added here before a declaration can use it.
    switch (type) {
    case D3DVSDT_FLOAT1: return 4;
    case D3DVSDT_FLOAT2: return 8;
    case D3DVSDT_FLOAT3: return 12;
    case D3DVSDT_FLOAT4: return 16;
    case D3DVSDT_D3DCOLOR: return 4;
    case D3DVSDT_UBYTE4: return 4;
    case D3DVSDT_SHORT2: return 4;
    case D3DVSDT_SHORT4: return 8;
    default: return 0;
    }
}

// Appends one element on stream 0 and moves the running offset past it. When the table is full the
// element is dropped but the offset still advances, so later offsets and the final stride stay
// right.
static void AddElement(VertexLayout* l, int reg, int type, uint32_t* offset)
{
    if (l->count < FFP_MAX_ELEMENTS)
        l->el[l->count++] = VertexElement{(uint8_t)reg, 0, (uint8_t)type, (uint16_t)*offset};
    *offset += (uint32_t)ffp_TypeBytes(type);
}

// Builds the layout from an FVF code by adding elements in the fixed order in which FVF vertices
// store them. Since each offset is the sum of the sizes before it, the order of these blocks must
// not change. Returns -1 when the code has no position bits, with the layout left zeroed.
int ffp_LayoutFromFvf(DWORD fvf, VertexLayout* l)
{
    memset(l, 0, sizeof(*l));
    uint32_t off = 0;
    DWORD pos = fvf & D3DFVF_POSITION_MASK;
    if (pos == 0)
        return -1;
    if (pos == D3DFVF_XYZRHW) {
        l->rhw = 1;
        AddElement(l, FFP_IN_POSITION, D3DVSDT_FLOAT4, &off);
    } else {
        AddElement(l, FFP_IN_POSITION, D3DVSDT_FLOAT3, &off);
        // The position codes run in steps of two, so XYZB1 (6) gives (6 - 6) / 2 + 1 = 1 and XYZB5
        // (14) gives (14 - 6) / 2 + 1 = 5.
        int betas = pos == D3DFVF_XYZ ? 0 : (int)(pos - D3DFVF_XYZB1) / 2 + 1;  // XYZB1..XYZB5
        // With this flag the last beta holds four packed matrix indices instead of a weight. XYZB4
        // with the flag gives three weights at byte 12 and the indices at byte 24.
        int indices = betas > 0 && (fvf & D3DFVF_LASTBETA_UBYTE4);
        int weights = betas - indices;
        if (weights > 4)
            weights = 4;
        if (weights > 0)
            AddElement(l, FFP_IN_WEIGHT, D3DVSDT_FLOAT1 + weights - 1, &off);
        // Steps over betas that did not fit in the four-component weight element. XYZB5 without
        // indices stores four weights and skips (5 - 0 - 4) * 4 = 4 bytes, which keeps the
        // elements after it aligned with the data.
        off += (uint32_t)(betas - indices - weights) * 4;
        if (indices)
            AddElement(l, FFP_IN_INDICES, D3DVSDT_UBYTE4, &off);
        l->weights = weights;
    }
    if (fvf & D3DFVF_NORMAL)
        AddElement(l, FFP_IN_NORMAL, D3DVSDT_FLOAT3, &off);
    if (fvf & D3DFVF_PSIZE)
        AddElement(l, FFP_IN_PSIZE, D3DVSDT_FLOAT1, &off);
    if (fvf & D3DFVF_DIFFUSE)
        AddElement(l, FFP_IN_DIFFUSE, D3DVSDT_D3DCOLOR, &off);
    if (fvf & D3DFVF_SPECULAR)
        AddElement(l, FFP_IN_SPECULAR, D3DVSDT_D3DCOLOR, &off);
    int sets = (int)((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (sets > 8)
        sets = 8;
    for (int i = 0; i < sets; i++) {
        // Each set has a two-bit size code starting at bit 16, and the codes do not follow the
        // component count: 0 means two floats, 1 three, 2 four and 3 one. Code 1 therefore adds a
        // FLOAT3 and 12 bytes.
        static const int kSize[4] = {2, 3, 4, 1};
        int n = kSize[(fvf >> (16 + i * 2)) & 3];
        AddElement(l, FFP_IN_TEX0 + i, D3DVSDT_FLOAT1 + n - 1, &off);
    }
    l->strideFvf = off;
    return 0;
}

// Walks the declaration tokens until the end token or count, tracking the current stream and the
// byte offset within it. Returns -1 for a bad stream, type or register, for too many elements, and
// for a missing position when needPosition is set. strideFvf stays 0 on this path. On failure the
// layout may be partly filled, so the result has to be checked first.
int ffp_LayoutFromDeclaration(const DWORD* t, size_t count, VertexLayout* l, int needPosition)
{
    memset(l, 0, sizeof(*l));
    uint32_t stream = 0, off = 0;
    int hasPosition = 0;
    for (size_t i = 0; i < count; i++) {
        DWORD tok = t[i];
        if (tok == D3DVSD_END())
            break;
        switch (tok >> D3DVSD_TOKENTYPESHIFT) {
        case D3DVSD_TOKEN_NOP:
            break;
        case D3DVSD_TOKEN_STREAM:
            stream = tok & 0xF;
            // Offsets are relative to the start of a stream's vertex, so each stream token starts
            // again from zero.
            off = 0;
            if ((tok & 0x0FFFFFFF) > 15)
                return -1;
            break;
        case D3DVSD_TOKEN_STREAMDATA:
            // Bit 28 turns the token into a skip, counted in DWORDs in bits 16 to 19. A count of 3
            // moves the offset 12 bytes without adding an element.
            if (tok & 0x10000000u) {
                off += ((tok >> 16) & 0xF) * 4;
            } else {
                int type = (int)((tok >> 16) & 0xF), reg = (int)(tok & 0x1F);
                // Unlike AddElement, a full table is an error here rather than a dropped element.
                if (!ffp_TypeBytes(type) || reg >= (int)FFP_INPUTS || l->count >= FFP_MAX_ELEMENTS)
                    return -1;
                l->el[l->count++] = VertexElement{(uint8_t)reg, (uint8_t)stream, (uint8_t)type, (uint16_t)off};
                off += (uint32_t)ffp_TypeBytes(type);
                if (reg == FFP_IN_POSITION)
                    hasPosition = 1;
                // FLOAT1 to FLOAT4 are numbered 0 to 3, so type + 1 is the number of weights.
                // Packed types leave the weight count alone.
                if (reg == FFP_IN_WEIGHT && type <= (int)D3DVSDT_FLOAT4)
                    l->weights = type + 1;
            }
            break;
        case D3DVSD_TOKEN_CONSTMEM:
            // The count is in constants of four DWORDs, and the loop's own increment passes the
            // token itself: a count of 2 skips 8 more entries. A count that runs past the end
            // simply ends the loop.
            i += (size_t)((tok >> 25) & 0xF) * 4;  // the constants follow the token
            break;
        default:
            break;
        }
    }
    return hasPosition || !needPosition ? 0 : -1;
}

// ---- the key ---------------------------------------------------------------------
static uint8_t MaterialSource(DWORD src, const FfpKey& k, int colourVertex)
{
    // Returns 0 for the material's own colour, 1 for the vertex diffuse and 2 for the vertex
    // specular. A source the vertex does not carry falls back to the material, so hasDiffuse and
    // hasSpecular must be set in the key before this is called.
    if (!colourVertex)
        return 0;
    if (src == D3DMCS_COLOR1 && k.hasDiffuse)
        return 1;
    if (src == D3DMCS_COLOR2 && k.hasSpecular)
        return 2;
    return 0;
}

static int ArgUsesTexture(DWORD a)
{
    // The mask drops the complement and alpha-replicate bits, so a modified texture argument still
    // counts.
    return (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
}

// Which coordinates a stage's texture reads.
static void StageCoordinates(const DeviceState& st, const VertexLayout& layout, int s, FfpStage* g)
{
    const DWORD* t = st.tss[s];
    DWORD tci = t[D3DTSS_TEXCOORDINDEX];
    g->coordIndex = (uint8_t)(tci & 7);
    // Bits 16 and 17 choose generated coordinates: 1 the normal, 2 the position, 3 the reflection
    // vector. Pre-transformed vertices have no camera-space position or normal to generate from,
    // so they read their own set.
    g->coordGen = layout.rhw ? 0 : (uint8_t)((tci >> 16) & 3);
    DWORD ttf = t[D3DTSS_TEXTURETRANSFORMFLAGS];
    // The projected flag sits above the low byte, so it is masked off before the count is tested.
    // COUNT3 with PROJECTED is 3 + 256 = 259, which gives transformCount 3 and projected 1. Counts
    // above 4 turn the transform off.
    g->transformCount = (uint8_t)((ttf & 0xFF) <= 4 ? (ttf & 0xFF) : 0);
    g->projected = g->transformCount >= 2 && (ttf & D3DTTFF_PROJECTED) ? 1 : 0;
}

// Reduces the device state to the choices that alter the generated source; quantities such as
// colours and matrices reach the shaders as uniforms. The key is zeroed first because ffp_Hash
// reads all its bytes, and state with no effect is left at 0 so that it does not produce separate
// programs. The order matters: vertex contents come before material sources, and pointSprite
// before the stage loop that tests it.
void ffp_MakeKey(const DeviceState& st, const VertexLayout& layout, const uint8_t* texTypes, int points, FfpKey* k,
                 unsigned shaderStages)
{
    memset(k, 0, sizeof(*k));
    const DWORD* rs = st.rs;
    k->rhw = (uint8_t)layout.rhw;
    for (int i = 0; i < layout.count; i++) {
        const VertexElement& e = layout.el[i];
        if (e.reg == FFP_IN_NORMAL)
            k->hasNormal = 1;
        else if (e.reg == FFP_IN_DIFFUSE)
            k->hasDiffuse = 1;
        else if (e.reg == FFP_IN_SPECULAR)
            k->hasSpecular = 1;
        else if (e.reg == FFP_IN_PSIZE)
            k->hasPsize = 1;
        else if (e.reg >= FFP_IN_TEX0 && e.reg < FFP_IN_TEX0 + 8)
            k->texSize[e.reg - FFP_IN_TEX0] =
                e.type <= D3DVSDT_FLOAT4 ? (uint8_t)(e.type + 1) : (uint8_t)(e.type == D3DVSDT_SHORT4 ? 4 : 2);
    }
    if (!layout.rhw) {
        // Values outside one to three weights leave blend at 0, which ffp_VertexSource treats as a
        // single matrix. A blend of n uses n + 1 matrices.
        DWORD vb = rs[D3DRS_VERTEXBLEND];
        if (vb >= D3DVBF_1WEIGHTS && vb <= D3DVBF_3WEIGHTS)
            k->blend = (uint8_t)vb;
        k->lighting = rs[D3DRS_LIGHTING] ? 1 : 0;
        k->normalize = rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
        k->localViewer = rs[D3DRS_LOCALVIEWER] ? 1 : 0;
        k->clipMask = (uint8_t)(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
    }
    if (k->lighting) {
        int n = 0;
        // Enabled lights are packed into slots in the order this container is walked, and an index
        // with no light stored takes no slot. The shader reads uLPos[i] and its companions by
        // slot, so the uniforms must be filled with the same packing. A slot type of 0 means the
        // slot is empty.
        for (const auto& [index, on] : st.lightEnabled) {
            if (!on || n >= FFP_LIGHTS)
                continue;
            auto it = st.lights.find(index);
            if (it != st.lights.end())
                k->lightType[n++] = (uint8_t)it->second.Type;
        }
        int cv = rs[D3DRS_COLORVERTEX] ? 1 : 0;
        k->diffuseSrc = MaterialSource(rs[D3DRS_DIFFUSEMATERIALSOURCE], *k, cv);
        k->ambientSrc = MaterialSource(rs[D3DRS_AMBIENTMATERIALSOURCE], *k, cv);
        k->specularSrc = MaterialSource(rs[D3DRS_SPECULARMATERIALSOURCE], *k, cv);
        k->emissiveSrc = MaterialSource(rs[D3DRS_EMISSIVEMATERIALSOURCE], *k, cv);
    }
    k->specular = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
    if (rs[D3DRS_FOGENABLE]) {
        DWORD table = rs[D3DRS_FOGTABLEMODE], vertex = rs[D3DRS_FOGVERTEXMODE];
        // Table fog wins over vertex fog. Modes 1 to 3 select a formula in FogFunction, computed
        // per pixel when fogTable is set and per vertex otherwise. Pre-transformed vertices have
        // no camera distance, so without table fog they take mode 4.
        if (table >= D3DFOG_EXP && table <= D3DFOG_LINEAR) {
            k->fogMode = (uint8_t)table;
            k->fogTable = 1;
        } else if (vertex >= D3DFOG_EXP && vertex <= D3DFOG_LINEAR && !layout.rhw) {
            k->fogMode = (uint8_t)vertex;
            k->fogRange = rs[D3DRS_RANGEFOGENABLE] ? 1 : 0;
        } else {
            k->fogMode = 4;  // the factor the vertex carries in its specular alpha
        }
    }
    k->flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    if (points) {
        k->pointSprite = rs[D3DRS_POINTSPRITEENABLE] ? 1 : 0;
        k->pointScale = rs[D3DRS_POINTSCALEENABLE] && !layout.rhw ? 1 : 0;
    }
    if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS && rs[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER &&
        rs[D3DRS_ALPHAFUNC] <= D3DCMP_ALWAYS)
        k->alphaFunc = (uint8_t)rs[D3DRS_ALPHAFUNC];
    for (int s = 0; s < FFP_STAGES; s++) {
        const DWORD* t = st.tss[s];
        DWORD op = t[D3DTSS_COLOROP];
        // The first stage whose colour operation is disabled or out of range ends the cascade,
        // whatever the later stages hold.
        if (op < D3DTOP_SELECTARG1 || op > D3DTOP_LERP)
            break;
        FfpStage& g = k->stage[s];
        g.colorOp = (uint8_t)op;
        g.alphaOp = (uint8_t)(t[D3DTSS_ALPHAOP] >= D3DTOP_DISABLE && t[D3DTSS_ALPHAOP] <= D3DTOP_LERP
                                  ? t[D3DTSS_ALPHAOP]
                                  : D3DTOP_DISABLE);
        g.colorArg[0] = (uint8_t)t[D3DTSS_COLORARG0];
        g.colorArg[1] = (uint8_t)t[D3DTSS_COLORARG1];
        g.colorArg[2] = (uint8_t)t[D3DTSS_COLORARG2];
        g.alphaArg[0] = (uint8_t)t[D3DTSS_ALPHAARG0];
        g.alphaArg[1] = (uint8_t)t[D3DTSS_ALPHAARG1];
        g.alphaArg[2] = (uint8_t)t[D3DTSS_ALPHAARG2];
        g.result = (t[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? 1 : 0;
        // All six arguments are checked, including those the chosen operation ignores, so a stage
        // may sample a texture it does not use. A stage after PREMODULATE also needs its texture,
        // because ffp_FragmentSource multiplies the current colour by it.
        int usesTex = 0;
        for (int a = 0; a < 3; a++)
            usesTex |= ArgUsesTexture(g.colorArg[a]) | ArgUsesTexture(g.alphaArg[a]);
        usesTex |= op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM ||
                   g.alphaOp == D3DTOP_BLENDTEXTUREALPHA || g.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM ||
                   (s > 0 && k->stage[s - 1].colorOp == D3DTOP_PREMODULATE);
        // A bump stage reads its du / dv map whatever its arguments say.
        usesTex |= op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE;
        g.texType = usesTex ? texTypes[s] : 0;
        if (g.texType)
            StageCoordinates(st, layout, s, &g);
        // Wrap state belongs to the coordinate set, not the stage, hence the index by coordIndex.
        // Bits 0 to 2 stand for x, y and z in ffp_FragmentSource. Point sprites replace their
        // coordinates, so wrapping is left off for them.
        if (g.texType && !k->pointSprite)
            g.wrap = (uint8_t)(rs[D3DRS_WRAP0 + g.coordIndex] & (D3DWRAP_U | D3DWRAP_V | D3DWRAP_W));
        k->stageCount = (uint8_t)(s + 1);
    }
    // Each bit in shaderStages forces that stage to have coordinates even if the cascade above did
    // not sample it. For a mask of 4 with no active stages, stage 2 is filled and stageCount
    // becomes 3, while stages 0 and 1 keep texType 0 and emit no coordinates. An unset texture
    // type is taken as 1, a 2D sampler.
    if (shaderStages) {
        k->noWhite = 1;
        for (int s = 0; s < FFP_STAGES; s++) {
            if (!(shaderStages & (1u << s)) || k->stage[s].texType)
                continue;
            k->stage[s].texType = texTypes[s] ? texTypes[s] : 1;
            StageCoordinates(st, layout, s, &k->stage[s]);
            if (k->stageCount < s + 1)
                k->stageCount = (uint8_t)(s + 1);
        }
    }
}

// FNV-1a over the raw bytes of the key, with the multiplication wrapping at 32 bits. Different
// keys can share a hash, so a match alone does not prove them equal.
uint32_t ffp_Hash(const FfpKey& key)
{
    const uint8_t* p = (const uint8_t*)&key;
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < sizeof(key); i++)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// ---- the vertex stage ----------------------------------------------------------------
static std::string N(int v)
{
    return std::to_string(v);
}

// Fog factor (1 clear, 0 all fog) of a distance d: linear from start (uFog.x)
// to end (uFog.y), or exponential in density (uFog.z).
static std::string FogFunction(int mode)
{
    std::string s = "float FogFactor(float d) {\n";
    // With start 10 and end 50, a distance of 20 gives (50 - 20) / 40 = 0.75. Equal start and end
    // would divide by zero, so that case becomes a hard step at the start distance.
    if (mode == D3DFOG_LINEAR)
        s += "    return uFog.y == uFog.x ? (d < uFog.x ? 1.0 : 0.0)\n"
             "                            : clamp((uFog.y - d) / (uFog.y - uFog.x), 0.0, 1.0);\n";
    else if (mode == D3DFOG_EXP)
        s += "    return clamp(exp(-uFog.z * d), 0.0, 1.0);\n";
    else
        s += "    return clamp(exp(-(uFog.z * d) * (uFog.z * d)), 0.0, 1.0);\n";
    return s + "}\n";
}

static const char* SourceColour(int src)
{
    // The null result tells the mat helper in ffp_VertexSource to use the material uniform
    // instead.
    return src == 1 ? "aDiffuse" : src == 2 ? "aSpecular" : nullptr;
}

// Writes the vertex shader for a key, replacing whatever out held. The generated main first finds
// the camera-space position pe, the normal ne and the clip position, and the later sections for
// colours, fog, coordinates and point size read these. The outputs must be declared under the same
// conditions, names and qualifiers as the inputs in ffp_FragmentSource, or the two shaders will
// not link or will disagree.
void ffp_VertexSource(const FfpKey& k, std::string* out)
{
    std::string& s = *out;
    s = "#version 330 core\n";
    s += "layout(location = 0) in vec4 aPos;\n";
    if (k.blend)
        s += "layout(location = 1) in vec4 aWeight;\n";
    if (k.hasNormal)
        s += "layout(location = 3) in vec3 aNormal;\n";
    if (k.hasPsize)
        s += "layout(location = 4) in float aPsize;\n";
    s += "layout(location = 5) in vec4 aDiffuse;\n";
    s += "layout(location = 6) in vec4 aSpecular;\n";
    for (int i = 0; i < 8; i++)
        if (k.texSize[i])
            s += "layout(location = " + N(FFP_IN_TEX0 + i) + ") in vec4 aTex" + N(i) + ";\n";
    s += "uniform mat4 uWV[4];\nuniform mat3 uNM[4];\nuniform mat4 uProj;\nuniform mat4 uWorld;\n";
    s += "uniform mat4 uTexM[8];\nuniform vec4 uVp;\nuniform vec2 uShift;\nuniform float uPointSize;\n";
    s += "uniform vec4 uClip[6];\nuniform vec4 uFog;\nuniform vec4 uPointScale;\nuniform vec2 uPointRange;\n";
    s += "uniform vec4 uMatD, uMatA, uMatS, uMatE, uAmbient;\nuniform float uPower;\n";
    s += "uniform vec4 uLPos[8], uLDir[8], uLDiff[8], uLSpec[8], uLAmb[8], uLAtt[8], uLSpot[8];\n";
    const char* fl = k.flat ? "flat " : "";
    s += std::string(fl) + "out vec4 vDiffuse;\n" + fl + "out vec4 vSpecular;\nout float vFog;\n";
    for (int i = 0; i < k.stageCount; i++) {
        if (k.stage[i].texType)
            s += "out vec4 vTex" + N(i) + ";\n";
        if (k.stage[i].texType && k.stage[i].wrap)
            s += "out vec4 vTexW" + N(i) + ";\n";
    }
    if (k.clipMask)
        s += "out float gl_ClipDistance[6];\n";
    if (k.fogMode && k.fogMode < 4 && !k.fogTable)
        s += FogFunction(k.fogMode);
    s += "void main() {\n";
    s += "    vec3 pe = vec3(0.0), ne = vec3(0.0);\n    vec4 clip;\n";
    if (k.rhw) {
        // The fourth component holds 1 / w, so it is inverted, with zero treated as w = 1. The
        // clip position is multiplied by w so that the hardware's divide gives back the screen
        // position while the other outputs still interpolate in perspective. In a 640-wide
        // viewport at 0, x = 160 becomes 160 * 2 / 640 - 1 = -0.5 before that multiplication.
        s += "    float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n";
        s += "    clip = vec4(((aPos.x - uVp.x) * 2.0 / uVp.z - 1.0) * w, (1.0 - (aPos.y - uVp.y) * 2.0 / uVp.w) * w,"
             " aPos.z * w, w);\n";
    } else {
        s += "    vec4 p = vec4(aPos.xyz, 1.0);\n";
        std::string n = k.hasNormal ? "aNormal" : "vec3(0.0)";
        if (!k.blend) {
            s += "    pe = (uWV[0] * p).xyz;\n    ne = uNM[0] * " + n + ";\n";
        } else {
            // The vertex stores one weight fewer than there are matrices; the last is what remains
            // of 1. With blend 2 and weights 0.5 and 0.3, uWV[2] gets 1 - 0.5 - 0.3 = 0.2. Each
            // weight is subtracted before the final pass reads wl.
            s += "    float wl = 1.0;\n";
            for (int i = 0; i <= k.blend; i++) {
                std::string w = i < k.blend ? "aWeight[" + N(i) + "]" : "wl";
                s += "    pe += " + w + " * (uWV[" + N(i) + "] * p).xyz;\n";
                s += "    ne += " + w + " * (uNM[" + N(i) + "] * " + n + ");\n";
                if (i < k.blend)
                    s += "    wl -= " + w + ";\n";
            }
        }
        // The length test keeps a zero normal at zero, since normalising it would divide by zero.
        if (k.normalize)
            s += "    if (dot(ne, ne) > 0.0) ne = normalize(ne);\n";
        s += "    clip = uProj * vec4(pe, 1.0);\n";
        // The distances are measured in world space, so uClip holds world-space planes. Only
        // planes in clipMask are written; OpenGL leaves an enabled but unwritten distance
        // undefined, so the enabled planes must match the mask.
        for (int i = 0; i < 6; i++)
            if (k.clipMask & (1 << i))
                s += "    gl_ClipDistance[" + N(i) + "] = dot(uWorld * p, uClip[" + N(i) + "]);\n";
    }
    // Colours.
    if (k.lighting && !k.rhw) {
        auto mat = [&](int src, const char* m) { return std::string(SourceColour(src) ? SourceColour(src) : m); };
        s += "    vec4 md = " + mat(k.diffuseSrc, "uMatD") + ", ma = " + mat(k.ambientSrc, "uMatA") +
             ", ms = " + mat(k.specularSrc, "uMatS") + ", me = " + mat(k.emissiveSrc, "uMatE") + ";\n";
        s += "    vec3 amb = uAmbient.rgb, dif = vec3(0.0), spc = vec3(0.0);\n";
        // The eye is at the camera-space origin, looking along +z. Without a local viewer one
        // constant direction back towards it serves for all vertices.
        s += std::string("    vec3 V = ") + (k.localViewer ? "normalize(-pe)" : "vec3(0.0, 0.0, -1.0)") + ";\n";
        for (int i = 0; i < FFP_LIGHTS; i++) {
            int type = k.lightType[i];
            if (!type)
                continue;
            std::string I = "[" + N(i) + "]";
            s += "    {\n        vec3 L; float att = 1.0;\n";
            if (type == D3DLIGHT_DIRECTIONAL) {
                // uLDir points the way the light travels, so it is negated to point from the
                // surface to the light. The shader does not normalise it, so it has to arrive as a
                // unit vector in camera space.
                s += "        L = -uLDir" + I + ".xyz;\n";
            } else {
                s += "        vec3 d = uLPos" + I + ".xyz - pe; float dist = length(d);\n";
                s += "        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n";
                // uLAtt.w is the range, beyond which the light gives nothing; x, y and z are the
                // constant, linear and quadratic factors. Factors 1, 0 and 0.25 at distance 2 give
                // 1 / (1 + 0 + 1) = 0.5. The lower bound on the divisor covers all factors being
                // zero.
                s += "        att = dist <= uLAtt" + I + ".w ? 1.0 / max(uLAtt" + I + ".x + uLAtt" + I +
                     ".y * dist + uLAtt" + I + ".z * dist * dist, 1e-6) : 0.0;\n";
                if (type == D3DLIGHT_SPOT) {
                    s += "        float rho = dot(-L, uLDir" + I + ".xyz);\n";
                    // uLSpot holds the cosines of the inner and outer cone in x and y, and the
                    // falloff exponent in z. With x = 0.9, y = 0.7, rho = 0.8 and exponent 1, the
                    // factor is 0.1 / 0.2 = 0.5.
                    s += "        att *= rho > uLSpot" + I + ".x ? 1.0 : rho <= uLSpot" + I +
                         ".y ? 0.0 : pow(max((rho - uLSpot" + I + ".y) / max(uLSpot" + I + ".x - uLSpot" + I +
                         ".y, 1e-6), 0.0), uLSpot" + I + ".z);\n";
                }
            }
            s += "        amb += uLAmb" + I + ".rgb * att;\n";
            s += "        float nl = dot(ne, L);\n";
            s += "        if (nl > 0.0) {\n            dif += uLDiff" + I + ".rgb * nl * att;\n";
            // A power of zero is handled apart because GLSL leaves pow(0, 0) undefined. The whole
            // term is left out when specular is off, as the pixel stage would not add it.
            if (k.specular)
                s += "            float nh = max(dot(ne, normalize(V + L)), 0.0);\n"
                     "            spc += uLSpec" + I + ".rgb * (uPower > 0.0 ? pow(nh, uPower) : 1.0) * att;\n";
            s += "        }\n    }\n";
        }
        // Lights affect only the colour; alpha comes straight from the diffuse source.
        s += "    vDiffuse = clamp(vec4(me.rgb + ma.rgb * amb + md.rgb * dif, md.a), 0.0, 1.0);\n";
        s += "    vSpecular = clamp(vec4(ms.rgb * spc, " + std::string(k.hasSpecular ? "aSpecular.a" : "1.0") +
             "), 0.0, 1.0);\n";
    } else {
        // A missing diffuse colour is white for the fixed cascade but zero when the key was made
        // with shaderStages.
        s += std::string("    vDiffuse = ") + (k.hasDiffuse ? "aDiffuse" : k.noWhite ? "vec4(0.0)" : "vec4(1.0)") + ";\n";
        s += std::string("    vSpecular = ") + (k.hasSpecular ? "aSpecular" : "vec4(0.0)") + ";\n";
    }
    // Fog.
    if (k.fogMode == 4)
        s += std::string("    vFog = ") + (k.hasSpecular ? "aSpecular.a" : "1.0") + ";\n";
    else if (k.fogMode && !k.fogTable)
        s += std::string("    vFog = FogFactor(") + (k.fogRange ? "length(pe)" : "pe.z") + ");\n";
    else
        s += "    vFog = 1.0;\n";
    // Texture coordinates, one set per stage that samples.
    for (int i = 0; i < k.stageCount; i++) {
        const FfpStage& g = k.stage[i];
        if (!g.texType)
            continue;
        std::string v = "vTex" + N(i);
        switch (g.coordGen) {
        case 1:
            s += "    " + v + " = vec4(ne, 1.0);\n";
            break;
        case 2:
            s += "    " + v + " = vec4(pe, 1.0);\n";
            break;
        case 3:
            // E points from the vertex to the eye, and 2 (E . n) n - E mirrors it about the
            // normal.
            s += std::string("    { vec3 E = ") + (k.localViewer ? "-normalize(pe)" : "vec3(0.0, 0.0, -1.0)") +
                 "; " + v + " = vec4(2.0 * dot(E, ne) * ne - E, 1.0); }\n";
            break;
        default: {
            int n = k.texSize[g.coordIndex];
            std::string a = "aTex" + N(g.coordIndex);
            // Missing components: the next one is 1, the rest 0, so that a
            // 2-D set's translation sits in the matrix's third row.
            if (n == 0)
                s += "    " + v + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            else if (n == 1)
                s += "    " + v + " = vec4(" + a + ".x, 1.0, 0.0, 0.0);\n";
            else if (n == 2)
                s += "    " + v + " = vec4(" + a + ".xy, 1.0, 0.0);\n";
            else if (n == 3)
                s += "    " + v + " = vec4(" + a + ".xyz, 1.0);\n";
            else
                s += "    " + v + " = " + a + ";\n";
            break;
        }
        }
        // The matrix is picked by stage while the coordinates were picked by coordIndex, so two
        // stages can share one set and transform it differently. Generated coordinates pass
        // through it as well.
        if (g.transformCount)
            s += "    " + v + " = uTexM[" + N(i) + "] * " + v + ";\n";
        // Wrapped coordinates also go across as their distance to the
        // nearest whole number: where that runs the shorter way between a
        // triangle's corners the pixel stage takes it (it changes less from
        // pixel to pixel), which is the way round a wrap means.
        if (g.wrap)
            s += "    vTexW" + N(i) + " = fract(" + v + " + 0.5) - 0.5;\n";
    }
    // Point size: the vertex's or the state's, scaled by distance when asked
    // (viewport height x size x sqrt(1 / (A + B d + C d^2))), within the limits.
    s += std::string("    float size = ") + (k.hasPsize ? "aPsize" : "uPointSize") + ";\n";
    // With height 480, size 0.1, factors 0, 0, 1 and distance 2, the result is 0.1 * 480 * sqrt(1
    // / 4) = 24 pixels.
    if (k.pointScale)
        s += "    { float d = length(pe); size *= uVp.w * sqrt(1.0 / max(uPointScale.x + uPointScale.y * d +"
             " uPointScale.z * d * d, 1e-6)); }\n";
    s += "    gl_PointSize = clamp(size, uPointRange.x, uPointRange.y);\n";
    // Direct3D's clip space (depth 0..w, y up, pixel centres on integers) to
    // OpenGL's, rows kept top first.
    s += "    gl_Position = vec4(clip.x + clip.w * uShift.x, -clip.y + clip.w * uShift.y, 2.0 * clip.z - clip.w,"
         " clip.w);\n";
    s += "}\n";
}

// ---- the pixel stage -------------------------------------------------------------------
static std::string Arg(DWORD a, int stage, const FfpKey& k)
{
    std::string base;
    switch (a & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "diffuse"; break;
    case D3DTA_CURRENT: base = "cur"; break;
    // A stage without a texture reads opaque white, so no undeclared sampler is named.
    case D3DTA_TEXTURE: base = k.stage[stage].texType ? "tex" + N(stage) : "vec4(1.0)"; break;
    case D3DTA_TFACTOR: base = "uTFactor"; break;
    case D3DTA_SPECULAR: base = "specular"; break;
    case D3DTA_TEMP: base = "temp"; break;
    default: base = "vec4(1.0)"; break;
    }
    // The complement is bracketed before the alpha swizzle is appended, so .aaaa applies to the
    // whole difference.
    if (a & D3DTA_COMPLEMENT)
        base = "(vec4(1.0) - " + base + ")";
    if (a & D3DTA_ALPHAREPLICATE)
        base = base + ".aaaa";
    return base;
}

// One operation on arguments a1, a2, a0 (already of the channel's type c:
// ".rgb" or ".a").
static std::string Op(int op, const std::string& a0, const std::string& a1, const std::string& a2, const char* c,
                      int stage, const FfpKey& k, int alpha)
{
    std::string T = k.stage[stage].texType ? "tex" + N(stage) : "vec4(1.0)";
    // A factor of 1 gives arg1 and 0 gives arg2, hence the reversed order in mix. The arguments
    // are pasted in without brackets, so callers must pass plain names such as c1.rgb; a sum would
    // be split by the multiplications below.
    auto blend = [&](const std::string& f) { return "mix(" + a2 + ", " + a1 + ", " + f + ")"; };
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " * (1.0 - " + a1 + ")";
    case D3DTOP_BLENDDIFFUSEALPHA: return blend("diffuse.a");
    case D3DTOP_BLENDTEXTUREALPHA: return blend(T + ".a");
    case D3DTOP_BLENDFACTORALPHA: return blend("uTFactor.a");
    case D3DTOP_BLENDCURRENTALPHA: return blend("cur.a");
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + T + ".a)";
    // Only passes arg1 on; the multiplication is emitted by ffp_FragmentSource at the next stage,
    // once that stage's texture has been read.
    case D3DTOP_PREMODULATE: return a1;
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: break;
    }
    // The rest combine one argument's alpha with the colours; on the alpha
    // channel they act on arg1 only.
    if (alpha)
        return a1;
    // Cuts exactly four characters, so arg1 must end in .rgb. That holds because alpha calls have
    // already returned: c1.rgb becomes c1.
    std::string A1 = a1.substr(0, a1.size() - 4);  // arg1 without ".rgb"
    switch (op) {
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + " + A1 + ".a * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + " + A1 + ".a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return a1 + " + (1.0 - " + A1 + ".a) * " + a2;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(vec3(1.0) - " + a1 + ") * " + a2 + " + " + A1 + ".a";
    default: return a1;
    }
    (void)c;
}

// 1 for a bump-environment stage with its map, 2 when it also gives luminance; 0 otherwise.
static int BumpStage(const FfpKey& k, int i)
{
    const FfpStage& g = k.stage[i];
    if (!g.texType || k.pointSprite)
        return 0;
    return g.colorOp == D3DTOP_BUMPENVMAP ? 1 : g.colorOp == D3DTOP_BUMPENVMAPLUMINANCE ? 2 : 0;
}

static const char* CompareOp(int f)
{
    switch (f) {
    // Null stands for a test that cannot pass, which ffp_FragmentTail turns into an unconditional
    // discard.
    case D3DCMP_NEVER: return nullptr;
    case D3DCMP_LESS: return "<";
    case D3DCMP_EQUAL: return "==";
    case D3DCMP_LESSEQUAL: return "<=";
    case D3DCMP_GREATER: return ">";
    case D3DCMP_NOTEQUAL: return "!=";
    case D3DCMP_GREATEREQUAL: return ">=";
    default: return "";
    }
}

// Writes the pixel shader that matches ffp_VertexSource for the same key. Each stage samples its
// texture, combines its arguments and stores the result in cur or temp for the following stages;
// specular and the shared tail then finish the colour.
void ffp_FragmentSource(const FfpKey& k, std::string* out)
{
    std::string& s = *out;
    s = "#version 330 core\n";
    const char* fl = k.flat ? "flat " : "";
    s += std::string(fl) + "in vec4 vDiffuse;\n" + fl + "in vec4 vSpecular;\nin float vFog;\n";
    bool bump = false;
    for (int i = 0; i < k.stageCount; i++) {
        if (k.stage[i].texType) {
            s += "in vec4 vTex" + N(i) + ";\n";
            s += std::string("uniform ") + (k.stage[i].texType == 2 ? "samplerCube" : "sampler2D") + " uS" + N(i) +
                 ";\n";
        }
        if (k.stage[i].texType && k.stage[i].wrap)
            s += "in vec4 vTexW" + N(i) + ";\n";
        bump |= BumpStage(k, i) != 0;
    }
    std::string tailDecls, tailCode;
    // The tail is built before main is opened because its declarations, which may include the
    // FogFactor function, must stand at global scope.
    ffp_FragmentTail(k, &tailDecls, &tailCode);
    s += "uniform vec4 uTFactor;\n" + tailDecls;
    if (bump)
        s += "uniform vec4 uBump[8];\nuniform vec4 uBumpL[8];\n";
    s += "void main() {\n    vec4 diffuse = vDiffuse, specular = vSpecular, cur = vDiffuse, temp = vec4(0.0);\n";
    for (int i = 0; i < k.stageCount; i++) {
        const FfpStage& g = k.stage[i];
        std::string I = N(i);
        if (g.texType) {
            std::string c = "vTex" + I;
            // Shader inputs cannot be written, so a stage whose coordinates need adjusting works
            // on a copy.
            if (g.wrap || (i > 0 && BumpStage(k, i - 1))) {
                s += "    vec4 tc" + I + " = vTex" + I + ";\n";
                for (int a = 0; a < 3; a++)
                    if (g.wrap & (1 << a)) {
                        std::string w = "vTexW" + I + "." + "xyz"[a], t = "vTex" + I + "." + "xyz"[a];
                        s += "    tc" + I + "." + "xyz"[a] + " = fwidth(" + w + ") < fwidth(" + t + ") ? " + w + " : " + t +
                             ";\n";
                    }
                // After a bump stage: its du / dv turned by its bump matrix move these coordinates.
                if (i > 0 && BumpStage(k, i - 1)) {
                    // The previous stage's texture is already in scope, since BumpStage requires
                    // one. With a matrix of 0.1, 0, 0, 0.1 and du, dv of 0.5, -0.5, the
                    // coordinates move by 0.05, -0.05.
                    std::string P = N(i - 1), b = "tex" + P;
                    s += "    tc" + I + ".xy += " + b + ".r * uBump[" + P + "].xy + " + b + ".g * uBump[" + P + "].zw;\n";
                }
                c = "tc" + I;
            }
            // The divisor is the last component the transform produced, so a count of 3 divides by
            // the third. Zero is replaced by 1 to avoid dividing by it.
            if (g.projected) {
                std::string q = c + "[" + N(g.transformCount - 1) + "]";
                c = "(" + c + " / (" + q + " != 0.0 ? " + q + " : 1.0))";
            }
            // A point sprite spreads 0..1 across the point from its top-left
            // corner (rows run top first here, so OpenGL's t is upside down).
            if (k.pointSprite)
                c = "vec4(gl_PointCoord.x, 1.0 - gl_PointCoord.y, 0.0, 1.0)";
            s += "    vec4 tex" + I + " = texture(uS" + I + ", " + c + (g.texType == 2 ? ".xyz" : ".xy") + ");\n";
            // With luminance: the map's third channel through the bump stage's scale and offset.
            if (i > 0 && BumpStage(k, i - 1) == 2) {
                std::string P = N(i - 1);
                s += "    tex" + I + " *= clamp(tex" + P + ".b * uBumpL[" + P + "].x + uBumpL[" + P + "].y, 0.0, 1.0);\n";
            }
        }
        // Emitted before the arguments are captured, so an argument that reads the current colour
        // sees the product.
        if (i > 0 && k.stage[i - 1].colorOp == D3DTOP_PREMODULATE && g.texType)
            s += "    cur.rgb *= tex" + I + ".rgb;\n";
        // The braces let each stage reuse the names c0 to a2 and r, while the texture values stay
        // outside for later stages. Copying the arguments first means colour and alpha both work
        // from the values before this stage's write.
        s += "    {\n";
        for (int a = 0; a < 3; a++)
            s += "        vec4 c" + N(a) + " = " + Arg(g.colorArg[a], i, k) + ";\n";
        for (int a = 0; a < 3; a++)
            s += "        vec4 a" + N(a) + " = " + Arg(g.alphaArg[a], i, k) + ";\n";
        std::string rgb, alpha;
        // Both colours are shifted from 0..1 to signed values first. Two inputs of (0.5, 0.5, 1.0)
        // give 4 * 0.25 = 1.
        if (g.colorOp == D3DTOP_DOTPRODUCT3) {
            s += "        float dp = clamp(4.0 * dot(c1.rgb - 0.5, c2.rgb - 0.5), 0.0, 1.0);\n";
            rgb = "vec3(dp)";
        } else if (BumpStage(k, i)) {
            rgb = "cur.rgb";  // a bump stage only moves the next stage's lookup
        } else {
            rgb = Op(g.colorOp, "c0.rgb", "c1.rgb", "c2.rgb", ".rgb", i, k, 0);
        }
        if (g.colorOp == D3DTOP_DOTPRODUCT3)
            alpha = "dp";  // the dot product goes to all four channels
        else if (g.alphaOp == D3DTOP_DISABLE)
            alpha = "cur.a";
        else if (g.alphaOp == D3DTOP_DOTPRODUCT3)
            alpha = "clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0)";
        else
            alpha = Op(g.alphaOp, "a0.a", "a1.a", "a2.a", ".a", i, k, 1);
        // Clamping at each stage is part of the result, not a final tidy-up: MODULATE2X of 0.8 and
        // 0.8 is 1.28, and the next stage must see 1.
        s += "        vec4 r = clamp(vec4(" + rgb + ", " + alpha + "), 0.0, 1.0);\n";
        s += std::string("        ") + (g.result ? "temp" : "cur") + " = r;\n    }\n";
    }
    s += "    vec4 col = cur;\n";
    // Specular joins after the last stage and before fog, and leaves alpha alone.
    if (k.specular)
        s += "    col.rgb = clamp(col.rgb + specular.rgb, 0.0, 1.0);\n";
    s += tailCode + "}\n";
}

// Produces the closing steps as separate declarations and code, replacing both strings. The code
// expects a vec4 named col in scope, and also the input vFog when fog is not from the table.
void ffp_FragmentTail(const FfpKey& k, std::string* decls, std::string* code)
{
    *decls = "uniform vec4 uFog, uFogColor;\nuniform float uAlphaRef, uFogW;\nout vec4 oColour;\n";
    if (k.fogMode && k.fogMode < 4 && k.fogTable)
        *decls += FogFunction(k.fogMode);
    std::string& s = *code;
    s.clear();
    if (k.fogMode) {
        if (k.fogTable) {
            // uFogW chooses the distance: gl_FragCoord.w holds 1 / w, so inverting it recovers the
            // clip-space w; otherwise the depth value is used.
            s += "    float f = FogFactor(uFogW > 0.5 ? 1.0 / gl_FragCoord.w : gl_FragCoord.z);\n";
        } else {
            s += "    float f = clamp(vFog, 0.0, 1.0);\n";
        }
        s += "    col.rgb = mix(uFogColor.rgb, col.rgb, f);\n";
    }
    // Alpha is rounded to a whole number from 0 to 255, so uAlphaRef must be on that scale and
    // equality tests work. An alpha of 0.502 becomes 128, which fails GREATER against 128 and is
    // discarded.
    if (k.alphaFunc) {
        const char* op = CompareOp(k.alphaFunc);
        if (!op)
            s += "    discard;\n";
        else
            s += std::string("    if (!(floor(col.a * 255.0 + 0.5) ") + op + " uAlphaRef)) discard;\n";
    }
    s += "    oColour = col;\n";
}
