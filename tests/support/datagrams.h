// Datagrams below the socket layer, for the tests and the fuzz targets alike:
// the winsock seams turned into a queue of datagrams the library receives
// before anything from the real socket, and a record of every datagram it
// sends instead of the network. Header only, so fuzz targets (which do not
// link the test support library) include it too.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/winsock/winsock.h"

struct Datagram
{
    std::vector<uint8_t> bytes;
    uint32_t address;
    uint16_t port;
};

// Both queues are shared with the library's network threads; hold this while
// touching them from a test.
inline std::mutex& dgram_Lock()
{
    static std::mutex m;
    return m;
}
inline std::deque<Datagram>& dgram_Sent()
{
    static std::deque<Datagram> q;
    return q;
}
inline std::deque<Datagram>& dgram_ToReceive()
{
    static std::deque<Datagram> q;
    return q;
}

// A datagram for the library to receive, as from address:port.
inline void dgram_Queue(std::vector<uint8_t> bytes, uint32_t address, uint16_t port)
{
    std::lock_guard<std::mutex> g(dgram_Lock());
    dgram_ToReceive().push_back(Datagram { std::move(bytes), address, port });
}

// The receive seam: the next queued datagram, cut to capacity; its whole
// length is returned, as the socket does. -1 when the queue is empty.
inline int dgram_Replay(WSOCKET, void* buffer, int capacity, uint32_t* address, uint16_t* port)
{
    std::lock_guard<std::mutex> g(dgram_Lock());
    if (dgram_ToReceive().empty())
        return -1;
    Datagram d = std::move(dgram_ToReceive().front());
    dgram_ToReceive().pop_front();
    size_t n = d.bytes.size() < (size_t)capacity ? d.bytes.size() : (size_t)capacity;
    if (n)
        memcpy(buffer, d.bytes.data(), n);
    *address = d.address;
    *port = d.port;
    return (int)d.bytes.size();
}

// The send seam: keeps the datagram and reports it all sent.
inline int dgram_Capture(WSOCKET, const void* data, int size, uint32_t address, uint16_t port)
{
    std::lock_guard<std::mutex> g(dgram_Lock());
    const uint8_t* p = (const uint8_t*)data;
    dgram_Sent().push_back(Datagram { std::vector<uint8_t>(p, p + size), address, port });
    return size;
}

// Both seams in place of the network.
inline void dgram_Install()
{
    wsock_SetTestHooks(dgram_Replay, dgram_Capture);
}

// Empties both queues; the seams stay as they are.
inline void dgram_Forget()
{
    std::lock_guard<std::mutex> g(dgram_Lock());
    dgram_Sent().clear();
    dgram_ToReceive().clear();
}

// The real network back, and nothing left queued or recorded.
inline void dgram_Clear()
{
    wsock_SetTestHooks(nullptr, nullptr);
    dgram_Forget();
}
