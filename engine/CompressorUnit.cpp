#include "engine/CompressorUnit.h"

// The system runs in single precision only: every engine class is built once, here, for float.
namespace engine
{
template class ParameterSmoother<float>;
template struct SmoothedGain<float>;
template struct AttackRelease<float>;
template class SaturationStage<float>;
template class CompressorCore<float>;
template class CompressorEngine<float>;
template class CompressorInterface<float>;
template class CompressorUnit<float>;
} // namespace engine
