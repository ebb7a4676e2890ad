/*
 * Cuts the receiver's byte stream into NMEA sentences and turns GGA, GSV and RMC sentences into
 * fixes, altitudes, satellite signals, speed and time. Feed collects a sentence that may span
 * several blocks; ParseSentence checks it, splits it and passes the fields to the method for its
 * type. Results go to the monitors and, when one is set, to the IGPSClient. RMC supplies the date
 * that GGA lacks, so the time of a fix depends on the RMC sentences before it. The public methods
 * that change or read this state hold CGlobalLock, and the parse methods rely on Feed holding it.
 */
#include "gps/NMEAParser.h"

#include "foundation/Formatting.h"
#include "foundation/GlobalLock.h"
#include "foundation/OleDate.h"
#include "foundation/TextCodec.h"
#include "foundation/TranslationDictionary.h"
#include "gps/Geoid.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Dump data reaches the file only in whole blocks of this size.
constexpr size_t kDumpBlock = 4096;
// A sentence still open at the end of a block is given up beyond this length.
constexpr size_t kOpenSentenceLimit = 100;
// Group keys come from received text, so this bounds how far garbled input can make the list grow.
constexpr size_t kMaxSatelliteGroups = 16;
constexpr size_t kMaxKindLength = 16;
// Rounds up, so a last message that is only partly needed still counts: 10 satellites would give
// (10 + 3) / 4 = 3 messages.
constexpr int kMaxGsvMessages = (CNMEAParser::kMaxSatellites + 3) / 4;

const wchar_t* Tr(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Empty text gives false, so a missing field never passes as a number.
bool AllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

// atoi of a field: leading digits after an optional sign; stops at anything else ("*").
int FieldInt(std::string_view s)
{
    // The size limit stops the loop after nine significant digits, at 999999999 at most, so a long
    // field cannot overflow the int. Empty text gives 0, and "12*5" gives 12.
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int value = 0;
    for (; i < s.size() && IsDigit(s[i]) && value < 100000000; ++i)
        value = value * 10 + (s[i] - '0');
    return negative ? -value : value;
}

// Only the first 31 characters count; the cut keeps an overlong field inside the buffer.
double FieldDouble(std::string_view s)
{
    char buffer[32];
    const size_t n = std::min(s.size(), sizeof buffer - 1);
    std::memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return ParseDouble(std::string(buffer, n));
}

// "ddmm.mmmm" (lat, 2 degree digits) or "dddmm.mmmm" (lon, 3): degrees, or false when the
// text is no coordinate or lies outside its range.
bool ParseCoordinateField(std::string_view s, size_t degreeDigits, double maxDegrees, double& degrees)
{
    // Only digits and one dot pass, so the result is never negative; the caller applies the
    // hemisphere. For latitude "4807.038" the degrees are 48 and the minutes 7.038, giving 48 +
    // 7.038 / 60 = 48.1173.
    if (s.size() < 5 || s.size() > 20)
        return false;
    int dots = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '.') {
            // The dot may come only after the degree digits and two minute digits, otherwise the
            // split below would cut the number in the wrong place.
            if (++dots > 1 || i < degreeDigits + 2)
                return false;
        } else if (!IsDigit(s[i])) {
            return false;
        }
    }
    const double deg = FieldDouble(s.substr(0, degreeDigits));
    const double minutes = FieldDouble(s.substr(degreeDigits));
    if (minutes >= 60)
        return false;
    // The output is written before the range test, so it may be used only when the result is true:
    // "9000.00" passes as latitude 90, "9000.01" does not.
    degrees = deg + minutes / 60;
    return degrees <= maxDegrees;
}

std::wstring Widen(std::string_view s)
{
    // Sentences hold only bytes 0x21..0x7F, so each byte is one character.
    const size_t n = std::min(s.size(), CNMEAParser::kMaxSentenceLength);
    std::wstring w(n, L' ');
    for (size_t i = 0; i < n; ++i)
        w[i] = static_cast<unsigned char>(s[i]);
    return w;
}

// Accepts any two capital letters before the type, so "GPGGA" and "GNGGA" both match "GGA".
bool IsTalkerType(std::string_view kind, const char* type)
{
    return kind.size() == 5 && kind[0] >= 'A' && kind[0] <= 'Z' && kind[1] >= 'A' && kind[1] <= 'Z' &&
           kind.substr(2) == type;
}

