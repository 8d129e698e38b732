#include "soldiers/command.h"

#include <cstring>

CommandRow CommandRows[COMMAND_ROWS];

void cmd_BuildTable()
{
    memset(CommandRows, 0, sizeof CommandRows);
}
