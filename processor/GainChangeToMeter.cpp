#include "processor/OrvanelAudioProcessor.h"

// A fit of the indicator's needle travel over the linear gain; it rests near 0.742 with no
// reduction and reaches 1 just above unity gain.
float OrvanelAudioProcessor::gainChangeToMeter (double b)
{
    auto p = (0.3941142 * b + 0.000265126) + 1.47376 * b * b;
    p += b * b * b * -2.784559;
    p += b * b * b * b * 3.744436;
    p += b * b * b * b * b * -1.828593;

    const auto position = (float) p;

    if (position < 0.0f)
        return 0.0f;

    if (position > 1.0f)
        return 1.0f;

    return position;
}
