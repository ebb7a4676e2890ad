// A pseudo-terminal standing in for a serial GPS receiver: the program opens the slave by its
// name, the test writes to the master. Closing the master is the receiver unplugged.
#pragma once

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include <string>

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            name_ = name;
            // A writer must never hang on a full line while the program has the port closed.
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PseudoTerminal() { Unplug(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return !name_.empty(); }
    // The slave's device path, as the "Port" setting names it.
    const std::string& name() const { return name_; }
    // The test keeps a slave descriptor so that the terminal lives between the program's opens;
    // it also reads the line settings that the program made.
    int slave() const { return slave_; }

    // Waits up to two seconds for room on a full line; false when the bytes did not all go.
    bool Write(const std::string& bytes)
    {
        size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            return false;
        }
        return true;
    }

    // Sets the line's speed, as another program (or the last user) left it.
    void SetSpeed(speed_t speed)
    {
        termios tio{};
        ::tcgetattr(slave_, &tio);
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }

    // The input speed of the line, as a B* constant.
    speed_t Speed() const
    {
        termios tio{};
        ::tcgetattr(slave_, &tio);
        return ::cfgetispeed(&tio);
    }

    void Unplug()
    {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
        slave_ = master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};
