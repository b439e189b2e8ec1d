// The support library as a whole.
#ifndef LIB_SUPPORT_H
#define LIB_SUPPORT_H

// Puts every piece of the library's state back to what a program starts
// with: the formatter, the parser with the country information, the service
// layer and the path toolkit. Each family keeps its own reset next to its
// state block; this calls them all, so a new one is added here once.
void lib_reset(void);

#endif
