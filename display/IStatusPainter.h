// IStatusPainter: how long-running map reading reports what it reads and how far it has got.
// Levels nest: level 0 is the outermost, and each deeper level divides one unit of the level above.
#pragma once

#include <string>

class IStatusPainter {
public:
    virtual void SetText(const std::wstring& text) = 0;
    virtual void SetProgressTotal(int level, unsigned total) = 0;
    virtual void SetProgressPos(int level, unsigned done) = 0;
    virtual void StepProgress(int level) = 0;

protected:
    // Callers never own a status painter through this interface.
    ~IStatusPainter() = default;
};
