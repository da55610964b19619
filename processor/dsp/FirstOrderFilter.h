#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

// GCC's and Clang's vector types; elsewhere the lanes are a plain loop.
#if defined(__GNUC__) && (defined(__SSE__) || defined(__x86_64__))
 #define VELTDSP_VECTOR_LANES 1
#else
 #define VELTDSP_VECTOR_LANES 0
#endif

namespace veltdsp
{
// A normalised first-order section: y = b0 x + s, s' = b1 x - a1 y (transposed direct form II).
// The designs give the values JUCE's IIR::Coefficients<float> holds after being assigned
// IIR::ArrayCoefficients<float>::makeFirstOrderLowPass/HighPass, rounding step by rounding step.
struct FirstOrderCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;

    // Raw { b0, b1, a0, a1 }, divided by a0 as JUCE does (an a0 of zero gives all zeros).
    static FirstOrderCoefficients fromRaw (const std::array<float, 4>& raw) noexcept;

    static FirstOrderCoefficients lowPass (double sampleRate, float frequency) noexcept;
    static FirstOrderCoefficients highPass (double sampleRate, float frequency) noexcept;
};

// First-order sections for Lanes channels side by side (lane l is channel l), with JUCE's
// IIR::Filter<float>::processSample arithmetic for order 1. Inline, so that across a block the
// states stay in registers and the lanes' independent recursions overlap. New coefficients keep
// the state, as assigning JUCE coefficients does.
template <int Lanes>
class FirstOrderFilterBank
{
public:
    static_assert (Lanes > 0);
    static constexpr auto numLanes = static_cast<std::size_t> (Lanes);
    using Frame = std::array<float, numLanes>;

    void setCoefficients (const FirstOrderCoefficients& c) noexcept
    {
        for (int l = 0; l < Lanes; ++l)
            setCoefficients (l, c);
    }

    void setCoefficients (int lane, const FirstOrderCoefficients& c) noexcept
    {
        b0[(std::size_t) lane] = c.b0;
        b1[(std::size_t) lane] = c.b1;
        a1[(std::size_t) lane] = c.a1;
    }

    void reset() noexcept { state.fill (0.0f); }

    // One sample of every lane, in place.
    inline void processFrame (Frame& x) noexcept
    {
        for (std::size_t l = 0; l < numLanes; ++l)
        {
            const auto output = b0[l] * x[l] + state[l];
            state[l] = b1[l] * x[l] - a1[l] * output;
            x[l] = output;
        }
    }

