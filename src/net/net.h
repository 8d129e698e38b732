// The network library's services that start-up and shutdown call. Least form
// until the network library is built: it keeps the application's identity,
// the pump it calls while it waits and the online gate's address, and has no
// provider or session to shut down.
#pragma once
#include <cstdint>

// A 16-byte identifier laid out as a Windows GUID.
struct NetGuid
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(NetGuid) == 16, "an identifier is 16 bytes");

// The application's identifier {B064D646-81F9-4C5F-92DD-DEA2246F1464}.
extern const NetGuid NetApplicationGuid;

typedef int (*NetPumpFn)();

// Program start: the application's identifier and the message pump the
// library runs while it waits for the network.
void net_SetCallbacks(const NetGuid* application, NetPumpFn pump);
// The identifier and pump given at start (NULL before).
const NetGuid* net_ApplicationGuid();
NetPumpFn net_PumpFunction();

// Calls the provider's shutdown and frees every session record; nothing when
// the library was never initialised.
void net_Shutdown();
// 1 between a successful initialisation and net_Shutdown.
int32_t net_IsInitialised();

// The online gate: host text (at most 63 characters) and UDP port.
enum { NET_GATE_HOST_MAX = 63, NET_GATE_PORT = 7597 };
struct GateAddress_t
{
    char host[NET_GATE_HOST_MAX + 1];
    uint16_t port;
};
extern GateAddress_t GateAddress;

// The developer gate, taken when the developer override file is present.
// The address is a setting: the environment variable KVQ_DEV_GATE when set
// and not empty, else NET_DEV_GATE_DEFAULT. The port is always 7597.
#define NET_DEV_GATE_ENV "KVQ_DEV_GATE"
#define NET_DEV_GATE_DEFAULT "127.0.0.1"
const char* net_DevGateHost();
// Points the gate at the developer address (at most 63 characters of it) and
// port 7597, and says so in the debugger output and the error log.
void net_UseDevGate();
