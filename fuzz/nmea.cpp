// Feeds the bytes to the NMEA parser in pieces whose sizes come from the input itself, as the
// port thread hands over whatever a read returned, then paints the monitors the stream sets.
#include "gps/NMEAParser.h"

#include "display/IMonitorPainter.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Client : IGPSClient {
    void NoFix() override {}
    void Fix(const GeoPoint&, double, double) override {}
    void NoAltitude() override {}
    void Altitude(double, double) override {}
    void Status(int) override {}
};

// Paints nothing; the monitors still format their values for it.
struct Painter : IMonitorPainter {
    void PaintMonitor(CMonitorBitmap&, const wchar_t*, const wchar_t*, bool) override {}
    void PaintTextLine(const wchar_t*) override {}
    platform::gdi::Size GetMonitorSize() override { return {120, 48}; }
    void PaintBar(const platform::gdi::Rect&) override {}
    void SetMonitorRect(const platform::gdi::Rect&, bool) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CNMEAParser* parser = [] {
        auto* p = new CNMEAParser;
        static Client client;
        p->SetClient(&client);
        return p;
    }();
    parser->Reset();
    // The first byte chooses the piece size (1 to 256), so that sentences are cut anywhere.
    size_t piece = size ? data[0] + 1u : 1u;
    size_t at = size ? 1 : 0;
    while (at < size) {
        const size_t n = size - at < piece ? size - at : piece;
        parser->Feed(data + at, n);
        at += n;
    }
    (void)parser->GetSatellitesInView();
    for (int i = 0; i < parser->GetSatellitesInView(); ++i)
        (void)parser->GetSignalStrength(i);
    (void)parser->GetSentenceKindCount();
    Painter painter;
    parser->GetSpeedMonitor().Paint(painter);
    parser->GetCalcSpeedMonitor().Paint(painter);
    parser->GetMaxSpeedMonitor().Paint(painter);
    parser->GetConnectionMonitor().Paint(painter);
    parser->GetTimeMonitor().Paint(painter);
    parser->GetDataMonitor().Paint(painter);
    parser->GetRawTimeMonitor().Paint(painter);
    CSatellitesMonitor satellites;
    satellites.SetData(parser);
    satellites.Paint(painter);
    return 0;
}