// Keeps garbled text from becoming a key in the list of remembered sentences.
bool IsStorableKind(std::string_view kind)
{
    if (kind.empty() || kind.size() > kMaxKindLength)
        return false;
    return std::all_of(kind.begin(), kind.end(), [](char c) {
        return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

} // namespace

CNMEAParser::CNMEAParser() : m_DumpBuffer(kDumpBlock)
{
    // One character more than the longest valid sentence, because Feed stores that extra one to
    // mark a sentence as too long.
    m_Sentence.reserve(kMaxSentenceLength + 1);
    m_Fields.reserve(32);
    m_Connection.SetText(kNoValueText);
    m_RawGPSTime.SetText(kNoValueText);
}

CNMEAParser::~CNMEAParser() = default;

// The monitors handed out are members of the parser, so a receiver that keeps the references must
// not use them after the parser is gone. The raw time is kept up to date without debug too; it is
// just not registered.
void CNMEAParser::RegisterMonitors(const std::function<void(IMonitor&)>& addMonitor, HKEY key, bool debug)
{
    CGlobalLock lock;
    m_Speed.SetName(L"Speed");
    m_CalcSpeed.SetName(L"CalcSpeed");
    m_MaxSpeed.SetName(L"Max speed");
    m_Connection.SetName(L"Connection");
    m_GPSTime.SetName(L"GPS time");
    m_GPSData.SetName(L"GPS data");
    m_RawGPSTime.SetName(L"Raw GPS time");
    m_MaxSpeed.MakePersistent(key, L"MaxSpeed", 0.0);
    m_GPSData.SetValue(0);
    if (!addMonitor)
        return;
    addMonitor(m_Speed);
    addMonitor(m_CalcSpeed);
    addMonitor(m_MaxSpeed);
    addMonitor(m_Connection);
    addMonitor(m_GPSTime);
    addMonitor(m_GPSData);
    if (debug)
        addMonitor(m_RawGPSTime);
}

// Takes no lock itself; the callers here already hold it. The text is translated when it is set.
void CNMEAParser::SetConnectionText(const wchar_t* text)
{
    m_Connection.SetText(Tr(text));
}

// --- Feeding ------------------------------------------------------------------------------

void CNMEAParser::Feed(const void* data, size_t count)
{
    // The lock is held for the whole block, so other threads see the state before or after a
    // block, not in the middle of one.
    CGlobalLock lock;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || count == 0)
        return;
    // The dump takes the raw bytes before any parsing, so it also holds noise and rejected
    // sentences.
    if (!m_DumpFile.empty())
        WriteDump(bytes, count);
    m_GPSData.AddValue(static_cast<unsigned>(count));

    const uint8_t* p = bytes;
    const uint8_t* end = bytes + count;
    while (p < end) {
        if (!m_bCollecting.load(std::memory_order_relaxed)) {
            // Outside a sentence everything up to the next "$" is skipped; the "$" itself is not
            // stored.
            const void* dollar = std::memchr(p, '$', static_cast<size_t>(end - p));
            if (!dollar)
                break;
            p = static_cast<const uint8_t*>(dollar) + 1;
            m_Sentence.clear();
            m_bCollecting.store(true, std::memory_order_relaxed);
            continue;
        }
        // A space, a control character or a byte above 0x7F ends the run. A run that reaches the
        // end of the block leaves the sentence open, and the next call continues it.
        const uint8_t* run = p;
        while (p < end && *p >= 0x21 && *p <= 0x7F)
            ++p;
        // The stored text never exceeds the maximum by more than one character, so this cannot go
        // below zero. The surplus is dropped, and the one extra character makes ParseSentence
        // reject the sentence.
        const size_t room = kMaxSentenceLength + 1 - m_Sentence.size();
        m_Sentence.append(reinterpret_cast<const char*>(run), std::min(static_cast<size_t>(p - run), room));
        if (p < end) {
            ++p; // the byte that ended the sentence
            ParseSentence();
        }
        // A finished sentence has already been parsed here and collecting is off, so this affects
        // only one still open at the end of the block. The rest of it is then skipped up to the
        // next "$".
        if (m_Sentence.size() > kOpenSentenceLimit)
            m_bCollecting.store(false, std::memory_order_relaxed);
    }
}

void CNMEAParser::WriteDump(const uint8_t* data, size_t count)
{
    // Fills the buffer piece by piece, so a block of any size may cross the limit: with 4000 bytes
    // held, 200 new ones are split into 96 that complete the block and 104 that start the next.
    while (count > 0) {
        const size_t n = std::min(count, kDumpBlock - m_nDumpFill);
        std::memcpy(m_DumpBuffer.data() + m_nDumpFill, data, n);
        m_nDumpFill += n;
        data += n;
        count -= n;
        if (m_nDumpFill == kDumpBlock) {
            // Opened and closed for every block, so no file stays open between writes. When
            // the file cannot be opened the block is lost.
            // The dump holds every position the receiver sent: a new file is the person's
            // alone. A FIFO or a device chosen as the dump is refused rather than waited for.
            std::wstring reason;
            if (FILE* f = platform::OpenForAppend(m_DumpFile, true, reason)) {
                std::fwrite(m_DumpBuffer.data(), 1, kDumpBlock, f);
                std::fclose(f);
            }
            m_nDumpFill = 0;
        }
    }
}

// --- Parsing ------------------------------------------------------------------------------

void CNMEAParser::ParseSentence()
{
    // Collecting ends first, so that every early return below leaves Feed looking for the next
    // "$".
    m_bCollecting.store(false, std::memory_order_relaxed);
    if (m_Sentence.size() > kMaxSentenceLength)
        return; // longer than any receiver sends: not a sentence

    std::string_view body = m_Sentence;
    // A sentence without "*" is accepted unchecked. "GPGGA*56" passes: the star is at 5, 5 + 3
    // equals the length 8, and the XOR of the five letters is 0x56.
    const size_t star = body.rfind('*');
    if (star != std::string_view::npos) {
        // A checksum must be two hex digits that match the XOR of the text before it.
        if (star + 3 != body.size())
            return;
        const int hi = HexValue(body[star + 1]), lo = HexValue(body[star + 2]);
        if (hi < 0 || lo < 0)
            return;
        unsigned sum = 0;
        for (size_t i = 0; i < star; ++i)
            sum ^= static_cast<unsigned char>(body[i]);
        if (sum != static_cast<unsigned>(hi * 16 + lo))
            return;
        body = body.substr(0, star);
    }

    // The fields are views into m_Sentence and hold only until that string changes. Empty fields
    // are kept, so positions stay fixed, and there is at least one field even for an empty
    // sentence.
    m_Fields.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
            m_Fields.push_back(body.substr(start));
            break;
        }
        m_Fields.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
    const std::string_view kind = m_Fields[0];

    // The newest sentence of a kind replaces the older one. Once the limit of kinds is reached,
    // known kinds are still updated and new ones are ignored.
    if (IsStorableKind(kind)) {
        auto it = m_LastSentences.find(kind);
        if (it != m_LastSentences.end())
            it->second.assign(m_Sentence);
        else if (m_LastSentences.size() < kMaxSentenceKinds)
            m_LastSentences.emplace(std::string(kind), m_Sentence);
    }

    if (IsTalkerType(kind, "GGA"))
        ParseGGA(m_Fields);
    else if (IsTalkerType(kind, "GSV"))
        ParseGSV(m_Fields, kind.substr(0, 2));
    else if (IsTalkerType(kind, "RMC"))
        ParseRMC(m_Fields);
}

