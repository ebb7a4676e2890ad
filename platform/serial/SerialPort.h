// The serial port of a GPS receiver, read-only: a terminal device such as /dev/ttyUSB0,
// /dev/ttyACM0, /dev/ttyS0 or a Bluetooth serial link /dev/rfcomm0, opened raw and for this
// process alone. Reads wait as a serial port's read time-outs say: up to a total time for the
// first byte, then only as long as bytes keep coming.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::serial {

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for reading: raw 8-bit bytes, no echo, no line editing, modem lines
    // ignored, and never as the controlling terminal. False when the path cannot be opened,
    // is no terminal device, or another process holds the port.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    // The descriptor, -1 when closed (for the connection log).
    int GetHandle() const { return m_fd; }
    void Close();

    // The input speed in bits per second; false when the port is closed.
    bool GetBaudRate(unsigned& rate) const;
    // Sets both speeds; false (and the speed unchanged) when the port is closed or the rate is
    // not one that the system knows.
    bool SetBaudRate(unsigned rate);

    // A read returns when the buffer is full, when `intervalMs` pass after a byte without the
    // next one, or when `totalMs` have passed since it began (0 bytes then is no failure).
    void SetReadTimeouts(unsigned intervalMs, unsigned totalMs);

    // Reads up to `size` bytes into `buffer`; `count` gets the number read. False when the
    // port is closed or fails, also when the device went away (unplugged, hung up): such a
    // port stays failed until it is closed. When `cancel` becomes true the read returns within
    // a tenth of a second with what it has.
    bool Read(void* buffer, size_t size, size_t& count, const std::atomic<bool>* cancel = nullptr);
    // As Read, but returns as soon as bytes are there, with what the port holds (up to
    // `size`): it waits only for the first byte, up to the total time. A receiver that sends
    // without a pause longer than the interval (20 fixes a second) has each fix read when
    // it arrives, not in batches once the total time is over.
    bool ReadAvailable(void* buffer, size_t size, size_t& count, const std::atomic<bool>* cancel = nullptr);

private:
    bool DoRead(void* buffer, size_t size, size_t& count, const std::atomic<bool>* cancel, bool firstBytes);

    int m_fd = -1;
    unsigned m_IntervalMs = 50;
    unsigned m_TotalMs = 1000;
};

// The serial devices found in the folder (normally /dev): USB serial adapters (ttyUSB*), USB
// modems and receivers (ttyACM*), Bluetooth serial links (rfcomm*) and built-in ports (ttyS*),
// in that order, each group by its number. Only the devices present now are listed.
std::vector<std::string> ListSerialPorts(const std::string& folder = "/dev");

} // namespace platform::serial
