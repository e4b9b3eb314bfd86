// The game's shared enumerations and ring tables live with the rules kernel.
#pragma once

#include "rules/GameTypes.h"
