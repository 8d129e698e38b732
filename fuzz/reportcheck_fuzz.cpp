// The server's checks on client reports: the reports (position, position
// step, environment, model list, fired round, answers) of a player in the
// game fed through the packet intake, with the per-frame watch, the movement
// check, the per-second checks and the challenge requests run between them.
// Control byte: bits 0-1 the link step - 1, bits 2-5 the server frames that
// pass between two packets, bit 6 the body airborne, bit 7 the body dead.
#include "catalogue_fuzz.h"
#include "core/netgame.h"
#include "frontend/cfgfile.h"
#include "fuzz_target.h"
#include "mp/reportcheck.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "world/dcb.h"

static PlayerSlot* s_slot;
static uint8_t s_control;

static const uint32_t kModels[60] = { 1, 2, 3, 4, 5 };
static void Models(const uint32_t** sums, int32_t* count)
{
    *sums = kModels;
    *count = 60;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader r = fuzz_BeginCatalogue(data, size, &s_control);
    cfgfile_SetDefaults();
    GameSettings.maxplayers = 4;
    NetGame = 1;
    LocalServer = 1;
    ServerHasPlayer = 1;
    ServerState.connectionType = 2;
    static const ModelChecksumsFn cache = ServerModelChecksums;
    ServerModelChecksums = Models;
    server_Init();
    JoinRecord j = {};
    j.netId = 5;
    j.name = "fuzz";
    s_slot = server_PlayerAdd(&j);
    if (s_slot) {
        Dcb* body = &OItems[3];
        memset(body, 0, sizeof *body);
        body->type_index = 1;
        body->hit_points = (s_control & 0x80) ? 0 : 100;
        body->flags = DCB_PLAYER_BODY | ((s_control & 0x40) ? (uint32_t)DCB_AIRBORNE : 0u);
        s_slot->object = body;
        server_SetSlotState(s_slot, SLOT_IN_GAME);
        s_slot->linkStepCopy = (s_control & 3) + 1;
        s_slot->framesInGame = 2000;
        ServerState.frame = 5000;
        fuzz_DeliverRecords(&r, [](const uint8_t* pk, int32_t n) {
            server_HandlePacket(s_slot, pk, n, PKT_FROM_NET | PKT_ARRIVED);
            for (int32_t f = 0; f < ((s_control >> 2) & 15); f++) {
                ServerState.frame += 61;
                server_CheckReports();
                server_JoinStep(s_slot);
                server_PerSecondChecks();
            }
            server_SendCrcChallenges();
        });
    }
    ServerModelChecksums = cache;
    server_Shutdown();
    NetGame = LocalServer = ServerHasPlayer = 0;
    return 0;
}
