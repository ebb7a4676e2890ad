// Opens the bytes as an IMG file and reads it as the drawing code does: levels, subdivisions,
// every object of every subdivision with its label, painted.
#include "vectormap/IMGFile.h"

#include <cstdint>

#include "display/IStatusPainter.h"
#include "fuzz/FuzzFile.h"
#include "tests/vectormap/MapWalk.h"

namespace {

struct NullStatus : IStatusPainter {
    void SetText(const std::wstring&) override {}
    void SetProgressTotal(int, unsigned) override {}
    void SetProgressPos(int, unsigned) override {}
    void StepProgress(int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto path = fuzz::Folder() / "map.img";
    fuzz::WriteFile(path, data, size);
    CIMGFile file;
    if (!file.Open(fuzz::Wide(path)))
        return 0;
    NullStatus status;
    file.ReadSubdivisions(&status, 0);
    (void)file.GetBounds();
    (void)file.GetCentre();
    imgtest::WalkEveryObject(file);
    return 0;
}