void CNMEAParser::ParseGGA(const std::vector<std::string_view>& f)
{
    if (f.size() < 10)
        return;
    // Read once, so that all calls for this sentence go to the same client; without one the
    // monitors are still updated.
    IGPSClient* client = m_pClient.load();
    // Fix quality 0 or a position too short to be one means no fix. The GPS time is dropped as
    // well, so a later fix is not dated from an old reference.
    if (FieldDouble(f[6]) == 0 || f[2].size() < 5 || f[4].size() < 5) {
        if (client)
            client->NoFix();
        SetConnectionText(L"No fix");
        if (client)
            client->Status(gpsNoFix);
        m_GPSTime.Reset();
        m_RawGPSTime.SetText(kNoValueText);
        m_CalcSpeed.Reset();
        return;
    }
    double lat = 0, lon = 0;
    if (!ParseCoordinateField(f[2], 2, 90, lat) || !ParseCoordinateField(f[4], 3, 180, lon))
        return; // not a position: the sentence is only remembered
    if (f[3] == "S")
        lat = -lat;
    if (f[5] == "W")
        lon = -lon;
    const double hdop = FieldDouble(f[8]);

    // Altitude goes out before the fix it belongs to, and the status after both.
    if (f[9].empty()) {
        if (client)
            client->NoAltitude();
    } else {
        double altitude = FieldDouble(f[9]);
        // Without the separation field (10 or 11 fields) the receiver reported none.
        double separation = f.size() > 11 ? FieldDouble(f[11]) : 0.0;
        CorrectAltitude(lat, lon, altitude, separation);
        if (client)
            client->Altitude(altitude, separation);
    }
    // GGA carries only a time of day; the date comes from m_GPSTime, which ParseRMC sets.
    const double time = NMEATimeToVariantTime(f[1], m_GPSTime);
    if (client)
        client->Fix(GeoPoint(lon, lat), time, hdop);
    SetConnectionText(L"Fix");
    if (client)
        client->Status(gpsFix);
    // The time is in days, so the factor 24 turns it into hours.
    m_CalcSpeed.Update(lon, lat, time * 24);
}

