// Fills the Router: the one place where the screens that lower libraries must reach (logo, main menu,
// match list, play tables) and the game state they drop or credit are named. The game calls it at
// start-up; tests that play whole screens call it too, so both run the same wiring.
#pragma once

namespace GameWiring {
void install();
}
