// Presenting the game frame. (The framed text boxes drawn with the "stdbox"
// style belong here too; they come with the 2-D drawing of the virtual screen.)
#pragma once

// Presents the frame; the result of the device's present.
int game_PresentFrame();
