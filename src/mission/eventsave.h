// The mission's event tables, fact tables and script state as sections of a
// saved game, and the objective masks its header carries.
#pragma once

struct SaveHeader;

// Installs the fact, event, trigger, action and script sections and the
// markers' class hook.
void eventsave_InstallSections();
// The four objective masks and EventAlternateFlag into a header and back.
void eventsave_PutHeader(SaveHeader* header);
void eventsave_TakeHeader(const SaveHeader* header);
