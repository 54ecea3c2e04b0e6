// The licence texts the show commands print, line by line.
#ifndef CONSOLE_LICENCE_TEXTS_H
#define CONSOLE_LICENCE_TEXTS_H

extern "C" const char licence_copying_text[];
extern "C" const char licence_warranty_text[];

#endif
