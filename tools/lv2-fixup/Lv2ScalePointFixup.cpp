// Rewrites the scale points of the generated LV2 dsp.ttl into the parameters' own units.
//
// The LV2 wrapper of JUCE 7.0.5 writes lv2:minimum, lv2:maximum and lv2:default, and reads
// the values a host sends, in the parameter's real units (a choice parameter runs from 0
// to choices − 1), but writes each scale point's rdf:value as a 0..1 position. A host
// offering the labelled choices would send 0.0175 for "Lowpass 6dB", which the plug-in
// reads as index 0. Every discrete parameter of this program steps by 1 from an integer
// minimum, so scale point k of a parameter gets the value minimum + k.
//
//
// It also fixes the plug-in's description where the wrapper leaves no choice:
// - the wrapper knows only lv2:InstrumentPlugin and lv2:Plugin; `--class lv2:FilterPlugin`
//   names the effect's class (a host files plug-ins under it);
// - the maker's home page and e-mail are written as IRIs whatever they hold: an empty one
//   (`<>`) would resolve to the .ttl file itself, so such a line is dropped, and an e-mail
//   without a scheme becomes a mailto: IRI.
//
// Usage: rudoroviz-lv2-fixup <dsp.ttl> [--class CLASS]
//        (rewritten in place; exit 1 on a read or write error, 2 on a bad call)
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    const bool withClass = argc == 4 && std::string(argv[2]) == "--class";
    if (argc != 2 && !withClass)
    {
        std::cerr << "usage: rudoroviz-lv2-fixup <dsp.ttl> [--class CLASS]\n";
        return 2;
    }
    const std::string path = argv[1];
    const std::string pluginClass = withClass ? argv[3] : "";
    std::ifstream in(path);
    if (!in)
    {
        std::cerr << "rudoroviz-lv2-fixup: cannot read " << path << "\n";
        return 1;
    }

    const std::regex subject(R"(^plug:\S+)");
    const std::regex minimum(R"(lv2:minimum\s+(-?[0-9.eE+-]+))");
    const std::regex value(R"(^(\s*rdf:value\s+)[-0-9.eE+]+(\s*;.*)$)");
    const std::regex genericClass(R"(^(\s*a )lv2:Plugin( ;.*)$)");
    const std::regex emptyMakerIri(R"(^\s*foaf:(homepage|mbox) <> ;\s*$)");
    const std::regex mailWithoutScheme(R"(^(\s*foaf:mbox <)([^:>]+@[^>]+)(> ;.*)$)");

    std::ostringstream out;
    std::string line;
    bool integerMinimum = false;
    long minimumValue = 0;
    long point = 0;
    int rewritten = 0;
    while (std::getline(in, line))
    {
        std::smatch m;
        if (std::regex_match(line, emptyMakerIri))
            continue;
        if (std::regex_match(line, m, mailWithoutScheme))
            line = m[1].str() + "mailto:" + m[2].str() + m[3].str();
        else if (!pluginClass.empty() && std::regex_match(line, m, genericClass))
            line = m[1].str() + pluginClass + m[2].str();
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
