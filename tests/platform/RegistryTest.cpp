/*
 * Drives a registry kept in a text file through its calls, and checks both the values returned and
 * the text left on disk. Each test runs in a temporary home. RegShutdown plays the part of a
 * restart: it writes what is pending, and the next key opened reads the file again. Tests
 * therefore write values or plant a file, shut down, reopen the key without creating it, and
 * compare bytes. Two tests fork a child, one to exit normally and one to be killed while writing.
 */
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

const wchar_t* const kAppKey = L"Software\\Ostrand\\Corvexa";

using Bytes = std::vector<uint8_t>;

// Gives the bytes of a REG_SZ value: UTF-16 with the low byte first, then a two-byte zero. U+00E9
// becomes E9 00 00 00, and U+1F600 goes in as its two surrogates, 3D D8 00 DE.
Bytes Utf16z(const std::u16string& s)
{
    Bytes b;
    for (char16_t c : s) {
        b.push_back(static_cast<uint8_t>(c & 0xFF));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

// An open key that is closed at the end of the scope.
class Key {
public:
    // Keeps the result instead of asserting, since several tests expect the open to fail. With
    // create false a missing key is an error and is not quietly made.
    explicit Key(HKEY root = HKEY_CURRENT_USER, const std::wstring& sub = kAppKey, bool create = true)
    {
        result = create ? RegCreateKey(root, sub, &key) : RegOpenKey(root, sub, &key);
    }
    // A failed open leaves key null, and then there is nothing to close.
    ~Key()
    {
        if (key)
            RegCloseKey(key);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Lets a Key be passed straight to the registry calls, and also as the root of another Key.
    operator HKEY() const { return key; }

    HKEY key = nullptr;
    long result = 0;
};

struct Stored {
    // Starts as a failure, so a Stored that was never filled cannot pass for a success.
    long result = -1;
    uint32_t type = 0;
    Bytes data;
};

// Asks twice: with a null buffer for the type and size, then with a buffer of that size for the
// bytes. When the first call fails, its result is returned with no data.
Stored Read(HKEY key, const std::wstring& name)
{
    Stored s;
    uint32_t size = 0;
    s.result = RegQueryValue(key, name, &s.type, nullptr, &size);
    if (s.result != ERROR_SUCCESS)
        return s;
    s.data.resize(size);
    // For an empty value data() may be null, which makes this a second size query; that succeeds
    // as well.
    s.result = RegQueryValue(key, name, &s.type, s.data.data(), &size);
    s.data.resize(size);
    return s;
}

// A file that does not exist reads as an empty string, so a test may poll for text before the
// first write.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Makes the parent folders first, because a test may plant a file before the registry has written
// one. The stream closes on return, so the text is complete for the next reader.
void Spit(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

class Registry : public ::testing::Test {
protected:
    // Runs before home_ is destroyed, so pending changes are written while the temporary folder
    // still exists.
    void TearDown() override { RegShutdown(); }

    // Asked anew each time, because the path follows the environment.
    fs::path File() const { return RegistryFilePath(); }

    TempHome home_;
};

struct Sample {
    std::wstring name;
    uint32_t type;
    Bytes data;
};

// Values that are awkward to keep as text: empty data, a DWORD of two bytes, text without a
// terminator or with an odd byte count, a line break, half a surrogate pair, quotes and
// backslashes in a name, the unnamed value and a type given only by number. All must come back
// byte for byte with their type.
std::vector<Sample> Samples()
{
    Bytes big(300);
    // The product wraps at 256, so byte 37 is 259 - 256 = 3. As 7 is odd, the first 256 entries
    // hold every byte value once.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    return {
        {L"FollowGPS", REG_BINARY, {1}},
        {L"TrackStep", REG_BINARY, {10, 0, 0, 0}},
        {L"Center", REG_BINARY, {1, 2, 3, 4, 0xfb, 0xfc, 0xfd, 0xfe}},
        {L"Empty", REG_BINARY, {}},
        {L"ScaleD", REG_DWORD, {0x0a, 0, 0, 0x80}},
        {L"ShortDword", REG_DWORD, {1, 2}},
        {L"TranslationFile", REG_SZ, Utf16z(u"/home/a \"b\" \\c\\ caf\u00e9 \u65e5 \U0001F600.qxl")},
        {L"EmptyText", REG_SZ, Utf16z(u"")},
        {L"NoTerminator", REG_SZ, {'a', 0, 'b', 0}},
        {L"OddText", REG_SZ, {'a', 0, 'b'}},
        {L"LineBreak", REG_SZ, Utf16z(u"one\ntwo")},
        {L"LoneSurrogate", REG_SZ, {0x00, 0xD8, 'x', 0, 0, 0}},
        {L"Hide cache tiles", REG_BINARY, {0}},
        {L"Quote\"And\\Slash", REG_BINARY, {2}},
        {L"", REG_SZ, Utf16z(u"unnamed")},
        {L"Multi", 7, {'a', 0, 0, 0, 0, 0}},
        {L"Atlas", REG_BINARY, big},
    };
}

// A failed ASSERT leaves only this function: the remaining samples are skipped, but the calling
// test goes on.
void ExpectSamples(HKEY key)
{
    for (const Sample& s : Samples()) {
        Stored got = Read(key, s.name);
        ASSERT_EQ(got.result, ERROR_SUCCESS) << platform::ToUtf8(s.name);
        EXPECT_EQ(got.type, s.type) << platform::ToUtf8(s.name);
        EXPECT_EQ(got.data, s.data) << platform::ToUtf8(s.name);
    }
}

} // namespace

TEST_F(Registry, ValuesComeBackWithTheirBytesAndTypesAfterAReload)
{
    {
        Key key;
        ASSERT_EQ(key.result, ERROR_SUCCESS);
        for (const Sample& s : Samples())
            ASSERT_EQ(RegSetValue(key, s.name, s.type, s.data.data(), static_cast<uint32_t>(s.data.size())),
                      ERROR_SUCCESS);
        // Checked before the reload too, which tells a fault in memory from one in the file.
        ExpectSamples(key);
    }
    RegShutdown(); // as at exit: everything reaches the file, and is read again below
    Key key(HKEY_CURRENT_USER, kAppKey, false);
    ASSERT_EQ(key.result, ERROR_SUCCESS);
    ExpectSamples(key);
}

TEST_F(Registry, NextProcessReadsWhatOneProcessWrote)
{
    // fork copies the memory but only the calling thread, so the store is shut down first and the
    // child starts from the file.
    RegShutdown();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Key key;
        for (const Sample& s : Samples())
            RegSetValue(key, s.name, s.type, s.data.data(), static_cast<uint32_t>(s.data.size()));
        // std::exit does not destroy local objects, so ~Key would not run; the key is closed by
        // hand.
        RegCloseKey(key.key);
        key.key = nullptr;
        std::exit(0); // no explicit flush: the exit handler writes the file
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit status, so this comes before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    Key key(HKEY_CURRENT_USER, kAppKey, false);
    ASSERT_EQ(key.result, ERROR_SUCCESS);
    ExpectSamples(key);
}

TEST_F(Registry, FileIsPlainRegedit4TextWithMode0600)
{
    {
        Key key;
        uint32_t ten = 10;
        const uint8_t flag = 1;
        const Bytes text = Utf16z(u"C:\\maps \"x\" \u00e9");
        RegSetValue(key, L"TrackStep", REG_DWORD, &ten, 4);
        RegSetValue(key, L"FollowGPS", REG_BINARY, &flag, 1);
        RegSetValue(key, L"Path", REG_SZ, text.data(), static_cast<uint32_t>(text.size()));
        RegSetValue(key, L"", REG_SZ, text.data(), static_cast<uint32_t>(text.size()));
        // Writes at once, while the key is still open.
        RegFlush();
    }
    // The values were set in another order: the file sorts them by name, with the unnamed one
    // first as @. Backslashes and quotes are escaped, the terminator is left out, and U+00E9
    // stands as its two UTF-8 bytes.
    EXPECT_EQ(Slurp(File()), "REGEDIT4\n"
                             "\n"
                             "[HKEY_CURRENT_USER\\Software\\Ostrand\\Corvexa]\n"
                             "@=\"C:\\\\maps \\\"x\\\" \xC3\xA9\"\n"
                             "\"FollowGPS\"=hex:01\n"
                             "\"Path\"=\"C:\\\\maps \\\"x\\\" \xC3\xA9\"\n"
                             "\"TrackStep\"=dword:0000000a\n");
    struct stat st;
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& entry : fs::directory_iterator(File().parent_path()))
        EXPECT_EQ(entry.path().filename(), "registry.reg"); // no temporary file left behind
}

TEST_F(Registry, HandEditedFileWithBrokenLines)
{
    // A broken line costs only itself; good lines before and after it still count. TooLong has
    // nine hex digits where a DWORD holds eight. A backslash at the end of a hex line carries the
    // value on to the next line.
    Spit(File(), "REGEDIT4\r\n"
                 "; edited by hand\r\n"
                 "\"Orphan\"=dword:00000001\r\n" // before any key: skipped
                 "[HKEY_CURRENT_USER\\Software\\Ostrand\\Corvexa]\r\n"
                 "\"Good\"=dword:0000002a\r\n"
                 "\"BadDword\"=dword:zz\r\n"
                 "\"TooLong\"=dword:123456789\r\n"
                 "\"Open\"=\"no closing quote\r\n"
                 "garbage line\r\n"
                 "\"BadHex\"=hex:01,0g\r\n"
                 "\"TrailingComma\"=hex:01,\r\n"
                 "\"Deleted\"=-\r\n"
                 "  \"Spaced\" = \"C:\\maps\\a.img\"  \r\n" // a lone backslash is kept
                 "\"Wrapped\"=hex:01,02,\\\r\n"
                 "  03,04\r\n"
                 "\"Typed\"=hex(b):01,02,03,04,05,06,07,08\r\n"
                 "\"NoBytes\"=hex:\r\n"
                 "\"Latin\"=\"\xFFok\"\r\n" // not UTF-8: the byte becomes U+FFFD
                 "[HKEY_LOCAL_MACHINE\\System\\State\\Phone]\r\n"
                 "\"Status\"=dword:00000200\r\n"
                 "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
                 "\"InDeleted\"=dword:00000001\r\n"
                 "[HKEY_CURRENT_USER\\Software\\Ostrand\\Corvexa]\r\n"
                 "\"Again\"=hex:ff\r\n");
    {
        Key key(HKEY_CURRENT_USER, kAppKey, false);
        ASSERT_EQ(key.result, ERROR_SUCCESS);
        EXPECT_EQ(Read(key, L"Good").data, (Bytes{42, 0, 0, 0}));
        // Status belongs to another key and InDeleted to a section marked for deletion, so neither
        // may turn up under this key.
        for (const wchar_t* name : {L"Orphan", L"BadDword", L"TooLong", L"Open", L"BadHex", L"TrailingComma",
                                    L"Deleted", L"Status", L"InDeleted"})
            EXPECT_EQ(Read(key, name).result, ERROR_FILE_NOT_FOUND) << platform::ToUtf8(name);
        EXPECT_EQ(Read(key, L"Spaced").data, Utf16z(u"C:\\maps\\a.img"));
        EXPECT_EQ(Read(key, L"Wrapped").data, (Bytes{1, 2, 3, 4}));
        Stored typed = Read(key, L"Typed");
        // The number in hex(b) is itself hexadecimal, so the type is 11.
        EXPECT_EQ(typed.type, 11u);
        EXPECT_EQ(typed.data.size(), 8u);
        // "hex:" with nothing after it is a present but empty value, unlike "hex:01," which is
        // broken.
        EXPECT_EQ(Read(key, L"NoBytes").result, ERROR_SUCCESS);
        EXPECT_TRUE(Read(key, L"NoBytes").data.empty());
        EXPECT_EQ(Read(key, L"Latin").data, Utf16z(u"\uFFFDok"));
        // The same section appears twice in the file, and the second adds to the first instead of
        // replacing it.
        EXPECT_EQ(Read(key, L"Again").data, Bytes{0xff});
        // The file does hold this section, yet keys of the local machine still cannot be opened.
        Key phone(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", false);
        EXPECT_EQ(phone.result, ERROR_FILE_NOT_FOUND);

        const uint8_t one = 1;
        // One change is enough to have the whole file written again at the shutdown.
        RegSetValue(key, L"New", REG_BINARY, &one, 1);
    }
    RegShutdown();
    std::string text = Slurp(File());
    // Lines that could not be read are gone after the rewrite, while the good values stay.
    EXPECT_EQ(text.find("garbage"), std::string::npos);
    EXPECT_EQ(text.find("BadHex"), std::string::npos);
    Key key(HKEY_CURRENT_USER, kAppKey, false);
    EXPECT_EQ(Read(key, L"Good").data, (Bytes{42, 0, 0, 0}));
    EXPECT_EQ(Read(key, L"Wrapped").data, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Read(key, L"New").data, Bytes{1});
}

// A file cut anywhere (a copy made mid-write by another tool, a full disk) still gives every
// value whose line is complete, and never anything wrong.
TEST_F(Registry, CutFileKeepsEveryCompleteLine)
{
    {
        Key key;
        for (const Sample& s : Samples())
            RegSetValue(key, s.name, s.type, s.data.data(), static_cast<uint32_t>(s.data.size()));
    }
    RegShutdown();
    const std::string whole = Slurp(File());
    // Runs from an empty file up to and including the whole one.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        Spit(File(), whole.substr(0, cut));
        // While the cut falls before the end of the key's line this may fail; key is then null and
        // each Read below reports an error.
        Key key(HKEY_CURRENT_USER, kAppKey, false);
        for (const Sample& s : Samples()) {
            Stored got = Read(key, s.name);
            // A missing value is accepted, but one that is found must be exact, so half a value
            // may not be returned.
            if (got.result == ERROR_SUCCESS) {
                EXPECT_EQ(got.type, s.type) << "cut " << cut;
                EXPECT_EQ(got.data, s.data) << "cut " << cut;
            }
        }
        const size_t lineEnd = whole.find('\n', whole.find("\"TrackStep\""));
        // A line counts only with its newline. If that is at index 50, a cut of 50 leaves it out
        // and the value is missing; a cut of 51 keeps both.
        EXPECT_EQ(Read(key, L"TrackStep").result == ERROR_SUCCESS, cut > lineEnd) << "cut " << cut;
        // Without this the next round would be answered from memory and not from the newly cut
        // file.
        RegShutdown();
    }
}

TEST_F(Registry, QueryRulesForBuffersAndMissingValues)
{
    Key key;
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RegSetValue(key, L"Point", REG_BINARY, eight, 8);

    uint8_t buf[16] = {};
    uint32_t type = 0, size = 4;
    // A buffer of 4 for 8 bytes fails, but size and type are still filled in, so the caller can
    // retry with enough room.
    EXPECT_EQ(RegQueryValue(key, L"Point", &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, REG_BINARY);

    // Size goes in as the room in the buffer and comes out as the length of the value, so it is
    // set again before the next call.
    size = sizeof buf;
    EXPECT_EQ(RegQueryValue(key, L"Point", nullptr, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(buf[7], 8);

    type = 0;
    size = 0;
    EXPECT_EQ(RegQueryValue(key, L"point", &type, nullptr, &size), ERROR_SUCCESS); // names ignore case
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 8u);

    size = sizeof buf;
    EXPECT_EQ(RegQueryValue(key, L"Missing", &type, buf, &size), ERROR_FILE_NOT_FOUND);
    // The unnamed value is missing like any other until it is set.
    EXPECT_EQ(RegQueryValue(key, L"", &type, buf, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValue(key, L"Point", &type, buf, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValue(nullptr, L"Point", &type, buf, &size), ERROR_INVALID_HANDLE);
    // The file keeps one entry to a line, so a line break in a name is refused.
    EXPECT_EQ(RegSetValue(key, L"Bad\nName", REG_BINARY, eight, 1), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, KeysOpenOnlyUnderTheCurrentUser)
{
    {
        // Has to come before the key is created below, or it would be found.
        Key missing(HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", false);
        EXPECT_EQ(missing.result, ERROR_FILE_NOT_FOUND);
    }
    Key created;
    EXPECT_EQ(created.result, ERROR_SUCCESS);
    // Creating the full path made its parents as well, and key names ignore case.
    Key parent(HKEY_CURRENT_USER, L"software\\ostrand", false);
    EXPECT_EQ(parent.result, ERROR_SUCCESS);
    // The name is taken relative to the open parent.
    Key child(parent, L"CORVEXA", false);
    ASSERT_EQ(child.result, ERROR_SUCCESS);
    const uint8_t b = 5;
    RegSetValue(child, L"X", REG_BINARY, &b, 1);
    // Written through child and read through created: both handles reach the same key.
    EXPECT_EQ(Read(created, L"X").data, Bytes{5});

    Key phone(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", false);
    EXPECT_EQ(phone.result, ERROR_FILE_NOT_FOUND);
    Key classes(HKEY_CLASSES_ROOT, L".img", true);
    EXPECT_EQ(classes.result, ERROR_ACCESS_DENIED);
    uint32_t size = 0;
    // A root can be queried directly without being opened; here it simply has no such value.
    EXPECT_EQ(RegQueryValue(HKEY_LOCAL_MACHINE, L"Status", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, WritesAreCoalescedAndReachTheFileSoon)
{
    Key key;
    const unsigned before = RegistryFileWrites();
    for (uint32_t i = 0; i < 200; ++i)
        RegSetValue(key, L"Counter", REG_DWORD, &i, 4);
    // The last value set is 199, or 0xc7. The loop polls for up to ten seconds, and the check
    // after it tells success from a timeout.
    const auto start = std::chrono::steady_clock::now();
    while (Slurp(File()).find("\"Counter\"=dword:000000c7") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(Slurp(File()).find("\"Counter\"=dword:000000c7"), std::string::npos);
    // 200 changes may cost at most two writes; the count is a difference because earlier tests in
    // the process may have written too.
    EXPECT_LE(RegistryFileWrites() - before, 2u);
}

TEST_F(Registry, StoreFollowsTheConfigFolderAndKeepsTheOldFilesChanges)
{
    // Kept now, because RegistryFilePath answers with the new folder once the second home is set
    // up.
    const std::string first = RegistryFilePath();
    {
        Key key;
        const uint8_t b = 1;
        RegSetValue(key, L"A", REG_BINARY, &b, 1);
    }
    TempHome other; // points XDG_CONFIG_HOME elsewhere
    {
        Key key(HKEY_CURRENT_USER, kAppKey, false);
        // Opening a key notices the new folder: the value from the old store must not show here,
        // and the change still pending has to reach the old file.
        EXPECT_EQ(key.result, ERROR_FILE_NOT_FOUND);
    }
    EXPECT_NE(Slurp(first).find("\"A\"=hex:01"), std::string::npos);
    // Shuts down while the second home still exists; it is removed when the test body ends, before
    // TearDown.
    RegShutdown();
}

// The writer is killed at random moments while it rewrites a large file again and again: the
// file that is left is always one whole earlier version.
TEST_F(Registry, FileSurvivesAProcessKilledWhileWriting)
{
    RegShutdown();
    for (int round = 0; round < 12; ++round) {
        // The child writes one byte after its first flush, so the parent kills it only once a
        // complete file exists.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            Key key;
            std::string filler(20000, 'x');
            for (uint32_t i = 0;; ++i) {
                std::u16string text = std::u16string(u"v") + static_cast<char16_t>(u'0' + i % 10);
                Bytes t = Utf16z(text + std::u16string(filler.begin(), filler.end()));
                // Counter, Text and Check all carry the same i, with Check set last. A file that
                // mixed two versions would show values that disagree.
                RegSetValue(key, L"Counter", REG_DWORD, &i, 4);
                RegSetValue(key, L"Text", REG_SZ, t.data(), static_cast<uint32_t>(t.size()));
                RegSetValue(key, L"Check", REG_DWORD, &i, 4);
                RegFlush();
                if (i == 0 && ::write(ready[1], "r", 1) != 1)
                    ::_exit(2);
            }
        }
        ::close(ready[1]);
        char c;
        // If the child dies early, the pipe closes and read returns 0, so the test fails here
        // instead of hanging.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        // From 300 microseconds in the first round to 8000 in the last, so the kill lands at
        // different points of a write.
        std::this_thread::sleep_for(std::chrono::microseconds(700 * round + 300));
        ::kill(pid, SIGKILL);
        int status = 0;
        // Makes sure the writer is gone before its file is read.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        Key key(HKEY_CURRENT_USER, kAppKey, false);
        ASSERT_EQ(key.result, ERROR_SUCCESS) << "round " << round;
        Stored counter = Read(key, L"Counter"), check = Read(key, L"Check"), text = Read(key, L"Text");
        ASSERT_EQ(counter.result, ERROR_SUCCESS) << "round " << round;
        ASSERT_EQ(check.data, counter.data) << "round " << round;
        // "v", one digit and 20000 fillers make 20002 characters; with the terminator, at two
        // bytes each, 40006 bytes.
        ASSERT_EQ(text.data.size(), (20002u + 1) * 2) << "round " << round;
        const uint32_t n = counter.data[0] | counter.data[1] << 8 | counter.data[2] << 16 | uint32_t(counter.data[3]) << 24;
        // Bytes 0 and 1 hold the "v", so byte 2 is the low byte of the digit, which must match the
        // counter.
        EXPECT_EQ(text.data[2], '0' + n % 10) << "round " << round;
        struct stat st;
        ASSERT_EQ(::stat(File().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        RegShutdown();
    }
    // A temporary file left by a killed writer does not disturb the next one, and is removed
    // once it is old enough not to belong to a running writer.
    Spit(File().string() + ".tmp.AbCdEf", "REGEDIT4\n");
    // Makes every leftover an hour old, those of the killed writers included, because cleaning up
    // goes by age.
    for (const auto& entry : fs::directory_iterator(File().parent_path()))
        if (entry.path() != File())
            fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    {
        // Opening the key is what triggers the removal; nothing has been written yet when the
        // folder is listed.
        Key key;
        for (const auto& entry : fs::directory_iterator(File().parent_path()))
            EXPECT_EQ(entry.path(), File());
        const uint8_t b = 9;
        RegSetValue(key, L"After", REG_BINARY, &b, 1);
    }
    RegShutdown();
    Key key(HKEY_CURRENT_USER, kAppKey, false);
    EXPECT_EQ(Read(key, L"After").data, Bytes{9});
}

// Random text made of the file's own punctuation never crashes the reader, and whatever it
// reads is written back as a file that reads the same.
TEST_F(Registry, RandomFilesReadSafelyAndRoundTrip)
{
    // A fixed seed gives the same texts on each run, so a failing round can be repeated.
    uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short cycle, so the upper half is used.
        return seed >> 16;
    };
    const std::string pieces[] = {"\n", "\r\n", "[HKEY_CURRENT_USER\\Software\\Ostrand\\Corvexa]", "[", "]",
                                  "\"", "\\", "=", "@", "dword:", "hex:", "hex(7):", "0a", ",", "\\\n  ", "ff",
                                  "x", " ", ";", "\xC3", "-"};
    for (int round = 0; round < 300; ++round) {
        std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Ostrand\\Corvexa]\n";
        const size_t count = next() % 120;
        for (size_t i = 0; i < count; ++i)
            text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
        // Ends the last line, since an unfinished one would not count.
        text += "\n";
        Spit(File(), text);
        {
            Key key(HKEY_CURRENT_USER, kAppKey, false);
            // The key's header always opens the text, so the key exists whatever junk follows.
            ASSERT_EQ(key.result, ERROR_SUCCESS);
            uint32_t one = 1;
            RegSetValue(key, L"Marker", REG_DWORD, &one, 4); // forces a rewrite
        }
        RegShutdown();
        const std::string written = Slurp(File());
        RegShutdown();
        Spit(File(), written);
        {
            Key key(HKEY_CURRENT_USER, kAppKey, false);
            ASSERT_EQ(key.result, ERROR_SUCCESS);
            EXPECT_EQ(Read(key, L"Marker").data, (Bytes{1, 0, 0, 0}));
            // Changes Marker and then sets it back, so the store has something to write but ends
            // with the same contents.
            RegSetValue(key, L"Marker", REG_DWORD, &round, 4);
            uint32_t one = 1;
            RegSetValue(key, L"Marker", REG_DWORD, &one, 4);
        }
        RegShutdown();
        // The first rewrite may drop junk, but a second must reproduce it exactly.
        EXPECT_EQ(Slurp(File()), written) << "round " << round;
    }
}
