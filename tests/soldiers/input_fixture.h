// What the player-input tests share: a fresh command table, queue, prompt,
// logs and neighbour state for every test, and a game-command switch that
// keeps every command the dispatch hands it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/gamestate.h"
#include "core/str.h"
#include "core/input.h"
#include "frontend/profile.h"
#include "hud/overlay.h"
#include "mp/clientmsg.h"
#include "core/netgame.h"
#include "soldiers/chat.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/command.h"
#include "soldiers/console.h"
#include "soldiers/keyprompt.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "soldiers/record.h"
#include "support/worldfixture.h"

struct Dispatched
{
    int32_t id, arg1, arg2, arg3, reverse;
    bool operator==(const Dispatched& o) const
    {
        return id == o.id && arg1 == o.arg1 && arg2 == o.arg2 && arg3 == o.arg3 && reverse == o.reverse;
    }
};
inline std::ostream& operator<<(std::ostream& os, const Dispatched& d)
{
    return os << "{" << d.id << ", " << d.arg1 << ", " << d.arg2 << ", " << d.arg3 << ", rev " << d.reverse << "}";
}

inline std::vector<Dispatched>& DispatchLog()
{
    static std::vector<Dispatched> log;
    return log;
}

inline int RecordGameCommand(int32_t id, int32_t a1, int32_t a2, int32_t a3, int32_t reverse)
{
    DispatchLog().push_back({id, a1, a2, a3, reverse});
    return 1;
}

// The state of a fresh mission with a living body, without a window: the
// mouse is off so nothing polls the platform.
inline void ResetPlayerInput()
{
    cmd_BuildTable();
    memset(&CmdInput, 0, sizeof CmdInput);
    CmdMainQueue.count = 0;
    CmdInjectedQueue.count = 0;
    CmdHook = CmdHooks{};
    CmdHook.gameCommand = RecordGameCommand;
    ConsoleHook = ConsoleHooks{};
    DispatchLog().clear();
    player_Reset();
    LocalPlayer.hasBody = 1;
    LocalPlayer.bodyAlive = 1;
    profile_ResetSettings();
    ProfileSettings.mouseEnabled = 0;
    ovr_Reset();
    console_Init();
    msglog_Clear();
    chat_Reset();
    client_ClearSent();
    ClientStartDelay = 0;
    ClientSpawnPointCount = 0;
    memset(ClientSpawnPointOwnSide, 0, sizeof ClientSpawnPointOwnSide);
    ServerGameType = 2;
    ServerSecondSwitch = 0;
    worldtest_SetRole(0, 1, 1);
    CommandTick = 1;
    UpdateCount = 0;
    GamePaused = 0;
    MissionOver = 0;
    MissionEndCode = 0;
    input_ClearKeyboard();
    CmdInput.axisMask = 0xFF000u;
    cmd_BuildBindingLists();
    keyprompt_ReadLetters();
}

class PlayerInputTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetPlayerInput(); }
    void TearDown() override
    {
        rec_CloseRecording();
        rec_ClosePlayback();
    }
};
