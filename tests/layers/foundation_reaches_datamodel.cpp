// The foundation reaches only the few data model headers it is allowed.
#include "KWString.h"
#include "KWODatabase.h"
