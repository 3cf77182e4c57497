// libFuzzer entry of the archive target (see FuzzTargets.h).

#include "FuzzSupport.h"
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qenfuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qenfuzz::archive(data, size);
    return 0;
}
