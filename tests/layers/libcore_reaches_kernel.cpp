// The framework core sits below the kernel: its headers are out of reach.
#include "wvk/Object.h"
#include "KWString.h"
