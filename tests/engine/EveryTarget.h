#pragma once

#include <hwy/targets.h>

#include <functional>

namespace engine::testing
{
/** Runs body once for every instruction set that the kernels were built for and this CPU has,
    the fallbacks as well as the best one, then hands the choice back to the CPU. */
inline void forEachTarget (const std::function<void (const char*)>& body)
{
    for (const auto target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        hwy::GetChosenTarget().Update (hwy::SupportedTargets());
        body (hwy::TargetName (target));
    }

    hwy::SetSupportedTargetsForTest (0);
    hwy::GetChosenTarget().Update (hwy::SupportedTargets());
}
} // namespace engine::testing
