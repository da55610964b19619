// Mends an LV2 description written by JUCE 7.0.5's LV2 wrapper.
//
//   veltmoor_lv2_scale_points <dsp.ttl> [<licence URI>]
//
// The wrapper gives each discrete parameter its range in plain units (lv2:minimum, lv2:maximum)
// but writes the scale points at normalised values (step i of n at i / (n - 1)), while hosts
// send plain values. Point i of n becomes minimum + i * (maximum - minimum) / (n - 1), which is
// what JUCE's own conversion gives for choices, switches and integers.
//
// The wrapper also gives the plug-in the bare class lv2:Plugin, which hosts file under no
// category: it becomes an lv2:CompressorPlugin as well. With a licence URI the plug-in gets a
// doap:license too.
//
// Running it again changes nothing. The file is replaced only when something changed.

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
 #include <windows.h>
#endif

namespace
{
// rename(3) on Windows refuses to replace an existing file.
bool replaceFile (const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return MoveFileExA (from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename (from.c_str(), to.c_str()) == 0;
#endif
}

std::string trimmedStart (const std::string& line)
{
    const auto first = line.find_first_not_of (" \t\r");
    return first == std::string::npos ? std::string() : line.substr (first);
}

bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.compare (0, prefix.size(), prefix) == 0;
}

// The number after "<key> " on a line such as "\tlv2:maximum 3\t ;".
std::optional<double> valueAfter (const std::string& line, const std::string& key)
{
    const auto text = trimmedStart (line);

    if (! startsWith (text, key + " "))
        return std::nullopt;

    const auto* begin = text.c_str() + key.size() + 1;
    char* end = nullptr;
    const auto value = std::strtod (begin, &end);

    if (end == begin || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::string format (double value)
{
    if (value == std::round (value) && std::abs (value) < 1.0e15)
        return std::to_string ((long long) value);

    std::ostringstream out;
    out.precision (9);
    out << value;
    return out.str();
}

struct Parameter
{
    std::string name;
    std::optional<double> minimum, maximum;
    std::vector<size_t> pointLines;
};

// Returns false, with a message, for a parameter whose points cannot be placed.
bool placePoints (const Parameter& parameter, std::vector<std::string>& lines)
{
    const auto count = parameter.pointLines.size();

    if (count == 0)
        return true;

    if (! parameter.minimum || ! parameter.maximum || count < 2)
    {
        std::cerr << "scale points of " << parameter.name << ": no range, or a single point\n";
        return false;
    }

    const auto step = (*parameter.maximum - *parameter.minimum) / (double) (count - 1);

    for (size_t i = 0; i < count; ++i)
    {
        auto& line = lines[parameter.pointLines[i]];
        const auto keyAt = line.find ("rdf:value ");
        const auto valueAt = keyAt + std::string ("rdf:value ").size();
        const auto valueEnd = line.find_first_of (" \t\r;", valueAt);
        const auto rest = valueEnd == std::string::npos ? std::string() : line.substr (valueEnd);
        line = line.substr (0, valueAt) + format (*parameter.minimum + (double) i * step) + rest;
    }

    return true;
}

// The plug-in's own statement is the one that JUCE opens with "a lv2:Plugin ;" on its own line.
bool describePlugin (std::vector<std::string>& lines, const std::string& licence)
{
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto text = trimmedStart (lines[i]);

        if (! startsWith (text, "a lv2:Plugin"))
            continue;

        const auto indent = lines[i].substr (0, lines[i].size() - text.size());

        if (text.find ("lv2:CompressorPlugin") == std::string::npos)
        {
            if (text != "a lv2:Plugin ;")
                break;

            lines[i] = indent + "a lv2:Plugin , lv2:CompressorPlugin ;";
        }

        if (licence.empty())
            return true;

        for (auto j = i + 1; j < lines.size() && ! trimmedStart (lines[j]).empty(); ++j)
            if (startsWith (trimmedStart (lines[j]), "doap:license "))
                return true;

        lines.insert (lines.begin() + (std::ptrdiff_t) i + 1, indent + "doap:license <" + licence + "> ;");
        return true;
    }

    std::cerr << "no plug-in statement of the form \"a lv2:Plugin ;\"\n";
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " <dsp.ttl> [<licence URI>]\n";
        return 2;
    }

    const std::string path = argv[1];
    const std::string licence = argc == 3 ? argv[2] : "";

    if (licence.find_first_of ("<> \t\r\n\"") != std::string::npos)
    {
        std::cerr << "not a URI: " << licence << "\n";
        return 2;
    }

    std::ifstream in (path, std::ios::binary);

    if (! in)
    {
        std::cerr << "cannot read " << path << "\n";
        return 1;
    }

    std::vector<std::string> lines;
    bool endsWithNewLine = false;

    {
        std::stringstream whole;
        whole << in.rdbuf();
        const auto text = whole.str();
        endsWithNewLine = ! text.empty() && text.back() == '\n';
        std::istringstream split (text);

        for (std::string line; std::getline (split, line);)
            lines.push_back (line);
    }

    // Windows replaces no file that is still open.
    in.close();

    const auto original = lines;

    // JUCE writes one statement per parameter, "a lv2:Parameter" on its second line and a blank
    // line after it.
    std::optional<Parameter> parameter;
    bool ok = true;

    for (size_t i = 0; i <= lines.size(); ++i)
    {
        const auto text = i < lines.size() ? trimmedStart (lines[i]) : std::string();

        if (text.empty())
        {
            if (parameter)
                ok = placePoints (*parameter, lines) && ok;

            parameter.reset();
            continue;
        }

        if (startsWith (text, "a lv2:Parameter"))
        {
            parameter = Parameter { i > 0 ? lines[i - 1] : std::string(), {}, {}, {} };
            continue;
        }

        if (! parameter)
            continue;

        if (auto v = valueAfter (lines[i], "lv2:minimum"))
            parameter->minimum = v;
        else if (auto w = valueAfter (lines[i], "lv2:maximum"))
            parameter->maximum = w;
        else if (startsWith (text, "rdf:value "))
            parameter->pointLines.push_back (i);
    }

    if (! ok || ! describePlugin (lines, licence))
        return 1;

    if (lines == original)
        return 0;

    const auto temporary = path + ".scale-points";

    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);

        for (size_t i = 0; i < lines.size(); ++i)
            out << lines[i] << (i + 1 < lines.size() || endsWithNewLine ? "\n" : "");

        if (! out.flush())
        {
            std::cerr << "cannot write " << temporary << "\n";
            std::remove (temporary.c_str());
            return 1;
        }
    }

    if (! replaceFile (temporary, path))
    {
        std::cerr << "cannot replace " << path << "\n";
        std::remove (temporary.c_str());
        return 1;
    }

    return 0;
}
