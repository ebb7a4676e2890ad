// Opens the bytes as an IMG file and reads it as the drawing code does: levels, subdivisions,
// every object of every subdivision with its label, painted; then asks what lies at the centre,
// as a tap on the map does.
#include "vectormap/IMGFile.h"
#include "vectormap/ObjectFinder.h"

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
    imgtest::RecordingPainter view;
    CObjectFinder finder(&view, file.GetCentre(), 1000.0);
    for (const auto& map : file.GetMaps())
        for (const CTRESubdivision& s : map->GetTRE().GetSubdivisions()) {
            std::vector<uint8_t> bytes;
            map->GetRGN().ReadSubdivision(s, bytes);
            for (uint8_t kind : {uint8_t{128}, uint8_t{64}, uint8_t{16}})
                CRGNSubfile::PaintSubdivision(s, bytes.data(), s.rgnLength, kind, finder);
        }
    (void)finder.GetResult();
    return 0;
}
