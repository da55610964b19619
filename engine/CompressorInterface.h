#pragma once

namespace engine
{

/** What the processor needs from a compressor: a rate, frames in place and the detector
    source. */
template <typename SampleType>
class CompressorInterface
{
public:
    virtual ~CompressorInterface() = default;

    virtual void prepare (SampleType sampleRate) = 0;
    virtual void processMono (SampleType& sample, SampleType key) = 0;
    virtual void processStereo (SampleType& left, SampleType& right, SampleType key) = 0;
    virtual void setUseKeyInput (bool useKey) = 0;
};

extern template class CompressorInterface<float>;

} // namespace engine

/** The float compressor interface used by the processor. */
using CompressorInterface = engine::CompressorInterface<float>;
