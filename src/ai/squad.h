// The squad command menu as mission start asks for it. Least form until the
// menu is built: the call is written to the service log.
#pragma once

void squad_LoadMenuTexts();
// Opens the squad command menu over the game.
void wingman_OpenMenu();
