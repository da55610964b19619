/*
 * Supplies the pixel machinery for the artwork renderers. shadeArea supersamples a float shader
 * into one region of an ARGB image on several threads, and blurred makes a soft copy through
 * repeated box filtering in float. drawGlow paints a mask in a colour, while newImage and writePng
 * create software images and save them as PNG. Shader results are premultiplied Col values, and
 * both pixel writers clamp every colour byte to the alpha byte, so stored pixels stay valid
 * premultiplied ARGB.
 */
#include "Shading.h"

#include <thread>
#include <vector>

namespace artwork
{

namespace
{
    // Clamps before scaling, so out-of-range shader values saturate; 0.5 gives 127.5, which rounds
    // to 128.
    juce::uint8 toByte (float x) { return (juce::uint8) juce::roundToInt (clamp01 (x) * 255.0f); }
}

void shadeArea (juce::Image& image, juce::Rectangle<int> area, int samples, const Shader& shader)
{
    juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Image::BitmapData::readWrite);
    const auto weight = 1.0f / (float) (samples * samples);

    // The thread given first shades rows first, first + step and so on, so no two threads write
    // the same pixel, but the shader is called from several threads at once.
    auto shadeRows = [&] (int first, int step)
    {
        for (int y = first; y < area.getHeight(); y += step)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                Col sum;

                for (int sy = 0; sy < samples; ++sy)
                {
                    for (int sx = 0; sx < samples; ++sx)
                    {
                        // Samples sit at the centres of a grid of sub-cells: with 4 samples the
                        // offsets are 0.125, 0.375, 0.625 and 0.875.
                        const auto c = shader ((float) x + ((float) sx + 0.5f) / (float) samples,
                                               (float) y + ((float) sy + 0.5f) / (float) samples);
                        sum.r += c.r; sum.g += c.g; sum.b += c.b; sum.a += c.a;
                    }
                }

                const auto a = toByte (sum.a * weight);
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
                pixel->setARGB (a, juce::jmin (a, toByte (sum.r * weight)), juce::jmin (a, toByte (sum.g * weight)),
                                juce::jmin (a, toByte (sum.b * weight)));
            }
        }
    };

    // hardware_concurrency may report 0, so the count is held between 1 and 16.
    const auto numThreads = (int) juce::jlimit (1u, 16u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (shadeRows, t, numThreads);

    for (auto& t : threads)
        t.join();
}

juce::Image blurred (const juce::Image& source, int radius)
{
    const auto w = source.getWidth(), h = source.getHeight();
    std::vector<float> channels[4];

    for (auto& c : channels)
        c.resize ((size_t) (w * h));

    {
        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (x, y));
                const auto i = (size_t) (y * w + x);
                channels[0][i] = p->getAlpha(); channels[1][i] = p->getRed();
                channels[2][i] = p->getGreen(); channels[3][i] = p->getBlue();
            }
        }
    }

    auto boxPass = [radius] (std::vector<float>& c, int count, int stride, int lines, int lineStride)
    {
        std::vector<float> line ((size_t) count);

        for (int l = 0; l < lines; ++l)
        {
            for (int i = 0; i < count; ++i)
                line[(size_t) i] = c[(size_t) (l * lineStride + i * stride)];

            for (int i = 0; i < count; ++i)
            {
                float sum = 0.0f;

                for (int k = -radius; k <= radius; ++k)
                    sum += line[(size_t) juce::jlimit (0, count - 1, i + k)] * (i + k >= 0 && i + k < count ? 1.0f : 0.0f);

                c[(size_t) (l * lineStride + i * stride)] = sum / (float) (2 * radius + 1);
            }
        }
    };

    for (auto& c : channels)
    {
        // Three rounds of a horizontal pass followed by a vertical one; the vertical pass walks
        // each column with stride w, across w columns.
        for (int pass = 0; pass < 3; ++pass)
        {
            boxPass (c, w, 1, h, w);
            boxPass (c, h, w, w, 1);
        }
    }

    juce::Image result (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto i = (size_t) (y * w + x);
            auto byte = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v)); };
            const auto a = byte (channels[0][i]);
            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))
                ->setARGB (a, juce::jmin (a, byte (channels[1][i])), juce::jmin (a, byte (channels[2][i])),
                           juce::jmin (a, byte (channels[3][i])));
        }
    }

    return result;
}

void drawGlow (juce::Graphics& g, const juce::Image& mask, juce::Colour colour, float opacity, int x, int y)
{
    juce::Graphics::ScopedSaveState state (g);
    g.setColour (colour.withMultipliedAlpha (opacity));
    g.drawImageAt (mask, x, y, true);
}

juce::Image newImage (int width, int height)
{
    // Software images, so that the output does not depend on any native renderer.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A JUCE FileOutputStream opened on an existing file writes from its end, so the old file is
    // removed first.
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}

} // namespace artwork
