// The odds lab's engine lives beside the rules it plays.
#pragma once

#include "rules/lab/OddsSim.h"
