// libFuzzer target: a state block from a host, restored, written back and followed by one block.
#include "FuzzHarness.h"
#include "FuzzTargetMain.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzTarget::harness<StateBlockHarness>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return FuzzTarget::runOne<StateBlockHarness> (data, size);
}
