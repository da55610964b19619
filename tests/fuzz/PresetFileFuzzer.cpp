// libFuzzer target: a preset file loaded through the preset manager, saved and loaded again.
#include "FuzzHarness.h"
#include "FuzzTargetMain.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzTarget::harness<PresetFileHarness>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return FuzzTarget::runOne<PresetFileHarness> (data, size);
}
