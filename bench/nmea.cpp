// NMEA parsing speed: a real receiver's capture repeated to about 32 MB, fed to the parser
// in the port thread's 4096-byte blocks, and the same bytes decoded by gpsdecode (gpsd's own
// decoder) in the same run. Prints MB per second for both and their ratio. A capture file
// may be named as the first argument after the benchmark options.
#include "gps/Geoid.h"
#include "gps/NMEAParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Compares the throughput of CNMEAParser with that of the external gpsdecode program on identical
// input. Stream builds one large text in memory at first use, and both sides take their bytes from
// it. Each side times a whole pass with a steady clock and hands the seconds to the library as
// manual time. The text is built only once, so main must store the capture argument before
// anything calls Stream. After the benchmarks main runs both sides again for the printed
// comparison.
constexpr size_t kStreamBytes = 32u << 20;
std::string g_CaptureArgument;

struct NullClient : IGPSClient {
    long fixes = 0;
    void NoFix() override {}
    void Fix(const GeoPoint&, double, double) override { ++fixes; }
    void NoAltitude() override {}
    void Altitude(double, double) override {}
    void Status(int) override {}
};

// The capture: the u-blox one of the shared test data (four constellations), else our own.
std::string Capture(std::string& name)
{
    // Tried in this order. Without an argument the first path is empty and is skipped; an argument
    // that cannot be opened falls through to the next path.
    const fs::path candidates[] = {fs::path(g_CaptureArgument), fs::path(TOLMO_SHARED_TESTDATA) / "nmea" / "gpsd_ublox-neo-m9n-nmea.log",
                                   fs::path(TOLMO_TEST_DATA) / "nmea" / "drive.nmea"};
    for (const fs::path& p : candidates) {
        std::ifstream in(p, std::ios::binary);
        if (p.empty() || !in)
            continue;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only the sentences: the capture's comment lines are not receiver output.
        std::string sentences;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // One past the newline, so the newline stays with its sentence; a last line without
            // one ends at the end of the text. In "$A\n#b\n$C" the pieces are 0 to 3, 3 to 6
            // (dropped) and 6 to 8.
            end = end == std::string::npos ? text.size() : end + 1;
            if (text[at] == '$')
                sentences.append(text, at, end - at);
            at = end;
        }
        name = p.filename().string();
        return sentences;
    }
    return {};
}

const std::string& Stream()
{
    static std::string stream = [] {
        std::string name;
        const std::string capture = Capture(name);
        std::string s;
        // An empty capture must leave here, as the loop below would never reach its size.
        if (capture.empty())
            return s;
        // Whole captures are appended, so the overshoot is less than one capture and the text
        // never reallocates: 10 MiB is added four times, giving 40 of the 42 MiB reserved.
        s.reserve(kStreamBytes + capture.size());
        while (s.size() < kStreamBytes)
            s += capture;
        std::printf("stream: %s repeated to %.1f MB\n", name.c_str(), s.size() / 1e6);
        return s;
    }();
    return stream;
}

// Returns the seconds of one pass. Parser and client are new each time, so no state carries over,
// and their setup lies outside the timed span.
double FeedOnce(const std::string& stream, long* fixes = nullptr)
{
    CNMEAParser parser;
    NullClient client;
    parser.SetClient(&client);
    const auto start = std::chrono::steady_clock::now();
    // The last block is shorter: 10,000 bytes go in as 4096, 4096 and 1808. Blocks ignore line
    // ends, so a sentence may be split between two calls.
    for (size_t at = 0; at < stream.size(); at += 4096)
        parser.Feed(stream.data() + at, std::min<size_t>(4096, stream.size() - at));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (fixes)
        *fixes = client.fixes;
    return seconds;
}

void ParserFeed(benchmark::State& state)
{
    const std::string& stream = Stream();
    if (stream.empty()) {
        state.SkipWithError("no NMEA capture found");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(FeedOnce(stream));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(ParserFeed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

double GpsdecodeOnce(const std::string& stream)
{
    const fs::path file = fs::temp_directory_path() / "tolmo-bench-nmea.log";
    {
        // The inner scope closes the file, which writes out the buffered rest before gpsdecode
        // reads it.
        std::ofstream out(file, std::ios::binary);
        out.write(stream.data(), static_cast<std::streamsize>(stream.size()));
    }
    const std::string cmd = "gpsdecode -j <'" + file.string() + "' >/dev/null 2>&1";
    // The span covers starting the shell and the process and reading the file, besides the
    // decoding.
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove(file);
    // A negative value marks failure; callers test the sign before using it as a time.
    return rc == 0 ? seconds : -1;
}

void Gpsdecode(benchmark::State& state)
{
    const std::string& stream = Stream();
    if (stream.empty() || std::system("command -v gpsdecode >/dev/null 2>&1") != 0) {
        state.SkipWithError("gpsdecode or the capture is missing");
        return;
    }
    for (auto _ : state) {
        const double seconds = GpsdecodeOnce(stream);
        if (seconds < 0) {
            state.SkipWithError("gpsdecode failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(Gpsdecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    ParseGeoidMode(L"Auto");
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the library's own options from argv, so what is left first is the
    // capture's name.
    if (argc > 1)
        g_CaptureArgument = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figures side by side, best of three for the parser.
    const std::string& stream = Stream();
    if (stream.empty())
        return 0;
    long fixes = 0;
    double ours = FeedOnce(stream, &fixes);
    // Two more passes, keeping the shortest time, since other load can only slow a pass: 0.30,
    // 0.25 and 0.28 s give 0.25 s.
    for (int i = 0; i < 2; ++i)
        ours = std::min(ours, FeedOnce(stream));
    const double mb = stream.size() / 1e6;
    std::printf("CNMEAParser::Feed: %.1f MB/s (%ld fixes)\n", mb / ours, fixes);
    const double theirs = GpsdecodeOnce(stream);
    // A missing gpsdecode ends up here as well, because the shell then returns a nonzero code.
    if (theirs > 0) {
        std::printf("gpsdecode -j:      %.1f MB/s\n", mb / theirs);
        // Both sides read the same bytes, so the inverse ratio of the times is the ratio of the
        // speeds: 2 s against 0.5 s prints 4.00, ours being four times as fast.
        std::printf("ratio (ours / gpsdecode): %.2f\n", theirs / ours);
    } else {
        std::printf("gpsdecode: not available\n");
    }
    return 0;
}
