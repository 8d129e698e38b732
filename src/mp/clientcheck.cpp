/*
 * Carries out the server's order to end the game and answers its checks on this client. The
 * handlers that read a payload drop one too short for the fields they need. Replies are built in a
 * local buffer and queued through client_SendToServer, to leave with a later packet.
 */
#include "mp/clientcheck.h"

#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "mp/client.h"
#include "mp/clientsession.h"
#include "mp/cltext.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/reportcheck.h"
#include "platform/win32/win32.h"
#include "soldiers/cmdqueue.h"

int32_t ClientEndOrder;
uint32_t ClientEnvironmentSerial;

void client_OnEndOrder(void*, const uint8_t* p, int32_t n)
{
    if (n < 1 || LocalServer) return;
    // Zero means no order has come (client_Init resets to it), so an order byte of 0 is kept as
    // -1.
    ClientEndOrder = p[0] ? p[0] : -1;
    switch (p[0]) {
    case 2:
        cmd_Queue(46, CommandTick, 0, 0, 0);
        break;
    case 3:
        MissionEndCode = 7;
        break;
    case 4:
        MissionEndCode = 9;
        break;
    case 5:
        MissionEndCode = 10;
        break;
    case 6:
        MissionEndCode = 11;
        break;
    // Codes 0, 1 and those above 6 all end in the leave command.
    default:
        cmd_Queue(CLIENT_COMMAND_LEAVE, CommandTick, 0, 0, 0);
        break;
    }
}

void client_OnCharAttrChallenge(void*, const uint8_t* p, int32_t n)
{
    if (n < 4) return;
    uint8_t b[4];
    le_PutU32(b, msg_Crc32(p, 4));
    client_SendToServer(CS_CHARATTR, MSGD_RELIABLE | MSGD_RESEND, -1, b, 4);
}

void client_OnTimeProbe(void*, const uint8_t* p, int32_t n)
{
    if (n < 4) return;
    uint8_t b[8];
    // The probe's own four bytes go back first, so the answer can be matched to it.
    le_PutU32(b, le_U32(p));
    le_PutU32(b + 4, timeGetTime());
    client_SendToServer(CS_TIME_PROBE_ANSWER, MSGD_RELIABLE | MSGD_RESEND, -1, b, 8);
}

void client_OnModelCrcRequest(void*, const uint8_t* p, int32_t n)
{
    if (n < 4) return;
    const uint32_t start = le_U32(p);
    const uint32_t* sums = nullptr;
    int32_t count = 0;
    if (ServerModelChecksums) ServerModelChecksums(&sums, &count);
    uint8_t b[4 + 50 * 4];
    le_PutU32(b, start);
    int32_t len = 4;
    // At most 50 sums fit one answer: with 130 sums, start 100 yields 30 and 124 bytes. A start
    // past the end, or no table, yields the start value alone.
    for (uint32_t i = start; sums && i < (uint32_t)count && len < (int32_t)sizeof b; i++, len += 4)
        le_PutU32(b + len, sums[i]);
    client_SendToServer(CS_LIST_CHECK, 0, 0, b, len);
}

int32_t client_BuildEnvironmentReport(
    uint32_t serial, uint32_t hide, const uint32_t values[19], uint8_t* buf, int32_t cap)
{
    const int32_t len = 4 * (2 + ENV_REPORT_VALUES);
    if (!buf || cap < len) return -1;
    le_PutU32(buf, serial);
    le_PutU32(buf + 4, hide);
    for (int32_t i = 0; i < ENV_REPORT_VALUES; i++)
        le_PutU32(buf + 8 + 4 * i, values[i]);
    return len;
}

void client_OnPingList(void*, const uint8_t*, int32_t)
{
    if (!NetGame || LocalServer) return;
    uint32_t values[ENV_REPORT_VALUES];
    server_EnvironmentValues(values);
    uint8_t b[4 * (2 + ENV_REPORT_VALUES)];
    // Incremented before use, so the first report carries serial 1.
    int32_t len = client_BuildEnvironmentReport(++ClientEnvironmentSerial, ClientHideFlag, values, b, sizeof b);
    client_SendToServer(CS_ENVIRONMENT_REPORT, 0, 0, b, len);
}
