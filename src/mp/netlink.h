// Connects the message layer to the network library: the client's and the
// server's packets go out through net_Send / net_SendToPlayer and come in
// through net_Receive.
#pragma once
#include <cstdint>

// on: the network library's services become the message layer's; off: no
// network (only the loopback buffers carry packets).
void mp_UseNetwork(int32_t on);
