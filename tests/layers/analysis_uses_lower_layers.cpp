// Control: a layer reaches its own headers and those of every layer below.
#include "KWOBBTree.h"
#include "KWODataFEMGeometry.h"
#include "KWString.h"
#include "wvk/Drawable.h"
#include "wvk/GeometryUtils.h"
#include "wvk/Object.h"
#include "wvk/OpenFile.h"