void CNMEAParser::ParseGSV(const std::vector<std::string_view>& f, std::string_view talker)
{
    // Only messages that carry four satellites are read; with NMEA 4.10 a signal id
    // follows the satellites and names a cycle of its own.
    if (f.size() < 20)
        return;
    // Four leading fields and four satellites of four fields make 20; a 21st is the signal id. The
    // limits on count and message number keep the indexes below in range whatever was received.
    const int inView = std::clamp(FieldInt(f[3]), 0, kMaxSatellites);
    const int message = FieldInt(f[2]);
    if (message < 1 || message > kMaxGsvMessages)
        return;
    // Satellites are grouped by talker and, when present, signal, for example "GP" or "GP,1", so
    // that one cycle does not overwrite another.
    std::string key(talker);
    if (f.size() == 21)
        key.append(",").append(f[20].substr(0, 2));
    auto group = std::find_if(m_Satellites.begin(), m_Satellites.end(),
                              [&](const SatelliteGroup& g) { return g.key == key; });
    if (group == m_Satellites.end()) {
        if (m_Satellites.size() >= kMaxSatelliteGroups)
            return;
        m_Satellites.push_back(SatelliteGroup{key, 0, {}});
        // Adding an element can move the vector's storage, so the iterator is taken again.
        group = m_Satellites.end() - 1;
    }
    group->inView = inView;
    // Message 2 covers satellites 4 to 7, with strengths in fields 7, 11, 15 and 19. With 6 in
    // view only 4 and 5 are stored. An empty strength counts as 0.
    const int first = 4 * (message - 1);
    for (int i = first; i < first + 4 && i < inView; ++i)
        group->snr[i] = std::clamp(FieldInt(f[static_cast<size_t>(7 + 4 * (i - first))]), 0, 99);
}

void CNMEAParser::ParseRMC(const std::vector<std::string_view>& f)
{
    if (f.size() < 10)
        return;
    // Speed is taken before the time and date are checked, so a sentence with an unusable date
    // still updates it. 10 knots become 18.52 km/h.
    const double speed = FieldDouble(f[7]) * 1.852; // knots to km/h
    m_Speed.SetValue(speed);
    if (speed > m_MaxSpeed.GetValue())
        m_MaxSpeed.SetValue(speed);

    const std::string_view time = f[1], date = f[9];
    if (time.size() < 6 || date.size() < 6 || !AllDigits(time.substr(0, 6)) || !AllDigits(date.substr(0, 6)))
        return;
    // The date is ddmmyy, and two-digit years fall in 2000 to 2099: "150624" is 15 June 2024.
    // Second 60 is allowed for a leap second.
    platform::SystemTime t;
    t.hour = FieldInt(time.substr(0, 2));
    t.minute = FieldInt(time.substr(2, 2));
    t.second = FieldInt(time.substr(4, 2));
    t.day = FieldInt(date.substr(0, 2));
    t.month = FieldInt(date.substr(2, 2));
    t.year = FieldInt(date.substr(4, 2)) + 2000;
    if (t.hour > 23 || t.minute > 59 || t.second > 60 || t.day < 1 || t.day > 31 || t.month < 1 || t.month > 12)
        return;
    m_GPSTime.SetTime(t);
    m_RawGPSTime.SetText(Widen(time));
}

double CNMEAParser::NMEATimeToVariantTime(std::string_view time, const CTimeMonitor& reference)
{
    // The result 0.0 tells the client that the fix has no time.
    if (time.size() < 6 || !AllDigits(time.substr(0, 6)))
        return 0.0;
    const int hours = FieldInt(time.substr(0, 2));
    const int minutes = FieldInt(time.substr(2, 2));
    const double seconds = FieldDouble(time.substr(4));
    if (hours > 23 || minutes > 59 || seconds >= 61)
        return 0.0;
    platform::SystemTime ref;
    // Without a GPS date the computer's UTC clock supplies the day.
    if (!reference.GetTime(ref)) {
        ref = platform::GetSystemTimeUtc();
        ref.milliseconds = 0;
    }
    const double r = SystemTimeToVariantTime(ref);
    const double f = (hours + (minutes + seconds / 60) / 60) / 24;
    // Chooses the day that puts the result nearest the reference, which matters around midnight.
    // With reference 100.999 and time of day 0.001, floor(101.498) gives day 101 and the result
    // 101.001, not 100.001.
    return std::floor(r - f + 0.5) + f;
}

