// Timer1, the 10 ms tick. The session schedules it and runs this handler once for every tick
// that passed; the tick's rules and the request waiting for the line are the session's.

#include "windows/mainform.h"

void Tmainform::Timer1Timer() { session_.Tick(); }
