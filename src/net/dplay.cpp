// The DirectPlay provider. This platform has no DirectPlay: the provider
// reports itself absent when it is selected, which is the failure its callers
// already handle (IPX, modem and serial games cannot be prepared), and nothing
// of DirectPlay is imitated.
#include "core/errlog.h"
#include "net/net.h"

static int Init(const NetProvider*)
{
    sys_ErrLogF("Network: DirectPlay is not available on this system");
    return 1;
}

static NetProvider MakeTable()
{
    NetProvider t = {};
    t.init = Init;
    return t;
}

static const NetProvider s_dplay = MakeTable();

const NetProvider* dplay_Provider()
{
    return &s_dplay;
}
