// The in-process server exports of libdovrel.so: registration of "dovrel.IEPopMenu"
// and its class factory.
#include "iepopmenu.h"

AUTOMATION_SERVER(dovrel::popMenuClasses)
