// The real program on Qt's VNC screen, driven as a person would: a click on the "Menu" soft
// key opens the main menu, and a termination signal while it is open ends the program with
// status 0 and the first start's settings in the file.
#include "foundation/RegBase.h"
#include "foundation/TextCodec.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Enough of the remote framebuffer protocol (version 3.3, raw pixels) to click and to see
// which parts of the screen change.
class CVncClient {
public:
    ~CVncClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Retries every 100 ms until waitMs has passed, because a freshly started server may not be
    // listening yet. The limit covers connecting only: once a connection is made, the result of
    // Handshake() is final, and its reads have timeouts of their own.
    bool Connect(int port, int waitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr {};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                return Handshake();
            ::close(fd_);
            // Marks the descriptor as closed, so that the destructor does not close it a second
            // time when every attempt fails.
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Sends three pointer events: button up at the target, left button down, button up. The pauses
    // let the program handle each state separately.
    void Click(int x, int y)
    {
        for (uint8_t mask : {0, 1, 0}) {
            // Coordinates go out high byte first: x = 360 becomes 1, 104, as 1 * 256 + 104 = 360.
            const uint8_t msg[6] = {5, mask, static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x),
                                    static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y)};
            Send(msg, sizeof msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Waits for an update of a rectangle that overlaps the area; false after waitMs.
    bool WaitForChangeIn(int left, int top, int right, int bottom, int waitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            RequestUpdate(true);
            std::vector<Box> boxes;
            // No update within 500 ms is not a failure here; the loop asks again until the
            // deadline.
            if (!ReadUpdate(boxes, 500))
                continue;
            // Edges that merely touch do not count: with right = 470, a box starting at x = 470 is
            // outside.
            for (const Box& b : boxes)
                if (b.x < right && b.x + b.w > left && b.y < bottom && b.y + b.h > top)
                    return true;
        }
        return false;
    }

    // Takes the whole screen once, so that later updates are changes.
    bool Settle()
    {
        RequestUpdate(false);
        std::vector<Box> boxes;
        return ReadUpdate(boxes, 5000);
    }

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    struct Box {
        int x, y, w, h;
    };

    // The order of the messages is fixed by the protocol. Answering with version 3.3 makes the
    // server pick the security type itself and send it as a four-byte number, instead of offering
    // a list.
    bool Handshake()
    {
        uint8_t version[12];
        if (!Receive(version, 12, 5000))
            return false;
        Send("RFB 003.003\n", 12);
        uint8_t security[4];
        if (!Receive(security, 4, 5000) || security[3] != 1) // none
            return false;
        const uint8_t shared = 1;
        Send(&shared, 1);
        uint8_t init[24];
        if (!Receive(init, 24, 5000))
            return false;
        width_ = init[0] << 8 | init[1];
        height_ = init[2] << 8 | init[3];
        // Bytes 4 to 19 hold the server's own pixel format, which is skipped because the client
        // sets one below. The name has to be read although nobody uses it, or its bytes would be
        // taken for the next message.
        const uint32_t nameLength = static_cast<uint32_t>(init[20]) << 24 | init[21] << 16 | init[22] << 8 | init[23];
        std::vector<uint8_t> name(nameLength);
        if (nameLength && !Receive(name.data(), nameLength, 5000))
            return false;
        // 32-bit true colour, as the server's pixels are read here (Qt's server wants a
        // format from the client before its first update).
        const uint8_t format[20] = {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
        Send(format, sizeof format);
        // Must agree with the 32 bits per pixel requested above; ReadUpdate() computes the length
        // of the pixel data from it.
        bytesPerPixel_ = 4;
        const uint8_t encodings[8] = {2, 0, 0, 1, 0, 0, 0, 0}; // raw only
        Send(encodings, sizeof encodings);
        return true;
    }

    void RequestUpdate(bool incremental)
    {
        const uint8_t msg[10] = {3, static_cast<uint8_t>(incremental ? 1 : 0), 0, 0, 0, 0,
                                 static_cast<uint8_t>(width_ >> 8), static_cast<uint8_t>(width_),
                                 static_cast<uint8_t>(height_ >> 8), static_cast<uint8_t>(height_)};
        Send(msg, sizeof msg);
    }

    // Reads messages until one screen update is complete and appends its rectangles to boxes.
    // waitMs limits only the wait for a message to begin; its remaining parts get 5 seconds per
    // wait. An unexpected message type gives false, since its length is unknown here and the
    // stream could not be followed further.
    bool ReadUpdate(std::vector<Box>& boxes, int waitMs)
    {
        for (;;) {
            uint8_t type;
            if (!Receive(&type, 1, waitMs))
                return false;
            if (type == 2) // bell
                continue;
            if (type == 3) { // cut text
                uint8_t head[7];
                if (!Receive(head, 7, 5000))
                    return false;
                // The first three bytes are padding and the next four the text length. The text is
                // read only to reach the next message.
                std::vector<uint8_t> text(static_cast<size_t>(head[3]) << 24 | head[4] << 16 | head[5] << 8 | head[6]);
                if (!text.empty() && !Receive(text.data(), text.size(), 5000))
                    return false;
                continue;
            }
            if (type != 0)
                return false;
            uint8_t head[3];
            if (!Receive(head, 3, 5000))
                return false;
            const int count = head[1] << 8 | head[2];
            for (int i = 0; i < count; ++i) {
                uint8_t r[12];
                // Any encoding other than 0 is refused, because the size computed below holds for
                // raw pixels only.
                if (!Receive(r, 12, 5000) || r[8] || r[9] || r[10] || r[11]) // raw
                    return false;
                const Box b{r[0] << 8 | r[1], r[2] << 8 | r[3], r[4] << 8 | r[5], r[6] << 8 | r[7]};
                // The pixels are read and dropped; only the position matters. A 10 x 10 rectangle
                // takes 10 * 10 * 4 = 400 bytes.
                std::vector<uint8_t> pixels(static_cast<size_t>(b.w) * b.h * bytesPerPixel_);
                if (!pixels.empty() && !Receive(pixels.data(), pixels.size(), 5000))
                    return false;
                boxes.push_back(b);
            }
            return true;
        }
    }

    // MSG_NOSIGNAL keeps a connection closed by the program from killing the test with SIGPIPE.
    void Send(const void* data, size_t size) { (void)!::send(fd_, data, size, MSG_NOSIGNAL); }

    // Collects exactly size bytes, as TCP may deliver a message in pieces. waitMs applies to each
    // wait, so the total can be longer. A timeout, an error or a closed connection gives false.
    bool Receive(void* data, size_t size, int waitMs)
    {
        auto* p = static_cast<uint8_t*>(data);
        size_t done = 0;
        while (done < size) {
            pollfd pfd {fd_, POLLIN, 0};
            if (::poll(&pfd, 1, waitMs) != 1)
                return false;
            const ssize_t n = ::recv(fd_, p + done, size - done, 0);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int fd_ = -1;
    int width_ = 0, height_ = 0, bytesPerPixel_ = 0;
};

// Binding to port 0 lets the system choose a port, which getsockname() then reports. The socket is
// closed so that the program can bind the port itself. Returns 0 on failure.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Decodes the "Monitors" value: for each cell, a four-byte little-endian count, then that many
// UTF-16 units. "Distance" takes 4 + 8 * 2 = 20 bytes. A missing key or value gives an empty list.
std::vector<std::wstring> StoredCells()
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key) !=
        platform::ERROR_SUCCESS)
        return {};
    uint32_t type = 0, size = 0;
    std::vector<std::wstring> cells;
    // The first query, without a buffer, only obtains the size.
    if (platform::RegQueryValue(key, L"Monitors", &type, nullptr, &size) == platform::ERROR_SUCCESS) {
        std::vector<uint8_t> data(size);
        platform::RegQueryValue(key, L"Monitors", &type, data.data(), &size);
        for (size_t off = 0; off + 4 <= data.size();) {
            const uint32_t n =
                data[off] | data[off + 1] << 8 | data[off + 2] << 16 | static_cast<uint32_t>(data[off + 3]) << 24;
            off += 4;
            // Widened before doubling, since a count of 0x80000000 would wrap to 0 in 32 bits. A
            // cut-off cell ends the loop and the earlier ones are kept.
            if (off + 2 * size_t{n} > data.size())
                break;
            std::u16string units;
            for (uint32_t i = 0; i < n; ++i, off += 2)
                units.push_back(static_cast<char16_t>(data[off] | data[off + 1] << 8));
            cells.push_back(Utf16ToWide(units));
        }
    }
    platform::RegCloseKey(key);
    return cells;
}

} // namespace

