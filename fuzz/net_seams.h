// What the network fuzz targets share: the socket layer's seams turned into
// a queue of datagrams to receive and a record of what was sent, so the
// library runs on fuzz input without touching the network.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "net/socket.h"
#include "platform/winsock/winsock.h"

struct FuzzDatagram
{
    std::vector<uint8_t> bytes;
    uint32_t address;
    uint16_t port;
};

inline std::deque<FuzzDatagram>& fuzz_Incoming()
{
    static std::deque<FuzzDatagram> q;
    return q;
}

inline std::vector<FuzzDatagram>& fuzz_Sent()
{
    static std::vector<FuzzDatagram> v;
    return v;
}

inline int fuzz_Replay(WSOCKET, void* buffer, int capacity, uint32_t* address, uint16_t* port)
{
    if (fuzz_Incoming().empty()) return -1;
    FuzzDatagram d = fuzz_Incoming().front();
    fuzz_Incoming().pop_front();
    size_t n = d.bytes.size() < (size_t)capacity ? d.bytes.size() : (size_t)capacity;
    if (n) memcpy(buffer, d.bytes.data(), n);
    *address = d.address;
    *port = d.port;
    return (int)d.bytes.size();
}

inline int fuzz_Capture(WSOCKET, const void* data, int size, uint32_t address, uint16_t port)
{
    // Only the latest few are kept: the targets look at replies just sent.
    if (fuzz_Sent().size() > 64) fuzz_Sent().clear();
    fuzz_Sent().push_back(FuzzDatagram { std::vector<uint8_t>((const uint8_t*)data, (const uint8_t*)data + size),
        address, port });
    return size;
}

// A run-length plug-in, so compressed datagrams reach the expander.
inline int fuzz_RleInit()
{
    return 0;
}
inline int fuzz_RleCompress(const void* in, int size, void* out, int capacity)
{
    const uint8_t* p = (const uint8_t*)in;
    uint8_t* o = (uint8_t*)out;
    int n = 0;
    for (int i = 0; i < size;) {
        int run = 1;
        while (i + run < size && run < 255 && p[i + run] == p[i])
            run++;
        if (n + 2 > capacity) return -1;
        o[n++] = (uint8_t)run;
        o[n++] = p[i];
        i += run;
    }
    return n * 8;
}
inline int fuzz_RleExpand(const void* in, int size, void* out, int capacity)
{
    const uint8_t* p = (const uint8_t*)in;
    uint8_t* o = (uint8_t*)out;
    int n = 0;
    for (int i = 0; i + 1 < size; i += 2) {
        if (n + p[i] > capacity) return -1;
        memset(o + n, p[i + 1], p[i]);
        n += p[i];
    }
    return n;
}
inline const CompressPlugin* fuzz_Rle()
{
    static const CompressPlugin plugin = { fuzz_RleInit, fuzz_RleCompress, fuzz_RleExpand };
    return &plugin;
}
