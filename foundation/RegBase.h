// Settings objects: each holds one persistent setting in memory, bound to a value name under the
// application's registry key. `Init` reads the value once; when it is missing, the value of the
// same name followed by "Def" (a preset default that the program never writes) is read, and then
// the built-in default is used. `Set` writes the value back at once. Every operation runs under
// g_GlobalLock, so any thread may use them, also while it holds the lock.
#pragma once

#include "foundation/GeoPoint.h"
#include "foundation/GlobalLock.h"
#include "platform/Registry.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

using platform::HKEY;

// Base of all settings objects: the key (borrowed, never closed here) and the value name.
class CRegBase {
public:
    CRegBase() = default;
    CRegBase(const CRegBase&) = default;
    CRegBase& operator=(const CRegBase&) = default;
    virtual ~CRegBase() = default;

protected:
    HKEY m_hKey = nullptr;
    std::wstring m_Name;
};

// How a setting's type is kept as raw registry bytes: little-endian, as many bytes as the type
// occupies. Enumerations should have a fixed underlying type, so that any stored number is a
// valid value of them.
template <class T, class = void>
struct CRegBytes {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "no registry byte form for this type");
    static constexpr uint32_t Size = sizeof(T);
    using Unsigned = std::conditional_t<sizeof(T) == 1, uint8_t,
                     std::conditional_t<sizeof(T) == 2, uint16_t,
                     std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    static_assert(sizeof(Unsigned) == sizeof(T));

    static void Store(const T& value, uint8_t* out)
    {
        Unsigned u;
        if constexpr (std::is_same_v<T, bool>)
            u = value ? 1 : 0;
        else
            std::memcpy(&u, &value, sizeof u);
        for (uint32_t i = 0; i < Size; ++i)
            out[i] = static_cast<uint8_t>(u >> (8 * i));
    }
    static T Load(const uint8_t* in)
    {
        Unsigned u = 0;
        for (uint32_t i = 0; i < Size; ++i)
            u = static_cast<Unsigned>(u | (static_cast<Unsigned>(in[i]) << (8 * i)));
        if constexpr (std::is_same_v<T, bool>) {
            return u != 0; // any byte other than 0 is true
        } else {
            T value;
            std::memcpy(&value, &u, sizeof value);
            return value;
        }
    }
};

// A point is stored as 8 bytes: longitude, then latitude.
template <>
struct CRegBytes<GeoPoint> {
    static constexpr uint32_t Size = 8;
    static void Store(const GeoPoint& p, uint8_t* out)
    {
        CRegBytes<int32_t>::Store(p.lon, out);
        CRegBytes<int32_t>::Store(p.lat, out + 4);
    }
    static GeoPoint Load(const uint8_t* in) { return GeoPoint(CRegBytes<int32_t>::Load(in), CRegBytes<int32_t>::Load(in + 4)); }
};

// One value of type T. N is the registry type that `Set` writes: 3 (REG_BINARY, as many bytes as
// T occupies) or 4 (REG_DWORD, 4 bytes). The value is zero until `Init` runs.
template <class T, int N>
class CRegScalar : public CRegBase {
    static_assert(N == 3 || N == 4, "a scalar setting is REG_BINARY or REG_DWORD");
    static_assert(N != 4 || CRegBytes<T>::Size == 4, "a REG_DWORD setting holds 4 bytes");

public:
    // Reads the value: the plain name, else name + "Def", else `def`. Only a number's bytes
    // count as the value: binary or DWORD data of exactly the size of T. Anything else found
    // under a name (a text, a value cut short by a hand edit) is read as missing, so that it
    // neither becomes a wrong number nor is made permanent by the next Set. Never writes.
    void Init(HKEY key, const std::wstring& name, T def)
    {
        CGlobalLock lock;
        m_hKey = key;
        m_Name = name;
        std::array<uint8_t, CRegBytes<T>::Size> buffer{};
        if (Read(key, name, buffer) || Read(key, name + L"Def", buffer))
            m_Value = CRegBytes<T>::Load(buffer.data());
        else
            m_Value = def;
    }

    T Get() const
    {
        CGlobalLock lock;
        return m_Value;
    }

    // Stores the value and writes it. A failed write is ignored: the held value is the new one.
    void Set(T value)
    {
        CGlobalLock lock;
        m_Value = value;
        std::array<uint8_t, CRegBytes<T>::Size> buffer{};
        CRegBytes<T>::Store(value, buffer.data());
        platform::RegSetValue(m_hKey, m_Name, N == 4 ? platform::REG_DWORD : platform::REG_BINARY, buffer.data(),
                              CRegBytes<T>::Size);
    }

private:
    static bool Read(HKEY key, const std::wstring& name, std::array<uint8_t, CRegBytes<T>::Size>& buffer)
    {
        buffer.fill(0);
        uint32_t size = CRegBytes<T>::Size;
        uint32_t type = 0;
        if (platform::RegQueryValue(key, name, &type, buffer.data(), &size) != platform::ERROR_SUCCESS)
            return false;
        const bool numeric = type == platform::REG_BINARY || (type == platform::REG_DWORD && CRegBytes<T>::Size == 4);
        return numeric && size == CRegBytes<T>::Size;
    }

    T m_Value{};
};

// A text setting, written as REG_SZ (UTF-16, with its terminating zero). Empty until `Init`.
class CRegString : public CRegBase {
public:
    // Reads at most 1000 characters (2000 bytes) from the plain name, else from name + "Def";
    // when neither can be read the text stays as it was. A value that is no text (binary or
    // DWORD data) is read as missing.
    void Init(HKEY key, const std::wstring& name);
    std::wstring Get() const;
    void Set(const std::wstring& text);

private:
    std::wstring m_Text;
};