    // numChannels (at most Lanes) channels in place; lanes past them keep their state.
    void process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        processInSeries (channels, numChannels, numSamples, *this);
    }

    // Banks in series, in place, in one pass. Lanes past numChannels keep their state.
    template <typename... Banks>
    static void processInSeries (float* const* channels, int numChannels, int numSamples, Banks&... banks) noexcept
    {
        forChannelCount (numChannels, [&] (auto count)
        {
            Series<decltype (count)::value, Banks...> series (banks...);

            for (int i = 0; i < numSamples; ++i)
                series (channels, i);

            series.finish();
        });
    }

    // processInSeries on NumChannels channels one sample at a time, for a loop of the caller's
    // own. The states are the series' until finish(), which hands back those of the first
    // NumChannels lanes.
    template <int NumChannels, typename... Banks>
    class Series
    {
    public:
        static_assert (NumChannels >= 0 && NumChannels <= Lanes);
        static_assert ((std::is_same_v<Banks, FirstOrderFilterBank> && ...));

        explicit Series (Banks&... banks) noexcept : owners (banks...), local (banks...)
        {
           #if VELTDSP_VECTOR_LANES
            if constexpr (vectorised)
            {
                std::size_t k = 0;
                ((vectors[k++] = VectorBank::from (banks)), ...);
            }
           #endif
        }

        // Sample i of each channel, in place.
        inline void operator() (float* const* channels, int i) noexcept
        {
           #if VELTDSP_VECTOR_LANES
            if constexpr (vectorised)
            {
                // Built and taken apart in registers: through memory, the vector load would
                // wait for the scalar stores.
                Vector x {};

                if constexpr (NumChannels == 1)
                    x = Vector { channels[0][i], 0.0f, 0.0f, 0.0f };
                else if constexpr (NumChannels == 2)
                    x = Vector { channels[0][i], channels[1][i], 0.0f, 0.0f };
                else
                    for (int c = 0; c < NumChannels; ++c)
                        x[c] = channels[c][i];

                for (auto& bank : vectors)
                {
                    const Vector output = bank.b0 * x + bank.state;
                    bank.state = bank.b1 * x - bank.a1 * output;
                    x = output;
                }

                for (int c = 0; c < NumChannels; ++c)
                    channels[c][i] = x[c];

                return;
            }
           #endif

            Frame x {};

            for (int c = 0; c < NumChannels; ++c)
                x[(std::size_t) c] = channels[c][i];

            std::apply ([&x] (auto&... bank) { (bank.processFrame (x), ...); }, local);

            for (int c = 0; c < NumChannels; ++c)
                channels[c][i] = x[(std::size_t) c];
        }

        void finish() noexcept
        {
           #if VELTDSP_VECTOR_LANES
            if constexpr (vectorised)
            {
                std::apply ([this] (auto&... owner)
                            {
                                std::size_t k = 0;
                                (vectors[k++].storeState (owner, NumChannels), ...);
                            }, owners);
                return;
            }
           #endif

            std::apply ([this] (auto&... owner)
                        {
                            std::apply ([&owner...] (const auto&... processed)
                                        { (copyLanes (processed, owner, NumChannels), ...); }, local);
                        }, owners);
        }

    private:
        // Local copies: through the banks the states would go to memory and back on every
        // sample, since the channels might alias them as far as the compiler knows.
        std::tuple<Banks&...> owners;
        std::tuple<Banks...> local;

       #if VELTDSP_VECTOR_LANES
        // Up to four lanes in one SSE vector, lane for lane the same arithmetic. The lanes past
        // Lanes filter zeros through a unit gain and stay zero.
        using Vector = float __attribute__ ((vector_size (16)));
        static constexpr bool vectorised = Lanes <= 4;

        struct VectorBank
        {
            Vector b0 { 1.0f, 1.0f, 1.0f, 1.0f }, b1 {}, a1 {}, state {};

            static VectorBank from (const FirstOrderFilterBank& bank) noexcept
            {
                VectorBank v;

                for (int l = 0; l < Lanes; ++l)
                {
                    v.b0[l] = bank.b0[(std::size_t) l];
                    v.b1[l] = bank.b1[(std::size_t) l];
                    v.a1[l] = bank.a1[(std::size_t) l];
                    v.state[l] = bank.state[(std::size_t) l];
                }

                return v;
            }

            void storeState (FirstOrderFilterBank& bank, int count) const noexcept
            {
                for (int l = 0; l < count; ++l)
                    bank.state[(std::size_t) l] = state[l];
            }
        };

        std::array<VectorBank, sizeof... (Banks)> vectors;
       #endif
    };

    // Calls f with std::integral_constant<int, numChannels>, for 0 to Lanes channels.
    template <typename Function>
    static void forChannelCount (int numChannels, Function&& f) noexcept
    {
        forChannelCount (numChannels, f, std::make_integer_sequence<int, Lanes + 1>());
    }

private:
    template <typename Function, int... Counts>
    static void forChannelCount (int numChannels, Function& f, std::integer_sequence<int, Counts...>) noexcept
    {
        ((numChannels == Counts ? f (std::integral_constant<int, Counts>()) : void()), ...);
    }

    static void copyLanes (const FirstOrderFilterBank& from, FirstOrderFilterBank& to, int count) noexcept
    {
        for (int l = 0; l < count; ++l)
            to.state[(std::size_t) l] = from.state[(std::size_t) l];
    }

    Frame b0 = filled (1.0f), b1 = filled (0.0f), a1 = filled (0.0f);
    Frame state = filled (0.0f);

    static constexpr Frame filled (float value) noexcept
    {
        Frame f {};
        for (auto& v : f)
            v = value;
        return f;
    }
};
} // namespace veltdsp
