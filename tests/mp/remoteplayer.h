// A host on the small test world with one remote player, "Bob" (net id
// 100): what the server sends him stands queued on his channel until the
// test drains it. The server and the client both run here; the host has a
// player of its own unless the test clears hostPlays before SetUp.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/cfgfile.h"
#include "mp/channel.h"
#include "mp/client.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "support/worldfixture.h"
#include "worlddefs.h"

struct QueuedMsg
{
    int id;
    std::string payload;
};

class RemotePlayerTest : public ::testing::Test
{
protected:
    PlayerSlot* remote = nullptr;
    int32_t hostPlays = 1; // before SetUp: 0 for a dedicated host
    int32_t maxPlayers = 8; // before SetUp
    int32_t dedicated = 0; // before SetUp: 1 adds the host's own slot to maxPlayers

    void SetUp() override
    {
        worldtest_StartSession(1000, 1, 1, hostPlays);
        GameSettings.maxplayers = maxPlayers;
        GameSettings.dedicated = dedicated;
        ASSERT_EQ(StartTestWorld(), 0);
        server_Init();
        client_Init();
        remote = AddPlayer(100, "Bob");
        ASSERT_NE(remote, nullptr);
    }
    void TearDown() override
    {
        for (int32_t i = 0; ServerPlayerTable && i < ServerPlayerTable->count; i++)
            Drain(&ServerPlayerTable->slots[i]);
        client_Shutdown();
        server_Shutdown();
        EndTestWorld();
        worldtest_EndSession();
    }
    // Another player, his channel drained.
    static PlayerSlot* AddPlayer(uint32_t netId, const char* name)
    {
        JoinRecord r = {};
        r.netId = netId;
        r.name = name;
        PlayerSlot* s = server_PlayerAdd(&r);
        if (s) Drain(s);
        return s;
    }
    static void Drain(PlayerSlot* s)
    {
        while (s->channel.pending.first)
            channel_ReleaseNode(s->channel.pending.first);
    }
    void Drain() { Drain(remote); }
    // What stands queued for the player, oldest first.
    static std::vector<QueuedMsg> Queued(const PlayerSlot* s)
    {
        std::vector<QueuedMsg> out;
        for (QueuedMessage* m = s->channel.pending.first; m; m = m->next)
            out.push_back({ m->id, std::string((const char*)m->payload, m->length) });
        return out;
    }
    std::vector<QueuedMsg> Sent() { return Queued(remote); }
};
