// Item types the AI needs beyond those the mission places.
#pragma once

// Loads the models of the transport helicopter and its crew that mission
// events may start (short ids 4529, 4520, 1281); the call is logged
// (core/svclog.h).
void ai_EnableExtraTypes();
