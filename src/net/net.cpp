#include "net/net.h"

#include <cstdlib>

#include "core/errlog.h"
#include "core/str.h"
#include "platform/win32/win32.h"

const NetGuid NetApplicationGuid = { 0xB064D646, 0x81F9, 0x4C5F, { 0x92, 0xDD, 0xDE, 0xA2, 0x24, 0x6F, 0x14, 0x64 } };

// The public gate's host is a setting of the online service, which is not
// built yet: until then no host is known.
GateAddress_t GateAddress = { "", NET_GATE_PORT };

static const NetGuid* s_application;
static NetPumpFn s_pump;
static int32_t s_initialised;

void net_SetCallbacks(const NetGuid* application, NetPumpFn pump)
{
    s_application = application;
    s_pump = pump;
}

const NetGuid* net_ApplicationGuid()
{
    return s_application;
}

NetPumpFn net_PumpFunction()
{
    return s_pump;
}

void net_Shutdown()
{
    if (!s_initialised) return;
    s_initialised = 0;
}

int32_t net_IsInitialised()
{
    return s_initialised;
}

const char* net_DevGateHost()
{
    const char* env = getenv(NET_DEV_GATE_ENV);
    return env && env[0] ? env : NET_DEV_GATE_DEFAULT;
}

void net_UseDevGate()
{
    str_Copy(GateAddress.host, sizeof GateAddress.host, net_DevGateHost());
    GateAddress.port = NET_GATE_PORT;
    // A developer build talking to the wrong gate is hard to spot: leave a trace.
    char line[128];
    str_Format(line, sizeof line, "Developer override: online gate is %s:%u\n", GateAddress.host,
        (unsigned)GateAddress.port);
    OutputDebugStringA(line);
    sys_ErrLogF("Developer override: online gate is %s:%u", GateAddress.host, (unsigned)GateAddress.port);
}
