/*
 * Handles two of the window's clicks by doing nothing and showing nothing.
 */
#include "mainform.h"

void Tmainform::N4Click() {}
void Tmainform::N5Click() {}
