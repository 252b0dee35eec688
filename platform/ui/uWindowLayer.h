#pragma once
// Included by every header of the window layer (platform/ui, the report preview, app/f*.h). The
// books library compiles with ZOLBEK_BOOKS defined and reaches windows only through hooks, so a
// window header included there stops the build.

#ifdef ZOLBEK_BOOKS
#error "The books library includes a window header; the books reach windows only through hooks"
#endif
