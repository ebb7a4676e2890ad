// SimpleIni as every ini reader of the program includes it: CSimpleIniA handling bytes as they
// stand (no Unicode converter, hence no ICU), with the template bodies compiled in here rather
// than taken from the packaged library, the same in every file so that the templates agree.
#pragma once

#ifndef SI_NO_CONVERSION
#define SI_NO_CONVERSION
#endif
#ifndef SI_IMPLEMENTATION
#define SI_IMPLEMENTATION
#endif
#include <SimpleIni.h>
