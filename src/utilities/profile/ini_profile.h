#pragma once
// SDKIniFile reads and writes one ini profile: a text file of "[section]"
// headers and "key=value" entries, with comment lines beginning with "#",
// "!" or ";".
//
// The file is opened anew for every call, so each call sees the file as it
// is on disk; nothing of its contents is kept. Values are expanded when read:
// "%NAME%" is replaced by the environment variable NAME, then text between
// two backquotes is run as a shell command and replaced by its output (a
// backslash escapes the next character). Text taken from the environment is
// never run as a command. Writing replaces the file atomically through a
// temporary file beside it.
//
// A profile object is used by one thread at a time. The status records the
// reason of the last failure (1 file cannot be opened, 2 no such section,
// 3 no such key, 4 bad line, value too long or refused text, 5 the new
// profile cannot be written); successful calls leave it as it was.

#include "platform/export.h"
#include "utilities/containers/hash_table.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <iosfwd>
#include <string>

class OMBX_EXPORT SDKIniFile {
public:
    // No file, status 0; SetFile must follow.
    SDKIniFile();
    // SetFile(path); throws KVATUException (code 1, level INFORMATION) with
    // the reason when the file cannot be found.
    explicit SDKIniFile(const char* path);
    virtual ~SDKIniFile();

    // Looks for path under the current directory first, then as given.
    // True when found; otherwise status 1 and the file name is unchanged.
    bool SetFile(const char* path);
    // The file found by SetFile; "" when none.
    const char* GetName() const;
    // The reason of the last failure recorded; 0 when none was.
    int GetStatus() const;

    // The expanded value with trailing blanks removed, or defaultValue when
    // the key cannot be read, copied into buffer: at most length bytes, the
    // text cut to length - 1 characters and zero-terminated. Throws
    // KVATUException (code = status, level INFORMATION) when the key cannot
    // be read and defaultValue is null.
    void GetProfString(const char* section, const char* key, const char* defaultValue, char* buffer, int length);
    // out = the value's decimal reading, or defaultValue when the key cannot
    // be read. Throws KVATUException when the value begins with a letter, or
    // when the key cannot be read and defaultValue is 0.
    void GetProfInt(const char* section, const char* key, int defaultValue, int& out);

    // Never throw: false (out = defaultValue) when the key cannot be read.
    // A value without a leading number leaves out at the default.
    bool GetProfInt(int& out, const KVATUString& section, const KVATUString& key, int defaultValue);
    bool GetProfInt(unsigned int& out, const KVATUString& section, const KVATUString& key, unsigned int defaultValue);
    bool getProfInt(int& out, const std::string& section, const std::string& key, int defaultValue);
    bool getProfInt(unsigned int& out, const std::string& section, const std::string& key, unsigned int defaultValue);
    // out = the expanded value, untrimmed; false (out = defaultValue) when
    // the key cannot be read.
    bool GetProfString(KVATUString& out, const KVATUString& section, const KVATUString& key,
                       const KVATUString& defaultValue);
    bool getProfString(std::string& out, const std::string& section, const std::string& key,
                       const std::string& defaultValue);
    // "true", "yes", "y", "on" and "false", "no", "n", "off", any case; any
    // other value or a missing key leaves out at the default and answers false.
    bool GetProfBoolean(bool& out, const KVATUString& section, const KVATUString& key, const bool& defaultValue);
    // As GetProfString; true only when the value names an existing directory.
    bool GetProfDir(KVATUString& out, const KVATUString& section, const KVATUString& key,
                    const KVATUString& defaultValue);
    // A port 1..65535 as its decimal text; false with out unchanged otherwise.
    bool GetProfPort(KVATUString& out, const KVATUString& section, const KVATUString& key);
    // The same as a number; out = 0 when there is no valid port.
    bool GetProfPort(int& out, const KVATUString& section, const KVATUString& key);
    // True with the value when it lies in [minimum, maximum]; otherwise out =
    // defaultValue and false.
    bool GetProfIntRange(int& out, const KVATUString& section, const KVATUString& key, int defaultValue, int minimum,
                         int maximum);
    // A value "user\password". Without a backslash (or without the key) the
    // defaults and false; an empty password part gives defaultPassword.
    bool GetProfUserAndPassword(KVATUString& user, KVATUString& password, const KVATUString& section,
                                const KVATUString& key, const KVATUString& defaultUser,
                                const KVATUString& defaultPassword);
    // A value "host:port" with a port 1..65535; otherwise host empty,
    // port -1 and false.
    bool GetProfHostAndPort(KVATUString& host, int& port, const KVATUString& section, const KVATUString& key);
    // True with the value when it equals one of the allowed values ignoring
    // case; otherwise out = defaultValue when it is allowed, else the first
    // allowed value, and false.
    bool GetProfStringValid(KVATUString& out, const KVATUString& section, const KVATUString& key,
                            const KVATUString& defaultValue, const char* const* allowed, int count);
    bool GetProfStringValid(KVATUString& out, const KVATUString& section, const KVATUString& key,
                            const KVATUString& defaultValue, KVTValSlist<KVATUString>& allowed);

    // The names of every bracketed header of the file, in file order.
    KVTValSlist<KVATUString> GetSectionList();
    // The keys of the section up to its first blank line.
    KVTValSlist<KVATUString> GetEntryList(const char* section);
    // The key and unexpanded value of every entry of the section up to its
    // first blank line; false only when the section does not exist.
    bool GetSectionPairs(const char* section, KVATUStringDictionary<KVATUString>& pairs);
    // 1 when the section exists, 0 when not (status 2), -1 when the file
    // cannot be opened (status 1).
    int CheckIfSectionExists(const char* section);
    // 1 when the section holds the key (any case), 0 when not, -1 when the
    // file cannot be opened.
    int CheckIfEntryExists(const char* section, const char* key);
    // Writes every line of the file to stream. With expand, environment
    // variables are expanded in every line except comments; commands are
    // never run here and stay as they stand.
    void WriteToStream(std::ostream& stream, bool expand);

    // Writes "key=value" into the section: in place of the key's line when
    // there is one, else right after the section header, else in a new
    // section at the end of the file. A key or value holding a line break is
    // refused (status 4). Failures are recorded in the status only.
    void SetProfString(const char* section, const char* key, const char* value);
    void SetProfInt(const char* section, const char* key, int value);

private:
    SDKIniFile(const SDKIniFile&);
    SDKIniFile& operator=(const SDKIniFile&);

    // Finds the file; on failure sets status 1 and fills reason.
    bool findFile(const char* path, KVATUString& reason);
    // The value of key in section, expanded. False when it cannot be read.
    bool lookUp(const char* section, const char* key, std::string& value);
    void writeEntry(const char* section, const char* key, const std::string& line);
    static bool PortIsValid(int port);

    int m_status;
    KVATUString m_fileName;
};
