// Found before Qt's own header on the books library's include path: every header of this Qt module
// includes it first, so a widget or GUI include in the books stops the build here.
#error "The books library includes a Qt widget or GUI header; the books reach windows only through hooks"
