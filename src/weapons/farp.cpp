#include "weapons/farp.h"

int32_t FarpServiceFlag;
