// Rewrites the scale points of the generated LV2 dsp.ttl into the parameters' own units.
//
// The LV2 wrapper of JUCE 7.0.5 writes lv2:minimum, lv2:maximum and lv2:default, and reads
// the values a host sends, in the parameter's real units (a choice parameter runs from 0
// to choices − 1), but writes each scale point's rdf:value as a 0..1 position. A host
// offering the labelled choices would send 0.0175 for "Lowpass 6dB", which the plug-in
// reads as index 0. Every discrete parameter of this program steps by 1 from an integer
// minimum, so scale point k of a parameter gets the value minimum + k.
//
// Usage: rudoroviz-lv2-fixup <dsp.ttl>   (rewritten in place; exit 1 on a read or write error)
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: rudoroviz-lv2-fixup <dsp.ttl>\n";
        return 2;
    }
    const std::string path = argv[1];
    std::ifstream in(path);
    if (!in)
    {
        std::cerr << "rudoroviz-lv2-fixup: cannot read " << path << "\n";
        return 1;
    }

    const std::regex subject(R"(^plug:\S+)");
    const std::regex minimum(R"(lv2:minimum\s+(-?[0-9.eE+-]+))");
    const std::regex value(R"(^(\s*rdf:value\s+)[-0-9.eE+]+(\s*;.*)$)");

    std::ostringstream out;
    std::string line;
    bool integerMinimum = false;
    long minimumValue = 0;
    long point = 0;
    int rewritten = 0;
    while (std::getline(in, line))
    {
        std::smatch m;
        if (std::regex_search(line, subject))
        {
            integerMinimum = false;
            point = 0;
        }
        else if (std::regex_search(line, m, minimum))
        {
            const double v = std::stod(m[1].str());
            integerMinimum = std::floor(v) == v;
            minimumValue = static_cast<long>(v);
        }
        else if (integerMinimum && std::regex_match(line, m, value))
        {
            line = m[1].str() + std::to_string(minimumValue + point) + m[2].str();
            ++point;
            ++rewritten;
        }
        out << line << '\n';
    }
    in.close();

    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << out.str();
        if (!file.flush())
        {
            std::cerr << "rudoroviz-lv2-fixup: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::cerr << "rudoroviz-lv2-fixup: cannot replace " << path << "\n";
        return 1;
    }
    std::cout << "rudoroviz-lv2-fixup: " << rewritten << " scale points in parameter units\n";
    return 0;
}
