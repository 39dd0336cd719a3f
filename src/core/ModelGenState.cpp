#include "ModelGenState.h"
