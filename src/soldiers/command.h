// The player command table. Least form until player control is built: the
// 768 rows exist and are cleared; no command is bound yet.
#pragma once
#include <cstdint>

enum { COMMAND_ROWS = 768, COMMAND_ROW_BYTES = 100 };

// One row of 100 bytes; only its size is fixed yet.
struct CommandRow
{
    uint8_t bytes[COMMAND_ROW_BYTES];
};
static_assert(sizeof(CommandRow) == COMMAND_ROW_BYTES, "a command row is 100 bytes");

extern CommandRow CommandRows[COMMAND_ROWS];

// Start-up: builds the table.
void cmd_BuildTable();
