// Datagram framing: any bytes that arrive on the socket are refused with a
// code or give a payload within the caller's capacity, which the message
// reader then takes apart within bounds.
#include <cstdlib>

#include "fuzz_target.h"
#include "net/netmsg.h"
#include "net/socket.h"
#include "net_seams.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        uint16_t port = 0;
        if (socket_Open(SOCKET_BIND_CLIENT, &port, 3874) != 0) abort();
        compress_SetBuiltin("CMPRSS00.DLL", rletest_Plugin());
        if (compress_Load(nullptr) != 0) abort();
        dgram_Install();
        ready = true;
    }
    if (size < 1 || size > SOCKET_BUFFER_SIZE) return 0;
    // The first byte picks a small or a full-size destination.
    int capacity = data[0] & 1 ? 48 : SOCKET_BUFFER_SIZE;
    dgram_Queue(std::vector<uint8_t>(data + 1, data + size), 0x7F000001u, 4000);
    static uint8_t payload[SOCKET_BUFFER_SIZE];
    int length = -1;
    uint32_t address = 0;
    uint16_t port = 0;
    int r = socket_Receive(payload, capacity, &address, &port, &length);
    if (r != 0 && length != 0) abort();
    if (length < 0 || length > capacity) abort();
    if (length > 0) {
        NetMsg m;
        if (netmsg_Read(payload, length, &m) == NETMSG_OK && m.dataLength > 0
            && (m.data < payload || m.data + m.dataLength > payload + length))
            abort();
    }
    dgram_Forget();
    return 0;
}
