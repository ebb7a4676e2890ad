// A temporary folder for one test, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The object owns its folder, so copying is deleted: two owners would remove the same one.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tolmo-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs a modifiable buffer.
        // On failure path_ stays empty and the destructor removes nothing.
        if (::mkdtemp(tmpl.data()))
            path_ = tmpl;
    }
    ~TempDir()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder while it lives.
class TempHome {
public:
    TempHome()
    {
        // Saving comes before the first setenv, or the old values would be lost.
        save("HOME", home_);
        save("XDG_CONFIG_HOME", config_);
        save("XDG_DOCUMENTS_DIR", docs_);
        std::filesystem::create_directories(dir_.path() / ".config");
        ::setenv("HOME", dir_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_.path() / ".config").c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    ~TempHome()
    {
        restore("HOME", home_);
        restore("XDG_CONFIG_HOME", config_);
        restore("XDG_DOCUMENTS_DIR", docs_);
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    // Keeps an unset variable apart from one set to an empty text.
    struct Saved { bool set = false; std::string value; };
    static void save(const char* name, Saved& s)
    {
        if (const char* v = std::getenv(name)) { s.set = true; s.value = v; }
    }
    static void restore(const char* name, const Saved& s)
    {
        if (s.set) ::setenv(name, s.value.c_str(), 1); else ::unsetenv(name);
    }
    // Destroyed after the destructor body, so the variables are restored before the folder goes.
    TempDir dir_;
    Saved home_, config_, docs_;
};
