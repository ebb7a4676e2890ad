// Makes sure only one instance of the program runs for a user. The first start holds a lock
// and listens on a local socket in a folder only that user can enter; a later start hands
// the paths of its command line over that socket to the first one and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::instance {

enum class Result {
    First,     // this is the only instance: it keeps the lock and receives later starts
    Activated, // another instance runs and was given the paths
    Failed,    // neither: the channel could not be made or the other instance did not answer
};

// The private folder of the channel: $XDG_RUNTIME_DIR when it is the user's own and closed to
// others, else a folder "tolmo-<uid>" of mode 0700 in the temporary folder. Empty when no such
// folder can be had (one of that name that belongs to somebody else, or that others may
// enter: what they may have put there cannot be trusted); why then says why, for the user.
std::string ChannelFolder(std::string* why = nullptr);

class CSingleInstance {
public:
    // name: the window class, which names the lock and the socket.
    explicit CSingleInstance(const std::wstring& name);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Tries up to five rounds, waiting up to 500 ms in each for a starting instance to
    // listen. Relative paths are made absolute first: the other instance runs elsewhere.
    // Once the paths are written whole to the running instance this start is done: that
    // instance takes them when it next looks, however busy it is now. A Qt application
    // object must exist.
    Result ActivatePreviousInstance(const std::vector<std::wstring>& paths);
    // After Failed: why, in words for the user.
    std::string GetError() const;

    // First instance: receiver runs on the user-interface thread with each list of paths
    // that a later start handed over (an empty list too: that start only asks to be shown).
    // Lists that came before a receiver was set are handed to it at once.
    void SetReceiver(std::function<void(const std::vector<std::wstring>&)> receiver);

    struct Impl;

private:
    std::unique_ptr<Impl> m_Impl;
};

} // namespace platform::instance
