// Feeds the bytes to the NMEA parser in pieces whose sizes come from the input itself, as the
// port thread hands over whatever a read returned.
#include "gps/NMEAParser.h"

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
    return 0;
}
