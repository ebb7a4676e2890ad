/*
 * Keeps the state and the last paint step that the concrete monitors share, and passes their
 * failure messages to one process-wide handler. A monitor builds its value text and hands it to
 * PaintText, which compares it with the text painted before and tells the painter whether it
 * differs. The handler is guarded by its own mutex, separate from the global lock.
 */
#include "display/Monitor.h"

#include "foundation/GlobalLock.h"
#include "foundation/TextCodec.h"
#include "foundation/TranslationDictionary.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_MessageMutex;
CMonitorBase::MessageHandler g_MessageHandler;

} // namespace

// Written out because an atomic flag cannot be copied; its value is loaded instead.
CMonitorBase::CMonitorBase(const CMonitorBase& other)
    : IMonitor(other), m_Label(other.m_Label), m_Id(other.m_Id), m_bHasValue(other.m_bHasValue.load()),
      m_Bitmap(other.m_Bitmap), m_Current(other.m_Current), m_Previous(other.m_Previous)
{
}

CMonitorBase& CMonitorBase::operator=(const CMonitorBase& other)
{
    if (this != &other) {
        m_Label = other.m_Label;
        m_Id = other.m_Id;
        m_bHasValue.store(other.m_bHasValue.load());
        m_Bitmap = other.m_Bitmap;
        m_Current = other.m_Current;
        m_Previous = other.m_Previous;
    }
    return *this;
}

void CMonitorBase::SetName(const std::wstring& id)
{
    m_Id = id;
    m_Label = Translate(GetTranslationDictionary(), id.c_str());
}

void CMonitorBase::PaintText(IMonitorPainter& painter, const std::wstring& text)
{
    m_Current = text;
    const bool changed = m_Current != m_Previous;
    // m_Previous must still hold the old text when the comparison is made, so it is updated last.
    painter.PaintMonitor(m_Bitmap, m_Label.c_str(), m_Current.c_str(), changed);
    m_Previous = m_Current;
}

void CMonitorBase::SetMessageHandler(MessageHandler handler)
{
    std::lock_guard<std::mutex> lock(g_MessageMutex);
    g_MessageHandler = std::move(handler);
}

void CMonitorBase::ShowMessage(const std::wstring& text, const std::wstring& caption)
{
    // The handler is copied and then called with the mutex released, so a handler that itself
    // calls SetMessageHandler does not deadlock.
    MessageHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_MessageMutex);
        handler = g_MessageHandler;
    }
    if (handler)
        handler(text, caption);
    else
        std::fprintf(stderr, "%s: %s\n", WideToUtf8(caption).c_str(), WideToUtf8(text).c_str());
}
