// The game server's services that the core calls. Least form until the
// multiplayer game is built: no server runs, so it holds no punt records.
#pragma once

// Rewrites "punt.log" from the server's punt records (two lines a record).
// 0 when the file cannot be created, else the close result.
int server_WritePuntLog();
