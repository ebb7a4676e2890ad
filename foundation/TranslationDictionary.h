// The program-wide dictionary of translations of user-visible texts, loaded from a .qxl file
// (UTF-16LE, one "[source][translation]" pair per line). `Translate` returns the translation of
// a text, or the text itself when there is none.
//
// The dictionary is created by the application object's constructor
// (CreateTranslationDictionary(GetTranslationDictionary())), filled once during its
// initialisation before any other thread starts, and destroyed by its destructor. Being
// read-only afterwards, it is read from every thread without a lock.
#pragma once

#include <map>
#include <string>

class CTranslationDictionary {
public:
    // Adds the entries of a translation file; a file that cannot be opened adds nothing.
    void Load(const std::wstring& path);
    // The translation of exactly `text`, or null.
    const std::wstring* Find(const std::wstring& text) const;
    void Set(const std::wstring& source, const std::wstring& translation) { m_Map[source] = translation; }
    void Clear() { m_Map.clear(); }
    size_t Size() const { return m_Map.size(); }

private:
    std::map<std::wstring, std::wstring> m_Map;
};

// Only the first 100000 UTF-16 code units of a translation file are read.
constexpr size_t kMaxTranslationUnits = 100000;

void CreateTranslationDictionary(CTranslationDictionary** holder);
void DestroyTranslationDictionary(CTranslationDictionary** holder);
void LoadTranslationFile(CTranslationDictionary** holder, const std::wstring& path);

// The stored translation of `text` when there is one, else `text` itself. The result lives as
// long as the dictionary (or the argument); use it at once or copy it.
const wchar_t* Translate(CTranslationDictionary** holder, const wchar_t* text);

// The process-wide holder of the dictionary.
CTranslationDictionary** GetTranslationDictionary();

// True when `translation` has the same conversions as `source` (same argument
// kinds in the same order, "%%" aside), so that one argument list can fill both.
bool SameFormatArguments(const std::wstring& source, const std::wstring& translation);
