// What the network fuzz targets share: the datagram seams the network tests
// use (a queue of datagrams to receive and a record of what was sent), so the
// library runs on fuzz input without touching the network, and the
// run-length plug-in, so compressed datagrams reach the expander.
#pragma once
#include "../tests/support/datagrams.h"
#include "../tests/support/rleplugin.h"
