#pragma once

#include "paraset.h"

// paraset.ini beside the running executable, and the user's own copy for a read-only install.
veltro9::ParasetLocation ParasetLocationOfThisProgram();
