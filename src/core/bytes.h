// Little-endian field readers and writers for file and wire formats, and the
// bounded reader every parser of outside data goes through: a cursor and an
// end, where every read checks what remains and a failed read sets `bad` and
// yields zeros, so a parser can read a whole record and test once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint16_t le_U16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t le_U32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline int16_t le_I16(const uint8_t* p) { return (int16_t)le_U16(p); }
inline int32_t le_I32(const uint8_t* p) { return (int32_t)le_U32(p); }
inline float le_F32(const uint8_t* p)
{
    uint32_t u = le_U32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}
inline void le_PutU16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void le_PutU32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
inline void le_PutF32(uint8_t* p, float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    le_PutU32(p, u);
}

struct ByteReader
{
    const uint8_t* cur;
    const uint8_t* end;
    bool bad;
};

inline ByteReader br_Make(const void* data, size_t size)
{
    const uint8_t* p = (const uint8_t*)data;
    return ByteReader{p, p ? p + size : p, false};
}
inline size_t br_Left(const ByteReader* r) { return r->bad ? 0 : (size_t)(r->end - r->cur); }
inline bool br_Need(ByteReader* r, size_t n)
{
    if (r->bad || (size_t)(r->end - r->cur) < n) {
        r->bad = true;
        return false;
    }
    return true;
}
inline uint8_t br_U8(ByteReader* r) { return br_Need(r, 1) ? *r->cur++ : 0; }
inline uint16_t br_U16(ByteReader* r)
{
    if (!br_Need(r, 2))
        return 0;
    uint16_t v = le_U16(r->cur);
    r->cur += 2;
    return v;
}
inline uint32_t br_U32(ByteReader* r)
{
    if (!br_Need(r, 4))
        return 0;
    uint32_t v = le_U32(r->cur);
    r->cur += 4;
    return v;
}
inline int16_t br_I16(ByteReader* r) { return (int16_t)br_U16(r); }
inline int32_t br_I32(ByteReader* r) { return (int32_t)br_U32(r); }
inline float br_F32(ByteReader* r)
{
    if (!br_Need(r, 4))
        return 0.0f;
    float v = le_F32(r->cur);
    r->cur += 4;
    return v;
}
// Copies n bytes out (zeros on failure).
inline bool br_Bytes(ByteReader* r, void* out, size_t n)
{
    if (!br_Need(r, n)) {
        if (out && n)
            memset(out, 0, n);
        return false;
    }
    if (n)
        memcpy(out, r->cur, n);
    r->cur += n;
    return true;
}
inline bool br_Skip(ByteReader* r, size_t n)
{
    if (!br_Need(r, n))
        return false;
    r->cur += n;
    return true;
}
// A fixed-size text field of n bytes, copied into dst (cap bytes) and always
// terminated, whether or not the field held its own NUL.
inline bool br_Text(ByteReader* r, char* dst, size_t cap, size_t n)
{
    if (!br_Need(r, n)) {
        if (cap)
            dst[0] = 0;
        return false;
    }
    size_t i = 0;
    for (; i < n && i + 1 < cap && r->cur[i]; i++)
        dst[i] = (char)r->cur[i];
    if (cap)
        dst[i] = 0;
    r->cur += n;
    return true;
}
