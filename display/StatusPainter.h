// CStatusPainter: shows, straight on the window while a paint pass reads maps, what is
// being read and a percentage of the nested progress.
#pragma once

#include "display/IStatusPainter.h"
#include "display/SharedDC.h"

#include <map>
#include <string>

class CFontCache;

namespace platform::gdi {
class Surface;
}

class CStatusPainter : public IStatusPainter {
public:
    CStatusPainter(platform::gdi::Surface* window, CFontCache& fonts);
    ~CStatusPainter();
    CStatusPainter(const CStatusPainter&) = delete;
    CStatusPainter& operator=(const CStatusPainter&) = delete;

    void SetText(const std::wstring& text) override;
    void SetProgressTotal(int level, unsigned total) override;
    void SetProgressPos(int level, unsigned done) override;
    void StepProgress(int level) override;

    int GetLastPercent() const { return m_LastPercent; }

private:
    void ClearDeeper(int level);
    void UpdatePercent();
    // Above: just above the middle of the window; else just below it.
    void PaintText(const std::wstring& text, bool above);

    int m_LastPercent = 0;
    CSharedDCPtr m_DC;
    CFontCache& m_Fonts;
    platform::gdi::Surface* m_pWindow;
    std::map<int, unsigned> m_Totals;
    std::map<int, unsigned> m_Counts;
};
