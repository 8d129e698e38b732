// The saved game's AI sections: the room flags of the node groups, the
// teams (their orders and team tasks) and the people's brains (their tasks
// and team places). The teams are read before the brains: a brain joins its
// team by number as it comes back.
#pragma once

void aisave_InstallSections();
