// The file under the GPX and OpenStreetMap writers: UTF-8 text that goes to a temporary file and
// replaces the target only when everything was written. A failed write is remembered with the
// system's reason; later writes are dropped and Finish reports it. Failures throw CGPXFile::Error.
#pragma once

#include "platform/AtomicFile.h"

#include <string>

class CXmlFileSink {
public:
    // Throws CGPXFile::Error("Error while opening file: " and the system's reason) when the file
    // cannot be created.
    void Open(const std::wstring& path);
    bool IsOpen() const { return m_File.IsOpen(); }
    void Write(const std::wstring& text);
    // Puts the file in place of the target. Throws CGPXFile::Error ("Error while writing file"
    // and the reason) when a write or the replacement failed; the target then is as it was.
    void Finish();

private:
    platform::CAtomicFile m_File;
    bool m_bFailed = false;
    std::wstring m_WriteError; // the system's reason of the first failed write
};
