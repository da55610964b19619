// JUCE includes libjpeg inside a namespace of its own and names jpeglibNamespace::boolean.
// libjpeg's Windows configuration leaves boolean undeclared when <rpcndr.h> (read by JUCE's
// Windows headers) already declared a global one: declare it here, in JUCE's namespace.
#ifndef VELTMOOR_JPEGLIB_WRAPPER_H
#define VELTMOOR_JPEGLIB_WRAPPER_H

#ifdef __RPCNDR_H__
typedef unsigned char boolean;
#endif

#include_next <jpeglib.h>

#endif
