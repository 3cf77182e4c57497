// Geometry and rendering are neighbours only one way: rendering uses geometry.
#include "wvk/GeometryUtils.h"
#include "wvk/Drawable.h"
