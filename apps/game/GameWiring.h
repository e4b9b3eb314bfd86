// Connects the screens that reach each other through registries rather than includes: the play
// tables and lobbies of the scene router, and the play table's way back to the main menu.
#pragma once

namespace GameWiring {
void install();
}
