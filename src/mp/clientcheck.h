// The client's side of the server's checks: it answers the attribute
// challenge, the time probe and the model-checksum request, sends its
// environment report after each ping list, and leaves on an end order.
#pragma once
#include <cstdint>

// The last end order the server sent (0 none); a kick is 1.
extern int32_t ClientEndOrder;
// Environment reports sent this session (the report's serial).
extern uint32_t ClientEnvironmentSerial;

// SC_END_ORDER {u8 code}: not on the host. 2 queues command 46; 3..6 set
// MissionEndCode 7, 9, 10, 11; any other code queues the leave command.
void client_OnEndOrder(void* user, const uint8_t* p, int32_t n);
// SC_CHARATTR_CHALLENGE {u32 nonce}: CS_CHARATTR {u32 answer}.
void client_OnCharAttrChallenge(void* user, const uint8_t* p, int32_t n);
// SC_TIME_PROBE {u32 value}: CS_TIME_PROBE_ANSWER {value, tick}.
void client_OnTimeProbe(void* user, const uint8_t* p, int32_t n);
// SC_MODEL_CRC_REQUEST {u32 start}: CS_LIST_CHECK {start, up to 50 checksums}.
void client_OnModelCrcRequest(void* user, const uint8_t* p, int32_t n);
// SC_PING_LIST: the environment report follows it.
void client_OnPingList(void* user, const uint8_t* p, int32_t n);
// CS_ENVIRONMENT_REPORT {serial, hide flag, 19 values} into buf (84 bytes):
// its length, or -1 when buf is too small.
int32_t client_BuildEnvironmentReport(
    uint32_t serial, uint32_t hide, const uint32_t values[19], uint8_t* buf, int32_t cap);
