// The pass stack's draw counters and the sorted draw queue as the game frame
// asks for them. Least form until the model renderer is built: each call is
// written to the service log.
#pragma once

void tex_ResetDrawCounters();
// The deferred transparent draws, sorted back to front.
void tex_DrawSortedQueue();
