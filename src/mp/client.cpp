#include "mp/client.h"

void client_Init() { }