// --- State changes ------------------------------------------------------------------------

void CNMEAParser::Reset()
{
    CGlobalLock lock;
    IGPSClient* client = m_pClient.load();
    // The maximum speed, the remembered sentences and the satellites are left as they are.
    m_Speed.Reset();
    m_CalcSpeed.Reset();
    if (client) {
        client->NoFix();
        client->NoAltitude();
    }
    SetConnectionText(L"No");
    if (client)
        client->Status(gpsConnected);
    m_GPSTime.Reset();
    m_RawGPSTime.SetText(kNoValueText);
}

void CNMEAParser::SetDisabled()
{
    CGlobalLock lock;
    SetConnectionText(L"Disabled");
    if (IGPSClient* client = m_pClient.load())
        client->Status(gpsDisabled);
}

void CNMEAParser::SetPaused()
{
    CGlobalLock lock;
    SetConnectionText(L"Paused");
    m_GPSTime.Reset();
    m_RawGPSTime.SetText(kNoValueText);
    if (IGPSClient* client = m_pClient.load())
        client->Status(gpsPaused);
    // Drops a sentence cut off by the pause, so its start is not joined to the first bytes of the
    // next connection.
    m_bCollecting.store(false, std::memory_order_relaxed);
}

std::wstring CNMEAParser::GetDumpFile() const
{
    CGlobalLock lock;
    return m_DumpFile;
}

void CNMEAParser::SetDumpFile(const std::wstring& path)
{
    CGlobalLock lock;
    m_DumpFile = path;
    // Bytes buffered but not yet written are discarded, so data gathered for the previous file
    // does not end up in the new one.
    m_nDumpFill = 0;
}

void CNMEAParser::SetGPSTimeFromSystem()
{
    CGlobalLock lock;
    m_GPSTime.SetTime(platform::GetSystemTimeUtc());
}

platform::SetTimeResult CNMEAParser::SetSystemTimeFromGPS()
{
    CGlobalLock lock;
    platform::SystemTime gps;
    if (!m_GPSTime.GetTime(gps))
        return platform::SetTimeResult::Failed;
    // Starts from the current system time, so any field not overwritten below keeps a filled-in
    // value.
    platform::SystemTime now = platform::GetSystemTimeUtc();
    now.year = gps.year;
    now.month = gps.month;
    now.day = gps.day;
    now.hour = gps.hour;
    now.minute = gps.minute;
    now.second = gps.second;
    now.milliseconds = 0;
    return platform::SetSystemTimeUtc(now);
}

// --- Sentences and satellites -------------------------------------------------------------

void CNMEAParser::ListSentences(IListAcceptor& list) const
{
    CGlobalLock lock;
    for (const auto& [kind, text] : m_LastSentences)
        list.AddItem(Widen(text).c_str(), 0);
}

bool CNMEAParser::SaveSentences(const std::wstring& path, std::wstring& error) const
{
    std::string text;
    {
        // Only the copying is done under the lock; the file work follows without it, so a slow
        // disk does not hold up the GPS thread.
        CGlobalLock lock;
        for (const auto& [kind, sentence] : m_LastSentences)
            text += sentence + "\n";
    }
    if (platform::CheckRegularFile(path, error) == platform::FileCheck::Refused)
        return false;
    error.clear();
    platform::CAtomicFile file;
    std::wstring reason;
    // The steps stop at the first failure, so the reason reported is that step's.
    if (!file.Open(path, reason, platform::CAtomicFile::PrivateNewFile) || !file.Write(text, reason) ||
        !file.Commit(reason)) {
        error = path + L": " + reason;
        return false;
    }
    return true;
}

size_t CNMEAParser::GetSentenceKindCount() const
{
    CGlobalLock lock;
    return m_LastSentences.size();
}

int CNMEAParser::GetSatellitesInView() const
{
    CGlobalLock lock;
    int n = 0;
    // Adds up the groups in the order GetSignalStrength walks them, so its valid indexes run from
    // 0 to this sum minus 1.
    for (const SatelliteGroup& g : m_Satellites)
        n += g.inView;
    return n;
}

int CNMEAParser::GetSignalStrength(int index) const
{
    CGlobalLock lock;
    // The index runs through the groups as one list: with 8 satellites in the first group and 6 in
    // the second, index 10 is number 2 of the second. A satellite without a stored strength, or an
    // index past the end, gives 0.
    for (const SatelliteGroup& g : m_Satellites) {
        if (index < g.inView) {
            auto it = g.snr.find(index);
            return it == g.snr.end() ? 0 : it->second;
        }
        index -= g.inView;
    }
    return 0;
}
