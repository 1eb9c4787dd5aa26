#include "palette/match.h"
