// Runs a command-line tool of the test machine (GeographicLib, gpsbabel...) on a text input and
// returns its output lines. Tests skip when the tool is not installed.
#pragma once

#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

inline bool ToolExists(const std::string& name)
{
    const std::string cmd = "command -v '" + name + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// commandLine is run by the shell with stdin from input and stdout collected; nullopt when it
// fails. The command line comes from the test itself, never from data.
inline std::optional<std::vector<std::string>> RunTool(const std::string& commandLine, const std::string& input)
{
    TempDir dir;
    const auto in = dir / "in.txt";
    const auto out = dir / "out.txt";
    {
        std::ofstream f(in);
        f << input;
    }
    const std::string cmd = commandLine + " <'" + in.string() + "' >'" + out.string() + "'";
    if (std::system(cmd.c_str()) != 0)
        return std::nullopt;
    std::ifstream f(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
        lines.push_back(line);
    return lines;
}
