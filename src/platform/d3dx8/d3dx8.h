// Our D3DX 8 texture calls: textures made to fit the device, image files
// (DDS, TGA, BMP, PNG, JPEG) loaded into textures, surfaces loaded from memory
// or from other surfaces with format conversion and scaling, and mip chains
// filtered from a top level. Everything works through the surfaces' locks,
// so it serves the recording device and the OpenGL device alike.
#pragma once
#include "platform/d3d8/d3d8.h"

enum : UINT
{
    D3DX_DEFAULT = 0xFFFFFFFFu
};

// Filters: the low byte picks the kind; the mirror and dither bits are
// accepted and ignored.
enum : DWORD
{
    D3DX_FILTER_NONE = 1,
    D3DX_FILTER_POINT = 2,
    D3DX_FILTER_LINEAR = 3,
    D3DX_FILTER_TRIANGLE = 4,
    D3DX_FILTER_BOX = 5,
    D3DX_FILTER_MIRROR_U = 0x10000,
    D3DX_FILTER_MIRROR_V = 0x20000,
    D3DX_FILTER_MIRROR = 0x70000,
    D3DX_FILTER_DITHER = 0x80000,
};

enum D3DXIMAGE_FILEFORMAT : uint32_t
{
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
};

enum : HRESULT
{
    D3DXERR_INVALIDDATA = (HRESULT)0x88760B59, // not an image file we read, or a malformed one
};

struct D3DXIMAGE_INFO
{
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// A texture of at least 1 x 1 texels, sides rounded up to powers of two when
// the device asks for them and lowered to its maximum; levels 0 or
// D3DX_DEFAULT make the full chain. D3DFMT_UNKNOWN or D3DX_DEFAULT as format
// pick A8R8G8B8.
HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT levels, DWORD usage,
    D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** out);

// A texture from an image file on disk or in memory. Width and height 0 or
// D3DX_DEFAULT take the file's; format D3DFMT_UNKNOWN keeps the file's own
// (all its levels too when levels is 0 and the file has a chain); a colour
// key other than 0 makes matching texels transparent black. info, when
// given, receives the file's own description.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, const char* path, UINT width, UINT height,
    UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
    D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette, IDirect3DTexture8** out);
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
    UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
    D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette, IDirect3DTexture8** out);
// A cube texture from a DDS cube map (all six faces).
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size,
    UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
    D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette, IDirect3DCubeTexture8** out);
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// Loads a rectangle of a surface (NULL: all of it) from pixels in memory of
// any format we convert, scaled to fit with the filter.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* dest, const PALETTEENTRY* destPalette,
    const RECT* destRect, const void* src, D3DFORMAT srcFormat, UINT srcPitch, const PALETTEENTRY* srcPalette,
    const RECT* srcRect, DWORD filter, D3DCOLOR colorKey);
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* dest, const PALETTEENTRY* destPalette,
    const RECT* destRect, IDirect3DSurface8* src, const PALETTEENTRY* srcPalette, const RECT* srcRect,
    DWORD filter, D3DCOLOR colorKey);

// Fills every level below srcLevel from the one above it (D3DX_DEFAULT: box).
HRESULT D3DXFilterTexture(
    IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette, UINT srcLevel, DWORD filter);

// ---- shader assembly ----
// A block of bytes handed out by D3DX (token streams, error texts);
// reference counted like the device's objects.
class ID3DXBuffer : public IUnknown
{
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
HRESULT D3DXCreateBuffer(DWORD bytes, ID3DXBuffer** out);

// Assembles vs.1.0-1.1 or ps.1.0-1.3 text into the token stream that
// CreateVertexShader / CreatePixelShader take. Comments run from ';' or "//"
// to the end of the line; "+" before an instruction co-issues it with the one
// before. On failure (D3DERR_INVALIDCALL: an unknown instruction, a register
// out of range, any other fault in the text) no shader buffer is made and
// errors, when given, receives a NUL-ended text naming the line. constants,
// when given, receives nullptr: our streams carry their def values inline.
HRESULT D3DXAssembleShader(const void* src, UINT bytes, DWORD flags, ID3DXBuffer** constants,
    ID3DXBuffer** shader, ID3DXBuffer** errors);
