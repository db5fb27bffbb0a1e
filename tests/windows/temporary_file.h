// A file in the temporary folder for the Windows tests, deleted when the
// object goes.
#pragma once

#include <windows.h>

#include <string>

// Makes a uniquely named file in the temporary folder, fills it with the given bytes and deletes
// it by name at the end. The object keeps only the path, so every open gives a new handle that the
// caller has to close. Copying is deleted so that no two objects delete the same file.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& contents = "") {
        char folder[MAX_PATH] = {};
        char path[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        // With 0 as its number the call picks a free name and creates the file, which lets open()
        // use OPEN_EXISTING.
        GetTempFileNameA(folder, "tou", 0, path);
        path_ = path;
        const HANDLE file = open(GENERIC_WRITE);
        DWORD written = 0;
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
        CloseHandle(file);
    }
    ~TemporaryFile() { DeleteFileA(path_.c_str()); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // inheritable: for a child process's standard handles.
    HANDLE open(DWORD access, bool inheritable = false) const {
        SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, inheritable ? TRUE : FALSE};
        // Sharing covers reads and writes but not deletion, so a handle still open here makes the
        // destructor's DeleteFileA fail.
        return CreateFileA(path_.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    std::string contents() const {
        const HANDLE file = open(GENERIC_READ);
        std::string all;
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) all.append(chunk, got);
        CloseHandle(file);
        return all;
    }

private:
    std::string path_;
};
