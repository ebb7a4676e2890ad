/*
 * Turns nested progress counts into one percentage and writes it, or a caption, straight onto the
 * window. A progress call changes the count of its level, clears the deeper ones and lets
 * UpdatePercent add up the levels in ascending order, each dividing one unit of the level before
 * it.
 */
#include "display/StatusPainter.h"

#include "display/FontCache.h"
#include "platform/gdi/Surface.h"

#include <algorithm>
#include <cmath>

using namespace platform::gdi;

CStatusPainter::CStatusPainter(Surface* window, CFontCache& fonts) : m_Fonts(fonts), m_pWindow(window)
{
    if (window)
        m_DC = CSharedDCPtr::GetWindowDC(*window);
}

CStatusPainter::~CStatusPainter() = default;

void CStatusPainter::SetText(const std::wstring& text) { PaintText(text, true); }

void CStatusPainter::ClearDeeper(int level)
{
    // upper_bound leaves the level itself alone. Counts of a finished inner pass would otherwise
    // be added to the next outer part.
    for (auto it = m_Counts.upper_bound(level); it != m_Counts.end(); ++it)
        it->second = 0;
}

void CStatusPainter::SetProgressTotal(int level, unsigned total)
{
    ClearDeeper(level);
    m_Counts[level] = 0;
    m_Totals[level] = total;
    UpdatePercent();
}

void CStatusPainter::SetProgressPos(int level, unsigned done)
{
    ClearDeeper(level);
    m_Counts[level] = done;
    UpdatePercent();
}

void CStatusPainter::StepProgress(int level)
{
    ClearDeeper(level);
    ++m_Counts[level];
    UpdatePercent();
}

void CStatusPainter::UpdatePercent()
{
    double v = 1.0;
    double sum = 0;
    for (const auto& [level, total] : m_Totals) {
        // A level of no parts has no unit for deeper levels to divide.
        if (total == 0)
            break;
        // With totals 4 and 10 and counts 1 and 5 the sum is 1/4 + 5/40 = 0.375, shown as 37%.
        v /= total;
        auto c = m_Counts.find(level);
        sum += (c == m_Counts.end() ? 0 : c->second) * v;
    }
    const double p = sum * 100;
    const int percent = std::isfinite(p) ? static_cast<int>(std::clamp(p, 0.0, 100.0)) : 0;
    // Starts from 0, so a first 0% is not painted.
    if (percent == m_LastPercent)
        return;
    m_LastPercent = percent;
    PaintText(std::to_wstring(percent) + L"%", false);
}

void CStatusPainter::PaintText(const std::wstring& text, bool above)
{
    DeviceContext* dc = m_DC.GetDC();
    if (!dc || !m_pWindow)
        return;
    const int w = m_pWindow->Width();
    const int h = m_pWindow->Height();
    dc->SelectFont(m_Fonts.GetFont(w / 6 > 0 ? w / 6 : 1, true, 0));
    // The text brings its own background, as nothing erases the window first.
    dc->SetBkMode(BkMode::Opaque);
    const Size sz = dc->GetTextExtent(text);
    dc->TextOut(w / 2 - sz.cx / 2, above ? h / 2 - sz.cy : h / 2, text);
}
