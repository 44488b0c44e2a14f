#include "mainform.h"

void Tmainform::Edit17Change() {}
void Tmainform::Button10Click() {}
void Tmainform::Button12Click() {}
void Tmainform::Button14Click() {}
void Tmainform::Button3Click() {}
void Tmainform::Button15Click() {}
void Tmainform::Button1Click() {}
void Tmainform::Button4Click() {}
void Tmainform::Button16Click() {}
void Tmainform::Button17Click() {}
void Tmainform::N4Click() {}
void Tmainform::N5Click() {}
