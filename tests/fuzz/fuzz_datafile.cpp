// libFuzzer entry of the datafile target (see FuzzTargets.h).

#include "FuzzSupport.h"
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qenfuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qenfuzz::datafile(data, size);
    return 0;
}
