#include "core/hooks.h"

static void NoOp() {}
static void NoOpActive(int32_t) {}
static void NoOpName(const char*) {}
static void NoOpScreen(const char*, int32_t) {}
static int32_t NoMessage(const char*, int32_t, int32_t)
{
    return 0;
}

static constexpr CoreHooks_t kDefaults = {
    NoOp, // audioPump
    NoOp, // audioDisable
    NoOpActive, // audioActivate
    NoOp, // writePuntLog
    NoOp, // shutdownDevice
    NoOp, // startPuntLog
    NoOp, // hideHud
    NoOp, // recordSwitch
    NoOpName, // playbackSwitch
    NoOp, // clearRecordSwitches
    NoOp, // netSetup
    NoOp, // devGate
    NoMessage, // consoleMessage
    NoOp, // menuMusicPass
    NoOpScreen, // menuOpenScreen
    NoOpName, // menuCloseScreen
    NoOp, // menuNewScreenSound
    NoOp, // loadingRefresh
};

CoreHooks_t CoreHooks = kDefaults;

void hooks_Reset()
{
    CoreHooks = kDefaults;
}