TEST(ExecutableShutdown, ATerminationSignalWithTheMainMenuOpenEndsCleanlyAndKeepsTheSettings)
{
    // Declared before the process, so that on an early return QProcess ends a running child before
    // these two are destroyed.
    TempHome home;
    app_test::RuntimeDir runtime;
    const int port = FreePort();
    ASSERT_GT(port, 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", QStringLiteral("vnc:size=480x640:port=%1").arg(port));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromStdString(TOLMO_BUILD_DIR "/app/tolmo"), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    CVncClient vnc;
    // waitForStarted() says only that the process runs, not that its screen accepts connections,
    // hence the long limit.
    ASSERT_TRUE(vnc.Connect(port, 30000)) << "no VNC screen";
    ASSERT_EQ(vnc.Width(), 480);
    // Must come before the click: the first full-screen update would otherwise overlap the menu
    // area and pass for a change.
    ASSERT_TRUE(vnc.Settle());
    // The right soft key, at the bottom right; its menu opens above it, over the map (the
    // monitor strip below changes every second by itself).
    vnc.Click(360, vnc.Height() - 8);
    // A failure here does not stop the test, so the shutdown is still checked.
    EXPECT_TRUE(vnc.WaitForChangeIn(250, 250, 470, 520, 10000)) << "the menu did not open";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    // A process killed by an unhandled SIGTERM would report CrashExit, so this shows that the
    // program ended by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    platform::RegShutdown();
    const std::vector<std::wstring> cells = StoredCells();
    // Stops the test on a wrong count, as front() and back() need a non-empty list.
    ASSERT_EQ(cells.size(), 30u);
    EXPECT_EQ(cells.front(), L"Distance");
    EXPECT_EQ(cells.back(), L"Daytime");
    platform::RegShutdown();
}

// A termination signal while a box of the start is open (before the main loop runs): the box
// closes unanswered, and the start ends as any other exit does, with status 0.
TEST(ExecutableShutdown, ATerminationSignalWhileABoxOfTheStartIsOpenEndsTheStartCleanly)
{
    TempHome home;
    app_test::RuntimeDir runtime;
    // An old tile cache in the raster map folder: the start asks whether to move it.
    TempDir maps;
    std::filesystem::create_directories(maps.path() / "zoom1");
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, L"Software\\Ostrand\\Corvexa", &key),
                  platform::ERROR_SUCCESS);
        CRegString folder;
        folder.Init(key, L"RasterMapFolder");
        folder.Set(platform::FromUtf8(maps.path().string()));
        platform::RegCloseKey(key);
        platform::RegShutdown();
    }
    const std::filesystem::path shot = home.path() / "shot.png";
    QProcessEnvironment env = app_test::ScreenshotEnvironment(shot);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromStdString(TOLMO_BUILD_DIR "/app/tolmo"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The instance's channel is made after the start took the signals: from then on the box
    // holds the start until it is answered.
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(run, nullptr);
    const auto start = std::chrono::steady_clock::now();
    bool channel = false;
    while (!channel && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(run, ec))
            channel = channel || entry.path().extension() == ".socket";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(channel);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The old cache was not moved: the question was not answered.
    EXPECT_TRUE(std::filesystem::exists(maps.path() / "zoom1"));
    // The start's settings reached the file, as at any other exit.
    platform::RegShutdown();
    EXPECT_EQ(StoredCells().size(), 30u);
    platform::RegShutdown();
}
