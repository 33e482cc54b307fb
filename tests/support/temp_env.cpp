// (helpers are header-only for now)
#include "temp_env.h"
