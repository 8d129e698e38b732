// The settings record (see settings.h).
#include "core/settings.h"

GameSettings_t GameSettings;
