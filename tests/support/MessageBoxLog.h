// Answers every message box of its lifetime with Ok and keeps each as "caption | text"
// with its type.
#pragma once

#include "platform/controls/MessageBox.h"

#include <string>
#include <vector>

class MessageBoxLog {
public:
    MessageBoxLog()
    {
        m_Old = platform::SetMessageBoxHandler([this](const std::wstring& text, const std::wstring& caption, unsigned type) {
            boxes.push_back(caption + L" | " + text);
            types.push_back(type);
            return platform::IDOK;
        });
    }
    ~MessageBoxLog() { platform::SetMessageBoxHandler(m_Old); }
    MessageBoxLog(const MessageBoxLog&) = delete;
    MessageBoxLog& operator=(const MessageBoxLog&) = delete;
    std::vector<std::wstring> boxes;
    std::vector<unsigned> types;

private:
    platform::MessageBoxHandler m_Old;
};
