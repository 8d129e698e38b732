// Unpositioned sounds (menus, map, switches). Least form until sounds play:
// the call is logged with the trigger's name.
#pragma once

struct SoundTrigger;

void snd_Play2D(const SoundTrigger* trigger);
