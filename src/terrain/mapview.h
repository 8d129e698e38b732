// The terrain's map views as mission start asks for them. Least form until
// they are built: each call is written to the service log.
#pragma once

void polytrn_LoadMapIcons();
