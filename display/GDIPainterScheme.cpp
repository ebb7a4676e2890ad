// Colour schemes of CGDIPainter: the built-in day and night schemes and scheme files.
#include "display/GDIPainter.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/resources/Resources.h"

#include <cstdio>

void CGDIPainter::ResetStyles() { m_Scheme.ResetStyles(); }

void CGDIPainter::ParseSchemeLine(std::string_view line, const std::wstring& base)
{
    m_Scheme.ApplyLine(line, base, m_Fonts);
}

void CGDIPainter::LoadSchemeResources(bool night)
{
    m_BasePath = platform::ProgramFolder() + L"/tolmo";
    // Icons named by a scheme file that is no longer loaded must not stay in use.
    m_Scheme.SetProgramIcons();
    ResetStyles();
    auto apply = [this](const char* name) {
        auto bytes = platform::FindResource(name);
        if (!bytes)
            return;
        const char* text = reinterpret_cast<const char*>(bytes->data());
        const std::size_t size = bytes->size();
        std::size_t i = 0;
        while (i < size && text[i] != '\0') {
            std::size_t end = i;
            while (end < size && text[end] != '\n' && text[end] != '\0')
                ++end;
            ParseSchemeLine(std::string_view(text + i, end - i), m_BasePath);
            if (end >= size || text[end] == '\0')
                break;
            i = end + 1;
            while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
                ++i;
        }
    };
    apply("schemes/QXC1");
    if (night)
        apply("schemes/QXC2");
}

void CGDIPainter::LoadSchemeFile(const std::wstring& path)
{
    ResetStyles();
    // Only a regular file: a FIFO or a device would hold the interface for good.
    std::wstring reason;
    std::FILE* f = platform::OpenRegularFile(path, reason);
    if (!f)
        return;
    m_BasePath = path;
    char buf[100];
    // Lines longer than 99 characters are applied in pieces of 99, as they are read.
    while (std::fgets(buf, sizeof buf, f))
        ParseSchemeLine(buf, m_BasePath);
    std::fclose(f);
}
