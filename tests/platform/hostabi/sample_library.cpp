// A library with one export in the host's form, loaded by the loader's tests.
#include "platform/hostabi/hostabi.h"

HOST_EXPORT int sampleLength(const char* a, const char* b, const char* c) {
    return int(hostabi::hostText(a).size() + hostabi::hostText(b).size() + hostabi::hostText(c).size());
}
