// The archive layer sits below the format library's public interface.
#include "KWOKWFxAccess.h"
#include "qen/kwfx/File.h"
