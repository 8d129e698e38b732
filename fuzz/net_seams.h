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
// The run-length plug-in the network tests use, so compressed datagrams
// reach the expander.
#include "../tests/support/rleplugin.h"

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
